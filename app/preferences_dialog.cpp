/*
 * Runs the preferences dialog on a copy of the current choices and hands that copy to the
 * application only after OK. DoDataExchange is the one place where values move between the
 * controls and choices_, in whichever direction the exchange object is set to. OnInitDialog adds
 * what the exchange does not cover: the position, the sliders, the status lines and the handle
 * pictures. The undo totals are read before the dialog opens, so its status lines show a snapshot
 * and do not follow later changes.
 */
#include "app/preferences_dialog.h"

#include <QAbstractButton>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

#include "app/wisp_app.h"
#include "platform/ui/document.h"
#include "platform/ui/frames.h"
#include "core/exception_reporter.h"
#include "platform/movie/sample_source.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog_builder.h"
#include "resources/pictures.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"
#include "views/main_frame.h"

namespace mosaro {
namespace {

constexpr const char* kTemplate = "305";
constexpr int kIncludeSound = 1516, kLoadMovies = 1517, kKeyColor = 1536;
constexpr int kDragEdit = 1518, kDragSlider = 1519, kAntialiasEdit = 1520, kAntialiasSlider = 1521;
constexpr int kAbsolute = 1522, kRelative = 1523;
constexpr int kMemoryEdit = 1524, kDiskEdit = 1525;
// The three handle sizes use consecutive ids in each of these groups. OnInitDialog counts on that:
// for i = 1 it pairs picture 1531 with radio button 1528 and bitmap 26573.
constexpr int kHandleSmall = 1527, kHandlePictureSmall = 1530, kHandleBitmapSmall = 26572;
constexpr int kDiskLine = 1543, kMemoryLine = 1544;
constexpr unsigned kMemoryUse = 61365, kMemoryUnknown = 61366, kDiskUse = 61367;

// Refuses a saved value outside its range, as the number edits do.
void CheckRange(ui::DataExchange& dx, int id, long long value, long long low, long long high) {
  // Both ends of the range are allowed. Nothing is checked while the controls are being filled, so
  // a stored value outside the range can still be shown.
  if (!dx.Saving() || (value >= low && value <= high)) return;
  // The longest result fits: 25 fixed characters, two numbers of up to 20 characters each and the
  // closing null make 66.
  char text[80];
  std::snprintf(text, sizeof text, "Enter a number from %lld to %lld.", low, high);
  dx.Fail(dx.Control(id), text);
}

// The value changes only when the control's number is in range.
void ExchangeNumber(ui::DataExchange& dx, int id, int& value, int low, int high) {
  int number = value;
  ui::DdxText(dx, id, number);
  CheckRange(dx, id, number, low, high);
  value = number;
}

void ExchangeNumber(ui::DataExchange& dx, int id, std::uint32_t& value, std::uint32_t low, std::uint32_t high) {
  // The number stays signed until it has been checked. A typed -1 is then compared as -1 and falls
  // below low, where an unsigned value would have become 4294967295.
  int number = static_cast<int>(value);
  ui::DdxText(dx, id, number);
  CheckRange(dx, id, number, low, high);
  value = static_cast<std::uint32_t>(number);
}

}  // namespace

void OnPreferences(CWispApp& app) {
  std::uint64_t used_memory = 0;
  std::uint64_t used_disk = 0;
  app.Executor().GetUndoTotals(used_memory, used_disk);
  IMainFrame* frame = app.GetMainFrame();
  // Without a main frame the dialog simply has no parent.
  CPreferencesDialog dialog(CurrentPreferenceChoices(app.Preferences(), app.Executor()), used_memory, used_disk,
                            frame ? frame->Window() : nullptr);
  if (dialog.DoModal() == ui::kIdOkButton) app.ApplyPreferenceChoices(dialog.Choices());
}

// start_ keeps the choices as they were on opening, because choices_ is overwritten by the
// exchange while the upper limits still depend on the starting values.
CPreferencesDialog::CPreferencesDialog(const PreferenceChoices& start, std::uint64_t used_memory,
                                       std::uint64_t used_disk, QWidget* parent)
    : ui::Dialog(ProgramResources().Dialog(kTemplate), parent),
      choices_(start),
      start_(start),
      used_memory_(used_memory),
      used_disk_(used_disk),
      tops_(MachineUndoLimitTops()) {}

std::string CPreferencesDialog::MemoryLine(std::uint64_t used_bytes, const std::optional<MemoryFigures>& figures) {
  std::string text;
  if (!figures) {
    FormatMessageText(kMemoryUnknown, text, 100);
    return text;
  }
  // Pages become kilobytes, rounded down: 1000 pages of 4096 bytes give 4000.
  const unsigned long free_kb = static_cast<unsigned long>(figures->lockable_pages * figures->page_size / 1024);
  FormatMessageText(kMemoryUse, text, 100, static_cast<unsigned long>(used_bytes / 1024), free_kb);
  return text;
}

std::string CPreferencesDialog::DiskLine(std::uint64_t used_bytes, std::uint64_t free_bytes) {
  std::string text;
  // Free space is rounded to the nearest megabyte, while used space is cut down. 1,677,722 bytes,
  // about 1.6 MB, would read as 2 free but as 1 used.
  const int free_mb = static_cast<int>(static_cast<double>(free_bytes) / 1'048'576.0 + 0.5);
  FormatMessageText(kDiskUse, text, 100, static_cast<int>(used_bytes / 1'048'576), free_mb);
  return text;
}

// The slider gets its range and value before the signals are connected, so setting it up cannot
// rewrite the edit's text. Afterwards each control drives the other without a loop, because
// textEdited is emitted for the user's typing and not for setText. Text that is not a number
// leaves the slider where it is.
void CPreferencesDialog::LinkSlider(int edit_id, int slider_id, int low, int high) {
  auto* edit = qobject_cast<QLineEdit*>(Control(edit_id));
  auto* slider = qobject_cast<QScrollBar*>(Control(slider_id));
  if (!edit || !slider) return;
  slider->setRange(low, high);
  slider->setPageStep(1);
  slider->setValue(edit->text().toInt());
  connect(slider, &QScrollBar::valueChanged, edit, [edit](int value) { edit->setText(QString::number(value)); });
  connect(edit, &QLineEdit::textEdited, slider, [slider](const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok) slider->setValue(value);
  });
}

