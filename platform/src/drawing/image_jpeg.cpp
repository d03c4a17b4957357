// JPEG on libjpeg-turbo. Anything libjpeg calls an error, and any warning that means picture
// data is missing or damaged, refuses the file; a cut file is among them, as libjpeg pads it
// with an end marker and only warns.
#include "drawing/image_decoders.h"

#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace imaging {
namespace {

// A progressive file normally has about ten scans, and each scan revisits the whole picture:
// many small scans would make a small file take minutes.
constexpr int kMaxScans = 100;
// libjpeg's own working memory beyond the picture (progressive coefficients, colour buffers).
constexpr long kMaxWorkingMemory = 256L << 20;

struct Errors {
  jpeg_error_mgr manager;
  std::jmp_buf escape;
};

[[noreturn]] void refuse(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->escape, 1); }

void on_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  switch (cinfo->err->msg_code) {
    // Extras around the picture data, not damage to it.
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
      return;
    default:
      refuse(cinfo);
  }
}

void no_output(j_common_ptr) {}

void count_scans(j_common_ptr cinfo) {
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) refuse(cinfo);
}

uint32_t rgb(unsigned r, unsigned g, unsigned b) { return (r << 16) | (g << 8) | b; }

}  // namespace

bool decode_jpeg(const uint8_t* data, size_t size, const Limits& limits, Picture* out) {
  // No C++ object lives between here and libjpeg's longjmp: the picture belongs to the caller and
  // the row buffer to libjpeg's pool.
  jpeg_decompress_struct cinfo{};
  Errors errors{};
  jpeg_progress_mgr progress{};
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = refuse;
  errors.manager.emit_message = on_message;
  errors.manager.output_message = no_output;
  if (setjmp(errors.escape)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxWorkingMemory;
  progress.progress_monitor = count_scans;
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (!limits.admit(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Four-channel files come from Adobe's tools, which store the inks inverted; libjpeg turns
  // YCCK into such CMYK too.
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const int width = static_cast<int>(cinfo.output_width);
  const int height = static_cast<int>(cinfo.output_height);
  const int channels = cinfo.output_components;
  if (!limits.admit(width, height) || channels != (cmyk ? 4 : 3)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(width * channels), 1);
  out->width = width;
  out->height = height;
  out->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    uint32_t* target = out->pixels.data() + size_t{cinfo.output_scanline} * static_cast<size_t>(width);
    if (jpeg_read_scanlines(&cinfo, row, 1) != 1) {
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
    const JSAMPLE* p = row[0];
    for (int x = 0; x < width; ++x, p += channels) {
      if (cmyk)
        target[x] = rgb(p[0] * p[3] / 255u, p[1] * p[3] / 255u, p[2] * p[3] / 255u);
      else
        target[x] = rgb(p[0], p[1], p[2]);
    }
  }
  // Reads on to the end marker, so that a file cut after its last row is refused as well.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace imaging
