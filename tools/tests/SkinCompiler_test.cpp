/*
 * Checks the skin compiler from both ends: as functions that parse, compile, read back and print a
 * source, and as the command line tool run through the shell on files in a temporary folder. The
 * central check is a round trip, where a source is compiled to bytes, the bytes are printed as
 * source again, and that text must compile to the same bytes. Bad sources are checked by the file,
 * line and opening words of the error they raise. Archives are read back with ZipReader, so the
 * writer is not tested against itself.
 */
#include "SkinCompiler.h"
#include "ZipWriter.h"

#include <base/io/MemoryInputStream.h>
#include <base/io/ZipReader.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const char kEveryType[] = R"(// A skin with every kind of value.
header {
  name = "Round trip"
  devices = "SP"
  resolution = 240 320
  resolution = 480 640
  picture = "frame"
  font = "9 0 0 0 Tahoma"
}

form "FormMain.240" {
  Size = 240 294
  Fullscreen = 1
  Devices = "P"
  Back = picture "frame" 0 0  2 2  6 6  8 8 stretch
  auto btnOk = Auto.Button
  auto "odd name" = Auto.Frame
  control btnOk {
    Text = "Say \"hi\"\n\u00E9 café \uD83D"
    Min = -2147483648
    Offset = -32768 32767
    Ink = #0A0B0C
    Face = font "10 1 0 0 Tahoma"
    Extra = picture "glyph" 1 2 3 4 5 6 7 8
  }
}

kind Button {
  Color = #01020304
}
)";

// No include reader is passed, so a text that includes another file is refused here.
std::string compile_text(const std::string& text) { return skinc::compile(skinc::parse_source(text)); }

// A kind whose string values run past the 16-bit offsets: laid out sorted, the 37th of 1,808
// bytes each, on line 38, is the first to start beyond.
std::string far_strings_source() {
  std::string source = "kind K {\n";
  for (int i = 0; i < 40; ++i)
    source += "  S" + std::to_string(i) + " = \"" + std::to_string(100 + i) + std::string(900, 'a') + "\"\n";
  return source + "}\n";
}

// Compiles a source that must be refused, and checks where and why: the message begins with
// `message`.
void expect_refused(const std::string& source, const skinc::IncludeReader& include, const std::string& file, int line,
                    const std::string& message) {
  // Parsing and compiling share one try, so the fault may come from either step. ADD_FAILURE does
  // not end the test, and the cases after an accepted one still run.
  try {
    skinc::compile(skinc::parse_source(source, include));
    ADD_FAILURE() << "accepted: " << message;
  } catch (const tools::SourceError& error) {
    EXPECT_EQ(error.file, file) << message << " / " << error.message;
    EXPECT_EQ(error.line, line) << message << " / " << error.message;
    EXPECT_EQ(error.message.compare(0, message.size(), message), 0) << error.message;
  }
}

