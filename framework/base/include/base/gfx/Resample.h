// Pictures drawn at a size other than their own, averaged rather than sampled, so that an
// icon shrunk from a larger sheet keeps its lines instead of losing every other one.
#pragma once

#include <base/core/Point.h>
#include <base/gfx/Canvas.h>
#include <base/gfx/DibSurface.h>

class PictureHandle;

// `source` (pixels 0xAARRGGBB, the fourth byte the opacity) at `size`: each pixel the average
// of the source area it covers (a box filter), weighted by opacity so that transparent pixels
// lend no colour to the edges. An empty surface for an empty source or size.
DibSurface resample_area(const DibSurface& source, Point size);

// Draws `picture` into (position, size): at its own size as it draws itself, otherwise
// resampled by resample_area and blended over the canvas by its opacity.
void draw_resampled(CanvasHolder& canvas, const PictureHandle& picture, Point position, Point size);
// The picture as drawn at `own` (a stretched picture keeps its borders), resampled to `size`: a
// part of a picture cut to a share is scaled as the whole picture is.
void draw_resampled(CanvasHolder& canvas, const PictureHandle& picture, Point own, Point position, Point size);
