/*
 * Carries out edits on whole channels, such as copying, combining, filling, filtering, fading and
 * inking, over the current frame, the segment or a range given by the caller. An operation finds
 * its layers, opens an edit session on the one it changes, writes the frames, announces the
 * changed range and commits the session to the undo recorder. Most go through ChannelWriter, which
 * also keeps the selection's extent track in step with the selection's pixels; fill, fade and ink
 * handle their own session. A failure or a cancel leaves by exception before the commit is
 * reached.
 */
#include "model/channel_operations.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "actions/undo_call.h"
#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/exceptions.h"
#include "core/extent.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/interface_list.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/time_edit.h"
#include "core/message_table.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/ui_services.h"
#include "model/channel_extent.h"
#include "model/channel_filter_chain.h"
#include "model/channel_frames.h"
#include "model/custom_image_filters.h"
#include "model/fade_frame.h"
#include "model/key_track.h"
#include "platform/picture/picture.h"
#include "platform/picture/picture_ops.h"

namespace mosaro {
namespace {

constexpr unsigned kRenderMaskCaption = 125;
constexpr unsigned kRenderMaskMessage = 126;
constexpr unsigned kFadeCaption = 101;
constexpr unsigned kFadeMessage = 102;
constexpr unsigned kInkCaption = 61362;
constexpr unsigned kInkSegmentMessage = 61363;
constexpr unsigned kInkSelectionMessage = 61364;
constexpr std::uint16_t kImageAndAlpha = kChannelImage | kChannelAlpha;

// The frames of the current frame, or of the segment in time mode.
ChannelFrames OperationFrames(IEditEngine* engine) {
  // Time mode works on the segment; any other mode passes the current time as both start and end,
  // which gives exactly one frame.
  if (engine->GetTimeMode() == kTimeMode) {
    return FramesOfRange(*engine, engine->GetSegmentStart(), engine->GetSegmentEnd());
  }
  return FramesOfRange(*engine, engine->GetCurrentTime(), engine->GetCurrentTime());
}

// Takes over the reference the frame reader returns. A missing frame is raised as E_INVALIDARG, so
// callers can use the result without a null check.
ComPtr<IPict> FrameAt(IAviLayer* layer, double time) {
  ComPtr<IPict> picture(layer->GetFrameReader()->GetFrameAt(time));
  if (!picture) ThrowIfFailed(E_INVALIDARG);
  return picture;
}

// A layer that gives no session stops the operation here, before any of its frames is written.
CLayerEditSessionPtr OpenSession(IAviLayer* layer) {
  CLayerEditSessionPtr session(layer->GetEditSession());
  if (!session) throw CNotSupportedException();
  return session;
}

// Extents are edited on a clone, so the engine's own track stays as it was until the finished copy
// is handed back through SetSelectionExtents with the recorder. Without a current track the edit
// starts from an empty one.
ComPtr<IKeyTrack> SelectionTrackCopy(IEditEngine* engine) {
  IKeyTrack* current = engine->GetSelectionExtents();
  return ComPtr<IKeyTrack>(current ? current->Clone() : CreateKeyTrack());
}

// The edit of one destination layer: its session, the mask merge of the
// image layer, and the selection track when the destination is the
// selection.
class ChannelWriter {
 public:
  // Engine and layer are held as plain pointers and must outlive the writer. Whether the mask
  // applies is settled once, here, and can be true only when the destination is the image layer.
  // The track copy exists only when the destination is the selection, and a null track_ is how the
  // other methods tell.
  ChannelWriter(IEditEngine* engine, IAviLayer* layer)
      : engine_(engine),
        layer_(layer),
        use_mask_(layer == engine->GetImageLayer() && engine->GetMaskOn() != 0) {
    if (layer == engine->GetSelectionLayer()) track_ = SelectionTrackCopy(engine);
    session_ = OpenSession(layer);
  }

  IKeyTrack* Track() { return track_.get(); }