// The round trip is checked twice over: the printed text gives the same bytes, and printing those
// bytes gives the same text, so printing has settled after one pass.
TEST(SkinCompiler, PrintedSourceCompilesToTheSameBytes) {
  const std::string bytes = compile_text(kEveryType);
  const std::string printed = skinc::print_source(skinc::read_binary(bytes));
  EXPECT_EQ(compile_text(printed), bytes) << printed;
  EXPECT_EQ(skinc::print_source(skinc::read_binary(compile_text(printed))), printed);
  // Values come back as written; the unused picture declared by use gets the next index.
  const skinc::Skin skin = skinc::read_binary(bytes);
  ASSERT_EQ(skin.pictures, (std::vector<std::u16string>{u"frame", u"glyph"}));
  ASSERT_EQ(skin.fonts, (std::vector<std::u16string>{u"9 0 0 0 Tahoma", u"10 1 0 0 Tahoma"}));
  ASSERT_EQ(skin.variants.size(), 1u);
  const skinc::Record& button = skin.variants[0].controls.at(0);
  // Returns a copy. When the name is missing it records a failure and hands back an empty
  // property, so the checks that follow still run instead of reading past the end.
  auto find = [&](const char16_t* name) {
    for (const skinc::Property& p : button.properties)
      if (p.name == name) return p;
    ADD_FAILURE() << "missing property";
    return skinc::Property{};
  };
  EXPECT_EQ(find(u"Text").text, u"Say \"hi\"\n\u00E9 caf\u00E9 \xD83D");
  EXPECT_EQ(find(u"Min").integer, INT32_MIN);
  EXPECT_EQ(find(u"Offset").x, -32768);
  EXPECT_EQ(find(u"Offset").y, 32767);
  // Six digits mean an opaque colour: the fourth byte becomes 255. The reordered source below
  // writes the same colour as #0A0B0CFF and must give the same bytes.
  EXPECT_EQ(find(u"Ink").color, (std::array<uint8_t, 4>{10, 11, 12, 255}));
  // A font value holds its index in the font pool: the header's font is 0, and the one first met
  // here is 1.
  EXPECT_EQ(find(u"Face").integer, 1);
  EXPECT_EQ(find(u"Extra").picture, 1);
  EXPECT_EQ(skin.variants[0].control_list.at(1).name, u"odd name");
  // Source order or layout of the text does not change the bytes: names are sorted.
  const std::string reordered = R"(header {
  font = "9 0 0 0 Tahoma"
  picture = "frame"
  name = "Round trip"
  resolution = 240 320
  resolution = 480 640
  devices = "SP"
}
kind Button {
  Color = #01020304
}
form "FormMain.240" {
  auto btnOk = Auto.Button
  control btnOk {
    Extra = picture "glyph" 1 2 3 4 5 6 7 8
    Face = font "10 1 0 0 Tahoma"
    Ink = #0A0B0CFF
    Offset = -32768 32767
    Min = -2147483648
    Text = "Say \"hi\"\n\u00E9 café \uD83D"
  }
  auto "odd name" = Auto.Frame
  Back = picture "frame" 0 0  2 2  6 6  8 8 stretch
  Devices = "P"
  Fullscreen = 1
  Size = 240 294
}
)";
  // Only the order of unlike things was changed. The two resolutions keep their order, and the
  // header still puts "frame" in the pool before "glyph" is used, so the indexes stored in the
  // values agree.
  EXPECT_EQ(compile_text(reordered), bytes);
}

TEST(SkinCompiler, RefusesBadSourcesWithTheirLine) {
  std::string many_pictures = "header {\n";
  for (int i = 0; i < 257; ++i) many_pictures += "  picture = \"p" + std::to_string(i) + "\"\n";
  many_pictures += "}\n";
  std::string many_fonts = "header {\n";
  for (int i = 0; i < 257; ++i) many_fonts += "  font = \"8 0 0 0 F" + std::to_string(i) + "\"\n";
  many_fonts += "}\n";
  const std::string far_strings = far_strings_source();
  // The sources are std::string since three of them are built above. Several cases sit one step
  // past a limit: 2147483648 is one more than a 32-bit integer holds, and the long name has 32
  // units where 31 are allowed. A block left open is reported at the line that opens it, not at
  // the end of the text.
  struct Case {
    std::string source;
    int line;
    std::string message;
  } cases[] = {
      {"form F {\n}\nform F {\n}\n", 3, "duplicate form \"F\""},
      {"kind K {\n  A = 1\n  A = 2\n}\n", 3, "duplicate property \"A\""},
      {"form F {\n  control c {\n  }\n  control c {\n  }\n}\n", 4, "duplicate control \"c\""},
      {"form F {\n  auto a = K\n  auto a = L\n}\n", 3, "duplicate control list entry \"a\""},
      {"header {\n  name = \"a\"\n  name = \"b\"\n}\n", 3, "duplicate name"},
      {"header {\n}\nheader {\n}\n", 3, "duplicate header block"},
      {"header {\n  picture = \"p\"\n  picture = \"p\"\n}\n", 3, "duplicate picture \"p\""},
      {"kind K {\n  A = 1 2 3\n}\n", 2, "cannot tell the value's type"},
      {"kind K {\n  A = 40000 1\n}\n", 2, "a point coordinate must be an integer from -32768 to 32767"},
      {"kind K {\n  A = 2147483648\n}\n", 2, "an integer must be an integer"},
      {"kind K {\n  A = #12345\n}\n", 2, "a colour is #RRGGBB or #RRGGBBAA"},
      {"kind K {\n  A = picture \"p\" 1 2 3 4 5 6 7\n}\n", 2, "a picture is"},
      {"kind K {\n  A = picture \"p\" 1 2 3 4 5 6 7 -8\n}\n", 2, "a picture coordinate must be"},
      {"kind K {\n  A = font 12\n}\n", 2, "a font is"},
      {"kind K {\n  A = \"open\n}\n", 2, "string without its closing quote"},
      {"kind K {\n  A = \"\\q\"\n}\n", 2, "unknown escape \\q"},
      {"kind K {\n  A = 1\n", 1, "block without its closing \"}\""},
      {"kind K {\n  control c {\n  }\n}\n", 2, "expected \"NAME = VALUE\" or \"}\""},
      {"\n\nwidget W {\n}\n", 3, "expected \"header {\""},
      {"header {\n  size = 1\n}\n", 2, "unknown header key \"size\""},
      {"header {\n  name = \"12345678901234567890123456789012\"\n}\n", 2, "name longer than 31 units"},
      {"kind K {\n  A = $\n}\n", 2, "unexpected character '$'"},
      {many_pictures, 258, "more than 256 pictures"},
      {many_fonts, 258, "more than 256 fonts"},
      {far_strings, 38, "names or strings beyond the first 65,536 bytes"},
  };
  for (const Case& c : cases) expect_refused(c.source, {}, "", c.line, c.message);
}

