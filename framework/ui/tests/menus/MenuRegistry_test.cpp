// The form menu registry: provider order, the rebuilds it asks for, and the two soft-key menus
// with their translated texts, checks and greyed entries.
#include "MenuTestSupport.h"

#include <ui/core/AutomaticControls.h>
#include <ui/menus/ControlMenuItem.h>
#include <ui/menus/ControlMenuPopup.h>
#include <ui/menus/MenuItem.h>
#include <ui/menus/MenuProvider.h>
#include <ui/menus/MenuRegistry.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using form_test::Journal;
using form_test::narrow;
using forms_test::LoggingForm;
using menu_test::dump;
using menu_test::utf8;

// Fills the submenus it is asked for with two entries that have no owner of their own.
class MenuForm : public LoggingForm {
 public:
  MenuForm(Properties& properties, Journal* journal)
      : LoggingForm(nullptr, properties, u"FormMenus", journal), journal_(journal) {}
  void on_menu_popup(MenuItem& item) override {
    journal_->push_back("form: popup " + narrow(item.id));
    item.children.add(MenuItem(item.id + u"A", u"a"));
    item.children.add(MenuItem(item.id + u"B", u"b"));
    if (also) also();
  }
  std::function<void()> also;

 private:
  Journal* journal_;
};

// A provider that is no control, like a soft-key button's behaviour.
class PlainProvider : public MenuProvider {
 public:
  PlainProvider(const std::u16string& id, int32_t order) : id_(id), order_(order) {}
  void describe(MenuItem& item) const override { item = MenuItem(id_, id_); }
  std::u16string get_text() const override { return id_; }
  int32_t get_order() const override { return order_; }

 private:
  std::u16string id_;
  int32_t order_;
};

std::string ids_of(const MenuRegistry& registry) {
  std::string out;
  for (const MenuProvider* provider : registry.providers()) {
    MenuItem item;
    provider->describe(item);
    out += (out.empty() ? "" : " ") + narrow(item.id);
  }
  return out;
}

// The right menu as the native pop-up shows it.
std::string native(const MenuItem& root) {
  std::vector<std::u16string> ids(1);
  HMENU menu = CreatePopupMenu();
  append_menu_items(root, menu, ids, nullptr);
  const std::string text = dump(menu);
  DestroyMenu(menu);
  return text;
}

class MenuRegistryTest : public menu_test::MenuFixture {};

TEST_F(MenuRegistryTest, ProvidersStayInOrderWhileTheyComeAndGo) {
  MenuForm form(menus_, &journal_);
  MenuRegistry& registry = form.menu_registry();
  auto late = std::make_unique<ControlMenuItem>(form, u"late", u"", 5, u"");
  ControlMenuItem one(form, u"one", u"", 1, u"");
  ControlMenuItem later(form, u"later", u"", 5, u"");
  ControlMenuItem zero(form, u"zero", u"", 0, u"");
  PlainProvider soft_key(u"softKey", 1000000 + 2);  // a soft-key button: after every menu control
  registry.add(&soft_key);
  EXPECT_EQ(ids_of(registry), "zero one late later softKey");

  registry.add(&one);  // already there: stays once
  EXPECT_EQ(ids_of(registry), "zero one late later softKey");
  one.set_visible(false);
  EXPECT_EQ(ids_of(registry), "zero late later softKey");
  one.set_visible(true);
  EXPECT_EQ(ids_of(registry), "zero one late later softKey");

  registry.remove(&soft_key);
  registry.remove(&soft_key);  // not found the second time
  late->set_visible(false);
  late.reset();  // its destructor removes it once more
  EXPECT_EQ(ids_of(registry), "zero one later");
}

