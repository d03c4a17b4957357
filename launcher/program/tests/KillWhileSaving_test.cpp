// Halvane.exe in a process of its own, killed with SIGKILL again and again while it saves. The
// device has the package installed, a launch.ini of many items and a settings.ini; `device key`
// moves the first item back and forth and opens and leaves the add-items form, whose opening
// deactivates the main form, which saves; every start writes settings.ini. Runs end by SIGKILL at
// a random moment or inside a save, or by a file-size limit in the middle of writing launch.ini.
// After every run launch.ini and settings.ini are there, not empty, readable by the program's own
// readers, and hold what one whole write put there.
#include <base/core/Status.h>
#include <base/io/Registry.h>
#include <base/io/Xml.h>

#include <launcher/DocumentFile.h>
#include <launcher/Item.h>
#include <launcher/LaunchFile.h>

#include <platform/kernel.h>
#include <platform/testing.h>
#include <platform/user.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace ht = halvane_testing;
using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr char kFolder[] = "\\Program Files\\Halvane";
constexpr char kLaunchIni[] = "\\Program Files\\Halvane\\launch.ini";
constexpr char kSettingsIni[] = "\\Program Files\\Halvane\\settings.ini";
constexpr char16_t kProgram[] = u"\\Program Files\\Halvane\\Halvane.exe";
constexpr char kSkinPath[] = "\\Program Files\\Halvane\\skin\\Test.skin";
constexpr char kSmartphone[] = "platform=SmartPhone\nscreen=176x220\ndpi=96\nbpp=16\nos_major=4\n";
// Some 22 KB of launch.ini: a write that takes a while.
constexpr int kItems = 400;

// A few dozen runs, bounded in time.
constexpr int kWantedRuns = 36;
constexpr int kLeastKills = 8;
constexpr auto kTimeLimit = std::chrono::seconds(60);
// The file-size limit of a run stopped inside a write: above the registry file and the
// stand-in's own small files, below launch.ini.
constexpr rlim_t kLeastWriteLimit = 8 * 1024;
// A kill at a random moment falls within this span after the start: the start itself (which
// writes settings.ini) and a few rounds of keys.
constexpr int kRandomSpanMs = 3000;
// A kill inside a save waits for the n-th change to one of the two files (n at most this).
constexpr int kMostFileEvents = 20;
constexpr int kSaveWaitMs = 8000;

std::string item_key(int number) { return "\\My Documents\\item" + std::to_string(number) + ".txt"; }

std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The two orders the keys make: as written, and with the first two items swapped.
std::vector<std::string> order(bool swapped) {
  std::vector<std::string> keys;
  for (int i = 0; i < kItems; ++i) keys.push_back(item_key(i));
  if (swapped) std::swap(keys[0], keys[1]);
  return keys;
}

// As a person would write them, unlike the program's own writer: a write by the program is
// always told from these.
std::string first_launch_ini() {
  std::string text =
      "<?xml version=\"1.0\"?>\n<Launch>\n <Properties indent=\"4\" largeicon=\"false\" background=\"\"/>\n";
  text += " <Items>\n";
  for (const std::string& key : order(false)) text += "  <Item type=\"app_doc\" path=\"" + key + "\"/>\n";
  return text + " </Items>\n</Launch>\n";
}
std::string first_settings_ini() {
  return std::string("<?xml version=\"1.0\"?>\n<Settings sorting=\"sortLaunch\" background_path=\"\\My Documents\" ") +
         "skin=\"" + kSkinPath + "\"/>\n";
}

// What is wrong with launch.ini; empty when it holds all the items in one of the two orders
// with the choices written.
std::string launch_ini_fault(const ht::TempDevice& device) {
  if (!device.exists(kLaunchIni)) return "launch.ini missing";
  if (device.read_file(kLaunchIni).empty()) return "launch.ini empty";
  std::vector<std::unique_ptr<Item>> items;
  LaunchFile::Choices choices;
  Status why;
  const DocumentState state = LaunchFile(widen(kLaunchIni)).read(Item::create_from_node, items, choices, why);
  if (state != DocumentState::kRead) return "launch.ini unreadable: " + narrow(why.rule());
  std::vector<std::string> keys;
  for (const auto& item : items) keys.push_back(narrow(item->get_key()));
  if (keys != order(false) && keys != order(true)) return "launch.ini holds " + std::to_string(keys.size()) + " items";
  if (choices.indent != 4 || choices.large_icons || !choices.background.empty()) return "launch.ini lost its choices";
  return {};
}

