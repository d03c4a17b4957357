#include <base/gfx/AlphaBlend.h>

#include <cstring>

namespace {

// Four pixels at a time in the compilers' vector types; the arithmetic is in 16-bit lanes,
// which hold one byte each, blue and red in one set of lanes and green and alpha in the other.
using Words = uint32_t __attribute__((vector_size(16)));
using Halves = uint16_t __attribute__((vector_size(16)));

inline Words load(const uint32_t* p) {
  Words v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store(uint32_t* p, Words v) { std::memcpy(p, &v, sizeof v); }

// b (256 - a) + p a = 256 b + (p - b) a lies in 0..65,280, so it comes out exact from 16-bit
// lanes that wrap: the difference may be negative, the sum may not.
inline Words blend4(Words background, Words picture) {
  Words opacity = picture >> 24;
  opacity += opacity >> 7;
  const Halves a = reinterpret_cast<Halves>(opacity | opacity << 16);
  const Halves b = reinterpret_cast<Halves>(background | 0xFF000000u);
  const Halves p = reinterpret_cast<Halves>(picture);
  const Halves b_even = b & 0xFF, p_even = p & 0xFF;
  const Halves b_odd = b >> 8, p_odd = p >> 8;
  const Halves even = static_cast<Halves>((b_even << 8) + (p_even - b_even) * a) >> 8;
  const Halves odd = static_cast<Halves>((b & 0xFF00) + (p_odd - b_odd) * a) & 0xFF00;
  return reinterpret_cast<Words>(even | odd);
}

constexpr int32_t kBlock = 16;
constexpr uint64_t kOpacities = 0xFF000000FF000000u;

inline uint64_t low_of(Words v) {
  uint64_t halves[2];
  std::memcpy(halves, &v, sizeof halves);
  return halves[0];
}
inline uint64_t high_of(Words v) {
  uint64_t halves[2];
  std::memcpy(halves, &v, sizeof halves);
  return halves[1];
}

}  // namespace

void blend_over_row(uint32_t* background, const uint32_t* picture, int32_t count) {
  int32_t x = 0;
  for (; x + kBlock <= count; x += kBlock) {
    uint32_t* d = background + x;
    const uint32_t* s = picture + x;
    const Words s0 = load(s), s1 = load(s + 4), s2 = load(s + 8), s3 = load(s + 12);
    // Masks are mostly clear or opaque: such blocks are found from the opacity of all their
    // pixels at once and skip the arithmetic.
    const Words any = s0 | s1 | s2 | s3, all = s0 & s1 & s2 & s3;
    if (((low_of(any) | high_of(any)) & kOpacities) == 0) {
      for (int32_t i = 0; i < kBlock; i += 4) store(d + i, load(d + i) | 0xFF000000u);
    } else if ((low_of(all) & high_of(all) & kOpacities) == kOpacities) {
      std::memcpy(d, s, kBlock * sizeof *d);
    } else {
      store(d, blend4(load(d), s0));
      store(d + 4, blend4(load(d + 4), s1));
      store(d + 8, blend4(load(d + 8), s2));
      store(d + 12, blend4(load(d + 12), s3));
    }
  }
  if (x < count) {
    const size_t bytes = static_cast<size_t>(count - x) * sizeof *background;
    uint32_t d[kBlock] = {}, s[kBlock] = {};
    std::memcpy(d, background + x, bytes);
    std::memcpy(s, picture + x, bytes);
    for (int32_t i = 0; i < kBlock; i += 4) store(d + i, blend4(load(d + i), load(s + i)));
    std::memcpy(background + x, d, bytes);
  }
}
