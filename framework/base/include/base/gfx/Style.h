// The look of one visual state of a control, and the six states of a button.
#pragma once

#include <base/gfx/Color.h>
#include <base/gfx/FontHandle.h>
#include <base/gfx/PictureHandle.h>

#include <array>

// Members in this order, so that the font handle goes before the picture handle.
struct Style {
  PictureHandle picture;
  FontHandle font;
  Color color;
};

// Normal, NormalFocus, Pressed, Highlighted, HighlightedFocus, Disabled; destroyed in reverse.
struct ButtonStyles {
  enum State { kNormal, kNormalFocus, kPressed, kHighlighted, kHighlightedFocus, kDisabled, kStateCount };
  std::array<Style, kStateCount> styles;

  Style& operator[](State state) { return styles[state]; }
  const Style& operator[](State state) const { return styles[state]; }
};
