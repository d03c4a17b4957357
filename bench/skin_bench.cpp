// Lookups per second on a skin of realistic size: a dozen forms of three variants each, every
// variant with thirty controls of a dozen properties, and a few dozen kinds. Then skins of a
// few megabytes crafted to make lookups and form building expensive: each should take far
// less than a millisecond a lookup, and a form built from them well under a second. Last, a
// skin of many pictures loaded whole, counting the readings of its archive's directory.
#include <base/io/ZipReader.h>
#include <ui/core/Container.h>
#include <ui/core/FormHost.h>
#include <ui/skin/Properties.h>

#include "SkinCompiler.h"
#include "support/CraftedSkins.h"
#include "support/PictureTestFiles.h"

#include <platform/testing.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string realistic_source() {
  std::string s = "header {\n  name = \"Bench\"\n  resolution = 240 320\n  font = \"9 0 0 0 Tahoma\"\n}\n";
  const char* sizes[] = {"176 180", "240 294", "480 588"};
  for (int form = 0; form < 12; ++form) {
    for (int variant = 0; variant < 3; ++variant) {
      s +=
          "form Form" + std::to_string(form) + ".v" + std::to_string(variant) + " {\n  Size = " + sizes[variant] + "\n";
      for (int c = 0; c < 30; ++c) {
        s += "  control btn" + std::to_string(c) + " {\n";
        s += "    Position = " + std::to_string(c) + " " + std::to_string(2 * c) + "\n    Extent = 60 20\n";
        s += "    Width = 60\n    Height = 20\n    Align = 1\n    Tab = " + std::to_string(c) + "\n";
        s += "    Caption = \"Button " + std::to_string(c) + "\"\n    Kind = \"Button\"\n";
        s += "    Ink = #102030\n    Back = #FFFFFF\n    Face = font \"9 0 0 0 Tahoma\"\n    Cursor = \"HAND\"\n  }\n";
      }
      s += "}\n";
    }
  }
  for (int k = 0; k < 40; ++k) s += "kind Kind" + std::to_string(k) + " {\n  Width = 10\n  Text = \"kind\"\n}\n";
  return s;
}

struct Fixture {
  halvane_testing::TempDevice device;
  Properties properties;
  Fixture() {
    device.write_file("\\bench.skin", skinc::compile(skinc::parse_source(realistic_source())));
    properties.load(u"\\bench.skin", u"\\none.lng", {240, 320}, {240, 294});
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// One control of one form, property after property: the caches answer.
void BM_LookupsInOneControl(benchmark::State& state) {
  Properties& p = fixture().properties;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.get_int(u"Form3", u"btn17", u"Tab", 0));
    benchmark::DoNotOptimize(p.get_point(u"Form3", u"btn17", u"Position", {}));
    benchmark::DoNotOptimize(p.get_color(u"Form3", u"btn17", u"Ink", {}));
    benchmark::DoNotOptimize(p.get_string(u"Form3", u"btn17", u"Caption", u""));
  }
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_LookupsInOneControl);

// Every control of a form in turn: a control tree walk per control.
void BM_LookupsAcrossControls(benchmark::State& state) {
  Properties& p = fixture().properties;
  const std::u16string names[] = {u"btn0", u"btn7", u"btn13", u"btn21", u"btn29"};
  for (auto _ : state) {
    for (const std::u16string& name : names) benchmark::DoNotOptimize(p.get_int(u"Form5", name, u"Width", 0));
  }
  state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_LookupsAcrossControls);

// Forms alternating: each change of form kind repeats the variant search.
void BM_LookupsAlternatingForms(benchmark::State& state) {
  Properties& p = fixture().properties;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.get_int(u"Form1", u"btn3", u"Width", 0));
    benchmark::DoNotOptimize(p.get_int(u"Form9", u"btn3", u"Width", 0));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LookupsAlternatingForms);

void BM_LoadSkin(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.properties.load_skin(u"\\bench.skin", {240, 320}, {240, 294}));
}
BENCHMARK(BM_LoadSkin);

