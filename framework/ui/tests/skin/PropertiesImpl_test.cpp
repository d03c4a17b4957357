#include <ui/skin/PropertiesImpl.h>
#include <ui/skin/SkinFault.h>
#include <ui/skin/SkinFormat.h>

#include "ZipWriter.h"
#include "support/CraftedSkins.h"
#include "support/SkinTestSupport.h"

#include <base/gfx/PictureRep.h>
#include <base/io/ZipReader.h>

#include <cstring>
#include <functional>
#include <optional>

using skin_test::SkinFixture;

namespace {

namespace format = skin_format;

// A skin of nothing but its header: valid, with empty trees and zero counts.
std::string bare_header(const std::u16string& name = u"Bare") {
  std::string bytes(format::kHeaderSize, '\0');
  for (uint32_t i = 0; i < format::kMagicUnits; ++i) {
    bytes[format::kMagicField + 2 * i] = static_cast<char>(format::kMagic[i] & 0xFF);
    bytes[format::kMagicField + 2 * i + 1] = static_cast<char>(format::kMagic[i] >> 8);
  }
  for (size_t i = 0; i < name.size(); ++i) bytes[format::kNameField + 2 * i] = static_cast<char>(name[i]);
  return bytes;
}

void put_units(std::string& bytes, size_t at, const std::vector<char16_t>& units) {
  for (size_t i = 0; i < units.size(); ++i) {
    bytes[at + 2 * i] = static_cast<char>(units[i] & 0xFF);
    bytes[at + 2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
}

void put_resolution(std::string& bytes, int index, int32_t w, int32_t h) {
  const size_t entry = format::kResolutions + format::kResolutionSize * static_cast<size_t>(index);
  std::memcpy(&bytes[entry + format::kResolutionWidth], &w, 4);
  std::memcpy(&bytes[entry + format::kResolutionHeight], &h, 4);
}

std::u16string record_name(const PropertiesImpl& skin, uint32_t record) {
  std::u16string name;
  skin.data().read_string(skin.data().u32(record + format::kRecordName), name);
  return name;
}

const Point kScreen{240, 320};
const Point kWork{240, 294};

class PropertiesImplTest : public SkinFixture {};

TEST_F(PropertiesImplTest, HeaderChecks) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::u16string rule = u"";  // what an invalid skin broke, as the log names it
  };
  const std::u16string kShort = u"skin: shorter than its header";
  const std::u16string kName = u"skin: name field not a padded name";
  std::vector<Case> cases;
  cases.push_back({"bare header", bare_header(), true});
  cases.push_back({"539 bytes", bare_header().substr(0, 539), false, kShort});
  cases.push_back({"empty file", std::string(), false, kShort});
  {
    std::string b = bare_header(u"");
    put_units(b, format::kNameField, std::vector<char16_t>(32, u'n'));
    cases.push_back({"name of 32 units without terminator", b, false, kName});
    b = bare_header(u"");
    put_units(b, format::kNameField, std::vector<char16_t>(31, u'n'));
    cases.push_back({"name of 31 units", b, true});
    b = bare_header(u"abc");
    put_units(b, format::kNameField + 2 * 4, {u'x'});
    cases.push_back({"unit behind the terminator", b, false, kName});
    b = bare_header();
    put_units(b, format::kDevicesField + 2 * 31, {u'S'});
    cases.push_back({"devices padded badly", b, false, u"skin: devices field not a padded name"});
    b = bare_header();
    b[format::kMagicField + 6] = 0x3C;
    cases.push_back({"wrong magic", b, false, u"skin: wrong magic"});
    b = bare_header();
    put_units(b, format::kPictureCount, {0xFFFF, 0xFFFF});
    cases.push_back(
        {"picture count beyond the data", b, false, u"skin: more pictures and fonts than the file has room for"});
    b = bare_header();
    put_units(b, format::kFontCount, {3});
    put_units(b, format::kStringPool, {538});
    cases.push_back({"font strings running off the end", b, false, u"skin: string pool runs off the end"});
  }
  for (const Case& c : cases) {
    dev_.write_file("\\skins\\h.skin", c.bytes);
    PropertiesImpl skin(u"\\skins\\h.skin", kScreen, kWork);
    EXPECT_EQ(skin.is_valid(), c.valid) << c.name;
    EXPECT_EQ(std::u16string(skin.status().rule()), c.rule) << c.name;
    if (!c.valid) {
      EXPECT_NE(log().find(skin_test::utf16_file(u"skin {\\skins\\h.skin} refused: " + c.rule + u"\n").substr(2)),
                std::string::npos)
          << c.name;
    }
    // Nothing is found in a skin without records, valid or not.
    EXPECT_FALSE(skin.find_variant(u"FormMain")) << c.name;
    EXPECT_FALSE(skin.find_kind(u"Button")) << c.name;
    EXPECT_FALSE(skin.find_control(u"FormMain", u"btnOk")) << c.name;
  }
  PropertiesImpl missing(u"\\skins\\none.skin", kScreen, kWork);
  EXPECT_FALSE(missing.is_valid());
  EXPECT_EQ(std::u16string(missing.status().rule()), u"skin: file cannot be opened");
  PropertiesImpl empty;
  EXPECT_FALSE(empty.is_valid());
  EXPECT_EQ(empty.scale(), 1);
}

// A skin of nothing but a pool of `count` fonts, each with a size and a face of its own, as a
// crafted skin defines them.
std::string font_pool_skin(uint32_t count, int variant) {
  std::string bytes = bare_header();
  const uint32_t pool = static_cast<uint32_t>(bytes.size());
  std::memcpy(&bytes[format::kFontCount], &count, 4);
  std::memcpy(&bytes[format::kStringPool], &pool, 4);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string text = std::to_string((i * 7 + static_cast<uint32_t>(variant)) % 900 + 1) + " " +
                             std::to_string(i % 2) + " " + std::to_string(i / 2 % 2) + " 0 Crafted " +
                             std::to_string(variant) + "." + std::to_string(i);
    for (char c : text) bytes += {c, '\0'};
    bytes += std::string(2, '\0');
  }
  return bytes;
}

