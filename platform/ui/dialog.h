#pragma once
// A dialog built from a template: its size and controls come from the
// template's dialog units (for the template's font, or for base units the
// caller states). Buttons send their control id to OnCommand; id 1 (OK) and
// id 2 (Cancel) end a modal dialog with that id after OnOK / OnCancel.
// Escape and the close box count as Cancel. OnInitDialog runs once, before
// the dialog is first shown.

#include <QDialog>
#include <optional>

#include "platform/ui/dialog_builder.h"

namespace mosaro::ui {

class DataExchange;

inline constexpr int kIdOkButton = 1;
inline constexpr int kIdCancelButton = 2;

// Before a modal window comes up: a widget that holds the mouse (a view in
// the middle of a click) lets it go, else the window system would keep
// sending the clicks meant for the new window to that widget.
void ReleaseMouseForModal();

class Dialog : public QDialog {
 public:
  Dialog(const DialogTemplate& tmpl, QWidget* parent, std::optional<BaseUnits> base = std::nullopt);

  // Runs modally; the id it ended with (kIdCancelButton when closed).
  int DoModal();
  // Runs OnInitDialog now unless it ran already (a modeless dialog set up
  // before it is shown).
  void InitializeDialog();
  // Exchanges the data: true when every value was taken.
  bool UpdateData(bool save);
  QWidget* Control(int id) const { return FindControl(this, id); }
  BaseUnits Units() const { return base_; }

 protected:
  virtual void OnInitDialog();
  virtual void DoDataExchange(DataExchange& dx);
  // Saves the data and ends with id 1 when that succeeds.
  virtual void OnOK();
  virtual void OnCancel();
  // A button other than OK and Cancel; the base does nothing.
  virtual void OnCommand(int id);

  void showEvent(QShowEvent* event) override;
  void reject() override { OnCancel(); }

 private:
  void Command(int id);

  BaseUnits base_;
  bool initialized_ = false;
};

}  // namespace mosaro::ui
