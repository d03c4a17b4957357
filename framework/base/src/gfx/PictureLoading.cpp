#include <base/gfx/PictureLoading.h>

#include <base/codec/PngDecoder.h>
#include <base/core/ByteBuffer.h>
#include <base/gfx/DibSurface.h>
#include <base/io/FileStream.h>
#include <base/io/Log.h>
#include <base/io/MemoryInputStream.h>
#include <base/io/Paths.h>

#include <platform/imaging.h>
#include <platform/user.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The system decoder refuses pictures beyond these; the own BMP reader keeps to them too.
constexpr int32_t kMaxPictureSide = 10000;
constexpr int64_t kMaxPicturePixels = int64_t{4096} * 4096;
// The system decoder takes at most this much input.
constexpr int64_t kMaxDecoderInput = int64_t{64} << 20;

DWORD CALLBACK pull_bytes(LPSTR buffer, DWORD count, LPARAM parameter) {
  auto* stream = reinterpret_cast<InputStream*>(parameter);
  const int32_t wanted = static_cast<int32_t>(std::min<DWORD>(count, 0x7FFFFFFF));
  const int32_t got = stream->read(buffer, wanted);
  return got > 0 ? static_cast<DWORD>(got) : 0;
}

void CALLBACK no_progress(HBITMAP, BOOL, LPARAM) {}

// A side of the decoder's record: the caller's bound where it sets a smaller one.
int32_t side_limit(int32_t wanted) { return wanted > 0 && wanted < kMaxPictureSide ? wanted : kMaxPictureSide; }

bool beyond(Point max_size, int64_t width, int64_t height) {
  return (max_size.x > 0 && width > max_size.x) || (max_size.y > 0 && height > max_size.y);
}

// Runs the system decoder over `stream`; the bitmap is kept only when it reports success. The
// decoder refuses, at the picture's header, one beyond the record's maximum width and height.
HRESULT system_decode(InputStream& stream, int bit_depth, HBITMAP& bitmap, Point max_size = {}) {
  bitmap = nullptr;
  BYTE buffer[4096] = {};
  HDC screen = GetDC(nullptr);
  DecompressImageInfo info{};
  info.dwSize = 60;
  info.pbBuffer = buffer;
  info.dwBufferMax = sizeof buffer;
  info.dwBufferCurrent = 0;
  info.phBM = &bitmap;
  info.ppImageRender = nullptr;
  info.iBitDepth = bit_depth != 0 ? bit_depth : GetDeviceCaps(screen, BITSPIXEL);
  info.lParam = reinterpret_cast<LPARAM>(&stream);
  info.hdc = screen;
  info.iScale = 100;
  info.iMaxWidth = side_limit(max_size.x);
  info.iMaxHeight = side_limit(max_size.y);
  info.pfnGetData = pull_bytes;
  info.pfnImageProgress = no_progress;
  info.crTransparentOverride = 0xFFFFFFFFu;
  const HRESULT result = DecompressImageIndirect(&info);
  ReleaseDC(nullptr, screen);
  if (!SUCCEEDED(result) && bitmap) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
  return result;
}

bool read_fully(InputStream& stream, void* buffer, int64_t count) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const int32_t got = stream.read(bytes, static_cast<int32_t>(std::min<int64_t>(count, 1 << 30)));
    if (got <= 0) return false;
    bytes += got;
    count -= got;
  }
  return true;
}

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// refuse answers false, for a picture that was found but could not be read; reject answers
// true, for one the decoder turned down, which load_png does not count as a failure.
bool refuse(Status& why, const char16_t* rule) { return why.fail(rule); }

bool reject(Status& why, const char16_t* rule) {
  why.fail(rule);
  return true;
}

bool has_extension(const std::u16string& file_name, const std::u16string& extension) {
  return to_lower(extension_part(file_name)) == extension;
}

}  // namespace

bool decode_zip_image(ZipReader& archive, const std::u16string& entry, int bit_depth, HBITMAP& bitmap, Point max_size) {
  bitmap = nullptr;
  if (!archive.find_entry(entry)) return true;
  return SUCCEEDED(system_decode(archive, bit_depth, bitmap, max_size));
}

