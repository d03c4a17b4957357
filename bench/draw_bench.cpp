// Drawing benchmarks: a whole 240 x 320 screen alpha-blended through a picture's 8-bit mask and
// a nine-grid frame stretched over it, by our picture code on the platform's surfaces against
// pixman doing the same composites, at the screen depths of the devices (16 bits) and 32 bits.
//
// Numbers mean something in an optimised build only (-DCMAKE_BUILD_TYPE=Release).
#include <base/gfx/Canvas.h>
#include <base/gfx/PictureHandle.h>
#include <base/gfx/PictureRep.h>

#include <platform/gdi.h>
#include <platform/testing.h>

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RatioTable.h"
#include "support/PictureTestFiles.h"

namespace {

using picture_test::Pixels;

constexpr int kWidth = 240, kHeight = 320;

// Deterministic pictures: a full-screen image with a mask of every grey level, a background,
// and a 24 x 24 frame with 6-pixel borders.
Pixels screen_image() {
  Pixels p = picture_test::solid(kWidth, kHeight, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      p.at(x, y) = static_cast<uint32_t>((x * 7 & 0xFF) << 16 | (y * 3 & 0xFF) << 8 | ((x + y) & 0xFF));
  return p;
}
Pixels screen_mask() {
  Pixels p = picture_test::solid(kWidth, kHeight, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) p.at(x, y) = static_cast<uint32_t>((x + 2 * y) & 0xFF) * 0x010101u;
  return p;
}
uint32_t background(int x, int y) { return static_cast<uint32_t>(0x204060u + ((x ^ y) & 0x1F)); }
Pixels frame_image() {
  Pixels p = picture_test::solid(24, 24, 0);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) p.at(x, y) = picture_test::traced(x, y);
  return p;
}

// Our side: a device of the given depth, the pictures in a skin archive, and a screen-format
// bitmap as the target.
class Ours {
 public:
  explicit Ours(int bpp)
      : device_("platform=PocketPC\nscreen=240x320\ndpi=96\nbpp=" + std::to_string(bpp) + "\nos_major=4\n") {
    device_.write_file("\\skin\\bench.skin", picture_test::zip({{"screen.bmp", picture_test::bmp(screen_image())},
                                                                {"screen_8.bmp", picture_test::bmp(screen_mask())},
                                                                {"frame.bmp", picture_test::bmp(frame_image())}}));
    blended_ = PictureHandle(u"\\skin\\bench.skin", u"screen", true);
    frame_ = PictureHandle(u"\\skin\\bench.skin", u"frame", true);
    frame_.set_inner_start({6, 6});
    frame_.set_inner_end({18, 18});
    HDC screen = GetDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(nullptr, screen);
    dc_ = CreateCompatibleDC(nullptr);
    previous_ = SelectObject(dc_, bitmap_);
    reset_background();
    canvas_.reset(new Canvas(dc_, {0, 0}, {kWidth, kHeight}));
  }
  ~Ours() {
    canvas_.reset();
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  bool ready() const { return blended_.rep() && blended_.rep()->alpha() && frame_.rep() && frame_.rep()->image(); }

  void reset_background() {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint32_t c = background(x, y);
        SetPixel(dc_, x, y, RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
      }
  }
  void blend() { blended_.draw(canvas_, {0, 0}, {kWidth, kHeight}); }
  void nine_grid() { frame_.draw(canvas_, {0, 0}, {kWidth, kHeight}); }
  uint32_t pixel(int x, int y) const {
    COLORREF c = GetPixel(dc_, x, y);
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
  }

 private:
  halvane_testing::TempDevice device_;
  PictureHandle blended_;
  PictureHandle frame_;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  CanvasHolder canvas_;
};

// Pixman's side: the same pixels in its images; the target in the screen's format.
class Pixman {
 public:
  explicit Pixman(int bpp) {
    const Pixels image = screen_image(), mask = screen_mask(), frame = frame_image();
    image_bits_.assign(image.rgb.begin(), image.rgb.end());
    mask_bits_.resize(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < mask_bits_.size(); ++i) mask_bits_[i] = static_cast<uint8_t>(mask.rgb[i]);
    frame_bits_.assign(frame.rgb.begin(), frame.rgb.end());
    target_bits_.resize(static_cast<size_t>(kWidth) * kHeight);
    image_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, image_bits_.data(), kWidth * 4);
    mask_ =
        pixman_image_create_bits(PIXMAN_a8, kWidth, kHeight, reinterpret_cast<uint32_t*>(mask_bits_.data()), kWidth);
    frame_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, 24, 24, frame_bits_.data(), 24 * 4);
    pixman_image_set_filter(frame_, PIXMAN_FILTER_NEAREST, nullptr, 0);
    const bool deep = bpp == 32;
    target_ = pixman_image_create_bits(deep ? PIXMAN_x8r8g8b8 : PIXMAN_r5g6b5, kWidth, kHeight, target_bits_.data(),
                                       deep ? kWidth * 4 : kWidth * 2);
    reset_background();
  }
  ~Pixman() {
    for (pixman_image_t* i : {image_, mask_, frame_, target_}) pixman_image_unref(i);
  }

