// The application object: COM, the module handle, the active scheduler, the window class of
// every form, and the check that hands a second start's command line to the running instance.
#pragma once

#include <platform/kernel.h>
#include <platform/user.h>

#include <memory>
#include <string>

class CActiveScheduler;
class ComScope;

// One per process, made first and destroyed last by the program entry. User-interface thread
// only.
class Application {
 public:
  // A second object in the same process ends it with a fatal report.
  explicit Application(HINSTANCE module);
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The one object, or null before it is made and after it is gone.
  static Application* get_instance();

  HINSTANCE get_instance_handle() const { return module_; }
  CActiveScheduler* get_scheduler() const { return scheduler_.get(); }
  const std::u16string& get_class_name() const { return class_name_; }

  // Names the form windows' class after `application_name`, then waits (without a limit) for
  // the mutex of that name, which stays held until release_instance_mutex, so that a running
  // instance still starting up has its main form before anyone looks for it. True when a
  // running instance's main form was handed `command_line` ("%CommandLineEmpty%" when it is
  // empty) or its message box was brought to the front: the caller then ends.
  bool show_running_instance_open_bracket(const std::u16string& command_line, const std::u16string& application_name);
  // Releases and closes the instance mutex when it is held.
  void release_instance_mutex();

 private:
  static BOOL CALLBACK EnumProc(HWND window, LPARAM param);
  bool visit(HWND window);

  std::unique_ptr<ComScope> com_;
  HINSTANCE module_;
  HANDLE instance_mutex_ = nullptr;
  std::u16string class_name_;
  std::u16string application_name_;
  std::unique_ptr<CActiveScheduler> scheduler_;
  bool found_ = false;
  std::u16string command_line_;
  std::u16string previous_class_name_;
};

// Shows the wait cursor for its lifetime and then the cursor that was current before.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};
