// launch.ini of 500 items: the time to read it into the model and to write it, per item.
// Half the items are programs and documents (shell icons are looked up when they are built),
// half applets. Wall time: the files are synced to the disk.
#include <launcher/LauncherModel.h>

#include <platform/testing.h>

#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
