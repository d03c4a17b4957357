#include "support/PictureTestFiles.h"

#include <base/gfx/PictureCache.h>
#include <base/gfx/PictureHandle.h>
#include <base/gfx/PictureLoading.h>
#include <base/gfx/PictureRep.h>
#include <base/io/MemoryInputStream.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace picture_test;

namespace {

const char* const kDeviceConf = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n";
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;

// The mask pictures: white opaque left half, black clear right half.
Pixels half_mask(int width, int height) {
  Pixels p = solid(width, height, kWhite);
  for (int y = 0; y < height; ++y)
    for (int x = width / 2; x < width; ++x) p.at(x, y) = kBlack;
  return p;
}

class PictureLoadingTest : public testing::Test {
 protected:
  PictureLoadingTest() : device_(kDeviceConf) {}
  void skin(const std::vector<std::pair<std::string, std::string>>& entries) {
    device_.write_file("\\skin\\a.skin", zip(entries));
  }
  void beside(const std::string& name, const std::string& bytes) { device_.write_file("\\skin\\" + name, bytes); }
  PictureHandle load(const std::u16string& name, int scale = 1) {
    return PictureHandle(u"\\skin\\a.skin", name, false, scale);
  }

  halvane_testing::TempDevice device_;
};

uint32_t first_pixel(const PictureHandle& picture) {
  Pixels p = read_bitmap(picture.rep()->image());
  return p.rgb.empty() ? 0xDEAD : p.at(0, 0);
}

TEST_F(PictureLoadingTest, ArchiveGifWithBlackAndWhiteBmpMask) {
  skin({{"btnOK.gif", gif(solid(6, 4, kRed))},
        {"btnOK_1.bmp", bmp(half_mask(6, 4))},
        {"btnOK_8.bmp", bmp(solid(6, 4, kWhite))}});
  PictureHandle button = load(u"btnOK");
  PictureRep* rep = button.rep();
  ASSERT_TRUE(rep->is_loaded());
  EXPECT_EQ(rep->width(), 6);
  EXPECT_EQ(rep->height(), 4);
  EXPECT_EQ(first_pixel(button), kRed);
  EXPECT_FALSE(rep->alpha());
  const Pixels mask = read_bitmap(rep->mask());
  EXPECT_EQ(mask.at(0, 0), kWhite);
  EXPECT_EQ(mask.at(5, 3), kBlack);
}

TEST_F(PictureLoadingTest, AlphaMaskWhenThereIsNoBlackAndWhiteOne) {
  skin({{"glow.bmp", bmp(solid(4, 4, kBlue))}});
  beside("glow_8.gif", gif(solid(4, 4, 0x808080)));
  PictureHandle glow = load(u"glow");
  ASSERT_TRUE(glow.rep()->is_loaded());
  EXPECT_TRUE(glow.rep()->alpha());
  EXPECT_EQ(read_bitmap(glow.rep()->mask()).at(2, 2), 0x808080u);
}

TEST(PictureMaskDepthTest, AlphaMasksAre24BitsInTheArchiveAndTheScreensBeside) {
  halvane_testing::TempDevice device("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n");
  device.write_file("\\skin\\a.skin", zip({{"inside.gif", gif(solid(4, 4, kRed))},
                                           {"inside_8.gif", gif(solid(4, 4, kWhite))},
                                           {"beside.gif", gif(solid(4, 4, kRed))}}));
  device.write_file("\\skin\\beside_8.gif", gif(solid(4, 4, kWhite)));
  for (const auto& [name, mask_bits] : {std::pair{u"inside", 24}, std::pair{u"beside", 16}}) {
    PictureHandle picture(u"\\skin\\a.skin", name, false);
    ASSERT_TRUE(picture.rep()->alpha());
    BITMAP image{}, mask{};
    GetObject(picture.rep()->image(), sizeof image, &image);
    GetObject(picture.rep()->mask(), sizeof mask, &mask);
    EXPECT_EQ(image.bmBitsPixel, 16);
    EXPECT_EQ(mask.bmBitsPixel, mask_bits);
  }
}

TEST_F(PictureLoadingTest, SearchOrderOfArchiveEntriesAndFiles) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::pair<std::string, std::string>> files;
    uint32_t expected;  // 0xDEAD: no picture
  } cases[] = {
      {"png before bmp beside",
       {},
       {{"logo.png", png(solid(2, 2, kRed))}, {"logo.bmp", bmp(solid(2, 2, kGreen))}},
       kRed},
      {"archive bmp before files",
       {{"logo.bmp", bmp(solid(2, 2, kBlue))}},
       {{"logo.png", png(solid(2, 2, kRed))}},
       kBlue},
      {"archive gif before bmp",
       {{"logo.gif", gif(solid(2, 2, kGreen))}, {"logo.bmp", bmp(solid(2, 2, kBlue))}},
       {},
       kGreen},
      {"bmp before gif beside",
       {},
       {{"logo.gif", gif(solid(2, 2, kRed))}, {"logo.bmp", bmp(solid(2, 2, kBlue))}},
       kBlue},
      {"gif beside", {}, {{"logo.gif", gif(solid(2, 2, kGreen))}}, kGreen},
      {"corrupt archive gif ends the search",
       {{"logo.gif", "GIF89a garbage"}},
       {{"logo.png", png(solid(2, 2, kRed))}},
       0xDEAD},
      {"undecodable png beside moves on",
       {},
       {{"logo.png", "\x89PNG\r\n\x1a\n"}, {"logo.gif", gif(solid(2, 2, kBlue))}},
       kBlue},
      {"nothing", {}, {}, 0xDEAD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    halvane_testing::TempDevice device(kDeviceConf);
    device.write_file("\\skin\\a.skin", zip(c.entries));
    for (const auto& [name, bytes] : c.files) device.write_file("\\skin\\" + name, bytes);
    PictureHandle logo(u"\\skin\\a.skin", u"logo", false);
    EXPECT_EQ(first_pixel(logo), c.expected);
    EXPECT_EQ(logo.rep()->is_loaded(), c.expected != 0xDEAD);
  }
}

