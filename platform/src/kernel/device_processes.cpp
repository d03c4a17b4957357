// The processes of a device (see device_processes.h).
#include "kernel/device_processes.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/process_identity.h"

namespace device_processes {
namespace {

// /proc files are read whole up to this: an environment or a command line beyond it is cut.
constexpr size_t kMaxProcFile = 1u << 20;
// Parents walked up from the caller: more than any real chain.
constexpr int kMaxAncestors = 256;

// Reads in chunks until the end, since files under /proc do not tell their length beforehand. A
// process that has gone or may not be read gives an empty string, the same as an empty file.
std::string read_proc(int32_t pid, const char* what) {
  std::string bytes;
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/" + what).c_str(), "re");
  if (!f) return bytes;
  char chunk[8192];
  for (size_t got; bytes.size() < kMaxProcFile && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
    bytes.append(chunk, got);
  std::fclose(f);
  if (bytes.size() > kMaxProcFile) bytes.resize(kMaxProcFile);
  return bytes;
}

// The value of one variable of a process's starting environment.
std::optional<std::string> variable(const std::string& environment, std::string_view name) {
  // The block is a run of NAME=value entries, each ended by a zero byte. The '=' must follow the
  // name directly, so that a longer name with the same beginning does not match; the first match
  // wins.
  for (size_t at = 0; at < environment.size();) {
    size_t end = environment.find('\0', at);
    if (end == std::string::npos) end = environment.size();
    std::string_view entry(environment.data() + at, end - at);
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
      return std::string(entry.substr(name.size() + 1));
    at = end + 1;
  }
  return std::nullopt;
}

int32_t parent_of(int32_t pid) {
  const std::string stat = read_proc(pid, "stat");
  // The command name stands in parentheses and may itself hold spaces and ')', so parsing starts
  // after the last one: "42 (a) b) S 7" gives state S and parent 7.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  int parent = 0;
  if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) return 0;
  return parent;
}

std::set<int32_t> self_and_ancestors() {
  std::set<int32_t> out{static_cast<int32_t>(::getpid())};
  int32_t pid = static_cast<int32_t>(::getppid());
  // insert reports false for an id already in the set, which ends the walk if ids reused during it
  // form a loop. A parent that cannot be read comes back as 0 and ends it too.
  for (int i = 0; i < kMaxAncestors && pid > 1 && out.insert(pid).second; ++i) pid = parent_of(pid);
  return out;
}

// A folder as the same folder is always written: without a trailing '/', and through its real
// path while it exists.
std::string same_form(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real)) return real;
  return path;
}

// The device root a process was started for, as an absolute path; empty when none.
std::string device_of(int32_t pid, const std::string& environment) {
  // A variable that is missing or empty gives an empty path, which find never takes for a device
  // as long as its own root is not empty.
  std::optional<std::string> named = variable(environment, "HALVANE_DEVICE");
  if (!named || named->empty()) return {};
  std::string path = *named;
  if (path[0] != '/') {
    // Relative to the process's own working folder.
    char cwd[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/cwd").c_str(), cwd, sizeof cwd - 1);
    if (n <= 0) return {};
    path = std::string(cwd, static_cast<size_t>(n)) + "/" + path;
  }
  // Both this path and the root given to find go through same_form, so that a symbolic link or a
  // trailing '/' does not make one device look like two.
  return same_form(path);
}

// The processes listed under ".platform/processes" that still live.
std::map<int32_t, uint64_t> listed(const std::string& root) {
  std::map<int32_t, uint64_t> out;
  const std::string dir = root + "/.platform/processes";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Also passes over "." and "..", which strtol reads as 0, and names with anything after the
    // digits.
    if (pid <= 0 || pid > INT32_MAX || *end != 0) continue;
    unsigned long long start = 0;
    std::ifstream(dir + "/" + e->d_name) >> start;
    // The file holds the start value of the process that was listed. Comparing it keeps a file
    // left behind from vouching for an unrelated process that now has the same id.
    if (identity::process_alive(static_cast<int32_t>(pid), start)) out[static_cast<int32_t>(pid)] = start;
  }
  ::closedir(d);
  return out;
}

}  // namespace

