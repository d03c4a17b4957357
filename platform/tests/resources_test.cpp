// Module resources: pictures packed from a module's res/ folder at build time, loaded by number
// from a library (also one loaded only as a data file) and from the program itself.
//
// The fixture library's res/ holds icon_116.png (16 x 16: red left half, blue right half, a
// transparent 4 x 4 corner at the top left), bitmap_115.png (32 x 16: white, then yellow) and
// typed.txt ("CEUX" "HI_RES_AWARE" 1, "Sample" "Pair" 258 65535); the test program's own icon
// 116 is 8 x 8 green.
#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "kernel/resources.h"

using halvane_testing::DibTarget;
using halvane_testing::TempDevice;

namespace {

// Colours are 0xRRGGBB, the form in which DibTarget::at is compared, so a drawn point can be
// checked for an exact match.
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kWhite = 0xFFFFFF, kYellow = 0xFFFF00;
const char* const k32BitDevice = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=32\nos_major=4\n";

// Takes a host path, not a device path. Binary mode keeps the bytes as they are, and a file that
// cannot be opened gives an empty string.
std::string read_host(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

SIZE bitmap_size(HBITMAP bitmap) {
  BITMAP b{};
  // A failed call gives 0 x 0, so a caller's size check fails instead of reading an unfilled
  // record.
  if (!GetObjectW(bitmap, sizeof b, &b)) return SIZE{0, 0};
  return SIZE{b.bmWidth, b.bmHeight};
}

SIZE icon_size(HICON icon) {
  ICONINFO info{};
  // GetIconInfo hands out two bitmaps that belong to the caller. The colour bitmap is measured
  // before both are deleted; without the deletes each call would leak a pair.
  if (!GetIconInfo(icon, &info)) return SIZE{0, 0};
  SIZE s = bitmap_size(info.hbmColor);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return s;
}

// Draws the icon at its own size over green and reads the given points.
std::vector<uint32_t> draw_icon(HICON icon, int side, std::initializer_list<POINT> points) {
  DibTarget target(side, side, kGreen);
  // Width and height 0 without DI_DEFAULTSIZE mean the icon's own size. The green underneath shows
  // wherever the icon is transparent, so kGreen in a result means "not painted".
  EXPECT_TRUE(DrawIconEx(target.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  std::vector<uint32_t> out;
  for (POINT p : points) out.push_back(target.at(p.x, p.y));
  return out;
}

TEST(ModuleResources, IconsAndBitmapsLoadByNumberFromALibraryEvenAsADataFile) {
  TempDevice dev(k32BitDevice);
  std::filesystem::copy_file(HALVANE_TEST_EXPORTS, dev.host_path("\\Windows\\Pictures.dll"));
  ::unsetenv("HALVANE_TEST_EXPORTS_RAN");
  HMODULE data = LoadLibraryExW(u"\\Windows\\Pictures.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr);
  HMODULE loaded = nullptr;
  // Pass 0 uses the data-file handle and pass 1 a normal load of the same file, with the same
  // checks for both. The data handle stays open during pass 1, and both are freed after the loop.
  for (int pass = 0; pass < 2; ++pass) {
    HMODULE module = pass == 0 ? data : (loaded = LoadLibraryW(u"\\Windows\\Pictures.dll"));
    ASSERT_NE(module, nullptr);
    SCOPED_TRACE(pass == 0 ? "data file" : "loaded");

    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(116));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon_size(icon).cx, 16);
    // The points sit on the edges: (3,3) is the last pixel of the clear corner and (4,4) the first
    // opaque one, while column 7 is the last red one and column 8 the first blue one.
    EXPECT_EQ(draw_icon(icon, 16, {{0, 0}, {3, 3}, {4, 4}, {7, 0}, {8, 15}, {15, 15}}),
              (std::vector<uint32_t>{kGreen, kGreen, kRed, kRed, kBlue, kBlue}));
    DestroyIcon(icon);

    // Stretched to the size asked for: the clear corner is now 8 x 8.
    auto big = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(116), IMAGE_ICON, 32, 32, 0));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(icon_size(big).cx, 32);
    // Every edge doubles: the clear corner ends at 7, red runs to column 15 and blue starts at 16.
    // Exact colours right beside the edges also mean that stretching must not blend neighbouring
    // pixels there.
    EXPECT_EQ(draw_icon(big, 32, {{7, 7}, {8, 8}, {15, 31}, {16, 0}, {31, 31}}),
              (std::vector<uint32_t>{kGreen, kRed, kRed, kBlue, kBlue}));
    DestroyIcon(big);

    // Both ways of loading must give the same picture. Size 0 x 0 without LR_DEFAULTSIZE asks
    // LoadImageW for the resource's own size.
    for (HBITMAP strip : {LoadBitmapW(module, MAKEINTRESOURCEW(115)),
                          static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(115), IMAGE_BITMAP, 0, 0, 0))}) {
      ASSERT_NE(strip, nullptr);
      EXPECT_EQ(bitmap_size(strip).cx, 32);
      EXPECT_EQ(bitmap_size(strip).cy, 16);
      // Starts black, so a blit that does nothing cannot pass for white or yellow.
      DibTarget target(32, 16, 0);
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, strip);
      BitBlt(target.dc(), 0, 0, 32, 16, dc, 0, 0, SRCCOPY);
      // The strip has to leave the DC before it is deleted further down, since a bitmap still
      // selected into a DC cannot be deleted.
      SelectObject(dc, old);
      DeleteDC(dc);
      // Column 15 is the last white one and column 16 the first yellow one; rows 0 and 15 cover
      // the top and the bottom.
      EXPECT_EQ(target.at(15, 0), kWhite);
      EXPECT_EQ(target.at(16, 15), kYellow);
      DeleteObject(strip);
    }
    // Checked only in pass 0, because the normal load in pass 1 may run the library's code. The
    // variable is cleared before the first load, so a value left from earlier cannot count.
    if (pass == 0) {
      EXPECT_EQ(std::getenv("HALVANE_TEST_EXPORTS_RAN"), nullptr) << "a data file ran code";
    }
  }
  // What is not there: another number, a name, the other kind, no module, another type.
  SetLastError(0);
  EXPECT_EQ(LoadIconW(data, MAKEINTRESOURCEW(117)), nullptr);
  // The last error was set to 0 just before, so this code can only come from the failed LoadIconW.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadIconW(data, u"APPICON"), nullptr);
  // The number alone is not enough: 116 exists only as an icon and 115 only as a bitmap, so each
  // must fail when asked for as the other kind.
  EXPECT_EQ(LoadBitmapW(data, MAKEINTRESOURCEW(116)), nullptr);
  EXPECT_EQ(LoadIconW(data, MAKEINTRESOURCEW(115)), nullptr);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(116)), nullptr);
  EXPECT_EQ(LoadImageW(data, MAKEINTRESOURCEW(116), 2, 0, 0, 0), nullptr);
  EXPECT_TRUE(FreeLibrary(loaded));
  EXPECT_TRUE(FreeLibrary(data));
  // After the last FreeLibrary the handle is stale, and a lookup through it must give null.
  EXPECT_EQ(LoadIconW(data, MAKEINTRESOURCEW(116)), nullptr);  // freed
}

