// The cost measurements of scripts/bench and their tables (see the usage below). Each
// measurement runs on a fresh device in a temporary folder with the package installed: the
// programs' instructions counted by callgrind from the process's start, which no load on the
// machine changes, and their peak RSS (the median of three runs).
//
// `starts`: the Today screen to its first frame (`device today --first-frame`) and Halvane.exe
// to its first painted main form with dialogs.skin as its skin (the stand-in ends it there when
// HALVANE_EXIT_AT_FIRST_FRAME=1), on a Pocket PC 240 x 320 without a list; below the program's
// count, the inclusive cost of each phase of its start.
// `measure`, on the users' lists (UserList.h): by list length, on the Pocket PC 240 x 320 with
// dialogs.skin, both starts, leaving the program (its save of launch.ini and all after the first
// paint: a second run whose window is closed at the first frame, less the first), a key press on
// the Today item (Right, once Down has selected it) and the Today screen idle for 10 s (five
// refreshes of an unchanged list), these two counted inside the Today screen's measured steps
// only, and the peak RSS of both, against the Today screen without items; by screen and program
// skin with 10 items, both starts and peak RSS; both starts with 10 and 100 Start-menu shortcuts
// and documents alone, for what each adds; and the Today screen at 480 x 640 with 1000 items
// and a background picture of the screen's size in each format the background form offers
// (Pictures.h), and without one. CostTables.cpp gives the limits.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchDevice.h"
#include "CallgrindProfile.h"
#include "Command.h"
#include "CostTables.h"
#include "Pictures.h"
#include "StartReport.h"
#include "UserList.h"

namespace {

constexpr char kUsage[] =
    "usage: costs first-frames TODAY_COUNTS PROGRAM_COUNTS   the starts' counts from two callgrind outputs\n"
    "       costs starts DEVICE_TOOL PACKAGE                 both starts measured on a fresh device\n"
    "       costs tables FIGURES                             the tables of cost from a figures file\n"
    "       costs measure DEVICE_TOOL PACKAGE                the figures measured, then their tables\n"
    "       costs list FOLDER COUNT [users|sd|plain]         the users' list (or its shortcuts and documents\n"
    "                                                        alone, or the plain list) written into a device\n"
    "measure reads HALVANE_BENCH_LENGTHS (\"10 100 1000 4096\"), HALVANE_BENCH_LIST (users or plain) and\n"
    "HALVANE_BENCH_FIGURES (a file that keeps the figures).\n";

// What each program says when it reaches its first frame.
constexpr char kProgramFrame[] = "first frame complete (active window: class \"RuvelkClass_Halvane\")";
constexpr char kTodayFrame[] = "device today: first frame complete";

const BenchScreen kPocketQvga{"PocketPC", 240, 320, 96};
const BenchScreen kPocketVga{"PocketPC", 480, 640, 192};
// Each screen the program supports, at the density scripts/run and scripts/screens give it.
const BenchScreen kScreens[] = {kPocketQvga, kPocketVga, {"SmartPhone", 176, 220, 96}, {"SmartPhone", 240, 320, 131}};
const char* const kProgramSkins[] = {"Aurora", "Slate", "dialogs"};
constexpr int kScreenItems = 10, kBackgroundItems = 1000;

// The first lines a program said that are not valgrind's.
std::string first_lines(const std::string& output) {
  std::istringstream lines(output);
  std::string text, line;
  for (int shown = 0; shown < 5 && std::getline(lines, line);) {
    if (line.starts_with("==")) continue;
    text += "\n    " + line;
    ++shown;
  }
  return text;
}

// The profile of one run under callgrind, or nothing with `failure` saying why: a run that did
// not reach its first frame counts nothing worth reading.
std::optional<CallgrindProfile> callgrind(const std::vector<std::string>& command, const std::vector<std::string>& env,
                                          const char* first_frame, const std::vector<std::string>& options,
                                          std::string& failure) {
  const char* temp = std::getenv("TMPDIR");
  std::string counts = std::string(temp && *temp ? temp : "/tmp") + "/costs-callgrind-XXXXXX";
  const int file = mkstemp(counts.data());
  if (file < 0) {
    failure = "cannot make a temporary file";
    return std::nullopt;
  }
  close(file);
  std::vector<std::string> argv = {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + counts};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), command.begin(), command.end());
  const CommandResult run = run_command(argv, env);
  std::optional<CallgrindProfile> profile;
  if (!run.started)
    failure = "valgrind could not be started";
  else if (run.output.find(first_frame) == std::string::npos)
    failure = "it did not reach its first frame:" + first_lines(run.output);
  else
    profile = CallgrindProfile::read(counts, failure);
  std::remove(counts.c_str());
  return profile;
}

