#include <ui/forms/Form.h>

#include <base/core/Stopwatch.h>
#include <base/io/Log.h>
#include <base/os/DeviceCaps.h>

#include <ui/forms/FormImpl.h>

#include <algorithm>
#include <vector>

namespace {

Form* innermost_modal_form = nullptr;

Form* as_form(SkinnedForm* form) { return dynamic_cast<Form*>(form); }

// While a child form runs, every other enabled form window except drop-downs is disabled.
class ModalDisabler {
 public:
  explicit ModalDisabler(Form* modal) : modal_(modal) {
    for (SkinnedForm* entry : live_forms()) {
      Form* form = as_form(entry);
      if (form == nullptr || form == modal_ || form->window_object().is_drop_down()) continue;
      if (!IsWindowEnabled(form->get_window())) continue;
      disabled_.push_back(entry);
      EnableWindow(form->get_window(), FALSE);
    }
  }
  ~ModalDisabler() {
    // Forms destroyed meanwhile have left the live list and are skipped.
    for (SkinnedForm* entry : live_forms()) {
      if (std::find(disabled_.begin(), disabled_.end(), entry) == disabled_.end()) continue;
      if (Form* form = as_form(entry)) EnableWindow(form->get_window(), TRUE);
    }
    Form* parent = modal_->get_parent_form();
    if (parent != nullptr && IsWindowVisible(parent->get_window())) parent->window_object().bring_to_front();
  }
  ModalDisabler(const ModalDisabler&) = delete;
  ModalDisabler& operator=(const ModalDisabler&) = delete;

 private:
  std::vector<SkinnedForm*> disabled_;
  Form* modal_;
};

// Ends on the 0x421 of `own` or on WM_QUIT. An 0x421 for another window belongs to an
// enclosing loop: it is kept, one per window so that a flood of them stays bounded, and posted
// again on the way out; a WM_QUIT is posted again so that every enclosing loop ends as well.
void run_loop(HWND own) {
  std::vector<HWND> ends_for_others;
  bool quit = false;
  WPARAM exit_code = 0;
  MSG message{};
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      quit = true;
      exit_code = message.wParam;
      break;
    }
    if (got == -1) continue;
    if (message.message == WM_FORM_END_MODAL && message.hwnd != own) {
      if (std::find(ends_for_others.begin(), ends_for_others.end(), message.hwnd) == ends_for_others.end()) {
        ends_for_others.push_back(message.hwnd);
      }
      continue;
    }
    if (!pump_message(message)) break;
  }
  for (HWND window : ends_for_others) PostMessageW(window, WM_FORM_END_MODAL, 0, 0);
  if (quit) PostQuitMessage(static_cast<int>(exit_code));
}

void log_stage(const char16_t* text) { get_log().write_double(seconds_since_start()).write_text(text); }

}  // namespace

Form* current_modal_form() { return innermost_modal_form; }

void Form::do_modal() {
  Form* const previous = innermost_modal_form;
  innermost_modal_form = this;
  modal_ = true;
  log_stage(u" Form::do_modal: 1\n");
  log_stage(u" Form::do_modal: 2\n");
  set_active(true);
  log_stage(u" Form::do_modal: 3\n");
  run_modal_loop();
  set_active(false);
  modal_ = false;
  innermost_modal_form = previous;
  if (previous != nullptr) previous->refresh_menus();
}

void Form::run_modal_loop() {
  std::unique_ptr<ModalDisabler> disabler;
  if (parent_ != nullptr) disabler = std::make_unique<ModalDisabler>(this);
  // The bar shows this form's menu before the first message.
  if (menu_main_ != nullptr) window_object().get_menu_manager()->update(*this);
  run_loop(get_window());
}

bool pump_message(const MSG& message) {
  TranslateMessage(&message);
  DispatchMessageW(&message);
  if (message.message == WM_FORM_END_MODAL) return false;
  if (is_smartphone()) return true;
  switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // The character that TranslateMessage queued travels with the key and is never dispatched.
      MSG typed{};
      LPARAM character = 0;
      if (PeekMessageW(&typed, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE) && typed.wParam >= 32) {
        character = static_cast<LPARAM>(typed.wParam);
      }
      SendMessageW(message.hwnd, WM_FORM_KEY, message.wParam, character);
      break;
    }
    case WM_CHAR:
      SendMessageW(message.hwnd, WM_FORM_KEY, message.wParam,
                   message.wParam >= 32 ? static_cast<LPARAM>(message.wParam) : 0);
      break;
    default:
      break;
  }
  return true;
}

void run_message_loop(HWND own) { run_loop(own); }
