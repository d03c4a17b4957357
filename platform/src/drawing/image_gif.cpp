// GIF on giflib: the first frame on the logical screen. Pixels of the frame's transparent index
// are black, as are indexes beyond its colour table; what the frame leaves uncovered takes the
// background colour when the file names one other than index 0.
#include "drawing/image_decoders.h"

#include <algorithm>
#include <cstring>

#include <gif_lib.h>

namespace imaging {
namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// giflib treats a short read as the end of the data.
int read_input(GifFileType* gif, GifByteType* out, int count) {
  auto* in = static_cast<Input*>(gif->UserData);
  const size_t n = std::min(in->size - in->pos, static_cast<size_t>(std::max(count, 0)));
  if (n) std::memcpy(out, in->data + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

struct GifFile {
  GifFileType* gif = nullptr;
  ~GifFile() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

uint32_t rgb(const GifColorType& c) { return (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue; }

}  // namespace

bool decode_gif(const uint8_t* data, size_t size, const Limits& limits, Picture* out) {
  // giflib looks at "GIF" only.
  if (size < 6 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0)) return false;
  Input input{data, size, 0};
  int error = 0;
  GifFile file;
  file.gif = DGifOpen(&input, read_input, &error);
  GifFileType* gif = file.gif;
  if (!gif || !limits.admit(gif->SWidth, gif->SHeight)) return false;

  // Extensions up to the first image; the last graphic control block before it applies.
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == IMAGE_DESC_RECORD_TYPE) break;
    if (type != EXTENSION_RECORD_TYPE) return false;  // the end, with no image
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) transparent = (block[1] & 1) ? block[4] : -1;
    while (block)
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!colours || frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0 ||
      int64_t{frame.Left} + frame.Width > gif->SWidth || int64_t{frame.Top} + frame.Height > gif->SHeight)
    return false;

  uint32_t background = 0;
  const ColorMapObject* global = gif->SColorMap;
  if (global && gif->SBackGroundColor > 0 && gif->SBackGroundColor < global->ColorCount)
    background = rgb(global->Colors[gif->SBackGroundColor]);
  out->width = gif->SWidth;
  out->height = gif->SHeight;
  out->pixels.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), background);

  // Interlaced frames send every eighth row from 0, every eighth from 4, every fourth from 2,
  // then the odd rows.
  struct Pass {
    int first, step;
  };
  static constexpr Pass kInterlaced[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  static constexpr Pass kSequential[] = {{0, 1}};
  const Pass* passes = frame.Interlace ? kInterlaced : kSequential;
  const size_t pass_count = frame.Interlace ? 4 : 1;
  std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
  for (size_t pass = 0; pass < pass_count; ++pass) {
    for (int y = passes[pass].first; y < frame.Height; y += passes[pass].step) {
      if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return false;
      uint32_t* target = out->pixels.data() + static_cast<size_t>(frame.Top + y) * static_cast<size_t>(out->width) +
                         static_cast<size_t>(frame.Left);
      for (int x = 0; x < frame.Width; ++x) {
        const int index = line[static_cast<size_t>(x)];
        target[x] = index == transparent || index >= colours->ColorCount ? 0 : rgb(colours->Colors[index]);
      }
    }
  }
  return true;
}

}  // namespace imaging
