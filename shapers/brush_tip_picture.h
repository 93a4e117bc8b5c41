#pragma once
// The brush tip of the current brush (IBrushTip, core/interfaces/brush_tip.h)
// and the program-wide cache that keeps one tip until the brush changes.
//
// Line tips are drawn as a slanted segment two pixels thick across its
// shorter extent; rectangle tips are filled; circle tips answer the stamp
// pictures of their stamp cache, made through the installed IStampCacheMaker.

#include <cstdint>
#include <functional>

#include "core/com_ptr.h"
#include "core/interfaces/brush_tip.h"

namespace mosaro {

class IUndoStep;

// What a tip is made from: a brush's type and shape words. Line: first =
// length, second = angle in degrees; rectangle: width and height; circle:
// first = diameter and the profile (owned by the brush, which must outlive
// the tip: a brush change invalidates the current tip).
struct BrushTipShape {
  std::int16_t kind = kBrushTipRectangle;
  std::int16_t first = 1;
  std::int16_t second = 1;
  const CEnvelopePointList* profile = nullptr;
};

// A new tip of the shape (one reference, in the holder). A circle tip gets
// its stamp cache at once when a maker is installed.
ComPtr<IBrushTip> CreateBrushTip(const BrushTipShape& shape);

// The current tip (one reference, in the holder): the same tip until it is
// invalidated, then a new one from the current brush.
ComPtr<IBrushTip> GetBrushTipPicture();
// Drops the current tip; with a step, adds an undo item whose undo (and redo)
// drops it again, so the tip follows a brush change that is undone.
void InvalidateBrushTipPicture(IUndoStep* step);
// Drops the tip when flag turns from non-zero to 0 since the last call.
void SyncBrushTipPictureCache(std::int16_t flag, IUndoStep* step);

// Where the current brush comes from: the brush library installs its source;
// with none installed (or null) the current brush is the one-pixel brush, a
// 1 x 1 rectangle. Installing a source drops the current tip.
void SetCurrentBrushSource(std::function<BrushTipShape()> source);

// Installs the maker of circle tips' stamp caches (null: none); answers the
// previous one. The maker must outlive every circle tip made with it.
IStampCacheMaker* SetStampCacheMaker(IStampCacheMaker* maker);

}  // namespace mosaro
