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

// Stretching or tiling a rectangle of one opaque colour paints that colour: such rectangles,
// the plain middles and edges of skin pictures, are filled instead. Only rectangles this small
// are looked at, and a picture remembers what it found for this many of them.
constexpr int64_t kMaxPlainPixels = 256;
constexpr size_t kMaxPlainRects = 16;
constexpr COLORREF kWhite = 0xFFFFFF;

// A composition's two surfaces.
size_t bytes_of(Point size) { return static_cast<size_t>(size.x) * static_cast<size_t>(size.y) * 8; }

// Whether a picture of (width, height) is larger than a key's bound allows.
bool exceeds(Point max_size, int32_t width, int32_t height) {
  return (max_size.x > 0 && width > max_size.x) || (max_size.y > 0 && height > max_size.y);
}

}  // namespace

bool operator<(const PictureKey& a, const PictureKey& b) {
  return std::tie(a.scale, a.archive_path, a.name, a.extension, a.max_size.x, a.max_size.y) <
         std::tie(b.scale, b.archive_path, b.name, b.extension, b.max_size.x, b.max_size.y);
}

PictureRep::PictureRep(const PictureKey& key, ZipReader* open_archive) : scale_(key.scale) {
  std::optional<ZipReader> own_archive;
  ZipReader& archive = open_archive ? *open_archive : own_archive.emplace(key.archive_path);
  construct(key, archive, Search::kMayWait);
}

void PictureRep::construct(const PictureKey& key, ZipReader& archive, Search search) {
  auto look = [&](const PictureKey& wanted) {
    return search == Search::kMayWait ? find(wanted, archive) : load(wanted, archive);
  };
  if (scale_ != 1) {
    PictureKey drawn_for_scale = key;
    drawn_for_scale.name = key.name + u"_x";
    append_int(drawn_for_scale.name, scale_);
    drawn_for_scale.extension.clear();
    if (look(drawn_for_scale)) {
      if (pending_) {
        pending_->origin = key;
        return;
      }
      image_ = std::exchange(loaded_image_, nullptr);
      mask_ = std::exchange(loaded_mask_, nullptr);
      return;
    }
    // Most pictures have no drawing of their own for the scale: that is no fault.
    status_ = Status();
  }
  if (!look(key)) return;
  if (pending_) {
    pending_->origin = key;
    pending_->scale_up = scale_ != 1;
    return;
  }
  if (scale_ == 1) {
    image_ = std::exchange(loaded_image_, nullptr);
    mask_ = std::exchange(loaded_mask_, nullptr);
    return;
  }
  scale_loaded();
}

void PictureRep::scale_loaded() {
  HDC screen = GetDC(nullptr);
  scale(screen, scale_);
  ReleaseDC(nullptr, screen);
  if (!image_) {
    width_ = height_ = 0;
    status_.fail(u"picture: could not be scaled");
  }
}

bool PictureRep::find(const PictureKey& key, ZipReader& archive) {
  if (!key.extension.empty()) return load(key, archive);
  auto pending = std::make_unique<Pending>();
  int32_t width = 0, height = 0, mask_width = 0, mask_height = 0;
  // Anything else takes the whole search at once, as does a picture the check turns down.
  if (!read_whole_gif_entry(archive, key.name + u".gif", pending->image, width, height) ||
      !read_whole_gif_entry(archive, key.name + u"_1.gif", pending->mask, mask_width, mask_height) ||
      exceeds(key.max_size, width, height) || exceeds(key.max_size, mask_width, mask_height))
    return load(key, archive);
  clear_loaded();
  pending->key = key;
  pending_ = std::move(pending);
  alpha_ = false;
  width_ = width;
  height_ = height;
  status_ = Status();
  return true;
}

