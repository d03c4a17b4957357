/*
 * Holds the bitmaps of one picture at one scale and paints them. The constructor loads a picture
 * and its optional mask into the loaded_ pair, then either moves that pair into image_ and mask_
 * or stretches it into new bitmaps there. Drawing and hit testing use the finished pair. Which
 * kind of mask was found decides how draw works: an alpha mask means blending in memory, otherwise
 * the picture is drawn through the nine-grid code.
 */
#include <base/PictureRep.h>

#include <base/Blitter.h>
#include <base/DibSurface.h>
#include <base/HDCSelector.h>
#include <base/ScreenDC.h>
#include <base/Log.h>
#include <base/Paths.h>
#include <base/PictureHandle.h>
#include <base/PictureLoading.h>
#include <base/Text.h>
#include <base/ZipReader.h>

#include <platform/user.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

// Nulling the handle lets clear_loaded and the destructor run over the same members without
// deleting a bitmap twice.
void delete_bitmap(HBITMAP& bitmap) {
  if (bitmap) DeleteObject(bitmap);
  bitmap = nullptr;
}

// Every byte, alpha included, is d (256 - a) + s a over 256, with a stretched from 0..255 to
// 0..256 so that opaque and clear pixels come out exact. Neither product nor their sum reaches
// 65,536, so the pixels are worked on as 16-bit halves (blue and green, red and alpha) in blocks
// that compilers keep in vector registers, eight halves to one multiplication.
constexpr int32_t blend_block = 16;

// Works on two bytes at once, keep being 256 - a. With d = 100, s = 200, a = 129 and keep = 127
// the low byte is (12,700 + 25,800) >> 8 = 150. The high byte's result is already in the upper
// eight bits of its sum, so it is masked rather than shifted.
inline uint16_t blend_half(uint16_t d, uint16_t s, uint16_t keep, uint16_t a) {
  const uint16_t low = static_cast<uint16_t>(static_cast<uint16_t>((d & 0xFF) * keep + (s & 0xFF) * a) >> 8);
  const uint16_t high = static_cast<uint16_t>(static_cast<uint16_t>((d >> 8) * keep + (s >> 8) * a) & 0xFF00);
  return low | high;
}

// One block of pixels as 16-bit halves, the low half first as the pixels lie in memory.
inline void blend_halves(uint16_t (&d)[2 * blend_block], const uint16_t (&s)[2 * blend_block]) {
  for (int32_t i = 0; i < 2 * blend_block; i += 2) {
    // The alpha is the top byte of the pixel's high half and serves both halves.
    uint16_t a = s[i + 1] >> 8;
    // Adds 1 from 128 upwards: 255 becomes 256 and keeps nothing of the background, 0 stays 0 and
    // keeps all of it.
    a = static_cast<uint16_t>(a + (a >> 7));
    const uint16_t keep = static_cast<uint16_t>(256 - a);
    d[i] = blend_half(d[i], s[i], keep, a);
    d[i + 1] = blend_half(d[i + 1], s[i + 1], keep, a);
  }
}

void blend_rows(DibRows& background, const DibRows& picture, int32_t width, uint32_t height) {
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t* d = background.row(y);
    const uint32_t* s = picture.row(y);
    int32_t x = 0;
    for (; x + blend_block <= width; x += blend_block) {
      uint16_t dh[2 * blend_block], sh[2 * blend_block];
      std::memcpy(dh, d + x, sizeof dh);
      std::memcpy(sh, s + x, sizeof sh);
      blend_halves(dh, sh);
      std::memcpy(d + x, dh, sizeof dh);
    }
    // The last pixels of a row go through a zero-filled block, so nothing beyond the row is read
    // or written. A width of 37 takes two blocks and leaves 5 pixels, 20 bytes, for this step.
    if (x < width) {
      const size_t bytes = static_cast<size_t>(width - x) * 4;
      uint16_t dh[2 * blend_block] = {}, sh[2 * blend_block] = {};
      std::memcpy(dh, d + x, bytes);
      std::memcpy(sh, s + x, bytes);
      blend_halves(dh, sh);
      std::memcpy(d + x, dh, bytes);
    }
  }
}

}  // namespace

// For a scale other than 1, a picture drawn for that scale is preferred: "logo" at scale 2 first
// looks for "logo_x2" and uses it unstretched. If there is none, the plain picture is loaded and
// stretched.
PictureRep::PictureRep(const PictureKey& key) : scale_(key.scale) {
  if (scale_ != 1) {
    PictureKey drawn_for_scale = key;
    drawn_for_scale.name = key.name + u"_x";
    append_int(drawn_for_scale.name, scale_);
    // Without an extension, load skips the separate image file and goes straight to load_image.
    drawn_for_scale.extension.clear();
    if (load(drawn_for_scale)) {
      // The exchange hands the bitmap over and leaves null behind, so the destructor deletes it
      // once.
      image_ = std::exchange(loaded_image_, nullptr);
      mask_ = std::exchange(loaded_mask_, nullptr);
      return;
    }
  }
  if (!load(key)) return;
  if (scale_ == 1) {
    image_ = std::exchange(loaded_image_, nullptr);
    mask_ = std::exchange(loaded_mask_, nullptr);
    return;
  }
  HDC screen = GetDC(nullptr);
  scale(screen, scale_);
  ReleaseDC(nullptr, screen);
  if (!image_) width_ = height_ = 0;
}