TEST_F(MenuRegistryTest, EveryChangeRepaintsTheMenuBarOfAFormThatHasOne) {
  MenuForm form(menus_, &journal_);
  const FormImpl& window = form.window_object();
  ControlMenuItem item(form, u"mitOpen", u"Open", 0, u"");
  auto settle = [] { halvane_testing::run_until_idle(); };
  settle();
  ASSERT_EQ(window.dirty_size(), (Point{0, 0}));

  // Without a menu-main control nothing is marked.
  item.set_checked(true);
  EXPECT_EQ(window.dirty_size(), (Point{0, 0}));

  form_test::Probe menu_main(form, u"menuMain");
  form.register_menu_main(&menu_main);
  settle();
  std::unique_ptr<ControlMenuItem> extra;
  struct Change {
    const char* what;
    std::function<void()> run;
  } changes[] = {
      {"check", [&] { item.set_checked(false); }},
      {"disable", [&] { item.set_enabled(false); }},
      {"enable", [&] { item.set_enabled(true); }},
      {"text", [&] { item.set_text(u"Open..."); }},
      {"hide", [&] { item.set_visible(false); }},
      {"show", [&] { item.set_visible(true); }},
      {"add", [&] { extra = std::make_unique<ControlMenuItem>(form, u"mitSave", u"Save", 1, u""); }},
      {"destroy", [&] { extra.reset(); }},
  };
  for (const Change& change : changes) {
    change.run();
    // The menu-main control's rectangle (0, 100, 200, 20) is to be repainted.
    const Point at = window.dirty_position(), size = window.dirty_size();
    EXPECT_TRUE(at.x <= 0 && at.y <= 100 && at.x + size.x >= 200 && at.y + size.y >= 120)
        << change.what << ": " << at.x << "," << at.y << " " << size.x << "x" << size.y;
    settle();
  }
  form.unregister_menu_main(&menu_main);
}

TEST_F(MenuRegistryTest, TheMainFormsTwoProvidersMakeTheTwoSoftKeys) {
  MenuForm form(menus_, &journal_);
  ControlMenuItem open(form, u"mitOpen", u"Open", 0, kTagSmartphoneOk);
  ControlMenuPopup tools(form, u"mitTools", u"Tools", 1, kTagSmartphoneMenu);
  EXPECT_TRUE(tools.popup);
  EXPECT_FALSE(open.popup);

  MenuItem left;
  form.menu_registry().build_left_menu(left);
  EXPECT_EQ(left.id, u"mitOpen");
  EXPECT_EQ(utf8(left.text),
            "\xC3\x96"
            "ffnen");
  EXPECT_EQ(left.owner, &open);
  EXPECT_TRUE(left.children.empty());

  MenuItem right;
  form.menu_registry().build_right_menu(right);
  EXPECT_EQ(journal_, (Journal{"form: popup mitTools"}));
  EXPECT_EQ(utf8(right.text), "Werkzeuge");  // the popup's text titles the merged menu
  EXPECT_EQ(native(right), "a=1 b=2");
  ASSERT_EQ(right.children.count(), 2);
  EXPECT_EQ(right.children[0].id, u"mitToolsA");
  EXPECT_EQ(right.children[0].owner, &tools);
  EXPECT_EQ(right.children[1].owner, &tools);

  // A chosen entry's command travels from its owner up to the form.
  journal_.clear();
  right.children[1].owner->on_command(right.children[1].id);
  left.owner->on_command(left.id);
  EXPECT_EQ(journal_, (Journal{"form: command mitToolsB", "form: command mitOpen"}));

  // fill_popup asks the owner of the entry of that id, and gives the children its owner.
  journal_.clear();
  MenuItem asked(u"mitTools", u"");
  form.menu_registry().fill_popup(asked);
  EXPECT_EQ(journal_, (Journal{"form: popup mitTools"}));
  ASSERT_EQ(asked.children.count(), 2);
  EXPECT_EQ(asked.children[0].owner, &tools);
}

