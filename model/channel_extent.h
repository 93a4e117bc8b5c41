#pragma once
// ChannelExtent: where a one-byte channel frame has anything set.

#include "core/int_rect.h"

namespace mosaro {

class IPict;

// The rectangle (left, top, right, bottom; right and bottom exclusive) of the
// picture's non-zero bytes. A picture with none gives (W, H, 0, 0), which is
// empty. The picture has one byte a pixel (matte, grey or mask kind); its
// frame read failing is thrown.
IntRect ChannelExtent(IPict* picture);

}  // namespace mosaro
