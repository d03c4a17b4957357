// A counted reference to a cached picture, with the nine-grid geometry it is drawn with.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>
#include <base/gfx/PictureCache.h>

#include <cstdint>
#include <string>

class PictureRep;
class ZipReader;

// The points A (outer start), B (inner start), C (inner end) and D (outer end) are pixels of the
// bitmap as loaded and scaled: B - A and D - C are the borders, C - B the middle, which is
// stretched or tiled. Nothing checks A <= B <= C <= D.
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
  // beside it.
  PictureHandle(const std::u16string& file_path, bool stretch, int32_t scale);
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
  Point size() const { return outer_end_ - outer_start_; }
  // (B - A) + (D - C): the smallest size at which the borders are drawn whole.
  Point border_size() const { return (inner_start_ - outer_start_) + (outer_end_ - inner_end_); }

  Point outer_start() const { return outer_start_; }
  Point inner_start() const { return inner_start_; }
  Point inner_end() const { return inner_end_; }
  Point outer_end() const { return outer_end_; }
  bool stretch() const { return stretch_ != 0; }
  void set_outer_start(Point p) { outer_start_ = p; }
  void set_inner_start(Point p) { inner_start_ = p; }
  void set_inner_end(Point p) { inner_end_ = p; }
  void set_outer_end(Point p) { outer_end_ = p; }
  void set_stretch(bool stretch) { stretch_ = stretch ? 1 : 0; }

  // Draws into the rectangle (position, size); no picture draws nothing.
  void draw(CanvasHolder& canvas, Point position, Point size) const;
  // Whether `point` of the picture drawn at (position, size) is transparent; true outside it and
  // for no picture.
  bool is_transparent_at(Point point, Point position, Point size) const;
  // The bitmap pixel that drawing at [start, end) puts at `point`; -1 per axis where the point
  // is outside the picture or where nothing is drawn.
  Point map_point(Point point, Point start, Point end) const;

 private:
  void acquire(const PictureKey& key, ZipReader* archive = nullptr);

  PictureCache::Position position_;
  Point outer_start_;
  Point inner_start_;
  Point inner_end_;
  Point outer_end_;
  uint8_t stretch_ = 0;
};

// How the borders fit a destination narrower than both of them: each keeps its outer part, the
// odd pixel is taken from the second. In: the borders; out: the borders drawn.
void shrink_borders(int32_t& first, int32_t& second, int32_t extent);

// One axis of `PictureHandle::map_point`: v in the destination [p, q) of the bitmap span [a, d)
// with the middle [b, c), borders shrunk as drawing shrinks them.
int32_t map_axis(int32_t v, int32_t p, int32_t q, int32_t a, int32_t b, int32_t c, int32_t d, bool stretch);