namespace {

// A skin holds one picture under several names: most of its masks are one plain picture, and the
// gauges' masks are one shape. The small pictures decoded last are kept with their bytes, so that
// the same bytes again cost a copy of the bitmap instead of a decode. Only bitmaps of the screen's
// depth are kept, which a copy gives pixel for pixel; the screen's depth is part of the key.
class RecentDecodes {
 public:
  // A new bitmap with the pixels decoded from exactly these bytes at this depth, or null.
  HBITMAP copy_of(const std::string& bytes, int depth) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const Kept& kept : kept_)
      if (kept.depth == depth && kept.bytes == bytes) return copy(kept);
    return nullptr;
  }

  // Keeps a copy of `bitmap`, just decoded from `bytes`, when it is small enough.
  void keep(const std::string& bytes, int depth, HBITMAP bitmap) {
    BITMAP shape{};
    if (bytes.size() > kMaxBytes || GetObject(bitmap, sizeof shape, &shape) != sizeof shape ||
        int64_t{shape.bmWidth} * shape.bmHeight > kMaxPixels)
      return;
    std::lock_guard<std::mutex> hold(lock_);
    Kept kept{bytes, depth, nullptr, shape.bmWidth, shape.bmHeight};
    kept.bitmap = bitmap;
    kept.bitmap = copy(kept);
    if (!kept.bitmap) return;
    if (kept_.size() == kMaxKept) {
      DeleteObject(kept_.front().bitmap);
      kept_.erase(kept_.begin());
    }
    kept_.push_back(std::move(kept));
  }

 private:
  static constexpr size_t kMaxKept = 16;
  static constexpr size_t kMaxBytes = 4096;
  static constexpr int64_t kMaxPixels = 64 * 64;

  struct Kept {
    std::string bytes;
    int depth;
    HBITMAP bitmap;
    int32_t width, height;
  };

  HBITMAP copy(const Kept& kept) {
    HDC screen = GetDC(nullptr);
    HBITMAP made = CreateCompatibleBitmap(screen, kept.width, kept.height);
    ReleaseDC(nullptr, screen);
    if (!made) return nullptr;
    // Two memory DCs for every copy, made at the first.
    if (!from_) from_ = CreateCompatibleDC(nullptr);
    if (!to_) to_ = CreateCompatibleDC(nullptr);
    const HGDIOBJ old_from = SelectObject(from_, kept.bitmap);
    const HGDIOBJ old_to = SelectObject(to_, made);
    const bool copied = old_from && old_to && BitBlt(to_, 0, 0, kept.width, kept.height, from_, 0, 0, SRCCOPY);
    if (old_from) SelectObject(from_, old_from);
    if (old_to) SelectObject(to_, old_to);
    if (copied) return made;
    DeleteObject(made);
    return nullptr;
  }

  std::mutex lock_;
  std::vector<Kept> kept_;
  HDC from_ = nullptr;
  HDC to_ = nullptr;
};

// Never destroyed: pictures are still decoded in static destructors.
RecentDecodes& recent_decodes() {
  static RecentDecodes* recent = new RecentDecodes;
  return *recent;
}

}  // namespace

bool decode_image_bytes(const std::string& bytes, int bit_depth, HBITMAP& bitmap) {
  HDC screen = GetDC(nullptr);
  const int screen_depth = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  const bool screen_format = bit_depth == 0 || bit_depth == screen_depth;
  if (screen_format) {
    bitmap = recent_decodes().copy_of(bytes, screen_depth);
    if (bitmap) return true;
  }
  MemoryInputStream stream(bytes);
  if (!SUCCEEDED(system_decode(stream, bit_depth, bitmap))) return false;
  if (screen_format && bitmap) recent_decodes().keep(bytes, screen_depth, bitmap);
  return true;
}

