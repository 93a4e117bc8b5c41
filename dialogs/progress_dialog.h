#pragma once
// The modeless "Working" dialog of long operations (template 105). The
// operation calls Update once per step: it redraws the bar (control 122),
// dispatches every waiting event (so windows repaint and Cancel works) and
// answers the state. The owner is disabled while the dialog exists; window
// timers do not fire while it pumps, and a quit that arrives then is kept for
// the main loop. The dialog is made hidden: the caller shows it after the
// first update.
//
// The bar: inside a one-pixel inset, the done part from the left to
// MulDiv(done, inset width, total) is red with the text in white, the rest
// white with the text in red; the text is "N%" (N = MulDiv(done, 100,
// total)) centred, or nothing without the percentage display.

#include <QPoint>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>

#include "core/ui_services.h"
#include "dialogs/modal_dialog_base.h"
#include "platform/ui/backing_window.h"
#include "platform/ui/qt_ui_services.h"

namespace mosaro::dialogs {

inline constexpr int kProgressBarId = 122;
inline constexpr int kProgressLineId = 173;

// The bar control: keeps what it shows, so a repaint draws it again.
class ProgressBar : public ui::BackingWindow {
  Q_OBJECT

 public:
  explicit ProgressBar(QWidget* parent = nullptr);
  void Show(int done, int total, const std::string& text);

 protected:
  void OnDraw(ui::DeviceContext& dc) override;

 private:
  void Draw(ui::DeviceContext& dc);

  int done_ = 0;
  int total_ = 1;
  std::string text_;
};

// The bar's text for done of total.
std::string ProgressText(int done, int total, bool show_percentage);

class ProgressDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  enum State { kRunning = 1, kCancelled = 2 };

  // Over `owner`; at `position` (top-left, screen) or centred on the owner.
  ProgressDialog(QWidget* owner, bool show_percentage, std::optional<QPoint> position);
  ~ProgressDialog() override;

  // Redraws, takes a caption and text line when given (set only when they
  // differ), then pumps. A total below 1 counts as 1.
  int Update(int done, int total, const std::string* caption = nullptr, const std::string* line = nullptr);
  int PumpMessages();

 protected:
  void OnCancel() override;

 private:
  QPointer<QWidget> owner_;
  bool show_percentage_;
  int state_ = kRunning;
};

// The dialog every operation uses: over `parent` with the percentage shown,
// at the position the main window keeps for it (x of -1000 or less: none,
// centred).
std::unique_ptr<ProgressDialog> OpenProgressDialog(QWidget* parent, QPoint remembered);

// UiServices over Qt whose progress windows are the "Working" dialog over
// the main window, and whose option prompts are the program's dialogs.
class DialogUiServices : public ui::QtUiServices {
 public:
  std::unique_ptr<ProgressReporter> CreateProgress() override;
  std::optional<int> ChooseOption(int template_id, int choice) override;
  // The "General Number Picker" over the main window.
  std::optional<std::int32_t> AskNumber(const NumberRequest& request, std::int32_t value) override;
  // Where the next progress dialog goes (x of -1000 or less: centred).
  void SetProgressPosition(QPoint position) { progress_position_ = position; }

 private:
  QPoint progress_position_{-1000, -1000};
};

}  // namespace mosaro::dialogs
