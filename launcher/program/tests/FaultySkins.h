// The program's test skin, compiled with one fault that only building its forms meets: the
// main form's control list names a panel that the form's code makes, or it runs on into the next
// variant's list, which names the same automatic control again.
#pragma once

#include "support/SkinFaults.h"
#include "support/SkinTestSupport.h"

#include <SkinCompiler.h>

#include <fstream>
#include <sstream>
#include <string>

namespace program_test {

inline std::string program_source() {
  std::ifstream in(HALVANE_TEST_DATA "/program.skinsrc", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string skin_naming_a_code_control() {
  return skinc::compile(skinc::parse_source(skin_faults::with_line_after(
      skin_faults::with_line_after(program_source(), "form FormMain.qvga {", "  auto panelIcons = Auto.Frame"),
      "form FormMain.sp {", "  auto panelIcons = Auto.Frame")));
}

inline std::string skin_with_a_lengthened_list() {
  std::string bytes = skin_test::compiled("program");
  skin_faults::lengthen_control_list(bytes, u"FormMain.qvga", u"FormMain.sp");
  return bytes;
}

}  // namespace program_test