bool gif_looks_whole(const uint8_t* bytes, size_t count, int32_t& width, int32_t& height) {
  // Every read is checked against `count` first; a step that runs past the end is no whole GIF.
  size_t at = 0;
  auto has = [&](size_t n) { return n <= count - at; };
  // Data sub-blocks up to their terminator.
  auto skip_blocks = [&]() {
    for (;;) {
      if (!has(1)) return false;
      const size_t length = bytes[at++];
      if (length == 0) return true;
      if (!has(length)) return false;
      at += length;
    }
  };
  if (count < 13 || (std::memcmp(bytes, "GIF87a", 6) != 0 && std::memcmp(bytes, "GIF89a", 6) != 0)) return false;
  const int32_t screen_width = le16(bytes + 6);
  const int32_t screen_height = le16(bytes + 8);
  if (screen_width <= 0 || screen_height <= 0 || screen_width > kMaxPictureSide || screen_height > kMaxPictureSide ||
      int64_t{screen_width} * screen_height > kMaxPicturePixels)
    return false;
  const uint8_t flags = bytes[10];
  at = 13;
  const bool global_colours = (flags & 0x80) != 0;
  if (global_colours) {
    const size_t table = size_t{3} << ((flags & 7) + 1);
    if (!has(table)) return false;
    at += table;
  }
  for (;;) {
    if (!has(1)) return false;
    const uint8_t introducer = bytes[at++];
    if (introducer == 0x21) {
      if (!has(1)) return false;
      ++at;  // the label
      if (!skip_blocks()) return false;
      continue;
    }
    // The trailer, or anything else, before an image: the decoder finds no picture.
    if (introducer != 0x2C || !has(9)) return false;
    const int64_t left = le16(bytes + at), top = le16(bytes + at + 2);
    const int64_t frame_width = le16(bytes + at + 4), frame_height = le16(bytes + at + 6);
    const uint8_t frame_flags = bytes[at + 8];
    at += 9;
    if (frame_width <= 0 || frame_height <= 0 || left + frame_width > screen_width ||
        top + frame_height > screen_height)
      return false;
    if (frame_flags & 0x80) {
      const size_t table = size_t{3} << ((frame_flags & 7) + 1);
      if (!has(table)) return false;
      at += table;
    } else if (!global_colours) {
      return false;
    }
    if (!has(1)) return false;
    const uint8_t code_size = bytes[at++];
    if (code_size < 2 || code_size > 8 || !skip_blocks()) return false;
    width = screen_width;
    height = screen_height;
    return true;
  }
}

bool read_whole_gif_entry(ZipReader& archive, const std::u16string& entry, std::string& bytes, int32_t& width,
                          int32_t& height) {
  bytes.clear();
  if (!archive.find_entry(entry)) return false;
  const int64_t size = archive.size();
  if (size <= 0 || size > kMaxDecoderInput) return false;
  bytes.resize(static_cast<size_t>(size));
  if (!read_fully(archive, bytes.data(), size) ||
      !gif_looks_whole(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), width, height)) {
    bytes.clear();
    return false;
  }
  return true;
}

HBITMAP decode_image_file(const std::u16string& path, int bit_depth, Status& why, Point max_size) {
  FileStream file(path, 0);
  if (!file.status().ok()) return nullptr;
  HBITMAP bitmap = nullptr;
  system_decode(file, bit_depth, bitmap, max_size);
  if (!bitmap) refuse(why, u"picture: the image decoder refused the file");
  return bitmap;
}

void load_zipped_image(ZipReader& archive, const std::u16string& entry, HBITMAP& bitmap, Point max_size) {
  bitmap = nullptr;
  if (!archive.find_entry(entry)) return;
  const int64_t entry_size = archive.size();

  uint8_t headers[14 + 40];
  if (!read_fully(archive, headers, sizeof headers)) return;
  const uint32_t pixel_offset = le32(headers + 10);
  const uint8_t* info = headers + 14;
  const int32_t width = static_cast<int32_t>(le32(info + 4));
  const int32_t height = static_cast<int32_t>(le32(info + 8));
  const uint16_t bits = le16(info + 14);
  const uint32_t colours_used = le32(info + 32);
  if (le32(info) != 40 || le16(info + 12) != 1 || le32(info + 16) != BI_RGB) return;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return;
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
      int64_t{width} * height > kMaxPicturePixels || beyond(max_size, width, height))
    return;

  uint32_t colours = 0;
  if (bits <= 8) {
    colours = 1u << bits;
    if (colours_used > colours) return;
    if (colours_used != 0) colours = colours_used;
  }
  // The header and the colour table as one BITMAPINFO.
  std::vector<uint8_t> bitmap_info(40 + 4 * static_cast<size_t>(std::max<uint32_t>(colours, 1)), 0);
  std::memcpy(bitmap_info.data(), info, 40);
  if (colours && !read_fully(archive, bitmap_info.data() + 40, 4 * int64_t{colours})) return;

  const int64_t consumed = 14 + 40 + 4 * int64_t{colours};
  const int64_t byte_count = (int64_t{bits} * width + 31) / 32 * 4 * height;
  if (pixel_offset < consumed || pixel_offset + byte_count > entry_size) return;
  if (pixel_offset > consumed && archive.skip(static_cast<int32_t>(pixel_offset - consumed)) != pixel_offset - consumed)
    return;

  void* pixels = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(bitmap_info.data()), DIB_RGB_COLORS,
                                     &pixels, nullptr, 0);
  if (!section) return;
  DIBSECTION described{};
  const bool sized = GetObject(section, sizeof described, &described) == sizeof described && pixels &&
                     int64_t{described.dsBm.bmWidthBytes} * described.dsBm.bmHeight >= byte_count;
  if (sized) {
    get_log()
        .write_text(u"load_zipped_image: ")
        .write_string(entry)
        .write_text(u" - ")
        .write_long(static_cast<long>(byte_count))
        .write_text(u"\n");
  }
  if (!sized || !read_fully(archive, pixels, byte_count)) {
    DeleteObject(section);
    return;
  }
  bitmap = section;
}