// The figures as they are measured: printed to the file HALVANE_BENCH_FIGURES names, if any,
// and kept for the tables.
class Figures {
 public:
  Figures() {
    if (const char* path = std::getenv("HALVANE_BENCH_FIGURES"); path && *path) file_.open(path, std::ios::trunc);
  }
  void add(const std::string& key, double value) {
    char text[64];
    std::snprintf(text, sizeof text, " %.0f\n", value);
    text_ += key + text;
    if (file_.is_open()) file_ << key << text << std::flush;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::ofstream file_;
};

// Measures into the figures, saying on the standard error what could not be measured.
class Measurer {
 public:
  explicit Measurer(Figures& figures) : figures_(figures) {}

  // The run's instructions under the figure's key; `options` go to valgrind.
  std::optional<double> count(const std::string& key, const std::vector<std::string>& command,
                              const std::vector<std::string>& env, const char* first_frame,
                              const std::vector<std::string>& options = {}) {
    std::string failure;
    const std::optional<CallgrindProfile> profile = callgrind(command, env, first_frame, options, failure);
    if (!profile) {
      missed(key, failure);
      return std::nullopt;
    }
    figures_.add(key, static_cast<double>(profile->total()));
    return static_cast<double>(profile->total());
  }

  // Peak RSS in KiB: the median of three runs, as one run of the same command moves by up to
  // 0.3 MiB between runs, more than the 90 KiB that 90 items may add.
  void peak_rss(const std::string& key, const std::vector<std::string>& command, const std::vector<std::string>& env,
                const char* first_frame) {
    std::vector<long> peaks;
    for (int run = 0; run < 3; ++run) {
      const CommandResult result = run_command(command, env);
      if (result.output.find(first_frame) == std::string::npos) {
        missed(key, "it did not reach its first frame:" + first_lines(result.output));
        return;
      }
      peaks.push_back(result.peak_rss_kib);
    }
    std::sort(peaks.begin(), peaks.end());
    figures_.add(key, static_cast<double>(peaks[1]));
  }

  void add(const std::string& key, double value) { figures_.add(key, value); }
  void missed(const std::string& key, const std::string& why) {
    std::cerr << "not measured: " << key << ": " << why << "\n";
    missed_ = true;
  }
  // Whether a figure is missing.
  bool missed() const { return missed_; }