TEST_F(PropertiesImplTest, FontsGoWithTheirSkinAndASkinDefinesAtMost256) {
  quiet_log();
  const halvane_testing::FontCacheCounts start = halvane_testing::font_cache_counts();
  for (int variant = 0; variant < 20; ++variant) {
    dev_.write_file("\\skins\\fonts.skin", font_pool_skin(256, variant));
    PropertiesImpl skin(u"\\skins\\fonts.skin", kScreen, kWork);
    ASSERT_TRUE(skin.is_valid());
    ASSERT_EQ(skin.font_count(), 256u);
  }
  // What the platform holds on to no longer grows with the fonts that were made.
  const halvane_testing::FontCacheCounts end = halvane_testing::font_cache_counts();
  EXPECT_LE(end.matches, 64u);
  EXPECT_LE(end.open_faces, start.open_faces + 16);
  EXPECT_EQ(end.faces, end.open_faces);

  // One font more, or a few megabytes of them, and the skin is refused before any is made.
  std::string crowded = bare_header();
  const uint32_t crowd = 250000;
  std::memcpy(&crowded[format::kFontCount], &crowd, 4);
  for (uint32_t i = 0; i < crowd; ++i)
    crowded.append(
        "1\0 \0"
        "0\0 \0"
        "0\0 \0"
        "0\0\0\0",
        16);  // "1 0 0 0"
  for (const std::string& bytes : {font_pool_skin(257, 0), crowded}) {
    dev_.write_file("\\skins\\many.skin", bytes);
    PropertiesImpl skin(u"\\skins\\many.skin", kScreen, kWork);
    EXPECT_FALSE(skin.is_valid()) << bytes.size();
    EXPECT_EQ(skin.font_count(), 0u) << bytes.size();
    EXPECT_EQ(std::u16string(skin.status().rule()), u"skin: more than 256 fonts") << bytes.size();
  }
  EXPECT_LE(halvane_testing::font_cache_counts().open_faces, start.open_faces + 16);
}

TEST_F(PropertiesImplTest, LoadingLogsTheNodeSizes) {
  PropertiesImpl skin;
  EXPECT_NE(log().find(skin_test::utf16_file(u"sizeof(IntegerNode)=8\nIntegerNode::Size=8\nsizeof(PointNode)=6\n"
                                             u"PointNode::Size=6\nsizeof(ColorNode)=6\nColorNode::Size=6\n"
                                             u"sizeof(StringNode)=4\nStringNode::Size=4\n"
                                             u"sizeof(PictureNode)=20\nPictureNode::Size=20\n")
                           .substr(2)),
            std::string::npos);
}

TEST_F(PropertiesImplTest, ScaleFollowsTheBestDesignResolution) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> resolutions;
    const char16_t* devices;
    Point screen;
    bool fits;
    int32_t scale;
    Point resolution;
  } cases[] = {
      {{{240, 320}, {480, 640}}, u"", {480, 640}, true, 1, {480, 640}},
      {{{240, 320}}, u"", {480, 640}, true, 2, {240, 320}},
      {{{240, 320}}, u"", {240, 320}, true, 1, {240, 320}},
      {{{176, 220}, {240, 320}}, u"", {240, 400}, true, 1, {240, 320}},
      // Less unused width beats less unused height.
      {{{200, 320}, {240, 100}}, u"", {240, 320}, true, 1, {240, 100}},
      {{{240, 320}}, u"", {200, 200}, false, 1, {0, 0}},
      {{}, u"", {240, 320}, false, 1, {0, 0}},
      {{{240, 320}}, u"", {0, 0}, true, 1, {0, 0}},
      // "S" alone does not suit this Pocket PC: scale 1, and the skin still loads.
      {{{240, 320}}, u"S", {480, 640}, false, 1, {0, 0}},
      {{{240, 320}}, u"SP", {480, 640}, true, 2, {240, 320}},
  };
  for (const Case& c : cases) {
    std::string bytes = bare_header();
    for (size_t i = 0; i < c.resolutions.size(); ++i)
      put_resolution(bytes, static_cast<int>(i), c.resolutions[i].first, c.resolutions[i].second);
    for (size_t i = 0; c.devices[i]; ++i) put_units(bytes, format::kDevicesField + 2 * i, {c.devices[i]});
    dev_.write_file("\\skins\\s.skin", bytes);
    PropertiesImpl skin(u"\\skins\\s.skin", c.screen, kWork);
    const std::string label = std::to_string(c.screen.x) + "x" + std::to_string(c.screen.y);
    ASSERT_TRUE(skin.is_valid()) << label;
    EXPECT_EQ(skin.scale(), c.scale) << label;
    int32_t scale = 0;
    Point resolution{-1, -1};
    EXPECT_EQ(skin.choose_scale(bytes.data() ? reinterpret_cast<const uint8_t*>(bytes.data()) : nullptr, u"", c.screen,
                                scale, resolution),
              c.fits)
        << label;
    EXPECT_EQ(scale, c.scale) << label;
    EXPECT_EQ(resolution, c.resolution) << label;
  }
  // The required name must match exactly; no header fits nothing.
  dev_.write_file("\\skins\\s.skin", bare_header(u"Bare"));
  PropertiesImpl skin(u"\\skins\\s.skin", kScreen, kWork);
  const auto* header = reinterpret_cast<const uint8_t*>("x");
  int32_t scale = 0;
  Point resolution;
  EXPECT_TRUE(skin.choose_scale(header, u"Bare", {0, 0}, scale, resolution));
  EXPECT_FALSE(skin.choose_scale(header, u"bare", {0, 0}, scale, resolution));
  EXPECT_FALSE(skin.choose_scale(nullptr, u"", {0, 0}, scale, resolution));
}

