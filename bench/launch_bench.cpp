// launch.ini of 500 items: the time to read it into the model and to write it, per item.
// Half the items are programs and documents (shell icons are looked up when they are built),
// half applets. Wall time: the files are synced to the disk.
// And crafted launch.ini files of 390 KB and 4 MB, up to a million empty elements around three
// items, read by the program and by the Today plug-in (which reads it again whenever its time
// changes).
#include <launcher/LaunchFile.h>
#include <launcher/LauncherModel.h>
#include <today/TodayModel.h>

#include <base/io/Registry.h>
#include <platform/testing.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kItems = 500;

struct Fixture {
  halvane_testing::TempDevice device;
  std::unique_ptr<LauncherModel> model;

  Fixture() {
    halvane_testing::set_module_path(u"\\Program Files\\Halvane\\Halvane.exe");
    device.write_file("\\Program Files\\Halvane\\Halvane.exe", "");
    model = std::make_unique<LauncherModel>();
    const int per_kind = kItems / 4;
    const int kinds[] = {Item::kAppPgm, Item::kAppDoc, Item::kAplInd, Item::kAplSet};
    for (int kind : kinds) {
      std::vector<std::u16string> keys;
      for (int i = 0; i < per_kind; ++i) {
        const std::u16string n = std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u"ü" +
                                 std::u16string(1, static_cast<char16_t>(u'0' + i / 26));
        if (kind == Item::kAppPgm) keys.push_back(u"%programs%/Program " + n + u".lnk");
        if (kind == Item::kAppDoc) keys.push_back(u"%my_documents%/Notes/Document " + n + u".txt");
        if (kind == Item::kAplInd || kind == Item::kAplSet) keys.push_back(u"Applet " + n);
      }
      model->set_items_of_type(keys, kind);
    }
    model->save();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void clear(LauncherModel& model) {
  for (int type = Item::kApp; type <= Item::kAplSet; ++type) model.set_items_of_type({}, type);
}

void set_per_item_counters(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kItems);
  state.counters["time_per_item"] =
      benchmark::Counter(kItems, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LoadLaunchIni(benchmark::State& state) {
  LauncherModel& model = *fixture().model;
  for (auto _ : state) {
    state.PauseTiming();
    clear(model);
    state.ResumeTiming();
    model.load();
    if (model.items().size() != kItems) state.SkipWithError("launch.ini did not load whole");
  }
  set_per_item_counters(state);
}
BENCHMARK(BM_LoadLaunchIni)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveLaunchIni(benchmark::State& state) {
  LauncherModel& model = *fixture().model;
  if (model.items().size() != kItems) model.load();
  for (auto _ : state) {
    if (!model.save()) state.SkipWithError("launch.ini was not written");
  }
  set_per_item_counters(state);
}
BENCHMARK(BM_SaveLaunchIni)->Unit(benchmark::kMillisecond)->UseRealTime();

// In a folder of its own on the device of the 500 items, which stay as they are.
constexpr char kCraftedFile[] = "\\Crafted\\launch.ini";

// Three items with "<x/>" elements between them, to `size` bytes in all.
std::string crafted_launch_ini(size_t size) {
  const std::string tail = "<Item type=\"apl_set\" id=\"Clock\"/><Item type=\"apl_ind\" id=\"ROM\"/></Items></Launch>";
  std::string text = "<Launch><Properties/><Items><Item type=\"apl_ind\" id=\"RAM\"/>";
  text.reserve(size);
  while (text.size() + 4 + tail.size() <= size) text += "<x/>";
  return text + tail;
}

// Writes the crafted file of the benchmark's size beside the 500 items, in the folder named as
// the plug-in's installation folder; its host path.
std::string write_crafted(const benchmark::State& state) {
  const halvane_testing::TempDevice& device = fixture().device;
  device.write_file(kCraftedFile, crafted_launch_ini(static_cast<size_t>(state.range(0))));
  registry_write_string(u"HKEY_LOCAL_MACHINE\\Security\\AppInstall\\OMBRIX Halvane", u"InstallDir", u"\\Crafted");
  return device.host_path(kCraftedFile);
}

void BM_ProgramReadsCraftedLaunchIni(benchmark::State& state) {
  write_crafted(state);
  const LaunchFile file(u"\\Crafted\\launch.ini");
  for (auto _ : state) {
    std::vector<std::unique_ptr<Item>> items;
    LaunchFile::Choices choices;
    Status why;
    if (file.read(Item::create_from_node, items, choices, why) != DocumentState::kRead || items.size() != 3)
      state.SkipWithError("the crafted launch.ini did not give its three items");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ProgramReadsCraftedLaunchIni)->Arg(390 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PluginReadsCraftedLaunchIni(benchmark::State& state) {
  const std::string path = write_crafted(state);
  today::TodayModel model;
  auto stamp = std::filesystem::last_write_time(path);
  for (auto _ : state) {
    state.PauseTiming();
    // A new time, as a save by the program gives it, makes the plug-in read the file again.
    stamp += std::chrono::seconds(1);
    std::filesystem::last_write_time(path, stamp);
    state.ResumeTiming();
    if (!model.load() || model.items().size() != 3)
      state.SkipWithError("the crafted launch.ini did not give its three items");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PluginReadsCraftedLaunchIni)->Arg(390 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
