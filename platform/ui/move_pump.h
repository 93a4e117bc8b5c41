#pragma once
// The filtered input pump of a stroke: the mouse moves waiting for one window
// are taken out of the queue and handed over in order, nothing else of the
// input is dispatched meanwhile, and the first button or key event stops the
// collection: it stays queued, in order, with every input event after it.
// Window timers do not tick while the pump runs.

#include <functional>

class QPoint;
class QWidget;

namespace mosaro::ui {

// Runs the waiting events once; each mouse move for `window` goes to
// `take` (client coordinates) instead of the window. False when a button or
// key event stopped the collection (it is queued again, with all input after
// it, in order).
bool CollectQueuedMoves(QWidget* window, const std::function<void(const QPoint&)>& take);

}  // namespace mosaro::ui