TEST_F(PropertiesImplTest, ValueReadsAtScaleOneAndTwo) {
  const std::u16string path = install("basic");
  for (int32_t scale : {1, 2}) {
    PropertiesImpl skin(path, {240 * scale, 320 * scale}, {240 * scale, 294 * scale});
    ASSERT_TRUE(skin.is_valid());
    ASSERT_EQ(skin.scale(), scale);
    const uint32_t button = skin.find_record(u"FormMain", u"btnOk");
    ASSERT_NE(button, 0u);
    int32_t width = 0;
    EXPECT_TRUE(skin.get_integer(button, u"Width", width));
    EXPECT_EQ(width, 10) << "integers are never scaled by the read";
    Point offset;
    EXPECT_TRUE(skin.get_point(button, u"Offset", offset));
    EXPECT_EQ(offset, (Point{-3 * scale, 7 * scale}));
    Color ink;
    EXPECT_TRUE(skin.get_color(button, u"Ink", ink));
    EXPECT_EQ(ink, (Color{0x10, 0x20, 0x30, 0x40}));
    std::u16string caption;
    EXPECT_TRUE(skin.get_string(button, u"Caption", caption));
    EXPECT_EQ(caption, u"OK");
    FontHandle face;
    EXPECT_TRUE(skin.get_font(button, u"Face", face));
    EXPECT_NE(face.rep(), nullptr);

    // Absent names leave the output untouched: prefixes, other case, longer names, other types.
    for (const char16_t* name : {u"Widt", u"width", u"Width2", u"Caption", u""}) {
      int32_t value = 77;
      EXPECT_FALSE(skin.get_integer(button, name, value));
      EXPECT_EQ(value, 77);
    }
    std::u16string text = u"keep";
    EXPECT_FALSE(skin.get_string(button, u"Width", text));
    EXPECT_EQ(text, u"keep");
    Point p{5, 5};
    EXPECT_FALSE(skin.get_point(button, u"Offse", p));
    EXPECT_EQ(p, (Point{5, 5}));
    PictureHandle none;
    EXPECT_FALSE(skin.get_picture(button, u"Caption", none));
    EXPECT_FALSE(skin.get_integer(0, u"Width", width));

    // The two fonts of the pool are different fonts; the kind's own font is the second.
    const uint32_t kind = skin.find_record(u"", u"Button");
    FontHandle second;
    EXPECT_TRUE(skin.get_font(kind, u"Font", second));
    EXPECT_NE(second.rep(), face.rep());
  }
}

TEST_F(PropertiesImplTest, PicturesBesideTheSkinAndInsideItsArchive) {
  const std::string skin_bytes = skin_test::compiled("pictures");
  const std::string small = skin_test::solid_bmp(4, 4, 0xFF0000);
  const std::string large = skin_test::solid_bmp(8, 8, 0x00FF00);
  struct Case {
    const char* name;
    std::u16string path;
  } cases[] = {{"loose", u"\\loose\\pictures.skin"},
               {"archive", u"\\zipped\\pictures.zip"},
               {"archive with loose pictures", u"\\beside\\pictures.zip"}};
  dev_.write_file("\\loose\\pictures.skin", skin_bytes);
  dev_.write_file("\\loose\\frame.bmp", small);
  dev_.write_file("\\loose\\frame_x2.bmp", large);
  dev_.write_file(
      "\\zipped\\pictures.zip",
      skinc::build_stored_zip({{"skin/Pictures.SKIN", skin_bytes}, {"frame.bmp", small}, {"frame_x2.bmp", large}}));
  dev_.write_file("\\beside\\pictures.zip", skinc::build_stored_zip({{"pictures.skin", skin_bytes}}));
  dev_.write_file("\\beside\\frame.bmp", small);
  dev_.write_file("\\beside\\frame_x2.bmp", large);
  for (const Case& c : cases) {
    for (int32_t scale : {1, 2}) {
      PropertiesImpl skin(c.path, {240 * scale, 320 * scale}, {240 * scale, 294 * scale});
      ASSERT_TRUE(skin.is_valid()) << c.name;
      EXPECT_EQ(skin.scale(), scale);
      const uint32_t pic = skin.find_record(u"FormMain", u"pic");
      PictureHandle image;
      ASSERT_TRUE(skin.get_picture(pic, u"Image", image)) << c.name;
      ASSERT_NE(image.rep(), nullptr);
      // At scale 2 the picture drawn for it ("_x2") is taken.
      EXPECT_EQ(image.rep()->width(), scale == 1 ? 4 : 8) << c.name;
      EXPECT_EQ(image.outer_start(), (Point{1 * scale, 2 * scale}));
      EXPECT_EQ(image.inner_start(), (Point{3 * scale, 4 * scale}));
      EXPECT_EQ(image.inner_end(), (Point{5 * scale, 6 * scale}));
      EXPECT_EQ(image.outer_end(), (Point{7 * scale, 8 * scale}));
      EXPECT_TRUE(image.stretch());
      PictureHandle back;
      ASSERT_TRUE(skin.get_picture(skin.find_form(u"FormMain"), u"Back", back));
      EXPECT_EQ(back.rep(), image.rep()) << "one picture, shared";
      EXPECT_FALSE(back.stretch());
    }
  }
}

// A load reads its archive's directory once for the skin and all its pictures, at scale 2 too,
// where each picture is looked for twice (its "_x2" first). The next load reads it again and
// finds the pictures as they are then.
TEST_F(PropertiesImplTest, ALoadReadsTheArchiveDirectoryOnce) {
  quiet_log();
  constexpr int count = 256;
  const std::u16string path = u"\\many\\pictures.zip";
  for (int32_t scale : {1, 2}) {
    for (int side : {4, 6}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << ", pictures of " << side);
      dev_.write_file("\\many\\pictures.zip", crafted::picture_archive(count, [side](int i) {
                        return skin_test::solid_bmp(side, side, 0x102030u * static_cast<uint32_t>(i % 8));
                      }));
      const uint64_t before = ZipReader::directory_reads();
      PropertiesImpl skin(path, {240 * scale, 320 * scale}, {240 * scale, 294 * scale});
      ASSERT_TRUE(skin.is_valid());
      EXPECT_EQ(skin.scale(), scale);
      EXPECT_EQ(ZipReader::directory_reads() - before, 1u);
      // The skin holds its pictures: a handle of the last finds it loaded, without a reading.
      const PictureHandle last(path, u"p255", false, scale);
      ASSERT_NE(last.rep(), nullptr);
      EXPECT_TRUE(last.rep()->is_loaded());
      EXPECT_EQ(last.rep()->width(), side);
      EXPECT_EQ(ZipReader::directory_reads() - before, 1u);
    }
  }
}