std::string data_file(const std::string& name) {
  std::ifstream file(std::string(HALVANE_TEST_DATA) + "/pictures/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(PictureLoadingTest, PngFilesWholeOrCut) {
  const Pixels picture = traced_picture(13, 11);
  for (bool interlace : {false, true}) {
    SCOPED_TRACE(interlace ? "interlaced" : "plain");
    const std::string whole = png(picture, interlace);
    // Everything after the image data (the IEND chunk) may go; a byte of the data may not.
    const size_t image_end = whole.size() - 12;
    struct Case {
      std::string bytes;
      bool loads;
    } cases[] = {{whole, true}, {whole.substr(0, image_end), true}, {whole.substr(0, image_end - 9), false}};
    for (const Case& c : cases) {
      HBITMAP bitmap = nullptr;
      Status why;
      device_.write_file("\\skin\\cut.png", c.bytes);
      EXPECT_TRUE(load_png(u"cut.png", u"\\skin\\", bitmap, why));
      ASSERT_EQ(bitmap != nullptr, c.loads) << c.bytes.size();
      EXPECT_EQ(why.ok(), c.loads) << c.bytes.size();
      if (bitmap) {
        EXPECT_EQ(read_bitmap(bitmap).rgb, picture.rgb);
        DeleteObject(bitmap);
      }
    }
  }
}

TEST_F(PictureLoadingTest, JpegBesideTheSkin) {
  // 16 x 8, grey 0x20 on the left half and 0xE0 on the right, written by stb_image_write at
  // quality 95.
  beside("photo.jpg", data_file("halves.jpg"));
  skin({});
  PictureHandle photo = load(u"photo");
  ASSERT_TRUE(photo.rep()->is_loaded());
  EXPECT_EQ(photo.size(), (Point{16, 8}));
  const Pixels pixels = read_bitmap(photo.rep()->image());
  EXPECT_NEAR(static_cast<int>(pixels.at(2, 4) & 0xFF), 0x20, 8);
  EXPECT_NEAR(static_cast<int>(pixels.at(13, 4) & 0xFF), 0xE0, 8);
}

TEST_F(PictureLoadingTest, PictureDrawnForTheScaleWinsOverStretching) {
  skin({{"bg.bmp", bmp(solid(5, 3, kRed))}});
  {
    PictureHandle stretched = load(u"bg", 2);
    ASSERT_TRUE(stretched.rep()->is_loaded());
    EXPECT_EQ(stretched.rep()->width(), 5);
    const Pixels image = read_bitmap(stretched.rep()->image());
    EXPECT_EQ(image.width, 10);
    EXPECT_EQ(image.height, 6);
    EXPECT_EQ(image.at(9, 5), kRed);
  }
  beside("bg_x2.png", png(solid(7, 7, kGreen)));
  beside("bg_x2_1.bmp", bmp(solid(7, 7, kWhite)));
  PictureHandle drawn = load(u"bg", 2);
  EXPECT_EQ(drawn.rep()->width(), 7);
  EXPECT_EQ(read_bitmap(drawn.rep()->image()).width, 7);
  EXPECT_EQ(first_pixel(drawn), kGreen);
  EXPECT_NE(drawn.rep()->mask(), nullptr);
}

TEST_F(PictureLoadingTest, AFileWithAnExtensionIsTriedFirst) {
  beside("pic.png", png(solid(2, 2, kRed)));
  beside("pic.gif", gif(solid(3, 3, kBlue)));
  beside("pic_1.bmp", bmp(solid(3, 3, kWhite)));
  PictureHandle named(u"\\skin\\pic.gif", false, 1);
  EXPECT_EQ(first_pixel(named), kBlue);
  EXPECT_NE(named.rep()->mask(), nullptr);
  // A file that is missing falls back to the search for its name.
  PictureHandle missing(u"\\skin\\pic.jpg", false, 1);
  EXPECT_EQ(first_pixel(missing), kRed);
}

// A bound on the picture's size: every reader turns down, at its header, a picture declared wider
// or higher than the bound, wherever it lies and whatever its format, so that the search goes on
// as for a file that does not decode (or ends, for an archive entry). Exactly the bound loads.
TEST_F(PictureLoadingTest, APictureLargerThanItsBoundIsTurnedDownByEveryReader) {
  const Point bound{16, 8};
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::pair<std::string, std::string>> files;
    bool loads;
    Point bound{16, 8};
  } cases[] = {
      {"PNG beside", {}, {{"p.png", png(solid(16, 8, kRed))}}, true},
      {"PNG beside, a column more", {}, {{"p.png", png(solid(17, 8, kRed))}}, false},
      {"BMP beside, a row more", {}, {{"p.bmp", bmp(solid(16, 9, kRed))}}, false},
      {"GIF beside, a column more", {}, {{"p.gif", gif(solid(17, 8, kRed))}}, false},
      // 16 x 8: see JpegBesideTheSkin.
      {"JPEG beside", {}, {{"p.jpg", data_file("halves.jpg")}}, true},
      {"JPEG beside, too", {}, {{"p.jpg", data_file("halves.jpg")}}, false, Point{16, 7}},
      {"GIF entry", {{"p.gif", gif(solid(16, 8, kRed))}}, {}, true},
      {"GIF entry, a row more", {{"p.gif", gif(solid(16, 9, kRed))}}, {{"p.png", png(solid(2, 2, kRed))}}, false},
      {"BMP entry, a column more", {{"p.bmp", bmp(solid(17, 8, kRed))}}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    halvane_testing::TempDevice device(kDeviceConf);
    for (const auto& [name, bytes] : c.files) device.write_file("\\skin\\" + name, bytes);
    ZipReader archive(std::make_unique<MemoryInputStream>(zip(c.entries)));
    HBITMAP bitmap = nullptr;
    Status why;
    load_image(u"p", u"\\skin\\", archive, 0, bitmap, why, c.bound);
    EXPECT_EQ(bitmap != nullptr, c.loads);
    if (bitmap) DeleteObject(bitmap);
  }
  // The own BMP reader of archive entries too.
  for (const int width : {16, 17}) {
    ZipReader archive(std::make_unique<MemoryInputStream>(zip({{"p.bmp", bmp(solid(width, 8, kRed))}})));
    HBITMAP bitmap = nullptr;
    load_zipped_image(archive, u"p.bmp", bitmap, bound);
    EXPECT_EQ(bitmap != nullptr, width == 16) << width;
    if (bitmap) DeleteObject(bitmap);
  }
  // A picture file within the bound whose mask is not: the picture, drawn without the mask.
  beside("m.gif", gif(solid(16, 8, kRed)));
  beside("m_1.gif", gif(solid(16, 9, kWhite)));
  PictureHandle bounded(u"\\skin\\m.gif", false, 1, bound);
  EXPECT_EQ(first_pixel(bounded), kRed);
  EXPECT_EQ(bounded.rep()->mask(), nullptr);
  PictureHandle unbounded(u"\\skin\\m.gif", false, 1);
  EXPECT_NE(unbounded.rep()->mask(), nullptr);
}

std::string with_u32(std::string bytes, size_t at, uint32_t value) {
  std::string le;
  put32(le, value);
  return bytes.replace(at, 4, le);
}

std::string with_u16(std::string bytes, size_t at, uint32_t value) {
  std::string le;
  put16(le, value);
  return bytes.replace(at, 2, le);
}

TEST_F(PictureLoadingTest, OwnBmpReaderReadsEveryDepthItAccepts) {
  Pixels picture = solid(5, 3, 0);
  std::vector<uint8_t> indices;
  const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // Full tables for the depths, as the colours-used count is 0 there.
  std::vector<uint32_t> palette16 = palette, palette256 = palette;
  palette16.resize(16, 0x123456);
  palette256.resize(256, 0x123456);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      indices.push_back(static_cast<uint8_t>((x + y) % 4));
      picture.at(x, y) = palette[(x + y) % 4];
    }
  Pixels two_colours = picture;
  std::vector<uint8_t> bits1;
  for (uint8_t i : indices) bits1.push_back(i == 1 ? 1 : 0);
  for (size_t i = 0; i < indices.size(); ++i) two_colours.rgb[i] = bits1[i] ? 0xFF0000 : 0;
  // 8 bits with a colours-used count of 4 and a gap before the pixels.
  std::string gap = bmp(picture, 8, palette, indices, 4);
  gap.insert(14 + 40 + 16, "gap!gap!");
  gap[10] = static_cast<char>(14 + 40 + 16 + 8);
  struct Case {
    const char* name;
    std::string bytes;
    Pixels expected;
  } cases[] = {
      {"24 bits", bmp(picture, 24), picture},
      {"32 bits", bmp(picture, 32), picture},
      {"8 bits", bmp(picture, 8, palette256, indices), picture},
      {"4 bits", bmp(picture, 4, palette16, indices), picture},
      {"1 bit", bmp(two_colours, 1, {0x000000, 0xFF0000}, bits1), two_colours},
      {"colours used and offset", gap, picture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZipReader archive(std::make_unique<MemoryInputStream>(zip({{"p.bmp", c.bytes}})));
    HBITMAP bitmap = nullptr;
    load_zipped_image(archive, u"p.bmp", bitmap);
    ASSERT_NE(bitmap, nullptr);
    const Pixels read = read_bitmap(bitmap);
    EXPECT_EQ(read.width, c.expected.width);
    EXPECT_EQ(read.rgb, c.expected.rgb);
    DeleteObject(bitmap);
  }

  const std::string good = bmp(picture, 24);
  // One bit a pixel, every row there: 2 MB for 4096 x 4096 pixels, the most the system decoder
  // takes, and for one column more.
  auto bits1_of = [&](uint32_t width, uint32_t height) {
    std::string bytes = with_u32(with_u32(bmp(two_colours, 1, {0x000000, 0xFF0000}, bits1), 18, width), 22, height);
    bytes.resize(14 + 40 + 8 + size_t{(width + 31) / 32 * 4} * height, '\0');
    return bytes;
  };
  {
    ZipReader archive(std::make_unique<MemoryInputStream>(zip({{"p.bmp", bits1_of(4096, 4096)}})));
    HBITMAP bitmap = nullptr;
    load_zipped_image(archive, u"p.bmp", bitmap);
    EXPECT_NE(bitmap, nullptr);
    if (bitmap) DeleteObject(bitmap);
  }
  const std::pair<const char*, std::string> refused[] = {
      {"more than 4096 x 4096 pixels", bits1_of(4097, 4096)},
      {"colours used beyond the depth", with_u32(bmp(two_colours, 1, {0x000000, 0xFF0000}, bits1), 46, 3)},
      {"top-down", with_u32(good, 22, static_cast<uint32_t>(-3))},
      {"cut pixels", good.substr(0, good.size() - 1)},
      {"cut colour table", bmp(picture, 8, palette256, indices).substr(0, 14 + 40 + 100)},
      {"compressed", with_u32(good, 30, 1)},
      {"16 bits", with_u16(good, 28, 16)},
      {"two planes", with_u16(good, 26, 2)},
      {"wider than the limit", with_u32(good, 18, 10001)},
  };
  for (const auto& [name, bytes] : refused) {
    SCOPED_TRACE(name);
    ZipReader archive(std::make_unique<MemoryInputStream>(zip({{"p.bmp", bytes}})));
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    load_zipped_image(archive, u"p.bmp", bitmap);
    EXPECT_EQ(bitmap, nullptr);
  }
}

// Every malformed picture, as an archive entry and as a file beside the skin, loads as an empty
// picture of size 0 x 0; nothing else of the search finds it.
TEST_F(PictureLoadingTest, MalformedPicturesLoadEmpty) {
  const std::string good_bmp = bmp(solid(4, 4, kRed));
  const std::string good_gif = gif(solid(4, 4, kRed));
  const std::string good_png = png(traced_picture(16, 16));
  const std::vector<std::pair<const char*, std::string>> bmps = {
      {"truncated header", good_bmp.substr(0, 30)},
      {"truncated pixels", good_bmp.substr(0, good_bmp.size() - 5)},
      {"huge width", with_u32(good_bmp, 18, 0x7FFFFFFF)},
      {"huge height", with_u32(good_bmp, 22, 100000)},
      {"zero width", with_u32(good_bmp, 18, 0)},
      {"negative width", with_u32(good_bmp, 18, 0xFFFFFFF0u)},
      {"header size", with_u32(good_bmp, 14, 12)},
      {"compressed", with_u32(good_bmp, 30, 1)},
      {"bits per pixel", with_u16(good_bmp, 28, 7)},
      {"offset beyond the end", with_u32(good_bmp, 10, 0x7FFFFFF0)},
      {"offset inside the header", with_u32(good_bmp, 10, 20)},
      {"garbage", std::string(200, '\x5A')},
      {"empty", ""},
  };
  const std::vector<std::pair<const char*, std::string>> gifs = {
      {"truncated", good_gif.substr(0, good_gif.size() / 2)},
      {"huge", with_u16(with_u16(good_gif, 6, 0xFFFF), 8, 0xFFFF)},
      {"bad signature", "GIF00a" + good_gif.substr(6)},
      {"garbage", std::string(100, '\x01')},
  };
  const std::vector<std::pair<const char*, std::string>> pngs = {
      {"truncated", good_png.substr(0, good_png.size() - 30)},
      {"huge", with_u32(with_u32(good_png, 16, 0x0000FFFFu), 20, 0x0000FFFFu)},
      {"bad header", good_png.substr(0, 8) + "garbage garbage garbage garbage"},
      {"garbage", std::string(64, '\xEE')},
  };
  struct Where {
    const char* extension;
    bool in_archive;
    const std::vector<std::pair<const char*, std::string>>* pictures;
  } places[] = {{"bmp", true, &bmps},  {"gif", true, &gifs},  {"bmp", false, &bmps},
                {"gif", false, &gifs}, {"png", false, &pngs}, {"jpg", false, &gifs}};
  for (const Where& where : places) {
    for (const auto& [what, bytes] : *where.pictures) {
      SCOPED_TRACE(std::string(where.extension) + (where.in_archive ? " entry: " : " file: ") + what);
      halvane_testing::TempDevice device(kDeviceConf);
      const std::string file = std::string("bad.") + where.extension;
      if (where.in_archive) {
        device.write_file("\\skin\\a.skin", zip({{file, bytes}}));
      } else {
        device.write_file("\\skin\\a.skin", zip({}));
        device.write_file("\\skin\\" + file, bytes);
      }
      PictureHandle bad(u"\\skin\\a.skin", u"bad", false);
      EXPECT_FALSE(bad.rep()->is_loaded());
      EXPECT_EQ(bad.size(), (Point{0, 0}));
      EXPECT_EQ(bad.rep()->width(), 0);
    }
  }
}

}  // namespace

