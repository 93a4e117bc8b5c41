/*
 * Serves pictures of the ink target layer with the active object drawn in, and passes on news of
 * changed frames. A picture request looks in the cache by time and layer number; on a miss it
 * reads the target layer, renders the object over it and stores the result, and the caller gets a
 * clone. The Frames... methods, KeysChanged and DropCachedFrame update the notifier, cache,
 * thumbnails, time bar and views as each case needs, and the Frames... methods also record an undo
 * call. The engine's length must already be the new one when frames are reported removed. Host,
 * notifier, time bar and thumbnail client are optional and are skipped when null.
 */
#include "model/time_edit_object.h"

#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/interface_list.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/shaper.h"
#include "core/interfaces/thumbnail_cache.h"
#include "core/interfaces/time_bar.h"
#include "core/interfaces/view_update_notifier.h"
#include "core/real_math.h"
#include "model/edit_engine.h"
#include "model/frame_undo_calls.h"

namespace mosaro {
namespace {

constexpr double kEps = kRealTolerance;

// These three helpers pass a null along, from document to host to service, so callers need to test
// just the final pointer.
IAppHost* HostOf(IMovieDocument* document) { return document ? document->GetHost() : nullptr; }

IViewUpdateNotifier* NotifierOf(IMovieDocument* document) {
  IAppHost* host = HostOf(document);
  return host ? host->GetViewUpdateNotifier() : nullptr;
}

ITimeBar* TimeBarOf(IMovieDocument* document) {
  IAppHost* host = HostOf(document);
  return host ? host->GetTimeBar() : nullptr;
}

// A null picture gives an empty pointer; a failed clone throws instead of handing out the
// original.
ComPtr<IPict> CloneOf(IPict* picture) {
  ComPtr<IPict> copy;
  if (picture) ThrowIfFailed(picture->Clone(copy.Out()));
  return copy;
}

// A render answered here is wanted whole at once: its remaining work is done,
// then what it still holds is dropped.
void FinishNow(IStroke& stroke) {
  stroke.Finish(nullptr);
  stroke.Flush(nullptr);
}

// Sets the flag for the length of a render, also when it throws.
class BusyScope {
 public:
  // The destructor sets the flag to false, not to its earlier value, so scopes must not nest. They
  // don't, because both callers of RenderObject return early while the flag is set.
  explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~BusyScope() { flag_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// The callback fetches the document on each call instead of capturing it, so it speaks to the
// engine's current one. It marks a single moment as invalid, hence the same time twice.
CTimeEditObject::CTimeEditObject(CEditEngine& engine)
    : engine_(engine), cache_([this](double time) {
        IMovieDocument* document = engine_.GetDocument();
        if (IViewUpdateNotifier* notifier = NotifierOf(document)) notifier->InvalidateTimes(document, time, time);
      }) {}

CTimeEditObject::~CTimeEditObject() = default;

// Gives a vector of its own, so loops over it are not upset if a view's reaction changes the
// document's list.
std::vector<IMovieViewSite*> CTimeEditObject::Views() {
  IMovieDocument* document = engine_.GetDocument();
  return document ? document->GetViewSites() : std::vector<IMovieViewSite*>{};
}

// Turns a missing frame into an exception, so callers can use the result without a null test. The
// target itself must not be null.
ComPtr<IPict> CTimeEditObject::TargetPicture(IAviLayer* target, double time) {
  ComPtr<IPict> picture(target->GetFrameReader()->GetFrameAt(time));
  if (!picture) ThrowIfFailed(E_INVALIDARG);
  return picture;
}

// Needs an active object, which both callers check first. The flag covers the Render call itself;
// it is down again by the time the caller finishes the stroke or hands it over.
ComPtr<IStroke> CTimeEditObject::RenderObject(IPict* picture, double time) {
  IObjectInstance* object = engine_.GetActiveObject();
  BusyScope busy(busy_);
  return ComPtr<IStroke>(object->GetShaper()->Render(picture, object, time));
}

IPict* CTimeEditObject::GetTargetPictureAt(double time) {
  return TargetPicture(engine_.ChooseInkTargetLayer(), time).Detach();
}

// Null means there is no active object or that it has no extent at this time, so a caller can tell
// that apart from a frame without the object.
IPict* CTimeEditObject::GetObjectPictureAt(double time) {
  IObjectInstance* object = engine_.GetActiveObject();
  if (!object) return nullptr;
  ComPtr<IExtent> extent(object->GetShaper()->GetExtent(object, time));
  return extent ? GetFrameAt(time) : nullptr;
}

// Answers a complete picture: unlike GetFrameInto, a miss renders and finishes the stroke before
// returning. Without an active object the plain target picture is what gets cached.
IPict* CTimeEditObject::GetFrameAt(double time) {
  IAviLayer* target = engine_.ChooseInkTargetLayer();
  if (busy_) return TargetPicture(target, time).Detach();
  const std::int16_t number = target->GetNumber();
  IMovieDocument* document = engine_.GetDocument();
  if (ComPtr<IPict> cached = cache_.Find(time, number)) {
    if (IViewUpdateNotifier* notifier = NotifierOf(document)) notifier->ShowCachedFrame(document, time);
    return CloneOf(cached).Detach();
  }
  ComPtr<IPict> picture = TargetPicture(target, time);
  if (engine_.GetActiveObject()) {
    // The object is drawn into this picture and the result cached here: the
    // reader's own copy of the frame goes first, so the drawing need not
    // copy the frame to keep it.
    target->GetFrameReader()->DropCachedFrame(time, time);
    if (ComPtr<IStroke> stroke = RenderObject(picture, time)) FinishNow(*stroke);
  }
  // The cache keeps the drawn picture and the caller gets a clone, as on a hit.
  cache_.Store(picture, time, number, true);
  return CloneOf(picture).Detach();
}

void CTimeEditObject::SetCachedFrame(IPict* picture, double time) {
  if (busy_) return;
  // Filed under the number of the layer that is the ink target now, so a lookup made for another
  // target layer asks under a different number.
  cache_.Store(CloneOf(picture), time, engine_.ChooseInkTargetLayer()->GetNumber(), false);
}

// A hit is returned at once if there is no notifier or it doesn't have the frame. Otherwise, and
// after a miss, an active object is rendered here unless the notifier accepts the request for the
// frame.
IPict* CTimeEditObject::GetFrameInto(double time, IPict*) {
  IAviLayer* target = engine_.ChooseInkTargetLayer();
  if (busy_) return TargetPicture(target, time).Detach();
  const std::int16_t number = target->GetNumber();
  IMovieDocument* document = engine_.GetDocument();
  IViewUpdateNotifier* notifier = NotifierOf(document);
  const bool has_object = engine_.GetActiveObject() != nullptr;
  ComPtr<IPict> picture = cache_.Find(time, number);
  if (!picture) {
    picture = TargetPicture(target, time);
    // Stored before the object is drawn, so that the Replace below has an entry to take over.
    cache_.Store(picture, time, number, !has_object);
  } else if (!notifier || !notifier->HasFrame(document, time)) {
    return CloneOf(picture).Detach();
  }
  if (has_object && !(notifier && notifier->RequestFrame(document, time))) {
    // Drawn into a copy that then takes the cached picture's place, so the
    // clones already handed out keep what they showed.
    ComPtr<IPict> drawn = CloneOf(picture);
    ComPtr<IStroke> stroke = RenderObject(drawn, time);
    // Done before the stroke is finished or handed on, so the cache already holds the very picture
    // the stroke was started on.
    cache_.Replace(time, number, drawn);
    picture = std::move(drawn);
    if (stroke) {
      if (notifier) {
        notifier->TakeRender(document, time, stroke);
      } else {
        FinishNow(*stroke);
      }
    }
  }
  return CloneOf(picture).Detach();
}

// A null list means the action keeps no undo, and nothing is recorded. The new call goes to the
// head, in front of those added earlier, and the word is narrowed to 16 bits.
template <class Call>
void CTimeEditObject::AddCall(IInterfaceList* call_list, double first, double second, std::int32_t word) {
  if (!call_list) return;
  ComPtr<Call> call(NewComObject<Call>());
  call->Init(this, first, second, static_cast<std::int16_t>(word));
  call_list->AddHead(static_cast<IUndoCall*>(call.get()));
  call_list->SetFlag();
}

// Both from and last are start times of removed frames, so the cut is one frame longer than their
// difference: with frames of 0.1, removing 0.2 to 0.4 cuts 0.3.
void CTimeEditObject::FramesRemoved(double from, double last, IInterfaceList* call_list) {
  IMovieDocument* document = engine_.GetDocument();
  const double d = engine_.GetFrameDuration();
  const double cut = last - from + d;
  cache_.RemoveRangeAndClose(from, last, d);
  if (IViewUpdateNotifier* notifier = NotifierOf(document)) notifier->ShiftFrames(document, from, -cut);
  // The engine's length is already the length after the cut.
  const double length = engine_.GetMovieLength();
  const double last_frame = engine_.SnapTime(length - d);
  IMovieViewSite* active = document ? document->GetActiveViewSite() : nullptr;
  for (IMovieViewSite* view : Views()) {
    // The active view's time is left alone. Others past the cut move back with their frame: in the
    // example a movie of 1.0 becomes 0.7 and a view at 0.8 goes to 0.5. A view inside the cut
    // stays where it is unless that is now past the last frame, as when 0.7 to 0.9 goes and a view
    // at 0.8 lands on 0.6.
    if (view != active) {
      const double t = view->GetCurrentTime();
      if (t > last + kEps) {
        view->SetCurrentTime(engine_.SnapTime(t - cut));
      } else if (t > last_frame + kEps) {
        view->SetCurrentTime(last_frame);
      }
    }
    // Reads the time again, since the view may just have been moved.
    if (view->GetCurrentTime() >= from - kEps) view->RedrawFrames(nullptr, from, length - d);
  }
  if (IThumbnailClient* thumbnails = engine_.GetThumbnailClient()) thumbnails->Remove(from, last, cut);
  if (document) document->UpdateAllViews(nullptr, 0, nullptr);
  if (ITimeBar* bar = TimeBarOf(document)) {
    bar->Update();
    // Passes the old length, 0.7 + 0.3 in the example, so that the stretch that vanished at the
    // end counts as changed too.
    bar->OnFramesChanged(length + cut, from, &engine_);
  }
  AddCall<CFramesInsertedCall>(call_list, from, last, 1);
}

// The run from at to last is inserted count times: with frames of 0.1, 0.2 to 0.3 twice adds 0.4.
void CTimeEditObject::FramesInserted(double at, double last, IInterfaceList* call_list, std::int16_t count) {
  IMovieDocument* document = engine_.GetDocument();
  const double d = engine_.GetFrameDuration();
  const double added = (last - at + d) * count;
  if (IViewUpdateNotifier* notifier = NotifierOf(document)) notifier->ShiftFrames(document, at, added);
  const double length = engine_.GetMovieLength();
  IMovieViewSite* active = document ? document->GetActiveViewSite() : nullptr;
  for (IMovieViewSite* view : Views()) {
    const double t = view->GetCurrentTime();
    // Views before the insertion keep both time and picture. One standing exactly at the insertion
    // moves along with its frame, unless it is the active view.
    if (t < at - kEps) continue;
    view->RedrawFrames(nullptr, at, length - d);
    if (view != active) view->SetCurrentTime(engine_.SnapTime(t + added));
  }
  cache_.Shift(at, added);
  if (IThumbnailClient* thumbnails = engine_.GetThumbnailClient()) thumbnails->Insert(at, added);
  if (document) document->UpdateAllViews(nullptr, 0, nullptr);
  if (ITimeBar* bar = TimeBarOf(document)) {
    bar->Update();
    bar->OnFramesChanged(length, at, &engine_);
  }
  // The undo range names the start of the last new frame: 0.2 + 0.4 - 0.1 = 0.5 in the example,
  // which FramesRemoved turns back into a cut of 0.4.
  AddCall<CFramesRemovedCall>(call_list, at, at + added - d, count);
}

// A track with keys also clears the cache and redraws the views through KeysChanged; without keys,
// just the thumbnails, the time bar and the undo list are told. Note that the time bar takes the
// later time first.
void CTimeEditObject::FramesChanged(IKeyTrack* track, double t0, double t1, IInterfaceList* call_list) {
  if (track && track->GetKeyCount() > 0) KeysChanged(track);
  if (IThumbnailClient* thumbnails = engine_.GetThumbnailClient()) thumbnails->Drop(t0, t1);
  if (ITimeBar* bar = TimeBarOf(engine_.GetDocument())) bar->OnFramesChanged(t1, t0, &engine_);
  AddCall<CUndoCall>(call_list, t0, t1, 0);
}

// The cache loses just the keyed times, while the notifier forgets the whole span, lengthened by
// one frame so that the last key's frame is covered: keys at 0.2 and 0.5 with frames of 0.1 give
// 0.2 to 0.6. An empty track has no first or last key, hence the early return.
void CTimeEditObject::KeysChanged(IKeyTrack* track) {
  if (!track || track->GetKeyCount() == 0) return;
  IMovieDocument* document = engine_.GetDocument();
  const double first = track->GetFirstKeyTime();
  const double last = track->GetLastKeyTime();
  if (IViewUpdateNotifier* notifier = NotifierOf(document))
    notifier->ForgetFrames(document, first, last + engine_.GetFrameDuration());
  cache_.RemoveAtTimes(track->GetKeyTimes());
  for (IMovieViewSite* view : Views()) view->RedrawFrames(track, first, last);
}

// Clears the whole range whether or not it holds keys, and records no undo. The views come last,
// so a repaint they start can't find the old pictures.
void CTimeEditObject::DropCachedFrame(double from, double to) {
  IMovieDocument* document = engine_.GetDocument();
  if (IViewUpdateNotifier* notifier = NotifierOf(document))
    notifier->ForgetFrames(document, from, to + engine_.GetFrameDuration());
  cache_.RemoveInRange(from, to);
  if (IThumbnailClient* thumbnails = engine_.GetThumbnailClient()) thumbnails->Drop(from, to);
  if (ITimeBar* bar = TimeBarOf(document)) bar->OnFramesChanged(to, from, &engine_);
  for (IMovieViewSite* view : Views()) view->RedrawFrames(nullptr, from, to);
}

void CTimeEditObject::SetKeyTimes(const double* times, std::int16_t count) {
  // Null times or a count of zero or less give an empty list. The layers' readers below get the
  // arguments as they came.
  cache_.SetViewedTimes(std::vector<double>(times, times + (times && count > 0 ? count : 0)));
  for (IAviLayer* layer : {engine_.GetImageLayer(), engine_.GetMaskLayer(), engine_.GetSelectionLayer()})
    if (ITimeEdit* reader = layer ? layer->GetFrameReader() : nullptr) reader->SetKeyTimes(times, count);
}

}  // namespace mosaro
