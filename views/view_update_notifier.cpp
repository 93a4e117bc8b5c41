/*
 * Queues movie frames that still need rendering and works them off in idle time, one step of one
 * stroke at a time. A request either may start at once or joins the queue; TakeRender attaches the
 * running stroke to its entry and makes that entry current. OnIdle steps the current stroke, and
 * when it is done SelectNext turns to the head of the queue, starting its render if need be.
 * Changed areas collect in the entry until ReportChange repaints the views that show its time. The
 * queue and the current entry share ownership, so an entry in use survives its removal from the
 * queue.
 */
#include "views/view_update_notifier.h"

#include <QWidget>
#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>

#include "core/com_object.h"
#include "core/exception_reporter.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/shaper.h"
#include "core/interfaces/time_edit.h"
#include "core/real_math.h"

namespace mosaro::views {
namespace {

constexpr double kEps = kRealTolerance;
constexpr std::uint32_t kRepaintInterval = 500;

// S_FALSE and its kin: low word 1, no severity and no facility bits.
bool IsDoneStatus(HRESULT status) {
  // A plain 0 means there is more to do, 1 means finished, and any failure also ends the stroke. A
  // status such as 0x00040001 has a facility bit set and so does not count as finished.
  const auto bits = static_cast<std::uint32_t>(status);
  return Failed(status) || ((bits & 0xFFFFu) == 1 && (bits & 0x800F0000u) == 0);
}

std::uint32_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A frame without a stroke is merely requested; with one, its render is under way. The document
// pointer holds no reference, so entries must be forgotten before their document goes.
struct PendingFrame {
  IMovieDocument* document = nullptr;
  double time = 0.0;
  ComPtr<IStroke> stroke;
  IntRect changed;
  std::uint32_t interval_start = 0;

  bool Matches(IMovieDocument* d, double t) const { return document == d && NearlyEqual(time, t, kEps); }
};

using Entry = std::shared_ptr<PendingFrame>;

class CViewUpdateNotifier : public CComObject<IViewUpdateNotifier> {
 public:
  explicit CViewUpdateNotifier(NotifierEnvironment environment) : env_(std::move(environment)) {
    if (!env_.clock) env_.clock = SteadyMs;
  }

  // False means that the frame may start now; true means that it is queued or already rendering
  // and the caller has to wait. Only a new entry calls Wake.
  bool RequestFrame(IMovieDocument* document, double time) override {
    const Entry match = Find(document, time);
    if (match && match->stroke) return true;
    if ((entries_.empty() || !entries_.front()->stroke) && MayStartNow(document, time)) return false;
    // A frame already waiting is not queued twice: every paint of it while
    // another stroke runs asks again.
    if (match) return true;
    auto entry = std::make_shared<PendingFrame>();
    entry->document = document;
    entry->time = time;
    entries_.push_back(std::move(entry));
    Wake();
    return true;
  }

  void ForgetFrames(IMovieDocument* document, double from, double to) override {
    RemoveIf([&](const PendingFrame& e) {
      return e.document == document && RealGreaterOrEqual(e.time, from, kEps) && RealLessOrEqual(e.time, to, kEps);
    });
  }

  void ShiftFrames(IMovieDocument* document, double from, double delta) override {
    if (NearlyEqual(delta, 0.0, kEps)) return;
    // Entries are dropped by their old times, so this has to come before the loop that changes
    // them.
    RemoveIf([&](const PendingFrame& e) {
      return e.document == document && !ExceedsBy(e.time, from, kEps) && delta < 0 &&
             ExceedsBy(e.time, from - delta, kEps);
    });
    for (const Entry& e : entries_) {
      if (e->document == document && !ExceedsBy(e->time, from, kEps)) e->time += delta;
    }
  }

  bool HasFrame(IMovieDocument* document, double time) override { return Find(document, time) != nullptr; }

  bool HasStroke(IMovieDocument* document, double time) override {
    const Entry e = Find(document, time);
    return e && e->stroke;
  }

  // Nothing waits on a frame shown from the cache.
  void ShowCachedFrame(IMovieDocument*, double) override {}

  void TakeRender(IMovieDocument* document, double time, IStroke* stroke) override {
    Entry entry = Find(document, time);
    if (entry) {
      if (!entry->stroke && stroke) {
        // Reset takes over a reference, so one is added first for the entry to own.
        stroke->AddRef();
        entry->stroke.Reset(stroke);
      }
    } else {
      entry = std::make_shared<PendingFrame>();
      entry->document = document;
      entry->time = time;
      if (stroke) {
        stroke->AddRef();
        entry->stroke.Reset(stroke);
      }
      // A render that was never queued goes to the front, ahead of frames that are still waiting.
      entries_.insert(entries_.begin(), entry);
    }
    const Entry previous = current_;
    current_ = entry;
    // The former current entry stays queued but may not be stepped for a while, so the area it has
    // collected is painted now.
    if (previous && previous != entry) ReportChange(*previous, nullptr, true);
    Wake();
  }

  void InvalidateTimes(IMovieDocument* document, double from, double to) override {
    constexpr double kWhole = std::numeric_limits<double>::max() / 2;
    if (from <= -kWhole && to >= kWhole) {
      // The document closes: its views may be gone already.
      ForgetFrames(document, from, to);
      return;
    }
    if (!document) return;
    for (IMovieViewSite* view : document->GetViewSites()) {
      const double t = view->GetCurrentTime();
      if (RealGreaterOrEqual(t, from, kEps) && RealLessOrEqual(t, to, kEps)) view->RedrawFrames(nullptr, from, to);
    }
  }