TEST_F(PropertiesImplTest, ArchivesWithoutAReadableSkinEntryAreReadAsPlainFiles) {
  const std::string skin_bytes = skin_test::compiled("basic");
  dev_.write_file("\\z\\none.zip", skinc::build_stored_zip({{"readme.txt", "x"}, {"basic.skins", skin_bytes}}));
  // A compressed entry ends the walk before the skin behind it.
  std::string compressed = skinc::build_stored_zip({{"a.txt", "x"}, {"basic.skin", skin_bytes}});
  for (size_t at = 0; at + 4 <= compressed.size(); ++at) {
    if (compressed.compare(at, 4, std::string("PK\x01\x02", 4)) == 0) {
      compressed[at + 10] = 8;
      break;
    }
  }
  dev_.write_file("\\z\\compressed.zip", compressed);
  dev_.write_file("\\z\\ok.zip", skinc::build_stored_zip({{"a.txt", "x"}, {"basic.skin", skin_bytes}}));
  EXPECT_FALSE(PropertiesImpl(u"\\z\\none.zip", kScreen, kWork).is_valid());
  EXPECT_FALSE(PropertiesImpl(u"\\z\\compressed.zip", kScreen, kWork).is_valid());
  EXPECT_TRUE(PropertiesImpl(u"\\z\\ok.zip", kScreen, kWork).is_valid());
}

// A skin archive whose directory is lost or damaged is read from its local headers, so a copy
// cut short after the skin still loads. A skin that is refused names the rule its file broke
// in the log; for an archive, damaged or without a skin, that is the archive's rule, not that
// it is no plain skin.
TEST_F(PropertiesImplTest, ADamagedSkinArchiveLoadsFromItsLocalHeadersOrNamesTheRuleItBroke) {
  const std::string skin_bytes = skin_test::compiled("basic");
  const std::string good = skinc::build_stored_zip({{"a.txt", "x"}, {"basic.skin", skin_bytes}});
  // The directory record of the skin, the last entry, and the end record.
  const size_t directory = good.rfind(std::string("PK\x01\x02", 4));
  const size_t end = good.rfind(std::string("PK\x05\x06", 4));
  const size_t skin_data = good.find(skin_bytes);
  ASSERT_NE(directory, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  ASSERT_NE(skin_data, std::string::npos);
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    std::u16string rule;  // empty: the skin loads
  } cases[] = {
      {"cut before the end record", [&](std::string& b) { b.resize(end); }, u""},
      {"cut right after the skin's data", [&](std::string& b) { b.resize(skin_data + skin_bytes.size()); }, u""},
      {"skin entry's data past the archive by the directory",
       [&](std::string& b) {
         crafted::put32(b, directory + 20, 0x00FFFFFF), crafted::put32(b, directory + 24, 0x00FFFFFF);
       },
       u""},
      {"directory signature broken", [&](std::string& b) { b[directory + 2] = 9; }, u""},
      {"cut inside the skin's data", [&](std::string& b) { b.resize(skin_data + 100); },
       u"skin: archive entry could not be read whole"},
      // The first entry marked deflated ends the walk at once.
      {"directory broken, first entry compressed", [&](std::string& b) { b[directory + 2] = 9, b[8] = 8; },
       u"ZIP: bad central directory signature"},
      {"no skin entry",
       [](std::string& b) {
         b = skinc::build_stored_zip({{"a.txt", "x"}});
       },
       u"skin: the archive holds no stored .skin entry"},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    dev_.write_file("\\z\\damaged.zip", bytes);
    PropertiesImpl skin(u"\\z\\damaged.zip", kScreen, kWork);
    EXPECT_EQ(skin.is_valid(), c.rule.empty()) << c.name;
    EXPECT_EQ(std::u16string(skin.status().rule()), c.rule) << c.name;
    if (!c.rule.empty()) {
      EXPECT_NE(log().find(skin_test::utf16_file(u"skin {\\z\\damaged.zip} refused: " + c.rule + u"\n").substr(2)),
                std::string::npos)
          << c.name;
    }
  }
}

TEST_F(PropertiesImplTest, AMissingPictureMakesTheSkinInvalid) {
  const std::u16string path = install("missing_picture");
  PropertiesImpl skin(path, kScreen, kWork);
  EXPECT_FALSE(skin.is_valid());
  EXPECT_NE(log().find(skin_test::utf16_file(u"PropertiesImpl::PropertiesImpl picture failed to load {nowhere}: "
                                             u"picture: found neither in the archive nor beside it\n")
                           .substr(2)),
            std::string::npos);
}

// A PNG chunk. The CRC is left zero: the decoder does not check it.
std::string png_chunk(const char* type, const std::string& data) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((data.size() >> shift) & 0xFF);
  return out + type + data + std::string(4, '\0');
}

// A one-pixel picture of the given depth and colour type, its image data as given.
std::string png_file(uint8_t depth, uint8_t colour, const std::string& image_data) {
  const std::string header{0, 0, 0, 1, 0, 0, 0, 1, static_cast<char>(depth), static_cast<char>(colour), 0, 0, 0};
  return std::string("\x89PNG\r\n\x1A\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", image_data) +
         png_chunk("IEND", "");
}

