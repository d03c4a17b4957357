// A counted reference to a cached picture, with the nine-grid geometry it is drawn with.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>
#include <base/gfx/NineGrid.h>
#include <base/gfx/PictureCache.h>

#include <cstdint>
#include <string>

class DibSurface;
class PictureRep;
class ZipReader;

// The geometry's points are pixels of the bitmap as loaded and scaled (see NineGrid).
class PictureHandle {
 public:
  PictureHandle();
  // The picture `name` of an archive (a skin file); the whole bitmap is the middle. `archive`,
  // when given, is that archive open already: a picture not in the cache is searched through
  // it, so that the pictures of one skin load share one reading of its directory.
  PictureHandle(const std::u16string& archive_path, const std::u16string& name, bool stretch, int32_t scale = 1,
                ZipReader* archive = nullptr);
  PictureHandle(const std::u16string& archive_path, const char16_t* name, bool stretch, int32_t scale = 1)
      : PictureHandle(archive_path, std::u16string(name), stretch, scale) {}
  // A loose picture file: that very file first, then the search for its name without extension
  // beside it. A picture declared wider or higher than `max_size` is not decoded: the picture is
  // empty, as one not found is (a side of 0 sets no bound).
  PictureHandle(const std::u16string& file_path, bool stretch, int32_t scale, Point max_size = {});
  // The rectangle (position, size) of `source`'s bitmap, without borders: a cell of an icon sheet.
  PictureHandle(const PictureHandle& source, Point position, Point size);
  PictureHandle(const PictureHandle& other);
  PictureHandle& operator=(const PictureHandle& other);
  ~PictureHandle();

  void assign(const PictureHandle& other);
  // No picture afterwards; the points stay.
  void reset();

  // Null for no picture.
  PictureRep* rep() const;
  // The key of the picture; an empty key for no picture.
  const PictureKey& key() const;
  // D - A: the size when drawn 1:1.
  Point size() const { return grid_.outer_end - grid_.outer_start; }
  // (B - A) + (D - C): the smallest size at which the borders are drawn whole.
  Point border_size() const { return (grid_.inner_start - grid_.outer_start) + (grid_.outer_end - grid_.inner_end); }

  const NineGrid& grid() const { return grid_; }
  Point outer_start() const { return grid_.outer_start; }
  Point inner_start() const { return grid_.inner_start; }
  Point inner_end() const { return grid_.inner_end; }
  Point outer_end() const { return grid_.outer_end; }
  bool stretch() const { return grid_.stretch; }
  void set_outer_start(Point p) { grid_.outer_start = p; }
  void set_inner_start(Point p) { grid_.inner_start = p; }
  void set_inner_end(Point p) { grid_.inner_end = p; }
  void set_outer_end(Point p) { grid_.outer_end = p; }
  void set_stretch(bool stretch) { grid_.stretch = stretch; }

  // Draws into the rectangle (position, size); no picture draws nothing.
  void draw(CanvasHolder& canvas, Point position, Point size) const;
  // Whether `point` of the picture drawn at (position, size) is transparent; true outside it and
  // for no picture.
  bool is_transparent_at(Point point, Point position, Point size) const;
  // The bitmap pixel that drawing at [start, end) puts at `point`; -1 per axis where the point
  // is outside the picture or where nothing is drawn.
  Point map_point(Point point, Point start, Point end) const { return grid_.map_point(point, start, end); }
  // The picture drawn at `size` as DibSurface::from_nine_grid makes it; no picture gives a
  // surface of zeros.
  DibSurface surface(Point size, bool power_of_two) const;

 private:
  void acquire(const PictureKey& key, ZipReader* archive = nullptr);

  PictureCache::Position position_;
  NineGrid grid_;
};
