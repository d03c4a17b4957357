/*
 * Holds a picture as one row-by-row array of pixels and moves it to and from PNG files through
 * libpng's simplified interface. The drawing methods clip to the picture, so callers may pass
 * places partly or wholly outside it, while at() checks nothing. Reading goes through PngReader,
 * which checks the header before memory for the pixels is set aside and releases libpng's state on
 * every way out. Failures in libpng are thrown as tools::SourceError with the file's path.
 */
#include "SheetImage.h"

#include <png.h>

#include <algorithm>
#include <unordered_map>

namespace contactsheet {

// Negative sides become 0. The pixel count uses the members, not the arguments, so width_ and
// height_ must stay declared before pixels_.
SheetImage::SheetImage(int width, int height, uint32_t colour)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), colour) {}

void SheetImage::set(int x, int y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = colour;
}

void SheetImage::blend(int x, int y, uint32_t colour, int cover) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || cover <= 0) return;
  cover = std::min(cover, 255);
  uint32_t& pixel = pixels_[static_cast<size_t>(y) * width_ + x];
  uint32_t mixed = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t under = (pixel >> shift) & 0xFF, over = (colour >> shift) & 0xFF;
    // Adding 127 rounds to the nearest value: 200 over 100 with cover 128 gives (25600 + 12700 +
    // 127) / 255 = 150. A cover of 255 gives exactly the new colour.
    mixed |= ((over * cover + under * (255 - cover) + 127) / 255) << shift;
  }
  pixel = mixed;
}

void SheetImage::fill(const Rect& rect, uint32_t colour) {
  // Clipping moves the start but not the end: x -5 with width 20 fills columns 0 to 14.
  const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
  const int x1 = std::min(rect.x + rect.width, width_), y1 = std::min(rect.y + rect.height, height_);
  for (int y = y0; y < y1; ++y)
    std::fill_n(&pixels_[static_cast<size_t>(y) * width_ + x0], std::max(x1 - x0, 0), colour);
}

// Four strips one pixel thick, lying inside the rectangle and clipped by fill().
void SheetImage::frame(const Rect& rect, uint32_t colour) {
  fill(Rect{rect.x, rect.y, rect.width, 1}, colour);
  fill(Rect{rect.x, rect.y + rect.height - 1, rect.width, 1}, colour);
  fill(Rect{rect.x, rect.y, 1, rect.height}, colour);
  fill(Rect{rect.x + rect.width - 1, rect.y, 1, rect.height}, colour);
}

void SheetImage::paste(const SheetImage& source, int x, int y) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + source.width_, width_), y1 = std::min(y + source.height_, height_);
  // Without overlap in width the count below would be zero or negative and the offsets
  // meaningless.
  if (x1 <= x0) return;
  for (int row = y0; row < y1; ++row) {
    // Pasted at x -3, the first column copied is the source's column 3.
    const uint32_t* from = &source.pixels_[static_cast<size_t>(row - y) * source.width_ + (x0 - x)];
    std::copy_n(from, x1 - x0, &pixels_[static_cast<size_t>(row) * width_ + x0]);
  }
}

SheetImage SheetImage::reduced(int factor) const {
  // Also keeps a factor of 0 from reaching the divisions below.
  if (factor <= 1) return *this;
  // The division rounds down: 241 pixels by 2 give 120, and the last column is dropped. Each block
  // therefore lies wholly inside the source, as the unchecked at() requires.
  SheetImage out(width_ / factor, height_ / factor, 0);
  const uint32_t count = static_cast<uint32_t>(factor * factor);
  for (int y = 0; y < out.height_; ++y) {
    for (int x = 0; x < out.width_; ++x) {
      uint32_t sum[3] = {0, 0, 0};
      for (int dy = 0; dy < factor; ++dy)
        for (int dx = 0; dx < factor; ++dx) {
          const uint32_t p = at(x * factor + dx, y * factor + dy);
          sum[0] += (p >> 16) & 0xFF;
          sum[1] += (p >> 8) & 0xFF;
          sum[2] += p & 0xFF;
        }
      // Half the count is added to round to nearest: for four pixels, a sum of 2 gives 1 and a sum
      // of 1 gives 0.
      out.set(
          x, y,
          ((sum[0] + count / 2) / count) << 16 | ((sum[1] + count / 2) / count) << 8 | (sum[2] + count / 2) / count);
    }
  }
  return out;
}

