// A grid of 1,000 rows against one of 10: painting one screen (scrolled to the middle and to
// the end) and scrolling by a page with the repaint that follows. Only the visible rows are
// drawn, so the large grid should cost what the small one does; the ratios large / small are
// printed at the end.
#include <ui/controls/list/ControlGrid.h>
#include <ui/controls/list/GridIndexCursor.h>
#include <ui/core/Container.h>
#include <ui/core/FormHost.h>
#include <ui/skin/Properties.h>

#include "SkinCompiler.h"

#include <platform/gdi.h>
#include <platform/testing.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 240, kHeight = 294;

// Rows 27 high under a 22-high header in an area 292 high: ten rows fill it, so a screen of
// either grid is ten rows.

const char kSkin[] = R"(header {
  name = "GridBench"
  resolution = 240 320
  font = "9 0 0 0 DejaVu Sans"
}
form FormBench {
  Size = 240 294
  control gdBench {
    Position = 0 0
    Size = 240 294
    ItemHeight = 27
    BorderMin = 2 1
    ScrollWidth = 10
    KindScroll = "BenchBar"
    KindHScroll = "BenchBar"
    ItemNormal = font "9 0 0 0 DejaVu Sans"
    ItemNormal = #202020
    ItemSelection = #FFFFFF
    HeaderNormal = #FFFFFF
  }
}
kind BenchBar {
  Vertical = 1
  MinButtonSize = 10
  MaxButtonSize = 10
}
)";

// A form without a window: the grid paints into a bitmap of the form's size.
class BenchForm : public FormHost, public Container {
 public:
  explicit BenchForm(Properties& properties) : Container(this, properties, u"FormBench", nullptr) {
    set_rect({0, 0}, {kWidth, kHeight});
  }
  void invalidate(Point, Point) override {}
  uint32_t set_timer(double) override { return 0; }
  void kill_timer(uint32_t) override {}
  void message_box(const std::u16string&, const std::u16string&) override {}
};

// Two columns, a header, each cell a fill and a line of text, as the program's lists draw.
class BenchGrid : public ControlGrid, public GridIndexCursor {
 public:
  BenchGrid(Container& container, int32_t rows) : ControlGrid(container, u"gdBench", kKindNamed), rows_(rows) {
    // Texts of one length in both grids, so that the glyphs drawn are as many.
    for (int32_t row = 0; row < rows; ++row) {
      numbers_.push_back(padded(row));
      labels_.push_back(u"Item number " + padded(row));
    }
    refresh();
  }
  int32_t get_row_count() const override { return rows_; }
  int32_t get_column_count() const override { return 2; }
  int32_t get_column_width(int32_t column) const override { return column == 0 ? 40 : -1; }
  int32_t get_header_height() const override { return 22; }
  void draw_cell(int32_t column, int32_t row, CanvasHolder& canvas, Point position, Point size, bool selected,
                 bool highlighted) override {
    const Style& style = get_item_style(selected, highlighted);
    fill_rect(canvas, position, size, selected ? Color{48, 96, 192, 255} : Color{255, 255, 255, 255});
    const std::u16string& text = (column == 0 ? numbers_ : labels_)[static_cast<size_t>(row)];
    style.font.draw_text(canvas, style.color, text, position + border_min(), size - border_min() - border_max(), 0, 1);
  }
  void draw_header_cell(int32_t column, CanvasHolder& canvas, Point position, Point size) override {
    fill_rect(canvas, position, size, Color{112, 120, 128, 255});
    header_style().font.draw_text(canvas, header_style().color, column == 0 ? u"No." : u"Name", position, size, 0, 1);
  }

 private:
  static std::u16string padded(int32_t row) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", static_cast<int>(row));
    return std::u16string(text, text + 4);
  }
  int32_t rows_;
  std::vector<std::u16string> numbers_;
  std::vector<std::u16string> labels_;
};

// The device, the skin and a screen-sized bitmap to paint into.
class Bench {
 public:
  Bench() {
    device_.write_file("\\bench.skin", skinc::compile(skinc::parse_source(kSkin)));
    properties_.load(u"\\bench.skin", u"", {240, 320}, {240, 294});
    form_ = std::make_unique<BenchForm>(properties_);
    HDC screen = GetDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(nullptr, screen);
    dc_ = CreateCompatibleDC(nullptr);
    previous_ = SelectObject(dc_, bitmap_);
    canvas_ = std::make_unique<Canvas>(dc_, Point{0, 0}, Point{kWidth, kHeight});
  }
  ~Bench() {
    canvas_.reset();
    form_.reset();
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  std::unique_ptr<BenchGrid> grid(int32_t rows) { return std::make_unique<BenchGrid>(*form_, rows); }
  void paint() { form_->paint(canvas_, {0, 0}, {kWidth, kHeight}); }

 private:
  halvane_testing::TempDevice device_;
  Properties properties_;
  std::unique_ptr<BenchForm> form_;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  CanvasHolder canvas_;
};

Bench& bench() {
  static Bench b;
  return b;
}

// Where the view starts: 0 the top, 1 the middle, 2 the end.
void BM_PaintScreen(benchmark::State& state) {
  auto grid = bench().grid(static_cast<int32_t>(state.range(0)));
  const int32_t rows = grid->get_row_count();
  grid->set_index(state.range(1) == 0 ? 0 : state.range(1) == 1 ? rows / 2 : rows - 1);
  for (auto _ : state) bench().paint();
  state.counters["first_row"] = grid->first_visible_row();
}
BENCHMARK(BM_PaintScreen)->Args({10, 0})->Args({1000, 1})->Args({1000, 2});

// Page Down through the list (back to the top at the end) and the repaint after it.
void BM_PageAndRepaint(benchmark::State& state) {
  auto grid = bench().grid(static_cast<int32_t>(state.range(0)));
  ControlScrollBar& bar = grid->vertical_bar();
  for (auto _ : state) {
    const int32_t next = bar.get_position() + bar.get_page();
    bar.set_position(next > bar.get_maximum() - bar.get_page() ? 0 : next);
    bench().paint();
  }
}
BENCHMARK(BM_PageAndRepaint)->Arg(10)->Arg(1000);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const struct {
    const char* what;
    const char* large;
    const char* small;
  } ratios[] = {
      {"paint, 1,000 rows at the middle / 10 rows", "BM_PaintScreen/1000/1", "BM_PaintScreen/10/0"},
      {"paint, 1,000 rows at the end / 10 rows", "BM_PaintScreen/1000/2", "BM_PaintScreen/10/0"},
      {"page down and repaint, 1,000 rows / 10 rows", "BM_PageAndRepaint/1000", "BM_PageAndRepaint/10"},
  };
  std::printf("\nTime per screen, large grid / small grid (1.00: the same):\n");
  for (const auto& r : ratios) {
    const auto large = reporter.times.find(r.large), small = reporter.times.find(r.small);
    if (large == reporter.times.end() || small == reporter.times.end() || small->second <= 0) continue;
    std::printf("  %-48s %.2f\n", r.what, large->second / small->second);
  }
  benchmark::Shutdown();
  return 0;
}