  // For the selection layer each written frame also gets its extent key, measured on the picture
  // passed in, which therefore has to have one byte a pixel. A blank picture stores an empty
  // rectangle.
  void Write(IPict* picture, double time, IUndoStep* recorder) {
    layer_->PutFrameMasked(picture, nullptr, time, use_mask_, engine_->GetMaskLayer(), recorder, false);
    if (track_) {
      IKeyTrack::Cursor cursor = 0;
      track_->SetRectAt(cursor, time, ChannelExtent(picture));
    }
  }

  // Must be called once after the last Write. It is not done by the destructor, so when an
  // exception ends the loop neither the new extents nor the commit takes place.
  void Finish(double start, double end, IUndoStep* recorder, IInterfaceList* call_list) {
    NotifyFramesChanged(engine_, layer_, start, end, call_list);
    if (track_) engine_->SetSelectionExtents(track_, recorder);
    session_->Commit(recorder);
  }

 private:
  IEditEngine* engine_;
  IAviLayer* layer_;
  bool use_mask_;
  ComPtr<IKeyTrack> track_;
  CLayerEditSessionPtr session_;
};

// The frame loop shared by the operations that write one layer from frames
// read at the same times: make(time) gives the picture to write.
template <typename Make>
void WriteEveryFrame(IUndoStep* recorder, IInterfaceList* call_list, IAviLayer* destination, IEditEngine* engine,
                     Make make) {
  // The frame numbers are fixed before the first write, and times are computed from them in the
  // loop, so rounding does not build up from frame to frame.
  const ChannelFrames frames = OperationFrames(engine);
  ChannelProgress progress(ShowsChannelProgress(frames.Count()), frames.Count(), kRenderMaskCaption,
                           kRenderMaskMessage);
  ChannelWriter writer(engine, destination);
  for (std::int32_t frame = frames.first; frame <= frames.last; ++frame) {
    const double time = engine->FrameToTime(frame);
    ComPtr<IPict> picture = make(time);
    writer.Write(picture, time, recorder);
    // Reports the frames completed before this one: the range 10 to 14 reports 0 to 4. A cancel
    // throws from here and so skips Finish.
    progress.Step(frame - frames.first);
  }
  writer.Finish(engine->FrameToTime(frames.first), engine->FrameToTime(frames.last), recorder, call_list);
}

// Combines in place: the destination's own frame is the first operand and receives the result, the
// source frame is the second. The order matters for subtraction.
template <typename Combine>
void CombineChannels(IUndoStep* recorder, IInterfaceList* call_list, std::uint16_t destination, std::uint16_t source,
                     IEditEngine* engine, Combine combine) {
  IAviLayer* to = ChannelLayer(engine, destination);
  IAviLayer* from = ChannelLayer(engine, source);
  // When either layer is missing the operation does nothing: no session is opened and no progress
  // window appears.
  if (!to || !from) return;
  const std::int32_t w = engine->GetFrameWidth();
  const std::int32_t h = engine->GetFrameHeight();
  WriteEveryFrame(recorder, call_list, to, engine, [&](double time) {
    ComPtr<IPict> added = FrameAt(from, time);
    ComPtr<IPict> picture = FrameAt(to, time);
    ThrowIfFailed(combine(picture.get(), 0, 0, w, h, added.get(), 0, 0));
    return picture;
  });
}

// A picture's read filter over (0, 0, w, h); a failure is thrown.
VXFilterPtr ReadOf(IPict* picture, std::int32_t w, std::int32_t h) {
  std::unique_ptr<VXFILTER> reader;
  ThrowIfFailed(picture->CreateReadFilter(0, 0, w, h, 0, &reader));
  return reader;
}

// Image := the mask put into it by the filter (alpha or lightness).
template <typename Filter>
void CopyMaskIntoImage(IUndoStep* recorder, IInterfaceList* call_list, IEditEngine* engine) {
  // The lambda has the same parameters as AddPicture and SubtractPicture so that it fits
  // CombineChannels. It ignores the offsets, which are passed as 0.
  CombineChannels(recorder, call_list, kChannelImage, kChannelMask, engine,
                  [](IPict* picture, std::int32_t, std::int32_t, std::int32_t w, std::int32_t h, IPict* matte,
                     std::int32_t, std::int32_t) {
                    // RenderFilter takes the filter over, so each frame needs a new one. The
                    // filter reads the same picture that it is rendered into.
                    auto filter = std::make_unique<Filter>();
                    ThrowIfFailed(filter->Init(ReadOf(picture, w, h), ReadOf(matte, w, h)));
                    return picture->RenderFilter(std::move(filter), 0, 0, 0);
                  });
}

ComPtr<IPict> NewPicture(const Guid& kind, std::int32_t width, std::int32_t height) {
  ComPtr<IPict> picture;
  ThrowIfFailed(CreatePicture(kind, width, height, picture.Out()));
  return picture;
}

// The setting's type is checked before its text is read; a missing or non-string "shaper" counts
// as no selection tool.
bool IsSelectionTool(IAppHost* host) {
  ComPtr<ISettingValue> shaper(host->GetSettingValue("shaper"));
  if (!shaper || shaper->GetType() != SettingType::kString) return false;
  const std::string name = shaper->GetString();
  return name == "Marquee Selection" || name == "Lasso Selection" || name == "Separator Selection" ||
         name == "Wand Selection";
}

ComPtr<ISettingsTable> InkParameters(IAppHost* host, double time, double start, double end, double frame_duration) {
  ComPtr<ISettingsTable> table(CreateSettingsTable());
  for (const char* key : {"inkSettings", "color", "backgroundColor", "gradientLeft", "gradientRight", "gradientType"}) {
    // A setting the host does not have is left out of the table. The reference from
    // GetSettingValue passes to the table, so it is not released here.
    if (ISettingValue* value = host->GetSettingValue(key)) table->SetValueAndRelease(key, value, nullptr);
  }
  table->SetValueAndRelease("time", CreateDoubleValue(time), nullptr);
  table->SetValueAndRelease("startTime", CreateDoubleValue(start), nullptr);
  table->SetValueAndRelease("endTime", CreateDoubleValue(end), nullptr);
  table->SetValueAndRelease("frameDuration", CreateDoubleValue(frame_duration), nullptr);
  table->SetValueAndRelease("finalRender", CreateShortValue(1), nullptr);
  // A single frame has equal start and end and gives 0; the small tolerance keeps rounding noise
  // from being taken for a range.
  table->SetValueAndRelease("timeMode", CreateShortValue(std::abs(end - start) > 1e-10 ? 1 : 0), nullptr);
  return table;
}

}  // namespace

// Returns the first layer whose channel mask shares a bit with the request, trying mask, selection
// and image in that order. The order decides when the request holds several bits, and the result
// is null when no layer matches.
IAviLayer* ChannelLayer(IEditEngine* engine, std::uint16_t bit) {
  for (IAviLayer* layer : {engine->GetMaskLayer(), engine->GetSelectionLayer(), engine->GetImageLayer()}) {
    if (layer && (layer->GetChannelMask() & bit) != 0) return layer;
  }
  return nullptr;
}

// Marks the full frame as changed at every time in the range, whatever part was really touched.
// The layer's reader and the engine's time edit are told at once; with a call list, the same
// notice is also queued for each of them.
void NotifyFramesChanged(IEditEngine* engine, IAviLayer* layer, double start, double end, IInterfaceList* call_list) {
  ComPtr<IKeyTrack> changed(CreateKeyTrack());
  changed->UnionRectOverRange(engine->SnapTime(start), engine->SnapTime(end), engine->GetFrameDuration(),
                              IntRect{0, 0, engine->GetFrameWidth(), engine->GetFrameHeight()});
  ITimeEdit* reader = layer->GetFrameReader();
  ITimeEdit* companion = engine->GetTimeEdit();
  // The reader is given no call list, while the companion below is given the caller's.
  reader->FramesChanged(changed, start, end, nullptr);
  if (companion) companion->FramesChanged(changed, start, end, call_list);
  if (!call_list) return;
  // Each target gets its own call object, and all of them hold the same track of changed
  // rectangles. AddHead puts the later one in front, so the companion's call ends up ahead of the
  // reader's.
  for (ITimeEdit* target : {reader, companion}) {
    if (!target) continue;
    ComPtr<CUndoCallRef> call(NewComObject<CUndoCallRef>());
    call->SetHeldInterface(changed.get());
    call_list->AddHead(call->Init(target, start, end, 0));
  }
}

void CopyChannel(IUndoStep* recorder, IInterfaceList* call_list, std::uint16_t destination, std::uint16_t source,
                 IEditEngine* engine) {
  IAviLayer* to = ChannelLayer(engine, destination);
  IAviLayer* from = ChannelLayer(engine, source);
  if (!to || !from) return;
  // Source frames are passed on as they are read, with no conversion here.
  WriteEveryFrame(recorder, call_list, to, engine, [&](double time) { return FrameAt(from, time); });
}

void AddChannel(IUndoStep* recorder, IInterfaceList* call_list, std::uint16_t destination, std::uint16_t source,
                IEditEngine* engine) {
  CombineChannels(recorder, call_list, destination, source, engine, AddPicture);
}

void SubtractChannel(IUndoStep* recorder, IInterfaceList* call_list, std::uint16_t destination, std::uint16_t source,
                     IEditEngine* engine) {
  CombineChannels(recorder, call_list, destination, source, engine, SubtractPicture);
}

void MaskFromLightness(IUndoStep* recorder, IInterfaceList* call_list, IEditEngine* engine) {
  IAviLayer* mask = ChannelLayer(engine, kChannelMask);
  IAviLayer* image = ChannelLayer(engine, kChannelImage);
  if (!mask || !image) return;
  const std::int32_t w = engine->GetFrameWidth();
  const std::int32_t h = engine->GetFrameHeight();
  // One grey picture serves the whole loop: each frame overwrites all of it, which saves an
  // allocation per frame. The change from colour to grey is left to CopyFrom, working between the
  // two picture kinds.
  ComPtr<IPict> grey = NewPicture(kPictKindGray, w, h);
  WriteEveryFrame(recorder, call_list, mask, engine, [&](double time) {
    ComPtr<IPict> colour = FrameAt(image, time);
    ThrowIfFailed(grey->CopyFrom(0, 0, w, h, colour, 0, 0));
    return grey.Clone();
  });
}

void MaskForeground(IUndoStep* recorder, IInterfaceList* call_list, RGBAColor key, IEditEngine* engine) {
  // A key with zero alpha names no colour to compare with, so the image's alpha channel becomes
  // the mask instead.
  if (key.alpha == 0) return CopyChannel(recorder, call_list, kChannelMask, kChannelAlpha, engine);
  IAviLayer* mask = ChannelLayer(engine, kChannelMask);
  IAviLayer* image = ChannelLayer(engine, kChannelImage);
  if (!mask || !image) return;
  const std::int32_t w = engine->GetFrameWidth();
  const std::int32_t h = engine->GetFrameHeight();
  ComPtr<IPict> grey = NewPicture(kPictKindGray, w, h);
  // Packs the key with red in the lowest byte, then green, then blue: red 255, green 128, blue 0
  // gives 0x0080FF. The key's alpha is not carried along.
  const std::uint32_t colour = key.red | static_cast<std::uint32_t>(key.green) << 8 |
                               static_cast<std::uint32_t>(key.blue) << 16;
  WriteEveryFrame(recorder, call_list, mask, engine, [&](double time) {
    ComPtr<IPict> picture = FrameAt(image, time);
    auto filter = std::make_unique<CForegroundKeyFilter>();
    ThrowIfFailed(filter->Init(ReadOf(picture, w, h), colour));
    ThrowIfFailed(grey->RenderFilter(std::move(filter), 0, 0, 0));
    return grey.Clone();
  });
}

void CopyMaskToAlpha(IUndoStep* recorder, IInterfaceList* call_list, IEditEngine* engine) {
  CopyMaskIntoImage<CAlphaFromMaskFilter>(recorder, call_list, engine);
}

void CopyMaskToLightness(IUndoStep* recorder, IInterfaceList* call_list, IEditEngine* engine) {
  CopyMaskIntoImage<CLightnessFromMaskFilter>(recorder, call_list, engine);
}

// Fills the whole range with one call on the movie file instead of writing frame by frame, so
// there is no progress window and no ChannelWriter. The selection track and the session therefore
// have to be handled here.
void FillChannel(IUndoStep* recorder, IInterfaceList* call_list, std::uint16_t destination, std::uint8_t value,
                 IEditEngine* engine) {
  IAviLayer* layer = ChannelLayer(engine, destination);
  if (!layer) return;
  const ChannelFrames frames = OperationFrames(engine);
  const double start = engine->FrameToTime(frames.first);
  const double end = engine->FrameToTime(frames.last);
  const double d = engine->GetFrameDuration();
  ComPtr<IKeyTrack> track;
  if (layer == engine->GetSelectionLayer()) track = SelectionTrackCopy(engine);
  CLayerEditSessionPtr session = OpenSession(layer);
  ComPtr<IMovieFile> file = QueryAs<IMovieFile>(layer->GetMovieLayer());
  if (!file) ThrowIfFailed(E_NOINTERFACE);
  // end is the time at which the last frame starts, so one frame duration is added to cover it:
  // ten frames of 0.1 s from 0 have end 0.9 and need a length of 1.0.
  ThrowIfFailed(file->CreateChannels(destination, start, end - start + layer->GetFrameDuration(), 0, 0, 0, 0, 0, 0, 0,
                                     value, 0));
  if (track) {
    // A uniform fill needs no pixel scan: a non-zero value selects the full frame, and zero gives
    // the empty rectangle at every time in the range.
    const IntRect rect = value != 0 ? IntRect{0, 0, layer->GetWidth(), layer->GetHeight()} : IntRect{};
    track->SetRectOverRange(start, end, d, rect);
    engine->SetSelectionExtents(track, recorder);
  }
  NotifyFramesChanged(engine, layer, start, end, call_list);
  session->Commit(recorder);
}

// Pairs frames by number and not by time, starting at frame 0 whatever the segment is. With a
// source frame of 0.1 s and a destination frame of 0.04 s, frame 10 is read at 1.0 s and written
// at 0.4 s.
void CopyChannelFromLayer(IUndoStep* recorder, IInterfaceList* call_list, std::uint16_t destination,
                          IMovieLayer* source, std::uint16_t source_channel, IEditEngine* engine) {
  IAviLayer* layer = ChannelLayer(engine, destination);
  if (!layer) return;
  const double source_d = source->GetFrameDuration();
  const double destination_d = layer->GetFrameDuration();
  // The shorter of the two movies sets the count, so neither is read or written past its end.
  const std::int32_t count =
      std::min(FrameCount(source->GetLength(), source_d), FrameCount(layer->GetLength(), destination_d));
  ChannelProgress progress(ShowsChannelProgress(count), count, kRenderMaskCaption, kRenderMaskMessage);
  ChannelWriter writer(engine, layer);
  const std::int32_t w = layer->GetWidth();
  const std::int32_t h = layer->GetHeight();
  ComPtr<IPict> placed;
  for (std::int32_t i = 0; i < count; ++i) {
    IPict* raw = nullptr;
    ThrowIfFailed(source->GetFramePicture(source_channel, i * source_d, nullptr, &raw, nullptr));
    ComPtr<IPict> picture(raw);
    if (!picture) ThrowIfFailed(E_INVALIDARG);
    // A matte picture of the right size is written directly. Any other goes through a matte
    // picture of the destination's size, which is allocated on first need and then reused.
    if (picture->GetWidth() != w || picture->GetHeight() != h || picture->GetKind() != kPictKindMatte) {
      if (!placed) placed = NewPicture(kPictKindMatte, w, h);
      // A source 140 wide for a destination of 100 is read from column 20 on; one 60 wide lands at
      // column 20.
      const Placement x = Centre(w, picture->GetWidth());
      const Placement y = Centre(h, picture->GetHeight());
      ThrowIfFailed(placed->CopyFrom(x.to, y.to, x.size, y.size, picture, x.from, y.from));
      picture = placed.Clone();
    }
    writer.Write(picture, i * destination_d, recorder);
    progress.Step(i);
  }
  writer.Finish(0.0, count * destination_d, recorder, call_list);
}

void FilterChannel(IUndoStep* recorder, IInterfaceList* call_list, std::uint16_t destination, std::uint16_t source,
                   unsigned caption_id, unsigned message_id, std::int16_t type, std::int32_t pixels,
                   ISettingsTable* key_parameters, bool whole_movie, IEditEngine* engine) {
  IAviLayer* from = ChannelLayer(engine, source);
  IAviLayer* to = ChannelLayer(engine, destination);
  if (!from || !to) return;
  ChannelWriter writer(engine, to);
  // The end passed for the whole movie is the start of its last frame: a length of 1.0 s with
  // frames of 0.1 s ends at 0.9, which gives frames 0 to 9.
  const ChannelFrames frames = whole_movie ? FramesOfRange(*engine, 0.0, engine->GetMovieLength() -
                                                                             engine->GetFrameDuration())
                                           : OperationFrames(engine);
  ChannelProgress progress(ShowsChannelProgress(frames.Count()), frames.Count(), caption_id, message_id);
  // This is the engine's own track, not the writer's copy. When the selection is also the
  // destination, the test in the loop still sees the extents from before the operation, because
  // the copy is handed over in Finish.
  IKeyTrack* selection = engine->GetSelectionExtents();
  for (std::int32_t frame = frames.first; frame <= frames.last; ++frame) {
    // Stepping at the top of the loop counts the frames skipped below as well, and lets the user
    // cancel while they go by.
    progress.Step(frame - frames.first);
    const double time = engine->FrameToTime(frame);
    if (FilterNeedsSelection(type)) {
      IExtent* extent = selection ? selection->GetValueAt(time) : nullptr;
      // With no extent, or an empty one, the destination frame is left untouched; it is not
      // cleared.
      if (!extent || extent->GetRect().IsEmpty()) continue;
    }
    ComPtr<IPict> picture = FrameAt(from, time);
    // The reader spans the picture's own width and height, because the chain must see the entire
    // frame. The result is rendered back into that picture, which then goes to the destination.
    VXFilterPtr output = BuildChannelFilter(type, pixels, key_parameters, picture,
                                            ReadOf(picture, picture->GetWidth(), picture->GetHeight()));
    ThrowIfFailed(picture->RenderFilter(std::move(output), 0, 0, 1));
    writer.Write(picture, time, recorder);
  }
  writer.Finish(engine->FrameToTime(frames.first), engine->FrameToTime(frames.last), recorder, call_list);
}

void FadeSegment(IUndoStep* recorder, IInterfaceList* call_list, FadeColor colour, double start, double end,
                 bool fade_out, IEditEngine* engine) {
  IAviLayer* image = engine->GetImageLayer();
  // The loop below reads from the movie layer directly and not through the frame reader, so a
  // frame still held in the cache has to be committed first.
  image->CommitCachedFrame(engine->GetCurrentTime(), recorder);
  CLayerEditSessionPtr session = OpenSession(image);
  const ChannelFrames frames = FramesOfRange(*engine, start, end);
  int caption = kFadeCaption;
  int message = kFadeMessage;
  // The default texts are set beforehand and passed in, so they stay in use when there is no
  // document to replace them.
  if (IMovieDocument* document = engine->GetDocument()) document->GetPendingProgressText(caption, message);
  // Shown for every fade, even one of a single frame, unlike the channel operations that wait for
  // three.
  ChannelProgress progress(true, frames.Count(), static_cast<unsigned>(caption), static_cast<unsigned>(message));
  IMovieLayer* movie = image->GetMovieLayer();
  for (std::int32_t i = 0; i < frames.Count(); ++i) {
    const double time = engine->FrameToTime(frames.first + i);
    IPict* raw = nullptr;
    ThrowIfFailed(movie->GetFramePicture(kImageAndAlpha, time, nullptr, &raw, nullptr));
    ComPtr<IPict> picture(raw);
    if (!picture) ThrowIfFailed(E_INVALIDARG);
    // Colour and alpha travel in one picture, so both are replaced together. When FadeFrame
    // returns false the write is skipped.
    if (FadeFrame(picture, colour, FadeFraction(i, frames.Count(), fade_out))) {
      ThrowIfFailed(movie->ReplaceFrame(kImageAndAlpha, time, picture));
    }
    progress.Step(i + 1);
  }
  session->Commit(recorder);
  NotifyFramesChanged(engine, image, engine->FrameToTime(frames.first), engine->FrameToTime(frames.last), call_list);
}

// Applies the host's current ink to each frame, either within the selection's extent or over the
// whole frame. The document must exist, since the host is reached through it.
void ApplyInkToFrames(IUndoStep* recorder, IInterfaceList* call_list, IEditEngine* engine) {
  IAppHost* host = engine->GetDocument()->GetHost();
  bool selection_tool = IsSelectionTool(host);
  const ChannelFrames frames = OperationFrames(engine);
  const std::int32_t count = frames.Count();
  const double start = engine->FrameToTime(frames.first);
  const double end = engine->FrameToTime(frames.last);
  IKeyTrack* extents = engine->GetSelectionExtents();
  // A selection tool alone is not enough: unless the extent track has keys in this range, the ink
  // covers whole frames. The outcome also picks the progress text.
  selection_tool = selection_tool && extents && extents->HasKeysInRange(start, end);
  ChannelProgress progress(count > 1, count, kInkCaption, selection_tool ? kInkSelectionMessage : kInkSegmentMessage);
  IAviLayer* target = engine->ChooseInkTargetLayer();
  CLayerEditSessionPtr session;
  // A single frame opens no session; it is marked by the last argument of PutFrame instead, which
  // is true only for a count of one.
  if (count > 1) session = OpenSession(target);
  const double d = engine->GetFrameDuration();
  for (std::int32_t i = 0; i < count; ++i) {
    const double time = engine->FrameToTime(frames.first + i);
    ComPtr<IExtent> extent;
    if (selection_tool) {
      // The track keeps its extent, so Share takes an additional reference, whereas the new extent
      // in the other branch is simply taken over. A time without an extent leaves its frame alone.
      extent = ComPtr<IExtent>::Share(extents->GetValueAt(time));
      if (!extent) continue;
    } else {
      extent.Reset(CreateExtent(IntRect{0, 0, engine->GetFrameWidth(), engine->GetFrameHeight()}));
    }
    const IntRect rect = extent->GetRect();
    ComPtr<IPict> frame = FrameAt(target, time);
    ComPtr<IInkInstance> ink(host->GetCurrentInk());
    if (!ink) ThrowIfFailed(E_NOINTERFACE);
    // Selection and mask stay null when they do not apply, and are passed to Apply that way.
    ComPtr<IPict> selection = selection_tool ? FrameAt(engine->GetSelectionLayer(), time) : ComPtr<IPict>();
    ComPtr<IPict> mask = engine->GetMaskOn() ? FrameAt(engine->GetMaskLayer(), time) : ComPtr<IPict>();
    // The table is rebuilt for each frame because it carries the frame's time; start, end and
    // duration stay the same through the loop. The settings are taken off the ink again after
    // Apply, so it does not hold on to this frame's table.
    ThrowIfFailed(ink->SetSettings(InkParameters(host, time, start, end, d)));
    ThrowIfFailed(ink->Apply(frame, rect.left, rect.top, rect.Width(), rect.Height(), nullptr, 0, 0, selection, 0, 0,
                             mask, 0, 0, 1));
    ink->SetSettings(nullptr);
    target->PutFrame(frame, extent, time, recorder, count == 1);
    progress.Step(i + 1);
  }
  NotifyFramesChanged(engine, target, start, end, call_list);
  // Matches the condition under which the session was opened, so for one frame there is nothing to
  // commit here.
  if (session) session->Commit(recorder);
}

}  // namespace mosaro
