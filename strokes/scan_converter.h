#pragma once
// The one scan converter for every mask: polygons and outlines filled into a
// supersampled raster and reduced to 8-bit coverage.
//
// Geometry arrives in raster units (sub-pixels): integer vertices on a raster
// of raster_width x raster_height sub-pixels, s = 2^level sub-pixels to an
// output pixel in each direction. Each contour is closed (its last vertex
// joins its first). A sub-pixel counts as covered when its centre lies inside
// the polygon under the fill rule; a centre exactly on an edge belongs to the
// region right of it. Vertices anywhere (far outside the raster too) are
// allowed: the raster clips, nothing wraps.
//
// Reduction: output pixel (x, y) counts the covered sub-pixels of its s x s
// block (a block at the right or bottom edge holds only the sub-pixels inside
// the raster) and gets count << (8 - 2 level), clamped to 255; at level 0 a
// pixel is 255 or 0. Output rows are produced top to bottom, each once. The
// counts come from spans per sub-pixel row, accumulated per output row, which
// gives the same numbers as counting bits of a 1-bit raster.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/int_rect.h"
#include "core/interfaces/mask_buffer.h"

namespace mosaro {

enum class FillRule {
  kEvenOdd,   // all contours together, alternate
  kNonZero,   // all contours together, winding
  kUnion,     // each contour alternate on its own; covered where any covers
};

inline constexpr int kMaxRasterLevel = 3;

// Output row y (top-down) of width bytes. The bytes are valid for the call.
using CoverageRowSink = std::function<void(std::int32_t y, const std::uint8_t* bytes, std::int32_t width)>;
// Output row y (top-down): bytes addresses the row's first pixel, and only the
// pixels in [begin, end) can be covered, every other one is 0 (begin == end
// for an empty row). The bytes in [begin, end) are valid for the call.
using CoverageSpanSink =
    std::function<void(std::int32_t y, const std::uint8_t* bytes, std::int32_t begin, std::int32_t end)>;
// A run of covered sub-pixels [begin, end) of one row.
struct CoverageRun {
  std::int32_t begin, end;
};
// Sub-pixel row y (top-down) as its covered runs: in order, none overlapping
// and none empty (none for an empty row). The runs are valid for the call.
using CoverageRunSink = std::function<void(std::int32_t y, std::span<const CoverageRun> runs)>;
// Where output row y (top-down) goes: its first byte, with room for the whole
// row, or null to drop the row. A row handed out is wholly written before the
// next one is asked for.
using CoverageRowTarget = std::function<std::uint8_t*(std::int32_t y)>;

// The scratch memory of the fills: edge lists, crossings, spans and the
// per-row counts. One instance serves the program (SharedMaskRaster); it
// grows with the largest fill and is given back only by Trim.
class MaskRaster final : public MaskBufferCache {
 public:
  using ThresholdSource = std::function<std::int16_t()>;

  MaskRaster() = default;
  MaskRaster(const MaskRaster&) = delete;
  MaskRaster& operator=(const MaskRaster&) = delete;

  // Where the keep threshold comes from ("KeepMaskBuffer"); read on the first
  // Trim only. Without a source the threshold is 3.
  void SetThresholdSource(ThresholdSource source);
  // Frees the scratch memory when count reaches the keep threshold and
  // answers 0; otherwise answers the threshold.
  std::int16_t Trim(std::int16_t count) override;
  // Bytes held now (0 after a trim or before the first fill).
  std::size_t Capacity() const;

