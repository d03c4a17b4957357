// The device's document programs: what they show of a document (its name, what it is, its first
// lines), and the program itself opening a document from the shell, shown on the screen, closed
// with the back key, and ending when its device goes away.
#include <gtest/gtest.h>
#include <platform/shell.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document_page.h"

namespace {

using Clock = std::chrono::steady_clock;
using document_page::Page;
using halvane_testing::TempDevice;
using Lines = std::vector<std::u16string>;

std::string narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

TEST(DocumentPage, ShowsTheNameTheKindAndTheFirstLines) {
  TempDevice dev;
  ASSERT_TRUE(halvane_testing::provide_shell_defaults());
  std::string many_lines;
  for (int i = 0; i < 100; ++i) many_lines += std::string(60, static_cast<char>('a' + i % 26)) + "\n";
  // A UTF-8 sequence cut by the end of what is read: "é", 8189 letters, "é" is 8193 bytes.
  const std::string cut = "\xC3\xA9" + std::string(8189, 'x') + "\xC3\xA9";
  const std::u16string long_line =
      std::u16string(1, u'\u00E9') + std::u16string(document_page::kMaxLineLength - 1, u'x');
  const struct {
    const char* name;
    std::string bytes;  // written to \My Documents\NAME
    std::u16string kind;
    Lines lines;
  } cases[] = {
      {"Readme.txt", "Halvane on the device.\n", u"Text Document, 23 bytes", {u"Halvane on the device."}},
      {"crlf.txt", "one\r\n\ttwo\r\rfour\r\n", u"Text Document, 17 bytes", {u"one", u"        two", u"", u"four"}},
      {"bom8.txt",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9",
       u"Text Document, 8 bytes",
       {u"caf\u00E9"}},
      {"bom16.txt",
       std::string("\xFF\xFE"
                   "a\0\x3A\x04\n\0b\0",
                   10),
       u"Text Document, 10 bytes",
       {u"a\u043A", u"b"}},
      {"bom16be.txt", std::string("\xFE\xFF\0h\0i", 6), u"Text Document, 6 bytes", {u"hi"}},
      {"ansi.txt", "caf\xE9 \x80", u"Text Document, 6 bytes", {u"caf\u00E9 \u20AC"}},
      {"empty.txt", "", u"Text Document, 0 bytes", {}},
      {"one.txt", "x", u"Text Document, 1 byte", {u"x"}},
      {"cut.txt", cut, u"Text Document, 8193 bytes", {long_line}},
      {"picture.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), u"PNG Picture, 16 bytes", {}},
      {"song.mp3", "ID3\x03\x01", u"MP3 Sound, 5 bytes", {}},
      {"notes.xyz", "plain", u"File, 5 bytes", {u"plain"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dev.write_file(std::string("\\My Documents\\") + c.name, c.bytes);
    const Page page = document_page::read(u"\\My Documents\\" + std::u16string(c.name, c.name + std::strlen(c.name)));
    EXPECT_EQ(narrow(page.title), c.name);
    EXPECT_EQ(page.kind, c.kind) << narrow(page.kind);
    EXPECT_EQ(page.lines, c.lines);
  }

  // Only the first lines.
  dev.write_file("\\My Documents\\long.txt", many_lines);
  const Page long_page = document_page::read(u"\\My Documents\\long.txt");
  ASSERT_EQ(long_page.lines.size(), document_page::kMaxLines);
  for (size_t i = 0; i < long_page.lines.size(); ++i)
    EXPECT_EQ(long_page.lines[i], std::u16string(60, static_cast<char16_t>(u'a' + i % 26)));
}

TEST(DocumentPage, FoldersMissingFilesAndCommandLines) {
  TempDevice dev;
  dev.write_file("\\My Documents\\Notes\\a.txt", "a");
  dev.write_file("\\My Documents\\b.txt", "b");
  const Page folder = document_page::read(u"\\My Documents\\");
  EXPECT_EQ(folder.title, u"My Documents");
  EXPECT_EQ(folder.kind, u"Folder, 2 items");
  EXPECT_EQ(folder.lines, (Lines{u"b.txt", u"Notes\\"}));
  EXPECT_EQ(document_page::read(u"\\").title, u"\\");

  const Page missing = document_page::read(u"\\My Documents\\none.txt");
  EXPECT_EQ(missing.title, u"none.txt");
  EXPECT_EQ(missing.kind, u"Cannot open it: there is no such file");
  EXPECT_EQ(missing.lines, Lines{u"\\My Documents\\none.txt"});
  EXPECT_EQ(document_page::read(u"").title, u"No document");

  const struct {
    std::u16string command_line, document;
  } commands[] = {
      {u"\"\\My Documents\\Read me.txt\"", u"\\My Documents\\Read me.txt"},
      {u"  \"\\My Documents\\a.txt\" -extra", u"\\My Documents\\a.txt"},
      {u"\\Windows\\b.txt -extra", u"\\Windows\\b.txt"},
      {u"\"\\unclosed quote.txt", u"\\unclosed quote.txt"},
      {u"   ", u""},
  };
  for (const auto& c : commands)
    EXPECT_EQ(document_page::document_of(c.command_line), c.document) << narrow(c.command_line);
}

// The browser names the site and shows the whole link, cut where a line of the screen ends.
TEST(DocumentPage, TheBrowserShowsTheLinkItWasGiven) {
  const Page page = document_page::web_page(u"https://www.example.org/halvane/a-rather-long-path?q=1");
  EXPECT_EQ(page.title, u"www.example.org");
  EXPECT_EQ(page.kind, u"Web page");
  ASSERT_GE(page.lines.size(), 2u);
  EXPECT_EQ(page.lines[0], u"https://www.example.org/halvan");
  EXPECT_EQ(page.lines[1], u"e/a-rather-long-path?q=1");
  EXPECT_EQ(document_page::web_page(u"").title, u"No page");
  EXPECT_EQ(document_page::web_page(u"example.org").title, u"example.org");
}

bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Opened from the shell as a launcher item opens it: the program of its type shows the document
// (tests/data/viewer_readme.png; HALVANE_UPDATE_GOLDEN=1 writes it instead, to be looked at),
// the back key closes it.
TEST(Viewer, OpensADocumentOnTheScreenAndClosesWithTheBackKey) {
  TempDevice dev;
  ASSERT_TRUE(halvane_testing::provide_shell_defaults());
  dev.write_file("\\My Documents\\Readme.txt", "Halvane on the device.\r\nSecond line,\tafter a tab.\r\n");
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = u"\\My Documents\\Readme.txt";
  ASSERT_TRUE(ShellExecuteExW(&info));
  ASSERT_NE(info.hProcess, nullptr);
  const std::string journal = dev.read_file("\\.platform\\launch.log");
  EXPECT_NE(journal.find("via \\Windows\\pword.exe"), std::string::npos) << journal;
  ASSERT_TRUE(wait_until([] { return FindWindowW(u"DocumentView", u"Readme.txt") != nullptr; }));

  const std::string shot_path = dev.host_path("\\temp\\shot.png");
  const std::string golden_path = std::string(HALVANE_TEST_DATA) + "/viewer_readme.png";
  ASSERT_TRUE(halvane_testing::run_program_pumping(HALVANE_DEVICE_TOOL, {"shot", shot_path}));
  if (const char* update = std::getenv("HALVANE_UPDATE_GOLDEN"); update && *update) {
    std::filesystem::copy_file(shot_path, golden_path, std::filesystem::copy_options::overwrite_existing);
  }
  halvane_testing::ScreenShot shot, golden;
  ASSERT_TRUE(halvane_testing::load_png(shot_path, &shot));
  ASSERT_TRUE(halvane_testing::load_png(golden_path, &golden)) << golden_path;
  ASSERT_EQ(shot.width, golden.width);
  ASSERT_EQ(shot.height, golden.height);
  // Another FreeType release may grade the text's edges a little differently: one pixel in 200
  // may differ clearly.
  int wrong = 0;
  for (size_t i = 0; i < shot.pixels.size(); ++i)
    wrong += halvane_testing::channel_distance(shot.pixels[i], golden.pixels[i]) > 0x30;
  EXPECT_LE(wrong * 200, shot.width * shot.height) << wrong;
  // Painted from the top of the screen: white above the name and down the right edge, where no
  // text reaches, with no band of the screen left black.
  for (int x = 0; x < shot.width; ++x)
    for (int y = 0; y < 4; ++y) EXPECT_EQ(shot.at(x, y), 0xFFFFFFu) << x << "," << y;
  for (int y = 0; y < shot.height; ++y) EXPECT_EQ(shot.at(shot.width - 1, y), 0xFFFFFFu) << y;

  ASSERT_TRUE(halvane_testing::run_program_pumping(HALVANE_DEVICE_TOOL, {"key", "back"}));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(info.hProcess);
}

// A folder opens in the file explorer, which is the same program; it ends when its device goes.
TEST(Viewer, EndsWhenItsDeviceIsGone) {
  auto dev = std::make_unique<TempDevice>();
  ASSERT_TRUE(halvane_testing::provide_shell_defaults());
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = u"\\My Documents";
  ASSERT_TRUE(ShellExecuteExW(&info));
  EXPECT_NE(dev->read_file("\\.platform\\launch.log").find("via \\Windows\\fexplore.exe"), std::string::npos);
  ASSERT_TRUE(wait_until([] { return FindWindowW(u"DocumentView", u"My Documents") != nullptr; }));
  dev.reset();
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  if (WaitForSingleObject(info.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 1);
  CloseHandle(info.hProcess);
}

}  // namespace