PictureRep::~PictureRep() {
  delete_bitmap(image_);
  delete_bitmap(loaded_image_);
  delete_bitmap(mask_);
  delete_bitmap(loaded_mask_);
}

void PictureRep::clear_loaded() {
  delete_bitmap(loaded_image_);
  delete_bitmap(loaded_mask_);
}

// Fills the loaded_ bitmaps, the size and alpha_ for one name. On failure all of them are cleared,
// so the constructor can try another key afterwards.
bool PictureRep::load(const PictureKey& key) {
  clear_loaded();
  alpha_ = false;
  ZipReader archive(key.archive_path);
  const std::u16string folder = directory_part(key.archive_path);
  if (!key.extension.empty()) loaded_image_ = load_image_file(key.name + u"." + key.extension, folder);
  if (!loaded_image_) load_image(key.name, folder, archive, 0, loaded_image_);
  if (loaded_image_) {
    // The "_1" mask wins over the "_8" one, which is looked for when the first is absent and is
    // what turns on alpha blending.
    load_image(key.name + u"_1", folder, archive, 0, loaded_mask_);
    if (!loaded_mask_) {
      load_image(key.name + u"_8", folder, archive, 24, loaded_mask_);
      alpha_ = loaded_mask_ != nullptr;
    }
    BITMAP described{};
    if (GetObject(loaded_image_, sizeof described, &described) != 0) {
      width_ = described.bmWidth;
      height_ = described.bmHeight < 0 ? -described.bmHeight : described.bmHeight;
      return true;
    }
  }
  clear_loaded();
  alpha_ = false;
  width_ = height_ = 0;
  return false;
}

// Makes image_ and mask_ as screen-compatible bitmaps and stretches the loaded pair into them. The
// loaded pair is released whether or not this succeeds.
bool PictureRep::scale(HDC screen, double factor) {
  BITMAP image_info{};
  GetObject(loaded_image_, sizeof image_info, &image_info);
  get_log().write_text(u"bmp: Width=").write_int(image_info.bmWidth).write_text(u" Height=")
      .write_int(image_info.bmHeight).write_text(u" bmBitsPixel=").write_int(image_info.bmBitsPixel)
      .write_text(u" bmPlanes=").write_int(image_info.bmPlanes).write_text(u"\n");
  const Point size{width_, height_};
  const Point scaled = scale_point(size, factor);
  image_ = CreateCompatibleBitmap(screen, scaled.x, scaled.y);
  if (image_ && loaded_mask_) {
    BITMAP mask_info{};
    GetObject(loaded_mask_, sizeof mask_info, &mask_info);
    get_log().write_text(u"bitmap_info_a: bmBitsPixel=").write_int(mask_info.bmBitsPixel).write_text(u" bmPlanes=")
        .write_int(mask_info.bmPlanes).write_text(u"\n");
    const Point mask_size = scale_point({mask_info.bmWidth, mask_info.bmHeight < 0 ? -mask_info.bmHeight : mask_info.bmHeight}, factor);
    mask_ = CreateCompatibleBitmap(screen, mask_size.x, mask_size.y);
  }
  auto copy = [&](HBITMAP from, HBITMAP to) {
    HDCSelector source(screen, from);
    HDCSelector target(screen, to);
    if (factor == 1.0)
      BitBlt(target.dc(), 0, 0, size.x, size.y, source.dc(), 0, 0, SRCCOPY);
    else
      StretchBlt(target.dc(), 0, 0, scaled.x, scaled.y, source.dc(), 0, 0, size.x, size.y, SRCCOPY);
  };
  if (mask_) copy(loaded_mask_, mask_);
  if (image_) copy(loaded_image_, image_);
  const bool done = image_ && (!loaded_mask_ || mask_);
  clear_loaded();
  // An image whose mask could not be made would draw as a solid rectangle, so both are dropped
  // together.
  if (!done) {
    delete_bitmap(image_);
    delete_bitmap(mask_);
  }
  return done;
}

void PictureRep::draw(CanvasHolder& canvas, Point start, Point end, const PictureHandle& handle) const {
  const Point size = end - start;
  if (size.x <= 0 || size.y <= 0 || !image_) return;
  HDC target = canvas->dc();
  // Alpha blending needs the pixels already on the canvas: they are captured, blended with the
  // picture at its final size, and put back at the same place.
  if (alpha_) {
    DibSurface background = DibSurface::capture(*canvas, start, size);
    DibSurface picture = DibSurface::from_picture(handle, size, false);
    if (background.empty() || picture.empty()) return;
    blend_rows(background.rows(), picture.rows(), size.x, static_cast<uint32_t>(size.y));
    background.blit(*canvas, start);
    return;
  }
  HDCSelector image(target, image_);
  HDCSelector mask(target, mask_);
  draw_nine_grid(Blitter{target, image.dc(), mask.dc(), SRCCOPY}, start, end, handle);
}

bool PictureRep::is_transparent_at(Point point, Point start, Point end, const PictureHandle& handle) const {
  const Point at = handle.map_point(point, start, end);
  // A negative coordinate means the point falls on no pixel of the picture.
  if (at.x < 0 || at.y < 0 || !image_) return true;
  if (!mask_) return false;
  HDCSelector mask(nullptr, mask_);
  // Black in the mask is transparent. With an alpha mask, that makes even a nearly clear pixel,
  // such as grey 1, count as part of the picture.
  return (GetPixel(mask.dc(), at.x, at.y) & 0xFFFFFF) == 0;
}