  // Fills the contours (points of each contour in turn, counts[i] points in
  // contour i; contours of fewer than 2 points cover nothing) and hands the
  // reduced rows to the sink. level must be 0..kMaxRasterLevel (other
  // levels write nothing).
  void Fill(std::span<const IntPoint> points, std::span<const std::int32_t> counts, FillRule rule,
            std::int32_t level, std::int32_t raster_width, std::int32_t raster_height, const CoverageRowSink& sink);
  // The same fill, each row handed over with the range its covered pixels
  // lie in, so that a sink can leave the empty rest alone. The work of a row
  // follows its spans, not the raster's width.
  void FillSpans(std::span<const IntPoint> points, std::span<const std::int32_t> counts, FillRule rule,
                 std::int32_t level, std::int32_t raster_width, std::int32_t raster_height,
                 const CoverageSpanSink& sink);
  // The fill at level 0 (one sub-pixel a pixel) handing over rows 0, step,
  // 2 step ... as runs; the rows between are passed over without making
  // their coverage. step must be 1 or more (else nothing is handed over).
  void FillRuns(std::span<const IntPoint> points, std::span<const std::int32_t> counts, FillRule rule,
                std::int32_t raster_width, std::int32_t raster_height, std::int32_t step, const CoverageRunSink& sink);
  // The same fill written straight into the caller's rows, every byte of
  // each (zeros included), so that they need not be cleared first.
  void FillInto(std::span<const IntPoint> points, std::span<const std::int32_t> counts, FillRule rule,
                std::int32_t level, std::int32_t raster_width, std::int32_t raster_height,
                const CoverageRowTarget& target);

 private:
  struct Edge {
    std::int32_t x0, y0, x1, y1;  // y0 < y1
    std::int32_t contour;
    std::int32_t direction;  // +1 downward in the contour's order, -1 upward
  };
  // An edge across the sub-pixel rows being filled, and where it crosses
  // the current one. Edges of moderate coordinates step from row to row in
  // integers: column = ceil(a / q) kept as a quotient and a remainder.
  struct Crossing {
    std::int32_t column;  // the first sub-pixel column at or right of the crossing, held to the raster
    std::int32_t direction;
    std::int32_t contour;
    std::int32_t edge;   // in edges_
    std::int32_t y1;     // the edge's end
    bool stepped;        // stepped in integers, else worked out at each row
    std::int64_t quotient, remainder;  // ceil(a / q) and what is left, 0 <= remainder < q
    std::int64_t step, step_remainder, q;
  };
  using Span = CoverageRun;

