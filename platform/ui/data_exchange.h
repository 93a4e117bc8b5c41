#pragma once
// Data exchange between a dialog's controls and the values of its code. One
// DoDataExchange function serves both directions: loading puts the values
// into the controls, saving reads them back. A value that does not parse
// shows a message through Ui(), puts the focus on the control and raises
// CUserException, which UpdateData turns into a false answer.

#include <string>

class QWidget;

namespace mosaro::ui {

class DataExchange {
 public:
  DataExchange(QWidget* dialog, bool saving) : dialog_(dialog), saving_(saving) {}
  bool Saving() const { return saving_; }
  // The control of that id; CResourceException when the dialog has none.
  QWidget* Control(int id) const;
  // Shows `message`, focuses the control and raises CUserException.
  [[noreturn]] void Fail(QWidget* control, const std::string& message) const;

 private:
  QWidget* dialog_;
  bool saving_;
};

// Edits, labels, buttons and combo boxes by their text.
void DdxText(DataExchange& dx, int id, std::string& value);
// Numbers in the C locale; surrounding blanks are allowed.
void DdxText(DataExchange& dx, int id, int& value);
void DdxText(DataExchange& dx, int id, double& value);
// Check boxes: 0, 1, or 2 for the third state.
void DdxCheck(DataExchange& dx, int id, int& value);
// The radio group starting at `first_id`: the index of the checked button,
// -1 for none.
void DdxRadio(DataExchange& dx, int first_id, int& value);
// Combo and list boxes: the selected index, -1 for none.
void DdxCbIndex(DataExchange& dx, int id, int& index);
void DdxLbIndex(DataExchange& dx, int id, int& index);
void DdxScroll(DataExchange& dx, int id, int& position);

}  // namespace mosaro::ui
