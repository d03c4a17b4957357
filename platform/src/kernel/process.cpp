// Processes: starting the device's programs, their handles, and the launch journal.
//
// A program runs when it is one of ours: an ELF file inside the device root. It gets the
// device environment, and its command line as its one argument, as the device hands it to
// the program's entry. Every start, run or not, is one line of .platform/launch.log, so that
// an item whose program does not exist on this host still shows what it would have started.
#include <platform/kernel.h>
#include <platform/registry.h>
#include <platform/shell.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/device_path.h"
#include "files/host_name.h"
#include "files/regular_file.h"
#include "kernel/device.h"
#include "kernel/handles.h"
#include "kernel/modules.h"
#include "kernel/utf.h"

// Starts device programs as host child processes and gives out handles to them. CreateProcessW
// goes straight to run_program, while ShellExecuteExW goes through open_file, which follows
// shortcuts, folders and registry associations until run_program is reached. The Outcome of an
// attempt is written to the journal before the last error is set or a handle is made. A started
// child belongs to a ProcessObject, which reaps it by polling waitpid. A child still running when
// its object is destroyed moves to a shared orphan list, which run_program sweeps before each
// start.
extern char** environ;

namespace {

// GetCurrentProcess(): a pseudo handle that is never in the handle table.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x42));

// Children whose handles were all closed before they ended: reaped on later starts, so that
// a launcher that never waits for what it starts does not collect zombies.
struct Orphans {
  std::mutex lock;
  std::vector<pid_t> pids;
};

// The list is created on first use and never deleted, so a ProcessObject destroyed late in the
// program's exit still finds it.
Orphans& orphans() {
  static Orphans* o = [] {
    auto* created = new Orphans;
    // A fork copies the mutex as it is at that moment. Holding it across the fork and releasing it
    // on both sides keeps the child from inheriting a lock whose owner thread does not exist
    // there.
    pthread_atfork([] { orphans().lock.lock(); }, [] { orphans().lock.unlock(); }, [] { orphans().lock.unlock(); });
    return created;
  }();
  return *o;
}

void reap_orphans() {
  Orphans& o = orphans();
  std::lock_guard<std::mutex> g(o.lock);
  // Asks for each pid without blocking. One that was just reaped is dropped, and so is one that
  // gives ECHILD, since it is no longer a child of this process; a running child gives 0 and
  // stays.
  std::erase_if(o.pids, [](pid_t pid) {
    pid_t r = ::waitpid(pid, nullptr, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

// Owns the duty to reap one child. lock_ guards done_, code_ and forced_code_, so that several
// threads may wait on, query and end the same process; pid_ does not change after construction.
class ProcessObject : public kernel::Object {
 public:
  explicit ProcessObject(pid_t pid) : pid_(pid) {}
  // The last chance to reap through this object: a child that has ended is collected here, and one
  // still running is left to reap_orphans. exited() has released lock_ before the orphan lock is
  // taken, so the two are not held together.
  ~ProcessObject() override {
    if (exited()) return;
    Orphans& o = orphans();
    std::lock_guard<std::mutex> g(o.lock);
    o.pids.push_back(pid_);
  }

  pid_t pid() const { return pid_; }

  // Reaps the child when it has ended; true once it has.
  bool exited() {
    std::lock_guard<std::mutex> g(lock_);
    if (done_) return true;
    int status = 0;
    // WNOHANG makes this a poll. A result of 0 means the child still runs, and done_ stays false.
    // Once the child is reaped its pid may be given to another process, so done_ prevents a second
    // waitpid.
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      done_ = true;
      // A code given to terminate() wins over the real status, which would only show the SIGKILL.
      // Without one, an exit status is taken as it is and a signal becomes 128 plus its number:
      // signal 11 gives 139.
      if (forced_code_)
        code_ = *forced_code_;
      else if (WIFEXITED(status))
        code_ = static_cast<DWORD>(WEXITSTATUS(status));
      else
        code_ = 128u + static_cast<DWORD>(WTERMSIG(status));
    } else if (r < 0 && errno == ECHILD) {
      done_ = true;  // reaped elsewhere; its code is lost
    }
    return done_;
  }

  // Reports only what exited() has already recorded and does not poll, so a caller that wants the
  // present state calls exited() first, as GetExitCodeProcess does.
  DWORD exit_code() {
    std::lock_guard<std::mutex> g(lock_);
    return done_ ? code_ : static_cast<DWORD>(STILL_ACTIVE);
  }

  void terminate(UINT code) {
    {
      std::lock_guard<std::mutex> g(lock_);
      if (done_) return;
      // Stored before the signal is sent, so that whichever thread reaps the child finds the code.
      // A child that ends by itself in between reports this code too.
      forced_code_ = code;
    }
    ::kill(pid_, SIGKILL);
  }

  DWORD wait(DWORD milliseconds) override {
    using clock = std::chrono::steady_clock;
    // For INFINITE this deadline is a meaningless point some 49 days ahead; the loop tests for
    // INFINITE first and does not use it.
    const auto deadline = clock::now() + std::chrono::milliseconds(milliseconds);
    int pause_ms = 1;
    // The state is checked before the clock, so a wait of 0 polls once and an ended child gives
    // WAIT_OBJECT_0 even when the time is up. lock_ is free during the sleeps, which lets other
    // threads query or end the process meanwhile.
    while (!exited()) {
      if (milliseconds != INFINITE && clock::now() >= deadline) return WAIT_TIMEOUT;
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
      // The pauses run 1, 2, 4, 8, 10, 10 ms and so on: a short-lived child is noticed quickly, a
      // long wait costs little, and a timeout is overrun by about one pause at most.
      pause_ms = std::min(pause_ms * 2, 10);
    }
    return WAIT_OBJECT_0;
  }

 private:
  pid_t pid_;
  std::mutex lock_;
  bool done_ = false;
  DWORD code_ = 0;
  std::optional<DWORD> forced_code_;
};

// Tabs part the journal's columns and line ends its records, so inside a field they become blanks.
// Working on the UTF-8 bytes is sound because bytes of a multi-byte character are 0x80 or above
// and cannot match.
std::string one_field(std::u16string_view text) {
  std::string s = utf::to_utf8(text);
  std::replace_if(
      s.begin(), s.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return s;
}

// Writes time, verb, file, parameters and result, parted by tabs. When the log cannot be opened
// the line is dropped without an error, so that journaling does not decide whether a program
// starts.
void journal(std::string_view verb, std::u16string_view file, std::u16string_view parameters,
             const std::string& result) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local;
  ::localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = std::string(stamp) + '\t' + std::string(verb) + '\t' + one_field(file) + '\t' +
                     one_field(parameters) + '\t' + result + '\n';
  std::string path = device::state_dir() + "/launch.log";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // One write per line, so that lines of several processes do not mix.
  ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;
  ::close(fd);
}

// Gives a path the rooted, backslashed form: "calc.exe" becomes "\Windows\calc.exe" and
// "Temp/a.exe" becomes "\Temp\a.exe". An empty path would become the Windows folder itself, so
// callers test for empty before they come here.
std::u16string device_form(std::u16string path) {
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  // The shell finds bare names in the Windows folder.
  if (path.find(u'\\') == std::u16string::npos) return u"\\Windows\\" + path;
  // The path holds at least one backslash here, so it is not empty and path[0] exists.
  if (path[0] != u'\\') path.insert(path.begin(), u'\\');
  return path;
}

// What one attempt to start something came to. process is set only when started is true; error has
// a meaning only when it is false. text is filled in both cases, and open_shortcut and
// open_document append the way they took.
struct Outcome {
  bool started = false;
  DWORD error = ERROR_SUCCESS;
  std::string text;  // the journal's result column
  std::shared_ptr<ProcessObject> process;
};

Outcome fail(DWORD error, std::string text) { return Outcome{false, error, std::move(text), nullptr}; }

// Up to `count` bytes from the start of a device file; nothing when it is no regular file.
std::string first_bytes(const std::string& host, size_t count) {
  std::string bytes(count, '\0');
  const int fd = files::open_regular(host);
  size_t got = 0;
  // A read may return less than asked, so the loop goes on until count bytes, the end of the file
  // or an error. Whatever was read by then is returned, and a file shorter than count gives a
  // shorter string.
  while (fd >= 0 && got < count) {
    const ssize_t n = ::read(fd, bytes.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (fd >= 0) ::close(fd);
  bytes.resize(got);
  return bytes;
}

bool is_elf(const std::string& host) {
  // The literal is in two parts because "E" is a hex digit and would otherwise be taken into the
  // \x escape. A file of fewer than four bytes compares unequal.
  return first_bytes(host, 4) ==
         "\x7f"
         "ELF";
}

// Copies this process's environment except for three variables, which are set anew at the end, so
// the child does not see two values for one name.
std::vector<std::string> child_environment(const std::u16string& module_path) {
  std::vector<std::string> env;
  std::string library_path = modules::platform_dir();
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("HALVANE_DEVICE=") || entry.starts_with("HALVANE_MODULE_PATH=")) continue;
    if (entry.starts_with("LD_LIBRARY_PATH=")) {
      std::string_view rest = entry.substr(16);
      // The platform folder stays in front, so its libraries are found first: "/a:/b" becomes
      // "<platform folder>:/a:/b". An empty old value is not appended, since the loader reads an
      // empty element as the current directory.
      if (!rest.empty()) library_path += ":" + std::string(rest);
      continue;
    }
    env.emplace_back(entry);
  }
  env.push_back("HALVANE_DEVICE=" + device::root());
  env.push_back("HALVANE_MODULE_PATH=" + device::host_name(module_path).value_or(utf::to_utf8(module_path)));
  env.push_back("LD_LIBRARY_PATH=" + library_path);
  return env;
}

// Runs the program at a device path with a command line.
Outcome run_program(const std::u16string& program, const std::u16string& command_line) {
  reap_orphans();
  auto resolved = device::resolve_path(program);
  if (!resolved || !resolved->exists) return fail(ERROR_FILE_NOT_FOUND, "not found");
  struct stat st;
  // The file is checked before the spawn, so that a folder or a program built for the device gives
  // a clear ERROR_BAD_FORMAT instead of an error from the host.
  if (::stat(resolved->host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !is_elf(resolved->host))
    return fail(ERROR_BAD_FORMAT, "not a program of this host");

  std::u16string module_path = device::device_path_from_host(resolved->host);
  if (module_path.empty()) module_path = program;
  std::vector<std::string> env = child_environment(module_path);
  std::string arguments = utf::to_utf8(command_line);
  // argv and envp hold bare pointers into resolved->host, arguments and env, which must neither
  // change nor go out of scope before posix_spawn returns. The whole command line is a single
  // argument, blanks included; an empty one is left out, not passed as an empty string.
  std::vector<char*> argv{resolved->host.data()};
  if (!arguments.empty()) argv.push_back(arguments.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn returns the error number itself and need not set errno, so err is what gets mapped
  // and described.
  int err = ::posix_spawn(&pid, resolved->host.c_str(), nullptr, nullptr, argv.data(), envp.data());
  if (err != 0)
    return fail(err == EACCES ? ERROR_ACCESS_DENIED : ERROR_BAD_FORMAT, std::string("failed: ") + std::strerror(err));
  Outcome o;
  o.started = true;
  o.text = "started " + std::to_string(pid);
  o.process = std::make_shared<ProcessObject>(pid);
  return o;
}

std::u16string trim(std::u16string_view s) {
  size_t a = s.find_first_not_of(u" \t\r\n");
  if (a == std::u16string_view::npos) return {};
  size_t b = s.find_last_not_of(u" \t\r\n");
  return std::u16string(s.substr(a, b - a + 1));
}

// Splits a command into its program (quoted or up to the first blank) and the rest.
std::pair<std::u16string, std::u16string> split_command(std::u16string_view command) {
  // For example, "\My Apps\a.exe" -x in quotes as shown gives \My Apps\a.exe and -x, while \a.exe
  // -x  -y gives \a.exe and "-x  -y" with its inner blanks kept.
  std::u16string c = trim(command);
  if (!c.empty() && c[0] == u'"') {
    size_t close = c.find(u'"', 1);
    // Without a closing quote everything after the opening one is the program, and there are no
    // arguments.
    if (close == std::u16string::npos) return {c.substr(1), u""};
    return {c.substr(1, close - 1), trim(std::u16string_view(c).substr(close + 1))};
  }
  size_t blank = c.find(u' ');
  if (blank == std::u16string::npos) return {c, u""};
  return {c.substr(0, blank), trim(std::u16string_view(c).substr(blank + 1))};
}

// Adds the blank only between two texts that are both present, so that nothing joined with nothing
// stays empty and run_program passes no argument.
std::u16string join_arguments(const std::u16string& a, const std::u16string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + u" " + b;
}

// Reads a key's string value in two calls, one for the size and one for the text. Gives nothing
// for a missing key or a value that is not text; REG_EXPAND_SZ is returned with its variables
// unexpanded.
std::optional<std::u16string> registry_default(HKEY root, const std::u16string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  std::optional<std::u16string> value;
  if (RegQueryValueExW(k, u"", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size >= 2) {
    std::u16string text(size / 2, u'\0');
    if (RegQueryValueExW(k, u"", nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) == ERROR_SUCCESS) {
      // size counts bytes and now holds what the second call delivered, which may be less than the
      // first call announced. Terminating zeros are stripped next, so the result may be empty,
      // which open_document treats like a missing value.
      text.resize(std::min<size_t>(text.size(), size / 2));
      while (!text.empty() && text.back() == 0) text.pop_back();
      value = text;
    }
  }
  RegCloseKey(k);
  return value;
}

std::u16string extension_of(const std::u16string& path) {
  size_t slash = path.find_last_of(u'\\');
  size_t dot = path.find_last_of(u'.');
  // A dot before the last backslash belongs to a folder: "\a.b\c" has its dot at 2 and its
  // backslash at 4, so there is no extension. "\X.EXE" gives ".exe", dot included, as the class
  // keys in the registry are named.
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return u"";
  std::u16string ext = path.substr(dot);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return ext;
}

// Declared ahead because open_shortcut and open_file call each other; depth counts the shortcuts
// followed so far.
Outcome open_file(const std::u16string& verb, const std::u16string& file, const std::u16string& parameters, int depth);

// A shortcut is a short text file in the system code page: a number, '#', and a command,
// optionally followed by '?' and an icon location. Only its first line is read, as the
// shell's icon lookup reads it.
Outcome open_shortcut(const std::string& host, const std::u16string& verb, const std::u16string& parameters,
                      int depth) {
  std::string bytes = first_bytes(host, 4096);
  // When the text holds no line end, find_first_of gives npos, the largest size_t, and the minimum
  // keeps all bytes.
  bytes.resize(std::min(bytes.size(), bytes.find_first_of("\r\n")));
  std::u16string text(bytes.size(), u'\0');
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                              static_cast<int>(text.size()));
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  size_t hash = text.find(u'#');
  if (hash == std::u16string::npos) return fail(ERROR_BAD_FORMAT, "unreadable shortcut");
  // The number before '#' is not compared with anything; the command is simply the rest of the
  // line.
  std::u16string command = text.substr(hash + 1);
  if (!command.empty() && command[0] == u':') return fail(ERROR_NO_ASSOCIATION, "shortcut to a command name");
  auto [target, arguments] = split_command(command);
  size_t icon = target.find(u'?');
  if (icon != std::u16string::npos) target.resize(icon);
  icon = arguments.find(u'?');
  // For 20#"\My Apps\a.exe" -x?\b.dll the target is \My Apps\a.exe and the arguments are cut from
  // -x?\b.dll to -x.
  if (icon != std::u16string::npos) arguments = trim(std::u16string_view(arguments).substr(0, icon));
  // The shortcut's own arguments come before the caller's. The target goes through open_file
  // again, so it may be a document, a folder or another shortcut.
  Outcome o = open_file(verb, device_form(target), join_arguments(arguments, parameters), depth + 1);
  o.text += " via " + utf::to_utf8(device_form(target));
  return o;
}

Outcome open_document(const std::u16string& verb, const std::u16string& file, const std::u16string& parameters) {
  std::u16string ext = extension_of(file);
  std::optional<std::u16string> cls = ext.empty() ? std::nullopt : registry_default(HKEY_CLASSES_ROOT, ext);
  std::optional<std::u16string> command;
  // Two lookups: the extension's key names a class, and the class holds the command for the verb.
  // With ".txt" naming "txtfile" and the verb "open", the command is read from
  // txtfile\shell\open\command.
  if (cls && !cls->empty()) command = registry_default(HKEY_CLASSES_ROOT, *cls + u"\\shell\\" + verb + u"\\command");
  if (!command || command->empty()) return fail(ERROR_NO_ASSOCIATION, "no association");
  auto [program, arguments] = split_command(*command);
  bool placed = false;
  // The search resumes behind the inserted name, so a "%1" within the file's own name is not
  // replaced again. The program was split off before this, so blanks in the name cannot move the
  // border between program and arguments.
  for (size_t at = arguments.find(u"%1"); at != std::u16string::npos; at = arguments.find(u"%1", at + file.size())) {
    arguments.replace(at, 2, file);
    placed = true;
  }
  // A command without %1 gets the file as a quoted argument at the end: -o with \My
  // Documents\a.txt becomes -o "\My Documents\a.txt".
  if (!placed) arguments = join_arguments(arguments, u"\"" + file + u"\"");
  Outcome o = run_program(device_form(program), join_arguments(arguments, parameters));
  o.text += " via " + utf::to_utf8(device_form(program));
  return o;
}

Outcome open_file(const std::u16string& verb, const std::u16string& file, const std::u16string& parameters, int depth) {
  // The first file has depth 0, so a chain of four shortcuts may still reach its target at depth
  // 4; a fifth, or a shortcut leading back to itself, ends here.
  if (depth > 4) return fail(ERROR_BAD_FORMAT, "shortcut loop");
  auto resolved = device::resolve_path(file);
  if (!resolved || !resolved->exists) return fail(ERROR_FILE_NOT_FOUND, "not found");
  struct stat st;
  if (::stat(resolved->host.c_str(), &st) != 0) return fail(ERROR_FILE_NOT_FOUND, "not found");
  // Tested before the extension, so a folder named like a program or a shortcut still opens as a
  // folder. The verb and the caller's parameters play no part.
  if (S_ISDIR(st.st_mode)) {
    // Folders open in the device's file explorer.
    Outcome o = run_program(u"\\Windows\\fexplore.exe", u"\"" + file + u"\"");
    o.text += " via \\Windows\\fexplore.exe";
    return o;
  }
  std::u16string ext = extension_of(file);
  if (ext == u".lnk") return open_shortcut(resolved->host, verb, parameters, depth);
  // An .exe that is no host program also goes to run_program and fails there with
  // ERROR_BAD_FORMAT, without a search for an association. An ELF file runs whatever its
  // extension.
  if (ext == u".exe" || is_elf(resolved->host)) return run_program(file, parameters);
  return open_document(verb, file, parameters);
}

}  // namespace

BOOL CreateProcessW(LPCWSTR application, LPWSTR command_line, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                    LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION info) {
  std::u16string program;
  std::u16string arguments = command_line ? std::u16string(command_line) : std::u16string();
  if (application && *application) {
    program = application;
  } else {
    // Without an application name the first word of the command line is the program and only the
    // rest is passed on. With one, the command line is passed whole.
    auto [first, rest] = split_command(arguments);
    program = first;
    arguments = rest;
  }
  if (program.empty()) {
    journal("CreateProcess", program, arguments, "no program");
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  program = device_form(program);
  Outcome o = run_program(program, arguments);
  journal("CreateProcess", program, arguments, o.text);
  if (!o.started) {
    SetLastError(o.error);
    return FALSE;
  }
  // Both handles refer to the same ProcessObject, so waiting on either waits for the child.
  // Without info no handle is made, and the object goes with o, leaving a running child to the
  // orphan list.
  if (info) {
    info->hProcess = kernel::make_handle(o.process);
    info->hThread = kernel::make_handle(o.process);
    info->dwProcessId = static_cast<DWORD>(o.process->pid());
    // On Linux the first thread of a process has the process's id as its own, so the pid serves
    // for both.
    info->dwThreadId = static_cast<DWORD>(o.process->pid());
  }
  return TRUE;
}

BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string verb = info->lpVerb && *info->lpVerb ? info->lpVerb : u"open";
  std::u16string file = info->lpFile ? info->lpFile : u"";
  std::u16string parameters = info->lpParameters ? info->lpParameters : u"";
  // Cleared first, so the caller finds no stale handle after a failure or when
  // SEE_MASK_NOCLOSEPROCESS was not asked for.
  info->hProcess = nullptr;
  Outcome o = file.empty() ? fail(ERROR_FILE_NOT_FOUND, "no file") : open_file(verb, device_form(file), parameters, 0);
  journal(utf::to_utf8(verb), file.empty() ? file : device_form(file), parameters, o.text);
  if (!o.started) {
    // Errors without a shell code of their own, such as ERROR_BAD_FORMAT, are reported in hInstApp
    // as SE_ERR_FNF, while the last error keeps the exact one.
    DWORD code = o.error == ERROR_FILE_NOT_FOUND   ? SE_ERR_FNF
                 : o.error == ERROR_NO_ASSOCIATION ? SE_ERR_NOASSOC
                 : o.error == ERROR_ACCESS_DENIED  ? SE_ERR_ACCESSDENIED
                                                   : SE_ERR_FNF;
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(code));
    SetLastError(o.error);
    return FALSE;
  }
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(42));  // above 32: success
  // Without the flag o holds the only reference, and the child is reaped or put on the orphan list
  // when this function returns.
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = kernel::make_handle(o.process);
  return TRUE;
}

HANDLE GetCurrentProcess() { return kCurrentProcess; }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }
DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

// For the current process the host keeps only the low 8 bits of the code. For a child the full
// code is remembered in its ProcessObject and returned by GetExitCodeProcess.
BOOL TerminateProcess(HANDLE process, UINT exit_code) {
  // The current process ends at once: no destructor, atexit routine or stream flush runs.
  if (process == kCurrentProcess) ::_exit(static_cast<int>(exit_code));
  auto p = kernel::lookup_as<ProcessObject>(process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (p->pid() == ::getpid()) ::_exit(static_cast<int>(exit_code));
  p->terminate(exit_code);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code) {
  if (!exit_code) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (process == kCurrentProcess) {
    *exit_code = STILL_ACTIVE;
    return TRUE;
  }
  auto p = kernel::lookup_as<ProcessObject>(process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Called for its effect: it reaps a child that has ended since the last look, so that
  // exit_code() below does not report an old STILL_ACTIVE.
  p->exited();
  *exit_code = p->exit_code();
  return TRUE;
}
