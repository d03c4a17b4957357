// iconsheet DESCRIPTION OUTDIR: draws the applet and indicator icons of the description into
// the three sheets the icon catalogue cuts up, with the masks that let them draw over any
// background: a black-and-white "_1" mask beside each GIF, an alpha "_8" mask beside the PNG.
// With a third argument it also writes a PNG of the three sheets enlarged to one size, for a
// person to look at.
// iconsheet --cells DESCRIPTION SOURCE: writes the sheets' files and the icons' cells as C++
// declarations, so the code that cuts the sheets takes them from the description.
// iconsheet --picture DESCRIPTION CELL OUT.png [#RRGGBB]: draws the description's cells at CELL
// pixels into one PNG, with crisp edges, clear where nothing is drawn or on the colour given;
// the module resources (icons, toolbar bitmaps) are made so.
#include "IconSheet.h"

#include <fstream>
#include <iostream>
#include <iterator>

namespace {

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// The sheets one above the other, each enlarged to 64-pixel cells, on a light background
// that shows what is left clear.
iconsheet::Image preview(const std::vector<iconsheet::Image>& sheets) {
  iconsheet::Image out;
  const int gap = 8;
  out.width = sheets.back().width;
  for (const auto& sheet : sheets) out.height += sheet.height * (out.width / sheet.width) + gap;
  out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0xFFE8E0D0u);
  int top = 0;
  for (const auto& sheet : sheets) {
    const int zoom = out.width / sheet.width;
    for (int y = 0; y < sheet.height * zoom; ++y) {
      for (int x = 0; x < out.width; ++x) {
        uint32_t p = sheet.pixels[static_cast<size_t>(y / zoom) * static_cast<size_t>(sheet.width) +
                                  static_cast<size_t>(x / zoom)];
        uint32_t a = p >> 24;
        uint32_t& d =
            out.pixels[static_cast<size_t>(top + y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)];
        uint32_t mixed = 0;
        for (int shift = 0; shift < 24; shift += 8)
          mixed |= (((p >> shift & 0xFF) * a + (d >> shift & 0xFF) * (255 - a)) / 255) << shift;
        d = 0xFF000000u | mixed;
      }
    }
    top += sheet.height * zoom + gap;
  }
  return out;
}

// The picture on an opaque colour: a pixel takes the colour where nothing covers it.
iconsheet::Image on_colour(const iconsheet::Image& image, uint32_t colour) {
  iconsheet::Image out = image;
  for (uint32_t& p : out.pixels) p = 0xFF000000u | (p >> 24 ? p & 0xFFFFFF : colour);
  return out;
}

// CELL is 1 to 256; a colour is #RRGGBB.
bool parse_cell(const std::string& text, int& cell) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  cell = std::stoi(text);
  return cell >= 1 && cell <= 256;
}

bool parse_colour(const std::string& text, uint32_t& colour) {
  if (text.size() != 7 || text[0] != '#' || text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
    return false;
  colour = static_cast<uint32_t>(std::stoul(text.substr(1), nullptr, 16));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool cells = argc == 4 && std::string(argv[1]) == "--cells";
  const bool picture = (argc == 5 || argc == 6) && std::string(argv[1]) == "--picture";
  int cell = 0;
  uint32_t background = 0;
  if ((argc != 3 && argc != 4 && !picture) || (picture && !parse_cell(argv[3], cell)) ||
      (picture && argc == 6 && !parse_colour(argv[5], background))) {
    std::cerr << "usage: iconsheet DESCRIPTION OUTDIR [PREVIEW.png]\n"
                 "       iconsheet --cells DESCRIPTION SOURCE\n"
                 "       iconsheet --picture DESCRIPTION CELL OUT.png [#RRGGBB]\n";
    return 2;
  }
  const char* source = cells || picture ? argv[2] : argv[1];
  std::ifstream in(source, std::ios::binary);
  if (!in) return tools::report({0, "cannot read", {}}, source);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  iconsheet::Description description;
  try {
    description = iconsheet::parse_description(text);
  } catch (const tools::SourceError& error) {
    return tools::report(error, source);
  }
  std::vector<uint8_t> bytes;
  if (picture) {
    const iconsheet::Image image = iconsheet::render_sheet(description, cell, false);
    iconsheet::encode_png(argc == 6 ? on_colour(image, background) : image, bytes);
    return write_file(argv[4], bytes) ? 0 : tools::report({0, "cannot write", {}}, argv[4]);
  }
  if (cells) {
    const std::string declarations = iconsheet::cells_source(description);
    return write_file(argv[3], std::vector<uint8_t>(declarations.begin(), declarations.end()))
               ? 0
               : tools::report({0, "cannot write", {}}, argv[3]);
  }
  const std::string dir = argv[2];
  std::vector<iconsheet::Image> sheets;
  for (const iconsheet::SheetFile& file : iconsheet::kSheetFiles) {
    const iconsheet::Image sheet = iconsheet::render_sheet(description, file.cell, file.png);
    sheets.push_back(sheet);
    if (file.png) {
      iconsheet::encode_png(iconsheet::on_white(sheet), bytes);
    } else if (!iconsheet::encode_gif(iconsheet::on_white(sheet), bytes)) {
      return tools::report({0, "more than 256 colours in the " + std::to_string(file.cell) + "-pixel sheet", {}},
                           source);
    }
    if (!write_file(dir + "/" + file.file, bytes)) return tools::report({0, "cannot write", {}}, dir + "/" + file.file);
    if (file.png) {
      iconsheet::encode_png(iconsheet::opacity_mask(sheet, false), bytes);
    } else {
      iconsheet::encode_gif(iconsheet::opacity_mask(sheet, true), bytes);
    }
    if (!write_file(dir + "/" + file.mask, bytes)) return tools::report({0, "cannot write", {}}, dir + "/" + file.mask);
  }
  if (argc == 4) {
    iconsheet::encode_png(preview(sheets), bytes);
    if (!write_file(argv[3], bytes)) return tools::report({0, "cannot write", {}}, argv[3]);
  }
  return 0;
}
