// A loaded picture: the shared payload of a picture cache entry.
#pragma once

#include <base/core/Point.h>
#include <base/core/Status.h>
#include <base/gfx/Canvas.h>
#include <base/gfx/DibSurface.h>
#include <base/gfx/NineGrid.h>

#include <platform/gdi.h>

#include <cstdint>
#include <memory>
#include <string>

class ZipReader;

// A picture as the cache knows it. Loose files are keyed by their folder followed by "fun";
// `extension` is set only for a picture made from a file path that named one.
struct PictureKey {
  std::u16string archive_path;
  std::u16string name;
  int32_t scale = 1;
  std::u16string extension;
};

// Scale first, then path, name and extension, code unit by code unit and case-sensitively.
bool operator<(const PictureKey& a, const PictureKey& b);

// Found by name: GIF and BMP entries of the key's archive, then PNG, BMP, GIF and JPEG files
// beside it, with a black-and-white mask ("_1": white opaque) or an alpha mask ("_8": grey level
// is the opacity) of the same name. At a scale other than 1 a picture drawn for that scale
// ("_x2") wins; otherwise the picture is stretched. A picture that is not found is empty.
class PictureRep {
 public:
  // Searches the key's archive through `archive` when given (the archive at the key's path, open
  // already), otherwise opens it; either way its directory is read at most once.
  explicit PictureRep(const PictureKey& key, ZipReader* archive = nullptr);
  ~PictureRep();
  PictureRep(const PictureRep&) = delete;
  PictureRep& operator=(const PictureRep&) = delete;

  bool is_loaded() const { return image_ != nullptr; }
  // Why a picture that is not loaded is not: the first rule the picture found broke, or that
  // none was found.
  const Status& status() const { return status_; }
  // Finds and decodes the image and its mask into the loaded slots; `archive` is the key's.
  bool load(const PictureKey& key, ZipReader& archive);
  // Makes the drawn bitmaps, in the screen's format, from the loaded ones; they go.
  bool scale(HDC screen, double factor);

  // Size as loaded, before any scaling; (0, 0) when empty.
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  HBITMAP image() const { return image_; }
  HBITMAP mask() const { return mask_; }
  bool alpha() const { return alpha_; }
  // The scale of the key: a strip of this many pixels is one picture pixel.
  int32_t picture_scale() const { return scale_; }

  // Draws the picture cut by `grid` into [start, end) of the canvas.
  void draw(CanvasHolder& canvas, Point start, Point end, const NineGrid& grid) const;
  bool is_transparent_at(Point point, Point start, Point end, const NineGrid& grid) const;
  // As DibSurface::from_nine_grid gives the image and mask.
  DibSurface surface(const NineGrid& grid, Point size, bool power_of_two) const;

 private:
  // The part [offset, offset + part) of an alpha picture composed for one geometry and size,
  // with its mask as the fourth byte, and the surface its background is blended on.
  struct Composition {
    DibSurface picture;
    DibSurface background;
    Point size;
    NineGrid grid;
    Point offset;
    Point part;
  };

  void clear_loaded();
  // The composition of that part for `grid` at `size`: the kept one when it matches, else a new
  // one, kept when the budget allows and made in `spare` otherwise. Null when it cannot be made.
  Composition* composition(const NineGrid& grid, Point size, Point offset, Point part, Composition& spare) const;

  int32_t width_ = 0;
  int32_t height_ = 0;
  HBITMAP image_ = nullptr;
  HBITMAP loaded_image_ = nullptr;
  HBITMAP mask_ = nullptr;
  HBITMAP loaded_mask_ = nullptr;
  bool alpha_ = false;
  int32_t scale_ = 1;
  Status status_;
  mutable std::unique_ptr<Composition> composition_;
};
