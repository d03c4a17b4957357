// The face the sheet's headings and labels are written in: DejaVu Sans through fontconfig and
// FreeType, anti-aliased.
#pragma once

#include "SheetImage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace contactsheet {

class LabelFont {
 public:
  LabelFont();
  ~LabelFont();
  LabelFont(const LabelFont&) = delete;
  LabelFont& operator=(const LabelFont&) = delete;

  // Finds and opens the face at `pixels` high; throws tools::SourceError when there is none.
  void open(int pixels, bool bold);
  // Writes UTF-8 `text` from the left of `box`, its baseline placed for the box's height, and
  // clipped to the box; malformed bytes show as U+FFFD.
  void draw(SheetImage& image, const Rect& box, const std::string& text, uint32_t colour) const;

 private:
  struct Face;
  std::unique_ptr<Face> face_;
};

// The code points of UTF-8 text; malformed or overlong sequences become U+FFFD one byte each.
std::u32string decode_utf8(const std::string& text);

}  // namespace contactsheet
