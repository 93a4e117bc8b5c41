#pragma once
// The data that a copy of the active object or of the selection offers, on
// the clipboard or in a drag, to this program and to others, in this order:
//   "Wisplet Shape"      the object's settings table in the settings archive
//                        form; for a selection, a new "Floating Selection"
//                        object over the extent (scale 1, no rotation, time
//                        mode 0, loop type 0, the environment grabbed when
//                        pasted, the reference point half the extent's size,
//                        a two-point path at the extent's centre);
//   "Object Descriptor"  the extent's size and the grab point
//                        (model/object_descriptor.h);
//   a DIB                image/png and image/bmp for other programs, rendered
//                        when a reader first asks: the frame as edited at the
//                        engine's current time when copied, cut to the extent,
//                        its colour laid over white (24 bits); nothing without
//                        an extent, and for an object nothing once another
//                        object (or none) is active;
//   "Wisplet AVI Layer"  when the copy carries a layer, rendered when first
//                        asked: a token (model/clipboard_formats.h) of the
//                        engine's floating layer when copied, or else, for a
//                        selection, of a stream the engine copied from it. No
//                        layer, no bytes.
// The extent: for an object, its shaper's extent at the engine's current
// time, else at the segment's start; for a selection, the extent the copy
// gives (the selection's keys over the edit range).
//
// A copy is what showed when it was made: the frame (a picture shared with
// the frame cache until either changes) and the layer are taken at once, and
// only the picture's bytes and the token are made when a reader asks, each at
// most once per offer (the clipboard keeps what it got). The offer holds the
// engine, the object, the frame and the layer, so a late reader never finds
// them gone; the layer behind a token stays held until the tokens are revoked
// (the copying document does that when the clipboard is lost).

#include <cstdint>
#include <memory>
#include <optional>

#include "core/com_ptr.h"
#include "core/int_rect.h"
#include "core/interfaces/clipboard.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/pict.h"
#include "model/edit_engine.h"

namespace mosaro {

ClipFormat ObjectDescriptorClipFormat();

class CSelectionDataSource : public std::enable_shared_from_this<CSelectionDataSource> {
 public:
  static std::shared_ptr<CSelectionDataSource> Create() { return std::make_shared<CSelectionDataSource>(); }

  // The object copied (null for a plain selection) and the engine it comes
  // from.
  void SetSource(IObjectInstance* object, CEditEngine* engine);
  // Fills the offer: the shape and the descriptor, and (when asked) the
  // picture and, with offer_layer, the layer. `selection_extent` is the selection's
  // extent as the selection tool left it, used without a source object;
  // `floating` tells that the data is the selection (so that without a
  // floating layer the layer is copied from it).
  void SetFloatingSelection(std::int16_t grab_x, std::int16_t grab_y, bool offer_layer, bool floating,
                            const IntRect& selection_extent, DataOffer& offer);

  std::optional<IntRect> FindExtent() const;
  // The packed DIB of the picture; empty when there is none.
  ClipBytes RenderPicture() const;
  // The token bytes of the layer; empty when there is none.
  ClipBytes RenderLayer() const;

 private:
  ComPtr<CEditEngine> engine_;
  ComPtr<IObjectInstance> object_;
  IntRect selection_extent_;
  std::optional<IntRect> extent_;
  ComPtr<IPict> frame_;
  ComPtr<IAviLayer> layer_;
};

}  // namespace mosaro
