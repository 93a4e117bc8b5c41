#include "app/frame_ranges.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "core/com_ptr.h"
#include "core/exceptions.h"
#include "core/extent.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/interface_list.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/time_edit.h"
#include "core/message_table.h"
#include "core/real_math.h"
#include "core/ui_services.h"
#include "actions/undo_call.h"
#include "model/edit_engine.h"
#include "model/key_track.h"
#include "platform/picture/picture.h"

namespace mosaro {
namespace {

constexpr unsigned kRenderingFrames = 101;
constexpr unsigned kRenderingIntoMovie = 102;

// The image, selection and mask layers.
void Layers(CEditEngine* engine, IAviLayer* (&layers)[3]) {
  layers[0] = engine->GetImageLayer();
  layers[1] = engine->GetSelectionLayer();
  layers[2] = engine->GetMaskLayer();
}

// The progress window of a stretch: caption 101, line 102.
std::unique_ptr<ProgressReporter> OpenStretchProgress(int total) {
  std::unique_ptr<ProgressReporter> progress = Ui().CreateProgress();
  const std::string caption(LoadMessageText(kRenderingFrames));
  const std::string line(LoadMessageText(kRenderingIntoMovie));
  progress->Update(0, total, &caption, &line);
  progress->Show();
  return progress;
}

}  // namespace

void FillFramesWithColor(CEditEngine* engine, IInterfaceList* call_list, IUndoStep* recorder, double end,
                         double start, RGBAColor colour) {
  const std::int32_t width = engine->GetFrameWidth();
  const std::int32_t height = engine->GetFrameHeight();
  ComPtr<IPict> picture;
  ThrowIfFailed(CreatePicture(kPictKindColor, width, height, picture.Out()));
  colour.Premultiply();
  {
    ComPtr<IPictAccess> access;
    ThrowIfFailed(picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()));
    ThrowIfFailed(access->FillRect(0, 0, width, height, colour.red, colour.green, colour.blue, colour.alpha));
  }
  IAviLayer* image = engine->GetImageLayer();
  ComPtr<ILayerEditSession> session(image->GetEditSession());
  const IntRect whole{0, 0, width, height};
  ComPtr<IExtent> extent(CreateExtent(whole));
  ComPtr<IKeyTrack> track(CreateKeyTrack());
  IKeyTrack::Cursor cursor = 0;
  const double d = engine->GetFrameDuration();
  const double last = engine->GetMovieLength() - d;
  // Frame by frame from start while not after end, and never past the last
  // frame (writing there would lengthen the movie).
  for (std::int32_t i = 0;; ++i) {
    const double t = engine->SnapTime(start + i * d);
    if (RealGreater(t, end, kRealTolerance) || RealGreater(t, last, kRealTolerance)) break;
    image->PutFrameMasked(picture.get(), extent.get(), t, engine->GetMaskOn() != 0, engine->GetMaskLayer(), recorder,
                          false);
    track->UnionRectAt(cursor, t, whole);
  }
  if (session) session->Commit(recorder);
  ITimeEdit* companion = engine->GetTimeEdit();
  companion->FramesChanged(track.get(), start, end, call_list);
  if (call_list) {
    ComPtr<CUndoCallRef> call(NewComObject<CUndoCallRef>());
    call->SetHeldInterface(track.get());
    call_list->AddHead(call->Init(companion, start, end, 0));
  }
}

// The frames of the three layers (and the sound) go and the readers hear
// it; the selection keys are left to the caller.
void RemoveLayerFrames(CEditEngine* engine, IInterfaceList* call_list, IUndoStep* recorder, double end,
                       double start) {
  IAviLayer* layers[3];
  Layers(engine, layers);
  IAviLayer* image = layers[0];
  const double d = engine->GetFrameDuration();
  image->RemoveFrames(start, end, recorder);
  IMovieLayer* movie = image->GetMovieLayer();
  if (CEditEngine::GetIncludeSoundInCutCopyPaste() && movie && movie->HasChannels(kChannelAudio)) {
    const auto count = static_cast<std::int32_t>((end - start) / d + 0.5) + 1;
    ComPtr<ILayerEditSession> session(image->GetEditSession());
    ThrowIfFailed(movie->DeleteFrames(kChannelAudio, start, count));
    if (session) session->Commit(recorder);
  }
  layers[1]->RemoveFrames(start, end, recorder);
  layers[2]->RemoveFrames(start, end, recorder);
  image->GetFrameReader()->FramesRemoved(start, end, call_list);
  engine->GetTimeEdit()->FramesRemoved(start, end, call_list);
}

// count copies of the frames of the three layers; the readers hear it.
void InsertLayerCopies(CEditEngine* engine, std::int32_t count, IInterfaceList* call_list, IUndoStep* recorder,
                       double end, double start) {
  IAviLayer* layers[3];
  Layers(engine, layers);
  const double d = engine->GetFrameDuration();
  for (IAviLayer* layer : layers) layer->DuplicateFrames(start, end, end + d, recorder, count);
  const auto copies = static_cast<std::int16_t>(std::min<std::int32_t>(count, INT16_MAX));
  layers[0]->GetFrameReader()->FramesInserted(start, end, call_list, copies);
  engine->GetTimeEdit()->FramesInserted(start, end, call_list, copies);
}