bool load_png(const std::u16string& file_name, const std::u16string& folder, HBITMAP& bitmap, Status& why,
              Point max_size) {
  bitmap = nullptr;
  FileStream file(join_path(folder, file_name), 0);
  if (!file.status().ok()) return true;
  const int32_t size = file.size();
  if (size <= 0) return reject(why, u"PNG: empty file");
  ByteBuffer bytes(size);
  if (!read_fully(file, bytes.data(), size)) return refuse(why, u"PNG: file could not be read whole");

  PngDecoder decoder;
  decoder.limit_size(max_size);
  decoder.decode(bytes.bytes(), static_cast<size_t>(size));
  // Only a whole picture is shown: the decoder keeps the rows of a cut one, which would show
  // as a band of black.
  if (!decoder.status().ok()) {
    why.fail(decoder.status());
    return true;
  }
  const Point image = decoder.output_size();

  void* pixels = nullptr;
  HBITMAP section = create_top_down_dib(image, pixels);
  if (!section) return reject(why, u"picture: no bitmap for the decoded image");
  const uint8_t* from = decoder.output_pixels();
  auto* to = static_cast<uint8_t*>(pixels);
  const size_t count = static_cast<size_t>(image.x) * static_cast<size_t>(image.y);
  for (size_t i = 0; i < count; ++i, from += 4, to += 4) {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
    to[3] = from[3];
  }
  bitmap = section;
  return true;
}

HBITMAP load_image_file(const std::u16string& file_name, const std::u16string& folder, Status& why, Point max_size) {
  HBITMAP bitmap = nullptr;
  if (has_extension(file_name, u"png")) {
    load_png(file_name, folder, bitmap, why, max_size);
    return bitmap;
  }
  return decode_image_file(join_path(folder, file_name), 0, why, max_size);
}

bool load_image(const std::u16string& name, const std::u16string& folder, ZipReader& archive, int bit_depth,
                HBITMAP& bitmap, Status& why, Point max_size) {
  bitmap = nullptr;
  if (!decode_zip_image(archive, name + u".gif", bit_depth, bitmap, max_size))
    return refuse(why, u"GIF: the image decoder refused the archive entry");
  if (!bitmap && !decode_zip_image(archive, name + u".bmp", bit_depth, bitmap, max_size))
    return refuse(why, u"BMP: the image decoder refused the archive entry");
  if (!bitmap) load_zipped_image(archive, name + u".bmp", bitmap, max_size);
  if (!bitmap && !load_png(name + u".png", folder, bitmap, why, max_size)) return false;
  // Files are decoded at the screen's depth whatever was asked for.
  if (!bitmap) bitmap = decode_image_file(join_path(folder, name + u".bmp"), 0, why, max_size);
  if (!bitmap) bitmap = decode_image_file(join_path(folder, name + u".gif"), 0, why, max_size);
  if (!bitmap) bitmap = decode_image_file(join_path(folder, name + u".jpg"), 0, why, max_size);
  return true;
}
