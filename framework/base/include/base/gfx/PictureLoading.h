// Finding a picture by name in an archive and beside it, and the decoders behind the search.
#pragma once

#include <base/core/Point.h>
#include <base/core/Status.h>
#include <base/io/ZipReader.h>

#include <platform/gdi.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Every reader below takes `max_size`, the largest picture the caller can use: a picture whose
// header declares a greater width or height is turned down there, as one beyond the decoders' own
// limits is, before its pixels are decoded or their memory taken. A side of 0 sets no bound of
// its own.

// Tries, until one gives a bitmap: the archive entries name.gif and name.bmp through the system
// decoder at `bit_depth` (0: the screen's), name.bmp through the own BMP reader, then the files
// name.png (own decoder, 32 bits), name.bmp, name.gif and name.jpg (system decoder, the screen's
// depth) in `folder`. False, with no bitmap, when an archive entry exists but does not decode or
// a PNG file cannot be read whole; true otherwise, with or without a bitmap. Without a bitmap,
// `why` gets the first rule a picture that was found broke.
bool load_image(const std::u16string& name, const std::u16string& folder, ZipReader& archive, int bit_depth,
                HBITMAP& bitmap, Status& why, Point max_size = {});

// The system decoder on an archive entry: true with no bitmap when there is no such entry, false
// when the entry does not decode.
bool decode_zip_image(ZipReader& archive, const std::u16string& entry, int bit_depth, HBITMAP& bitmap,
                      Point max_size = {});
// The system decoder on a file; null when it does not open or does not decode, and then `why`
// tells a file that does not decode.
HBITMAP decode_image_file(const std::u16string& path, int bit_depth, Status& why, Point max_size = {});

// The own reader of uncompressed BMP entries (40-byte header; 1, 4, 8, 24 or 32 bits). No bitmap
// when the entry is missing or is not such a BMP whole.
void load_zipped_image(ZipReader& archive, const std::u16string& entry, HBITMAP& bitmap, Point max_size = {});

// The PNG file `file_name` in `folder` as a 32-bit top-down DIB section. False only when the file
// exists but cannot be read whole; a missing file, or one that does not decode to a whole picture
// (the decoder's status names why), gives no bitmap. `why` gets the rule a file that exists broke.
bool load_png(const std::u16string& file_name, const std::u16string& folder, HBITMAP& bitmap, Status& why,
              Point max_size = {});

// One file by its own extension: PNG through the own decoder, anything else through the system
// decoder at the screen's depth. Null when it gives no picture, and then `why` as above.
HBITMAP load_image_file(const std::u16string& file_name, const std::u16string& folder, Status& why,
                        Point max_size = {});

// The system decoder on bytes held in memory (an archive entry read earlier): as decode_zip_image
// on an entry of those bytes.
bool decode_image_bytes(const std::string& bytes, int bit_depth, HBITMAP& bitmap);

// Whether `bytes` read as a GIF that the system decoder takes whole as far as its structure goes:
// signature, a logical screen within the decoder's limits, colour tables, extension blocks and a
// first image inside the screen whose data blocks all arrive. The image data itself is not
// decoded, so a picture that passes may still fail to decode; one that does not pass may still
// decode. `width` and `height` get the logical screen's, the size the decoder gives.
bool gif_looks_whole(const uint8_t* bytes, size_t count, int32_t& width, int32_t& height);

// Reads the archive entry `entry` whole when it is there and gif_looks_whole; false otherwise.
bool read_whole_gif_entry(ZipReader& archive, const std::u16string& entry, std::string& bytes, int32_t& width,
                          int32_t& height);
