// Who the calling process and thread are, and whether another process or thread still lives.
// A process is its id and its start time, so that a reused id is not taken for the old process.
#pragma once

#include <cstdint>

namespace identity {

struct Self {
  int32_t pid;
  uint64_t start;
};
// The calling process (recomputed after a fork).
const Self& self();
int32_t thread_id();
// A zombie counts as dead.
bool process_alive(int32_t pid, uint64_t start);
bool thread_alive(int32_t pid, uint64_t start, int32_t tid);

}  // namespace identity