// Reads includes from sources held by name, as a build would find them in one folder.
skinc::IncludeReader from_sources(const std::map<std::string, std::string>& sources) {
  // The map is captured by reference, so it must outlive the reader; do not pass a temporary to a
  // reader that is kept. The first argument is ignored, which makes every name a lookup in the
  // same flat map wherever the include stands. The name doubles as the path, and so it is what
  // errors and Skin::files show.
  return [&sources](const std::string&, const std::string& name, std::string& path, std::string& text) {
    const auto found = sources.find(name);
    if (found == sources.end()) return false;
    path = name;
    text = found->second;
    return true;
  };
}

// A skin as a palette over a shared layout: the palette names its colours and pictures, then
// includes the layout, which includes a part of its own.
const std::map<std::string, std::string> kLayout = {
    {"layout.skinsrc", R"(form FormMain.240 {
  Ink = ink
  Back = picture well 0 0  2 2  6 6  8 8 stretch
  auto btnOk = Auto.Button
  control btnOk {
    Glow = glow
  }
}
include "kinds.skinsrc"
)"},
    {"kinds.skinsrc", R"(kind Button {
  Color = ink
  Face = picture "frame" 0 0  1 1  2 2  3 3
}
)"},
};

// Names must be defined above their use, so the palette comes before the include. "unused" and
// "spare" are defined and not used, and must leave no trace in the compiled skin.
const char kPalette[] = R"(header {
  name = "Blue"
}
colour ink = #1E2933
colour glow = #FFFFFF80
colour unused = #000000
picture well = "blue_well"
picture spare = "never_used"
include "layout.skinsrc"
)";

// What the palette and its layout say, written out in one source.
const char kFlat[] = R"(header {
  name = "Blue"
}
form FormMain.240 {
  Ink = #1E2933
  Back = picture "blue_well" 0 0  2 2  6 6  8 8 stretch
  auto btnOk = Auto.Button
  control btnOk {
    Glow = #FFFFFF80
  }
}
kind Button {
  Color = #1E2933
  Face = picture "frame" 0 0  1 1  2 2  3 3
}
)";

TEST(SkinCompiler, IncludesAndNamedValuesCompileAsIfWrittenInPlace) {
  const skinc::Skin skin = skinc::parse_source(kPalette, from_sources(kLayout));
  // The first entry is the text handed in, which has no name; the others follow in the order they
  // are included.
  EXPECT_EQ(skin.files, (std::vector<std::string>{"", "layout.skinsrc", "kinds.skinsrc"}));
  // A picture enters the pool where it is first used, not where it is named.
  EXPECT_EQ(skin.pictures, (std::vector<std::u16string>{u"blue_well", u"frame"}));
  const std::string bytes = skinc::compile(skin);
  // Equal bytes show that neither the includes, nor the value names, nor the two definitions
  // without a use reach the binary.
  EXPECT_EQ(bytes, compile_text(kFlat));
  const std::string printed = skinc::print_source(skinc::read_binary(bytes));
  EXPECT_EQ(compile_text(printed), bytes) << printed;
}

