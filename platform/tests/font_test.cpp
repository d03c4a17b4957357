#include <gtest/gtest.h>

#include <platform/gdi.h>
#include <platform/testing.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "drawing/font_engine.h"

namespace {

LOGFONTW make_font(const std::u16string& face, LONG height, LONG weight = FW_NORMAL, bool italic = false,
                   bool underline = false) {
  LOGFONTW f{};
  f.lfHeight = height;
  f.lfWeight = weight;
  f.lfItalic = italic;
  f.lfUnderline = underline;
  f.lfCharSet = DEFAULT_CHARSET;
  std::memcpy(f.lfFaceName, face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1) * sizeof(char16_t));
  return f;
}

struct Ink {
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;  // right and bottom exclusive
  bool empty() const { return left == INT_MAX; }
};

// A white 32-bit surface with a memory DC, text drawn in black unless a test says otherwise.
class Canvas {
 public:
  Canvas(int width, int height) : target_(width, height), dc_(target_.dc()) { SetBkMode(dc_, TRANSPARENT); }
  ~Canvas() {
    if (font_) DeleteObject(SelectObject(dc_, old_font_));
  }
  void clear() { target_.fill(0xFFFFFF); }
  void use(const LOGFONTW& font) {
    HFONT f = CreateFontIndirectW(&font);
    HGDIOBJ previous = SelectObject(dc_, f);
    if (font_)
      DeleteObject(previous);
    else
      old_font_ = previous;
    font_ = f;
  }
  HDC dc() const { return dc_; }
  uint32_t at(int x, int y) const { return target_.at(x, y); }
  const uint32_t* pixels() const { return target_.pixels(); }
  Ink ink(uint32_t background = 0xFFFFFF) const {
    const RECT r = target_.ink(background);
    if (r.right <= r.left) return Ink{};
    return Ink{r.left, r.top, r.right, r.bottom};
  }
  SIZE extent(const std::u16string& text) const {
    SIZE s{};
    EXPECT_TRUE(GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &s));
    return s;
  }
  RECT calc(const std::u16string& text, UINT format) const {
    RECT r{0, 0, 1, 1};
    DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
    return r;
  }
  int draw(const std::u16string& text, RECT r, UINT format) {
    return DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &r, format);
  }

 private:
  halvane_testing::DibTarget target_;
  HDC dc_;
  HFONT font_ = nullptr;
  HGDIOBJ old_font_ = nullptr;
};

class Fonts : public ::testing::Test {
 protected:
  halvane_testing::TempDevice device_;
};

std::string family_of(const std::u16string& face, LONG weight = FW_NORMAL) {
  return fonts::family(*fonts::resolve(make_font(face, -16, weight)));
}

TEST_F(Fonts, FaceNamesGoToTheMatcherAndUnknownFacesBecomeSansSerif) {
  const std::string sans = family_of(u"sans-serif");
  ASSERT_FALSE(sans.empty());
  EXPECT_EQ(family_of(u"Tahoma"), sans);
  EXPECT_EQ(family_of(u""), sans);
  EXPECT_EQ(family_of(u"No Such Face 4711"), sans);
  EXPECT_EQ(family_of(u"Arial"), "Liberation Sans");
  EXPECT_EQ(family_of(u"DejaVu Serif"), "DejaVu Serif");
  EXPECT_EQ(family_of(u"No Such Face 4711", FW_BOLD), sans);
}

TEST_F(Fonts, CreatingAFontNeverFailsAndGetObjectGivesItsRecordBack) {
  for (LONG height : std::initializer_list<LONG>{-16, 0, 20, INT_MIN, INT_MAX}) {
    LOGFONTW in = make_font(u"Nowhere", height, FW_BOLD, true, true);
    HFONT f = CreateFontIndirectW(&in);
    ASSERT_NE(f, nullptr) << height;
    LOGFONTW out{};
    EXPECT_EQ(GetObjectW(f, sizeof out, &out), static_cast<int>(sizeof out));
    EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
    EXPECT_TRUE(DeleteObject(f));
  }
}

TEST_F(Fonts, HeightsArePixelsOfTheCharacterOrTheCell) {
  Canvas c(10, 10);
  for (LONG em : std::initializer_list<LONG>{8, 12, 16, 32}) {
    c.use(make_font(u"Tahoma", -em));
    const LONG cell = c.extent(u"x").cy;
    EXPECT_GT(cell, em);
    EXPECT_LT(cell, em * 3 / 2 + 2);
    c.use(make_font(u"Tahoma", cell));
    EXPECT_NEAR(c.extent(u"x").cy, cell, 1) << "cell height " << cell;
  }
}

// How far the ink of a tall upright stroke leans right: the ink's mean column over its top
// quarter less that over its bottom quarter.
double lean(const Canvas& c, int width) {
  const Ink ink = c.ink();
  if (ink.empty()) return 0;
  auto mean_column = [&](int from, int to) {
    double sum = 0, weight = 0;
    for (int y = from; y < to; ++y)
      for (int x = 0; x < width; ++x) {
        const double dark = 255 - static_cast<double>(c.at(x, y) & 0xFF);
        sum += dark * x;
        weight += dark;
      }
    return weight > 0 ? sum / weight : 0;
  };
  const int quarter = std::max(1, (ink.bottom - ink.top) / 4);
  return mean_column(ink.top, ink.top + quarter) - mean_column(ink.bottom - quarter, ink.bottom);
}

