#pragma once
// The seed fill: the regions of a selection (a filter whose non-zero pixels
// match, as the pixel selections give) that are 4-connected to seed
// positions, or that overlap a seed mask. The answer is a 1-bit image of the
// selection's size (CSBITONAL), set on the filled pixels. Seeds outside the
// image or on unmatched pixels fill nothing. Raises the memory exception when
// the image cannot be made; a null selection gives a null image.

#include <cstdint>

#include "core/int_rect.h"
#include "platform/imaging/filter.h"
#include "platform/imaging/image.h"

namespace mosaro {

VXIMG VXSEEDFILL(VXFilterPtr selection, const VXPOINT* seeds, std::int32_t count);
// The same fill with a grey answer (CSGRAY: 255 on the filled pixels, 0
// elsewhere) and the filled pixels' bounds in *bounds (empty when none). The
// selection's rows are computed a band at a time, only where the fill
// reaches, so a small region of a large image costs little.
VXIMG VXSEEDFILLGREY(VXFilterPtr selection, const VXPOINT* seeds, std::int32_t count, IntRect* bounds);
// Every matching region that has a pixel set in the seed mask (any type, read
// as grey: non-zero = set; smaller masks read as 0 beyond their size).
VXIMG VXSEEDFILLMASK(VXFilterPtr selection, const VXIMG& seed_mask);

}  // namespace mosaro
