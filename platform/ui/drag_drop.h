#pragma once
// Drag and drop in the MIME form of the clipboard (clipboard.h). Effects and
// key states are the platform's numbers, which the view code compares with.

#include <QPoint>
#include <memory>

#include "core/interfaces/clipboard.h"

class QWidget;

namespace mosaro::ui {

enum DropEffect : int { kDropNone = 0, kDropCopy = 1, kDropMove = 2 };
enum KeyState : int { kMkLButton = 1, kMkRButton = 2, kMkShift = 4, kMkControl = 8, kMkMButton = 16, kMkAlt = 32 };

// A window's part in drags over it. Points are client pixels; answers are
// the effect the drop would have (kDropNone refuses).
class DropTarget {
 public:
  virtual ~DropTarget() = default;
  virtual int OnDragEnter(const DataObject& data, int key_state, QPoint point) = 0;
  virtual int OnDragOver(const DataObject& data, int key_state, QPoint point) = 0;
  virtual void OnDragLeave() = 0;
  // True when the data were taken.
  virtual bool OnDrop(const DataObject& data, int effect, QPoint point) = 0;
};

// Makes `window` accept drops and hands its drag events to `target`, which
// must outlive the window's drags.
void RegisterDropTarget(QWidget* window, DropTarget* target);

// Runs a drag of `offer` from `source` until it ends; the effect the target
// chose (kDropNone when it was refused or cancelled). While it runs, readers
// of the dragged data see it as coming from this process.
int DoDragDrop(QWidget* source, DataOffer offer, int allowed_effects);

}  // namespace mosaro::ui
