#include <base/gfx/PictureRep.h>

#include <base/core/Text.h>
#include <base/gfx/AlphaBlend.h>
#include <base/gfx/Blitter.h>
#include <base/gfx/DibSurface.h>
#include <base/gfx/HDCSelector.h>
#include <base/gfx/PictureLoading.h>
#include <base/gfx/ScreenDC.h>
#include <base/io/Log.h>
#include <base/io/Paths.h>
#include <base/io/ZipReader.h>

#include <platform/user.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace {

void delete_bitmap(HBITMAP& bitmap) {
  if (bitmap) DeleteObject(bitmap);
  bitmap = nullptr;
}

// Alpha pictures keep their composition for the size they were last drawn at, as long as all
// kept compositions together stay within this many bytes: redrawing a screen then only blends.
constexpr size_t kComposedBudget = size_t{8} << 20;
std::atomic<size_t> composed_bytes{0};

// A composition's two surfaces.
size_t bytes_of(Point size) { return static_cast<size_t>(size.x) * static_cast<size_t>(size.y) * 8; }

}  // namespace

bool operator<(const PictureKey& a, const PictureKey& b) {
  return std::tie(a.scale, a.archive_path, a.name, a.extension) <
         std::tie(b.scale, b.archive_path, b.name, b.extension);
}

PictureRep::PictureRep(const PictureKey& key, ZipReader* open_archive) : scale_(key.scale) {
  std::optional<ZipReader> own_archive;
  ZipReader& archive = open_archive ? *open_archive : own_archive.emplace(key.archive_path);
  if (scale_ != 1) {
    PictureKey drawn_for_scale = key;
    drawn_for_scale.name = key.name + u"_x";
    append_int(drawn_for_scale.name, scale_);
    drawn_for_scale.extension.clear();
    if (load(drawn_for_scale, archive)) {
      image_ = std::exchange(loaded_image_, nullptr);
      mask_ = std::exchange(loaded_mask_, nullptr);
      return;
    }
    // Most pictures have no drawing of their own for the scale: that is no fault.
    status_ = Status();
  }
  if (!load(key, archive)) return;
  if (scale_ == 1) {
    image_ = std::exchange(loaded_image_, nullptr);
    mask_ = std::exchange(loaded_mask_, nullptr);
    return;
  }
  HDC screen = GetDC(nullptr);
  scale(screen, scale_);
  ReleaseDC(nullptr, screen);
  if (!image_) {
    width_ = height_ = 0;
    status_.fail(u"picture: could not be scaled");
  }
}

PictureRep::~PictureRep() {
  if (composition_) composed_bytes -= bytes_of(composition_->part);
  delete_bitmap(image_);
  delete_bitmap(loaded_image_);
  delete_bitmap(mask_);
  delete_bitmap(loaded_mask_);
}

void PictureRep::clear_loaded() {
  delete_bitmap(loaded_image_);
  delete_bitmap(loaded_mask_);
}

bool PictureRep::load(const PictureKey& key, ZipReader& archive) {
  clear_loaded();
  alpha_ = false;
  const std::u16string folder = directory_part(key.archive_path);
  if (!key.extension.empty()) loaded_image_ = load_image_file(key.name + u"." + key.extension, folder, status_);
  if (!loaded_image_) load_image(key.name, folder, archive, 0, loaded_image_, status_);
  if (loaded_image_) {
    // A mask that does not load leaves the picture opaque: no fault of the picture's.
    Status mask;
    load_image(key.name + u"_1", folder, archive, 0, loaded_mask_, mask);
    if (!loaded_mask_) {
      load_image(key.name + u"_8", folder, archive, 24, loaded_mask_, mask);
      alpha_ = loaded_mask_ != nullptr;
    }
    BITMAP described{};
    if (GetObject(loaded_image_, sizeof described, &described) != 0) {
      width_ = described.bmWidth;
      height_ = described.bmHeight < 0 ? -described.bmHeight : described.bmHeight;
      status_ = Status();
      return true;
    }
  }
  clear_loaded();
  alpha_ = false;
  width_ = height_ = 0;
  return status_.fail(u"picture: found neither in the archive nor beside it");
}

