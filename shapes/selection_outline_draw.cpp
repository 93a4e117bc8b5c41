// The window half of the selection outline: the ants' bitmaps and their
// drawing on a view's device context.

#include <QImage>
#include <memory>

#include "core/interfaces/movie_view_site.h"
#include "platform/ui/device_context.h"
#include "shapes/selection_outline.h"

namespace mosaro {
namespace {

// D AND NOT S: the edge pixels of the target become black.
constexpr ui::Rop3 kMaskOut = 0x00220326;

// The values the bitmaps were built for. Two are equal only when size, zoom and origin all match,
// which is the test PrepareIfChanged makes before it reuses the bitmaps.
struct Geometry {
  std::int32_t width = -1;
  std::int32_t height = -1;
  std::int32_t zoom = 0;
  IntPoint origin;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

Geometry GeometryOf(IMovieViewSite* view, ui::DeviceContext& dc) {
  const QImage* target = dc.Target();
  // The origin is the client position of image point (0, 0), so a view that moves its image at the
  // same zoom still fails the comparison.
  return {target->width(), target->height(), view->GetZoom(), view->CanvasToClient(view->ImageToCanvas(0.0, 0.0))};
}

// Client position of mask column or row v.
std::int32_t ToClient(std::int32_t v, std::int32_t zoom, std::int32_t origin) {
  // With origin 10, v = 5 gives 10 + 20 = 30 at zoom 2 and 10 + 1 = 11 at zoom -2, where columns 4
  // to 7 all share client pixel 11.
  return origin + (zoom >= 0 ? v << zoom : v >> -zoom);
}

// The pattern brush of rows shifted down by k (brush origin (0, k)).
ui::Brush ShiftedPattern(const std::array<std::uint8_t, 8>& rows, std::int32_t k) {
  std::array<std::uint8_t, 8> shifted{};
  // Row r takes row r - k, and the + 8 keeps the index from going negative: for k = 1 row 0 takes
  // row 7 and row 1 takes row 0. Because step row r is ants row r XOR ants row r - 1, ants shifted
  // by k XOR steps shifted by k give ants shifted by k + 1.
  for (std::int32_t r = 0; r < 8; ++r) shifted[static_cast<std::size_t>(r)] = rows[static_cast<std::size_t>((r - k + 8) % 8)];
  ui::Brush brush = ui::Brush::Solid(0xFFFFFF);
  brush.pattern = shifted;
  return brush;
}

// A monochrome bitmap of the pattern over the whole size, ANDed with the edges.
std::unique_ptr<ui::MemoryDC> PatternOnEdges(const Geometry& g, const ui::MemoryDC& edges,
                                             const std::array<std::uint8_t, 8>& rows, std::int32_t k) {
  auto bitmap = std::make_unique<ui::MemoryDC>(g.width, g.height, true);
  bitmap->SetBkColor(0);
  bitmap->SelectBrush(ShiftedPattern(rows, k));
  const QRect all(0, 0, g.width, g.height);
  bitmap->PatBlt(all, ui::kPatCopy);
  // Clears the pattern wherever there is no edge, so the later OR and XOR with this bitmap leave
  // the other pixels of the view as they were.
  bitmap->BitBlt(all, &edges, QPoint(0, 0), ui::kSrcAnd);
  return bitmap;
}

// The view's context drawing bitmaps onto client pixels: set bits white,
// clear bits black.
class ClientBlit {
 public:
  // The state is saved in the initializer, before the colours change, so the destructor puts back
  // the caller's colours however the drawing method ends.
  explicit ClientBlit(ui::DeviceContext& dc) : dc_(dc), level_(dc.SaveDC()) {
    dc_.SetTextColor(0);
    dc_.SetBkColor(0xFFFFFF);
  }
  ~ClientBlit() { dc_.RestoreDC(level_); }
  ClientBlit(const ClientBlit&) = delete;
  ClientBlit& operator=(const ClientBlit&) = delete;