// A skin of about 4 MB whose control and kind are self-linked records of a 1,000,000-unit
// name, and whose form has an integer of a name as long: lookups that pass them.
void BM_CraftedLongNames(benchmark::State& state) {
  halvane_testing::TempDevice device;
  device.write_file("\\long.skin", crafted::long_names_skin(1000000));
  PropertiesImpl skin(u"\\long.skin", {240, 320}, {240, 294});
  const uint32_t form = skin.find_form(u"FormMain");
  int32_t width = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(skin.find_kind(u"Zzz"));
    benchmark::DoNotOptimize(skin.find_control(u"FormMain", u"btnOk"));
    benchmark::DoNotOptimize(skin.get_integer(form, u"Width", width));
  }
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_CraftedLongNames)->Unit(benchmark::kMicrosecond);

// A skin of about 4 MB of one variant record, linked to itself on both sides, whose name is
// 2,000,000 units long: the variant search of a form kind, and the report's list of forms.
void BM_CraftedSelfLinkedVariant(benchmark::State& state) {
  halvane_testing::TempDevice device;
  device.write_file("\\variant.skin", crafted::self_linked_variant_skin(u"FormOther" + std::u16string(2000000, u'x')));
  PropertiesImpl skin(u"\\variant.skin", {240, 320}, {240, 294});
  for (auto _ : state) {
    // Two kinds in turn, so that the one-entry cache never answers.
    benchmark::DoNotOptimize(skin.find_variant(u"FormMain"));
    benchmark::DoNotOptimize(skin.find_variant(u"FormTwo"));
    benchmark::DoNotOptimize(skin.forms_list());
  }
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_CraftedSelfLinkedVariant)->Unit(benchmark::kMicrosecond);

class BareForm : public FormHost, public Container {
 public:
  BareForm(Properties& properties, const std::u16string& kind) : Container(this, properties, kind, nullptr) {
    create_automatic_controls();
  }
  void invalidate(Point, Point) override {}
  uint32_t set_timer(double) override { return 0; }
  void kill_timer(uint32_t) override {}
  void message_box(const std::u16string&, const std::u16string&) override {}
};

// A form whose template of 32 levels holds two panels of the next at each level: it would
// build 2^33 controls, and builds its bound of automatic controls.
void BM_CraftedFanOutForm(benchmark::State& state) {
  halvane_testing::TempDevice device;
  device.write_file("\\fan.skin", crafted::fan_out_skin(32, 2));
  Properties properties;
  properties.load(u"\\fan.skin", u"\\none.lng", {240, 320}, {240, 294});
  for (auto _ : state) {
    BareForm form(properties, u"FormFan");
    benchmark::DoNotOptimize(form.controls().size());
  }
}
BENCHMARK(BM_CraftedFanOutForm)->Unit(benchmark::kMillisecond);

// A skin archive of 256 pictures (the most a skin lists) loaded whole at scale 1, and at scale
// 2, where each picture is looked for twice ("_x2" first). "directory_reads" is the number of
// times a load reads the archive's directory.
void BM_LoadSkinOfManyPictures(benchmark::State& state) {
  constexpr int count = 256;
  const int32_t scale = static_cast<int32_t>(state.range(0));
  halvane_testing::TempDevice device;
  device.write_file("\\pictures.zip", crafted::picture_archive(count, [](int) {
                      return picture_test::bmp(picture_test::traced_picture(16, 16));
                    }));
  const uint64_t before = ZipReader::directory_reads();
  for (auto _ : state) {
    PropertiesImpl skin(u"\\pictures.zip", {240 * scale, 320 * scale}, {240 * scale, 294 * scale});
    if (!skin.is_valid()) state.SkipWithError("the skin did not load");
  }
  state.counters["directory_reads"] = benchmark::Counter(static_cast<double>(ZipReader::directory_reads() - before) /
                                                         static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LoadSkinOfManyPictures)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