TEST(SkinCompiler, RefusesBadIncludesAndNamesWithTheirFileAndLine) {
  std::map<std::string, std::string> chain;  // "f1" includes "f2" and so on, 17 deep
  for (int i = 1; i <= 17; ++i) chain["f" + std::to_string(i)] = "include \"f" + std::to_string(i + 1) + "\"\n";
  chain["f18"] = "";
  const std::string far_strings = far_strings_source();
  struct Case {
    std::string source;
    std::map<std::string, std::string> files;
    std::string file;
    int line;
    std::string message;
  } cases[] = {
      {"kind K {\n  A = ink\n}\ncolour ink = #000000\n", {}, "", 2, "no colour \"ink\" is defined above"},
      {"colour ink = #000000\ncolour ink = #FFFFFF\n", {}, "", 2, "duplicate colour \"ink\""},
      {"colour 9ink = #000000\n", {}, "", 1, "a colour's name is a letter"},
      {"colour font = #000000\n", {}, "", 1, "a colour's name is a letter"},
      {"colour ink = #00000\n", {}, "", 1, "a colour is #RRGGBB or #RRGGBBAA"},
      {"colour ink = 12\n", {}, "", 1, "a colour is #RRGGBB or #RRGGBBAA"},
      {"picture well = \"\"\n", {}, "", 1, "a picture name is a non-empty text"},
      {"picture well = other\n", {}, "", 1, "a picture is named: picture NAME = \"FILE\""},
      {"picture well = \"a\"\npicture well = \"b\"\n", {}, "", 2, "duplicate picture name \"well\""},
      {"kind K {\n  A = picture well 0 0 1 1 2 2 3 3\n}\n", {}, "", 2, "no picture \"well\" is defined above"},
      {"include \"gone\"\n", {}, "", 1, "cannot read the included \"gone\""},
      {"include \"caf\u00E9\"\n", {}, "", 1, "an included file's name is printable ASCII"},
      {"include \"a\"\ninclude \"a\"\n", {{"a", ""}}, "", 2, "\"a\" is included twice"},
      {"include \"a\"\n", {{"a", "include \"b\"\n"}, {"b", "\ninclude \"a\"\n"}}, "b", 2, "\"a\" is included twice"},
      {"include \"f1\"\n", chain, "f16", 1, "includes nested more than 16 deep"},
      {"include \"a\"\n", {{"a", "\n\nkind K {\n  A = 1 2 3\n}\n"}}, "a", 4, "cannot tell the value's type"},
      {"include \"a\"\n", {{"a", "kind K {\n  A = \"open\n}\n"}}, "a", 2, "string without its closing quote"},
      // A block ends in the file that opens it.
      {"include \"a\"\n}\n", {{"a", "kind K {\n  A = 1\n"}}, "a", 1, "block without its closing \"}\""},
      {"form F {\n}\ninclude \"a\"\n", {{"a", "form F {\n}\n"}}, "a", 1, "duplicate form \"F\""},
      {"form F {\n  include \"a\"\n}\n", {{"a", ""}}, "", 2, "expected \"NAME = VALUE\""},
      {"\ninclude \"a\"\n", {{"a", far_strings}}, "a", 38, "names or strings beyond the first 65,536 bytes"},
  };
  for (const Case& c : cases) expect_refused(c.source, from_sources(c.files), c.file, c.line, c.message);
  // A text given with nowhere to read files from cannot include one.
  EXPECT_THROW(skinc::parse_source("include \"a\"\n"), tools::SourceError);
}

