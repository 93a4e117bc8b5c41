#pragma once
// CreateViewUpdateNotifier: the application's one view-update notifier (see
// core/interfaces/view_update_notifier.h). Each entry of its queue is a
// (document, time) with the stroke rendering that frame, if any, and the
// image rectangle changed since the last repaint.
//
// Pacing: a report on an entry whose changed rectangle was empty starts an
// interval and repaints nothing; later reports repaint once 500 ms or more
// have passed since the interval began. A stroke that ends, a stroke that is
// finished on demand and a current entry that another stroke replaces
// repaint at once. A repaint covers the united rectangle, in every view of
// the document that shows the entry's time, and happens before the call
// returns; views at other times are not touched.
//
// Whether a render may start now: with an empty queue always; otherwise the
// movie windows are asked top first: a window whose active view shows the
// frame says yes, one showing another queued frame says no; without an
// answer, yes exactly when the queue's head is this frame. A frame already
// queued without a stroke is not queued twice.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/com_ptr.h"
#include "core/interfaces/view_update_notifier.h"

namespace mosaro {
class IMovieViewSite;
}

namespace mosaro::views {

struct NotifierEnvironment {
  // Milliseconds of a clock that never goes back (a steady clock when null).
  std::function<std::uint32_t()> clock;
  // The active views of the movie windows, topmost first; empty while no
  // movie view is active.
  std::function<std::vector<IMovieViewSite*>()> window_views;
  // Asks the application for idle passes: a render was queued or attached.
  std::function<void()> wake;
};

ComPtr<IViewUpdateNotifier> CreateViewUpdateNotifier(NotifierEnvironment environment = {});

}  // namespace mosaro::views
