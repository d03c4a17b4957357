/*
 * Gives each user of a cached picture its own nine-part grid over the shared PictureRep. A handle
 * registers as a cache user for its whole life and holds one use of an entry, or the cache's end
 * position when it has no picture. Drawing, hit tests and surfaces pass the handle's grid to the
 * shared picture.
 */
#include <base/gfx/PictureHandle.h>

#include <base/gfx/DibSurface.h>
#include <base/gfx/PictureRep.h>
#include <base/io/Paths.h>

PictureHandle::PictureHandle() {
  PictureCache::add_user();
  position_ = PictureCache::end();
}

PictureHandle::PictureHandle(const std::u16string& archive_path, const std::u16string& name, bool stretch,
                             int32_t scale, ZipReader* archive) {
  PictureCache::add_user();
  acquire(PictureKey{archive_path, name, scale, {}, {}}, archive);
  set_stretch(stretch);
}

PictureHandle::PictureHandle(const std::u16string& file_path, bool stretch, int32_t scale, Point max_size) {
  PictureCache::add_user();
  // For skins/knob.png the key gets name knob, extension png and archive path skins/fun.
  // PictureRep takes the directory part of that path again, which leads back to skins, where the
  // file lies.
  const std::u16string file = file_name_part(file_path);
  acquire(PictureKey{join_path(directory_part(file_path), u"fun"), strip_extension(file), scale, extension_part(file),
                     max_size});
  set_stretch(stretch);
}

PictureHandle::PictureHandle(const PictureHandle& source, Point position, Point size) : PictureHandle(source) {
  // Inner and outer bounds coincide, so the borders are empty: position (10, 4) with size (20, 8)
  // ends at (30, 12).
  grid_.outer_start = grid_.inner_start = position;
  grid_.inner_end = grid_.outer_end = position + size;
}

PictureHandle::PictureHandle(const PictureHandle& other) : grid_(other.grid_) {
  PictureCache::add_user();
  position_ = other.position_;
  if (position_ != PictureCache::end()) ++position_->second.uses;
}

PictureHandle& PictureHandle::operator=(const PictureHandle& other) {
  assign(other);
  return *this;
}

PictureHandle::~PictureHandle() {
  // The use goes back first, because the last remove_user deletes the table that position_ points
  // into.
  PictureCache::release(position_);
  PictureCache::remove_user();
}

void PictureHandle::acquire(const PictureKey& key, ZipReader* archive) {
  position_ = PictureCache::acquire(key, archive);
  const PictureRep* picture = position_->second.rep.get();
  grid_.outer_end = grid_.inner_end = Point{picture->width(), picture->height()};
}

void PictureHandle::assign(const PictureHandle& other) {
  // With equal positions the count stays as it is, so self-assignment is harmless and only the
  // grid is copied.
  if (position_ != other.position_) {
    // Take the new use first: releasing ours may free the entry when both are the same picture.
    if (other.position_ != PictureCache::end()) ++other.position_->second.uses;
    PictureCache::release(position_);
    position_ = other.position_;
  }
  grid_ = other.grid_;
}

void PictureHandle::reset() {
  PictureCache::release(position_);
  // The handle remains a cache user, so the table still exists for end() and a later assignment.
  position_ = PictureCache::end();
}

PictureRep* PictureHandle::rep() const {
  return position_ == PictureCache::end() ? nullptr : position_->second.rep.get();
}

const PictureKey& PictureHandle::key() const {
  static const PictureKey kNone;
  return position_ == PictureCache::end() ? kNone : position_->first;
}

void PictureHandle::draw(CanvasHolder& canvas, Point position, Point size) const {
  if (PictureRep* picture = rep()) picture->draw(canvas, position, position + size, grid_);
}

bool PictureHandle::is_transparent_at(Point point, Point position, Point size) const {
  PictureRep* picture = rep();
  // No picture means transparent everywhere, unlike a picture that failed to load, which has no
  // mask and is opaque inside its grid.
  return !picture || picture->is_transparent_at(point, position, position + size, grid_);
}

DibSurface PictureHandle::surface(Point size, bool power_of_two) const {
  if (PictureRep* picture = rep()) return picture->surface(grid_, size, power_of_two);
  return DibSurface::from_nine_grid(nullptr, nullptr, grid_, 1, size, power_of_two);
}