TEST_F(MenuRegistryTest, SeveralLeftEntriesMakeAMenuTitledByTheLanguage) {
  Properties plain;
  ASSERT_TRUE(plain.load(install("menus"), u"", {240, 320}, {240, 294}));
  struct Case {
    Properties* properties;
    const char* left_title;
    const char* right_title;
  } cases[] = {{&menus_, "Aktion", "Men\xC3\xBC"}, {&plain, "Action", "Menu"}};
  for (const Case& c : cases) {
    MenuForm form(*c.properties, &journal_);
    ControlMenuItem first(form, u"first", u"1st", 0, kTagSmartphoneOk);
    ControlMenuItem second(form, u"second", u"2nd", 1, kTagSmartphoneOk);
    ControlMenuPopup nested(form, u"nested", u"Nested", 2, u"");
    MenuItem left, right;
    form.menu_registry().build_left_menu(left);
    form.menu_registry().build_right_menu(right);
    EXPECT_EQ(utf8(left.text), c.left_title);
    EXPECT_EQ(native(left), "1st=1 2nd=2");
    // A single untagged popup stays a submenu of a menu of its own.
    EXPECT_EQ(utf8(right.text), c.right_title);
    EXPECT_EQ(native(right), "Nested(a=1 b=2)");
  }
}

TEST_F(MenuRegistryTest, TheRightMenuMergesTaggedEntriesAfterTheWholeOnes) {
  MenuForm form(menus_, &journal_);
  MenuRegistry& registry = form.menu_registry();

  MenuItem nothing;
  registry.build_right_menu(nothing);
  EXPECT_TRUE(nothing.children.empty());
  EXPECT_TRUE(nothing.id.empty());

  // One untagged leaf: the right key is that entry itself.
  ControlMenuItem save(form, u"mitSave", u"Save", 0, u"");
  MenuItem single;
  registry.build_right_menu(single);
  EXPECT_EQ(single.id, u"mitSave");
  EXPECT_EQ(utf8(single.text), "Speichern");
  EXPECT_TRUE(single.children.empty());

  ControlMenuItem other(form, u"mitOther", u"Other", 1, u"");
  other.set_checked(true);
  ControlMenuPopup tab(form, u"tab", u"Tab", 3, kTagSmartphoneTab);
  ControlMenuItem merged(form, u"mitMerged", u"Merged", 2, kTagSmartphoneMenu);
  MenuItem right;
  registry.build_right_menu(right);
  // Whole entries first, then the merged one, then the tab's children between separators (the
  // one after the last entry is not drawn).
  EXPECT_EQ(native(right), "Speichern=1 *Other=2 Merged=3 - a=4 b=5");
  EXPECT_TRUE(right.children[4].separator_after);
  EXPECT_EQ(utf8(right.text), "Tab");  // the first merged submenu with a text titles the menu

  // Disabling greys the entry, hiding drops it.
  other.set_enabled(false);
  merged.set_visible(false);
  MenuItem changed;
  registry.build_right_menu(changed);
  EXPECT_EQ(native(changed), "Speichern=1 ~*Other=2 - a=3 b=4");
}

TEST_F(MenuRegistryTest, ALanguageChangeTranslatesTheMenuTextsAgain) {
  MenuForm form(menus_, &journal_);
  ControlMenuItem open(form, u"mitOpen", u"Open", 0, u"");
  ControlMenuItem save(form, u"mitSave", u"Save", 1, u"");
  ControlMenuItem untranslated(form, u"mitPlain", u"Plain", 2, u"");
  ControlMenuItem blank(form, u"mitTools", u"", 3, u"");
  EXPECT_EQ(utf8(open.text()),
            "\xC3\x96"
            "ffnen");
  EXPECT_EQ(utf8(save.text()), "Speichern");
  EXPECT_EQ(utf8(untranslated.text()), "Plain");
  EXPECT_EQ(blank.text(), u"");  // an empty text is never looked up

  ASSERT_TRUE(menus_.load_language(u"\\lang\\fr.lng"));
  EXPECT_EQ(utf8(open.text()), "Ouvrir");
  EXPECT_EQ(utf8(save.text()), "Speichern");  // French has none: the current text stays
  EXPECT_EQ(blank.text(), u"");
  MenuItem right;
  form.menu_registry().build_right_menu(right);
  EXPECT_EQ(utf8(right.text), "Menu");  // nor a title of its own
  EXPECT_EQ(native(right), "Ouvrir=1 Speichern=2 Plain=3 =4");
}

