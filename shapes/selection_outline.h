#pragma once
// The outline of a selection: the edge pixels of a selection mask (a one-byte
// frame of the selection layer, non-zero = selected), kept as run-length rows
// of edge flags, with their bounds, a hit test, the outline as a point path,
// and the marching ants that show it in a movie view.
//
// Edge flags of a selected pixel: 1 the pixel above is unselected or outside
// the mask, 2 the pixel to the right, 4 the pixel below, 8 the pixel to the
// left (the frame border counts as unselected). Unselected pixels have none.
//
// The ants: pattern 112 (diagonal stripes, rows F0 E1 C3 87 0F 1E 3C 78, most
// significant bit leftmost, 1 white) laid over the edge pixels, white and
// black; each Step XORs the edge pixels with the step pattern 103 (each row of
// 112 XOR the row above it: 88 11 22 44 88 11 22 44) shifted down by the
// phase, which moves every dash one pixel down, so eight Steps bring the
// ants back to where Draw put them.
//
// Client mapping: a mask pixel (x, y) lies at the client position of the
// image origin plus (x, y) shifted left by the zoom (right by minus the zoom
// when it is negative); at zoom 1 or more its cell of 2^zoom pixels shows the
// flagged sides (top row, right column, bottom row, left column), at zoom 0
// or less the single client pixel is set. The edge bitmap and the eight phase
// bitmaps are built for the drawing context's size, the zoom and the image
// origin, and built again when any of them changed since the last drawing.

#include <array>
#include <cstdint>
#include <vector>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/int_rect.h"
#include "core/interfaces/point_list.h"
#include "core/interfaces/run_length_row.h"

namespace mosaro {

class IMovieViewSite;
class IPict;

namespace ui {
class DeviceContext;
}  // namespace ui

inline constexpr std::uint8_t kEdgeTop = 1;
inline constexpr std::uint8_t kEdgeRight = 2;
inline constexpr std::uint8_t kEdgeBottom = 4;
inline constexpr std::uint8_t kEdgeLeft = 8;

// The ants' two 8 x 8 patterns (bitmaps 112 and 103).
inline constexpr std::array<std::uint8_t, 8> kAntsPattern = {0xF0, 0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C, 0x78};
inline constexpr std::array<std::uint8_t, 8> kAntsStepPattern = {0x88, 0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44};

class ISelectionOutline : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("b7e1c2d4-5a3f-4e68-9c0b-2d7f8a1e6c53");

  // Recomputes the edge rows and the bounds from the mask (null: empty).
  virtual void Build(IPict* mask) = 0;
  // Repaints the view over the bounds grown by one pixel right and bottom;
  // nothing for empty bounds.
  virtual void Invalidate(IMovieViewSite* view) = 0;
  // A new list with one sample per edge pixel, rows top to bottom, pixels
  // left to right, time and pressure 0.
  virtual CPointListPtr GetOutlinePath() = 0;
  // Left = smallest x, right = largest x + 1 of the edge pixels, top and
  // bottom likewise; empty for a mask without selected pixels.
  virtual IntRect GetBounds() = 0;
  // Paints the ants in their start position; the phase becomes 0.
  virtual void Draw(IMovieViewSite* view, ui::DeviceContext& dc) = 0;
  // Moves the ants one step (an XOR within the context's clip box).
  virtual void Step(IMovieViewSite* view, ui::DeviceContext& dc) = 0;
  // Every edge side as a white line: a run of edge pixels is one line at
  // zooms below 0, otherwise each flagged side of each cell.
  virtual void DrawLines(IMovieViewSite* view, ui::DeviceContext& dc) = 0;
  // Builds the edge bitmap and the phase bitmaps for the view and context
  // (from the mask when one is given, else from the rows already built).
  virtual void Prepare(IMovieViewSite* view, ui::DeviceContext& dc, IPict* mask) = 0;
  // The edge flags of the mask pixel under the client point; 0 outside the
  // bounds or on a row without edges.
  virtual std::uint8_t HitTest(IMovieViewSite* view, IntPoint client) = 0;

 protected:
  ~ISelectionOutline() = default;
};

using CSelectionOutlinePtr = ComPtr<ISelectionOutline>;

class SelectionOutline final : public CComObject<ISelectionOutline> {
 public:
  SelectionOutline();
  ~SelectionOutline() override;

  void Build(IPict* mask) override;
  void Invalidate(IMovieViewSite* view) override;
  CPointListPtr GetOutlinePath() override;
  IntRect GetBounds() override { return bounds_; }
  void Draw(IMovieViewSite* view, ui::DeviceContext& dc) override;
  void Step(IMovieViewSite* view, ui::DeviceContext& dc) override;
  void DrawLines(IMovieViewSite* view, ui::DeviceContext& dc) override;
  void Prepare(IMovieViewSite* view, ui::DeviceContext& dc, IPict* mask) override;
  std::uint8_t HitTest(IMovieViewSite* view, IntPoint client) override;

  // The flags of mask pixel (x, y); 0 outside the mask.
  std::uint8_t FlagsAt(std::int32_t x, std::int32_t y) const;
  // The row of flags at y, or null for a row without edges.
  IRunLengthRow* RowAt(std::int32_t y) const;
  std::int32_t Phase() const { return phase_; }

 private:
  void PrepareIfChanged(IMovieViewSite* view, ui::DeviceContext& dc);

  std::vector<CRunLengthRowPtr> rows_;
  std::int32_t width_ = 0;
  IntRect bounds_;
  std::int32_t phase_ = 0;
  // The edge bitmap and the phase bitmaps (window code; null until the
  // first drawing).
  struct AntsBitmaps;
  static void FreeAntsBitmaps(AntsBitmaps* bitmaps);
  AntsBitmaps* ants_ = nullptr;
};

// A new outline (one reference).
CSelectionOutlinePtr CreateSelectionOutline();

}  // namespace mosaro
