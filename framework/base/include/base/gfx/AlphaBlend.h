// Blending a picture whose fourth byte is its opacity over captured background pixels.
#pragma once

#include <cstdint>

// Every byte of the `count` words of `background` becomes b (256 - a) + p a over 256, with p the
// matching byte of `picture` and a its fourth byte stretched from 0..255 to 0..256, so that a
// picture opacity of 255 leaves the picture's pixel and 0 the background's. The background's own
// fourth byte counts as 255 whatever it holds.
void blend_over_row(uint32_t* background, const uint32_t* picture, int32_t count);