// A broken picture makes the skin invalid, and the log names the picture and the rule it broke.
TEST_F(PropertiesImplTest, ABrokenPictureIsLoggedWithTheRuleItBroke) {
  const std::string skin_bytes = skin_test::compiled("missing_picture");  // its one picture is "nowhere"
  // The grey pixel 0x80 as a zlib stream of one stored block (the Adler-32 is not checked).
  const std::string stored{
      0x78, 0x01, 0x01, 0x02, 0x00, static_cast<char>(0xFD), static_cast<char>(0xFF), 0x00, static_cast<char>(0x80),
      0,    0,    0,    0};
  const std::string whole = png_file(8, 0, stored);
  ASSERT_EQ(whole.size(), 8 + 25 + 25 + 12u);
  struct Case {
    const char* name;
    std::string archive_picture;      // as nowhere.gif in an archive with the skin; none when empty
    std::optional<std::string> file;  // as nowhere.png beside the skin
    std::u16string rule;
  } cases[] = {
      {"found nowhere", "", std::nullopt, u"picture: found neither in the archive nor beside it"},
      {"PNG cut inside its image data", "", whole.substr(0, 8 + 25 + 14), u"PNG: chunk runs past the end of the file"},
      {"empty PNG", "", "", u"PNG: empty file"},
      {"text named PNG", "", "just some words, not a picture at all", u"PNG: wrong signature"},
      {"grey of 2 bits", "", png_file(2, 0, stored), u"PNG: colour type and bit depth not supported"},
      {"image data of a reserved block type", "", png_file(8, 0, std::string{0x78, 0x01, 0x07}),
       u"inflate: reserved block type"},
      {"GIF entry that does not decode", "GIF89a broken", std::nullopt,
       u"GIF: the image decoder refused the archive entry"},
  };
  int folder = 0;
  for (const Case& c : cases) {
    // A folder of its own for each, so that no picture is found in the cache.
    const std::string at = "\\p" + std::to_string(folder++) + "\\";
    std::string name = "broken.skin";
    if (c.archive_picture.empty()) {
      dev_.write_file(at + name, skin_bytes);
    } else {
      name = "broken.zip";
      dev_.write_file(at + name,
                      skinc::build_stored_zip({{"broken.skin", skin_bytes}, {"nowhere.gif", c.archive_picture}}));
    }
    if (c.file) dev_.write_file(at + "nowhere.png", *c.file);
    const std::u16string path(at.begin(), at.end());
    PropertiesImpl skin(path + std::u16string(name.begin(), name.end()), kScreen, kWork);
    EXPECT_FALSE(skin.is_valid()) << c.name;
    EXPECT_EQ(std::u16string(skin.status().rule()), u"skin: a picture failed to load") << c.name;
    const std::string text = log();
    EXPECT_NE(text.find(skin_test::utf16_file(u"picture failed to load {nowhere}: " + c.rule + u"\n").substr(2)),
              std::string::npos)
        << c.name;
    EXPECT_NE(
        text.find(
            skin_test::utf16_file(u"skin {" + skin.path() + u"} refused: skin: a picture failed to load\n").substr(2)),
        std::string::npos)
        << c.name;
  }
  // The whole picture loads, and the skin with it.
  dev_.write_file("\\whole\\nowhere.png", whole);
  dev_.write_file("\\whole\\broken.skin", skin_bytes);
  PropertiesImpl skin(u"\\whole\\broken.skin", kScreen, kWork);
  EXPECT_TRUE(skin.is_valid());
  EXPECT_TRUE(skin.status().ok());
}

// Every lookup that does not end the process, on whatever the data holds.
void exercise(PropertiesImpl& skin) {
  for (const char16_t* form : {u"FormMain", u"FormTwin", u"FormFull", u"F", u""}) {
    if (skin.find_variant(form)) {
      const uint32_t variant = skin.cached_variant();
      const uint32_t count = skin.control_count(variant);
      for (uint32_t i = 0; i <= count && i < 8; ++i) skin.control_at(variant, i);
      skin.find_control(form, u"btnOk");
      skin.find_control(form, u"frmTop");
    }
  }
  uint32_t records[] = {skin.find_kind(u"Button") ? skin.cached_kind() : 0,
                        skin.find_control(u"FormMain", u"btnOk") ? skin.cached_control() : 0,
                        skin.find_variant(u"FormMain") ? skin.cached_variant() : 0};
  for (uint32_t record : records) {
    for (const char16_t* name :
         {u"Width", u"Offset", u"Ink", u"Caption", u"Face", u"Font", u"Back", u"Text", u"Size"}) {
      int32_t i;
      Point p;
      Color c;
      std::u16string s;
      PictureHandle pic;
      FontHandle f;
      skin.get_integer(record, name, i);
      skin.get_point(record, name, p);
      skin.get_color(record, name, c);
      skin.get_string(record, name, s);
      skin.get_picture(record, name, pic);
      skin.get_font(record, name, f);
    }
  }
}

TEST_F(PropertiesImplTest, TruncatedAndBitFlippedSkinsStayInsideTheirData) {
  const std::string bytes = skin_test::compiled("basic");
  ASSERT_GT(bytes.size(), 540u);
  quiet_log();
  // Holds the skin's fonts in the font cache, so that each load does not create them anew.
  PropertiesImpl keep(install("basic"), kScreen, kWork);
  // Loads go through the device's file layer and cost milliseconds: a sample of lengths and
  // flips, every bit position and every part of the layout included; the fuzz target goes on.
  for (size_t length = 0; length < bytes.size(); length += 29) {
    dev_.write_file("\\skins\\t.skin", bytes.substr(0, length));
    PropertiesImpl skin(u"\\skins\\t.skin", kScreen, kWork);
    exercise(skin);
  }
  for (size_t at = 0; at < bytes.size(); at += 5) {
    std::string flipped = bytes;
    flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
    dev_.write_file("\\skins\\f.skin", flipped);
    PropertiesImpl skin(u"\\skins\\f.skin", kScreen, kWork);
    exercise(skin);
  }
}

TEST_F(PropertiesImplTest, CraftedCyclesEndAsNotFound) {
  std::string bytes = skin_test::compiled("basic");
  PropertiesImpl original(install("basic"), kScreen, kWork);
  ASSERT_TRUE(original.find_kind(u"Button"));
  // Every record's children point back at the variant root: walks would never end.
  const uint32_t root = original.data().u32(format::kVariantRoot);
  const uint32_t kind_root = original.data().u32(format::kKindRoot);
  for (uint32_t record : {root, kind_root}) crafted::link(bytes, record, root, root);
  std::memcpy(&bytes[format::kKindRoot], &root, 4);
  dev_.write_file("\\skins\\cycle.skin", bytes);
  PropertiesImpl skin(u"\\skins\\cycle.skin", kScreen, kWork);
  ASSERT_TRUE(skin.is_valid());
  EXPECT_FALSE(skin.find_kind(u"Zzz"));
  EXPECT_FALSE(skin.find_variant(u"FormNone"));
  exercise(skin);
}

