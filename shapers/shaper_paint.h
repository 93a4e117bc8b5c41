#pragma once
// What every kind that paints through the current ink shares: where a render
// may paint, and the painting of a stroke mask through the host's ink.

#include <cstdint>

#include "core/int_rect.h"
#include "core/interfaces/pict.h"

namespace mosaro {

class CShaper;
class IInkInstance;
class ISettingsTable;
class IStroke;

// Where a render may paint: the whole picture, else the host's frame, else
// anywhere.
IntRect DrawingArea(const CShaper& shaper, IPict* picture);

// The ink's application flags: the mask is a coverage (a colour mask's
// alpha), or a colour picture to be laid with its own colours ("Color Ink"
// lays its pixels; the other inks take its alpha as the coverage).
inline constexpr std::int16_t kInkApplyCoverage = 1;
inline constexpr std::int16_t kInkApplyOwnColours = 2;

// Paints mask, which lies at rect (drawing coordinates), through the host's
// current ink with the evaluated record onto picture, or onto a picture of
// its own when there is none. The ink gets the document's mask frame only
// while the mask is on. Answers the ink's stroke when it keeps one (one
// reference), else null; an ink that is missing or fails raises.
IStroke* PaintThroughInk(const CShaper& shaper, IPict* picture, ISettingsTable* record, const IntRect& rect,
                         IPict* mask, double t, std::int16_t flag = kInkApplyCoverage);
// The same through the given ink, with the ink's application flag.
IStroke* PaintThroughInk(const CShaper& shaper, IInkInstance* ink, IPict* picture, ISettingsTable* record,
                         const IntRect& rect, IPict* mask, double t, std::int16_t flag);

}  // namespace mosaro
