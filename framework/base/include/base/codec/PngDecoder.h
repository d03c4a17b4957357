// Decoder for PNG pictures held whole in memory, into 32-bit red, green, blue, alpha pixels.
#pragma once

#include <base/codec/Inflate.h>
#include <base/core/Point.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// Accepts grey 1 and 8 bits, RGB 8 and 16, palette 4 and 8, grey with alpha 8 and RGB with
// alpha 8, plain or Adam7-interlaced. A plain picture's image data is inflated into the end of
// the output image's memory when the inflater can take it; an interlaced one's is taken as the
// inflater hands it over. Either way it goes through put_bytes, which unfilters and converts
// row by row, holding two rows.
class PngDecoder : public InflateSink {
 public:
  PngDecoder();
  ~PngDecoder() override;
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;

  // -1 for a wrong signature, a second IHDR chunk or a PLTE chunk whose length is no multiple
  // of 3, and then there is no image; 1 otherwise, whether or not an image came out (see
  // output_size). Image data that, all chunks together, could not inflate to fill the rows
  // gives no image, unless the picture is small (64 KB of memory at most). A picture wider or
  // higher than 10000 pixels, or of more than 4096 x 4096, gives none either, and is refused
  // at its header, before anything is allocated for it.
  int decode(const uint8_t* bytes, size_t length);
  // Refuses at its header, as it does a picture beyond its own limits, a picture wider than
  // `max_size.x` or higher than `max_size.y`; a side of 0 keeps the decoder's own limit.
  void limit_size(Point max_size) { max_size_ = max_size; }

  // False for a format the decoder does not accept or image data too short for the rows; then
  // there is no image.
  virtual bool begin_image();
  // False once every row of the image has been filled.
  bool put_byte(uint8_t byte) override;
  bool put_bytes(const uint8_t* bytes, size_t count) override;
  uint8_t* direct_output(size_t& capacity) override;
  void direct_output_written(size_t count) override;
  virtual bool end_image();

  // (0, 0) when there is no image.
  Point output_size() const { return output_size_; }
  // After decode: ok for a whole image of a sound file. Otherwise the first rule the file broke:
  // why there is no image, why rows the data never reached are missing ("PNG: chunk runs past
  // the end of the file"), or, for an image that did come out whole, that the header was not
  // the first chunk.
  const Status& status() const { return status_; }
  // Red, green, blue, alpha per pixel, rows top to bottom; pixels the data never reached are 0.
  const uint8_t* output_pixels() const { return output_.get(); }
  // From gAMA, 100000 without one; stored only, pixels are never corrected.
  uint32_t gamma() const { return gamma_; }

  // Reverses a scanline's filter (1 Sub, 2 Up, 3 Average, 4 Paeth; any other value copies) over
  // n bytes of bpp (1 to 8) bytes per pixel. src may be dst or lie after it in the same memory;
  // prev is the line above, unfiltered, zeros for the first.
  static void unfilter_row(int filter, const uint8_t* src, uint8_t* dst, const uint8_t* prev, size_t n, unsigned bpp);

 private:
  enum class Format { kNone, kGrey1, kGrey8, kRgb8, kRgb16, kPalette4, kPalette8, kGreyAlpha8, kRgba8 };
  // What the walk over the chunks found: a header to decode by (or none, and then begin_image
  // refuses), a header that refuses the picture, or a file decode answers -1 for.
  enum class Walk { kImage, kNoImage, kRefused };
  struct ImageData;
  struct PixelDeleter {
    void operator()(uint8_t* p) const { ::operator delete(p); }
  };

  Walk read_chunks(const uint8_t* bytes, size_t length, ImageData& image);
  // False when the header's size refuses the picture.
  bool read_header(const uint8_t* data, uint32_t size);
  void read_transparency(const uint8_t* data, uint32_t size);
  // Inflates the image data through put_bytes; afterwards the status names why rows are missing.
  void inflate_image(const ImageData& image);
  void start_pass();
  uint8_t* unfiltered_row();
  const uint8_t* row_above();
  void finish_row();
  uint32_t flush_partial_row();
  void convert_row(const uint8_t* row, uint32_t pixels);
  template <bool Packed>
  void convert_pixels(const uint8_t* row, uint8_t* out, size_t step, uint32_t pixels);

  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t bit_depth_ = 0;
  uint32_t colour_type_ = 0;
  uint32_t interlace_ = 0;
  unsigned palette_count_ = 0;
  uint8_t palette_[256][3] = {};
  unsigned palette_alpha_count_ = 0;
  uint8_t palette_alpha_[256] = {};
  int32_t key_[3] = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
  uint32_t gamma_ = 100000;
  Point max_size_;
  Status status_;

  Point output_size_;
  std::unique_ptr<uint8_t, PixelDeleter> output_;
  size_t output_bytes_ = 0;  // width x height x 4, the image proper

  size_t data_size_ = 0;  // bytes of image data, all chunks together

  // Image data inflated into memory of ours: where, how much room, how much came.
  size_t raw_size_ = 0;  // filter bytes and rows of every pass
  uint8_t* raw_ = nullptr;
  size_t raw_written_ = 0;
  bool raw_offered_ = false;

  // Row state.
  Format format_ = Format::kNone;
  unsigned filter_bpp_ = 1;  // bytes per complete pixel for unfiltering, at least 1
  int filter_type_ = 0;
  bool awaiting_filter_ = true;
  bool finished_ = false;
  bool rows_in_output_ = false;  // plain RGBA: rows are unfiltered straight into the output
  int pass_ = 1;
  uint32_t row_index_ = 0;
  uint32_t pass_columns_ = 0;
  uint32_t pass_rows_ = 0;
  size_t row_bytes_ = 0;
  size_t filled_ = 0;
  std::vector<uint8_t> rows_;
  uint8_t* current_ = nullptr;
  uint8_t* previous_ = nullptr;
  // Pixels as stored, per palette index or grey level (zero for indices past the palette), and
  // per pair of 4-bit indices.
  uint32_t lookup_[256];
  uint64_t pair_lookup_[256];
};