// Read in binary, as skins and archives are compared byte for byte. A file that cannot be opened
// gives "".
std::string read_host(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The stream closes on return, so a tool started afterwards sees the whole file.
void write_host(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

TEST(SkinCompiler, CommandLinePacksTheSkinWithItsPictures) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("skinc_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "pictures");
  write_host(dir / "good.skinsrc", kEveryType);
  write_host(dir / "bad.skinsrc", "kind K {\n  A = 1 2 3\n}\n");
  // Two of these must stay out of the archive: "frames.bmp" starts with "frame" but has no '_'
  // after it, and the skin does not name "other.bmp". Every file holds its own name as content.
  for (const char* name : {"frame.bmp", "frame_x2.bmp", "frame_8.gif", "frames.bmp", "glyph.png", "other.bmp"})
    write_host(dir / "pictures" / name, name);
  const std::string tool = SKINC_TOOL;
  const std::string good = tool + " compile " + (dir / "good.skinsrc").string() + " " + (dir / "good.skin").string() +
                           " --zip " + (dir / "good.zip").string() + " --pictures " + (dir / "pictures").string();
  ASSERT_EQ(std::system(good.c_str()), 0);
  const std::string bad = tool + " compile " + (dir / "bad.skinsrc").string() + " " + (dir / "bad.skin").string() +
                          " 2> " + (dir / "errors.txt").string();
  EXPECT_NE(std::system(bad.c_str()), 0);
  EXPECT_EQ(read_host(dir / "errors.txt").rfind((dir / "bad.skinsrc").string() + ":2: cannot tell the value's type", 0),
            0u);
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.skin"));

  ZipReader zip(std::make_unique<MemoryInputStream>(read_host(dir / "good.zip")));
  ASSERT_TRUE(zip.status().ok());
  std::vector<std::u16string> names;
  // An empty name marks the end of the entries.
  for (std::u16string name = zip.next_entry(); !name.empty(); name = zip.next_entry()) names.push_back(name);
  // The skin comes first, then the files picture by picture in pool order. Within "frame" they are
  // sorted by name: '.' comes before '_', and '8' before 'x'.
  EXPECT_EQ(names,
            (std::vector<std::u16string>{u"good.skin", u"frame.bmp", u"frame_8.gif", u"frame_x2.bmp", u"glyph.png"}));
  // The listing has run to the end, so the entry has to be found again before size() and read()
  // refer to it.
  ASSERT_TRUE(zip.find_entry(u"good.skin"));
  std::string skin(static_cast<size_t>(zip.size()), '\0');
  EXPECT_EQ(zip.read(skin.data(), zip.size()), zip.size());
  EXPECT_EQ(skin, read_host(dir / "good.skin"));

  const std::string print = tool + " print " + (dir / "good.skin").string() + " " + (dir / "printed.skinsrc").string();
  ASSERT_EQ(std::system(print.c_str()), 0);
  EXPECT_EQ(compile_text(read_host(dir / "printed.skinsrc")), skin);
  std::filesystem::remove_all(dir);
}

// The entries of an archive as the skin loader lists them, with their bytes, and the entry
// count its end record gives.
struct Listing {
  std::vector<std::pair<std::u16string, std::string>> entries;
  uint32_t count = 0;
};

// Walks the entries in archive order, reading the bytes of each before moving on, since size() and
// read() speak of the current entry.
Listing list_archive(const std::string& archive) {
  Listing listing;
  ZipReader zip(std::make_unique<MemoryInputStream>(archive));
  EXPECT_TRUE(zip.status().ok());
  for (std::u16string name = zip.next_entry(); !name.empty(); name = zip.next_entry()) {
    std::string bytes(static_cast<size_t>(zip.size()), '\0');
    EXPECT_EQ(zip.read(bytes.data(), zip.size()), zip.size());
    listing.entries.emplace_back(name, bytes);
  }
  // Without a comment the end record is the last 22 bytes, and its total of entries is the two
  // bytes at offset 10, low byte first. That is 22 - 10 = 12 bytes from the end. A shorter archive
  // leaves the count at 0.
  if (archive.size() >= 22) {
    // Through unsigned char first, or a byte of 0x80 and above could be widened with its sign and
    // spoil the sum.
    const auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(archive[at])); };
    listing.count = byte(archive.size() - 12) | byte(archive.size() - 11) << 8;
  }
  return listing;
}

