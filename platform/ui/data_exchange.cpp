/*
 * Moves values between a dialog's controls and the caller's variables, in the direction fixed when
 * the DataExchange was made. The Ddx functions look up their control by id and raise
 * CResourceException when it is missing or, where a class is needed, of another class. Saving
 * assigns variables one at a time, so when a later field fails and Fail throws, the earlier ones
 * already hold their new values.
 */
#include "platform/ui/data_exchange.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <charconv>

#include "core/exceptions.h"
#include "core/ui_services.h"
#include "platform/ui/dialog_builder.h"

namespace mosaro::ui {
namespace {

template <class T>
T* As(const DataExchange& dx, int id) {
  QWidget* w = dx.Control(id);
  // qobject_cast gives null for another class, so a mismatch between dialog and code shows up here
  // with the id.
  T* t = qobject_cast<T*>(w);
  if (!t) throw CResourceException("control " + std::to_string(id) + " has the wrong class");
  return t;
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

template <class T>
void DdxNumber(DataExchange& dx, int id, T& value, const char* message) {
  QWidget* w = dx.Control(id);
  if (!dx.Saving()) {
    char buffer[64];
    // to_chars writes the shortest text that from_chars reads back as the same number, so a double
    // shown and saved untouched keeps its value.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    SetControlText(w, ec == std::errc() ? std::string(buffer, end) : std::string());
    return;
  }
  const std::string text = Trim(ControlText(w));
  T parsed{};
  // from_chars stops at the first character it cannot use, so the end check refuses "12x", and
  // "1.5" for an int. A number out of range sets ec, and a leading plus sign is not accepted.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) dx.Fail(w, message);
  // Fail does not return, so a refused text leaves value as it was.
  value = parsed;
}

}  // namespace

QWidget* DataExchange::Control(int id) const {
  QWidget* w = FindControl(dialog_, id);
  if (!w) throw CResourceException("dialog has no control " + std::to_string(id));
  return w;
}

void DataExchange::Fail(QWidget* control, const std::string& message) const {
  Ui().MessageBox(message, "", kMbOk | kMbIconExclamation);
  control->setFocus();
  throw CUserException();
}

void DdxText(DataExchange& dx, int id, std::string& value) {
  QWidget* w = dx.Control(id);
  if (dx.Saving()) {
    value = ControlText(w);
  } else {
    SetControlText(w, value);
  }
}

void DdxText(DataExchange& dx, int id, int& value) { DdxNumber(dx, id, value, "Please enter an integer."); }
void DdxText(DataExchange& dx, int id, double& value) { DdxNumber(dx, id, value, "Please enter a number."); }

void DdxCheck(DataExchange& dx, int id, int& value) {
  auto* box = As<QCheckBox>(dx, id);
  if (dx.Saving()) {
    value = box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0;
  } else {
    box->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
  }
}

void DdxRadio(DataExchange& dx, int first_id, int& value) {
  auto* first = As<QRadioButton>(dx, first_id);
  // The value is a position in the group's button list: the second button is 1. A button without a
  // group makes a list of its own.
  const QList<QAbstractButton*> buttons = first->group() ? first->group()->buttons() : QList<QAbstractButton*>{first};
  if (dx.Saving()) {
    value = -1;
    for (int i = 0; i < buttons.size(); ++i) {
      if (buttons[i]->isChecked()) value = i;
    }
    return;
  }
  QButtonGroup* group = first->group();
  if (group) group->setExclusive(false);  // lets "none" be shown
  // An index outside the list, such as -1, matches no button.
  for (int i = 0; i < buttons.size(); ++i) buttons[i]->setChecked(i == value);
  if (group) group->setExclusive(true);
}

void DdxCbIndex(DataExchange& dx, int id, int& index) {
  auto* combo = As<QComboBox>(dx, id);
  if (dx.Saving()) {
    index = combo->currentIndex();
  } else {
    combo->setCurrentIndex(index);
  }
}

void DdxLbIndex(DataExchange& dx, int id, int& index) {
  auto* list = As<QListWidget>(dx, id);
  if (dx.Saving()) {
    index = list->currentRow();
  } else {
    list->setCurrentRow(index);
  }
}

void DdxScroll(DataExchange& dx, int id, int& position) {
  auto* bar = As<QScrollBar>(dx, id);
  if (dx.Saving()) {
    position = bar->value();
  } else {
    bar->setValue(position);
  }
}

}  // namespace mosaro::ui