// Joins two sources in a map keyed by id: first the processes listed under the root, then those in
// /proc whose environment names it. The map prevents duplicates and gives the increasing order of
// the result.
std::vector<Process> find(const std::string& root, Which which) {
  const std::string wanted = same_form(root);
  const std::set<int32_t> excluded = self_and_ancestors();
  std::map<int32_t, Process> found;
  for (auto [pid, start] : listed(wanted))
    if (!excluded.count(pid)) found[pid] = Process{pid, start, true};
  DIR* proc = ::opendir("/proc");
  if (!proc) return {};
  const uid_t user = ::getuid();
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    const long number = std::strtol(e->d_name, &end, 10);
    if (number <= 0 || number > INT32_MAX || *end != 0) continue;
    const auto pid = static_cast<int32_t>(number);
    // A process found through the list keeps that entry, and with it has_windows, instead of being
    // replaced by one from /proc.
    if (excluded.count(pid) || found.count(pid)) continue;
    // Only the user's own processes: another's environment cannot be read anyway.
    struct stat owner {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &owner) != 0 || owner.st_uid != user) continue;
    const std::string environment = read_proc(pid, "environ");
    if (device_of(pid, environment) != wanted) continue;
    if (which == Which::programs && !variable(environment, "HALVANE_MODULE_PATH")) continue;
    const uint64_t start = identity::start_of(pid);
    // A start of 0 is taken as a process that ended during the scan; without a start value it
    // could not be told from a later user of its id.
    if (start) found[pid] = Process{pid, start, false};
  }
  ::closedir(proc);
  std::vector<Process> out;
  for (auto& [pid, process] : found) out.push_back(process);
  return out;
}

bool alive(const Process& process) { return identity::process_alive(process.pid, process.start); }

std::string name_of(int32_t pid) {
  if (auto path = variable(read_proc(pid, "environ"), "HALVANE_MODULE_PATH"); path && !path->empty()) return *path;
  std::string command = read_proc(pid, "cmdline");
  while (!command.empty() && command.back() == '\0') command.pop_back();
  // The arguments are separated by zero bytes, so "a\0b\0" becomes "a b" once the trailing one is
  // gone. An empty command line falls back to the bare id.
  std::replace(command.begin(), command.end(), '\0', ' ');
  return command.empty() ? "process " + std::to_string(pid) : command;
}

std::vector<Process> wait_for_end(const std::vector<Process>& processes, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<Process> left = processes;
  for (;;) {
    std::erase_if(left, [](const Process& p) { return !alive(p); });
    // The processes are checked before the clock, so a timeout of 0 still drops those that have
    // already ended.
    if (left.empty() || std::chrono::steady_clock::now() >= deadline) return left;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Works in rounds: find, kill, wait for those to go, then find again for any started meanwhile.
// The deadline is shared by all rounds but looked at only after the kills, so even a timeout of 0
// makes one full round.
std::vector<std::string> end_all(const std::string& root, Which which, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<std::string> ended;
  for (;;) {
    std::vector<Process> found = find(root, which);
    if (found.empty()) return ended;
    for (const Process& p : found) {
      // Read before the kill, because the environment and command line it comes from go away with
      // the process.
      std::string name = name_of(p.pid);
      // Checked again at the last moment: the id may have been given to another meanwhile.
      if (alive(p) && ::kill(p.pid, SIGKILL) == 0) ended.push_back(name + " (process " + std::to_string(p.pid) + ")");
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Survivors here mean the time ran out during the wait, so there is no further round. The
    // result alone does not tell that the device is empty.
    if (left.count() <= 0 || !wait_for_end(found, static_cast<int>(left.count())).empty()) return ended;
  }
}

}  // namespace device_processes
