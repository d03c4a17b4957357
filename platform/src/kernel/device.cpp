/*
 * Answers what the emulated device is like: where its files live on the host and which settings it
 * has. The first question after the start or a reset loads the root folder and the settings
 * together into one state guarded by a mutex, and later questions read that copy. The typed
 * helpers build on conf. A reset marks the copy stale, moves the generation on and then runs the
 * registered callbacks, so that other caches can follow.
 */
#include "kernel/device.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include <pthread.h>
#include <sys/stat.h>

namespace device {
namespace {

struct State {
  std::mutex lock;
  bool loaded = false;
  std::string root;
  std::map<std::string, std::string> conf;
  std::vector<void (*)()> resets;
};

State& state() {
  static State* s = [] {
    auto* created = new State;  // never destroyed: used from static destructors too
    // A fork while another thread holds the lock would leave the child's copy locked for good.
    pthread_atfork([] { state().lock.lock(); }, [] { state().lock.unlock(); }, [] { state().lock.unlock(); });
    return created;
  }();
  return *s;
}

void make_dirs(const std::string& path) {
  // Starts at 1 so that the leading '/' of an absolute path does not yield an empty name: /a/b
  // makes /a, then /a/b. A folder that exists already only makes mkdir fail, which is ignored.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0755);
  }
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

void load_locked(State& s) {
  if (s.loaded) return;
  const char* env = std::getenv("HALVANE_DEVICE");
  if (env && *env) {
    s.root = env;
  } else {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data) {
      s.root = std::string(data) + "/halvane/device";
    } else {
      const char* home = std::getenv("HOME");
      s.root = std::string(home ? home : "/tmp") + "/.local/share/halvane/device";
    }
  }
  while (s.root.size() > 1 && s.root.back() == '/') s.root.pop_back();
  make_dirs(s.root);
  s.conf.clear();
  std::ifstream in(s.root + "/device.conf");
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Only the first '=' splits the line, so a value may contain more of them; a repeated key
    // keeps its last value.
    s.conf[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  static const std::pair<const char*, const char*> kOverrides[] = {
      {"HALVANE_PLATFORM", "platform"}, {"HALVANE_SCREEN", "screen"}, {"HALVANE_DPI", "dpi"}};
  // Applied after the file is read, so a variable that is set and not empty wins over the same key
  // there.
  for (auto& [var, key] : kOverrides) {
    const char* v = std::getenv(var);
    if (v && *v) s.conf[key] = v;
  }
  s.loaded = true;
}

std::atomic<unsigned> g_generation{1};

}  // namespace

unsigned generation() { return g_generation.load(); }

std::string root() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  load_locked(s);
  return s.root;
}

std::string state_dir() {
  std::string dir = root() + "/.platform";
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

std::optional<std::string> conf(const std::string& key) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  load_locked(s);
  auto it = s.conf.find(key);
  if (it == s.conf.end()) return std::nullopt;
  return it->second;
}

int conf_int(const std::string& key, int fallback) {
  auto v = conf(key);
  if (!v || v->empty()) return fallback;
  char* end = nullptr;
  long n = std::strtol(v->c_str(), &end, 10);
  return (end && *end == 0) ? static_cast<int>(n) : fallback;
}

int dpi() {
  const int configured = conf_int("dpi", 0);
  if (configured > 0) return configured;
  int w = 0, h = 0;
  // Whole steps of 240, at least one: 480x640 gives 480 / 240 = 2 and so 192, while 176x220 gives
  // 0, raised to 1, and so 96.
  if (auto screen = conf("screen"); screen && std::sscanf(screen->c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
    return 96 * std::max(1, std::min(w, h) / 240);
  return 96;
}

bool smartphone() {
  // Asked at every measurement a program takes; device.conf is read again only at a reset,
  // which moves the generation on.
  thread_local unsigned known_generation = 0;
  thread_local bool known = false;
  // Taken before conf is read: should a reset come in between, the answer is kept under the old
  // number and worked out again at the next call.
  const unsigned now = generation();
  if (known_generation != now) {
    std::string p = conf("platform").value_or("PocketPC");
    for (auto& c : p) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    known = p == "smartphone";
    known_generation = now;
  }
  return known;
}

bool has_soft_keys() { return smartphone() || conf_int("os_major", 4) > 4; }

void on_reset(void (*reset)()) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.resets.push_back(reset);
}

void reset() {
  std::vector<void (*)()> resets;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.loaded = false;
    resets = s.resets;
  }
  g_generation.fetch_add(1);
  // Run after the lock is released, because a callback that calls conf or root takes the same
  // non-recursive mutex.
  for (auto r : resets) r();
}

}  // namespace device
