#include <ui/skin/LiveForms.h>
#include <ui/skin/Properties.h>

#include "support/SkinTestSupport.h"

#include <algorithm>
#include <cstdint>

using skin_test::SkinFixture;

namespace {

// The text as a UTF-16 little-endian file with a byte-order mark and CR LF line ends.
std::string utf16_crlf(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    if (c == u'\n') bytes += std::string("\r\0", 2);
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// A form that counts its rebuilds.
class FakeForm : public SkinnedForm {
 public:
  explicit FakeForm(const Properties* properties) : properties_(properties) { live_forms().push_back(this); }
  ~FakeForm() {
    auto& forms = live_forms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  }
  const Properties* skin_properties() const override { return properties_; }
  void reload_skin() override { ++reloads; }
  int reloads = 0;

 private:
  const Properties* properties_;
};

class PropertiesTest : public SkinFixture {
 protected:
  void SetUp() override {
    SkinFixture::SetUp();
    basic_ = install("basic");
    // The same table in both encodings; "Main" differs only in case from a key.
    dev_.write_file("\\lang\\wide.lng", utf16_crlf(u"OK Fine\nmain Haupt\nmenuSoftButtonMenu Men\u00FC\n"));
    dev_.write_file("\\lang\\ansi.lng", "OK Fine\nmain Haupt\nmenuSoftButtonMenu Men\xFC\n");
  }
  std::u16string basic_;
};

TEST_F(PropertiesTest, TypedLookupsAtScaleOneAndTwo) {
  for (int32_t scale : {1, 2}) {
    Properties p;
    ASSERT_TRUE(p.load(basic_, u"\\lang\\wide.lng", {240 * scale, 320 * scale}, {240 * scale, 294 * scale}));
    ASSERT_EQ(p.skin_scale(), scale);
    const std::u16string form = u"FormMain";
    // Present: converted; absent: the default, never scaled or translated.
    EXPECT_EQ(p.get_int(form, u"btnOk", u"Width", 5), 10);
    EXPECT_EQ(p.get_int(form, u"btnOk", u"Missing", 5), 5);
    EXPECT_EQ(p.get_length(form, u"btnOk", u"Width", 5), 10 * scale);
    EXPECT_EQ(p.get_length(form, u"btnOk", u"Missing", 10), 10);
    EXPECT_EQ(p.get_point(form, u"btnOk", u"Offset", {1, 1}), (Point{-3 * scale, 7 * scale}));
    EXPECT_EQ(p.get_point(form, u"btnOk", u"Missing", {1, 1}), (Point{1, 1}));
    EXPECT_EQ(p.get_color(form, u"btnOk", u"Ink", {}), (Color{0x10, 0x20, 0x30, 0x40}));
    EXPECT_EQ(p.get_color(form, u"btnOk", u"Missing", Color{1, 2, 3, 4}), (Color{1, 2, 3, 4}));
    EXPECT_EQ(p.get_string(form, u"btnOk", u"Caption", u"x"), u"Fine");
    EXPECT_EQ(p.get_string(form, u"frmTop", u"Caption", u"x"), u"Top");
    EXPECT_EQ(p.get_string(form, u"btnOk", u"Missing", u"OK"), u"OK") << "defaults are not translated";
    const CursorHandle none;
    const CursorHandle hand(cursor_from_name(u"HAND"));
    EXPECT_EQ(p.get_cursor(form, u"btnOk", u"Pointer", none).get(), cursor_from_name(u"WAIT"));
    EXPECT_EQ(p.get_cursor(form, u"btnOk", u"Odd", hand).get(), hand.get());
    EXPECT_EQ(p.get_cursor(form, u"btnOk", u"Missing", hand).get(), hand.get());
    const FontHandle no_font;
    EXPECT_NE(p.get_font(form, u"btnOk", u"Face", no_font).rep(), nullptr);
    EXPECT_EQ(p.get_font(form, u"btnOk", u"Missing", no_font).rep(), nullptr);
    PictureHandle marked;
    marked.set_outer_end({9, 9});
    EXPECT_EQ(p.get_picture(form, u"btnOk", u"Missing", marked).outer_end(), (Point{9, 9}));
    // The kind tree, with an empty form kind.
    EXPECT_EQ(p.get_string(u"", u"Button", u"Text", u""), u"Hello");
    EXPECT_EQ(p.get_color(u"", u"Button", u"Color", {}), (Color{0xFF, 0, 0, 0x80}));
    EXPECT_EQ(p.get_int(u"", u"Empty", u"Width", 3), 3);
    // The variant itself.
    EXPECT_EQ(p.get_form_int(form, u"Columns", 0), 4);
    EXPECT_EQ(p.get_form_int(form, u"Missing", 6), 6);
    EXPECT_EQ(p.get_form_point(form, u"Gap", {}), (Point{-3 * scale, 7 * scale}));
    EXPECT_EQ(p.get_form_point(form, u"Missing", {2, 2}), (Point{2, 2}));
    EXPECT_EQ(p.get_form_picture(form, u"Missing", marked).outer_end(), (Point{9, 9}));
    ASSERT_EQ(p.get_control_count(form), 2u);
    EXPECT_EQ(p.get_control_at(form, 1), (std::pair<std::u16string, std::u16string>{u"frmTop", u"Auto.Frame"}));
    EXPECT_EQ(p.get_control_at(form, 2), (std::pair<std::u16string, std::u16string>{}));
    EXPECT_EQ(p.get_control_count(u"FormOther"), 0u);
  }
}

// A skin's extremes would overflow the layout's sums and make paints tile for ever: lengths and
// points are held to a screen's range where they are read, at either scale. Integers that are
// no lengths, and the caller's defaults, stay as they are.
TEST_F(PropertiesTest, LengthsAndPointsAreHeldToAScreensRangeWhereRead) {
  constexpr int32_t kMax = Properties::kMaxLength;
  for (int32_t scale : {1, 2}) {
    Properties p;
    ASSERT_TRUE(p.load(basic_, u"", {240 * scale, 320 * scale}, {240 * scale, 294 * scale}));
    ASSERT_EQ(p.skin_scale(), scale);
    const std::u16string form = u"FormMain";
    EXPECT_EQ(p.get_length(form, u"btnOk", u"Huge", 0), kMax) << scale;
    EXPECT_EQ(p.get_length(form, u"btnOk", u"Tiny", 0), -kMax) << scale;
    EXPECT_EQ(p.get_point(form, u"btnOk", u"Far", {}), (Point{kMax, -kMax})) << scale;
    EXPECT_EQ(p.get_form_point(form, u"Reach", {}), (Point{kMax, -kMax})) << scale;
    EXPECT_EQ(p.get_int(form, u"btnOk", u"Huge", 0), INT32_MAX);
    EXPECT_EQ(p.get_int(form, u"btnOk", u"Tiny", 0), INT32_MIN);
    EXPECT_EQ(p.get_length(form, u"btnOk", u"Missing", INT32_MAX), INT32_MAX);
    EXPECT_EQ(p.get_point(form, u"btnOk", u"Missing", {INT32_MIN, 5}), (Point{INT32_MIN, 5}));
  }
}

TEST_F(PropertiesTest, LanguageTablesInBothEncodingsAgree) {
  Properties wide;
  Properties ansi;
  EXPECT_TRUE(wide.load_language(u"\\lang\\wide.lng"));
  EXPECT_TRUE(ansi.load_language(u"\\lang\\ansi.lng"));
  EXPECT_EQ(wide.language().entries(), ansi.language().entries());
  EXPECT_EQ(wide.language().entries().size(), 3u);
  for (Properties* p : {&wide, &ansi}) {
    EXPECT_EQ(p->translate(u"OK"), u"Fine");
    EXPECT_EQ(p->translate(u"Main"), u"Main") << "keys are case-sensitive";
    EXPECT_EQ(p->get_text(u"menuSoftButtonMenu", u"Menu"), u"Men\u00FC");
    EXPECT_EQ(p->get_text(u"menuSoftButtonOk", u"Action"), u"Action");
  }
  Properties empty;
  EXPECT_EQ(empty.translate(u"OK"), u"OK");
  EXPECT_EQ(empty.get_text(u"menuSoftButtonMenu", u"Menu"), u"Menu");
}

TEST_F(PropertiesTest, LoadsReplaceWholesAndRebuildTheFormsThatUseThem) {
  Properties p;
  Properties other;
  FakeForm mine(&p);
  FakeForm theirs(&other);
  ASSERT_TRUE(p.load(basic_, u"\\lang\\wide.lng", {240, 320}, {240, 294}));
  EXPECT_EQ(mine.reloads, 1);
  EXPECT_EQ(theirs.reloads, 0);

  // A missing language file: load_language keeps the old table and rebuilds nothing.
  EXPECT_FALSE(p.load_language(u"\\lang\\none.lng"));
  EXPECT_EQ(p.translate(u"OK"), u"Fine");
  EXPECT_EQ(mine.reloads, 1);
  EXPECT_TRUE(p.load_language(u"\\lang\\ansi.lng"));
  EXPECT_EQ(mine.reloads, 2);

  // A skin that is not valid keeps the current one in place and rebuilds nothing.
  EXPECT_FALSE(p.load_skin(u"\\skins\\none.skin", {240, 320}, {240, 294}));
  EXPECT_EQ(mine.reloads, 2);
  EXPECT_EQ(p.skin_path(), basic_);
  EXPECT_EQ(p.get_string(u"FormMain", u"btnOk", u"Caption", u""), u"Fine");

  // load replaces the table even when the file cannot be read.
  EXPECT_TRUE(p.load(basic_, u"\\lang\\none.lng", {240, 320}, {240, 294}));
  EXPECT_EQ(p.translate(u"OK"), u"OK");
  EXPECT_EQ(mine.reloads, 3);
  EXPECT_EQ(theirs.reloads, 0);
}

// Language files are read whole: one larger than 4 MB is refused as unreadable, so that
// load_language keeps the old table (and rebuilds nothing) and load starts from an empty one.
TEST_F(PropertiesTest, OversizedLanguageFilesAreRefused) {
  constexpr size_t kCap = 4 * 1024 * 1024;
  struct Case {
    const char* what;
    size_t size;
    bool loads;
  } cases[] = {{"at the cap", kCap, true}, {"a byte over it", kCap + 1, false}, {"far over it", 5 * kCap, false}};
  for (const Case& c : cases) {
    std::string text = "OK Big\n// ";
    text.resize(c.size, 'x');
    dev_.write_file("\\lang\\big.lng", text);
    Properties p;
    FakeForm form(&p);
    ASSERT_TRUE(p.load_language(u"\\lang\\wide.lng"));
    EXPECT_EQ(p.load_language(u"\\lang\\big.lng"), c.loads) << c.what;
    EXPECT_EQ(p.translate(u"OK"), c.loads ? u"Big" : u"Fine") << c.what;
    EXPECT_EQ(form.reloads, c.loads ? 2 : 1) << c.what;
    Properties fresh;
    ASSERT_TRUE(fresh.load(basic_, u"\\lang\\big.lng", {240, 320}, {240, 294}));
    EXPECT_EQ(fresh.translate(u"OK"), c.loads ? u"Big" : u"OK") << c.what;
  }
}

// A language file that cannot be read is logged with the rule it broke, by load_language and
// by load alike.
TEST_F(PropertiesTest, ARefusedLanguageFileIsLoggedWithItsRule) {
  std::string big = "OK Big\n// ";
  big.resize(4 * 1024 * 1024 + 1, 'x');
  dev_.write_file("\\lang\\big.lng", big);
  dev_.write_file("\\lang\\folder.lng\\inside.txt", "");
  struct Case {
    const char* what;
    const char16_t* path;
    std::u16string rule;
  } cases[] = {
      {"missing", u"\\lang\\none.lng", u"key=value file: cannot be opened"},
      {"a folder", u"\\lang\\folder.lng", u"key=value file: cannot be opened"},
      {"too large", u"\\lang\\big.lng", u"key=value file: larger than 4 MB"},
  };
  for (const Case& c : cases) {
    const std::string line =
        skin_test::utf16_file(u"language {" + std::u16string(c.path) + u"} refused: " + c.rule + u"\n").substr(2);
    Properties p;
    EXPECT_FALSE(p.load_language(c.path));
    const std::string after_one = log();
    const size_t first = after_one.find(line);
    EXPECT_NE(first, std::string::npos) << c.what;
    EXPECT_TRUE(p.load(basic_, c.path, {240, 320}, {240, 294}));
    EXPECT_NE(log().find(line, first + line.size()), std::string::npos) << c.what;
  }
  // A sound one adds no such line.
  const size_t before = log().size();
  Properties p;
  ASSERT_TRUE(p.load(basic_, u"\\lang\\wide.lng", {240, 320}, {240, 294}));
  EXPECT_EQ(log().find(skin_test::utf16_file(u"} refused: ").substr(2), before), std::string::npos);
}

TEST_F(PropertiesTest, LookupsWithoutASkinEndTheProcess) {
  auto child = halvane_testing::run_in_child([]() -> int {
    Properties p;
    p.get_int(u"FormMain", u"btnOk", u"Width", 0);
    return 0;
  });
  EXPECT_EQ(child.exit_code, 3);
  const std::string expected =
      skin_test::utf16_file(u"Gluck: Skin file {} was invalid, but no check_version performed @ report_no_skin\n")
          .substr(2);
  const std::string log = this->log();
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(log.substr(log.size() - expected.size()), expected);
}

}  // namespace
