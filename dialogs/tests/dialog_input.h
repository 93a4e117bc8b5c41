#pragma once
// A user's input to the controls of a shown dialog, found by their ids.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include "platform/ui/dialog_builder.h"

namespace mosaro::dialogs::dialog_input {

// The dialog's control of the id as a T, or null.
template <typename T = QAbstractButton>
T* Item(QDialog& dialog, int id) {
  return qobject_cast<T*>(ui::FindControl(&dialog, id));
}

// A left click near the button's top-left corner, the modifiers held.
inline void Click(QDialog& dialog, int id, Qt::KeyboardModifiers modifiers = {}) {
  auto* button = Item(dialog, id);
  ASSERT_NE(button, nullptr) << id;
  QTest::mouseClick(button, Qt::LeftButton, modifiers, QPoint(4, 4));
}

// Types the text into the edit in place of what it shows, then Enter.
inline void Enter(QDialog& dialog, int id, const char* text) {
  auto* edit = Item<QLineEdit>(dialog, id);
  ASSERT_NE(edit, nullptr) << id;
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace mosaro::dialogs::dialog_input
