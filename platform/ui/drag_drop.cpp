/*
 * Translates between Qt's drag events and the effect and key numbers a DropTarget works with.
 * RegisterDropTarget puts an event filter on a window; the filter turns enter, move, leave and
 * drop events into calls on the target and writes its answers back into the events. DoDragDrop
 * runs the sending side and keeps its data in g_dragging meanwhile, which is how the filter's
 * readers recognise a drag begun in this process.
 */
#include "platform/ui/drag_drop.h"

#include <QDrag>
#include <QDropEvent>
#include <QWidget>

#include "platform/ui/clipboard.h"

namespace mosaro::ui {
namespace {

int KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  int keys = 0;
  if (buttons & Qt::LeftButton) keys |= kMkLButton;
  if (buttons & Qt::RightButton) keys |= kMkRButton;
  if (buttons & Qt::MiddleButton) keys |= kMkMButton;
  if (mods & Qt::ShiftModifier) keys |= kMkShift;
  if (mods & Qt::ControlModifier) keys |= kMkControl;
  if (mods & Qt::AltModifier) keys |= kMkAlt;
  return keys;
}

// Move is tested first, so an effect with both bits, 1 | 2 = 3, gives MoveAction.
Qt::DropAction ActionOf(int effect) {
  if (effect & kDropMove) return Qt::MoveAction;
  if (effect & kDropCopy) return Qt::CopyAction;
  return Qt::IgnoreAction;
}

int EffectOf(Qt::DropAction action) {
  if (action == Qt::MoveAction) return kDropMove;
  if (action == Qt::CopyAction) return kDropCopy;
  return kDropNone;
}

// The drag now running from this process, if any.
const QMimeData* g_dragging = nullptr;

// The comparison is passed as a function, so it uses g_dragging as it stands when the function is
// called, not when the reader is made.
std::unique_ptr<DataObject> Reader(const QMimeData* data) {
  return ReadMimeData(data, [data] { return data && data == g_dragging; });
}

class DropFilter final : public QObject {
 public:
  DropFilter(QWidget* window, DropTarget* target) : QObject(window), target_(target) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto* e = static_cast<QDragMoveEvent*>(event);
        const auto data = Reader(e->mimeData());
        const int keys = KeyStateOf(e->buttons(), e->modifiers());
        const QPoint at = e->position().toPoint();
        const int effect = event->type() == QEvent::DragEnter ? target_->OnDragEnter(*data, keys, at)
                                                              : target_->OnDragOver(*data, keys, at);
        Accept(e, effect);
        return true;
      }
      case QEvent::DragLeave:
        target_->OnDragLeave();
        return true;
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const auto data = Reader(e->mimeData());
        const int effect = EffectOf(e->dropAction());
        if (target_->OnDrop(*data, effect, e->position().toPoint())) {
          e->setDropAction(ActionOf(effect));
          e->accept();
        } else {
          e->ignore();
        }
        return true;
      }
      default:
        return false;
    }
  }

 private:
  static void Accept(QDragMoveEvent* e, int effect) {
    if (effect == kDropNone) {
      e->ignore();
      return;
    }
    e->setDropAction(ActionOf(effect));
    e->accept();
  }

  DropTarget* target_;
};

}  // namespace

void RegisterDropTarget(QWidget* window, DropTarget* target) {
  window->setAcceptDrops(true);
  // The window is the filter's QObject parent and deletes it; the target is only pointed to.
  window->installEventFilter(new DropFilter(window, target));
}

int DoDragDrop(QWidget* source, DataOffer offer, int allowed_effects) {
  auto* drag = new QDrag(source);
  auto* data = new OfferMimeData(std::move(offer));
  drag->setMimeData(data);
  // Set before exec, because drops on this process's own windows are delivered while exec runs.
  // The former value is put back afterwards, so a drag nested in another does not lose the outer
  // one's mark.
  const QMimeData* outer = std::exchange(g_dragging, data);
  Qt::DropActions actions;
  if (allowed_effects & kDropCopy) actions |= Qt::CopyAction;
  if (allowed_effects & kDropMove) actions |= Qt::MoveAction;
  const Qt::DropAction result = drag->exec(actions, ActionOf(allowed_effects));
  g_dragging = outer;
  return EffectOf(result);
}

}  // namespace mosaro::ui
