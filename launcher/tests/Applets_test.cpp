// The applet tables through the device's control panel: what it offers, the names it gives, and
// the command lines the control-panel host is started with.
#include <launcher/Applets.h>

#include <platform/files.h>
#include <platform/testing.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using halvane_testing::TempDevice;

namespace {

constexpr char kConf[] = "platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=16\nos_major=4\n";

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::vector<std::string> lines_of(const TempDevice& dev, const std::string& device_path) {
  std::istringstream in(dev.exists(device_path) ? dev.read_file(device_path) : "");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Journal lines without their time stamps: "VERB\tFILE\tPARAMETERS\tRESULT".
std::vector<std::string> journal(const TempDevice& dev) {
  std::vector<std::string> lines = lines_of(dev, "\\.platform\\launch.log");
  for (std::string& line : lines) line = line.substr(line.find('\t') + 1);
  return lines;
}

// Ends the programs that the journal says were started, since nobody closes their windows.
void end_started(const TempDevice& dev) {
  for (const std::string& line : journal(dev)) {
    size_t at = line.find("started ");
    if (at == std::string::npos) continue;
    pid_t pid = static_cast<pid_t>(std::stol(line.substr(at + 8)));
    if (pid > 0) ::kill(pid, SIGKILL);
  }
}

class Applets : public ::testing::Test {
 protected:
  explicit Applets(const std::string& conf = kConf) : dev_(conf) {
    EXPECT_TRUE(halvane_testing::provide_shell_defaults());
  }
  ~Applets() override { end_started(dev_); }
  TempDevice dev_;
};

class AppletsOfTenWithoutInit : public Applets {
 protected:
  AppletsOfTenWithoutInit() : Applets(std::string(kConf) + "cpl_applets=10\ncpl_init=0\n") {}
};

class AppletsOfTen : public Applets {
 protected:
  AppletsOfTen() : Applets(std::string(kConf) + "cpl_applets=10\n") {}
};

}  // namespace

TEST_F(Applets, IndicesAreWhatTheLibraryOffers) {
  std::vector<int> expected;
  for (int i = 0; i < 24; ++i) expected.push_back(i);
  EXPECT_EQ(get_applet_indices(), expected);
  std::vector<std::string> calls = {"CPL_INIT 0 -> 1", "CPL_GETCOUNT 0 -> 24", "CPL_EXIT 0 -> 0"};
  EXPECT_EQ(lines_of(dev_, "\\.platform\\cpl.log"), calls);
}

TEST_F(AppletsOfTen, TenAppletsLeaveOutTheHigherNumbers) {
  EXPECT_EQ(get_applet_indices(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Applet 23 is beyond what the library offers: its record stays empty, so the id names it.
  EXPECT_EQ(get_applet_name(u"Bluetooth"), u"Bluetooth");
  EXPECT_EQ(get_applet_name(u"Clock"), u"Clock");
  EXPECT_EQ(get_applet_name(u"Input"), u"Input");  // applet 8
  EXPECT_EQ(get_applet_name(u"Sound"), u"Sounds");
}

// A library that refuses CPL_INIT is told CPL_EXIT and asked nothing else.
TEST_F(AppletsOfTenWithoutInit, RefusedInitIsNotQueriedFurther) {
  EXPECT_TRUE(get_applet_indices().empty());
  EXPECT_EQ(get_applet_name(u"ROM"), u"ROM");
  std::vector<std::string> calls = {"CPL_INIT 0 -> 0", "CPL_EXIT 0 -> 0", "CPL_INIT 0 -> 0", "CPL_EXIT 0 -> 0"};
  EXPECT_EQ(lines_of(dev_, "\\.platform\\cpl.log"), calls);
}

TEST_F(Applets, NamesFromTheLibrary) {
  struct Case {
    std::u16string id;
    std::u16string name;
  } cases[] = {
      {u"Owner Info", u"Owner Information"},
      {u"Running Programs", u"Memory"},
      {u"About", u"System"},
      {u"Clock", u"Clock & Alarms"},
      {u"Bluetooth", u"Bluetooth"},
      {u"RAM", u"Memory (RAM)"},
      {u"ROM", u"Memory (ROM)"},
      {u"Storage", u"Memory"},
      {u"Battery", u"Power"},
      {u"Backlight", u"Backlight"},
      {u"owner info", u""},
      {u"Nothing", u""},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(get_applet_name(c.id), c.name) << narrow(c.id);
}

TEST_F(Applets, WithoutTheLibraryNothingIsOfferedAndIdsAreNames) {
  ASSERT_TRUE(DeleteFileW(u"\\Windows\\cplmain.cpl"));
  EXPECT_TRUE(get_applet_indices().empty());
  EXPECT_EQ(get_applet_name(u"Owner Info"), u"Owner Info");
  EXPECT_EQ(get_applet_name(u"RAM"), u"RAM");
  EXPECT_EQ(get_applet_name(u"Nothing"), u"");
  // A file by that name that is no library of this device changes nothing.
  dev_.write_file("\\Windows\\cplmain.cpl", "not a library");
  EXPECT_TRUE(get_applet_indices().empty());
  EXPECT_EQ(get_applet_name(u"Battery"), u"Battery");
}

// Each id starts the control-panel host with its row's command line. Here the host is missing,
// so every start fails and says so, while the journal still shows what was asked.
TEST_F(Applets, EachIdStartsTheHostWithItsCommandLine) {
  ASSERT_TRUE(DeleteFileW(u"\\Windows\\ctlpnl.exe"));
  struct Case {
    std::u16string id;
    std::string argument;
  } cases[] = {
      {u"Owner Info", "cplmain.cpl,2"},  {u"Running Programs", "cplmain.cpl,4,2"},
      {u"About", "cplmain.cpl,5"},       {u"Input", "cplmain.cpl,8"},
      {u"Sound", "cplmain.cpl,9"},       {u"Remove Programs", "cplmain.cpl,10"},
      {u"Menus", "cplmain.cpl,11"},      {u"Buttons", "cplmain.cpl,12"},
      {u"Today", "cplmain.cpl,13"},      {u"Clock", "cplmain.cpl,16"},
      {u"Connection", "cplmain.cpl,19"}, {u"Bluetooth", "cplmain.cpl,23"},
      {u"RAM", "cplmain.cpl,4,0"},       {u"ROM", "cplmain.cpl,4,0"},
      {u"Storage", "cplmain.cpl,4,1"},   {u"Battery", "cplmain.cpl,3"},
      {u"Backlight", "cplmain.cpl,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.id));
    EXPECT_EQ(launch_applet(c.id), 0);
    auto lines = journal(dev_);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "CreateProcess\t\\Windows\\ctlpnl.exe\t" + c.argument + "\tnot found");
  }
  EXPECT_EQ(journal(dev_).size(), std::size(cases));
}

TEST_F(Applets, UnknownIdsStartNothing) {
  for (std::u16string id : {u"owner info", u"RUNNING PROGRAMS", u"Nothing", u""}) EXPECT_EQ(launch_applet(id), 0);
  EXPECT_TRUE(journal(dev_).empty());
}

TEST_F(Applets, StartedHostIsReported) {
  EXPECT_EQ(launch_applet(u"Running Programs"), 1);
  auto lines = journal(dev_);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("CreateProcess\t\\Windows\\ctlpnl.exe\tcplmain.cpl,4,2\tstarted ", 0), 0u) << lines[0];
}

// The backlight indicator prefers the backlight program, then its shortcut, then the host.
TEST_F(Applets, BacklightProgramComesFirst) {
  EXPECT_EQ(launch_applet(u"Backlight"), 1);
  auto lines = journal(dev_);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("CreateProcess\t\\Windows\\ctlpnl.exe\tcplmain.cpl,0\tstarted ", 0), 0u) << lines[0];

  // A backlight program that does not start: its shortcut is tried, then the host.
  dev_.write_file("\\Windows\\backlight.exe", "not a program");
  dev_.write_file("\\Windows\\backlight.lnk", "22#\\Windows\\backlight.exe");
  EXPECT_EQ(launch_applet(u"Backlight"), 1);
  lines = journal(dev_);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].rfind("open\t\\Windows\\backlight.exe\t\t", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("open\t\\Windows\\backlight.lnk\t\t", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("CreateProcess\t\\Windows\\ctlpnl.exe\tcplmain.cpl,0\tstarted ", 0), 0u) << lines[3];

  // A program that runs is all it takes.
  std::filesystem::copy_file(dev_.host_path("\\Windows\\ctlpnl.exe"), dev_.host_path("\\Windows\\backlight.exe"),
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(launch_applet(u"Backlight"), 1);
  lines = journal(dev_);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4].rfind("open\t\\Windows\\backlight.exe\t\tstarted ", 0), 0u) << lines[4];
}

namespace {

// Whether the library answered, which an empty list alone cannot tell.
TEST(AppletIndices, SayWhetherTheLibraryAnswered) {
  struct Case {
    const char* what;
    std::string conf;
    bool remove_library;
    bool answered;
    size_t count;
  } cases[] = {
      {"24 applets", "", false, true, 24},
      {"no applet", "cpl_applets=0\n", false, true, 0},
      {"CPL_INIT refused", "cpl_init=0\n", false, false, 0},
      {"no library", "", true, false, 0},
  };
  for (const Case& c : cases) {
    TempDevice dev(std::string(kConf) + c.conf);
    ASSERT_TRUE(halvane_testing::provide_shell_defaults());
    if (c.remove_library) {
      ASSERT_TRUE(DeleteFileW(u"\\Windows\\cplmain.cpl"));
    }
    std::vector<int> out{7, 8};
    EXPECT_EQ(get_applet_indices(out), c.answered) << c.what;
    EXPECT_EQ(out.size(), c.count) << c.what;
  }
}

}  // namespace