// What bold and italic promise, whichever font files the machine has: bold text is wider,
// italic text leans, and the ink of each stays inside the box that measuring gives.
void expect_weight_and_slant_change_the_glyphs() {
  constexpr int kWidth = 200, kHeight = 60;
  Canvas c(kWidth, kHeight);
  c.use(make_font(u"Tahoma", -16));
  const LONG regular = c.extent(u"Halvane").cx;
  c.use(make_font(u"Tahoma", -16, FW_BOLD));
  EXPECT_GT(c.extent(u"Halvane").cx, regular) << "bold is wider";
  const auto regular_face = fonts::resolve(make_font(u"Tahoma", -16));
  const auto italic_face = fonts::resolve(make_font(u"Tahoma", -16, FW_NORMAL, true));
  EXPECT_NE(regular_face, italic_face);
  EXPECT_EQ(regular_face, fonts::resolve(make_font(u"Tahoma", -16)));  // faces are shared

  struct Style {
    LONG weight;
    bool italic;
  } styles[] = {{FW_NORMAL, false}, {FW_BOLD, false}, {FW_NORMAL, true}, {FW_BOLD, true}};
  for (const Style& style : styles) {
    SCOPED_TRACE(testing::Message() << "weight " << style.weight << (style.italic ? " italic" : ""));
    c.use(make_font(u"Tahoma", -40, style.weight, style.italic));
    c.clear();
    c.draw(u"l", RECT{10, 5, kWidth, kHeight}, DT_NOPREFIX | DT_SINGLELINE);
    const double slant = lean(c, kWidth);
    if (style.italic)
      EXPECT_GT(slant, 3.0) << "an italic stroke leans right";
    else
      EXPECT_NEAR(slant, 0.0, 1.0) << "an upright stroke stands";
    // Measuring and drawing agree, whatever was made from which file.
    for (const std::u16string text : {u"Halvane", u"fjord|W"}) {
      const SIZE size = c.extent(text);
      EXPECT_EQ(c.calc(text, DT_NOPREFIX | DT_SINGLELINE).right, size.cx);
      c.clear();
      c.draw(text, RECT{10, 5, kWidth, kHeight}, DT_NOPREFIX | DT_SINGLELINE);
      const Ink ink = c.ink();
      ASSERT_FALSE(ink.empty());
      EXPECT_GE(ink.left, 10);
      EXPECT_LE(ink.right, 10 + size.cx);
      EXPECT_LE(ink.bottom, 5 + size.cy);
    }
  }
}

TEST_F(Fonts, WeightAndSlantChangeTheGlyphs) { expect_weight_and_slant_change_the_glyphs(); }

// Fontconfig reads its configuration once per process, so a test that needs another one runs
// itself again in a child process: this program, with a filter for the current test.
std::string self_path() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return std::string(path, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string current_test_filter() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  return std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
}

// A bare system has only upright and bold files for its sans-serif family, and fontconfig's
// own rules then report the upright file as oblique. The font code must still make the slant
// (and the weight, where no bold file exists) from the file it gets. Fontconfig reads its
// configuration once per process, so each case runs this test again in a new process whose
// FONTCONFIG_FILE names a folder with just those files.
TEST_F(Fonts, WeightAndSlantAreMadeWhenOnlyUprightFilesExist) {
  if (std::getenv("HALVANE_FONT_CASE")) {
    expect_weight_and_slant_change_the_glyphs();
    return;
  }
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
  struct Case {
    const char* name;
    std::vector<std::string> files;
    bool system_rules;  // the host's own rules (synthetic styles, aliases) included
  } cases[] = {
      {"upright and bold, the host's rules", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}, true},
      {"upright only, no rules", {"DejaVuSans.ttf"}, false},
  };
  for (const Case& k : cases)
    for (const std::string& file : k.files)
      if (::access((dejavu + file).c_str(), R_OK) != 0) GTEST_SKIP() << dejavu + file << " is not installed";
  const std::string self = self_path(), filter = current_test_filter();
  int index = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string folder = device_.root() + "/fontconfig" + std::to_string(index++);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((folder + "/fonts").c_str(), 0700), 0);
    for (const std::string& file : k.files)
      ASSERT_EQ(::symlink((dejavu + file).c_str(), (folder + "/fonts/" + file).c_str()), 0);
    std::string conf = "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + folder + "/fonts</dir>\n  <cachedir>" +
                       folder + "/cache</cachedir>\n";
    if (k.system_rules) conf += "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n";
    conf += "</fontconfig>\n";
    {
      std::ofstream out(folder + "/fonts.conf");
      out << conf;
    }
    const std::string conf_path = folder + "/fonts.conf";
    auto child = halvane_testing::run_in_child(
        [&] {
          ::setenv("FONTCONFIG_FILE", conf_path.c_str(), 1);
          ::setenv("HALVANE_FONT_CASE", k.name, 1);
          ::execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
          return 127;
        },
        60000);
    EXPECT_FALSE(child.timed_out);
    EXPECT_EQ(child.exit_code, 0) << child.output;
  }
}