namespace {

// The simplified reader of libpng, which reports its errors in the structure.
class PngReader {
 public:
  // libpng requires a zeroed structure with its version set before reading begins.
  PngReader() { image_.version = PNG_IMAGE_VERSION; }
  ~PngReader() { png_image_free(&image_); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  // Reads the header and leaves the file open in the structure, so the caller can either stop
  // there or go on to the pixels.
  void begin(const std::string& path) {
    if (!png_image_begin_read_from_file(&image_, path.c_str())) failed(path);
    if (image_.width == 0 || image_.height == 0 || image_.width > kMaxShotSide || image_.height > kMaxShotSide)
      throw tools::SourceError{
          0, std::to_string(image_.width) + " x " + std::to_string(image_.height) + " pixels is no device screen",
          path};
  }
  // The message lives in the structure, so it is copied into the error before the destructor
  // releases that.
  [[noreturn]] void failed(const std::string& path) { throw tools::SourceError{0, image_.message, path}; }
  png_image& image() { return image_; }

 private:
  png_image image_{};
};

}  // namespace

void SheetImage::read_png_size(const std::string& path, int& width, int& height) {
  PngReader reader;
  reader.begin(path);
  width = static_cast<int>(reader.image().width);
  height = static_cast<int>(reader.image().height);
}

SheetImage SheetImage::read_png(const std::string& path) {
  PngReader reader;
  reader.begin(path);
  png_image& image = reader.image();
  // The format must be set after begin() and before PNG_IMAGE_SIZE, which works out the buffer's
  // size from it.
  image.format = PNG_FORMAT_RGB;
  // Composed over white, so that a picture with transparency reads as the sheet shows it.
  const png_color white{255, 255, 255};
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, &white, bytes.data(), 0, nullptr)) reader.failed(path);
  SheetImage result(static_cast<int>(image.width), static_cast<int>(image.height), 0);
  // Three bytes make one pixel: 0x12, 0x34, 0x56 become 0x123456.
  for (size_t i = 0; i < result.pixels_.size(); ++i)
    result.pixels_[i] = uint32_t{bytes[3 * i]} << 16 | uint32_t{bytes[3 * i + 1]} << 8 | bytes[3 * i + 2];
  return result;
}

void SheetImage::write_png(const std::string& path) const {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width_);
  image.height = static_cast<png_uint_32>(height_);
  // A screen has few colours: a palette keeps the sheet a fraction of its RGB size.
  std::unordered_map<uint32_t, uint8_t> index;
  std::vector<uint8_t> palette;
  bool fits = true;
  for (uint32_t p : pixels_) {
    if (index.count(p)) continue;
    // The 257th different colour ends the search and selects RGB; up to 256, the highest index is
    // 255 and fits a byte.
    if (index.size() == 256) {
      fits = false;
      break;
    }
    // A colour's index is the number of colours before it, and its three palette bytes are added
    // in the same step, so entry n starts at byte 3n.
    index.emplace(p, static_cast<uint8_t>(index.size()));
    palette.insert(palette.end(),
                   {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
  }
  std::vector<uint8_t> bytes;
  bool written;
  if (fits) {
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(index.size());
    bytes.reserve(pixels_.size());
    for (uint32_t p : pixels_) bytes.push_back(index[p]);
    written = png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, palette.data()) != 0;
  } else {
    image.format = PNG_FORMAT_RGB;
    bytes.reserve(pixels_.size() * 3);
    for (uint32_t p : pixels_)
      bytes.insert(bytes.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
    written = png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
  }
  // The message is copied before the structure holding it is released.
  const std::string why = written ? std::string() : image.message;
  png_image_free(&image);
  if (!written) throw tools::SourceError{0, why, path};
}

}  // namespace contactsheet