TEST(ModuleResources, ResourcesOfNamedTypesAreFoundByTypeAndNameWhateverTheirCase) {
  TempDevice dev(k32BitDevice);
  std::filesystem::copy_file(HALVANE_TEST_EXPORTS, dev.host_path("\\Windows\\Pictures.dll"));
  HMODULE data = LoadLibraryExW(u"\\Windows\\Pictures.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr);
  // The values are 16-bit and little-endian: 258 is 0x0102 and is stored as 02 01, 65535 as FF FF.
  // The size is kept apart because the bytes may hold zeros.
  struct Case {
    const char16_t* type;
    const char16_t* name;
    const char* bytes;  // null: not found
    size_t size;
  } cases[] = {
      {u"CEUX", u"HI_RES_AWARE", "\x01\x00", 2},
      {u"ceux", u"Hi_Res_Aware", "\x01\x00", 2},
      {u"SAMPLE", u"pair", "\x02\x01\xFF\xFF", 4},
      {u"CEUX", u"Pair", nullptr, 0},
      {u"Sample", u"HI_RES_AWARE", nullptr, 0},
      {u"CEUX", u"HI_RES_AWAR", nullptr, 0},
      {u"", u"", nullptr, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::string found;
    EXPECT_EQ(halvane_testing::module_typed_resource(data, c.type, c.name, &found), c.bytes != nullptr) << i;
    if (c.bytes) {
      // Built with its length; from the pointer alone, "\x01\x00" would stop at the zero and
      // compare as one byte.
      EXPECT_EQ(found, std::string(c.bytes, c.size)) << i;
    }
  }
  // The numbered resources beside them are found as before.
  HICON icon = LoadIconW(data, MAKEINTRESOURCEW(116));
  EXPECT_NE(icon, nullptr);
  DestroyIcon(icon);
  EXPECT_TRUE(FreeLibrary(data));
  EXPECT_FALSE(halvane_testing::module_typed_resource(data, u"CEUX", u"HI_RES_AWARE", nullptr));
}

TEST(ModuleResources, TheProgramCarriesItsOwnTable) {
  TempDevice dev(k32BitDevice);
  // GetModuleHandleW(nullptr) gives the program's real handle. A null module passed straight to
  // LoadIconW finds nothing, as the first test checks.
  HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(116));
  ASSERT_NE(icon, nullptr);
  // The library has an icon 116 too, but 16 wide; a width of 8 shows that the program's own table
  // was used.
  EXPECT_EQ(icon_size(icon).cx, 8);
  EXPECT_EQ(draw_icon(icon, 8, {{0, 0}, {7, 7}}), (std::vector<uint32_t>{kGreen, kGreen}));
  DestroyIcon(icon);
  // Bitmap 115 is only in the library, so a lookup in the program must not find it elsewhere.
  EXPECT_EQ(LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(115)), nullptr);
}

