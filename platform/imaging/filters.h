#pragma once
// The engine's filters. Each constructor takes its inputs over and returns the
// filter, or null (inputs deleted) when it cannot make it: an unknown
// operation, mode or kind, an input of a type it does not take, no memory.
//
// Arithmetic, fixed here and pinned by tests:
//   div255(x)      = round(x / 255), exact for 0 <= x <= 65025:
//                    t = x + 128; (t + (t >> 8)) >> 8
//   luma(r, g, b)  = (77 r + 150 g + 29 b + 128) >> 8
// Several inputs: the output has the first input's size; the others are read
// over that size, converted to the type the filter works in, pixels outside
// them reading as 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/imaging/filter.h"
#include "platform/imaging/image.h"

namespace mosaro {

constexpr std::uint32_t VxDiv255(std::uint32_t x) {
  std::uint32_t t = x + 128;
  return (t + (t >> 8)) >> 8;
}
// Premultiplied s over d into out (out may be s or d), bytes a multiple of 4.
void VxOverRow(const std::uint8_t* s, const std::uint8_t* d, std::uint8_t* out, std::int32_t bytes);
constexpr std::uint8_t VxLuma(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return static_cast<std::uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
}

// Reads an image: size VXSIZEFULL is the image's size less the offset.
// Pixels outside the image read as 0.
VXFilterPtr NEWVXFREAD(const VXIMG& image, VXSIZE offset = VXOFFSETORIGIN, VXSIZE size = VXSIZEFULL);

// Every pixel the value: one channel sets a grey or a bit (non-zero = 1);
// three set red, green and blue (alpha or the fourth byte 255); four set
// red, green, blue and alpha. Channels missing from the value are 0, values
// are clamped to 0..255. For a colour type a one-channel value is a grey.
VXFilterPtr NEWVXFCONST(VXSIZE size, VXPIXTYP type, VXCOLORSPACE space, const VXPIXEL& pixel);

// Conversion between any two types:
//   colour to grey: luma of the colour bytes (type 4: premultiplied, i.e. the
//   colour over black); grey to colour: (v, v, v), alpha 255;
//   grey to bit: set from 128; bit to grey: 0 or 255; colour to bit via grey;
//   type 4 to 0: alpha dropped; 4 to 3: byte copy (the fourth byte keeps
//   alpha); 0 or 3 to 4: alpha 255; 0 to 3: fourth byte 255.
VXFilterPtr NEWVXFCONVERT(VXFilterPtr input, VXCOLORSPACE space, VXPIXTYP type);

// Operation 17 scales alpha by amount / 255 (0..255): for type 4 every byte
// (colour and alpha, so the pixel stays premultiplied) becomes
// div255(byte x amount); for type 2 the grey does. Other types or operations: null.
inline constexpr int kVxAlphaScale = 17;
VXFilterPtr NEWVXFALPHAUNARY(int operation, VXFilterPtr input, int amount);

// Premultiplied RGBA (inputs converted to type 4), output type 4:
//   mode 0: first over second: c = s + div255(d x (255 - alpha of s)), at most 255;
//   mode 5: the same, applied where the grey mask (third input) is set:
//           c = div255(over x m + d x (255 - m));
//   mode 6: the sum of two weighted layers: c = min(255, s + d).
VXFilterPtr NEWVXFALPHACOMPOSITE(int mode, VXFilterPtr first, VXFilterPtr second, VXFilterPtr mask = nullptr);

// Byte-wise on the first input's type (the second converted to it):
//   3: not first (255 - v; the second is not used and may be null);
//   4: first or second;  9: first and not second.
VXFilterPtr NEWVXFBITWISE(VXFilterPtr first, VXFilterPtr second, int operation);

// Kind 3: the mean of a square box of side 2 x (size / 2) + 1 centred on the
// pixel, each channel apart, rounded to nearest; rows and columns beyond the
// edge repeat the edge pixel. Types 0, 2, 3, 4. Size 0 is a copy.
inline constexpr int kVxLowPassBox = 3;
VXFilterPtr NEWVXFLOWPASS(VXFilterPtr input, int kind, int size);

struct VXLUT {
  std::array<std::uint8_t, 256> entries{};
};
// Every colour byte of types 0, 2 and 3 through the table (the fourth byte of
// type 3 kept). Other types: null.
VXFilterPtr NEWVXFLUT(VXFilterPtr input, const VXLUT& table);

// div255(first x m + second x (255 - m)) per byte, m the matte as grey: the
// first where the matte is 255, the second where it is 0. Output of the
// first's type (not type 1).
VXFilterPtr NEWVXFMATTEBLEND(VXFilterPtr first, VXFilterPtr second, VXFilterPtr matte);

// Resampling to trunc(width x xs + 0.5) by trunc(height x ys + 0.5) (at least 1):
//   mode 1: each output pixel repeats source pixel (x * width / out width,
//           y * height / out height) (whole-number enlargement);
//   mode 2: bilinear with pixel centres aligned, source position
//           (x + 0.5) / scale - 0.5 clamped to the edge pixels, weights in
//           1/128 steps, rounded.
// Types 0, 2, 3, 4.
VXFilterPtr NEWVXFSCALE(VXFilterPtr input, double xs, double ys, int mode);

// Maps the image onto the quadrilateral of the four corners (image corners
// top-left, top-right, bottom-right, bottom-left in that order). Output size:
// the smallest whole size holding every corner from (0, 0). Each output
// pixel centre maps back through the inverse projective transform; mode 0
// takes the nearest source pixel, other modes interpolate bilinearly (weights
// in 1/256 steps); a pixel
// mapping outside the image gets the background. The quadrilateral of the
// image's own rectangle gives a byte copy. Types 0, 2, 3, 4.
VXFilterPtr NEWVXFPERSPECTIVE(const VXIMG& image, const std::array<VXREALPOINT, 4>& corners, int mode,
                              const VXPIXEL& background);

// Pixel selections: a grey output, 255 for a selected pixel, 0 otherwise.
// A pixel matches when it lies within the tolerance (0..1) of any seed; sense
// 1 selects the matching pixels, 0 those that match no seed.
//   RGB (input as type 3, seeds packed r | g << 8 | b << 16): every channel
//       within T = trunc(tolerance x 255 + 0.5);
//   hue (as RGB): the hexcone hue 0..1529 within trunc(tolerance x 765 + 0.5)
//       around the circle; a grey pixel (no hue) matches grey seeds only;
//   grey (input as type 2): |v - seed| <= T.
// (RGB with one distinct seed tests the seed's box directly; several seeds go
// through a table of every matching colour. The answers are the same.)
VXFilterPtr NEWVXPIXSELRGB(VXFilterPtr input, const std::uint32_t* seeds, std::int32_t count, double tolerance,
                           int sense);
VXFilterPtr NEWVXPIXSELHUE(VXFilterPtr input, const std::uint32_t* seeds, std::int32_t count, double tolerance,
                           int sense);
VXFilterPtr NEWVXPIXSELGRAY(VXFilterPtr input, const std::uint8_t* seeds, std::int32_t count, double tolerance,
                            int sense);
// Reads rows of blue, green, red bytes (three a pixel) held elsewhere, such
// as a stored frame's: row y at top + y x stride (stride may be negative),
// size.x pixels each, kept alive by hold while the filter lives. Its rows are
// plain RGB (type 0); the RGB and hue selections test its bytes where they
// lie, without a converted copy. Null for a size below 1 x 1 or no rows.
VXFilterPtr NEWVXREADBGR(const std::uint8_t* top, std::ptrdiff_t stride, VXSIZE size, std::shared_ptr<const void> hold);

}  // namespace mosaro