// The files the stand-in draws a family with, in the four styles: a style the family has no
// file for is made from the nearest file.
struct FamilyFiles {
  const char* family;
  const char* files[4];  // regular, bold, italic, bold italic; under /usr/share/fonts/truetype/
};
constexpr FamilyFiles kFamilyFiles[] = {
    {"DejaVu Sans",
     {"dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf", "dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf"}},
    {"DejaVu Serif",
     {"dejavu/DejaVuSerif.ttf", "dejavu/DejaVuSerif-Bold.ttf", "dejavu/DejaVuSerif.ttf",
      "dejavu/DejaVuSerif-Bold.ttf"}},
    {"DejaVu Sans Mono",
     {"dejavu/DejaVuSansMono.ttf", "dejavu/DejaVuSansMono-Bold.ttf", "dejavu/DejaVuSansMono.ttf",
      "dejavu/DejaVuSansMono-Bold.ttf"}},
    {"Liberation Sans",
     {"liberation/LiberationSans-Regular.ttf", "liberation/LiberationSans-Bold.ttf",
      "liberation/LiberationSans-Italic.ttf", "liberation/LiberationSans-BoldItalic.ttf"}},
    {"Liberation Sans Narrow",
     {"liberation/LiberationSansNarrow-Regular.ttf", "liberation/LiberationSansNarrow-Bold.ttf",
      "liberation/LiberationSansNarrow-Italic.ttf", "liberation/LiberationSansNarrow-BoldItalic.ttf"}},
    {"Liberation Serif",
     {"liberation/LiberationSerif-Regular.ttf", "liberation/LiberationSerif-Bold.ttf",
      "liberation/LiberationSerif-Italic.ttf", "liberation/LiberationSerif-BoldItalic.ttf"}},
    {"Liberation Mono",
     {"liberation/LiberationMono-Regular.ttf", "liberation/LiberationMono-Bold.ttf",
      "liberation/LiberationMono-Italic.ttf", "liberation/LiberationMono-BoldItalic.ttf"}},
};

// The family each face a skin or a program is likely to name is drawn with: the device's faces
// by their metric-compatible families, the generic ones by DejaVu, and every other face by the
// sans-serif family, whatever fonts of that name the machine has.
constexpr struct {
  const char16_t* face;
  const char* family;
} kFaceFamilies[] = {
    {u"", "DejaVu Sans"},
    {u"Tahoma", "DejaVu Sans"},
    {u"Arial", "Liberation Sans"},
    {u"Courier New", "Liberation Mono"},
    {u"Times New Roman", "Liberation Serif"},
    {u"Arial Narrow", "Liberation Sans Narrow"},
    {u"Helvetica", "DejaVu Sans"},
    {u"Times", "DejaVu Sans"},
    {u"Courier", "DejaVu Sans"},
    {u"Verdana", "DejaVu Sans"},
    {u"Georgia", "DejaVu Sans"},
    {u"Segoe UI", "DejaVu Sans"},
    {u"Consolas", "DejaVu Sans"},
    {u"Symbol", "DejaVu Sans"},
    {u"Nimbus Sans", "DejaVu Sans"},
    {u"Noto Sans Mono", "DejaVu Sans"},
    {u"Bitstream Vera Serif", "DejaVu Serif"},
    {u"Bitstream Vera Sans Mono", "DejaVu Sans Mono"},
    {u"math", "DejaVu Sans"},
    {u"cursive", "DejaVu Sans"},
    {u"DejaVu Sans", "DejaVu Sans"},
    {u"DejaVu Serif", "DejaVu Serif"},
    {u"DejaVu Sans Mono", "DejaVu Sans Mono"},
    {u"Liberation Sans", "Liberation Sans"},
    {u"Liberation Sans Narrow", "Liberation Sans Narrow"},
    {u"Liberation Serif", "Liberation Serif"},
    {u"Liberation Mono", "Liberation Mono"},
    {u"sans-serif", "DejaVu Sans"},
    {u"serif", "DejaVu Serif"},
    {u"monospace", "DejaVu Sans Mono"},
    {u"sans", "DejaVu Sans"},
    {u"mono", "DejaVu Sans Mono"},
    {u"No Such Face 4711", "DejaVu Sans"},
};

std::string choice_line(const std::u16string& face, int style, const std::string& file, const std::string& family) {
  static const char* const kStyles[] = {"regular", "bold", "italic", "bold italic"};
  return std::string(face.begin(), face.end()) + " " + kStyles[style] + ": " + file + " (" + family + ")\n";
}

