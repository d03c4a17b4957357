// A program running in the background for end-to-end tests.
#include <platform/testing.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace halvane_testing {

BackgroundProgram::BackgroundProgram(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& output_path, const std::vector<std::string>& environment)
    : output_path_(output_path) {
  // putenv and execv take pointers to writable characters, hence the copies. Neither vector may
  // grow once pointers into its strings have been taken.
  std::vector<std::string> settings = environment;
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  pid_ = ::fork();
  // In the child, execv returns only on failure; _exit then reports 127 without running the exit
  // handlers inherited from the parent.
  if (pid_ == 0) {
    int out = ::open(output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::setenv("HALVANE_DISPLAY", "headless", 1);
    // Applied after setenv, so the caller's environment can override the headless display. putenv
    // keeps the pointer itself, and settings lives until execv replaces the process.
    for (std::string& setting : settings) ::putenv(setting.data());
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
}

BackgroundProgram::~BackgroundProgram() {
  // After a failed fork pid_ is -1, and kill(-1) would signal every process this user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

std::string BackgroundProgram::output() const {
  std::ifstream in(output_path_, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Rereads the whole file every 20 ms, so text that arrives in several writes is still found. A
// timeout of 0 returns false without looking.
bool BackgroundProgram::wait_for_output(const std::string& text, int timeout_ms) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// With WNOHANG, waitpid gives 0 only while the child has not ended. A failed fork also reads as
// not running.
bool BackgroundProgram::running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

}  // namespace halvane_testing
