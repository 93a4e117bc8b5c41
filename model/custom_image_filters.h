#pragma once
// Three mask operations the engine does not offer, as program filters that
// pull one row from each input and compute one output row:
//   CForegroundKeyFilter      a mask of the pixels that differ from a key colour;
//   CAlphaFromMaskFilter      a mask put into a picture's alpha, colour rescaled;
//   CLightnessFromMaskFilter  the mask's values as the picture's lightness,
//                             hue and saturation kept.
// Construct, then Init (which takes the inputs over); Init answers
// E_OUTOFMEMORY when the row buffer cannot be made, leaving no buffer.
//
// Rows: RGB inputs come as type 3 (the fourth byte ignored), pictures as type
// 4 (premultiplied), masks as type 2. Colour bytes above their alpha are
// outside the premultiplied form: the rescalings then clamp their results to
// 0..255, and a lightness whose saturation divisor would be 0 or less gives
// the empty mask's value (0, 0, 0, A) instead of a division.

#include <cstdint>
#include <memory>

#include "platform/imaging/filter.h"

namespace mosaro {

class CForegroundKeyFilter final : public VXFILTER {
 public:
  CForegroundKeyFilter();
  // key: red | green << 8 | blue << 16; the top byte is ignored.
  HRESULT Init(VXFilterPtr input, std::uint32_t key);

 protected:
  const std::uint8_t* ProduceRow() override;

 private:
  std::unique_ptr<VXBUFFER> buffer_;
  std::uint32_t key_ = 0;
  std::int32_t pixels_ = 0;
};

// The shared part of the two filters that put a mask into a picture: inputs
// (image as type 4, mask as type 2), the output row starting as a copy of the
// image row, then changed pixel by pixel by Apply.
class CImageFromMaskFilter : public VXFILTER {
 public:
  CImageFromMaskFilter();
  HRESULT Init(VXFilterPtr image, VXFilterPtr mask);

 protected:
  const std::uint8_t* ProduceRow() final;
  // Changes the row's RGBA pixels by the mask bytes.
  virtual void Apply(std::uint8_t* row, const std::uint8_t* mask, std::int32_t pixels) const = 0;

 private:
  std::unique_ptr<VXBUFFER> buffer_;
  std::int32_t pixels_ = 0;
};

class CAlphaFromMaskFilter final : public CImageFromMaskFilter {
 protected:
  void Apply(std::uint8_t* row, const std::uint8_t* mask, std::int32_t pixels) const override;
};

class CLightnessFromMaskFilter final : public CImageFromMaskFilter {
 protected:
  void Apply(std::uint8_t* row, const std::uint8_t* mask, std::int32_t pixels) const override;
};

// One pixel of CLightnessFromMaskFilter: rgba in and out, c the mask byte.
void LightnessFromMask(std::uint8_t* rgba, std::uint8_t c);

}  // namespace mosaro