namespace {

// A 4 x 4 GIF whose blocks are all there but whose image data is the clear code followed at once
// by the end code (2-bit pixels: 3-bit codes 4 and 5, packed from the low bit as 0x2C): the
// decoder finds the data ending before the first pixel.
std::string gif_ending_too_soon() {
  std::string out = "GIF89a";
  out += std::string{4, 0, 4, 0, static_cast<char>(0x80), 0, 0};  // screen, a table of 2 colours
  out += std::string{static_cast<char>(0xFF), 0, 0, 0, 0, static_cast<char>(0xFF)};
  out += std::string{0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0};  // image descriptor, no local table
  out += std::string{2, 1, 0x2C, 0, 0x3B};              // code size, one data block, end, trailer
  return out;
}

}  // namespace

// What the load checks of a GIF without decoding it: every block there, in the order a picture
// needs, within the decoder's limits.
TEST(GifCheckTest, WholeGifsPassAndEveryCutOrBrokenOneFails) {
  const std::string good = gif(solid(6, 4, kRed));
  int32_t width = 0, height = 0;
  auto whole = [&](const std::string& bytes) {
    return gif_looks_whole(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), width, height);
  };
  ASSERT_TRUE(whole(good));
  EXPECT_EQ(width, 6);
  EXPECT_EQ(height, 4);
  // The trailer is never read: all before it is the picture.
  for (size_t cut = 0; cut + 1 < good.size(); ++cut) EXPECT_FALSE(whole(good.substr(0, cut))) << cut;
  EXPECT_TRUE(whole(gif_ending_too_soon()));
  const std::string broken[] = {
      "GIF00a" + good.substr(6),
      with_u16(good, 6, 0),
      with_u16(with_u16(good, 6, 10001), 8, 1),
      with_u16(with_u16(good, 6, 4096), 8, 4097),
      gif_ending_too_soon().replace(13 + 6 + 5, 2, std::string{5, 0}),  // frame wider than the screen
      gif_ending_too_soon().replace(13 + 6 + 10, 1, std::string{9}),    // code size beyond 8 bits
      gif_ending_too_soon().replace(13 + 6, 1, std::string{0x3B}),      // the trailer before any image
  };
  for (const std::string& bytes : broken) EXPECT_FALSE(whole(bytes)) << &bytes - broken;
}

