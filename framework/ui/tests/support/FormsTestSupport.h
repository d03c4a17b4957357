// The forms skin on a device, and a form whose handlers and controls log what reaches them.
#pragma once

#include "support/FormTestSupport.h"

#include <base/os/DeviceCaps.h>

#include <ui/forms/Form.h>
#include <ui/forms/FormImpl.h>

#include <memory>
#include <string>
#include <vector>

namespace forms_test {

using form_test::Journal;
using form_test::narrow;

// Logs its events and handlers; can refuse to close.
class LoggingForm : public Form {
 public:
  LoggingForm(Form* parent, Properties& properties, const std::u16string& kind, Journal* journal)
      : Form(parent, properties, kind, nullptr), journal_(journal) {}
  void on_command(const std::u16string& command) override { note("command " + narrow(command)); }
  // Unlike TestForm, this leaves out the point: the entry is just "form: click" and the name.
  void on_click(Control* sender, const PointerEvent&) override { note("click " + narrow(sender->name())); }
  void on_activate() override { note("activate"); }
  void on_deactivate() override { note("deactivate"); }
  // Asking leaves no journal entry; a test sets `closable` to false to keep the form open.
  bool can_close() override { return closable; }
  void on_other_instance_started(const std::u16string& command_line) override {
    note("other instance " + narrow(command_line));
  }
  bool closable = true;

 private:
  void note(const std::string& what) {
    if (journal_) journal_->push_back("form: " + what);
  }
  Journal* journal_;
};

// A probe that can take typed text.
class TextProbe : public form_test::Probe {
 public:
  // The pointer is kept here as well because Probe's copy is private. It must not be null: the
  // handlers below use it unchecked.
  TextProbe(Container& container, const std::u16string& name, Journal* journal)
      : Probe(container, name, journal), journal_(journal) {}
  // Logged even when the text is refused, unlike Probe's keys.
  bool on_char(const std::u16string& text) override {
    journal_->push_back(narrow(name()) + ": char " + narrow(text));
    return takes_chars;
  }
  void on_context_down(Point p, bool) override {
    journal_->push_back(narrow(name()) + ": context down " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  // Replaces Probe's version to log the flag too, as in "edit: down 12,30 1".
  void on_pointer_down(Point p, bool flag) override {
    journal_->push_back(narrow(name()) + ": down " + std::to_string(p.x) + "," + std::to_string(p.y) +
                        (flag ? " 1" : " 0"));
  }
  bool takes_chars = false;

 private:
  Journal* journal_;
};

// Loads the forms skin afresh for each test and, afterwards, puts back the clock and the registry
// value that a test may have changed.
class FormsFixture : public skin_test::SkinFixture {
 protected:
  explicit FormsFixture(const std::string& conf = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n")
      : SkinFixture(conf) {}
  void SetUp() override {
    SkinFixture::SetUp();
    dev_.write_file("\\skins\\back.bmp", skin_test::solid_bmp(4, 4, 0xFF0000));
    ASSERT_TRUE(properties_.load(install("forms"), u"", {240, 320}, {240, 294}));
    // The device kind is asked once per process (ctest runs each test in its own).
    if (is_smartphone() != static_capability_is_smartphone()) GTEST_SKIP() << "an earlier test fixed the device kind";
  }
  // Undoes the changes before the base class's TearDown, in the reverse of SetUp's order.
  void TearDown() override {
    halvane_testing::use_real_clock();
    registry_write_dword(u"HKEY_CURRENT_USER\\Software\\OMBRIX", u"Flicker", 0);
    SkinFixture::TearDown();
  }
  // The whole window in screen coordinates, with right and bottom just outside it; all zeros if
  // the form's window cannot be read.
  static RECT frame(const Form& form) {
    RECT r{};
    GetWindowRect(form.get_window(), &r);
    return r;
  }
  Properties properties_;
  Journal journal_;
};

}  // namespace forms_test
