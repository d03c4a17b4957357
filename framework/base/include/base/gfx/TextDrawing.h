// Alignment flags and the ellipsis cut of single-line texts.
#pragma once

#include <platform/gdi.h>

#include <cstddef>
#include <functional>
#include <string_view>

inline constexpr char16_t kEllipsisChar = u'\u2026';

// Alignment indices as controls store them: 0 left/top, 1 centre, 2 right/bottom; DrawText's
// flags for them (0 for any other index).
UINT horizontal_flag(int index);
UINT vertical_flag(int index);

// How many UTF-16 units of `text` to keep before the ellipsis: the longest prefix, by binary
// search over its length, whose width plus `ellipsis_width` is less than `box_width`. A cut
// never falls between the halves of a surrogate pair. `width_of` measures a prefix.
size_t ellipsis_cut(std::u16string_view text, int box_width, int ellipsis_width,
                    const std::function<int(std::u16string_view)>& width_of);