// A lookup reads at most a short name's worth of each stored name, and a cycle ends it at once,
// or a self-linked record of a long name would cost a compare of the whole name per possible
// step. The small skin shows the shape, the large one is a few megabytes.
TEST_F(PropertiesImplTest, NameLookupsReadLittleOfLongStoredNames) {
  quiet_log();
  for (size_t units : {size_t{20000}, size_t{1000000}}) {
    dev_.write_file("\\skins\\long.skin", crafted::long_names_skin(units));
    PropertiesImpl skin(u"\\skins\\long.skin", kScreen, kWork);
    ASSERT_TRUE(skin.is_valid());
    ASSERT_TRUE(skin.find_variant(u"FormMain"));
    const uint32_t form = skin.cached_variant();
    const std::u16string long_name = crafted::long_record_name(units);
    const std::u16string long_property = crafted::long_property_name(units);
    int32_t value = 0;
    struct Case {
      const char* what;
      std::function<bool()> lookup;
      bool found;
    } cases[] = {
        {"kind after it", [&] { return skin.find_kind(u"Zzz"); }, false},
        {"kind before it", [&] { return skin.find_kind(u"Aaa"); }, false},
        {"kind that is a prefix of it", [&] { return skin.find_kind(u"Kaaaa"); }, false},
        // Names longer than any sound name match nothing, not even themselves.
        {"kind of its own long name", [&] { return skin.find_kind(long_name); }, false},
        {"control after it", [&] { return skin.find_control(u"FormMain", u"btnOk"); }, false},
        {"control of its own long name", [&] { return skin.find_control(u"FormMain", long_name); }, false},
        {"integer sorted before a long one", [&] { return skin.get_integer(form, u"Width", value) && value == 10; },
         true},
        {"integer that is a prefix of a long one", [&] { return skin.get_integer(form, u"zz", value); }, false},
        {"integer of the long name", [&] { return skin.get_integer(form, long_property, value); }, false},
    };
    for (const Case& c : cases) {
      const uint64_t before = skin.data().units_read();
      EXPECT_EQ(c.lookup(), c.found) << c.what << ", " << units;
      EXPECT_LE(skin.data().units_read() - before, 1024u) << c.what << ", " << units;
    }
  }
}

// The variant search visits each record once whatever the links say, reads a bounded part of
// each name and of each Devices text, and cuts the list of forms that a report shows.
TEST_F(PropertiesImplTest, TheVariantSearchVisitsEachRecordOnceAndCutsItsList) {
  quiet_log();
  const std::u16string long_name = u"FormOther" + std::u16string(20000, u'x');
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    bool found;
    std::u16string list;  // empty: only the cut is checked
  };
  std::vector<Case> cases = {
      {"self-linked, long name", [&] { return crafted::self_linked_variant_skin(long_name); }, false, {}},
      {"self-linked, long name, a few megabytes",
       [] { return crafted::self_linked_variant_skin(u"FormOther" + std::u16string(1500000, u'x')); },
       false,
       {}},
      {"self-linked, matching",
       [] { return crafted::self_linked_variant_skin(u"FormMain.x", {crafted::point(u"Size", 240, 294)}); }, true,
       u"+FormMain.x Size=240 294 Devices= good_for_device\n"},
      {"two records linked to each other on both sides",
       [] {
         skinc::Skin skin = crafted::empty_skin();
         skin.variants = {crafted::variant(u"FormA"), crafted::variant(u"FormB")};
         std::string bytes = skinc::compile(skin);
         const uint32_t b = crafted::variant_root(bytes), a = crafted::get32(bytes, b);
         crafted::link(bytes, a, b, b);
         crafted::link(bytes, b, a, a);
         return bytes;
       },
       false, u"-FormB\n-FormA\n"},
      {"many sound variants sharing a long Devices text",
       [] {
         skinc::Skin skin = crafted::empty_skin();
         for (int i = 0; i < 200; ++i) {
           skin.variants.push_back(crafted::variant(
               u"FormMain." + std::u16string(1, static_cast<char16_t>(0x100 + i)),
               {crafted::point(u"Size", 240, 294), crafted::text(u"Devices", u"P" + std::u16string(20000, u'S'))}));
         }
         return skinc::compile(skin);
       },
       true,
       {}},
  };
  for (const Case& c : cases) {
    dev_.write_file("\\skins\\v.skin", c.bytes());
    PropertiesImpl skin(u"\\skins\\v.skin", kScreen, kWork);
    ASSERT_TRUE(skin.is_valid()) << c.what;
    const uint64_t before = skin.data().units_read();
    EXPECT_EQ(skin.find_variant(u"FormMain"), c.found) << c.what;
    EXPECT_LE(skin.data().units_read() - before, 512u * 200) << c.what;
    const std::u16string list = skin.forms_list();
    if (!c.list.empty()) {
      EXPECT_EQ(list, c.list) << c.what;
    }
    EXPECT_LE(list.size(), 4096u + 4) << c.what;
    if (list.size() > 4096) {
      EXPECT_EQ(list.substr(list.size() - 4), u"...\n") << c.what;
    }
  }
}

// Nested templates switch between form kinds for every control they build. Each kind's variant
// is chosen once per skin, whatever the order of the lookups: switching between two kinds of a
// skin of many forms costs two searches of the tree, not one per switch, and answers as the
// first search did.
TEST_F(PropertiesImplTest, EachFormKindsVariantIsSearchedOnce) {
  quiet_log();
  skinc::Skin source = crafted::empty_skin();
  source.variants = {crafted::variant(u"FormInner", {crafted::point(u"Size", 100, 100)}),
                     crafted::variant(u"FormOuter.big", {crafted::point(u"Size", 300, 100)}),
                     crafted::variant(u"FormOuter.qvga", {crafted::point(u"Size", 200, 100)})};
  for (int i = 0; i < 2000; ++i)
    source.variants.push_back(crafted::variant(u"Other" + std::u16string(1, char16_t(0x100 + i))));
  dev_.write_file("\\skins\\many.skin", skinc::compile(source));
  PropertiesImpl skin(u"\\skins\\many.skin", kScreen, kWork);
  ASSERT_TRUE(skin.is_valid());
  uint64_t before = skin.data().units_read();
  ASSERT_FALSE(skin.find_variant(u"FormNone"));
  const uint64_t search = skin.data().units_read() - before;
  before = skin.data().units_read();
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(skin.find_variant(u"FormOuter"));
    EXPECT_EQ(record_name(skin, skin.cached_variant()), u"FormOuter.qvga");
    ASSERT_TRUE(skin.find_variant(u"FormInner"));
    EXPECT_FALSE(skin.find_variant(u"FormNone"));
  }
  EXPECT_LE(skin.data().units_read() - before, 3 * search);
}