// The loader takes the first entry of a name, so an archive holds each name once: a second
// entry of the same bytes is left out, and one of other bytes (the case of letters aside, as
// the device compares names) is refused, since it could never be read.
TEST(SkinCompiler, ArchivesHoldEachEntryOnce) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  using Listed = std::vector<std::pair<std::u16string, std::string>>;
  const struct {
    const char* what;
    Entries entries;
    Listed listed;  // empty: refused
  } cases[] = {
      {"distinct names",
       {{"a.skin", "S"}, {"b.gif", "B"}, {"b_1.gif", "M"}},
       {{u"a.skin", "S"}, {u"b.gif", "B"}, {u"b_1.gif", "M"}}},
      {"a file given twice",
       {{"a.skin", "S"}, {"b.gif", "B"}, {"c.gif", "C"}, {"b.gif", "B"}},
       {{u"a.skin", "S"}, {u"b.gif", "B"}, {u"c.gif", "C"}}},
      {"the same bytes under a name in other case",
       {{"a.skin", "S"}, {"b.gif", "B"}, {"B.GIF", "B"}},
       {{u"a.skin", "S"}, {u"b.gif", "B"}}},
      {"other bytes under the same name", {{"a.skin", "S"}, {"b.gif", "B"}, {"b.gif", "b"}}, {}},
      {"other bytes under a name in other case", {{"a.skin", "S"}, {"b.gif", "B"}, {"B.gif", "C"}}, {}},
      {"a picture named as the skin", {{"a.skin", "S"}, {"a.skin", "picture"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.listed.empty()) {
      EXPECT_THROW(skinc::build_stored_zip(c.entries), tools::SourceError);
      continue;
    }
    // The entry that came first is kept, with its spelling: of "b.gif" and "B.GIF" the list shows
    // "b.gif".
    const Listing listing = list_archive(skinc::build_stored_zip(c.entries));
    EXPECT_EQ(listing.entries, c.listed);
    // A dropped entry must be missing from the end record's count too, not just from the walk.
    EXPECT_EQ(listing.count, c.listed.size());
  }
}

// A picture's files are those named as it or beginning with its name and '_', so a file can
// belong to two pictures of the pool ("spin_down.gif" to "spin" and "spin_down"): it is packed
// once, whichever comes first. A file that would stand beside another of its name is refused,
// and then nothing is written.
TEST(SkinCompiler, CommandLinePacksAFileOfTwoPicturesOnce) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("skinc_once_test_" + std::to_string(::getpid()));
  fs::create_directories(dir / "pictures");
  for (const char* name : {"spin.gif", "spin_1.gif", "spin_down.gif", "spin_down_x2.gif"})
    write_host(dir / "pictures" / name, name);
  // With "spin" first, its '_' rule already takes in both spin_down files, and "spin_down" adds
  // nothing. With "spin_down" first, its two files lead and "spin" adds the two that are left.
  const std::vector<std::u16string> packed{u"spin.skin", u"spin.gif", u"spin_1.gif", u"spin_down.gif",
                                           u"spin_down_x2.gif"};
  const struct {
    const char* pool;
    const char* extra_file;             // or null
    std::vector<std::u16string> names;  // empty: refused
  } cases[] = {
      {"  picture = \"spin\"\n  picture = \"spin_down\"\n", nullptr, packed},
      {"  picture = \"spin_down\"\n  picture = \"spin\"\n",
       nullptr,
       {u"spin.skin", u"spin_down.gif", u"spin_down_x2.gif", u"spin.gif", u"spin_1.gif"}},
      {"  picture = \"spin\"\n", "spin.skin", {}},
  };
  const std::string tool = SKINC_TOOL;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pool);
    // Outputs of the case before are removed, so the checks that nothing was written speak of this
    // run. Removing a file that is not there is no error.
    fs::remove(dir / "spin.skin");
    fs::remove(dir / "spin.zip");
    // The extra file stays in the folder for later cases, so the case that brings it has to be
    // last. "spin.skin" matches the picture "spin" and would stand beside the compiled skin of
    // that name with other bytes.
    if (c.extra_file) write_host(dir / "pictures" / c.extra_file, "not the skin");
    write_host(dir / "spin.skinsrc",
               std::string("header {\n  name = \"Spin\"\n  resolution = 240 320\n") + c.pool + "}\n");
    const std::string command = tool + " compile " + (dir / "spin.skinsrc").string() + " " +
                                (dir / "spin.skin").string() + " --zip " + (dir / "spin.zip").string() +
                                " --pictures " + (dir / "pictures").string() + " 2> " + (dir / "errors.txt").string();
    if (c.names.empty()) {
      EXPECT_NE(std::system(command.c_str()), 0);
      // The clash belongs to the archive and not to a source line, so the report starts with the
      // archive's path and has no line number.
      EXPECT_EQ(read_host(dir / "errors.txt").rfind((dir / "spin.zip").string() + ": ", 0), 0u)
          << read_host(dir / "errors.txt");
      EXPECT_NE(read_host(dir / "errors.txt").find("\"spin.skin\""), std::string::npos)
          << read_host(dir / "errors.txt");
      EXPECT_FALSE(fs::exists(dir / "spin.skin"));
      EXPECT_FALSE(fs::exists(dir / "spin.zip"));
      continue;
    }
    ASSERT_EQ(std::system(command.c_str()), 0) << read_host(dir / "errors.txt");
    const Listing listing = list_archive(read_host(dir / "spin.zip"));
    std::vector<std::u16string> names;
    for (const auto& [name, bytes] : listing.entries) {
      names.push_back(name);
      if (name != u"spin.skin") {
        // Each picture was written with its name as content, so this shows that the right bytes
        // are stored under the name. The names are plain ASCII, so narrowing them loses nothing.
        EXPECT_EQ(bytes, std::string(name.begin(), name.end()));
      }
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(listing.count, c.names.size());
  }
  fs::remove_all(dir);
}

