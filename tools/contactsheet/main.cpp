// contactsheet: draws a contact sheet of screen shots from its description, and finds the
// buttons of a Pocket PC menu bar in a shot (for scripts that tap them).
#include "ContactSheet.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace contactsheet;

namespace {

// Returns the exit status, so a caller can print the help and leave in one statement.
int usage() {
  std::cerr << "usage: contactsheet sheet DESCRIPTION OUTPUT.png\n"
               "       contactsheet bar-buttons SHOT.png MIN_GAP   prints 'X Y' per menu bar button\n"
               "A description holds 'column NAME', 'row LABEL' and 'shot FILE.png' lines ('-' for none).\n";
  return 2;
}

int sheet(const std::string& description_path, const std::string& output) {
  std::ifstream in(description_path, std::ios::binary);
  if (!in) return tools::report({0, "cannot read", {}}, description_path);
  // One byte more than the limit, so an oversized file still reaches parse_description with a size
  // it refuses, without being read whole.
  std::string text(kMaxDescriptionBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A shorter file leaves the stream in a failed state, which is expected here; gcount tells how
  // much really arrived.
  text.resize(static_cast<size_t>(in.gcount()));
  try {
    const Description description = parse_description(text);
    LabelFont headings, labels;
    headings.open(14, true);
    labels.open(12, false);
    make_sheet(description, headings, labels).write_png(output);
  } catch (const tools::SourceError& error) {
    return tools::report(error, description_path);
  }
  return 0;
}

int bar_buttons(const std::string& shot_path, const char* gap_text) {
  char* end = nullptr;
  const long gap = std::strtol(gap_text, &end, 10);
  // Refuses text without digits, text with something after the number such as "12px", and values
  // outside 1 to 64. The range test comes before the cast to int, and a number too big for long is
  // caught by it as well.
  if (end == gap_text || *end || gap < 1 || gap > 64) return usage();
  std::vector<int> middles;
  int bar = 0;
  try {
    // Finding no bar is thrown so that it ends in the same report as an unreadable shot.
    if (!find_bar_buttons(SheetImage::read_png(shot_path), static_cast<int>(gap), middles, bar))
      throw tools::SourceError{0, "shows no menu bar along its bottom", {}};
  } catch (const tools::SourceError& error) {
    return tools::report(error, shot_path);
  }
  // All buttons share the bar's one Y; only X differs.
  for (int x : middles) std::cout << x << " " << bar << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "sheet") return sheet(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "bar-buttons") return bar_buttons(argv[2], argv[3]);
  return usage();
}
