#include "SkinCompiler.h"
#include "ZipWriter.h"

#include <base/io/MemoryInputStream.h>
#include <base/io/ZipReader.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

std::string compile_text(const std::string& text) { return skinc::compile(skinc::parse_source(text)); }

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
  EXPECT_EQ(find(u"Ink").color, (std::array<uint8_t, 4>{10, 11, 12, 255}));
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
  EXPECT_EQ(compile_text(reordered), bytes);
}

TEST(SkinCompiler, RefusesBadSourcesWithTheirLine) {
  std::string many_pictures = "header {\n";
  for (int i = 0; i < 257; ++i) many_pictures += "  picture = \"p" + std::to_string(i) + "\"\n";
  many_pictures += "}\n";
  std::string many_fonts = "header {\n";
  for (int i = 0; i < 257; ++i) many_fonts += "  font = \"8 0 0 0 F" + std::to_string(i) + "\"\n";
  many_fonts += "}\n";
  std::string far_strings = "kind K {\n";
  // Strings are laid out sorted: the 37th of 1,808 bytes each is the first to start beyond.
  for (int i = 0; i < 40; ++i)
    far_strings += "  S" + std::to_string(i) + " = \"" + std::to_string(100 + i) + std::string(900, 'a') + "\"\n";
  far_strings += "}\n";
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
  for (const Case& c : cases) {
    try {
      compile_text(c.source);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const skinc::SourceError& error) {
      EXPECT_EQ(error.line, c.line) << c.message << " / " << error.message;
      EXPECT_EQ(error.message.compare(0, c.message.size(), c.message), 0) << error.message;
    }
  }
}

std::string read_host(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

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
  for (std::u16string name = zip.next_entry(); !name.empty(); name = zip.next_entry()) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::u16string>{u"good.skin", u"frame.bmp", u"frame_8.gif", u"frame_x2.bmp", u"glyph.png"}));
  ASSERT_TRUE(zip.find_entry(u"good.skin"));
  std::string skin(static_cast<size_t>(zip.size()), '\0');
  EXPECT_EQ(zip.read(skin.data(), zip.size()), zip.size());
  EXPECT_EQ(skin, read_host(dir / "good.skin"));

  const std::string print = tool + " print " + (dir / "good.skin").string() + " " + (dir / "printed.skinsrc").string();
  ASSERT_EQ(std::system(print.c_str()), 0);
  EXPECT_EQ(compile_text(read_host(dir / "printed.skinsrc")), skin);
  std::filesystem::remove_all(dir);
}

}  // namespace
