/*
 * Sets up and tears down what the process shares for its forms, and finds an instance that is
 * already running. The constructor publishes the single Application and the window class name that
 * FormImpl uses. The instance check then makes that name specific to the application, takes a
 * mutex of the same name and searches the top-level windows for the class. A window found there
 * receives the command line by WM_COPYDATA. The mutex stays held until it is released explicitly
 * or by the destructor, so another start waits at the check until then.
 */
#include <ui/forms/Application.h>

#include <base/core/Locks.h>
#include <base/io/Log.h>
#include <base/os/CActiveScheduler.h>

#include <ui/forms/FormImpl.h>

#include <cstdint>

namespace {

Application* the_instance = nullptr;

constexpr char16_t kClassPrefix[] = u"RuvelkClass_";
// Class names are read back into a buffer of this many units, terminator included.
constexpr int kClassBuffer = 39;
constexpr int kTitleBuffer = 260;
constexpr char16_t kEmptyCommandLine[] = u"%CommandLineEmpty%";

long handle_number(HWND window) { return static_cast<long>(reinterpret_cast<intptr_t>(window)); }

void log_with_ticks(const char16_t* text) { get_log().write_long(static_cast<long>(GetTickCount())).write_text(text); }

}  // namespace

Application::Application(HINSTANCE module) : module_(module), class_name_(kClassPrefix) {
  com_ = std::make_unique<ComScope>();
  if (the_instance != nullptr) fatal_error(u"Application::Application", u"instance != 0");
  the_instance = this;
  previous_class_name_ = FormImpl::window_class_name();
  FormImpl::set_window_class_name(class_name_);
  scheduler_ = std::make_unique<CActiveScheduler>();
}

// COM was started first and is closed last, after the scheduler and the mutex are gone.
Application::~Application() {
  log_with_ticks(u" Application::~Application 1\n");
  scheduler_.reset();
  log_with_ticks(u" Application::~Application 2\n");
  release_instance_mutex();
  log_with_ticks(u" Application::~Application 3\n");
  com_.reset();
  log_with_ticks(u" Application::~Application 4\n");
  // A later application object in the same process starts from the class it found.
  FormImpl::set_window_class_name(previous_class_name_);
  the_instance = nullptr;
}

Application* Application::get_instance() { return the_instance; }

bool Application::show_running_instance_open_bracket(const std::u16string& command_line,
                                                     const std::u16string& application_name) {
  get_log()
      .write_text(u"Application::show_running_instance_open_bracket cmd_line=")
      .write_string(command_line)
      .write_text(u"\n");
  application_name_ = application_name;
  class_name_ = kClassPrefix + application_name;
  // At most 38 units fit beside the terminator. The prefix takes 12, which leaves 26 for the
  // application name; the class name of a longer one would be read back cut short in visit() and
  // never match.
  if (class_name_.size() > kClassBuffer - 1) {
    fatal_error(u"Application::Application", u"Application name is too long. Sorry.");
  }
  FormImpl::set_window_class_name(class_name_);

  release_instance_mutex();  // a check made twice holds only the latest mutex
  // Created unowned, so the wait below is the only acquisition and one ReleaseMutex() undoes it.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, class_name_.c_str());
  if (mutex == nullptr) {
    get_log().write_text(u"Application::show_running_instance_open_bracket mutex==0\n");
    return false;
  }
  // A holder that died without releasing leaves the mutex abandoned, which is ours all the same.
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    instance_mutex_ = mutex;
  } else {
    CloseHandle(mutex);
  }

  command_line_ = command_line;
  found_ = false;
  // EnumWindows() returns after the last callback, so the fields set above are ready for visit()
  // and found_ is final on return.
  EnumWindows(EnumProc, reinterpret_cast<LPARAM>(this));
  return found_;
}

BOOL CALLBACK Application::EnumProc(HWND window, LPARAM param) {
  return reinterpret_cast<Application*>(param)->visit(window) ? TRUE : FALSE;
}

// Answers whether the search goes on.
bool Application::visit(HWND window) {
  char16_t buffer[kClassBuffer] = {};
  const int length = GetClassNameW(window, buffer, kClassBuffer);
  const std::u16string window_class(buffer, length > 0 ? static_cast<size_t>(length) : 0);
  // Forms opened from the main form are owned by it: only the main form takes the text.
  if (GetParent(window) != nullptr) return true;
  if (window_class == class_name_) {
    get_log()
        .write_text(u"Application::EnumProc window found hwnd=")
        .write_long(handle_number(window))
        .write_text(u" 1\n");
    found_ = true;
    // An empty command line is sent as a marker text, so the receiver still gets something to
    // read.
    std::u16string payload = command_line_.empty() ? std::u16string(kEmptyCommandLine) : command_line_;
    COPYDATASTRUCT data{};
    data.dwData = 0;
    // Bytes without a terminator: "abc" is sent as 6, and FormImpl::on_copy_data() halves that to
    // 3 units.
    data.cbData = static_cast<DWORD>(payload.size() * sizeof(char16_t));
    data.lpData = payload.data();
    // SendMessageW() returns after the receiver has handled the message, so the local payload
    // lives long enough.
    SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    get_log().write_text(u"Application::EnumProc window found 2\n");
    return false;
  }
  // The system's dialog class, which message boxes use too. A dialog titled with the application
  // name counts as a running instance, but it is only brought forward and gets no command line.
  if (window_class == u"#32770") {
    char16_t title[kTitleBuffer] = {};
    const int title_length = GetWindowTextW(window, title, kTitleBuffer);
    if (std::u16string(title, title_length > 0 ? static_cast<size_t>(title_length) : 0) == application_name_) {
      get_log().write_text(u"Application::EnumProc window found 2\n");
      found_ = true;
      SetForegroundWindow(window);
      return false;
    }
  }
  return true;
}

// Has to run on the thread that waited for the mutex, since Windows lets only the owner release
// it.
void Application::release_instance_mutex() {
  if (instance_mutex_ == nullptr) return;
  ReleaseMutex(instance_mutex_);
  CloseHandle(instance_mutex_);
  instance_mutex_ = nullptr;
}

// The previous cursor comes back when the object leaves its scope, on an exception as well.
WaitCursor::WaitCursor() : previous_(GetCursor()) { SetCursor(LoadCursorW(nullptr, IDC_WAIT)); }

WaitCursor::~WaitCursor() { SetCursor(previous_); }
