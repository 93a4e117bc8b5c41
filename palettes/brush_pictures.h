#pragma once
// Pictures of the brush library's records: a brush's shape on a background
// (the previews, the brush indicator, the dialogs' brush buttons) and a
// gradient's band (the gradient combo and the Gradients dialog).
//
// Shapes, in a target of w x h with centre (cx, cy) = ((left + right) / 2,
// (top + bottom) / 2), right and bottom exclusive:
//   line (length L, angle A): a black one-pixel line from (cx + dx, cy + dy)
//     to (cx - dx, cy - dy), dx = trunc((sin a L + 1) / 2), dy =
//     trunc(-cos a L / 2 + 1 / 2), a = A in radians: 0 is vertical, 90
//     horizontal; both ends are drawn, so length 0 is one pixel;
//   rectangle (W, H): black, min(w, W) x min(h, H), centred;
//   circle (size S, profile E): the round tip raster, each pixel of value
//     v > 0 shown as grey 255 - v, centred; a circle larger than the target
//     shows its middle;
//   no kind: only the background.
// Gradient bands: mode 1 draws the levels (grey ramp over a checker), else
// interpolation 1 runs straight RGB; any other interpolation runs through
// HLS, column by column, the hue going down (direction 1) or up and wrapping
// through 0.

#include <QImage>
#include <QRect>

#include "core/interfaces/brush_library.h"
#include "platform/ui/colorref.h"

namespace mosaro::ui {
class DeviceContext;
}

namespace mosaro::palettes {

// The brush drawn into a new picture of the rectangle's size; a null picture
// when the size is empty.
QImage RenderBrushImage(const BrushRecord& brush, ui::ColorRef background, const QRect& rect);
// The 32 x 24 preview on the menu colour.
QImage MakeBrushPreview(const BrushRecord& brush);

void DrawGradientBand(ui::DeviceContext& dc, const QRect& rect, int mode, const GradientRecord& gradient);
// The band in a new picture of the rectangle's size; null when empty.
QImage MakeGradientBitmap(const QRect& rect, int mode, const GradientRecord& gradient);

}  // namespace mosaro::palettes
