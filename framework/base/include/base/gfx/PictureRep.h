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
#include <vector>

class ZipReader;
struct Blitter;

// A picture as the cache knows it. Loose files are keyed by their folder followed by "fun";
// `extension` is set only for a picture made from a file path that named one. `max_size` bounds
// the picture's width and height as its files and entries declare them (a side of 0: no bound
// beyond the decoders'): one that declares more is not decoded, and the picture is empty.
struct PictureKey {
  std::u16string archive_path;
  std::u16string name;
  int32_t scale = 1;
  std::u16string extension;
  Point max_size;
};

// Scale first, then path, name, extension and bound, code unit by code unit and case-sensitively.
bool operator<(const PictureKey& a, const PictureKey& b);

// Found by name: GIF and BMP entries of the key's archive, then PNG, BMP, GIF and JPEG files
// beside it, with a black-and-white mask ("_1": white opaque) or an alpha mask ("_8": grey level
// is the opacity) of the same name. At a scale other than 1 a picture drawn for that scale
// ("_x2") wins; otherwise the picture is stretched. A picture that is not found is empty.
//
// A GIF archive entry with a "_1" mask entry beside it (the usual skin picture) is only found and
// checked when the picture is made: its bytes are kept and decoded when the picture is first
// drawn or its bitmaps are asked for, so that a skin costs the pictures a screen shows. Should
// that decode fail, the picture is searched again as it would have been at once. What may decode
// (the bitmaps, drawing, the hit test, the surface) may so change the picture, and is not const;
// drawing also keeps what it learnt of the picture's parts.
class PictureRep {
 public:
  // Searches the key's archive through `archive` when given (the archive at the key's path, open
  // already), otherwise opens it; either way its directory is read at most once.
  explicit PictureRep(const PictureKey& key, ZipReader* archive = nullptr);
  ~PictureRep();
  PictureRep(const PictureRep&) = delete;
  PictureRep& operator=(const PictureRep&) = delete;

  // True also for a picture found whole and not decoded yet.
  bool is_loaded() const { return image_ != nullptr || pending_ != nullptr; }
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
  HBITMAP image() {
    realize();
    return image_;
  }
  HBITMAP mask() {
    realize();
    return mask_;
  }
  bool alpha() const { return alpha_; }
  // The scale of the key: a strip of this many pixels is one picture pixel.
  int32_t picture_scale() const { return scale_; }

  // Draws the picture cut by `grid` into [start, end) of the canvas.
  void draw(CanvasHolder& canvas, Point start, Point end, const NineGrid& grid);
  bool is_transparent_at(Point point, Point start, Point end, const NineGrid& grid);
  // As DibSurface::from_nine_grid gives the image and mask.
  DibSurface surface(const NineGrid& grid, Point size, bool power_of_two);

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

  // The encoded image and mask of a picture found but not decoded yet.
  struct Pending {
    PictureKey key;     // the one found
    PictureKey origin;  // the one the picture was made for
    std::string image;
    std::string mask;
    // Made for the key's own name at a scale other than 1: stretched once decoded.
    bool scale_up = false;
  };

  enum class Search { kMayWait, kAtOnce };

  void clear_loaded();
  // The search of the constructor, the one of the key or the one drawn for its scale.
  void construct(const PictureKey& key, ZipReader& archive, Search search);
  // Makes the drawn bitmaps from the loaded ones at the key's scale; empty when that fails.
  void scale_loaded();
  // Finds the picture: kept encoded when it can be (see the class), else loaded.
  bool find(const PictureKey& key, ZipReader& archive);
  // Decodes a pending picture; nothing for one that is not.
  void realize() {
    if (pending_) decode_pending();
  }
  void decode_pending();
  // Whether a fill into `target` gives the same pixels as a blit of the image would.
  bool fills_match_blits(HDC target) const;
  // Whether the part's source rectangle is one opaque colour (every image pixel alike, every
  // mask pixel white); the colour when it is.
  bool plain_colour(const Blitter& blitter, const NineGridPart& part, COLORREF& colour);
  // The composition of that part for `grid` at `size`: the kept one when it matches, else a new
  // one, kept when the budget allows and made in `spare` otherwise. Null when it cannot be made.
  Composition* composition(const NineGrid& grid, Point size, Point offset, Point part, Composition& spare);

  int32_t width_ = 0;
  int32_t height_ = 0;
  HBITMAP image_ = nullptr;
  HBITMAP loaded_image_ = nullptr;
  HBITMAP mask_ = nullptr;
  HBITMAP loaded_mask_ = nullptr;
  bool alpha_ = false;
  int32_t scale_ = 1;
  Status status_;
  std::unique_ptr<Pending> pending_;
  struct PlainRect {
    int32_t x, y, w, h;
    COLORREF colour;  // CLR_INVALID: not one opaque colour
  };
  std::vector<PlainRect> plain_rects_;
  std::unique_ptr<Composition> composition_;
};