// The selection keys after a stretch from v to n frames: each new frame
// takes the key of the old frame it shows (growing, old frame r fills new
// frames n r / v to n (r + 1) / v - 1; shrinking, new frame j shows old
// frame v (j + 1) / n - 1).
ComPtr<IKeyTrack> StretchedKeys(CEditEngine* engine, std::int64_t v, std::int64_t n) {
  IKeyTrack* old_keys = engine->GetSelectionExtents();
  ComPtr<IKeyTrack> keys(CreateKeyTrack());
  if (old_keys->GetKeyCount() == 0) return keys;
  const auto time = [engine](std::int64_t frame) { return engine->FrameToTime(static_cast<std::int32_t>(frame)); };
  IKeyTrack::Cursor cursor = 0;
  if (v < n) {
    for (std::int64_t r = 0; r < v; ++r) {
      IExtent* key = old_keys->GetValueAt(time(r));
      if (!key) continue;
      for (std::int64_t j = n * r / v; j < n * (r + 1) / v; ++j) keys->SetExtentAt(cursor, time(j), key);
    }
  } else {
    for (std::int64_t j = 0; j < n; ++j) {
      if (IExtent* key = old_keys->GetValueAt(time(v * (j + 1) / n - 1))) keys->SetExtentAt(cursor, time(j), key);
    }
  }
  return keys;
}

void DeleteFrames(CEditEngine* engine, IInterfaceList* call_list, IUndoStep* recorder, double end, double start) {
  RemoveLayerFrames(engine, call_list, recorder, end, start);
  ComPtr<IKeyTrack> extents(engine->GetSelectionExtents()->CutRange(start, end, engine->GetFrameDuration(), true));
  engine->SetSelectionExtents(extents.get(), recorder);
}

void CloneFrames(CEditEngine* engine, std::int32_t count, IInterfaceList* call_list, IUndoStep* recorder,
                 double end, double start) {
  InsertLayerCopies(engine, count, call_list, recorder, end, start);
  ComPtr<IKeyTrack> extents(
      engine->GetSelectionExtents()->RepeatRange(start, end, count, engine->GetFrameDuration()));
  engine->SetSelectionExtents(extents.get(), recorder);
}

void StretchFrameCount(CEditEngine* engine, IInterfaceList* call_list, IUndoStep* recorder, std::int32_t count) {
  IAviLayer* image = engine->GetImageLayer();
  image->CommitCachedFrame(engine->GetCurrentTime(), recorder);
  ComPtr<ILayerEditSession> session(image->GetEditSession());
  IMovieLayer* movie = image->GetMovieLayer();
  if (movie) {
    const double d = engine->GetFrameDuration();
    const std::int64_t n = count;
    const std::int64_t v = movie->GetFrameCount();
    // The keys are mapped once at the end: a key track rebuilt per gap
    // would make the stretch grow with the square of the movie's length.
    ComPtr<IKeyTrack> keys = v != n ? StretchedKeys(engine, v, n) : ComPtr<IKeyTrack>();
    if (v < n) {
      // Growing: the frames of the new movie are appended after the old
      // ones in order, each old frame as many times as it fills, and the old
      // frames then go in one step. The frames come out as by repeating each
      // frame after itself, with work in step with the length (a repeat in
      // the middle would move every later frame each time).
      std::unique_ptr<ProgressReporter> progress = OpenStretchProgress(static_cast<int>(v));
      IAviLayer* layers[3];
      Layers(engine, layers);
      std::int64_t appended = 0;
      for (std::int64_t r = 0; r < v; ++r) {
        const std::int64_t fills = n * (r + 1) / v - n * r / v;
        const double t = engine->SnapTime(static_cast<double>(r) * d);
        const double at = static_cast<double>(v + appended) * d;
        for (IAviLayer* layer : layers) layer->DuplicateFrames(t, t, at, recorder, static_cast<std::int32_t>(fills));
        const auto copies = static_cast<std::int16_t>(std::min<std::int64_t>(fills, INT16_MAX));
        layers[0]->GetFrameReader()->FramesInserted(at, at, call_list, copies);
        engine->GetTimeEdit()->FramesInserted(at, at, call_list, copies);
        appended += fills;
        if (!progress->Update(static_cast<int>(r + 1), static_cast<int>(v))) throw CUserException();
      }
      const double last_old = static_cast<double>(v - 1) * d;
      for (IAviLayer* layer : layers) layer->RemoveFrames(0.0, last_old, recorder);
      layers[0]->GetFrameReader()->FramesRemoved(0.0, last_old, call_list);
      engine->GetTimeEdit()->FramesRemoved(0.0, last_old, call_list);
    } else if (v > n) {
      std::unique_ptr<ProgressReporter> progress = OpenStretchProgress(static_cast<int>(n));
      std::int64_t previous = v;
      for (std::int64_t r = n - 1; r >= 0; --r) {
        const std::int64_t m = v * r / n;
        const std::int64_t gap = previous - m - 1;
        previous = m;
        if (gap > 0) {
          RemoveLayerFrames(engine, call_list, recorder, engine->SnapTime(static_cast<double>(m + gap - 1) * d),
                            engine->SnapTime(static_cast<double>(m) * d));
        }
        if (!progress->Update(static_cast<int>(n - r), static_cast<int>(n))) throw CUserException();
      }
    }
    if (keys) engine->SetSelectionExtents(keys.get(), recorder);
  }
  if (session) session->Commit(recorder);
}

}  // namespace mosaro