// What is wrong with settings.ini; empty when it holds the values written, either in the bytes
// the test wrote or in those the program writes, which never change here.
std::string settings_ini_fault(const ht::TempDevice& device, std::string& program_bytes) {
  if (!device.exists(kSettingsIni)) return "settings.ini missing";
  const std::string bytes = device.read_file(kSettingsIni);
  if (bytes.empty()) return "settings.ini empty";
  XmlNode document;
  Status why;
  if (read_document(widen(kSettingsIni), 64 * 1024, document, why) != DocumentState::kRead)
    return "settings.ini unreadable: " + narrow(why.rule());
  const XmlNode root = xml_find_child(document, u"Settings");
  std::u16string skin, sorting, background_path;
  xml_get_string(root, u"skin", skin);
  xml_get_string(root, u"sorting", sorting);
  xml_get_string(root, u"background_path", background_path);
  if (narrow(skin) != kSkinPath || sorting != u"sortLaunch" || background_path != u"\\My Documents")
    return "settings.ini lost its values: " + bytes;
  if (bytes == first_settings_ini()) return {};
  if (program_bytes.empty()) program_bytes = bytes;
  if (bytes != program_bytes) return "settings.ini differs from the program's other writes: " + bytes;
  return {};
}

// Changes to the files of the program's folder, as inotify reports them.
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& host_folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, host_folder.c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO);
  }
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // The number of changes to launch.ini, settings.ini or their temporary files that arrive
  // within `ms`.
  int wait_for_saves(int ms) {
    pollfd ready{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&ready, 1, ms) <= 0) return 0;
    alignas(inotify_event) char buffer[16 * 1024];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    int count = 0;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string name = event->len ? event->name : "";
      if (name.starts_with("launch.ini") || name.starts_with("settings.ini")) ++count;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    return count;
  }

 private:
  int fd_;
};

// How a run ends: SIGKILL at a random moment, or a random while after the n-th change to one of
// the files; or a file-size limit stops the program at a random byte of its first launch.ini
// write (SIGXFSZ), which no timing of a kill can promise to hit.
enum class KillAt { kRandomMoment, kInsideASave, kInsideAWrite };

// Kills the program from a thread of its own. Stops early, without killing, when told the
// program is gone.
class Killer {
 public:
  Killer(pid_t pid, KillAt at, FolderWatch& watch, unsigned seed)
      : thread_([this, pid, at, &watch, seed] { run(pid, at, watch, seed); }) {}
  ~Killer() { stop(); }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run(pid_t pid, KillAt at, FolderWatch& watch, unsigned seed) {
    std::mt19937 random(seed);
    if (at != KillAt::kInsideASave) {
      const int delay_ms = at == KillAt::kRandomMoment ? static_cast<int>(random() % kRandomSpanMs) : kSaveWaitMs;
      std::unique_lock<std::mutex> lock(lock_);
      if (wake_.wait_for(lock, milliseconds(delay_ms), [this] { return stopping_; })) return;
    } else {
      const int wanted = 1 + static_cast<int>(random() % kMostFileEvents);
      const auto give_up = Clock::now() + milliseconds(kSaveWaitMs);
      int seen = 0;
      while (seen < wanted && Clock::now() < give_up) {
        seen += watch.wait_for_saves(20);
        std::lock_guard<std::mutex> lock(lock_);
        if (stopping_) return;
      }
      std::this_thread::sleep_for(microseconds(random() % 400));
    }
    ::kill(pid, SIGKILL);
  }

  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

// True once the process has ended; it stays unreaped, so its id cannot be taken meanwhile.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

class KillWhileSavingTest : public ::testing::Test {
 protected:
  KillWhileSavingTest() : device_(kSmartphone) {}

  void SetUp() override {
    ::setenv("HALVANE_DISPLAY", "headless", 1);
    ASSERT_TRUE(device_tool({"install", HALVANE_PACKAGE_DIR}));
    ASSERT_TRUE(device_.exists("\\Program Files\\Halvane\\Halvane.exe"));
    // The test skin, as the chosen skin and as the dialogs' skin, with its pictures beside both.
    const std::string skin = read_host_file(std::string(HALVANE_TEST_SKINS) + "/program.skin");
    device_.write_file(kSkinPath, skin);
    device_.write_file(std::string(kFolder) + "\\dialogs.skin", skin);
    for (const auto& entry : std::filesystem::directory_iterator(HALVANE_TEST_PICTURES)) {
      if (entry.path().extension() != ".gif") continue;
      const std::string name = entry.path().filename().string();
      const std::string bytes = read_host_file(entry.path().string());
      device_.write_file(std::string(kFolder) + "\\" + name, bytes);
      device_.write_file(std::string(kFolder) + "\\skin\\" + name, bytes);
    }
    device_.write_file(kLaunchIni, first_launch_ini());
    device_.write_file(kSettingsIni, first_settings_ini());
  }

  static std::string read_host_file(const std::string& path) {
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
      char chunk[64 * 1024];
      for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
      std::fclose(file);
    }
    return bytes;
  }
  static bool device_tool(const std::vector<std::string>& arguments) {
    return ht::run_program_pumping(HALVANE_DEVICE_TOOL, arguments);
  }

