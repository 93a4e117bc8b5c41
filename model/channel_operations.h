#pragma once
// The channel operations behind the document's mask, selection, alpha, fade
// and Apply Ink commands. Each works frame by frame on the engine's image,
// selection and mask layers over the current frame (frame mode) or the
// segment (time mode), records what it changes with the recorder (the
// action's undo step, may be null), adds the undo calls that announce the
// frames again to the call list (may be null), shows progress from three
// frames on, and keeps the selection-extent track in step when it writes the
// selection.
//
// Channel bits: 1 image, 4 alpha, 8 selection, 16 mask. A bit picks the mask
// layer when its channel mask has it, else the selection layer, else the
// image layer; a bit no layer carries makes the operation do nothing.
//
// Failures are thrown. Cancel in the progress window throws the silent
// CUserException. Either way the layer's edit session is abandoned once, by
// its holder, so the movie is as it was before the operation.

#include <cstdint>

#include "core/color.h"

namespace mosaro {

class IAviLayer;
class IEditEngine;
class IInterfaceList;
class IMovieLayer;
class IPict;
class ISettingsTable;
class IUndoStep;
struct FadeColor;

// The layer carrying the channel bit, or null (no reference added).
IAviLayer* ChannelLayer(IEditEngine* engine, std::uint16_t bit);

// Tells the layer's frame reader and the engine's time-edit companion that
// the frames start..end changed over the whole frame, and adds to the call
// list the two calls that tell them again on undo.
void NotifyFramesChanged(IEditEngine* engine, IAviLayer* layer, double start, double end, IInterfaceList* call_list);

// destination := source.
void CopyChannel(IUndoStep* recorder, IInterfaceList* call_list, std::uint16_t destination, std::uint16_t source,
                 IEditEngine* engine);
// destination := destination plus (or minus) source, by the picture library.
void AddChannel(IUndoStep* recorder, IInterfaceList* call_list, std::uint16_t destination, std::uint16_t source,
                IEditEngine* engine);
void SubtractChannel(IUndoStep* recorder, IInterfaceList* call_list, std::uint16_t destination, std::uint16_t source,
                     IEditEngine* engine);
// mask := the grey of the image.
void MaskFromLightness(IUndoStep* recorder, IInterfaceList* call_list, IEditEngine* engine);
// mask := 255 where the image colour differs from the key colour, 0 where
// it is the key; a key colour with alpha 0 copies the alpha instead.
void MaskForeground(IUndoStep* recorder, IInterfaceList* call_list, RGBAColor key, IEditEngine* engine);
// image alpha := mask, respectively image lightness := mask (merged through
// the mask where it is on).
void CopyMaskToAlpha(IUndoStep* recorder, IInterfaceList* call_list, IEditEngine* engine);
void CopyMaskToLightness(IUndoStep* recorder, IInterfaceList* call_list, IEditEngine* engine);
// destination := value everywhere, by re-creating the channel over the range.
void FillChannel(IUndoStep* recorder, IInterfaceList* call_list, std::uint16_t destination, std::uint8_t value,
                 IEditEngine* engine);
// The other movie's channel frames from time 0, centred, into the
// destination: as many frames as the shorter movie has.
void CopyChannelFromLayer(IUndoStep* recorder, IInterfaceList* call_list, std::uint16_t destination,
                          IMovieLayer* source, std::uint16_t source_channel, IEditEngine* engine);

// Runs the filter chain of the type (channel_filter_chain.h) over every frame:
// `pixels` for types 1 to 7, the action's parameter table for type 8. With
// whole_movie the range is the whole movie.
void FilterChannel(IUndoStep* recorder, IInterfaceList* call_list, std::uint16_t destination, std::uint16_t source,
                   unsigned caption_id, unsigned message_id, std::int16_t type, std::int32_t pixels,
                   ISettingsTable* key_parameters, bool whole_movie, IEditEngine* engine);

// Fades the image frames start..end towards the colour: fading out, the
// first frame stays and the last becomes the colour; fading in, the reverse.
void FadeSegment(IUndoStep* recorder, IInterfaceList* call_list, FadeColor colour, double start, double end,
                 bool fade_out, IEditEngine* engine);

// Applies the host's current ink to the ink target layer's frames.
void ApplyInkToFrames(IUndoStep* recorder, IInterfaceList* call_list, IEditEngine* engine);

}  // namespace mosaro