// What the stand-in chooses for each face of the table and each style, a line each.
std::string chosen_files() {
  std::string all;
  for (const auto& entry : kFaceFamilies)
    for (int style = 0; style < 4; ++style) {
      const auto face = fonts::resolve(make_font(entry.face, -13, style & 1 ? FW_BOLD : FW_NORMAL, style & 2));
      all += choice_line(entry.face, style, fonts::file(*face), fonts::family(*face));
    }
  return all;
}

// The same lines as the tables above give them.
std::string expected_files() {
  std::string all;
  for (const auto& entry : kFaceFamilies) {
    const auto* files = std::find_if(std::begin(kFamilyFiles), std::end(kFamilyFiles),
                                     [&](const FamilyFiles& f) { return std::strcmp(f.family, entry.family) == 0; });
    EXPECT_NE(files, std::end(kFamilyFiles)) << entry.family;
    if (files == std::end(kFamilyFiles)) continue;
    for (int style = 0; style < 4; ++style)
      all +=
          choice_line(entry.face, style, std::string("/usr/share/fonts/truetype/") + files->files[style], entry.family);
  }
  return all;
}

bool fontconfig_pointed_elsewhere() {
  return std::getenv("FONTCONFIG_FILE") || std::getenv("FONTCONFIG_PATH") || std::getenv("FONTCONFIG_SYSROOT");
}

// Runs the current test again in a child process with `environment` set, there writing
// chosen_files() to `path`; what it wrote.
std::string choices_in_child(const std::vector<std::pair<std::string, std::string>>& environment,
                             const std::string& path) {
  const std::string self = self_path(), filter = current_test_filter();
  auto child = halvane_testing::run_in_child(
      [&] {
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        ::setenv("HALVANE_FONT_CHOICES", path.c_str(), 1);
        ::execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        return 127;
      },
      60000);
  EXPECT_FALSE(child.timed_out);
  EXPECT_EQ(child.exit_code, 0) << child.output;
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// In a child of choices_in_child: writes the choices where it was asked to. True when it did.
bool write_choices_if_child() {
  const char* out = std::getenv("HALVANE_FONT_CHOICES");
  if (!out) return false;
  std::ofstream(out) << chosen_files();
  return true;
}

TEST_F(Fonts, TheOwnConfigurationChoosesTheFilesOfTheProjectsFontPackages) {
  if (fontconfig_pointed_elsewhere()) GTEST_SKIP() << "fontconfig is pointed elsewhere";
  ASSERT_TRUE(fonts::own_configuration()) << "fonts-dejavu-core and fonts-liberation are installed (scripts/setup)";
  EXPECT_EQ(chosen_files(), expected_files());
}

// A copy of a TrueType file that names itself `family`: its name table's family and full names
// rewritten in place (the new name is shorter, and each record's length is set to it). Font
// matching reads the names from there and checks no sum.
std::string renamed_font(const std::string& bytes, const std::string& family) {
  const auto u16 = [&](size_t at) {
    return at + 2 <= bytes.size() ? static_cast<size_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                                        static_cast<unsigned char>(bytes[at + 1]))
                                  : 0;
  };
  const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  std::string out = bytes;
  const size_t tables = u16(4);
  for (size_t t = 0; t < tables; ++t) {
    const size_t record = 12 + 16 * t;
    if (bytes.compare(record, 4, "name") != 0) continue;
    const size_t name = u32(record + 8), count = u16(name + 2), strings = name + u16(name + 4);
    for (size_t i = 0; i < count; ++i) {
      const size_t entry = name + 6 + 12 * i;
      const size_t platform = u16(entry), id = u16(entry + 6), length = u16(entry + 8);
      const size_t at = strings + u16(entry + 10);
      if (id != 1 && id != 4 && id != 16) continue;
      std::string text;
      for (char c : family) {
        if (platform != 1) text += '\0';
        text += c;
      }
      if (text.size() > length || at + text.size() > out.size()) return {};
      out.replace(at, text.size(), text);
      out[entry + 8] = static_cast<char>(text.size() >> 8);
      out[entry + 9] = static_cast<char>(text.size() & 0xFF);
    }
    return out;
  }
  return {};
}