TEST_F(MenuRegistryTest, AProviderThatAHandlerDestroysDuringABuildIsLeftOut) {
  MenuForm form(menus_, &journal_);
  ControlMenuPopup tools(form, u"mitTools", u"Tools", 0, kTagSmartphoneMenu);
  auto doomed = std::make_unique<ControlMenuItem>(form, u"mitDoomed", u"Doomed", 1, kTagSmartphoneMenu);
  ControlMenuItem save(form, u"mitSave", u"Save", 2, kTagSmartphoneMenu);
  form.also = [&] { doomed.reset(); };
  MenuItem right;
  form.menu_registry().build_right_menu(right);
  EXPECT_EQ(native(right), "a=1 b=2 Speichern=3");
}

TEST_F(MenuRegistryTest, AMenuCommandReachesItsOwnerAndTravelsUpToTheForm) {
  MenuForm form(menus_, &journal_);
  ControlMenuItem open(form, u"mitOpen", u"Open", 0, kTagSmartphoneOk);
  ControlMenuItem save(form, u"mitSave", u"Save", 1, u"");
  form_test::Probe menu_main(form, u"menuMain");
  form.register_menu_main(&menu_main);
  halvane_testing::run_until_idle();  // the menu bar is built after the form's next message
  // Bar commands start at 100, in the registry's order (the left key, then the right one, when
  // the bar shows soft keys); other numbers name nothing.
  for (WPARAM command : {WPARAM{100}, WPARAM{101}, WPARAM{0}, WPARAM{99}, WPARAM{102}, WPARAM{0xFFFF}}) {
    SendMessageW(form.get_window(), WM_COMMAND, command, 0);
  }
  EXPECT_EQ(journal_, (Journal{"form: command mitOpen", "form: command mitSave"}));
  form.unregister_menu_main(&menu_main);
}

TEST_F(MenuRegistryTest, ABarPopUpIsFilledOnItsOpeningAndItsEntriesSendTheirCommandsToTheForm) {
  MenuForm form(menus_, &journal_);
  ControlMenuPopup tools(form, u"mitTools", u"Tools", 0, kTagSmartphoneOk);
  form_test::Probe menu_main(form, u"menuMain");
  form.register_menu_main(&menu_main);
  halvane_testing::run_until_idle();
  journal_.clear();

  // The first bar button's pop-up is about to open: the form fills it through the registry.
  HMENU menu = CreatePopupMenu();
  SendMessageW(form.get_window(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 100);
  EXPECT_EQ(journal_, (Journal{"form: popup mitTools"}));
  ASSERT_EQ(GetMenuItemCount(menu), 2);
  char16_t text[8] = {};
  GetMenuStringW(menu, 1, text, 8, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(text), u"b");
  // Its entries have no owner of their own: the pop-up control's command travels up.
  SendMessageW(form.get_window(), WM_COMMAND, GetMenuItemID(menu, 1), 0);
  EXPECT_EQ(journal_, (Journal{"form: popup mitTools", "form: command mitToolsB"}));
  DestroyMenu(menu);
  form.unregister_menu_main(&menu_main);
}

Control* make_menu_item(const std::u16string& kind_name, Container& container, const std::u16string& name,
                        Control::Kind) {
  if (kind_name != u"MenuItem") return nullptr;
  return new ControlMenuItem(dynamic_cast<Form&>(container), name, u"Auto", 0, u"");
}

TEST_F(MenuRegistryTest, MenuControlsThatTheContainerDestroysOutliveNoPartOfTheForm) {
  const AutomaticControlFactory previous = automatic_control_factory();
  set_automatic_control_factory(make_menu_item);
  auto form = std::make_unique<LoggingForm>(nullptr, menus_, u"FormAutoMenu", &journal_);
  EXPECT_EQ(ids_of(form->menu_registry()), "mitAuto");
  // The automatic menu control leaves the registry after the form's own destructor has run.
  form.reset();
  set_automatic_control_factory(previous);
}

}  // namespace
