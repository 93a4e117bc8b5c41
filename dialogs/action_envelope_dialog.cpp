/*
 * Runs a modal editor for one curve, on working copies until OK. Opening puts the caller's curve
 * into the graph and a stored curve into each preset button; from then on clicks move curves
 * between graph and buttons, and a changed button is only marked as modified. OnOK is the one
 * place where results leave the dialog: marked presets go to the profile, then the graph's curve
 * goes into the caller's pointer. The button events record the modifier keys first, because
 * OnCommand, which runs on the click, decides by them.
 */
#include "dialogs/action_envelope_dialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "core/exception_reporter.h"
#include "core/interfaces/point_list.h"
#include "core/setting_value.h"
#include "palettes/control_colors.h"
#include "palettes/envelope_ctrl.h"
#include "platform/profile/profile.h"
#include "platform/ui/document.h"
#include "resources/program_resources.h"
#include "shapers/envelope_presets.h"
#include "views/drawing_utilities.h"
#include "views/main_frame.h"

namespace mosaro::dialogs {
namespace {

constexpr int kGridLines = 3;
// The glyph when the blank bitmap cannot be loaded.
constexpr QSize kBlankSize(32, 20);

// The caller's curve when it is one the graph can edit, else the straight line.
CEnvelopePointList StartingCurve(ISettingValue* envelope) {
  // A null value, one of another type and a point list that fails IsUsableEnvelope all end at
  // built-in preset 0, so the graph does not start from an unusable curve.
  CEnvelopePointList points;
  if (envelope && envelope->GetType() == SettingType::kPointList) points.FromPointList(*envelope->GetPointList());
  if (!IsUsableEnvelope(points)) points = BuiltInEnvelopePreset(0);
  return points;
}

}  // namespace

void ActionCenterButton::mouseReleaseEvent(QMouseEvent* event) {
  // Taken before the base class handles the release, since that is what emits the click, and
  // OnCommand reads ClickModifiers during it.
  modifiers_ = event->modifiers();
  CenterButton::mouseReleaseEvent(event);
}

void ActionCenterButton::keyReleaseEvent(QKeyEvent* event) {
  modifiers_ = event->modifiers();
  CenterButton::keyReleaseEvent(event);
}

QImage DrawEnvelopeGlyph(QImage blank, const CEnvelopePointList& points) {
  if (blank.isNull()) blank = QImage(kBlankSize, QImage::Format_RGB32);
  blank = blank.convertToFormat(QImage::Format_RGB32);
  const int w = blank.width(), h = blank.height();
  QPainter painter(&blank);
  const ui::ColorRef face = palettes::kButtonFace;
  painter.fillRect(QRect(0, 0, w - 1, h - 1), QColor(ui::RedOf(face), ui::GreenOf(face), ui::BlueOf(face)));
  painter.setPen(QPen(Qt::black, 1));
  QPoint last;
  for (int i = 0; i < points.GetCount(); ++i) {
    const CEnvelopePoint& p = points.GetAt(i);
    // Curve coordinates run from 0 to 1 with y upwards, pixels downwards. On a 32 by 20 glyph (0,
    // 0) lands on pixel (0, 19), (0.5, 0.5) on (16, 10) and (1, 1) on (31, 0); adding 0.5 makes
    // the cast round to the nearest pixel.
    const QPoint at(static_cast<int>(p.x * (w - 1) + 0.5), static_cast<int>((h - 1) - p.y * (h - 1) + 0.5));
    if (i > 0) painter.drawLine(last, at);
    last = at;
  }
  // The line's last pixel is drawn too.
  if (points.GetCount() > 0) painter.drawPoint(last);
  return blank;
}

ActionEnvelopeDialog::ActionEnvelopeDialog(Profile& profile, ComPtr<ISettingValue>* envelope, bool* changed,
                                           QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog("148"), parent),
      profile_(profile),
      envelope_(envelope),
      changed_(changed) {}

void ActionEnvelopeDialog::OnInitDialog() {
  graph_ = qobject_cast<palettes::EnvelopeGraph*>(Control(kEnvelopeGraphId));
  for (int i = 0; i < kEnvelopePresetCount; ++i)
    buttons_[static_cast<std::size_t>(i)] = qobject_cast<ActionCenterButton*>(Control(kFirstPresetButton + i));
  const bool complete = graph_ && std::all_of(buttons_.begin(), buttons_.end(), [](auto* b) { return b != nullptr; });
  if (!complete) {
    // Queued, so that the dialog is ended from the event loop and not from inside its own
    // initialisation. The base class's OnInitDialog is not run on this path.
    QMetaObject::invokeMethod(this, [this] { done(-1); }, Qt::QueuedConnection);
    return;
  }
  graph_->Attach(StartingCurve(envelope_ ? envelope_->get() : nullptr), false, kGridLines);
  views::CenterWindowOnOwner(this);
  ModalDialogBase::OnInitDialog();
  for (int i = 0; i < kEnvelopePresetCount; ++i) {
    buttons_[static_cast<std::size_t>(i)]->preset = LoadEnvelopePreset(profile_, i, false);
    DrawPresetButton(i);
  }
  if (views::CMainFrame* frame = views::CMainFrame::Get()) {
    // A negative coordinate leaves the dialog centred on its owner. The position slot is the one
    // the Brushes and Airbrushes dialogs use.
    const QPoint at = frame->GetDialogPosition(views::kBrushesDialogPosition);
    if (at.x() >= 0 && at.y() >= 0) move(at);
  }
}

void ActionEnvelopeDialog::DrawPresetButton(int index) {
  ActionCenterButton* button = buttons_[static_cast<std::size_t>(index)];
  const QImage glyph = DrawEnvelopeGlyph(ProgramResources().LoadBitmap("BBLANK"), button->preset);
  if (!button->AutoLoad(ProgramResources(), glyph)) button->BuildFaces(glyph, ui::kNoColor);
  button->update();
}

void ActionEnvelopeDialog::OnCommand(int id) {
  const int index = id - kFirstPresetButton;
  if (index < 0 || index >= kEnvelopePresetCount || !graph_) {
    ModalDialogBase::OnCommand(id);
    return;
  }
  ActionCenterButton* button = buttons_[static_cast<std::size_t>(index)];
  const Qt::KeyboardModifiers modifiers = button->ClickModifiers() | QGuiApplication::keyboardModifiers();
  // Shift wins when both keys are held: the graph is stored into the button. With Ctrl alone the
  // built-in curve enters the graph first, so the Points call below reads it back and both end up
  // equal. Either way the button is marked for OnOK, while a plain click leaves the preset
  // unmarked.
  if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) {
    if (!(modifiers & Qt::ShiftModifier)) graph_->Attach(BuiltInEnvelopePreset(index), false, kGridLines);
    button->preset = graph_->Points();
    button->modified = true;
    DrawPresetButton(index);
  } else {
    graph_->Attach(button->preset, false, kGridLines);
  }
}

void ActionEnvelopeDialog::OnOK() {
  for (int i = 0; i < kEnvelopePresetCount; ++i) {
    ActionCenterButton* button = buttons_[static_cast<std::size_t>(i)];
    // The null test matters when OnInitDialog found controls missing and left gaps in the array.
    if (button && button->modified) SaveEnvelopePreset(profile_, i, button->preset);
  }
  try {
    profile_.Save();
  } catch (...) {
    // The presets stay in the settings and are written at exit; the curve
    // itself still goes back to the caller.
    ReportException(std::current_exception());
  }
  if (graph_ && envelope_) {
    CPointListPtr points = graph_->Points().ToPointList();
    // The caller's pointer gets a newly created value, and the changed flag is set even if the
    // curve equals the one the dialog opened with.
    envelope_->Reset(CreatePointListValue(points));
    if (changed_) *changed_ = true;
  }
  ModalDialogBase::OnOK();
}

}  // namespace mosaro::dialogs