TEST(ModuleResources, DamagedFilesGiveNothing) {
  TempDevice dev;
  const std::string good = read_host(HALVANE_TEST_EXPORTS);
  // The length 8 is given because the marker contains zeros. The position found is the base for
  // the later damage, so the test stops here if there is none.
  const size_t table = good.find("HRES\x01\x00\x00\x00", 0, 8);
  ASSERT_NE(table, std::string::npos);
  // memcpy allows any offset, aligned or not, but the offset must lie inside the string. The
  // offsets used below are fields of the 64-bit ELF header.
  auto elf_u16 = [&](std::string& f, size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); };
  // With the section header offset at UINT64_MAX - 8, adding one 64-byte header wraps round to 55,
  // so a bounds check that simply adds would take it as inside the file.
  auto elf_u64 = [&](std::string& f, size_t at, uint64_t v) { std::memcpy(&f[at], &v, 8); };
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"intact", [](std::string&) {}},
      {"not an ELF file", [](std::string& f) { f[1] = 'X'; }},
      {"cut short", [](std::string& f) { f.resize(f.size() / 2); }},
      {"empty", [](std::string& f) { f.clear(); }},
      {"section headers beyond the end", [&](std::string& f) { elf_u64(f, 0x28, UINT64_MAX - 8); }},
      {"too many sections", [&](std::string& f) { elf_u16(f, 0x3C, 0xFFFF); }},
      {"names index out of range", [&](std::string& f) { elf_u16(f, 0x3E, 0xFFFF); }},
      {"another table version", [&](std::string& f) { f[table + 4] = 2; }},
      {"a resource larger than the table", [&](std::string& f) { std::memset(&f[table + 12], 0xFF, 4); }},
      // Without the zeros after its type and name the record holds no marker; the rest stays.
      {"a typed record without its zeros",
       [&](std::string& f) {
         // The 18 bytes are 4 for CEUX, a zero, 12 for HI_RES_AWARE and a zero, which puts the
         // zeros at offsets 4 and 17. The explicit length keeps the search from stopping at the
         // first zero.
         const size_t at = f.find(std::string("CEUX\0HI_RES_AWARE\0", 18), table);
         ASSERT_NE(at, std::string::npos);
         f[at + 4] = f[at + 17] = 'x';
       }},
  };
  for (auto& c : cases) {
    // Each case damages a fresh copy, so no damage carries over to the next.
    std::string bytes = good;
    c.damage(bytes);
    dev.write_file("\\damaged.dll", bytes);
    std::string path = dev.host_path("\\damaged.dll");
    bool intact = std::string(c.name) == "intact";
    // This case spoils a single record, so the numbered icon and bitmap must still be found and
    // only the typed lookup fails.
    bool typed_only = std::string(c.name) == "a typed record without its zeros";
    EXPECT_EQ(resources::find_in_file(path, resources::icon, 116).has_value(), intact || typed_only) << c.name;
    EXPECT_EQ(resources::find_in_file(path, resources::bitmap, 115).has_value(), intact || typed_only) << c.name;
    EXPECT_EQ(resources::find_typed_in_file(path, u"CEUX", u"HI_RES_AWARE").has_value(), intact) << c.name;
  }
  EXPECT_FALSE(resources::find_in_file(dev.host_path("\\missing.dll"), resources::icon, 116));
}

}  // namespace
