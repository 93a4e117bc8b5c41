#include "platform/ui/list_on_demand_combo_box.h"

#include <QAbstractItemView>
#include <QEvent>

namespace mosaro::ui {

ListOnDemandComboBox::ListOnDemandComboBox(QWidget* parent) : QComboBox(parent) {}

QSize ListOnDemandComboBox::sizeHint() const {
  size_asked_ = true;
  return QComboBox::sizeHint();
}

QSize ListOnDemandComboBox::minimumSizeHint() const {
  size_asked_ = true;
  return QComboBox::minimumSizeHint();
}

void ListOnDemandComboBox::showPopup() {
  if (font_waiting_) {
    // What the combo box does at a font change: the list takes the font.
    font_waiting_ = false;
    QEvent font_change(QEvent::FontChange);
    QComboBox::changeEvent(&font_change);
  }
  dropped_once_ = true;
  QComboBox::showPopup();
}

bool ListOnDemandComboBox::IsDroppedDown() const { return dropped_once_ && view()->isVisible(); }

void ListOnDemandComboBox::changeEvent(QEvent* event) {
  // Before its size was asked, the box holds no size worked out with the
  // old font, so nothing but the list waits for the new one.
  if (event->type() == QEvent::FontChange && !size_asked_ && !dropped_once_) {
    font_waiting_ = true;
    QWidget::changeEvent(event);
    return;
  }
  if (event->type() == QEvent::FontChange) font_waiting_ = false;
  QComboBox::changeEvent(event);
}

}  // namespace mosaro::ui
