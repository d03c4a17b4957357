/*
 * Turns an alignment name into its position in a table of three, so RIGHT gives 2. The match is
 * exact, including case, and an unknown name leaves value untouched, so callers set their default
 * first.
 */
#include <ui/core/Alignment.h>

namespace {

const char16_t* const kHorizontalNames[] = {u"LEFT", u"CENTER", u"RIGHT"};
const char16_t* const kVerticalNames[] = {u"TOP", u"VCENTER", u"BOTTOM"};

void parse_alignment(const char16_t* const (&names)[3], const std::u16string& name, int32_t& value) {
  for (int32_t i = 0; i < 3; ++i) {
    if (name == names[i]) {
      value = i;
      return;
    }
  }
}

}  // namespace

void parse_h_alignment(const std::u16string& name, int32_t& value) { parse_alignment(kHorizontalNames, name, value); }
void parse_v_alignment(const std::u16string& name, int32_t& value) { parse_alignment(kVerticalNames, name, value); }