// The dialog goes where it was last closed (OK or Cancel alike).
CPreferencesDialog::~CPreferencesDialog() {
  // The dialog's own window still exists while this destructor body runs, so pos() can still be
  // asked. The main frame may be absent, and then nothing is remembered.
  if (views::CMainFrame* frame = views::CMainFrame::Get())
    frame->SetDialogPosition(views::kPreferencesDialogPosition, pos());
}

void CPreferencesDialog::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  views::CMainFrame* frame = views::CMainFrame::Get();
  const QPoint at = frame ? frame->GetDialogPosition(views::kPreferencesDialogPosition) : QPoint(-1, -1);
  // Only x is tested: a negative one, such as the (-1, -1) used when there is no frame, means that
  // the dialog is centred.
  if (at.x() < 0) {
    views::CenterWindowOnOwner(this);
  } else {
    move(at);
  }
  // LinkSlider starts each slider from its edit's text, so the edits must be filled before these
  // calls.
  LinkSlider(kDragEdit, kDragSlider, kMinDragThreshold, kMaxDragThreshold);
  LinkSlider(kAntialiasEdit, kAntialiasSlider, kMinAntialiasLevel, kMaxAntialiasLevel);
  if (QWidget* relative = Control(kRelative)) relative->setEnabled(false);
  ui::SetControlText(Control(kMemoryLine), MemoryLine(used_memory_, ReadMemoryFigures()));
  // The disk the undo history spills to, not the temporary folder's.
  ui::SetControlText(Control(kDiskLine), DiskLine(used_disk_, movie::SpillDiskFreeBytes()));
  // Each size's picture button shows its handle and chooses its size.
  for (int i = 0; i < 3; ++i) {
    auto* picture = qobject_cast<QAbstractButton*>(Control(kHandlePictureSmall + i));
    auto* radio = qobject_cast<QAbstractButton*>(Control(kHandleSmall + i));
    if (!picture || !radio) continue;
    picture->setIcon(Picture(PictureKind::kBitmap, kHandleBitmapSmall + i));
    connect(picture, &QAbstractButton::clicked, radio, [radio] { radio->setChecked(true); });
  }
}

void CPreferencesDialog::DoDataExchange(ui::DataExchange& dx) {
  PreferenceValues& v = choices_.values;
  ui::DdxCheck(dx, kIncludeSound, v.include_sound_in_cut_copy_paste);
  ui::DdxCheck(dx, kLoadMovies, v.load_movie_on_startup);
  ui::DdxCheck(dx, kKeyColor, v.show_key_color_dialog);
  ExchangeNumber(dx, kDragEdit, v.drag_threshold, kMinDragThreshold, kMaxDragThreshold);
  ExchangeNumber(dx, kAntialiasEdit, v.antialias_level, kMinAntialiasLevel, kMaxAntialiasLevel);
  // Macros are recorded in one form: Absolute is always the choice.
  int macro_form = 0;
  // The form read back goes into a local variable and is dropped.
  ui::DdxRadio(dx, kAbsolute, macro_form);
  // A limit set before beyond what the machine offers now stays choosable.
  ExchangeNumber(dx, kMemoryEdit, choices_.memory_kb, kMinMemoryUndoKb,
                 std::max({tops_.memory_kb, start_.memory_kb, kMinMemoryUndoKb}));
  // The bound uses start_ rather than choices_, so it does not move when the exchange writes a new
  // limit. With a machine top of 500 and a starting limit of 800, numbers up to 800 are accepted.
  // Including the minimum keeps the range from being empty when both are lower.
  ExchangeNumber(dx, kDiskEdit, choices_.disk_mb, kMinDiskUndoMb, std::max({tops_.disk_mb, start_.disk_mb, kMinDiskUndoMb}));
  ui::DdxRadio(dx, kHandleSmall, v.handle_size);
}

}  // namespace mosaro