// A desktop has more fonts than the project installs: a real Tahoma or Arial, fonts the host's
// rules prefer for Helvetica, more files of DejaVu. A child process whose home and data folders
// hold such fonts (copies of a Liberation file renamed) chooses what the tables say all the same,
// while the host's own configuration, for a child started with it, does take them.
TEST_F(Fonts, FontsTheProjectDoesNotInstallChangeNoChoice) {
  if (write_choices_if_child()) return;
  if (fontconfig_pointed_elsewhere()) GTEST_SKIP() << "fontconfig is pointed elsewhere";
  const std::string source = "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf";
  std::ifstream in(source, std::ios::binary);
  ASSERT_TRUE(in) << source << " is installed (scripts/setup)";
  const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string home = device_.root() + "/home";
  for (const std::string& folder : {home, home + "/data", home + "/data/fonts", home + "/cache"})
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
  ASSERT_EQ(::symlink((home + "/data/fonts").c_str(), (home + "/.fonts").c_str()), 0);
  for (const char* family : {"Tahoma", "Arial", "Helvetica", "Nimbus Sans", "DejaVu Sans", "sans-serif"}) {
    const std::string renamed = renamed_font(original, family);
    ASSERT_FALSE(renamed.empty()) << family;
    std::ofstream(home + "/data/fonts/" + family + ".ttf", std::ios::binary) << renamed;
  }
  const std::vector<std::pair<std::string, std::string>> desktop{
      {"HOME", home}, {"XDG_DATA_HOME", home + "/data"}, {"XDG_CACHE_HOME", home + "/cache"}};
  EXPECT_EQ(choices_in_child(desktop, device_.root() + "/own.txt"), expected_files());

  const std::string host_file = "/etc/fonts/fonts.conf";
  if (::access(host_file.c_str(), R_OK) != 0) GTEST_SKIP() << host_file << " is not there";
  auto with_host = desktop;
  with_host.emplace_back("FONTCONFIG_FILE", host_file);
  const std::string host = choices_in_child(with_host, device_.root() + "/host.txt");
  EXPECT_NE(host.find("Tahoma regular: " + home + "/data/fonts/Tahoma.ttf (Tahoma)"), std::string::npos) << host;
}

// Face names and sizes come from skins: whatever fonts were made and deleted, the caches stay
// small, and a face closes once neither a font nor the short list of recent faces holds it.
TEST_F(Fonts, CachesStayBoundedAndFacesCloseAfterTheirLastFont) {
  std::weak_ptr<fonts::Face> first;
  {
    LOGFONTW f = make_font(u"Crafted 0", -77);
    HFONT font = CreateFontIndirectW(&f);
    first = fonts::selected(font).face;
    EXPECT_TRUE(DeleteObject(font));
  }
  EXPECT_FALSE(first.expired()) << "kept for a while, for the next font that needs it";
  for (int i = 1; i < 300; ++i) {
    const std::string name = "Crafted " + std::to_string(i);
    LOGFONTW f = make_font(std::u16string(name.begin(), name.end()), (i % 2 ? -1 : 1) * (i * 37 % 3000 + 1),
                           i % 3 ? FW_NORMAL : FW_BOLD, i % 5 == 0);
    HFONT font = CreateFontIndirectW(&f);
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(DeleteObject(font));
  }
  EXPECT_TRUE(first.expired());
  const fonts::CacheCounts counts = fonts::cache_counts();
  EXPECT_LE(counts.matches, 64u);
  EXPECT_LE(counts.open_faces, 40u);
  EXPECT_EQ(counts.faces, counts.open_faces) << "closed faces leave the table";

  // A face in use stays, and sizes beyond the largest come to the same face.
  const struct {
    LONG height, same_as;
  } sizes[] = {{-5000, -1024}, {INT_MIN, -1024}, {5000, 1024}, {INT_MAX, 1024}, {0, -12}};
  for (const auto& size : sizes) {
    const auto face = fonts::resolve(make_font(u"Tahoma", size.same_as));
    EXPECT_EQ(fonts::resolve(make_font(u"Tahoma", size.height)), face) << size.height;
  }
}

TEST_F(Fonts, AFacesGlyphCacheIsBounded) {
  const auto face = fonts::resolve(make_font(u"DejaVu Sans", -400));
  std::u16string text;
  for (char16_t c = 0x4E00; c < 0x4E00 + 120; ++c) text += c;
  for (char16_t c = u'A'; c <= u'Z'; ++c) text += c;
  const int first = fonts::shape_line(*face, text.substr(0, 1)).width;
  const fonts::LineShape all = fonts::shape_line(*face, text);
  EXPECT_LE(fonts::cached_glyph_bytes(*face), size_t{4} << 20);
  EXPECT_GT(fonts::cached_glyph_bytes(*face), 0u);
  // Dropped glyphs come back the same, and shaped lines keep theirs.
  EXPECT_EQ(fonts::shape_line(*face, text.substr(0, 1)).width, first);
  EXPECT_EQ(fonts::shape_line(*face, text).width, all.width);
  for (const fonts::PlacedGlyph& g : all.glyphs)
    ASSERT_EQ(g.glyph->coverage.size(), static_cast<size_t>(g.glyph->width) * static_cast<size_t>(g.glyph->height));
}

TEST_F(Fonts, SurrogatePairsAreOneCharacterAndLoneHalvesAreReplaced) {
  auto face = fonts::resolve(make_font(u"", -16));
  EXPECT_EQ(fonts::shape_line(*face, u"a\U0001F600b").glyphs.size(), 3u);
  EXPECT_EQ(fonts::shape_line(*face,
                              u"a\xD83D"
                              "b")
                .glyphs.size(),
            3u);
  EXPECT_EQ(fonts::shape_line(*face,
                              u"a\xD83D"
                              "b")
                .width,
            fonts::shape_line(*face,
                              u"a\xFFFD"
                              "b")
                .width);
  EXPECT_EQ(fonts::shape_line(*face, u"a\tb\n").width, fonts::shape_line(*face, u"ab").width);
}