  // The bitmap's part under the logical rectangle.
  void Blit(const QRect& logical, const ui::MemoryDC& bitmap, ui::Rop3 rop) {
    // Adding the viewport origin turns the logical corner back into a client pixel, which is also
    // the position in the bitmap. With origin (10, 20), Whole starts at (-10, -20) and the source
    // at (0, 0).
    dc_.BitBlt(logical, &bitmap, logical.topLeft() + dc_.GetViewportOrg(), rop);
  }
  QRect Whole(const Geometry& g) const { return QRect(-dc_.GetViewportOrg(), QSize(g.width, g.height)); }

 private:
  ui::DeviceContext& dc_;
  int level_;
};

}  // namespace

struct SelectionOutline::AntsBitmaps {
  Geometry geometry;
  std::unique_ptr<ui::MemoryDC> edges;
  std::unique_ptr<ui::MemoryDC> ants;
  std::array<std::unique_ptr<ui::MemoryDC>, 8> phases;
};

// AntsBitmaps is complete only in this file, so the deletion has to be here.
void SelectionOutline::FreeAntsBitmaps(AntsBitmaps* bitmaps) { delete bitmaps; }

// The view must not be null: Draw and Step test it before they get here. The phase is not reset by
// the drawing code below; Draw does that.
void SelectionOutline::Prepare(IMovieViewSite* view, ui::DeviceContext& dc, IPict* mask) {
  if (mask) Build(mask);
  if (!ants_) ants_ = new AntsBitmaps;
  const Geometry g = GeometryOf(view, dc);
  ants_->geometry = g;
  ants_->edges = std::make_unique<ui::MemoryDC>(std::max(g.width, 1), std::max(g.height, 1), true);
  QImage& edges = *ants_->edges->Target();
  edges.fill(0);
  const std::int32_t cell = g.zoom >= 1 ? 1 << g.zoom : 1;
  auto set = [&](std::int32_t x, std::int32_t y) {
    if (x >= 0 && y >= 0 && x < g.width && y < g.height) edges.setPixel(x, y, 1);
  };
  for (std::int32_t y = bounds_.top; y < bounds_.bottom; ++y) {
    IRunLengthRow* row = RowAt(y);
    if (!row) continue;
    const std::int32_t cy = ToClient(y, g.zoom, g.origin.y);
    if (cy >= g.height || cy + cell <= 0) continue;
    for (std::int32_t x = bounds_.left; x < bounds_.right;) {
      // A remainder of 0 would keep x in place for ever, so the step is at least 1.
      const std::int32_t run = std::max(1, row->GetRunRemainder(x));
      const std::uint8_t f = row->GetAt(x);
      if (f == 0) {
        x += run;
        continue;
      }
      for (const std::int32_t end = std::min(x + run, bounds_.right); x < end; ++x) {
        const std::int32_t cx = ToClient(x, g.zoom, g.origin.x);
        if (cx >= g.width || cx + cell <= 0) continue;
        // With one client pixel per cell all four sides coincide, so any flag sets it.
        if (cell == 1) {
          set(cx, cy);
          continue;
        }
        for (std::int32_t i = 0; i < cell; ++i) {
          if (f & kEdgeTop) set(cx + i, cy);
          if (f & kEdgeBottom) set(cx + i, cy + cell - 1);
          if (f & kEdgeLeft) set(cx, cy + i);
          if (f & kEdgeRight) set(cx + cell - 1, cy + i);
        }
      }
    }
  }
  ants_->ants = PatternOnEdges(g, *ants_->edges, kAntsPattern, 0);
  for (std::int32_t k = 0; k < 8; ++k)
    ants_->phases[static_cast<std::size_t>(k)] = PatternOnEdges(g, *ants_->edges, kAntsStepPattern, k);
}

void SelectionOutline::PrepareIfChanged(IMovieViewSite* view, ui::DeviceContext& dc) {
  if (!ants_ || !(ants_->geometry == GeometryOf(view, dc))) Prepare(view, dc, nullptr);
}

void SelectionOutline::Draw(IMovieViewSite* view, ui::DeviceContext& dc) {
  // Reset before the early return, so a Draw that paints nothing still restarts the cycle.
  phase_ = 0;
  if (!view || bounds_.IsEmpty()) return;
  PrepareIfChanged(view, dc);
  ClientBlit blit(dc);
  const QRect whole = blit.Whole(ants_->geometry);
  // Blackens the edge pixels first, so the OR that follows leaves white dashes on black whatever
  // the view showed there.
  blit.Blit(whole, *ants_->edges, kMaskOut);
  blit.Blit(whole, *ants_->ants, ui::kSrcPaint);
}

void SelectionOutline::Step(IMovieViewSite* view, ui::DeviceContext& dc) {
  if (!view || bounds_.IsEmpty()) return;
  PrepareIfChanged(view, dc);
  ClientBlit blit(dc);
  // The bitmap at phase_ takes the ants from shift phase_ to phase_ + 1, so it has to be picked
  // before the phase advances.
  blit.Blit(dc.GetClipBox() & blit.Whole(ants_->geometry), *ants_->phases[static_cast<std::size_t>(phase_)],
            ui::kSrcInvert);
  phase_ = (phase_ + 1) % 8;
}

void SelectionOutline::DrawLines(IMovieViewSite* view, ui::DeviceContext& dc) {
  if (!view || bounds_.IsEmpty()) return;
  const Geometry g = GeometryOf(view, dc);
  const int level = dc.SaveDC();
  dc.SelectPen(ui::Pen{ui::Pen::kSolid, 1, 0xFFFFFF});
  dc.SetRop2(ui::kR2CopyPen);
  const QPoint o = dc.GetViewportOrg();
  auto line = [&](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    dc.MoveTo(QPoint(x0, y0) - o);
    dc.LineTo(QPoint(x1, y1) - o);
  };
  const std::int32_t cell = g.zoom >= 1 ? 1 << g.zoom : 1;
  for (std::int32_t y = bounds_.top; y < bounds_.bottom; ++y) {
    IRunLengthRow* row = RowAt(y);
    if (!row) continue;
    const std::int32_t cy = ToClient(y, g.zoom, g.origin.y);
    for (std::int32_t x = bounds_.left; x < bounds_.right;) {
      const std::int32_t run = std::max(1, row->GetRunRemainder(x));
      if (row->GetAt(x) == 0) {
        x += run;
        continue;
      }
      if (g.zoom < 0) {
        // A run of edge pixels, whatever their flags, is one line.
        std::int32_t end = x;
        while (end < bounds_.right && row->GetAt(end) != 0) end += std::max(1, row->GetRunRemainder(end));
        end = std::min(end, bounds_.right);
        // Here end is one past the run: columns 8 to 15 at zoom -2 and origin 0 give a line from 2
        // to 4.
        line(ToClient(x, g.zoom, g.origin.x), cy, ToClient(end, g.zoom, g.origin.x), cy);
        x = end;
        continue;
      }
      for (const std::int32_t end = std::min(x + run, bounds_.right); x < end; ++x) {
        const std::uint8_t f = row->GetAt(x);
        const std::int32_t cx = ToClient(x, g.zoom, g.origin.x);
        if (f & kEdgeTop) line(cx, cy, cx + cell, cy);
        if (f & kEdgeBottom) line(cx, cy + cell - 1, cx + cell, cy + cell - 1);
        if (f & kEdgeLeft) line(cx, cy, cx, cy + cell);
        if (f & kEdgeRight) line(cx + cell - 1, cy, cx + cell - 1, cy + cell);
      }
    }
  }
  dc.RestoreDC(level);
}

}  // namespace mosaro
