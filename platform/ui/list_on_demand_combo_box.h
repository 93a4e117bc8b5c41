#pragma once
// A combo box whose drop-down list is made when the list is first dropped
// down, not when the box is given a font. Qt's combo box makes its list (a
// pop-up window with a list view, its model's selection and scrollers) at
// every font change to hand the font on; a box whose font is set as it is
// built would otherwise hold a list it may never show. The font set before
// the box's size was first asked for reaches the list when it first drops
// down; later changes go to it at once, as usual.

#include <QComboBox>

namespace mosaro::ui {

class ListOnDemandComboBox : public QComboBox {
 public:
  explicit ListOnDemandComboBox(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  void showPopup() override;

  // Whether the list is dropped down; asks no list into being.
  bool IsDroppedDown() const;
  // Whether the list has been dropped down since the box was made.
  bool HasDroppedDown() const { return dropped_once_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  mutable bool size_asked_ = false;
  bool font_waiting_ = false;
  bool dropped_once_ = false;
};

}  // namespace mosaro::ui