// The core promise: whatever the alignment, the ink lies inside the box that measuring gives,
// and the box is tight around it. The one exception is the mark over a capital (the ring of "Å"),
// which the font's ascent leaves no room for: it rises above the line, by less than a third of
// it, as far as the rectangle allows.
TEST_F(Fonts, DrawnInkLiesInsideTheMeasuredBoxForEveryAlignment) {
  const std::u16string texts[] = {u"Hello, World", u"Ag|jy_",      u"&Menu",       u"\u00C5ngstr\u00F6m", u"i",
                                  u"WWW",          u"fjord\u2026", u"a\U0001F600b"};
  const LOGFONTW fonts[] = {make_font(u"Tahoma", -11), make_font(u"Tahoma", -16, FW_BOLD),
                            make_font(u"Arial", -13, FW_NORMAL, true), make_font(u"DejaVu Serif", 24),
                            make_font(u"", -21, FW_BOLD, true, true)};
  const UINT horizontal[] = {DT_LEFT, DT_CENTER, DT_RIGHT};
  const UINT vertical[] = {DT_TOP, DT_VCENTER, DT_BOTTOM};
  const RECT area{7, 5, 193, 75};
  Canvas c(200, 80);
  for (const LOGFONTW& font : fonts) {
    c.use(font);
    for (const std::u16string& text : texts) {
      const SIZE size = c.extent(text);
      const RECT calc = c.calc(text, DT_NOPREFIX | DT_VCENTER);
      EXPECT_EQ(calc.right, size.cx);
      EXPECT_EQ(calc.bottom, size.cy);
      for (UINT h = 0; h < 3; ++h)
        for (UINT v = 0; v < 3; ++v) {
          const int aw = area.right - area.left, ah = area.bottom - area.top;
          const int x = area.left + (h == 0 ? 0 : h == 1 ? (aw - size.cx) / 2 : aw - size.cx);
          const int y = area.top + (v == 0 ? 0 : v == 1 ? (ah - size.cy) / 2 : ah - size.cy);
          c.clear();
          c.draw(text, area, horizontal[h] | vertical[v] | DT_SINGLELINE | DT_NOPREFIX);
          const Ink ink = c.ink();
          SCOPED_TRACE(testing::Message() << "text " << text.size() << " units, font " << font.lfHeight
                                          << ", alignment " << h << "," << v);
          ASSERT_FALSE(ink.empty());
          EXPECT_GE(ink.left, x);
          EXPECT_LE(ink.right, x + size.cx);
          if (text[0] == u'\u00C5') {
            EXPECT_GE(ink.top, std::max<int>(area.top, y - size.cy / 3));
          } else {
            EXPECT_GE(ink.top, y);
          }
          EXPECT_LE(ink.bottom, y + size.cy);
          // Side bearings are all that may lie between ink and box.
          EXPECT_LE(ink.left - x + (x + size.cx - ink.right), font.lfHeight < 0 ? -font.lfHeight / 3 + 2 : 8);
        }
    }
  }
}