// A skin may give every control a template of a kind of its own. Once the first search has
// read each form's name, a search for a kind not searched before reads the forms whose names
// begin with it, not all forms, and chooses among them as a walk of all forms does.
TEST_F(PropertiesImplTest, ASearchReadsTheFormsOfItsKindNotAllForms) {
  quiet_log();
  skinc::Skin source = crafted::empty_skin();
  source.variants = {crafted::variant(u"FormInner", {crafted::point(u"Size", 100, 100)}),
                     crafted::variant(u"FormOuter.big", {crafted::point(u"Size", 300, 100)}),
                     crafted::variant(u"FormOuter.qvga", {crafted::point(u"Size", 200, 100)})};
  auto other = [](int i) { return u"Other" + std::u16string(1, static_cast<char16_t>(0x100 + i)); };
  for (int i = 0; i < 2000; ++i) source.variants.push_back(crafted::variant(other(i)));
  dev_.write_file("\\skins\\many.skin", skinc::compile(source));
  PropertiesImpl skin(u"\\skins\\many.skin", kScreen, kWork);
  ASSERT_TRUE(skin.is_valid());
  ASSERT_FALSE(skin.find_variant(u"FormNone"));
  const struct {
    std::function<std::u16string(int)> kind;
    std::function<std::u16string(int)> chosen;  // empty: none fits
  } lookups[] = {
      {[](int) { return u"FormOuter"; }, [](int) { return u"FormOuter.qvga"; }},
      {[](int) { return u"FormInner"; }, [](int) { return u"FormInner"; }},
      {[](int i) { return u"FormInner" + std::u16string(1, static_cast<char16_t>(0x100 + i)); }, nullptr},
      {[](int i) { return u"Kind" + std::u16string(1, static_cast<char16_t>(0x100 + i)); }, nullptr},
      {[](int i) { return u"Oth" + std::u16string(1, static_cast<char16_t>(0x100 + i)); }, nullptr},
      {other, other},
  };
  for (int i = 0; i < 200; ++i) {
    for (const auto& lookup : lookups) {
      const std::u16string kind = lookup.kind(i);
      const uint64_t before = skin.data().units_read();
      ASSERT_EQ(skin.find_variant(kind), lookup.chosen != nullptr) << i;
      EXPECT_LE(skin.data().units_read() - before, 1024u) << i;
      if (lookup.chosen) {
        EXPECT_EQ(record_name(skin, skin.cached_variant()), lookup.chosen(i)) << i;
      }
    }
  }
}

// The variant tree of basic.skinsrc in pre-order, as the compiler balances it.
const char16_t kFormMainList[] =
    u"-FormPocket.p\n"
    u"+FormMain.small Size=176 180 Devices= good_for_device\n"
    u"+FormMain.qvga Size=240 294 Devices= good_for_device\n"
    u"-FormFull\n"
    u"-FormOther\n"
    u"+FormMain.wide Size=320 214 Devices= good_for_device\n"
    u"-FormTwin.b\n"
    u"-FormTwin.a\n"
    u"-FormSmart.s\n"
    u"-FormWide.wide\n"
    u"-FormWide.narrow\n";

TEST_F(PropertiesImplTest, VariantChoice) {
  PropertiesImpl skin(install("basic"), kScreen, kWork);
  struct Case {
    const char16_t* form_kind;
    const char16_t* chosen;  // null: no variant fits
  } cases[] = {
      {u"FormMain", u"FormMain.qvga"},
      // Same size: the later one in pre-order (a before b in name, b first in pre-order).
      {u"FormTwin", u"FormTwin.a"},
      {u"FormWide", u"FormWide.wide"},
      // Measured against the screen, not the work area.
      {u"FormFull", u"FormFull"},
      {u"FormPocket", u"FormPocket.p"},
      {u"FormSmart", nullptr},
      {u"FormNone", nullptr},
      {u"formmain", nullptr},
      {u"", nullptr},
      {u"FormMain.qvga.x", nullptr},
  };
  for (const Case& c : cases) {
    const std::string label(c.form_kind, c.form_kind + std::char_traits<char16_t>::length(c.form_kind));
    EXPECT_EQ(skin.find_variant(c.form_kind), c.chosen != nullptr) << label;
    if (c.chosen) {
      EXPECT_EQ(record_name(skin, skin.cached_variant()), c.chosen) << label;
    }
  }
  ASSERT_TRUE(skin.find_variant(u"FormMain"));
  EXPECT_EQ(skin.forms_list(), kFormMainList);
  ASSERT_TRUE(skin.find_variant(u"FormSmart") == false);
  EXPECT_NE(skin.forms_list().find(u"+FormSmart.s Size=10 10 Devices=S\n"), std::u16string::npos)
      << "a variant for another device gets no good_for_device";
}

class SmartphoneSkinTest : public SkinFixture {
 protected:
  SmartphoneSkinTest() : SkinFixture("platform=SmartPhone\nscreen=176x220\n") {}
};

TEST_F(SmartphoneSkinTest, DevicesFollowTheDeviceKind) {
  PropertiesImpl skin(install("basic"), {240, 320}, {240, 294});
  EXPECT_TRUE(skin.find_variant(u"FormSmart"));
  EXPECT_FALSE(skin.find_variant(u"FormPocket"));
  EXPECT_NE(skin.forms_list().find(u"+FormPocket.p Size=10 10 Devices=P\n"), std::u16string::npos);
  EXPECT_TRUE(fits_platform(u"S", true));
  EXPECT_TRUE(fits_platform(u"PS", true));
  EXPECT_TRUE(fits_platform(u"", true));
  EXPECT_FALSE(fits_platform(u"P", true));
  EXPECT_FALSE(fits_platform(u"S", false));
}

