// launch.ini across real processes: a writer killed with SIGKILL at any moment of a save, or
// ended in the middle of writing the file, never leaves a file that a reader holding the
// named mutex cannot use.
#include <launcher/LauncherModel.h>

#include "ModelFixture.h"

#include <base/core/Locks.h>
#include <base/io/Xml.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using model_test::ModelFixture;

namespace {

// The writer keeps a long list of settings applets and adds or drops three indicators in
// turn, so the two lists it writes differ in length and cost little to switch.
constexpr int kSettingsApplets = 300;
constexpr int kShortList = kSettingsApplets;
constexpr int kLongList = kSettingsApplets + 3;

std::vector<std::u16string> settings_applets() {
  std::vector<std::u16string> out;
  for (int i = 0; i < kSettingsApplets; ++i) {
    out.push_back(u"Owner Info " + std::u16string(1, static_cast<char16_t>(u'α' + i % 20)) + u" " +
                  std::u16string(1, static_cast<char16_t>(u'0' + i / 20)));
  }
  return out;
}

// What the Today plug-in does: take the mutex, read the file, find the list. Empty when it
// found what it should; otherwise what was wrong.
std::string read_as_the_plugin(const halvane_testing::TempDevice& dev, bool check_stable) {
  NamedMutexLock lock(u"Halvane");
  if (!dev.exists(model_test::kLaunchIni)) return "launch.ini missing";
  const std::string before = dev.read_file(model_test::kLaunchIni);
  if (before.empty()) return "launch.ini empty";
  const XmlNode launch = xml_find_child(xml_load(u"%app_path%/launch.ini"), u"Launch");
  if (!launch) return "launch.ini unreadable: " + before.substr(0, 80);
  const int count = xml_child_count(xml_find_child(launch, u"Items"));
  if (count != kShortList && count != kLongList) return "launch.ini holds " + std::to_string(count) + " items";
  if (check_stable) {
    // While the mutex is held the writer waits: the file must not change under the reader.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (dev.read_file(model_test::kLaunchIni) != before) return "launch.ini changed while the mutex was held";
  }
  return {};
}

class LaunchFileCrashTest : public ModelFixture {};

}  // namespace

TEST_F(LaunchFileCrashTest, AWriterKilledAtAnyMomentNeverLeavesABrokenLaunchIni) {
  LauncherModel model;
  model.set_items_of_type(settings_applets(), Item::kAplSet);
  ASSERT_TRUE(model.save());
  const size_t file_size = dev_.read_file(model_test::kLaunchIni).size();
  // Above the small records the stand-in keeps for its own locks and open files.
  const size_t min_limit = 2048;
  ASSERT_GT(file_size, min_limit + 1000);

  std::mt19937 random(20261216);
  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + std::chrono::seconds(12);
  int kills = 0;
  int torn_saves = 0;
  std::vector<std::string> problems;
  while (clock::now() < end && kills < 500 && problems.empty()) {
    const unsigned seed = random();
    // Every other writer dies inside a write instead: a file-size limit somewhere within the
    // file ends it with SIGXFSZ at that byte.
    const bool die_in_write = kills % 2 == 1;
    const rlim_t size_limit = min_limit + random() % (file_size - min_limit);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (die_in_write) {
        const struct rlimit limit = {size_limit, size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      // The child saves the two lists in turn until it dies; it never returns into the test.
      std::mt19937 pause(seed);
      const std::vector<std::u16string> indicators = {u"RAM", u"ROM", u"Battery"};
      for (int round = 0; round < 100000; ++round) {
        model.set_items_of_type(round % 2 ? indicators : std::vector<std::u16string>{}, Item::kAplInd);
        model.save();
        // A pause now and then lets the reader in: the mutex is polled, not queued.
        if (round % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(pause() % 2000));
      }
      ::_exit(0);
    }
    // The reader looks at random moments, leaving the writer room between its reads, until
    // the writer is killed or has died by itself.
    const auto kill_at = clock::now() + std::chrono::microseconds(die_in_write ? 2000000 : random() % 60000);
    int reads = 0;
    int status = 0;
    bool gone = false;
    do {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
      std::string problem = read_as_the_plugin(dev_, ++reads % 4 == 0);
      if (!problem.empty()) problems.push_back(problem);
      gone = ::waitpid(pid, &status, WNOHANG) == pid;
    } while (!gone && clock::now() < kill_at && problems.empty());
    if (!gone) {
      ::kill(pid, SIGKILL);
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    if (die_in_write) {
      EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    } else {
      EXPECT_EQ(WTERMSIG(status), SIGKILL);
    }
    ++kills;
    if (dev_.exists("\\Program Files\\Halvane\\launch.ini.tmp")) ++torn_saves;
    // The mutex of the dead writer is abandoned; the reader gets it and finds a whole file.
    std::string problem = read_as_the_plugin(dev_, false);
    if (!problem.empty()) problems.push_back(problem);
  }
  EXPECT_TRUE(problems.empty()) << problems.front() << " (after " << kills << " kills)";
  EXPECT_GE(kills, 20);
  EXPECT_FALSE(dev_.exists(model_test::kLaunchBad));
  RecordProperty("kills", kills);
  RecordProperty("kills_during_a_write", torn_saves);
  std::printf("%d writers killed, %d of them while writing\n", kills, torn_saves);

  // The program itself still reads and writes the file afterwards.
  ASSERT_TRUE(model.save());
}