  // One round of keys: the first item is held, moved by one cell and let go, then the add-items
  // form opens (the main form is deactivated and saves) and is left by its Cancel button.
  // False when a key did not reach the program.
  static bool round_of_keys(bool move_right, pid_t pid) {
    for (const char* key :
         {"action", move_right ? "right" : "left", "action", "softkey1", "down", "down", "down", "right", "action"}) {
      if (has_ended(pid) || !device_tool({"key", key})) return false;
    }
    return true;
  }

  // The temporary files of the two writes with their times: one that appears or changes during a
  // run shows the run ended inside a save. A killed save leaves its own for the next to replace.
  std::string temporary_files() const {
    std::string stamp;
    for (const char* file : {kLaunchIni, kSettingsIni}) {
      std::error_code error;
      const auto time = std::filesystem::last_write_time(device_.host_path(std::string(file) + ".tmp"), error);
      stamp += error ? "-" : std::to_string(time.time_since_epoch().count());
      stamp += ' ';
    }
    return stamp;
  }

  ht::TempDevice device_;
};

TEST_F(KillWhileSavingTest, LaunchIniAndSettingsIniStayWholeWhateverMomentTheProgramIsKilled) {
  const unsigned seed = static_cast<unsigned>(std::random_device{}());
  std::printf("kill seed %u\n", seed);
  RecordProperty("seed", static_cast<int>(seed & 0x7FFFFFFF));
  std::mt19937 random(seed);
  FolderWatch watch(device_.host_path(kFolder));
  std::string program_settings;
  std::vector<std::string> problems;
  int runs = 0;
  int kills = 0;
  int kills_inside_a_save = 0;
  int writes_cut_short = 0;
  bool language_published = false;
  const auto end = Clock::now() + kTimeLimit;

  while (runs < kWantedRuns && Clock::now() < end && problems.empty()) {
    const KillAt at = static_cast<KillAt>(runs % 3);
    watch.wait_for_saves(0);  // what earlier runs left unread
    const std::string temporary_before = temporary_files();
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(kProgram, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    const auto pid = static_cast<pid_t>(info.dwProcessId);
    if (at == KillAt::kInsideAWrite) {
      // Set before the first launch.ini write, which waits for the keys; settings.ini and the
      // registry are written below the limit.
      const rlim_t limit = kLeastWriteLimit + random() % (first_launch_ini().size() * 3 / 4 - kLeastWriteLimit);
      const rlimit file_size{limit, limit};
      ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, &file_size, nullptr), 0);
    }
    {
      Killer killer(pid, at, watch, static_cast<unsigned>(random()));
      // Keys once its form is up, until it is gone; a bounded number of rounds, after which the
      // killer's own time runs out.
      const auto up_by = Clock::now() + std::chrono::seconds(30);
      while (!has_ended(pid) && !FindWindowW(u"RuvelkClass_Halvane", nullptr) && Clock::now() < up_by)
        std::this_thread::sleep_for(milliseconds(5));
      for (int round = 0; round < 12 && !has_ended(pid); ++round) round_of_keys(round % 2 == 0, pid);
      while (!has_ended(pid) && Clock::now() < up_by) std::this_thread::sleep_for(milliseconds(5));
      killer.stop();
      ASSERT_TRUE(has_ended(pid)) << "the program was neither killed nor did it end";
    }
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    ++runs;
    if (code == 128u + SIGXFSZ) {
      ++writes_cut_short;
    } else {
      EXPECT_EQ(code, 128u + SIGKILL) << "the program ended by itself";
      ++kills;
    }
    if (code == 128u + SIGKILL && temporary_files() != temporary_before) ++kills_inside_a_save;

    for (std::string problem : {launch_ini_fault(device_), settings_ini_fault(device_, program_settings)}) {
      if (!problem.empty()) problems.push_back(problem + " (run " + std::to_string(runs) + ")");
    }
    if (device_.exists(std::string(kLaunchIni) + ".bad")) problems.push_back("launch.ini was kept aside as damaged");
    // Every settings.ini write publishes the language in the registry; once there, it stays.
    std::u16string language;
    const bool published = registry_read_string(u"HKEY_CURRENT_USER\\Software\\OMBRIX\\Halvane", u"Language", language);
    if (language_published && !published) problems.push_back("the registry lost the language the program publishes");
    language_published = language_published || published;
  }
  std::printf("%d runs (seed %u): %d killed, %d of them inside a save; %d stopped inside a write\n", runs, seed, kills,
              kills_inside_a_save, writes_cut_short);
  RecordProperty("kills", kills);
  RecordProperty("kills_inside_a_save", kills_inside_a_save);
  RecordProperty("writes_cut_short", writes_cut_short);
  ASSERT_TRUE(problems.empty()) << problems.front() << " (seed " << seed << ")";
  EXPECT_GE(kills, kLeastKills);
  EXPECT_GT(kills_inside_a_save, 0);
  EXPECT_GT(writes_cut_short, 0);
  // The program wrote both files at least once.
  EXPECT_NE(device_.read_file(kLaunchIni), first_launch_ini());
  EXPECT_FALSE(program_settings.empty());
}

}  // namespace
