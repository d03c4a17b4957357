// Who the calling process and thread are, and whether another process or thread still lives.
// A process or thread is its id and its start time, so that a reused id is not taken for the
// old one. Start times count in clock ticks (10 ms): an id given out again within one tick of
// its first owner's start is not told apart.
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
// A thread is likewise its id and its start time, since ids of ended threads come back.
uint64_t thread_start();
// A zombie counts as dead.
bool process_alive(int32_t pid, uint64_t start);
// A live process's start time; 0 when there is no such process or it is a zombie.
uint64_t start_of(int32_t pid);
bool thread_alive(int32_t pid, uint64_t start, int32_t tid, uint64_t thread_start);

}  // namespace identity
