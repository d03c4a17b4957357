// The alignment names that skins give frames, buttons and pictures.
#pragma once

#include <cstdint>
#include <string>

// "LEFT" "CENTER" "RIGHT" (0 1 2) and "TOP" "VCENTER" "BOTTOM" (0 1 2), matched exactly; any
// other name leaves `value` as it is.
void parse_h_alignment(const std::u16string& name, int32_t& value);
void parse_v_alignment(const std::u16string& name, int32_t& value);
