// contactsheet: draws a contact sheet of screen shots from its description, and finds the
// buttons of a Pocket PC menu bar in a shot (for scripts that tap them).
#include "ContactSheet.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace contactsheet;

namespace {

int usage() {
  std::cerr << "usage: contactsheet sheet DESCRIPTION OUTPUT.png\n"
               "       contactsheet bar-buttons SHOT.png MIN_GAP   prints 'X Y' per menu bar button\n"
               "A description holds 'column NAME', 'row LABEL' and 'shot FILE.png' lines ('-' for none).\n";
  return 2;
}

int sheet(const std::string& description_path, const std::string& output) {
  std::ifstream in(description_path, std::ios::binary);
  if (!in) {
    std::cerr << "contactsheet: cannot read " << description_path << "\n";
    return 1;
  }
  std::string text(kMaxDescriptionBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  Description description;
  std::string error;
  LabelFont headings, labels;
  SheetImage image;
  if (!parse_description(text, description, error) || !headings.open(14, true, error) ||
      !labels.open(12, false, error) || !make_sheet(description, headings, labels, image, error) ||
      !image.write_png(output, error)) {
    std::cerr << "contactsheet: " << description_path << ": " << error << "\n";
    return 1;
  }
  return 0;
}

int bar_buttons(const std::string& shot_path, const char* gap_text) {
  char* end = nullptr;
  const long gap = std::strtol(gap_text, &end, 10);
  if (end == gap_text || *end || gap < 1 || gap > 64) return usage();
  SheetImage shot;
  std::string error;
  if (!SheetImage::read_png(shot_path, shot, error)) {
    std::cerr << "contactsheet: " << error << "\n";
    return 1;
  }
  std::vector<int> middles;
  int bar = 0;
  if (!find_bar_buttons(shot, static_cast<int>(gap), middles, bar)) {
    std::cerr << "contactsheet: " << shot_path << " shows no menu bar along its bottom\n";
    return 1;
  }
  for (int x : middles) std::cout << x << " " << bar << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "sheet") return sheet(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "bar-buttons") return bar_buttons(argv[2], argv[3]);
  return usage();
}