  // Takes the edges of the contours that reach rows [0, raster_height) in
  // order of their tops and empties the crossings, before a fill's first row.
  void StartEdges(std::span<const IntPoint> points, std::span<const std::int32_t> counts, std::int32_t raster_height);
  // Moves the crossings onto sub-pixel row y (next: the first edge of
  // edges_ not yet taken) and puts them in the rule's order.
  void AdvanceCrossings(std::int32_t y, FillRule rule, std::int32_t width, std::size_t& next);
  // Insertion sort of the crossings into the rule's order.
  void SortCrossings(FillRule rule);
  // A whole output row whose s sub-pixel rows no edge begins or ends in, at
  // a level above 0 and under kEvenOdd or kNonZero: each crossing stepped
  // down the row and its steps added at once. Leaves the crossings on the
  // row's last sub-pixel row, in order. Where the edges' blocks on the row
  // lie apart (each edge alone in its blocks), the row's bytes are written
  // straight into out over [*begin, *end) instead, and the answer is true.
  bool AddRowSteps(FillRule rule, std::int32_t level, std::int32_t width, std::int32_t out_width, std::uint8_t* out,
                   std::int32_t* begin, std::int32_t* end);
  template <std::int32_t level>
  bool AddRowStepsAt(FillRule rule, std::int32_t width, std::int32_t out_width, std::uint8_t* out,
                     std::int32_t* begin, std::int32_t* end);
  // Any other whole row under kEvenOdd or kNonZero at a level above 0: the
  // crossings moved down its sub-pixel rows, and the row written as
  // AddRowSteps writes it where every sub-pixel row has as many crossings
  // bounding spans and their blocks lie apart; otherwise their steps added.
  bool AddRowCrossings(FillRule rule, std::int32_t level, std::int32_t top, std::int32_t bottom, std::int32_t width,
                       std::size_t& next, std::int32_t out_width, std::uint8_t* out, std::int32_t* begin,
                       std::int32_t* end);
  template <std::int32_t level>
  bool AddRowCrossingsAt(FillRule rule, std::int32_t top, std::int32_t bottom, std::int32_t width,
                         std::size_t& next, std::int32_t out_width, std::uint8_t* out, std::int32_t* begin,
                         std::int32_t* end);
  // That write, from the columns of what bounds spans (sign +1 or -1 in
  // turn, +1 first): bound j on sub-pixel row k at columns[row_bounds_[j] +
  // k * row_step]. False when their blocks meet.
  template <std::int32_t level>
  bool WriteSeparateRow(const std::int32_t* columns, std::int32_t row_step, std::int32_t out_width,
                        std::uint8_t* out, std::int32_t* begin, std::int32_t* end);
  void CollectSpans(FillRule rule);
  // The fill, each row handed to sink (from row_) or written into target.
  void Scan(std::span<const IntPoint> points, std::span<const std::int32_t> counts, FillRule rule,
            std::int32_t level, std::int32_t raster_width, std::int32_t raster_height,
            const CoverageSpanSink* sink, const CoverageRowTarget* target);
  // Adds the sub-pixel spans of spans_ to the counts of the output row being
  // built (partial_ and full_, or at level 0 straight into out) and notes the
  // columns touched.
  void AddSpans(std::int32_t level, std::uint8_t* out);
  // The same for the spans the crossings bound under kEvenOdd or kNonZero,
  // at levels above 0, without making them.
  void AddCrossingSteps(FillRule rule, std::int32_t level);
  class Steps;
  // Turns the counts into out's bytes over [*begin, *end) (bytes there that
  // nothing covers become 0) and clears the counts again.
  void ReduceRow(std::int32_t level, std::int32_t out_width, std::uint8_t* out, std::int32_t* begin,
                 std::int32_t* end);

  std::vector<Edge> edges_;
  // The crossings of the edges across the current row, in the rule's order:
  // by column, or by contour and column for kUnion.
  std::vector<Crossing> crossings_;
  // The first sub-pixel row on which an edge comes in or one leaves, and the
  // number of crossings worked out in floating point at each row.
  std::int32_t change_y_ = 0;
  std::int32_t unstepped_ = 0;
  // AddRowSteps's columns, s for each crossing, and its copy of the
  // crossings when they change order within the row.
  std::vector<std::int32_t> row_columns_;
  std::vector<Crossing> row_crossings_;
  // The edges of AddRowSteps that bound spans: the index of each one's
  // columns in row_columns_, and its sign.
  std::vector<std::int32_t> row_bounds_;
  std::vector<Span> spans_;
  std::vector<Span> contour_spans_;
  // The counts of the row being built, all 0 between rows: partial_ the
  // sub-pixels of the blocks that spans begin or end in, full_ the changes of
  // the count of whole blocks (+s after a block a span begins in, -s after
  // one it ends in).
  std::vector<std::int32_t> partial_;
  std::vector<std::int32_t> full_;
  // A bit for each output column whose counts are set, and the lowest and
  // highest of them (-1: none); a bit for each word of touched_ that holds
  // one, so that a row reads only the words its edges touched.
  std::vector<std::uint64_t> touched_;
  std::vector<std::uint64_t> touched_words_;
  std::int32_t touched_lo_ = -1, touched_hi_ = -1;
  std::int32_t level0_begin_ = 0, level0_end_ = 0;
  // The reduced row handed to a sink, 0 outside what it covers.
  std::vector<std::uint8_t> row_;
  ThresholdSource threshold_source_;
  std::int16_t threshold_ = -1;
};

// The program's one raster (installed as the mask-buffer cache by the
// renderer's users at start-up).
MaskRaster& SharedMaskRaster();

}  // namespace mosaro
