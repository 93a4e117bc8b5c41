/*
 * Builds the filter whose output is the changed channel of one frame, with one branch for each
 * filter type. Branches that need the input more than once first take the frame reader into an
 * image and then open a separate reader on it for each use. The factory results pass through a
 * null check, so a filter that could not be made stops the build before it is chained into
 * another.
 */
#include "model/channel_filter_chain.h"

#include <cmath>
#include <memory>
#include <string_view>

#include "core/exceptions.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/settings.h"
#include "model/channel_shapes.h"
#include "model/matte_filters.h"
#include "platform/imaging/filters.h"
#include "platform/picture/chroma_filter.h"

namespace mosaro {
namespace {

constexpr int kBitwiseNot = 3;
constexpr int kBitwiseOr = 4;
constexpr int kBitwiseAndNot = 9;
// The low-pass kind sits in the upper 16 bits and the direction of the soft matte in the lower 16.
constexpr std::int32_t kSoftInwardMode = kVxLowPassBox << 16 | kSoftMatteInward;
constexpr std::int32_t kSoftOutwardMode = kVxLowPassBox << 16 | kSoftMatteOutward;

VXFilterPtr Made(VXFilterPtr filter) {
  if (filter == nullptr) throw CMemoryException();
  return filter;
}

VXFilterPtr Read(const VXIMG& image) { return Made(NEWVXFREAD(image)); }

// Calls entry once for each of the 256 byte values while the filter is built, so the per-pixel
// work is a table lookup however costly the formula is.
template <typename Entry>
VXFilterPtr Table(VXFilterPtr input, Entry entry) {
  VXLUT table;
  for (int v = 0; v < 256; ++v) table.entries[static_cast<std::size_t>(v)] = entry(v);
  return Made(NEWVXFLUT(std::move(input), table));
}

// A null table ends the same way as a missing key, with CNotSupportedException.
std::int16_t KeyValue(ISettingsTable* table, std::string_view key) {
  ISettingValue* value = table != nullptr ? table->Lookup(key) : nullptr;
  if (value == nullptr) throw CNotSupportedException();
  return value->GetShort();
}

// Both inputs are handed over by ownership, so one reader cannot serve as both; the second is
// opened on the same picture at full size.
VXFilterPtr KeyColorFilter(ISettingsTable* parameters, IPict* picture, VXFilterPtr frame_reader) {
  std::unique_ptr<VXFILTER> key_source;
  ThrowIfFailed(picture->CreateReadFilter(0, 0, picture->GetWidth(), picture->GetHeight(), 0, &key_source));
  VXFilterPtr keyed;
  ThrowIfFailed(MAKECHROMAFILTER(std::move(frame_reader), std::move(key_source),
                                 KeyValue(parameters, "chromaKeyIndex"), KeyValue(parameters, "chromaKeyRed"),
                                 KeyValue(parameters, "chromaKeyGreen"), KeyValue(parameters, "chromaKeyBlue"),
                                 KeyValue(parameters, "chromaKeyTolerance"),
                                 KeyValue(parameters, "chromaKeySoftEdge"), &keyed));
  return Made(std::move(keyed));
}

}  // namespace

VXFilterPtr BuildChannelFilter(std::int16_t type, std::int32_t pixels, ISettingsTable* key_parameters,
                               IPict* picture, VXFilterPtr frame_reader) {
  const auto radius = static_cast<std::int16_t>(pixels);
  switch (type) {
    case kChannelInvert:
      return Made(NEWVXFBITWISE(std::move(frame_reader), nullptr, kBitwiseNot));
    case kChannelDespeckle: {
      const VXIMG image(std::move(frame_reader));
      // Blurs and then cuts at the midpoint: an average of 127 becomes 0 and 128 becomes 255.
      // Small specks and small holes average out to their surroundings, and soft edges come out
      // hard.
      return Table(Made(NEWVXFLOWPASS(Read(image), kVxLowPassBox, 2 * radius)),
                   [](int v) { return static_cast<std::uint8_t>(v < 128 ? 0 : 255); });
    }
    case kChannelSoftEdgeIn: {
      const VXIMG image(std::move(frame_reader));
      VXIMG region;
      ThresholdToBitonal(image, &region, 1);
      VXFilterPtr soft = Made(SoftMatteFilter(Read(image), radius, kSoftInwardMode));
      // The zero frame copies its size, pixel type and colour space from the soft matte, so it
      // must be made before soft is moved into the blend.
      VXFilterPtr zero = Made(NEWVXFCONST(soft->SIZE(), soft->PIXTYP(), soft->COLORSPACE(), VXPIXEL(0)));
      return Made(NEWVXFMATTEBLEND(std::move(soft), std::move(zero), Read(region)));
    }
    case kChannelSoftEdgeOut: {
      const VXIMG image(std::move(frame_reader));
      VXIMG region;
      ThresholdToBitonal(image, &region, 1);
      // Drops the lower half of the soft matte and stretches the upper half over the full range
      // along a square root, which lifts the middle levels: 128 gives 0, 191 gives 179 and 255
      // gives 255.
      VXFilterPtr falloff = Table(Made(SoftMatteFilter(Read(image), radius, kSoftOutwardMode)), [](int v) {
        return static_cast<std::uint8_t>(v < 128 ? 0 : std::trunc(255.0 * std::sqrt((v - 128) / 127.0)));
      });
      return Made(NEWVXFMATTEBLEND(Read(image), std::move(falloff), Read(region)));
    }
    case kChannelSoftEdgeInOut: {
      const VXIMG image(std::move(frame_reader));
      return Made(SoftMatteFilter(Read(image), radius, kSoftInwardMode));
    }
    case kChannelBorder: {
      VXIMG border;
      OutlineChannel(*frame_reader, &border);
      // A border of width 1 is the outline itself; growing is needed for wider ones.
      if (pixels > 1) {
        VXIMG grown;
        GrowChannel(border, &grown, pixels);
        border = grown;
      }
      return Read(border);
    }
    case kChannelExpand:
    case kChannelContract: {
      const VXIMG region(std::move(frame_reader));
      VXIMG border;
      OutlineChannel(*Read(region), &border);
      VXIMG band;
      // The band around the outline is grown by pixels + 1, so a request for 3 grows it by 4.
      // Expanding joins the band to the region, contracting takes it away.
      GrowChannel(border, &band, pixels + 1);
      return Made(NEWVXFBITWISE(Read(region), Read(band), type == kChannelExpand ? kBitwiseOr : kBitwiseAndNot));
    }
    case kChannelKeyColor:
      return KeyColorFilter(key_parameters, picture, std::move(frame_reader));
    default:
      throw CNotSupportedException();
  }
}

}  // namespace mosaro