  void reset_background() {
    std::vector<uint32_t> bits(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) bits[static_cast<size_t>(y) * kWidth + x] = background(x, y);
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, bits.data(), kWidth * 4);
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target_, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    pixman_image_unref(source);
  }
  void blend() { pixman_image_composite32(PIXMAN_OP_OVER, image_, mask_, target_, 0, 0, 0, 0, 0, 0, kWidth, kHeight); }
  // Nine copies, the edges and the middle scaled to their cells with nearest sampling.
  void nine_grid() {
    const int source[4] = {0, 6, 18, 24};
    const int across[4] = {0, 6, kWidth - 6, kWidth}, down[4] = {0, 6, kHeight - 6, kHeight};
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column) {
        const int sx = source[column], sw = source[column + 1] - sx, sy = source[row], sh = source[row + 1] - sy;
        const int dx = across[column], dw = across[column + 1] - dx, dy = down[row], dh = down[row + 1] - dy;
        pixman_transform t;
        pixman_transform_init_identity(&t);
        t.matrix[0][0] = pixman_double_to_fixed(static_cast<double>(sw) / dw);
        t.matrix[0][2] = pixman_int_to_fixed(sx);
        t.matrix[1][1] = pixman_double_to_fixed(static_cast<double>(sh) / dh);
        t.matrix[1][2] = pixman_int_to_fixed(sy);
        pixman_image_set_transform(frame_, &t);
        pixman_image_composite32(PIXMAN_OP_SRC, frame_, nullptr, target_, 0, 0, 0, 0, dx, dy, dw, dh);
      }
  }
  uint32_t pixel(int x, int y) const {
    if (pixman_image_get_format(target_) == PIXMAN_x8r8g8b8)
      return target_bits_[static_cast<size_t>(y) * kWidth + x] & 0xFFFFFF;
    const uint16_t p = reinterpret_cast<const uint16_t*>(target_bits_.data())[static_cast<size_t>(y) * kWidth + x];
    const uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
  }

 private:
  std::vector<uint32_t> image_bits_, frame_bits_, target_bits_;
  std::vector<uint8_t> mask_bits_;
  pixman_image_t* image_ = nullptr;
  pixman_image_t* mask_ = nullptr;
  pixman_image_t* frame_ = nullptr;
  pixman_image_t* target_ = nullptr;
};

int channel_distance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8)
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return most;
}

// Both sides draw the same picture before anything is timed. Blending rounds differently: ours
// divides by 256 and pixman by 255, and at 16 bits our picture is kept in the screen's format
// as on the device, so its 5-bit channels are cut once before the blend and once after it (up
// to 7 levels each) where pixman cuts once. The nine-grid copies pixels and samples nearest;
// it is reported as the share of identical pixels.
bool outputs_agree(int bpp) {
  Ours ours(bpp);
  Pixman pixman(bpp);
  if (!ours.ready()) {
    std::fprintf(stderr, "our pictures did not load at %d bits\n", bpp);
    return false;
  }
  ours.blend();
  pixman.blend();
  int worst = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) worst = std::max(worst, channel_distance(ours.pixel(x, y), pixman.pixel(x, y)));
  ours.nine_grid();
  pixman.nine_grid();
  int same = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) same += ours.pixel(x, y) == pixman.pixel(x, y);
  std::printf("%d bits: blend differs by at most %d levels; nine-grid pixels identical: %.1f%%\n", bpp, worst,
              100.0 * same / (kWidth * kHeight));
  const int allowed = bpp == 32 ? 2 : 14;
  if (worst > allowed) std::fprintf(stderr, "%d bits: blends differ by %d levels\n", bpp, worst);
  return worst <= allowed;
}

template <class Side, void (Side::*draw)()>
void run(benchmark::State& state) {
  Side side(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    (side.*draw)();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  state.SetLabel("pixels");
}

// Reference time / ours per drawing and depth, and over all four.
std::string table(const bench::MinTimeReporter& times) {
  bench::RatioTable t("Drawing on a 240 x 320 screen: pixman's time / ours (minimum CPU time; above 1: ours is faster)",
                      {"ours Mpx/s", "pixman"});
  double ours_sum = 0, pixman_sum = 0;
  for (const char* kind : {"blend", "ninegrid"}) {
    for (const char* bits : {"16", "32"}) {
      const double ours = times.time(std::string(kind) + "/ours/" + bits);
      const double pixman = times.time(std::string(kind) + "/pixman/" + bits);
      ours_sum = ours > 0 && ours_sum >= 0 ? ours_sum + ours : -1;
      pixman_sum = pixman > 0 && pixman_sum >= 0 ? pixman_sum + pixman : -1;
      if (ours <= 0) continue;
      char speed[32];
      std::snprintf(speed, sizeof speed, "%.0f", double(kWidth) * kHeight / ours * 1e3);
      t.row(std::string(kind) + " " + bits + " bits", {speed, bench::ratio_cell(pixman, ours)});
    }
  }
  if (ours_sum > 0) t.row("all four", {"", bench::ratio_cell(pixman_sum, ours_sum)});
  return t.empty() ? "" : t.text();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!outputs_agree(16) || !outputs_agree(32)) return 1;
  bench::with_minimum(benchmark::RegisterBenchmark("blend/ours", run<Ours, &Ours::blend>))->Arg(16)->Arg(32);
  bench::with_minimum(benchmark::RegisterBenchmark("blend/pixman", run<Pixman, &Pixman::blend>))->Arg(16)->Arg(32);
  bench::with_minimum(benchmark::RegisterBenchmark("ninegrid/ours", run<Ours, &Ours::nine_grid>))->Arg(16)->Arg(32);
  bench::with_minimum(benchmark::RegisterBenchmark("ninegrid/pixman", run<Pixman, &Pixman::nine_grid>))
      ->Arg(16)
      ->Arg(32);
  bench::MinTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (const std::string text = table(reporter); !text.empty()) bench::publish(text);
  benchmark::Shutdown();
  return 0;
}
