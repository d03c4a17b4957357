#include <base/gfx/PictureHandle.h>

#include <base/gfx/PictureRep.h>
#include <base/io/Paths.h>

PictureHandle::PictureHandle() {
  PictureCache::add_user();
  position_ = PictureCache::end();
}

PictureHandle::PictureHandle(const std::u16string& archive_path, const std::u16string& name, bool stretch,
                             int32_t scale, ZipReader* archive) {
  PictureCache::add_user();
  acquire(PictureKey{archive_path, name, scale, {}}, archive);
  set_stretch(stretch);
}

PictureHandle::PictureHandle(const std::u16string& file_path, bool stretch, int32_t scale) {
  PictureCache::add_user();
  const std::u16string file = file_name_part(file_path);
  acquire(PictureKey{join_path(directory_part(file_path), u"fun"), strip_extension(file), scale,
                     extension_part(file)});
  set_stretch(stretch);
}

PictureHandle::PictureHandle(const PictureHandle& source, Point position, Point size) : PictureHandle(source) {
  outer_start_ = inner_start_ = position;
  inner_end_ = outer_end_ = position + size;
}

PictureHandle::PictureHandle(const PictureHandle& other)
    : outer_start_(other.outer_start_),
      inner_start_(other.inner_start_),
      inner_end_(other.inner_end_),
      outer_end_(other.outer_end_),
      stretch_(other.stretch_) {
  PictureCache::add_user();
  position_ = other.position_;
  if (position_ != PictureCache::end()) ++position_->second.uses;
}

PictureHandle& PictureHandle::operator=(const PictureHandle& other) {
  assign(other);
  return *this;
}

PictureHandle::~PictureHandle() {
  PictureCache::release(position_);
  PictureCache::remove_user();
}

void PictureHandle::acquire(const PictureKey& key, ZipReader* archive) {
  position_ = PictureCache::acquire(key, archive);
  const PictureRep* picture = position_->second.rep.get();
  outer_end_ = inner_end_ = Point{picture->width(), picture->height()};
}

void PictureHandle::assign(const PictureHandle& other) {
  if (position_ != other.position_) {
    // Take the new use first: releasing ours may free the entry when both are the same picture.
    if (other.position_ != PictureCache::end()) ++other.position_->second.uses;
    PictureCache::release(position_);
    position_ = other.position_;
  }
  outer_start_ = other.outer_start_;
  inner_start_ = other.inner_start_;
  inner_end_ = other.inner_end_;
  outer_end_ = other.outer_end_;
  stretch_ = other.stretch_;
}

void PictureHandle::reset() {
  PictureCache::release(position_);
  position_ = PictureCache::end();
}

PictureRep* PictureHandle::rep() const {
  return position_ == PictureCache::end() ? nullptr : position_->second.rep.get();
}

const PictureKey& PictureHandle::key() const {
  static const PictureKey none;
  return position_ == PictureCache::end() ? none : position_->first;
}

void PictureHandle::draw(CanvasHolder& canvas, Point position, Point size) const {
  if (const PictureRep* picture = rep()) picture->draw(canvas, position, position + size, *this);
}

bool PictureHandle::is_transparent_at(Point point, Point position, Point size) const {
  const PictureRep* picture = rep();
  return !picture || picture->is_transparent_at(point, position, position + size, *this);
}

Point PictureHandle::map_point(Point point, Point start, Point end) const {
  const bool stretched = stretch();
  return {map_axis(point.x, start.x, end.x, outer_start_.x, inner_start_.x, inner_end_.x, outer_end_.x, stretched),
          map_axis(point.y, start.y, end.y, outer_start_.y, inner_start_.y, inner_end_.y, outer_end_.y, stretched)};
}

void shrink_borders(int32_t& first, int32_t& second, int32_t extent) {
  const int64_t both = static_cast<int64_t>(first) + second;
  if (both > extent) {
    const int64_t excess = both - extent;
    first = static_cast<int32_t>(first - excess / 2);
    second = static_cast<int32_t>(second - (excess + 1) / 2);
  }
  if (first < 0) {
    second += first;
    first = 0;
  }
  if (second < 0) {
    first += second;
    second = 0;
  }
}

int32_t map_axis(int32_t v, int32_t p, int32_t q, int32_t a, int32_t b, int32_t c, int32_t d, bool stretch) {
  if (v < p || v >= q) return -1;
  const int64_t extent = static_cast<int64_t>(q) - p;
  const int64_t offset = static_cast<int64_t>(v) - p;
  int32_t first = b - a;
  int32_t second = d - c;
  shrink_borders(first, second, static_cast<int32_t>(extent));
  if (offset < first) return static_cast<int32_t>(a + offset);
  const int64_t last = extent - second;  // where the second border begins
  if (offset >= last) return static_cast<int32_t>(d - (q - static_cast<int64_t>(v)));
  // The middle: drawing leaves it empty when its source is.
  const int64_t source = static_cast<int64_t>(c) - b;
  if (source <= 0) return -1;
  const int64_t inside = offset - first;
  if (stretch) return static_cast<int32_t>(b + inside * source / (last - first));
  return static_cast<int32_t>(b + inside % source);
}
