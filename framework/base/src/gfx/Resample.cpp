/*
 * Scales 32-bit pictures by area averaging and blends the result onto a canvas. The resampler
 * builds a span table for columns and one for rows, then forms a destination pixel as the weighted
 * sum of the source pixels under it. The drawing path renders the picture at its own size,
 * resamples that, captures what the canvas already shows there, blends over the capture and blits
 * it back.
 */
#include <base/gfx/Resample.h>

#include <base/gfx/AlphaBlend.h>
#include <base/gfx/PictureHandle.h>

#include <algorithm>
#include <vector>

namespace {

// The source pixels a destination pixel covers along one axis, with the share of each.
struct Span {
  int32_t first = 0;
  std::vector<double> weights;
};

// Maps from source pixels onto to destination pixels; both must be positive. With from 3 and to 2
// the step is 1.5: pixel 0 starts at source 0 with weights 0.67 and 0.33, pixel 1 at source 1 with
// 0.33 and 0.67. When enlarging 2 to 4, each pixel lies inside one source pixel and gets the
// single weight 1.
std::vector<Span> spans(int32_t from, int32_t to) {
  std::vector<Span> out(static_cast<size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int32_t i = 0; i < to; ++i) {
    const double start = i * step, end = (i + 1) * step;
    Span& span = out[static_cast<size_t>(i)];
    span.first = std::min(from - 1, static_cast<int32_t>(start));
    for (int32_t s = span.first; s < from && s < end; ++s) {
      const double covered = std::min<double>(end, s + 1) - std::max<double>(start, s);
      if (covered > 0) span.weights.push_back(covered / step);
    }
    // Rounding may leave no measurable overlap; one full weight keeps the pixel from coming out
    // transparent.
    if (span.weights.empty()) span.weights.push_back(1.0);
  }
  return out;
}

}  // namespace

DibSurface resample_area(const DibSurface& source, Point size) {
  DibSurface out;
  const Point from = source.size();
  if (source.empty() || from.x <= 0 || from.y <= 0 || size.x <= 0 || size.y <= 0 || !out.create(size)) return out;
  const std::vector<Span> across = spans(from.x, size.x), down = spans(from.y, size.y);
  for (int32_t y = 0; y < size.y; ++y) {
    const Span& rows = down[static_cast<size_t>(y)];
    uint32_t* target = out.rows().row(static_cast<uint32_t>(y));
    for (int32_t x = 0; x < size.x; ++x) {
      const Span& columns = across[static_cast<size_t>(x)];
      double sum[4] = {0, 0, 0, 0};
      for (size_t j = 0; j < rows.weights.size(); ++j) {
        const uint32_t* line = source.rows().row(static_cast<uint32_t>(rows.first + static_cast<int32_t>(j)));
        for (size_t i = 0; i < columns.weights.size(); ++i) {
          const uint32_t p = line[columns.first + static_cast<int32_t>(i)];
          const double w = rows.weights[j] * columns.weights[i];
          // Colours are weighted by alpha, so transparent pixels don't tint the result. Equal
          // shares of opaque red and full transparency give red 255 at alpha 128, not a darker
          // red.
          const double a = (p >> 24) * w;
          sum[0] += (p & 0xFF) * a;
          sum[1] += (p >> 8 & 0xFF) * a;
          sum[2] += (p >> 16 & 0xFF) * a;
          sum[3] += a;
        }
      }
      uint32_t pixel = 0;
      // Dividing by the summed alpha undoes that weighting; a sum of zero has no colour to recover
      // and stays 0.
      if (sum[3] > 0) {
        auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(v + 0.5, 0.0, 255.0)); };
        pixel = byte(sum[0] / sum[3]) | byte(sum[1] / sum[3]) << 8 | byte(sum[2] / sum[3]) << 16 | byte(sum[3]) << 24;
      }
      target[x] = pixel;
    }
  }
  return out;
}

void draw_resampled(CanvasHolder& canvas, const PictureHandle& picture, Point position, Point size) {
  const Point own = picture.size();
  // At its own size the picture draws itself, with no resampling or capture.
  if (size == own) {
    picture.draw(canvas, position, size);
    return;
  }
  draw_resampled(canvas, picture, own, position, size);
}

void draw_resampled(CanvasHolder& canvas, const PictureHandle& picture, Point own, Point position, Point size) {
  if (!picture.rep() || own.x <= 0 || own.y <= 0 || size.x <= 0 || size.y <= 0) return;
  const DibSurface drawn = resample_area(picture.surface(own, false), size);
  // The blend needs the pixels already on the canvas, so they are read before anything is drawn.
  DibSurface background = DibSurface::capture(*canvas, position, size);
  if (drawn.empty() || background.empty()) return;
  for (uint32_t y = 0; y < background.rows().count; ++y)
    blend_over_row(background.rows().row(y), drawn.rows().row(y), size.x);
  background.blit(*canvas, position);
}
