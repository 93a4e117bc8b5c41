/*
 * Builds the data offered by a copy or drag. SetSource comes first, then SetFloatingSelection,
 * which fixes the extent, writes the shape and descriptor bytes at once and takes hold of the
 * frame and layer. The picture and layer token are left to delayed callbacks that call
 * RenderPicture and RenderLayer on the state kept here. Missing pieces or failed picture steps
 * give empty bytes rather than an error.
 */
#include "model/selection_data_source.h"

#include <utility>

#include "core/archive.h"
#include "core/clip_formats.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/shaper.h"
#include "core/interfaces/time_edit.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_archive.h"
#include "core/settings_table.h"
#include "model/clipboard_formats.h"
#include "model/object_descriptor.h"
#include "platform/dib/dib.h"
#include "platform/picture/picture.h"

namespace mosaro {
namespace {

ClipBytes ArchiveOf(ISettingsTable* table) {
  CArchive archive;
  CSettingsTablePtr held = CSettingsTablePtr::Share(table);
  SerializeSettingsTable(held, archive);
  return archive.Data();
}

// A "Floating Selection" object over the rectangle.
CSettingsTablePtr FloatingSelectionTable(const IntRect& extent) {
  CSettingsTablePtr table(CreateSettingsTable());
  table->SetValueAndRelease("shaper", CreateStringValue("Floating Selection"), nullptr);
  for (const char* key : {"xScale", "yScale"}) table->SetValueAndRelease(key, CreateDoubleValue(1.0), nullptr);
  for (const char* key : {"xRotation", "yRotation", "zRotation"})
    table->SetValueAndRelease(key, CreateDoubleValue(0.0), nullptr);
  for (const char* key : {"timeMode", "floaterFirstFrame", "floaterLoopType", "grabEnvironment"})
    table->SetValueAndRelease(key, CreateShortValue(0), nullptr);
  // Integer halves, while the path centre below keeps the fraction: a width of 101 from left 10
  // gives an offset of 50 and a centre at 60.5.
  table->SetValueAndRelease("floaterXRefOffset", CreateShortValue(static_cast<std::int16_t>(extent.Width() / 2)),
                            nullptr);
  table->SetValueAndRelease("floaterYRefOffset", CreateShortValue(static_cast<std::int16_t>(extent.Height() / 2)),
                            nullptr);
  ComPtr<IPointList> path(CreatePointList());
  const RealPoint centre{extent.left + extent.Width() / 2.0, extent.top + extent.Height() / 2.0};
  path->Append(centre, 0.0, 0.0);
  path->Append(centre, 0.0, 0.0);
  table->SetValueAndRelease("path", CreatePointListValue(path), nullptr);
  return table;
}

// A missing and an empty extent both come back as no value, which lets FindExtent try another
// time.
std::optional<IntRect> ExtentAt(IShaper* shaper, IObjectInstance* object, double time) {
  ComPtr<IExtent> extent(shaper->GetExtent(object, time));
  if (!extent || extent->IsEmpty()) return std::nullopt;
  return extent->GetRect();
}

// The rectangle of a colour picture as a 24-bit DIB, each pixel laid over
// white (the colour is premultiplied: c + (255 - alpha)).
ClipBytes DibOverWhite(IPict* frame, const IntRect& rect) {
  ComPtr<IPict> colour;
  // The copy is just the size of the rectangle, so the rows below are read from (0, 0) whatever
  // the rectangle's place in the frame.
  if (Failed(CreatePicture(kPictKindColor, rect.Width(), rect.Height(), colour.Out())) ||
      Failed(colour->CopyFrom(0, 0, rect.Width(), rect.Height(), frame, rect.left, rect.top))) {
    return {};
  }
  ComPtr<IPictAccess> access;
  if (Failed(colour->OpenAccess(kPictKindColor, kPictAccessRead, access.Out()))) return {};
  Dib dib = MakeDib(rect.Width(), rect.Height(), 24);
  for (std::int32_t y = 0; y < rect.Height(); ++y) {
    const std::uint8_t* in = access->GetRunPointer(0, y, rect.Width());
    if (!in) return {};
    std::uint8_t* out = dib.Row(y);
    for (std::int32_t x = 0; x < rect.Width(); ++x, in += 4, out += 3) {
      // With alpha 128 a component of 64 becomes 64 + 127 = 191; alpha 255 adds nothing and a
      // fully clear pixel turns white. The cap at 255 covers components larger than their alpha.
      // Bytes 0 and 2 swap places because a 24-bit DIB stores blue first.
      const int over = 255 - in[3];
      out[0] = static_cast<std::uint8_t>(std::min(255, in[2] + over));
      out[1] = static_cast<std::uint8_t>(std::min(255, in[1] + over));
      out[2] = static_cast<std::uint8_t>(std::min(255, in[0] + over));
    }
  }
  return WritePackedDib(dib);
}

}  // namespace

ClipFormat ObjectDescriptorClipFormat() { return RegisterClipboardFormat(kObjectDescriptorFormat); }

void CSelectionDataSource::SetSource(IObjectInstance* object, CEditEngine* engine) {
  object_ = ComPtr<IObjectInstance>::Share(object);
  engine_ = ComPtr<CEditEngine>::Share(engine);
}

void CSelectionDataSource::SetFloatingSelection(std::int16_t grab_x, std::int16_t grab_y, bool offer_layer,
                                                bool floating, const IntRect& selection_extent, DataOffer& offer) {
  selection_extent_ = selection_extent;
  // FindExtent reads selection_extent_ when there is no object, so that must be set first. The
  // result is kept for the renderers, which then use the extent of the moment of copying.
  extent_ = FindExtent();
  if (object_) {
    offer.Set(ShapeClipFormat(), ArchiveOf(object_->GetSettings()));
  } else {
    // Without an extent the shape is still offered, built from an empty rectangle, and the
    // descriptor below carries a size of 0 by 0.
    offer.Set(ShapeClipFormat(), ArchiveOf(FloatingSelectionTable(extent_.value_or(IntRect{}))));
  }
  offer.Set(ObjectDescriptorClipFormat(), MakeObjectDescriptor(extent_ ? extent_->Width() : 0,
                                                               extent_ ? extent_->Height() : 0, grab_x, grab_y));
  // What is copied is what shows now: the frame (shared with the frame
  // cache until either changes) and the layer are taken at once, the picture
  // and the token made from them when asked.
  ITimeEdit* edit = engine_ ? engine_->GetTimeEdit() : nullptr;
  if (extent_ && edit) frame_.Reset(edit->GetFrameAt(engine_->GetCurrentTime()));
  if (offer_layer && engine_) {
    layer_ = ComPtr<IAviLayer>::Share(engine_->GetFloatingLayer());
    // The engine copies the selection only when no floating layer exists and the data is the
    // selection; a copied object without a floating layer offers the format with no bytes.
    if (!layer_ && floating) layer_.Reset(engine_->CopySelectionToStream(nullptr));
  }
  // The callbacks share ownership, so this source and all it holds outlive the caller for as long
  // as the offer keeps them. This needs an instance owned by a shared_ptr, as Create makes it.
  std::shared_ptr<const CSelectionDataSource> self = shared_from_this();
  offer.SetDelayed(kCfDib, [self] { return self->RenderPicture(); });
  if (offer_layer) offer.SetDelayed(LayerClipFormat(), [self] { return self->RenderLayer(); });
}

std::optional<IntRect> CSelectionDataSource::FindExtent() const {
  if (!object_) {
    if (selection_extent_.IsEmpty()) return std::nullopt;
    return selection_extent_;
  }
  IShaper* shaper = object_->GetShaper();
  if (!shaper || !engine_) return std::nullopt;
  // The segment start is the fallback for an object that has no extent, or an empty one, at the
  // current time.
  if (std::optional<IntRect> now = ExtentAt(shaper, object_, engine_->GetCurrentTime())) return now;
  return ExtentAt(shaper, object_, engine_->GetSegmentStart());
}

ClipBytes CSelectionDataSource::RenderPicture() const {
  if (!frame_ || !extent_) return {};
  if (object_ && (!engine_ || engine_->GetActiveObject() != object_.get())) return {};
  // The extent may reach outside the frame, and only the part inside has pixels. An extent from
  // -10 to 30 gives a picture 30 wide, although the descriptor says 40.
  const IntRect clipped = IntersectRect(*extent_, IntRect{0, 0, frame_->GetWidth(), frame_->GetHeight()});
  if (clipped.IsEmpty()) return {};
  return DibOverWhite(frame_, clipped);
}

ClipBytes CSelectionDataSource::RenderLayer() const {
  if (!layer_) return {};
  return IssueLayerToken(layer_);
}

}  // namespace mosaro
