// An X server for tests of the desktop display.
#include <platform/testing.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace halvane_testing {

namespace {

using Clock = std::chrono::steady_clock;

// Reads what is there within the time left; false at the end of the output or the time.
bool read_some(int fd, Clock::time_point deadline, std::string* into) {
  // Whole milliseconds: less than one left counts as no time left.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  into->append(buffer, static_cast<size_t>(n));
  return true;
}

// Ends a child: asked first, then at once.
void end_child(int pid, int patience_ms) {
  ::kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::milliseconds(patience_ms);
  while (Clock::now() < deadline) {
    // This also reaps the child, so its number must not be used after the return.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

// Starts Xvfb and waits until it names its display. A failure does not throw; failure_ then holds
// the reason.
XServer::XServer(int width, int height) {
  int fds[2];
  // Close-on-exec keeps both ends out of programs started elsewhere, whose copy of the writing end
  // would hold back the end of the output.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    failure_ = std::string("no pipe: ") + std::strerror(errno);
    return;
  }
  // 1600 and 1200 give "1600x1200x24", the last number being the colour depth.
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    // The server writes its display number to the pipe once it takes clients; its own talk
    // goes nowhere. Of this process's files it keeps only the pipe's writing end.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // When the pipe's end already is 3, dup2 would do nothing and leave close-on-exec set, so the
    // flag is cleared directly. A copy made by dup2 comes without it.
    if (fds[1] == 3)
      ::fcntl(3, F_SETFD, 0);
    else
      ::dup2(fds[1], 3);
    ::close_range(4, ~0u, 0);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen.c_str(), "-noreset",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid_ < 0) {
    ::close(fds[0]);
    failure_ = std::string("cannot fork: ") + std::strerror(errno);
    return;
  }
  std::string said;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  // The number may come in pieces, and only the newline shows that it is whole: a first "1" may be
  // the start of "12". If the server exits early, the pipe ends and so does the loop.
  while (said.find('\n') == std::string::npos && read_some(fds[0], deadline, &said)) {
  }
  ::close(fds[0]);
  const int number = said.find('\n') != std::string::npos ? std::atoi(said.c_str()) : -1;
  // atoi gives 0 for text that is no number, and 0 is a valid display, so the first character must
  // be a digit as well.
  if (number >= 0 && said[0] >= '0' && said[0] <= '9') {
    display_ = ":" + std::to_string(number);
    char folder[] = "/tmp/halvane-x-XXXXXX";
    // Without the folder the server is still usable; program_environment then leaves the
    // suppressions out.
    if (::mkdtemp(folder)) {
      folder_ = folder;
      // SDL's session bus connection: libdbus keeps a buffer that it never frees.
      std::ofstream(folder_ + "/leaks.supp") << "leak:libdbus-1.so\n";
    }
    return;
  }
  int status = 0;
  // No display number came. A server that has already exited is reaped here and its status
  // reported; one still running is ended below. 127 is what the child exits with when execlp
  // fails.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    failure_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                   ? "Xvfb is not installed (scripts/setup installs it)"
                   : "Xvfb ended without taking clients (exit status " + std::to_string(status) + ")";
  } else {
    failure_ = "Xvfb did not take clients within 20 s";
    end_child(pid_, 2000);
  }
  // The child is gone, so the destructor must not signal its number, which the system may give to
  // another process.
  pid_ = -1;
}

XServer::~XServer() {
  if (pid_ > 0) end_child(pid_, 5000);
  if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

std::vector<std::string> XServer::program_environment() const {
  // This desktop has no session bus: without one named, libdbus (which SDL loads) would fork the
  // program to start one, from the display's thread, while the others run.
  std::vector<std::string> environment{"DISPLAY=" + display_, "HALVANE_DISPLAY=sdl",
                                       "DBUS_SESSION_BUS_ADDRESS=disabled:"};
  if (folder_.empty()) return environment;
  // Options are joined by colons, the caller's own first: "a=1" gives "a=1:suppressions=" and so
  // on.
  const char* before = std::getenv("LSAN_OPTIONS");
  environment.push_back(std::string("LSAN_OPTIONS=") + (before && *before ? std::string(before) + ":" : "") +
                        "suppressions=" + folder_ + "/leaks.supp:print_suppressions=0");
  return environment;
}

// True only if the program exits with status 0 in time. The output is its standard output alone,
// and it is also set when the program fails or runs out of time, but not when no child could be
// started.
bool XServer::run(const std::string& program, const std::vector<std::string>& arguments, std::string* output,
                  int timeout_ms) const {
  if (display_.empty()) return false;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These point into the strings of words, which must not change from here to execv.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Sends out what is buffered before the program can write to the standard error it shares with
  // this process.
  std::fflush(nullptr);
  const int pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return false;
  }
  std::string said;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Reading comes before waiting: a program that writes more than the pipe holds would otherwise
  // block and never exit.
  while (read_some(fds[0], deadline, &said)) {
  }
  ::close(fds[0]);
  if (output) *output = said;
  int status = 0;
  // The end of the output is not yet the end of the program, which may close its output and run
  // on. It gets the rest of the same deadline.
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Parses the driver's list, one window a line as id, x, y, width, height and title, with a line
// "focus" and an id among them. If the driver fails, the desktop has no windows.
XDesktop XServer::desktop(const std::string& driver) const {
  XDesktop seen;
  std::string said;
  if (!run(driver, {"windows"}, &said)) return seen;
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    XWindow w;
    words >> w.id;
    if (w.id == "focus") {
      words >> seen.focus;
      continue;
    }
    words >> w.x >> w.y >> w.width >> w.height;
    // The title is the rest of the line, with its inner blanks.
    std::getline(words >> std::ws, w.title);
    seen.windows.push_back(w);
  }
  return seen;
}

namespace {

// rfind at position 0 looks only at the start: "test_child: x" matches "test_child" but not
// "child".
bool titled(const XWindow& window, const std::string& program) { return window.title.rfind(program + ":", 0) == 0; }

}  // namespace

// The result points into windows, so it holds only while this desktop lives and its list is
// unchanged.
const XWindow* XDesktop::find(const std::string& program) const {
  for (const XWindow& w : windows)
    if (titled(w, program)) return &w;
  return nullptr;
}

size_t XDesktop::count(const std::string& program) const {
  size_t n = 0;
  for (const XWindow& w : windows) n += titled(w, program) ? 1 : 0;
  return n;
}

// The list runs from bottom to top, so the last window is the front one; it must have the focus
// too.
bool XDesktop::in_front(const std::string& program) const {
  return !windows.empty() && titled(windows.back(), program) && focus == windows.back().id;
}

std::string XDesktop::describe() const {
  std::string text = "the desktop, bottom to top:\n";
  for (const XWindow& w : windows)
    text += "  " + w.id + " at " + std::to_string(w.x) + "," + std::to_string(w.y) + " " + std::to_string(w.width) +
            "x" + std::to_string(w.height) + " '" + w.title + "'\n";
  return text + "  focus on " + focus + "\n";
}

}  // namespace halvane_testing
