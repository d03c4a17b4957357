// A picture of the contact sheet's tool: 0xRRGGBB pixels, read from and written to PNG files,
// reduced by whole factors, pasted and filled.
#pragma once

#include "SheetLayout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace contactsheet {

class SheetImage {
 public:
  SheetImage() = default;
  SheetImage(int width, int height, uint32_t colour);

  int width() const { return width_; }
  int height() const { return height_; }
  uint32_t at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  void set(int x, int y, uint32_t colour);
  // Mixes `colour` over the pixel by `cover` (0 to 255); outside the picture nothing happens.
  void blend(int x, int y, uint32_t colour, int cover);

  void fill(const Rect& rect, uint32_t colour);
  void frame(const Rect& rect, uint32_t colour);
  // Copies `source` with its corner at (x, y), clipped to this picture.
  void paste(const SheetImage& source, int x, int y);
  // Each `factor` x `factor` block becomes the average of its pixels; the edge that does not
  // fill a block is left out.
  SheetImage reduced(int factor) const;

  // Reads a PNG file (any bit depth and colour type; transparency is dropped). Throws
  // tools::SourceError naming the file when it is not one or its sides exceed kMaxShotSide.
  static SheetImage read_png(const std::string& path);
  // Only the sides, from the header.
  static void read_png_size(const std::string& path, int& width, int& height);
  // Writes with a palette when the picture has no more than 256 colours, else as RGB. Throws
  // tools::SourceError naming the file when it cannot.
  void write_png(const std::string& path) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;
};

}  // namespace contactsheet
