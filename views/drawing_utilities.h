#pragma once
// Device-context routines shared by the window tier: bitmaps with one colour
// left out, gradient fills, a gradient DIB, clipped DIB drawing, 3-D frames,
// a cross drawn over a rectangle, a colour-interpolated line, window
// centring, dialog-unit conversion, file-filter building and block memory
// routines. None keeps state; each restores what it changes in the context.
//
// Rectangles are QRects (Qt's inclusive right and bottom); the arithmetic
// below names the platform's exclusive edges r = x + width, b = y + height.
// Colours are ColorRef (red low byte); kNoColor leaves a part out where a
// routine says so.

#include <QImage>
#include <QRect>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/device_context.h"

class QWidget;

namespace mosaro {
struct Dib;
}

namespace mosaro::ui {
class StringTable;
}

namespace mosaro::views {

using ui::ColorRef;
using ui::DeviceContext;

// Draws `bitmap` at (x, y) at its own size; its pixels of `transparent`
// show the target's background colour.
void DrawTransparentBitmap(DeviceContext& dc, int x, int y, const QImage& bitmap, ColorRef transparent);
// Copies the area from `src` leaving the target's pixels where the source has
// `transparent`; the target's colours are restored. 1 on success.
int MaskedBlt(DeviceContext& dc, int x, int y, int width, int height, DeviceContext& src, int src_x, int src_y,
              ColorRef transparent);
// Draws `bitmap` at `at`; a size with a side <= 0 means the bitmap's own
// size; transparent kNoColor blits with `rop`, otherwise MaskedBlt. 0 for a
// null bitmap.
int DrawBitmap(DeviceContext& dc, const QImage* bitmap, QPoint at, QSize size, ui::Rop3 rop, ColorRef transparent);
// A memory context over a new screen-compatible image of that size; null
// when the size is empty or the image cannot be had.
std::unique_ptr<ui::MemoryDC> PrepareMemoryDC(int width, int height);

// One-pixel rows from the top colour toward the bottom colour, which itself
// is never reached; `nearest` takes the context's nearest colour per row.
void FillVerticalGradient(DeviceContext& dc, const QRect& rect, ColorRef top, ColorRef bottom, bool nearest);
// The same by columns; `checker` lays the gradient over a checkerboard of
// 4-pixel columns and quarter-height rows, half of whose cells are white.
void FillHorizontalGradient(DeviceContext& dc, const QRect& rect, ColorRef left, ColorRef right, bool nearest,
                            bool checker);
// From the top-left corner (first colour) to the bottom-right (second).
void FillDiagonalGradient(DeviceContext& dc, const QRect& rect, ColorRef first, ColorRef second);
// A new image filled by FillDiagonalGradient; a null image on failure.
QImage CreateGradientBitmap(int width, int height, ColorRef first, ColorRef second);
// A packed 24-bit DIB (40-byte header, no colour table, rows of width x 3
// bytes) filled with a gradient; each pixel is written blue, green, red.
// Vertical: row by row in memory order (bottom-up: the first colour shows at
// the bottom). Rows carry no padding, so the width must be a multiple of
// four: any other width (or an empty size, or no memory) gives nullopt.
std::optional<std::vector<std::uint8_t>> CreateGradientDib(int width, int height, ColorRef first, ColorRef second,
                                                           bool vertical);
// Draws the source rectangle of the DIB (top-left origin) into (x, y, width,
// height), nothing outside it; the picture is stretched only where the
// source size differs from that rectangle. `flags` tune the platform's
// drawing speed and change no pixel.
bool DrawDibClipped(DeviceContext& dc, int x, int y, int width, int height, const Dib& dib, int src_x, int src_y,
                    int src_width, int src_height, unsigned flags);

// A two-pixel frame; a part in kNoColor is left out.
void Draw3DFrame(DeviceContext& dc, const QRect& rect, ColorRef outer_top_left, ColorRef inner_top_left,
                 ColorRef outer_bottom_right, ColorRef inner_bottom_right);
// Two diagonals inside the rectangle: a 3-pixel outline, then a 1-pixel line.
void DrawCrossOut(DeviceContext& dc, const QRect& rect, ColorRef line, ColorRef outline);
// `count` (at least 2) pixels from (x, y) to the right, from the first colour
// to the second (r, g, b as doubles).
void DrawInterpolatedLine(DeviceContext& dc, int y, int x, int count, const std::array<double, 3>& first,
                          const std::array<double, 3>& second);

// Centres the window on its owner (the screen when it has none), kept on the
// screen; no resize, no activation.
void CenterWindowOnOwner(QWidget* window);

// Moves a top-level window, frame and all, inside the work area of the
// screen it is on (the screen less the desktop's panels), cut to the area's
// size where it is larger; no activation.
void KeepOnScreen(QWidget* window);

// Dialog units to pixels with the dialog base units (ui::DialogBaseUnits).
int DialogUnitsToPixelsX(double x);
int DialogUnitsToPixelsY(double y);
// Both sides in place, in 16-bit unsigned arithmetic.
void DialogUnitsToPixels(std::uint16_t& width, std::uint16_t& height);

// A file dialog's type list as it is built up.
struct FileFilters {
  std::vector<std::pair<std::string, std::string>> entries;  // description, "*" + extension
  int count = 0;
  int default_index = 0;
};
// Appends the filter of string `id` (a description such as "Windows AVI
// (*.avi)"); the extension is the four characters from its last "."; when
// `default_extension` occurs in it, the default index becomes `index`.
// False when the string does not exist.
bool AddFileFilter(FileFilters& filters, const ui::StringTable& strings, int id, std::string_view default_extension,
                   int index);

// Copies `count` bytes; the blocks may overlap.
void HugeMemMove(void* dest, const void* src, std::uint32_t count);
void HugeMemSet(void* dest, std::uint32_t count, std::uint8_t value);
// 1 when the texts differ (case-sensitive), else 0.
int StringsDiffer(const char* a, const char* b);

}  // namespace mosaro::views
