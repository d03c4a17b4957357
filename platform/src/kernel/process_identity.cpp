#include "kernel/process_identity.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace identity {
namespace {

// Start time (clock ticks since boot) from a /proc stat file; 0 when the task is gone or a zombie.
uint64_t start_time(const std::string& stat_path) {
  FILE* f = std::fopen(stat_path.c_str(), "re");
  if (!f) return 0;
  char buffer[1024];
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = 0;
  // The command name may hold spaces and parentheses: fields follow the last ')'.
  const char* p = std::strrchr(buffer, ')');
  if (!p) return 0;
  // state is field 3, start time field 22: the state, 18 fields skipped, then the start. Read
  // by hand: a scanf format costs more than the rest of a liveness check together.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  ++p;
  while (blank(*p)) ++p;
  const char state = *p;
  if (!state) return 0;
  ++p;
  for (int field = 0; field < 18; ++field) {
    while (blank(*p)) ++p;
    if (!*p) return 0;
    while (*p && !blank(*p)) ++p;
  }
  while (blank(*p)) ++p;
  if (*p < '0' || *p > '9') return 0;
  unsigned long long start = 0;
  for (; *p >= '0' && *p <= '9'; ++p) start = start * 10 + static_cast<unsigned>(*p - '0');
  if (state == 'Z' || state == 'X' || state == 'x') return 0;
  return start;
}

}  // namespace

const Self& self() {
  static thread_local Self cached{0, 0};
  int32_t pid = static_cast<int32_t>(::getpid());
  if (cached.pid != pid) cached = Self{pid, start_time("/proc/self/stat")};
  return cached;
}

int32_t thread_id() { return static_cast<int32_t>(::syscall(SYS_gettid)); }

uint64_t thread_start() {
  // Keyed by the id: a forked child's thread has the parent's thread_local copy.
  static thread_local int32_t cached_tid = 0;
  static thread_local uint64_t cached_start = 0;
  int32_t tid = thread_id();
  if (cached_tid != tid) {
    cached_start = start_time("/proc/self/task/" + std::to_string(tid) + "/stat");
    cached_tid = tid;
  }
  return cached_start;
}

bool process_alive(int32_t pid, uint64_t start) { return pid > 0 && start != 0 && start_of(pid) == start; }

uint64_t start_of(int32_t pid) { return pid > 0 ? start_time("/proc/" + std::to_string(pid) + "/stat") : 0; }

bool thread_alive(int32_t pid, uint64_t start, int32_t tid, uint64_t thread_start) {
  if (!process_alive(pid, start) || tid <= 0 || thread_start == 0) return false;
  return start_time("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat") == thread_start;
}

}  // namespace identity