// A skin picture that is a GIF entry with a "_1" mask entry is checked when it is made and
// decoded from the bytes read then, when it is first used: the file may be gone by that time.
TEST_F(PictureLoadingTest, GifSkinPicturesDecodeWhenFirstUsed) {
  skin({{"btnOK.gif", gif(solid(6, 4, kRed))}, {"btnOK_1.gif", gif(half_mask(6, 4))}});
  PictureHandle button = load(u"btnOK");
  ASSERT_TRUE(button.rep()->is_loaded());
  EXPECT_EQ(button.size(), (Point{6, 4}));
  device_.write_file("\\skin\\a.skin", "gone");
  EXPECT_EQ(first_pixel(button), kRed);
  EXPECT_FALSE(button.rep()->alpha());
  const Pixels mask = read_bitmap(button.rep()->mask());
  EXPECT_EQ(mask.at(0, 0), kWhite);
  EXPECT_EQ(mask.at(5, 3), kBlack);
}

// Bytes decoded again give a bitmap of their own with the same pixels, whatever became of the
// first; other bytes, or another depth, give their own picture.
TEST_F(PictureLoadingTest, EveryDecodeOfTheSameBytesGivesABitmapOfItsOwn) {
  const Pixels picture = traced_picture(5, 3);
  const std::string bytes = gif(picture), other = gif(solid(5, 3, kGreen));
  HBITMAP first = nullptr, again = nullptr, third = nullptr, different = nullptr, deeper = nullptr;
  ASSERT_TRUE(decode_image_bytes(bytes, 0, first));
  ASSERT_TRUE(decode_image_bytes(bytes, 0, again));
  ASSERT_NE(first, again);
  EXPECT_EQ(read_bitmap(again).rgb, picture.rgb);
  // What the caller does to its bitmap stays its own.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, first);
  SetPixel(dc, 0, 0, RGB(1, 2, 3));
  SelectObject(dc, previous);
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(first));
  ASSERT_TRUE(decode_image_bytes(bytes, 0, third));
  EXPECT_EQ(read_bitmap(third).rgb, picture.rgb);
  EXPECT_EQ(read_bitmap(again).rgb, picture.rgb);
  ASSERT_TRUE(decode_image_bytes(other, 0, different));
  EXPECT_EQ(read_bitmap(different).rgb, solid(5, 3, kGreen).rgb);
  ASSERT_TRUE(decode_image_bytes(bytes, 24, deeper));
  BITMAP shape{};
  ASSERT_NE(GetObject(deeper, sizeof shape, &shape), 0);
  EXPECT_EQ(shape.bmBitsPixel, 24);
  EXPECT_EQ(read_bitmap(deeper).rgb, picture.rgb);
  for (HBITMAP bitmap : {again, third, different, deeper}) EXPECT_TRUE(DeleteObject(bitmap));
}