bool PictureRep::scale(HDC screen, double factor) {
  BITMAP image_info{};
  GetObject(loaded_image_, sizeof image_info, &image_info);
  get_log()
      .write_text(u"bmp: Width=")
      .write_int(image_info.bmWidth)
      .write_text(u" Height=")
      .write_int(image_info.bmHeight)
      .write_text(u" bmBitsPixel=")
      .write_int(image_info.bmBitsPixel)
      .write_text(u" bmPlanes=")
      .write_int(image_info.bmPlanes)
      .write_text(u"\n");
  const Point size{width_, height_};
  const Point scaled = scale_point(size, factor);
  image_ = CreateCompatibleBitmap(screen, scaled.x, scaled.y);
  if (image_ && loaded_mask_) {
    BITMAP mask_info{};
    GetObject(loaded_mask_, sizeof mask_info, &mask_info);
    get_log()
        .write_text(u"bitmap_info_a: bmBitsPixel=")
        .write_int(mask_info.bmBitsPixel)
        .write_text(u" bmPlanes=")
        .write_int(mask_info.bmPlanes)
        .write_text(u"\n");
    const Point mask_size =
        scale_point({mask_info.bmWidth, mask_info.bmHeight < 0 ? -mask_info.bmHeight : mask_info.bmHeight}, factor);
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
  if (!done) {
    delete_bitmap(image_);
    delete_bitmap(mask_);
  }
  return done;
}

DibSurface PictureRep::surface(const NineGrid& grid, Point size, bool power_of_two) const {
  return DibSurface::from_nine_grid(image_, mask_, grid, scale_, size, power_of_two);
}

PictureRep::Composition* PictureRep::composition(const NineGrid& grid, Point size, Point offset, Point part,
                                                 Composition& spare) const {
  Composition wanted{{}, {}, size, grid, offset, part};
  Composition* kept = composition_.get();
  if (kept && kept->size == size && kept->grid == grid && kept->offset == offset && kept->part == part) return kept;
  if (kept) {
    composed_bytes -= bytes_of(kept->part);
    composition_.reset();
  }
  wanted.picture = DibSurface::from_nine_grid_part(image_, mask_, grid, scale_, size, offset, part);
  if (wanted.picture.empty() || !wanted.background.create(part)) return nullptr;
  const size_t bytes = bytes_of(part);
  if (composed_bytes.fetch_add(bytes) + bytes > kComposedBudget) {
    composed_bytes -= bytes;
    spare = std::move(wanted);
    return &spare;
  }
  composition_ = std::make_unique<Composition>(std::move(wanted));
  return composition_.get();
}

void PictureRep::draw(CanvasHolder& canvas, Point start, Point end, const NineGrid& grid) const {
  const Point size = end - start;
  if (size.x <= 0 || size.y <= 0 || !image_) return;
  HDC target = canvas->dc();
  if (alpha_) {
    // Only the part the canvas's clip lets through is composed and blended: a picture far
    // larger than what shows costs no more than that.
    RECT clip{};
    if (GetClipBox(target, &clip) == ERROR) return;
    const Point from{std::max(start.x, static_cast<int32_t>(clip.left)),
                     std::max(start.y, static_cast<int32_t>(clip.top))};
    const Point to_end{std::min(end.x, static_cast<int32_t>(clip.right)),
                       std::min(end.y, static_cast<int32_t>(clip.bottom))};
    if (from.x >= to_end.x || from.y >= to_end.y) return;
    const Point part = to_end - from;
    Composition spare;
    Composition* drawn = composition(grid, size, from - start, part, spare);
    if (!drawn) return;
    // Pixels the canvas cannot give are never drawn back either, so nothing stale from an
    // earlier drawing on the kept background comes through. Its fourth byte counts as opaque.
    DibSurface& background = drawn->background;
    {
      HDCSelector copy(target, background.bitmap());
      BitBlt(copy.dc(), 0, 0, part.x, part.y, target, from.x, from.y, SRCCOPY);
    }
    const DibRows& picture = drawn->picture.rows();
    DibRows& to = background.rows();
    for (uint32_t y = 0; y < to.count; ++y) blend_over_row(to.row(y), picture.row(y), part.x);
    background.blit(*canvas, from);
    return;
  }
  HDCSelector image(target, image_);
  HDCSelector mask(target, mask_);
  draw_nine_grid(Blitter{target, image.dc(), mask.dc(), SRCCOPY}, start, end, grid, scale_);
}

bool PictureRep::is_transparent_at(Point point, Point start, Point end, const NineGrid& grid) const {
  const Point at = grid.map_point(point, start, end);
  if (at.x == -1 || at.y == -1) return true;
  // Without a mask, and so also when the picture failed to load, every point inside is opaque:
  // a skinned control whose picture is missing still takes its taps.
  if (!mask_) return false;
  HDCSelector mask(nullptr, mask_);
  return (GetPixel(mask.dc(), at.x, at.y) & 0xFFFFFF) == 0;
}