 private:
  Figures& figures_;
  bool missed_ = false;
};

std::unique_ptr<BenchDevice> device_or_say(const BenchTools& tools, const BenchScreen& screen,
                                           const std::string& skin) {
  std::string error;
  std::unique_ptr<BenchDevice> device = BenchDevice::make(tools, screen, skin, error);
  if (!device) std::cerr << "costs: " << error << "\n";
  return device;
}

bool list_or_say(const BenchDevice& device, ListKind kind, int count, const std::string& background = "") {
  std::string error;
  if (write_list(device.root(), kind, count, background, error)) return true;
  std::cerr << "costs: " << error << "\n";
  return false;
}

// Only the steps that `device today` runs inside measured_step are counted, after its first
// frame.
const std::vector<std::string> kStepOptions = {"--collect-atstart=no", "--toggle-collect=*measured_step*"};

// By list length on the Pocket PC 240 x 320 with dialogs.skin: both starts, leaving the program
// (a second run whose window is closed at the first frame, less the first), a key press on the
// Today item and the Today screen idle for 10 s (five refreshes of an unchanged list), the peak
// RSS of both; and the Today screen without items, which the RSS limits go by.
bool measure_lengths(const BenchTools& tools, ListKind kind, const std::vector<int>& lengths, Measurer& measure) {
  {
    auto device = device_or_say(tools, kPocketQvga, "dialogs");
    if (!device) return false;
    device->device_tool({"uninstall"});
    measure.peak_rss("base 0 today_rss", device->today(), device->environment(), kTodayFrame);
  }
  const std::string list = kind == ListKind::kUsers ? "length " : "plain ";
  for (int n : lengths) {
    auto device = device_or_say(tools, kPocketQvga, "dialogs");
    if (!device || !list_or_say(*device, kind, n)) return false;
    const std::string p = list + std::to_string(n) + " ";
    const std::optional<double> start =
        measure.count(p + "program_start", device->program(), device->program_environment("1"), kProgramFrame);
    std::string failure;
    const std::optional<CallgrindProfile> closed =
        callgrind(device->program(), device->program_environment("close"), kProgramFrame, {}, failure);
    if (start && closed)
      measure.add(p + "leave", static_cast<double>(closed->total()) - *start);
    else if (!closed)
      measure.missed(p + "leave", failure);
    measure.count(p + "today_start", device->today(), device->environment(), kTodayFrame);
    // A refresh first, unmeasured: the first after the start may still settle the item's
    // height (the Today screen bounds it), and whether the two-second timer ran it before the
    // first frame was complete depends on the machine's speed.
    measure.count(p + "key", device->today({"refresh", "down", "+right"}), device->environment(), kTodayFrame,
                  kStepOptions);
    measure.count(p + "idle", device->today({"refresh", "+refresh", "+refresh", "+refresh", "+refresh", "+refresh"}),
                  device->environment(), kTodayFrame, kStepOptions);
    measure.peak_rss(p + "program_rss", device->program(), device->program_environment("1"), kProgramFrame);
    measure.peak_rss(p + "today_rss", device->today(), device->environment(), kTodayFrame);
    std::cerr << "measured " << n << " items\n";
  }
  return true;
}

// What each Start-menu shortcut or document adds to both starts: the two starts with 10 and
// with 100 of them, the users' list without its applets and gauges (whose first use of each
// kind costs once, not per item).
bool measure_shortcuts_and_documents(const BenchTools& tools, Measurer& measure) {
  for (int n : {10, 100}) {
    auto device = device_or_say(tools, kPocketQvga, "dialogs");
    if (!device || !list_or_say(*device, ListKind::kShortcutsAndDocuments, n)) return false;
    const std::string p = "sd " + std::to_string(n) + " ";
    measure.count(p + "program_start", device->program(), device->program_environment("1"), kProgramFrame);
    measure.count(p + "today_start", device->today(), device->environment(), kTodayFrame);
  }
  std::cerr << "measured the shortcuts and documents\n";
  return true;
}

// By screen and program skin, 10 items: the program's start and peak RSS with each skin, the
// Today screen's once.
bool measure_screens(const BenchTools& tools, Measurer& measure) {
  for (const BenchScreen& screen : kScreens) {
    for (const char* skin : kProgramSkins) {
      auto device = device_or_say(tools, screen, skin);
      if (!device || !list_or_say(*device, ListKind::kUsers, kScreenItems)) return false;
      const std::string p = "screen " + screen.name() + " ";
      measure.count(p + skin + " program_start", device->program(), device->program_environment("1"), kProgramFrame);
      measure.peak_rss(p + skin + " program_rss", device->program(), device->program_environment("1"), kProgramFrame);
      if (std::string(skin) == "dialogs") {
        measure.count(p + "today today_start", device->today(), device->environment(), kTodayFrame);
        measure.peak_rss(p + "today today_rss", device->today(), device->environment(), kTodayFrame);
      }
    }
    std::cerr << "measured " << screen.name() << "\n";
  }
  return true;
}

// The Today screen at 480 x 640 with 1000 items and a background picture of the screen's size
// in each format the background form offers, and without one.
bool measure_backgrounds(const BenchTools& tools, Measurer& measure) {
  auto device = device_or_say(tools, kPocketVga, "dialogs");
  if (!device) return false;
  const struct {
    const char* name;
    PictureFormat format;
    const char* extension;
  } kFormats[] = {
      {"JPEG", PictureFormat::kJpeg, "jpg"}, {"GIF", PictureFormat::kGif, "gif"}, {"BMP", PictureFormat::kBmp, "bmp"}};
  for (const auto& format : kFormats) {
    const std::optional<std::string> picture = scene_picture(format.format, kPocketVga.width, kPocketVga.height);
    const std::string path = std::string("\\My Documents\\My Pictures\\Wallpaper.") + format.extension;
    std::string error = std::string("cannot make the ") + format.name + " picture";
    if (!picture || !write_device_file(device->root(), path, *picture, error)) {
      std::cerr << "costs: " << error << "\n";
      return false;
    }
    if (!list_or_say(*device, ListKind::kUsers, kBackgroundItems, path)) return false;
    measure.count(std::string("background ") + format.name + " today_start", device->today(), device->environment(),
                  kTodayFrame);
  }
  if (!list_or_say(*device, ListKind::kUsers, kBackgroundItems)) return false;
  measure.count("background none today_start", device->today(), device->environment(), kTodayFrame);
  std::cerr << "measured the backgrounds\n";
  return true;
}

int print_tables(const std::optional<CostTables>& tables, const std::string& error) {
  if (!tables) {
    std::cerr << "costs: " << error << "\n";
    return 1;
  }
  std::cout << tables->text();
  return 0;
}

int measure(const BenchTools& tools) {
  std::vector<int> lengths;
  const char* lengths_text = std::getenv("HALVANE_BENCH_LENGTHS");
  std::istringstream words(lengths_text && *lengths_text ? lengths_text : "10 100 1000 4096");
  for (std::string word; words >> word;) {
    char* end = nullptr;
    const long n = std::strtol(word.c_str(), &end, 10);
    if (*end != 0 || n < 1 || n > 100000) {
      std::cerr << "costs: HALVANE_BENCH_LENGTHS holds \"" << word << "\", not a length from 1 to 100000\n";
      return 2;
    }
    lengths.push_back(static_cast<int>(n));
  }
  const char* list = std::getenv("HALVANE_BENCH_LIST");
  const std::string list_name = list && *list ? list : "users";
  if (list_name != "users" && list_name != "plain") {
    std::cerr << "costs: HALVANE_BENCH_LIST is \"" << list_name << "\", neither users nor plain\n";
    return 2;
  }
  Figures figures;
  Measurer measurer(figures);
  // Each table as far as it could be measured: a device that could not be made ends only its own.
  bool made = measure_lengths(tools, list_name == "users" ? ListKind::kUsers : ListKind::kPlain, lengths, measurer);
  made = measure_shortcuts_and_documents(tools, measurer) && made;
  made = measure_screens(tools, measurer) && made;
  made = measure_backgrounds(tools, measurer) && made;
  std::string error;
  const int printed = print_tables(CostTables::parse(figures.text(), error), error);
  return made && !measurer.missed() ? printed : 1;
}

// The two starts on a fresh Pocket PC 240 x 320 with the package installed and no list: the
// Today screen to its first frame, and the program to its first paint with dialogs.skin as its
// skin (the user skins taken away, so that it shows the installation's own).
int starts(const BenchTools& tools) {
  auto device = device_or_say(tools, kPocketQvga, "dialogs");
  if (!device) return 1;
  std::string failure;
  if (auto today = callgrind(device->today(), device->environment(), kTodayFrame, {}, failure))
    std::cout << today_start_report(*today);
  else
    std::cout << "today first frame: not measured, " << failure << "\n";
  std::ifstream dialogs(device->root() + "/Program Files/Halvane/dialogs.skin");
  if (!dialogs) {
    std::cout << "program first paint: not measured, the package has no dialogs.skin\n";
  } else if (auto program =
                 callgrind(device->program(), device->program_environment("1"), kProgramFrame, {}, failure)) {
    std::cout << program_start_report(*program);
  } else {
    std::cout << "program first paint: not measured, " << failure << "\n";
  }
  return 0;
}

int first_frames(const std::string& today_counts, const std::string& program_counts) {
  std::string error;
  const std::optional<CallgrindProfile> today = CallgrindProfile::read(today_counts, error);
  const std::optional<CallgrindProfile> program = today ? CallgrindProfile::read(program_counts, error) : std::nullopt;
  if (!program) {
    std::cerr << "costs: " << error << "\n";
    return 1;
  }
  std::cout << today_start_report(*today) << program_start_report(*program);
  return 0;
}

int list(const std::string& folder, const std::string& count, const std::string& kind) {
  char* end = nullptr;
  const long n = std::strtol(count.c_str(), &end, 10);
  if (*end != 0 || n < 0 || n > 100000 || (kind != "users" && kind != "sd" && kind != "plain")) {
    std::cerr << kUsage;
    return 2;
  }
  const ListKind list_kind = kind == "plain" ? ListKind::kPlain
                             : kind == "sd"  ? ListKind::kShortcutsAndDocuments
                                             : ListKind::kUsers;
  std::string error;
  if (write_list(folder, list_kind, static_cast<int>(n), "", error)) return 0;
  std::cerr << "costs: " << error << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string command = args.empty() ? "" : args[0];
  if (command == "first-frames" && args.size() == 3) return first_frames(args[1], args[2]);
  if (command == "starts" && args.size() == 3) return starts(BenchTools{args[1], args[2]});
  if (command == "tables" && args.size() == 2) {
    std::string error;
    return print_tables(CostTables::read(args[1], error), error);
  }
  if (command == "measure" && args.size() == 3) return measure(BenchTools{args[1], args[2]});
  if (command == "list" && (args.size() == 3 || args.size() == 4))
    return list(args[1], args[2], args.size() == 4 ? args[3] : "users");
  std::cerr << kUsage;
  return 2;
}
