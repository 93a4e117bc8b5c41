#pragma once
// CSolidColorPicture: an unbounded picture of one colour, given to an ink
// where a source picture is wanted but only a colour is meant (the text
// tool's fill colour). It answers a width and height of -1; reads at any
// point give the colour (through one row of it, widened on demand); writes do
// nothing. The colour is kept premultiplied by its alpha.

#include <cstdint>

#include "core/color.h"
#include "core/com_ptr.h"
#include "core/interfaces/pict.h"

namespace mosaro {

class CSolidColorPicture;

// A new solid picture of opaque black (one reference).
ComPtr<CSolidColorPicture> CreateSolidColorPicture();

class CSolidColorPicture : public IPict {
 public:
  // Stores ((c + 1) x alpha) >> 8 for each of red, green and blue, and alpha;
  // without a colour only the row is refilled. Failures of the picture
  // library are answered as they came.
  virtual HRESULT SetColor(const RGBColor* color, std::uint8_t alpha) = 0;
  // The stored, premultiplied colour.
  virtual RGBAColor GetColor() const = 0;

 protected:
  ~CSolidColorPicture() = default;
};

}  // namespace mosaro
