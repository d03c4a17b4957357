#include <gtest/gtest.h>

#include <base/codec/PngDecoder.h>
#include "support/LibpngReference.h"
#include "support/PngToolFiles.h"

namespace {

using png_test::Bytes;

// Files from libpng's writer (its 8 KB IDAT chunks, each filter choice and zlib strategy), from
// stb_image_write (fixed Huffman codes), and large photographs. Our pixels must be libpng's.
TEST(PngDecoder, MatchesLibpngOnFilesOfCommonWriters) {
  std::vector<png_test::CorpusEntry> files = png_test::make_tool_corpus();
  for (png_test::CorpusEntry& photo : png_test::make_photo_corpus()) files.push_back(std::move(photo));
  for (const png_test::CorpusEntry& file : files) {
    ASSERT_FALSE(file.png.empty()) << file.name;
    Bytes theirs;
    ASSERT_TRUE(libpng_decode_rgba(file.png, [&theirs](uint32_t w, uint32_t h) {
      theirs.resize(size_t(w) * h * 4);
      return theirs.data();
    })) << file.name;
    PngDecoder decoder;
    EXPECT_EQ(decoder.decode(file.png.data(), file.png.size()), 1) << file.name;
    const Point size = decoder.output_size();
    ASSERT_EQ(size_t(size.x) * size_t(size.y) * 4, theirs.size()) << file.name;
    EXPECT_TRUE(std::equal(theirs.begin(), theirs.end(), decoder.output_pixels())) << file.name;
  }
}

}  // namespace