// The hinted accent of a capital may rise a row above the font's ascent (DejaVu Sans at 10 and 12
// pixels): inside a rectangle with room it is drawn whole, not cut at the top of the line, where
// the grave of "À" would shrink to one dot. Within the line the ink is the same either way.
TEST_F(Fonts, AnAccentAboveTheAscentIsDrawnWhereTheRectangleHasRoom) {
  Canvas c(60, 40);
  for (const LOGFONTW& font : {make_font(u"DejaVu Sans", -12, FW_BOLD), make_font(u"DejaVu Sans", -12),
                               make_font(u"DejaVu Sans", -10, FW_BOLD), make_font(u"DejaVu Sans", -10)}) {
    c.use(font);
    for (const std::u16string text : {u"\u00C0", u"\u00C9", u"\u00D4"}) {
      SCOPED_TRACE(testing::Message() << "font " << font.lfHeight << " weight " << font.lfWeight << " U+" << std::hex
                                      << int(text[0]));
      const int line = c.extent(text).cy, top = (40 - line) / 2;
      c.clear();
      c.draw(text, RECT{10, 0, 50, 40}, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      const Ink roomy = c.ink();
      std::vector<uint32_t> inside(c.pixels() + top * 60, c.pixels() + (top + line) * 60);
      c.clear();
      c.draw(text, RECT{10, top, 50, top + line}, DT_SINGLELINE | DT_TOP | DT_NOPREFIX);
      const Ink cut = c.ink();
      ASSERT_FALSE(roomy.empty());
      EXPECT_LT(roomy.top, top);
      EXPECT_GE(cut.top, top);
      EXPECT_TRUE(std::equal(inside.begin(), inside.end(), c.pixels() + top * 60));
    }
  }
}

TEST_F(Fonts, LinesBreakAtLineEndsUnlessSingleLine) {
  Canvas c(200, 100);
  c.use(make_font(u"Tahoma", -16));
  const LONG line = c.extent(u"x").cy;
  const LONG wide = c.extent(u"a wider line").cx;
  for (const std::u16string text : {u"a wider line\nb", u"a wider line\r\nb", u"a wider line\rb"}) {
    RECT r = c.calc(text, DT_NOPREFIX);
    EXPECT_EQ(r.right, wide);
    EXPECT_EQ(r.bottom, 2 * line);
    EXPECT_EQ(c.calc(text, DT_NOPREFIX | DT_SINGLELINE).bottom, line);
    c.clear();
    c.draw(text, RECT{0, 0, 200, 100}, DT_NOPREFIX);
    EXPECT_GT(c.ink().bottom, line);
    c.clear();
    c.draw(text, RECT{0, 0, 200, 100}, DT_NOPREFIX | DT_SINGLELINE);
    EXPECT_LE(c.ink().bottom, line);
  }
  const RECT empty = c.calc(u"", DT_NOPREFIX | DT_VCENTER);
  EXPECT_EQ(empty.right, 0);
  EXPECT_EQ(empty.bottom, line);
  RECT r{0, 0, 1, 1};
  EXPECT_EQ(DrawTextW(c.dc(), u"", 0, &r, DT_CALCRECT), line);
}

TEST_F(Fonts, OutputStaysInsideTheRectangleAndTheClip) {
  Canvas c(120, 60);
  c.use(make_font(u"Tahoma", -20, FW_BOLD));
  const std::u16string text = u"WWWWWWWWWWWWWWWWWWW";
  struct Case {
    RECT rect;
    RECT clip;  // (0, 0, 0, 0): none
    UINT format;
    RECT expected;
  } cases[] = {
      {{10, 10, 50, 30}, {}, DT_LEFT, {10, 10, 50, 30}},
      {{10, 10, 50, 30}, {}, DT_CENTER | DT_VCENTER | DT_SINGLELINE, {10, 10, 50, 30}},
      {{10, 10, 50, 20}, {}, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, {10, 10, 50, 20}},
      {{0, 0, 120, 60}, {20, 5, 40, 15}, DT_LEFT, {20, 5, 40, 15}},
      {{10, 10, 50, 30}, {30, 0, 120, 60}, DT_LEFT, {30, 10, 50, 30}},
      {{10, 10, 50, 30}, {}, DT_LEFT | DT_NOCLIP, {10, 10, 120, 60}},
  };
  for (const Case& k : cases) {
    c.clear();
    SelectClipRgn(c.dc(), nullptr);
    if (k.clip.right) IntersectClipRect(c.dc(), k.clip.left, k.clip.top, k.clip.right, k.clip.bottom);
    c.draw(text, k.rect, k.format);
    const Ink ink = c.ink();
    SCOPED_TRACE(testing::Message() << "rect " << k.rect.left << "," << k.rect.top << " format " << k.format);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.left, k.expected.left);
    EXPECT_GE(ink.top, k.expected.top);
    EXPECT_LE(ink.right, k.expected.right);
    EXPECT_LE(ink.bottom, k.expected.bottom);
  }
  SelectClipRgn(c.dc(), nullptr);
  c.clear();
  c.draw(text, RECT{10, 10, 50, 30}, DT_LEFT | DT_NOCLIP);
  EXPECT_GT(c.ink().right, 50);
}

TEST_F(Fonts, TextColourAndBackgroundMode) {
  Canvas c(100, 30);
  c.use(make_font(u"Tahoma", -16, FW_BOLD));
  EXPECT_EQ(SetTextColor(c.dc(), RGB(255, 0, 0)), RGB(0, 0, 0));
  EXPECT_EQ(GetTextColor(c.dc()), RGB(255, 0, 0));
  // Over black only the red byte changes, and it reaches the text colour where stems cover
  // whole pixels.
  HBRUSH black = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RECT all{0, 0, 100, 30};
  FillRect(c.dc(), &all, black);
  c.draw(u"Ill", all, DT_NOPREFIX);
  bool full = false;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x) {
      ASSERT_EQ(c.at(x, y) & 0xFFFF, 0u);
      full = full || c.at(x, y) == 0xFF0000;
    }
  EXPECT_TRUE(full) << "bold stems cover whole pixels";
  // Darkening reaches the colour too: black text on white has pure black stems.
  c.clear();
  SetTextColor(c.dc(), RGB(0, 0, 0));
  c.draw(u"Ill", all, DT_NOPREFIX);
  bool black_stem = false;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x) black_stem = black_stem || c.at(x, y) == 0;
  EXPECT_TRUE(black_stem);
  SetTextColor(c.dc(), RGB(255, 0, 0));

  EXPECT_EQ(SetBkMode(c.dc(), OPAQUE), TRANSPARENT);
  EXPECT_EQ(SetBkColor(c.dc(), RGB(0, 0, 255)), RGB(255, 255, 255));
  EXPECT_EQ(SetBkMode(c.dc(), 7), 0);
  EXPECT_EQ(GetBkMode(c.dc()), OPAQUE);
  c.clear();
  const SIZE size = c.extent(u"Ill");
  c.draw(u"Ill", RECT{5, 2, 100, 30}, DT_NOPREFIX);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x) {
      const bool inside = x >= 5 && x < 5 + size.cx && y >= 2 && y < 2 + size.cy;
      if (!inside)
        ASSERT_EQ(c.at(x, y), 0xFFFFFFu) << x << "," << y;
      else
        ASSERT_NEAR(int(c.at(x, y) & 0xFF), 255 - int(c.at(x, y) >> 16), 1) << "red ink over blue";
    }
  EXPECT_EQ(c.at(5, 2), 0x0000FFu);
}

