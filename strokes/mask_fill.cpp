/*
 * Turns point lists into raster contours and fills these into matte pictures through the program's
 * shared raster. A path or contour list is scaled by 2^level into points plus a count for each
 * contour; FillContoursInto must then get the same level, since the contours do not carry it.
 * Failures to make, open or write a picture are raised as exceptions.
 */
#include "strokes/mask_fill.h"

#include <algorithm>
#include <cstring>

#include "core/exceptions.h"
#include "core/real_math.h"
#include "platform/picture/picture.h"
#include "strokes/quadratic_flattener.h"
#include "strokes/stamp_cache.h"

namespace mosaro {
namespace {

// The test is exact: 1.0 is a set flag, while 0.5 or 0.99 in the same field is not.
bool IsFlag(double value) { return value == 1.0; }

}  // namespace

IntPoint ScaleToRaster(RealPoint p, std::int32_t level) {
  // The clamp keeps the shift defined for a negative or too large level. At level 1, s is 2 and x
  // = 1.3 becomes 2.6, rounded to 3.
  const double s = static_cast<double>(1 << std::clamp(level, 0, kMaxRasterLevel));
  return {RoundToInt(p.x * s), RoundToInt(p.y * s)};
}

RasterContours PathToRaster(const IPointList& path, std::int32_t level) {
  RasterContours out;
  const std::int32_t n = path.GetCount();
  out.points.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) out.points.push_back(ScaleToRaster(path.GetPoint(i), level));
  out.counts.push_back(n);
  return out;
}

RasterContours ContoursToRaster(const IPointList& contours, std::int32_t level) {
  RasterContours out;
  const std::int32_t n = contours.GetCount();
  SplinePoints spline;
  for (std::int32_t i = 0; i < n; ++i) {
    // The first sample opens a contour even without its flag, so counts.back() below has an
    // element to refer to.
    if (IsFlag(contours.GetPressure(i)) || out.counts.empty()) out.counts.push_back(0);
    std::int32_t& count = out.counts.back();
    // With n = 5 a spline flag at i = 2 still has samples 3 and 4 to use; at i = 3 the test fails
    // and the sample is added as a vertex.
    if (IsFlag(contours.GetTime(i)) && i + 2 < n) {
      const std::int32_t m = FlattenQuadratic(contours.GetPoint(i), contours.GetPoint(i + 1),
                                              contours.GetPoint(i + 2), level, spline);
      // The buffer is reused from piece to piece, so just its first m points belong to this one.
      out.points.insert(out.points.end(), spline.begin(), spline.begin() + m);
      count += m;
      // Together with the loop's own step this passes the two samples the spline used, so their
      // flags are not looked at.
      i += 2;
      continue;
    }
    out.points.push_back(ScaleToRaster(contours.GetPoint(i), level));
    ++count;
  }
  return out;
}

bool AcceptedMaskSize(std::int32_t width, std::int32_t height) {
  return width >= 1 && height >= 1 && width <= kMaxMaskWidth && height <= kMaxMaskHeight;
}

ComPtr<IPict> NewMaskPicture(std::int32_t width, std::int32_t height) {
  ComPtr<IPict> picture;
  ThrowIfFailed(CreatePicture(kPictKindMatte, width, height, picture.Out()));
  return picture;
}

ComPtr<IPict> NewUnclearedMaskPicture(std::int32_t width, std::int32_t height) {
  ComPtr<IPict> picture;
  ThrowIfFailed(CreatePictureForOverwrite(kPictKindMatte, width, height, picture.Out()));
  return picture;
}

void FillContoursInto(IPict& target, const RasterContours& contours, FillRule rule, std::int32_t level,
                      std::int32_t width, std::int32_t height, FillWrite write) {
  ComPtr<IPictAccess> access;
  ThrowIfFailed(target.OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out()));
  const std::int32_t columns = std::min(width, target.GetWidth());
  const std::int32_t rows = std::min(height, target.GetHeight());
  if (columns <= 0 || rows <= 0) return;
  const std::int32_t s = 1 << level;
  // A target narrower than the fill cannot take whole rows: width 100 into 80 columns goes through
  // the spans below, which cut each row.
  if (write == FillWrite::kReplace && columns == width) {
    // Whole rows replaced: the raster writes them in place, each row found
    // from the first one by the stride, and the rows announced as one run.
    std::uint8_t* first = access->GetRunPointerForWrite(0, 0, columns);
    // With a single row there is no second one to measure from; the stride is then 0 and is
    // multiplied by y = 0 alone.
    std::uint8_t* second = rows > 1 ? access->GetRunPointerForWrite(0, 1, columns) : first;
    if (!first || !second) throw CMemoryException();
    const std::ptrdiff_t stride = second - first;
    // The raster gets the size in its own units, 100 x 50 pixels at level 1 being 200 x 100, while
    // the callback counts pixel rows and answers null below the target.
    SharedMaskRaster().FillInto(contours.points, contours.counts, rule, level, width * s, height * s,
                                [&](std::int32_t y) -> std::uint8_t* { return y < rows ? first + y * stride : nullptr; });
    if (Failed(access->EndRun())) throw CMemoryException();
    return;
  }
  SharedMaskRaster().FillSpans(
      contours.points, contours.counts, rule, level, width * s, height * s,
      [&](std::int32_t y, const std::uint8_t* bytes, std::int32_t begin, std::int32_t end) {
        if (y >= rows) return;
        // Only a replacing write has to clear what the fill leaves empty.
        if (write == FillWrite::kMax) {
          end = std::min(end, columns);
          if (begin >= end) return;
        } else {
          // The bytes are indexed from column 0, so widening the run to the full row also copies
          // what lies on both sides of the filled span.
          begin = 0;
          end = columns;
        }
        std::uint8_t* run = access->GetRunPointerForWrite(begin, y, end - begin);
        if (!run) throw CMemoryException();
        if (write == FillWrite::kMax)
          StampMaxRow(bytes + begin, run, end - begin);
        else
          std::memcpy(run, bytes + begin, static_cast<std::size_t>(end - begin));
        if (Failed(access->EndRun())) throw CMemoryException();
      });
}

}  // namespace mosaro