TEST(SkinCompiler, CommandLineIncludesBesideTheIncludingFileAndTellsTheBuild) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("skinc_include_test_" + std::to_string(::getpid()));
  fs::create_directories(dir / "Blue");
  fs::create_directories(dir / "shared parts");
  std::string palette = kPalette;
  // 14 is the length of "layout.skinsrc". The layout's own include stays a bare "kinds.skinsrc",
  // which is found only if names are resolved from the including file's folder and not from the
  // palette's.
  palette.replace(palette.find("layout.skinsrc"), 14, "../shared parts/layout.skinsrc");
  write_host(dir / "Blue" / "Blue.skinsrc", palette);
  for (const auto& [name, text] : kLayout) write_host(dir / "shared parts" / name, text);
  const std::string tool = SKINC_TOOL;
  const fs::path skin = dir / "Blue.skin";
  // The paths are in single quotes because "shared parts" holds a space, which the shell would
  // split at.
  const std::string compile = tool + " compile '" + (dir / "Blue" / "Blue.skinsrc").string() + "' '" + skin.string() +
                              "' --depfile '" + (dir / "Blue.d").string() + "' 2> '" + (dir / "errors.txt").string() +
                              "'";
  ASSERT_EQ(std::system(compile.c_str()), 0) << read_host(dir / "errors.txt");
  EXPECT_EQ(read_host(skin), compile_text(kFlat));
  const auto escaped = [](std::string path) {
    // Puts a backslash before each space, as make rules need. The search goes on at + 2, past the
    // backslash and the space it now precedes; from at + 1 it would find the same space again
    // without end.
    for (size_t at = path.find(' '); at != std::string::npos; at = path.find(' ', at + 2)) path.insert(at, "\\");
    return path;
  };
  // One rule: the skin, then the sources it was built from in the order they were read. The path
  // written with ".." must come out without it.
  EXPECT_EQ(read_host(dir / "Blue.d"), escaped(skin.string()) + ": " + escaped((dir / "Blue/Blue.skinsrc").string()) +
                                           " " + escaped((dir / "shared parts/layout.skinsrc").string()) + " " +
                                           escaped((dir / "shared parts/kinds.skinsrc").string()) + "\n");

  // A fault in an included file is reported at its place there.
  write_host(dir / "shared parts" / "kinds.skinsrc", "kind Button {\n  Color = ink 2 3\n}\n");
  // The same command is run again, now over the changed part.
  EXPECT_NE(std::system(compile.c_str()), 0);
  EXPECT_EQ(read_host(dir / "errors.txt").rfind((dir / "shared parts/kinds.skinsrc").string() + ":2: ", 0), 0u)
      << read_host(dir / "errors.txt");
  fs::remove_all(dir);
}

}  // namespace
