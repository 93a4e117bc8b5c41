/*
 * Reduces a selection mask to its edge pixels, each with flags for the sides that face unselected
 * pixels. Build stores the flags as one run-length row per mask row, together with the mask width
 * and the edges' bounds. The lookups, the path, the hit test and the invalidation read only that
 * stored result, so Build must run again whenever the mask changes.
 */
#include "shapes/selection_outline.h"

#include <algorithm>
#include <cmath>

#include "core/exceptions.h"
#include "core/extent.h"
#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/pict.h"
#include "core/point_list.h"
#include "core/real_math.h"
#include "core/run_length_row.h"
#include "platform/picture/picture.h"

namespace mosaro {
namespace {

// The mask as a one-byte picture: itself, or a matte copy of another kind.
ComPtr<IPict> OneBytePicture(IPict* mask) {
  if (mask->GetBytesPerPixel() == 1) return ComPtr<IPict>::Share(mask);
  ComPtr<IPict> copy;
  ThrowIfFailed(CreatePicture(kPictKindMatte, mask->GetWidth(), mask->GetHeight(), copy.Out()));
  ThrowIfFailed(copy->CopyFrom(0, 0, mask->GetWidth(), mask->GetHeight(), mask, 0, 0));
  return copy;
}

}  // namespace

SelectionOutline::SelectionOutline() = default;

SelectionOutline::~SelectionOutline() { FreeAntsBitmaps(ants_); }

CSelectionOutlinePtr CreateSelectionOutline() { return CSelectionOutlinePtr(NewComObject<SelectionOutline>()); }

void SelectionOutline::Build(IPict* mask) {
  // Cleared before the checks, so a null or empty mask leaves an empty outline and not the
  // previous one.
  rows_.clear();
  width_ = 0;
  bounds_ = IntRect{};
  if (!mask || mask->GetWidth() <= 0 || mask->GetHeight() <= 0) return;
  ComPtr<IPict> bytes = OneBytePicture(mask);
  ComPtr<IPictAccess> access;
  ThrowIfFailed(bytes->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out()));
  const std::int32_t w = bytes->GetWidth();
  const std::int32_t h = bytes->GetHeight();
  width_ = w;
  rows_.resize(static_cast<std::size_t>(h));

  // Three rows at a time; the rows beyond the mask count as unselected.
  const std::vector<std::uint8_t> none(static_cast<std::size_t>(w), 0);
  // Build holds the pointers of three neighbouring rows at once, so a run pointer has to stay
  // valid while the next two rows are fetched.
  auto row = [&](std::int32_t y) -> const std::uint8_t* {
    if (y < 0 || y >= h) return none.data();
    const std::uint8_t* run = access->GetRunPointer(0, y, w);
    if (!run) throw CMemoryException();
    return run;
  };
  std::vector<std::uint8_t> flags(static_cast<std::size_t>(w));
  // Starting values are reversed so that the first edge found sets all four; without one, right
  // stays below left.
  std::int32_t left = w, right = 0, top = h, bottom = 0;
  const std::uint8_t* above = row(-1);
  const std::uint8_t* current = row(0);
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* below = row(y + 1);
    std::int32_t first = w, last = -1;
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint8_t f = 0;
      if (current[x] != 0) {
        if (above[x] == 0) f |= kEdgeTop;
        // The mask's border counts as unselected, and testing it first avoids reading past the
        // row. A lone pixel gets all four flags; in a 3 x 3 block the top left pixel gets top and
        // left, the centre 0.
        if (x + 1 == w || current[x + 1] == 0) f |= kEdgeRight;
        if (below[x] == 0) f |= kEdgeBottom;
        if (x == 0 || current[x - 1] == 0) f |= kEdgeLeft;
      }
      flags[static_cast<std::size_t>(x)] = f;
      if (f != 0) {
        first = std::min(first, x);
        last = x;
      }
    }
    // Rows without edges keep a null entry, which RowAt returns and its callers read as no flags.
    if (last >= 0) {
      CRunLengthRowPtr edges(CreateRunLengthRow());
      edges->Encode(flags);
      rows_[static_cast<std::size_t>(y)] = std::move(edges);
      left = std::min(left, first);
      right = std::max(right, last + 1);
      top = std::min(top, y);
      bottom = y + 1;
    }
    above = current;
    current = below;
  }
  // Set last: if reading a row throws, the bounds are still empty and the other methods treat the
  // outline as empty.
  if (right > left) bounds_ = IntRect{left, top, right, bottom};
}

// The row still belongs to rows_, so the pointer must not be kept across a Build.
IRunLengthRow* SelectionOutline::RowAt(std::int32_t y) const {
  if (y < 0 || y >= static_cast<std::int32_t>(rows_.size())) return nullptr;
  return rows_[static_cast<std::size_t>(y)].get();
}

std::uint8_t SelectionOutline::FlagsAt(std::int32_t x, std::int32_t y) const {
  IRunLengthRow* row = RowAt(y);
  return row && x >= 0 && x < width_ ? row->GetAt(x) : 0;
}

void SelectionOutline::Invalidate(IMovieViewSite* view) {
  if (!view || bounds_.IsEmpty()) return;
  // Reaches one pixel beyond the bounds to the right and below: (2, 3, 10, 8) invalidates (2, 3,
  // 11, 9).
  ComPtr<IExtent> extent(
      CreateExtent(IntRect{bounds_.left, bounds_.top, bounds_.right + 1, bounds_.bottom + 1}));
  view->InvalidateExtent(extent.get());
}

// Samples come in row order, left to right, not along the contour, so consecutive samples need not
// touch.
CPointListPtr SelectionOutline::GetOutlinePath() {
  CPointListPtr path(CreatePointList());
  // A point list holds at most kPointListMaxSamples samples: a longer outline
  // ends there.
  for (std::int32_t y = bounds_.top; y < bounds_.bottom; ++y) {
    IRunLengthRow* row = RowAt(y);
    if (!row) continue;
    for (std::int32_t x = bounds_.left; x < bounds_.right;) {
      // At least 1, so the loop moves on whatever the row reports.
      const std::int32_t run = std::max(1, row->GetRunRemainder(x));
      if (row->GetAt(x) == 0) {
        x += run;
        continue;
      }
      // A run can extend past the bounds, hence the limit; x itself advances here, and the outer
      // loop goes on from the run's end.
      for (const std::int32_t end = std::min(x + run, bounds_.right); x < end; ++x) {
        if (path->GetCount() >= kPointListMaxSamples) return path;
        path->Append(RealPoint{double(x), double(y)}, 0.0, 0.0);
      }
    }
  }
  return path;
}

// Answers edge flags, so a selected pixel inside the region gives 0 just like an unselected one.
std::uint8_t SelectionOutline::HitTest(IMovieViewSite* view, IntPoint client) {
  if (!view || bounds_.IsEmpty()) return 0;
  const RealPoint p = view->ClientToImage(view->ClientToCanvas(client));
  // The tolerance keeps a coordinate that rounding left just under a whole number from falling
  // into the pixel before it.
  const auto x = static_cast<std::int32_t>(std::floor(p.x + kRealTolerance));
  const auto y = static_cast<std::int32_t>(std::floor(p.y + kRealTolerance));
  if (x < bounds_.left || x >= bounds_.right || y < bounds_.top || y >= bounds_.bottom) return 0;
  return FlagsAt(x, y);
}

}  // namespace mosaro