void PictureRep::decode_pending() {
  const std::unique_ptr<Pending> pending = std::move(pending_);
  clear_loaded();
  if (decode_image_bytes(pending->image, 0, loaded_image_) && loaded_image_ &&
      decode_image_bytes(pending->mask, 0, loaded_mask_) && loaded_mask_) {
    if (!pending->scale_up) {
      image_ = std::exchange(loaded_image_, nullptr);
      mask_ = std::exchange(loaded_mask_, nullptr);
      return;
    }
    scale_loaded();
    return;
  }
  // The check passed what the decoder refuses: the picture is what the whole search finds now.
  get_log()
      .write_text(u"picture {")
      .write_string(pending->key.name)
      .write_text(u"} did not decode when first drawn; searched again\n");
  clear_loaded();
  width_ = height_ = 0;
  ZipReader archive(pending->origin.archive_path);
  construct(pending->origin, archive, Search::kAtOnce);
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
  const Point bound = key.max_size;
  if (!key.extension.empty()) loaded_image_ = load_image_file(key.name + u"." + key.extension, folder, status_, bound);
  if (!loaded_image_) load_image(key.name, folder, archive, 0, loaded_image_, status_, bound);
  if (loaded_image_) {
    // A mask that does not load leaves the picture opaque: no fault of the picture's.
    Status mask;
    load_image(key.name + u"_1", folder, archive, 0, loaded_mask_, mask, bound);
    if (!loaded_mask_) {
      load_image(key.name + u"_8", folder, archive, 24, loaded_mask_, mask, bound);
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

DibSurface PictureRep::surface(const NineGrid& grid, Point size, bool power_of_two) {
  realize();
  return DibSurface::from_nine_grid(image_, mask_, grid, scale_, size, power_of_two);
}

PictureRep::Composition* PictureRep::composition(const NineGrid& grid, Point size, Point offset, Point part,
                                                 Composition& spare) {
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

void PictureRep::draw(CanvasHolder& canvas, Point start, Point end, const NineGrid& grid) {
  const Point size = end - start;
  if (size.x <= 0 || size.y <= 0) return;
  realize();
  if (!image_) return;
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
  const Blitter blitter{target, image.dc(), mask.dc(), SRCCOPY};
  const bool fills_match = fills_match_blits(target);
  for (const NineGridPart& part : nine_grid_parts(grid, start, end, scale_)) {
    COLORREF colour = CLR_INVALID;
    if (fills_match && (part.kind == NineGridPart::Kind::kStretch || part.kind == NineGridPart::Kind::kTile) &&
        plain_colour(blitter, part, colour)) {
      HBRUSH brush = CreateSolidBrush(colour);
      const RECT rect{part.x, part.y, part.x + part.w, part.y + part.h};
      FillRect(target, &rect, brush);
      DeleteObject(brush);
      continue;
    }
    blitter.draw(part);
  }
}

bool PictureRep::fills_match_blits(HDC target) const {
  // A fill writes 0 into the fourth byte of a 32-bit target; a blit from a 32-bit image would
  // carry the image's own.
  BITMAP image{}, surface{};
  if (GetObject(image_, sizeof image, &image) == 0) return false;
  if (image.bmBitsPixel != 32) return true;
  HGDIOBJ selected = GetCurrentObject(target, OBJ_BITMAP);
  return selected && GetObject(selected, sizeof surface, &surface) != 0 && surface.bmBitsPixel != 32;
}

bool PictureRep::plain_colour(const Blitter& blitter, const NineGridPart& part, COLORREF& colour) {
  for (const PlainRect& known : plain_rects_) {
    if (known.x == part.sx && known.y == part.sy && known.w == part.sw && known.h == part.sh) {
      colour = known.colour;
      return colour != CLR_INVALID;
    }
  }
  colour = CLR_INVALID;
  if (part.sw > 0 && part.sh > 0 && int64_t{part.sw} * part.sh <= kMaxPlainPixels) {
    colour = GetPixel(blitter.source, part.sx, part.sy);
    for (int y = part.sy; colour != CLR_INVALID && y < part.sy + part.sh; ++y) {
      for (int x = part.sx; x < part.sx + part.sw; ++x) {
        if (GetPixel(blitter.source, x, y) != colour ||
            (blitter.mask && (GetPixel(blitter.mask, x, y) & kWhite) != kWhite)) {
          colour = CLR_INVALID;
          break;
        }
      }
    }
  }
  if (plain_rects_.size() < kMaxPlainRects) plain_rects_.push_back({part.sx, part.sy, part.sw, part.sh, colour});
  return colour != CLR_INVALID;
}

bool PictureRep::is_transparent_at(Point point, Point start, Point end, const NineGrid& grid) {
  const Point at = grid.map_point(point, start, end);
  if (at.x == -1 || at.y == -1) return true;
  realize();
  // Without a mask, and so also when the picture failed to load, every point inside is opaque:
  // a skinned control whose picture is missing still takes its taps.
  if (!mask_) return false;
  HDCSelector mask(nullptr, mask_);
  return (GetPixel(mask.dc(), at.x, at.y) & 0xFFFFFF) == 0;
}
