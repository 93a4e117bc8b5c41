/*
 * Shows how far a long operation has got and lets the user stop it. The operation reports through
 * a ProgressReporter; DialogProgress hands each report to ProgressDialog::Update, which refreshes
 * the bar, dispatches waiting events and returns the state. A click on Cancel is handled inside
 * that pump and changes the state, so the very report that dispatched it already answers false.
 * DialogUiServices makes these reporters and also forwards option and number prompts to their
 * dialogs.
 */
#include "dialogs/progress_dialog.h"

#include "dialogs/number_picker_dialog.h"
#include "dialogs/prompt_dialogs.h"

#include <QCoreApplication>
#include <algorithm>

#include "core/mul_div.h"
#include "dialogs/dialog_controls.h"
#include "resources/program_resources.h"
#include "platform/ui/application.h"
#include "views/drawing_utilities.h"

namespace mosaro::dialogs {
namespace {
constexpr ui::ColorRef kRed = ui::Rgb(255, 0, 0);
constexpr ui::ColorRef kWhite = ui::Rgb(255, 255, 255);
constexpr ui::ColorRef kBlack = ui::Rgb(0, 0, 0);
}  // namespace

std::string ProgressText(int done, int total, bool show_percentage) {
  if (!show_percentage) return {};
  // The number is not clamped, unlike the bar: 12 of 10 reads "120%" over a full bar.
  return std::to_string(MulDiv(done, 100, total)) + "%";
}

ProgressBar::ProgressBar(QWidget* parent) : ui::BackingWindow(parent) {}

void ProgressBar::Show(int done, int total, const std::string& text) {
  done_ = done;
  total_ = total;
  text_ = text;
  // Drawn at once instead of waiting for a paint event. The black frame is left to OnDraw, since a
  // new step changes only the inside.
  Draw(*GetDC());
}

void ProgressBar::OnDraw(ui::DeviceContext& dc) {
  // The frame of the static control the bar sits in.
  dc.SelectPen({ui::Pen::kSolid, 1, kBlack});
  dc.SelectBrush(ui::Brush::Null());
  dc.Rectangle(QRect(0, 0, width(), height()));
  Draw(dc);
}

void ProgressBar::Draw(ui::DeviceContext& dc) {
  const QRect inside = QRect(0, 0, width(), height()).adjusted(1, 1, -1, -1);
  if (inside.isEmpty()) return;
  dc.SelectFont(font());
  const QSize extent = dc.GetTextExtent(text_);
  const QPoint at(inside.left() + (inside.width() - extent.width()) / 2,
                  inside.top() + (inside.height() - extent.height()) / 2);
  // Done beyond the total fills the bar and no more.
  const int split = inside.left() + std::clamp<int>(MulDiv(done_, inside.width(), total_), 0, inside.width());
  // With a width of 202 the inside runs from x = 1 for 200 pixels; 1 of 4 done puts split at 1 +
  // 50 = 51, so this part is 50 wide and the rest 150.
  const QRect done_part(inside.left(), inside.top(), split - inside.left(), inside.height());
  const QRect rest(split, inside.top(), inside.left() + inside.width() - split, inside.height());
  dc.SetBkColor(kRed);
  dc.SetTextColor(kWhite);
  // Both calls place the same text at the same point, each clipped to its own rectangle, so a
  // digit lying across the split changes colour exactly there. The opaque flag fills the
  // rectangles, so the old bar needs no erasing.
  dc.ExtTextOut(at, ui::kEtoOpaque | ui::kEtoClipped, done_part, text_);
  dc.SetBkColor(kWhite);
  dc.SetTextColor(kRed);
  dc.ExtTextOut(at, ui::kEtoOpaque | ui::kEtoClipped, rest, text_);
}

ProgressDialog::ProgressDialog(QWidget* owner, bool show_percentage, std::optional<QPoint> position)
    : ModalDialogBase(ProgramResources().Dialog("105"), owner), owner_(owner), show_percentage_(show_percentage) {
  setModal(false);
  if (position) {
    move(*position);
  } else {
    views::CenterWindowOnOwner(this);
  }
  // Keeps the user from working in the owner while Update dispatches events in the middle of an
  // operation.
  if (owner_) owner_->setEnabled(false);
  // A dialog is a window: it stays usable although its owner is disabled.
  setEnabled(true);
}

ProgressDialog::~ProgressDialog() {
  if (owner_) owner_->setEnabled(true);
}

int ProgressDialog::Update(int done, int total, const std::string* caption, const std::string* line) {
  // Keeps the divisor of both MulDiv calls, for the bar and for the percentage, from being zero.
  total = std::max(total, 1);
  if (caption && windowTitle().toStdString() != *caption) setWindowTitle(QString::fromStdString(*caption));
  if (line) {
    if (QWidget* text = Control(kProgressLineId); text && ui::ControlText(text) != *line)
      ui::SetControlText(text, *line);
  }
  if (auto* bar = qobject_cast<ProgressBar*>(Control(kProgressBarId)))
    bar->Show(done, total, ProgressText(done, total, show_percentage_));
  return PumpMessages();
}

int ProgressDialog::PumpMessages() {
  if (ui::Application* app = ui::Application::Instance()) {
    app->PumpMessages();
  } else {
    QCoreApplication::processEvents();
  }
  return state_;
}

// Only records the request: the dialog stays up until its holder destroys it, and the state never
// goes back to running.
void ProgressDialog::OnCancel() { state_ = kCancelled; }

std::unique_ptr<ProgressDialog> OpenProgressDialog(QWidget* parent, QPoint remembered) {
  std::optional<QPoint> position;
  // Only x decides, and moderately negative values count as real places, as on a screen left of
  // the main one: -500 is used, -1000 is not.
  if (remembered.x() > -1000) position = remembered;
  return std::make_unique<ProgressDialog>(parent, true, position);
}

namespace {

class DialogProgress final : public ProgressReporter {
 public:
  explicit DialogProgress(std::unique_ptr<ProgressDialog> dialog) : dialog_(std::move(dialog)) {}
  bool Update(int done, int total, const std::string* caption, const std::string* line) override {
    return dialog_->Update(done, total, caption, line) == ProgressDialog::kRunning;
  }
  void Show() override { dialog_->show(); }

 private:
  std::unique_ptr<ProgressDialog> dialog_;
};

}  // namespace

std::optional<int> DialogUiServices::ChooseOption(int template_id, int choice) {
  return RunOptionDialog(template_id, choice);
}

std::optional<std::int32_t> DialogUiServices::AskNumber(const NumberRequest& request, std::int32_t value) {
  // The value parameter is this call's own copy, so the caller's number stays as it was whatever
  // the picker does.
  if (!RunNumberPicker(ProgramResources().Strings(), request.caption_id, request.label_id, request.minimum,
                       request.maximum, request.help_id, value)) {
    return std::nullopt;
  }
  return value;
}

std::unique_ptr<ProgressReporter> DialogUiServices::CreateProgress() {
  return std::make_unique<DialogProgress>(OpenProgressDialog(MainWindow(), progress_position_));
}

}  // namespace mosaro::dialogs
