#pragma once
// The filter chain FilterChannel runs over one frame, by filter type.
//
// Channels are one-byte frames (0 outside, 255 inside, values between on soft
// edges) for types 0 to 7 and colour frames with alpha for type 8.

#include <cstdint>

#include "platform/imaging/filter.h"

namespace mosaro {

class IPict;
class ISettingsTable;

enum ChannelFilterType : std::int16_t {
  kChannelInvert = 0,
  kChannelDespeckle = 1,
  kChannelSoftEdgeIn = 2,
  kChannelSoftEdgeOut = 3,
  kChannelSoftEdgeInOut = 4,
  kChannelBorder = 5,
  kChannelExpand = 6,
  kChannelContract = 7,
  kChannelKeyColor = 8,
};

// True for the types that change only frames holding a selection.
constexpr bool FilterNeedsSelection(std::int16_t type) {
  return type >= kChannelDespeckle && type <= kChannelSoftEdgeInOut;
}

// The output filter of the type over `frame_reader` (which reads all of
// `picture` and is taken over): pixels is the radius or width of types 1 to
// 7; key_parameters holds the six short "chromaKey..." values of type 8,
// whose second reader is made from the picture. An unknown type or a
// missing key parameter throws CNotSupportedException; a filter that cannot
// be made throws the memory exception; a failed picture call is thrown.
VXFilterPtr BuildChannelFilter(std::int16_t type, std::int32_t pixels, ISettingsTable* key_parameters,
                               IPict* picture, VXFilterPtr frame_reader);

}  // namespace mosaro