TEST_F(PropertiesImplTest, OneEntryCachesFollowAlternatingLookups) {
  PropertiesImpl skin(install("basic"), kScreen, kWork);
  std::u16string caption;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(skin.find_control(u"FormMain", u"btnOk"));
    ASSERT_TRUE(skin.get_string(skin.cached_control(), u"Caption", caption));
    EXPECT_EQ(caption, u"OK");
    ASSERT_TRUE(skin.find_control(u"FormMain", u"frmTop"));
    ASSERT_TRUE(skin.get_string(skin.cached_control(), u"Caption", caption));
    EXPECT_EQ(caption, u"Top");
    // Another form kind: a new variant, and the control cache starts afresh.
    ASSERT_TRUE(skin.find_variant(u"FormTwin"));
    int32_t tag = 0;
    EXPECT_TRUE(skin.get_integer(skin.cached_variant(), u"Tag", tag));
    EXPECT_EQ(tag, 1);
    EXPECT_EQ(skin.cached_control(), 0u);
    EXPECT_FALSE(skin.find_control(u"FormTwin", u"frmTop"));
    ASSERT_TRUE(skin.find_kind(u"Button"));
    const uint32_t button = skin.cached_kind();
    EXPECT_TRUE(skin.find_kind(u"Empty"));
    EXPECT_NE(skin.cached_kind(), button);
    EXPECT_FALSE(skin.find_kind(u"Butto"));
    EXPECT_EQ(skin.cached_kind(), 0u);
    EXPECT_FALSE(skin.find_kind(u""));
  }
  // The control list of the chosen variant, in source order; beyond it an empty entry.
  const uint32_t main = skin.find_form(u"FormMain");
  ASSERT_EQ(skin.control_count(main), 2u);
  EXPECT_EQ(skin.control_at(main, 0), (std::pair<std::u16string, std::u16string>{u"btnOk", u"Auto.Button"}));
  EXPECT_EQ(skin.control_at(main, 1), (std::pair<std::u16string, std::u16string>{u"frmTop", u"Auto.Frame"}));
  EXPECT_EQ(skin.control_at(main, 2), (std::pair<std::u16string, std::u16string>{}));
  EXPECT_EQ(skin.control_count(skin.find_form(u"FormOther")), 0u);
  // An empty kind name yields no record and no report.
  EXPECT_EQ(skin.find_record(u"", u""), 0u);
}

TEST_F(PropertiesImplTest, ReportsEndTheProcessWithTheirLine) {
  const std::u16string path = install("basic");
  struct Case {
    const char* name;
    std::function<void()> lookup;
    std::u16string line;
  } cases[] = {
      {"no skin",
       [] {
         PropertiesImpl skin(u"\\skins\\none.skin", kScreen, kWork);
         skin.find_record(u"FormMain", u"btnOk");
       },
       u"Gluck: Skin file {\\skins\\none.skin} was invalid, but no check_version performed @ report_no_skin\n"},
      {"no kind",
       [&] {
         PropertiesImpl skin(path, kScreen, kWork);
         skin.find_record(u"", u"Nope");
       },
       u"Gluck: Skin file {\\skins\\basic.skin} has no kind {Nope} @ report_no_kind\n"},
      {"no control",
       [&] {
         PropertiesImpl skin(path, kScreen, kWork);
         skin.find_record(u"FormMain", u"btnNone");
       },
       u"Gluck: Skin file {\\skins\\basic.skin} form {FormMain} has no control {btnNone} @ report_no_control\n"},
      {"after a caught fault",
       [&] {
         PropertiesImpl skin(path, kScreen, kWork);
         catch_skin_fault([&] { skin.find_record(u"", u"Nope"); });
         skin.find_record(u"FormMain", u"btnNone");
       },
       u"Gluck: Skin file {\\skins\\basic.skin} form {FormMain} has no control {btnNone} @ report_no_control\n"},
      {"no control without a variant",
       [&] {
         PropertiesImpl skin(path, kScreen, kWork);
         skin.find_record(u"FormSmart", u"btnOk");
       },
       u"Gluck: Skin file {\\skins\\basic.skin} form {FormSmart} has no control {btnOk} @ report_no_control\n"},
      {"no form",
       [&] {
         PropertiesImpl skin(path, kScreen, kWork);
         skin.find_form(u"FormMain");
         skin.find_form(u"FormSmart");
       },
       u"Gluck: Skin file {\\skins\\basic.skin} has no form {FormSmart} for workarea_size=240 294. list of all "
       u"forms:\n-FormPocket.p\n-FormMain.small\n-FormMain.qvga\n-FormFull\n-FormOther\n-FormMain.wide\n"
       u"-FormTwin.b\n-FormTwin.a\n+FormSmart.s Size=10 10 Devices=S\n-FormWide.wide\n-FormWide.narrow\n"
       u" @ report_no_form\n"},
  };
  for (Case& c : cases) {
    auto child = halvane_testing::run_in_child([&]() -> int {
      c.lookup();
      return 0;
    });
    EXPECT_EQ(child.exit_code, 3) << c.name;
    const std::string log = this->log();
    const std::string expected = skin_test::utf16_file(c.line).substr(2);
    ASSERT_GE(log.size(), expected.size()) << c.name;
    EXPECT_EQ(log.substr(log.size() - expected.size()), expected) << c.name;
  }
}

// Under catch_skin_fault a missing record ends the build, not the process: the answer is its
// report, in the words the process would end with, and nothing after the fault runs. Look-ups
// that find their records raise nothing; a nested catch keeps the fault to itself.
TEST_F(PropertiesImplTest, ACaughtSkinFaultEndsTheBuildWithItsReport) {
  PropertiesImpl skin(install("basic"), kScreen, kWork);
  bool went_on = false;
  EXPECT_EQ(catch_skin_fault([&] {
              EXPECT_NE(skin.find_record(u"FormMain", u"btnOk"), 0u);
              skin.find_record(u"FormMain", u"btnNone");
              went_on = true;
            }),
            u"Skin file {\\skins\\basic.skin} form {FormMain} has no control {btnNone}");
  EXPECT_FALSE(went_on);
  EXPECT_EQ(catch_skin_fault([&] { skin.find_form(u"FormMain"); }), u"");

  std::u16string inner;
  EXPECT_EQ(catch_skin_fault([&] { inner = catch_skin_fault([&] { skin.find_record(u"", u"Nope"); }); }), u"");
  EXPECT_EQ(inner, u"Skin file {\\skins\\basic.skin} has no kind {Nope}");

  PropertiesImpl none(u"\\skins\\none.skin", kScreen, kWork);
  EXPECT_EQ(catch_skin_fault([&] { none.find_form(u"FormMain"); }),
            u"Skin file {\\skins\\none.skin} was invalid, but no check_version performed");
}

}  // namespace