// Where the check passed what the decoder then refuses, the picture is what the whole search
// finds at that time, as a load that decoded at once would have found it: here nothing, since a
// GIF entry that does not decode ends the search.
TEST_F(PictureLoadingTest, AGifThatPassedTheCheckButDoesNotDecodeIsSearchedAgain) {
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    skin({{"late.gif", gif_ending_too_soon()}, {"late_1.gif", gif(solid(4, 4, kWhite))}});
    beside("late.png", png(traced_picture(4, 4)));
    PictureHandle late = load(u"late", scale);
    ASSERT_TRUE(late.rep()->is_loaded());
    EXPECT_EQ(late.rep()->image(), nullptr);
    EXPECT_FALSE(late.rep()->is_loaded());
    EXPECT_EQ(late.rep()->width(), 0);
    EXPECT_EQ(late.rep()->mask(), nullptr);
  }
  // The drawing made for the scale does not decode: the picture is the plain one stretched.
  skin({{"big_x2.gif", gif_ending_too_soon()},
        {"big_x2_1.gif", gif(solid(4, 4, kWhite))},
        {"big.gif", gif(solid(3, 2, kGreen))},
        {"big_1.gif", gif(solid(3, 2, kWhite))}});
  PictureHandle big = load(u"big", 2);
  EXPECT_EQ(big.rep()->width(), 4);
  EXPECT_EQ(first_pixel(big), kGreen);
  EXPECT_EQ(big.rep()->width(), 3);
  EXPECT_EQ(read_bitmap(big.rep()->image()).width, 6);
}
