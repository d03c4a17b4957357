/*
 * Starts a program with a merged environment, waits for it and collects its exit code, peak memory
 * and output. The output goes through a temporary file, not a pipe, so the child can write any
 * amount while this process just waits. When the program cannot be started, the result keeps its
 * defaults, with started false.
 */
#include "Command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  CommandResult result;
  if (argv.empty()) return result;
  std::vector<std::string> entries = environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string inherited = *entry;
    bool replaced = false;
    // Names are compared, not whole entries: "TMPDIR=/a" in `environment` drops an inherited
    // "TMPDIR=/b".
    for (const std::string& own : environment) replaced = replaced || name_of(own) == name_of(inherited);
    if (!replaced) entries.push_back(inherited);
  }
  std::vector<char*> envp, args;
  // envp points into the strings of `entries`, so nothing may be added to that vector from here
  // on.
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = argv;
  for (std::string& a : arguments) args.push_back(a.data());
  args.push_back(nullptr);

  const char* temp = std::getenv("TMPDIR");
  std::string output_path = std::string(temp && *temp ? temp : "/tmp") + "/costs-output-XXXXXX";
  const int output = mkstemp(output_path.data());
  if (output < 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  posix_spawn_file_actions_adddup2(&actions, output, 2);
  posix_spawn_file_actions_addclose(&actions, output);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so 0 means started.
  result.started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(output);
  if (result.started) {
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child; a signal may interrupt the wait, which is then
    // taken up again.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // A child ended by a signal leaves exit_code at -1.
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    result.peak_rss_kib = usage.ru_maxrss;  // in KiB on Linux
  }
  std::ifstream said(output_path, std::ios::binary);
  std::ostringstream text;
  text << said.rdbuf();
  result.output = text.str();
  std::remove(output_path.c_str());
  return result;
}