  // Returns 0 when nothing is queued, when the entry has no stroke, or when finishing throws. The
  // entry leaves the queue in each case, so a failing stroke is not tried again.
  std::int32_t FinishNow(IMovieDocument* document, double time) override {
    const Entry entry = Find(document, time);
    if (!entry) return 0;
    std::int32_t result = 0;
    if (entry->stroke) {
      try {
        IntRect changed;
        entry->stroke->Finish(&changed);
        ReportChange(*entry, &changed, true);
        result = entry->stroke->GetResult();
      } catch (...) {
        ReportException(std::current_exception());
      }
    }
    Remove(entry);
    return result;
  }

  // True asks for another idle call. An unfinished stroke gets a single step per call, which keeps
  // the program responsive; a finished or failed one is removed and the loop goes straight on to
  // the next.
  bool OnIdle() override {
    for (;;) {
      // A copy of the pointer, because a step or a repaint can lead back here and clear current_
      // while the entry is still in use.
      if (const Entry entry = current_) {
        bool done = true;
        try {
          IntRect changed;
          const HRESULT status = entry->stroke ? entry->stroke->Step(&changed) : S_FALSE;
          if (!IsDoneStatus(status)) {
            done = false;
            ReportChange(*entry, &changed, false);
          } else {
            ReportChange(*entry, nullptr, true);
          }
        } catch (...) {
          done = true;
          ReportException(std::current_exception());
        }
        if (!done) return true;
        Remove(entry);
      }
      if (!SelectNext()) return false;
    }
  }

 private:
  void Wake() const {
    if (env_.wake) env_.wake();
  }

  Entry Find(IMovieDocument* document, double time) const {
    for (const Entry& e : entries_) {
      if (e->Matches(document, time)) return e;
    }
    return nullptr;
  }

  void Remove(const Entry& entry) {
    if (current_ == entry) current_.reset();
    entries_.erase(std::remove(entries_.begin(), entries_.end(), entry), entries_.end());
  }

  template <class Predicate>
  void RemoveIf(Predicate predicate) {
    // current_ is tested apart from the queue; it would otherwise keep a removed frame alive and
    // have it stepped again.
    if (current_ && predicate(*current_)) current_.reset();
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return predicate(*e); }),
                   entries_.end());
  }

  // The order of the window views sets the priority. If the first view shows time 2, which is
  // queued, and the second shows 5, a request for 5 has to wait while one for 2 may start. When no
  // view decides, just the head of the queue may start.
  bool MayStartNow(IMovieDocument* document, double time) const {
    if (entries_.empty()) return true;
    if (env_.window_views) {
      for (IMovieViewSite* view : env_.window_views()) {
        if (!view) continue;
        IMovieDocument* shown = view->GetDocumentInterface();
        const double t = view->GetCurrentTime();
        if (shown == document && NearlyEqual(t, time, kEps)) return true;
        if (Find(shown, t)) return false;
      }
    }
    return entries_.front()->Matches(document, time);
  }

  // Makes the head current, starting a render for a head without a stroke
  // (the render comes back through TakeRender); heads no render could be
  // started for are dropped. False when the queue is empty.
  bool SelectNext() {
    while (!entries_.empty()) {
      const Entry head = entries_.front();
      if (head->stroke) {
        current_ = head;
        return true;
      }
      try {
        IEditEngine* engine = head->document ? head->document->GetEditEngine() : nullptr;
        ITimeEdit* frames = engine ? engine->GetTimeEdit() : nullptr;
        // The picture itself is discarded; the call is made for the render it sets off.
        if (frames) ComPtr<IPict> released(frames->GetFrameInto(head->time, nullptr));
      } catch (...) {
        ReportException(std::current_exception());
      }
      if (current_) return true;
      // The head may have received a stroke without staying current. It is taken up only if it is
      // still queued, since the call above can also have removed it.
      if (head->stroke && std::find(entries_.begin(), entries_.end(), head) != entries_.end()) {
        current_ = head;
        return true;
      }
      Remove(head);
    }
    return false;
  }

  // The one place that repaints (see the header for the pacing).
  void ReportChange(PendingFrame& entry, const IntRect* rect, bool force) {
    // Read before the union, as it marks the first change of a new interval. A change at 1000 ms
    // starts the interval, one at 1300 is only collected, and one at 1500 repaints the combined
    // area.
    const bool was_empty = entry.changed.IsEmpty();
    const std::uint32_t now = env_.clock();
    if (rect) entry.changed = UnionRect(entry.changed, *rect);
    if (!force) {
      if (was_empty) {
        entry.interval_start = now;
        return;
      }
      // Unsigned subtraction stays right when the 32-bit clock wraps: from 0xFFFFFF00 to
      // 0x00000100 is 512 ms.
      if (now - entry.interval_start < kRepaintInterval) return;
    }
    // Copied and cleared before painting, because repaint runs the paint code at once and may lead
    // to new changes for this entry.
    const IntRect changed = entry.changed;
    entry.changed = {};
    if (changed.IsEmpty() || !entry.document) return;
    for (IMovieViewSite* view : entry.document->GetViewSites()) {
      if (!NearlyEqual(view->GetCurrentTime(), entry.time, kEps)) continue;
      const IntPoint a = view->ImageToCanvas(changed.left, changed.top);
      const IntPoint b = view->ImageToCanvas(changed.right, changed.bottom);
      view->InvalidateCanvasRect({a.x, a.y, b.x, b.y});
      if (QWidget* window = view->GetWindowHandle()) window->repaint();
    }
  }

  NotifierEnvironment env_;
  std::vector<Entry> entries_;
  Entry current_;
};

}  // namespace

ComPtr<IViewUpdateNotifier> CreateViewUpdateNotifier(NotifierEnvironment environment) {
  return ComPtr<IViewUpdateNotifier>(NewComObject<CViewUpdateNotifier>(std::move(environment)));
}

}  // namespace mosaro::views