TEST_F(Fonts, AmpersandsMarkUnderlinedCharactersUnlessNoPrefix) {
  Canvas c(200, 40);
  c.use(make_font(u"Tahoma", -16));
  EXPECT_EQ(c.calc(u"&File", 0).right, c.extent(u"File").cx);
  EXPECT_EQ(c.calc(u"&File", DT_NOPREFIX).right, c.extent(u"&File").cx);
  EXPECT_EQ(c.calc(u"A&&B", 0).right, c.extent(u"A&B").cx);
  EXPECT_EQ(c.calc(u"AB&", 0).right, c.extent(u"AB").cx);

  // The marked character gains an underline below the baseline; "File" without it has none.
  c.draw(u"File", RECT{0, 0, 200, 40}, 0);
  const Ink plain = c.ink();
  c.clear();
  c.draw(u"&File", RECT{0, 0, 200, 40}, 0);
  const Ink marked = c.ink();
  EXPECT_GT(marked.bottom, plain.bottom);
  EXPECT_EQ(marked.right, plain.right);
  int marked_run = 0;
  for (int x = 0; x < 200; ++x) marked_run += c.at(x, marked.bottom - 1) != 0xFFFFFF;
  EXPECT_GT(marked_run, 0);
  EXPECT_LE(marked_run, c.extent(u"F").cx);

  // An underlined font underlines everything, as wide as the text advances.
  c.use(make_font(u"Tahoma", -16, FW_NORMAL, false, true));
  c.clear();
  const SIZE size = c.extent(u"File");
  c.draw(u"File", RECT{0, 0, 200, 40}, 0);
  int row = c.ink().bottom - 1;
  int run = 0;
  for (int x = 0; x < 200; ++x) run += c.at(x, row) != 0xFFFFFF;
  EXPECT_GE(run, size.cx - 2);
}

TEST_F(Fonts, RenderingIsRepeatable) {
  Canvas a(160, 40), b(160, 40);
  for (Canvas* c : {&a, &b}) {
    c->use(make_font(u"", -15, FW_NORMAL, true));
    c->draw(u"Quick brown fox \u2026", RECT{3, 4, 160, 40}, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
  }
  EXPECT_EQ(std::memcmp(a.pixels(), b.pixels(), 160 * 40 * 4), 0);
}

TEST_F(Fonts, AForkedChildMeasuresAsItsParent) {
  Canvas c(10, 10);
  c.use(make_font(u"Tahoma", -14));
  const LONG width = c.extent(u"Forked text").cx;
  auto child = halvane_testing::run_in_child([&] { return c.extent(u"Forked text").cx == width ? 0 : 1; }, 20000);
  EXPECT_FALSE(child.timed_out);
  EXPECT_EQ(child.exit_code, 0) << child.output;
}

TEST_F(Fonts, DrawTextReturnsTheHeightOrTheBottomOfCentredText) {
  Canvas c(100, 100);
  c.use(make_font(u"Tahoma", -16));
  const LONG line = c.extent(u"x").cy;
  EXPECT_EQ(c.draw(u"a\nb", RECT{0, 10, 100, 100}, 0), 2 * line);
  EXPECT_EQ(c.draw(u"a", RECT{0, 10, 100, 100}, DT_SINGLELINE | DT_VCENTER), (90 - line) / 2 + line);
  EXPECT_EQ(c.draw(u"a", RECT{0, 10, 100, 100}, DT_SINGLELINE | DT_BOTTOM), 90);
  RECT r{0, 0, 10, 10};
  EXPECT_EQ(DrawTextW(nullptr, u"a", 1, &r, 0), 0);
  // Rectangles at the ends of the coordinate range do not overflow (the sanitizers watch); one
  // far beyond the surface draws nothing on it.
  for (UINT format : {0u, UINT(DT_CENTER | DT_VCENTER | DT_SINGLELINE), UINT(DT_RIGHT | DT_BOTTOM | DT_SINGLELINE)}) {
    c.clear();
    for (RECT far : {RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, RECT{INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX}}) {
      c.draw(u"far away", far, format);
      DrawTextW(c.dc(), u"far away", -1, &far, format | DT_CALCRECT);
    }
    c.clear();
    c.draw(u"far away", RECT{INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX}, format | DT_NOCLIP);
    EXPECT_TRUE(c.ink().empty());
  }
  EXPECT_EQ(DrawTextW(c.dc(), u"a", 1, nullptr, 0), 0);
}

}  // namespace
