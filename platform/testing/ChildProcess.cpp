/*
 * Runs test work in separate processes under a deadline. One path spawns a program and calls
 * run_until_idle while waiting for it; the other forks, runs a function in the child and collects
 * its output through a pipe. Both poll waitpid without blocking, and a child still running when
 * its time is up is killed with SIGKILL and reaped, so that no zombie stays behind.
 */
#include <platform/testing.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kernel/modules.h"

namespace halvane_testing {

void set_module_path(const std::u16string& device_path) { modules::set_test_module_path(device_path); }

// Returns true only for a normal exit with code 0. A failed spawn, another exit code, death by a
// signal and a timeout all give false and cannot be told apart.
bool run_program_pumping(const std::string& program, const std::vector<std::string>& arguments, int timeout_ms) {
  std::vector<std::string> copies = arguments;
  std::string path = program;
  std::vector<char*> argv{path.data()};
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    // Lets this process go on with its own work between polls. A blocking waitpid would hang if
    // the program needed an answer from this process in order to finish.
    run_until_idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

ChildResult run_in_child(const std::function<int()>& body, int timeout_ms) {
  ChildResult result;
  int fds[2];
  if (::pipe(fds) != 0) return result;
  // The child inherits unflushed buffers and flushes them itself before it ends, so text left here
  // would be written twice, the second time into result.output.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return result;
  }
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[1]);
    // Stays the exit code when body throws; the exception text goes through the pipe into the
    // output.
    int code = 125;
    try {
      code = body();
    } catch (const std::exception& e) {
      std::cerr << "exception: " << e.what() << "\n";
    } catch (...) {
      std::cerr << "exception\n";
    }
    // _exit does not flush, so output still buffered would be lost without these calls.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(code);
  }
  ::close(fds[1]);

  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
  // Never below 0, because poll takes a negative timeout as waiting for ever.
  auto remaining_ms = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  };
  // Read until the child closes its end (it may have handed the pipe on to its own children,
  // so also stop once it has ended and nothing more comes).
  int status = 0;
  bool reaped = false;
  for (;;) {
    struct pollfd p = {fds[0], POLLIN, 0};
    // At most 20 ms, so that the end of the child is noticed even when the pipe stays silent: 500
    // ms left gives 20, 7 ms left gives 7.
    int wait_ms = std::min(remaining_ms(), 20);
    int r = ::poll(&p, 1, wait_ms);
    if (r > 0) {
      char buffer[4096];
      ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n > 0) {
        result.output.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n == 0 || errno != EINTR) break;
    } else if (r < 0 && errno != EINTR) {
      break;
    }
    if (!reaped && ::waitpid(pid, &status, WNOHANG) == pid) reaped = true;
    // The end of the child alone does not stop the reading: while poll reports data, it is read
    // first.
    if (reaped && r == 0) break;
    if (remaining_ms() == 0) break;
  }
  ::close(fds[0]);
  // The child can close its output and keep running, so the wait goes on here against the same
  // deadline.
  while (!reaped) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      reaped = true;
      break;
    }
    if (remaining_ms() == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.timed_out = true;
      reaped = true;
      break;
    }
    ::usleep(2000);
  }
  // Decided before status is looked at: a child that exits by itself just before the kill is still
  // reported as timed out.
  if (result.timed_out) {
    result.signal = SIGKILL;
  } else if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace halvane_testing
