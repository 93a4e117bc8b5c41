/*
 * Edits brush records directly in the library, so the library and not the dialog holds the working
 * state; one BrushSetEditor per dialog does this through a table of control ids. Changes to the
 * selected record end in Store, which marks it modified, writes it back and redraws its button;
 * the Apply methods get there only when a value really differs. Attach has to succeed before Open,
 * which saves the records for a later Cancel and makes the first selection. When a dialog ends,
 * the records are written or restored first, and then the controls are disconnected from it.
 */
#include "dialogs/brushes_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "core/exceptions.h"
#include "dialogs/dialog_controls.h"
#include "model/brush_records.h"
#include "palettes/brush_pictures.h"
#include "palettes/control_colors.h"
#include "palettes/envelope_ctrl.h"
#include "palettes/number_combo.h"
#include "palettes/wheel_combo.h"
#include "palettes/wisp_wheel.h"
#include "platform/profile/profile.h"
#include "platform/ui/colorref.h"
#include "platform/ui/dialog_builder.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"
#include "platform/ui/document.h"
#include "views/main_frame.h"

namespace mosaro::dialogs {
namespace {

constexpr char kSection[] = "Dialog Variables";
constexpr char kSquareKey[] = "SquareBrush";
constexpr int kProfileGridLines = 3;
// Upper end of the angle wheel's range, and of the clamp in ApplyField.
constexpr int kAngleMaximum = 180;
// The built-in records a kind change takes: "Dot", "Line", "Block".
constexpr int kCircleDefault = 0, kLineDefault = 4, kRectangleDefault = 6;
// The glyph when the blank bitmap cannot be loaded.
constexpr QSize kBlankSize(32, 20);

QColor ColorOf(ui::ColorRef c) { return QColor(ui::RedOf(c), ui::GreenOf(c), ui::BlueOf(c)); }

// The values follow the field order of Ids: 1217 is the name, 1216 the size, 1228 the width, 1226
// the height, 1230 the Square box and 1231 the width's label. The Brushes dialog repeats some of
// these numbers in its own methods, so both places must change together.
const BrushSetEditor::Ids kBrushIds{1137, 1217, 1216, 1218, 159, 210, 1222, 1223, 1224, 1225,
                                    1228, 1229, 1226, 1227, 1230, 1231};
// The members not listed keep their default 0, which makes the editor skip the length, angle,
// width, height and Square controls.
const BrushSetEditor::Ids kAirbrushIds{1451, 1450, 1455, 1456, 1457, 1458};

// A press in the profile editor while the name or size field is being
// edited takes that field first.
bool TakeFieldBeforeProfile(BrushSetEditor& editor, QObject* watched, QEvent* event, int name_id, int size_id) {
  if (event->type() != QEvent::MouseButtonPress || watched != editor.Profile()) return false;
  // The focus is still in the field at this moment, because the filter sees the press before the
  // profile editor does.
  QWidget* focus = QApplication::focusWidget();
  const int id = focus ? ui::ControlIdOf(focus) : -1;
  if (id == name_id) editor.ApplyName();
  if (id == size_id) editor.ApplyField(size_id);
  // The press is not swallowed: both callers ignore this result and pass the event on to their
  // base class.
  return false;
}

// The field being typed into loses the focus, and so applies its text,
// before OK takes the records.
void TakeFocusedField(QDialog* dialog) {
  // Moving the focus makes a name field emit editingFinished, which runs ApplyName, so this has to
  // come before WriteOnOk and before StopEditing.
  if (QWidget* ok = ui::FindControl(dialog, ui::kIdOkButton)) ok->setFocus(Qt::OtherFocusReason);
}

// After OK or Cancel nothing the controls still report (a focus lost as the
// dialog goes) changes a record.
void StopEditing(QDialog* dialog) {
  // The editor's connections name the dialog as their context object, so disconnecting each child
  // from the dialog removes them, lambdas included.
  for (QObject* child : dialog->findChildren<QObject*>()) child->disconnect(dialog);
}

}  // namespace

// LibraryButton

LibraryButton::LibraryButton(QWidget* parent, int inset) : QPushButton(parent), inset_(inset) {}

void LibraryButton::SetSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

// Paints into an image of the button's own size, which paintEvent then copies to the screen. A
// held or selected button swaps the light and dark edges, so the same four lines read as raised or
// sunk.
QImage LibraryButton::Render() const {
  QImage face(size(), QImage::Format_RGB32);
  face.fill(ColorOf(palettes::kButtonFace));
  QPainter painter(&face);
  const bool sunk = isDown() || selected_;
  const QRect r = face.rect().adjusted(0, 0, -1, -1);
  const QColor light = ColorOf(palettes::kButtonHighlight), dark = ColorOf(palettes::kButtonShadow);
  painter.setPen(sunk ? dark : light);
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(sunk ? light : dark);
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
  // An inset of 2 leaves a 36 by 26 picture on a 40 by 30 button. A button too small for its
  // margins gets no picture, and a sunk one has its picture moved a pixel right and down.
  const QRect inner = face.rect().adjusted(inset_, inset_, -inset_, -inset_);
  const QImage picture = inner.isEmpty() ? QImage() : Picture(inner.size());
  if (!picture.isNull()) painter.drawImage(inner.topLeft() + (sunk ? QPoint(1, 1) : QPoint(0, 0)), picture);
  if (hasFocus()) {
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // drawRect with a one pixel pen reaches one pixel past the rectangle's width and height, so -3
    // on the far sides matches the 2 on the near ones.
    painter.drawRect(face.rect().adjusted(2, 2, -3, -3));
  }
  return face;
}

void LibraryButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, Render());
}

void LibraryButton::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool next = key == Qt::Key_Right || key == Qt::Key_Down;
  const bool previous = key == Qt::Key_Left || key == Qt::Key_Up;
  if (!next && !previous) {
    QPushButton::keyPressEvent(event);
    return;
  }
  std::vector<LibraryButton*> group;
  for (QObject* sibling : parentWidget()->children()) {
    auto* b = qobject_cast<LibraryButton*>(sibling);
    // Comparing meta objects keeps the group to the exact class, so other LibraryButton subclasses
    // under the same parent are not stepped to.
    if (b && b->metaObject() == metaObject()) group.push_back(b);
  }
  // children() gives no promise of control id order, and the arrows are meant to follow the ids.
  std::sort(group.begin(), group.end(),
            [](LibraryButton* a, LibraryButton* b) { return ui::ControlIdOf(a) < ui::ControlIdOf(b); });
  const auto at = std::find(group.begin(), group.end(), this);
  if (at == group.end()) return;
  const auto n = static_cast<std::ptrdiff_t>(group.size());
  // Adding n - 1 steps back without a negative remainder: among 8 buttons, Left on index 0 gives
  // (0 + 7) % 8 = 7, and Right on index 7 gives (7 + 1) % 8 = 0.
  const std::ptrdiff_t i = ((at - group.begin()) + (next ? 1 : n - 1)) % n;
  LibraryButton* target = group[static_cast<std::size_t>(i)];
  target->setFocus(Qt::TabFocusReason);
  target->click();
}

void LibraryButton::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // The base class would treat the second press as an ordinary one and click again on release.
    // The first click of the pair has already been delivered.
    emit doubleClicked();
    return;
  }
  QPushButton::mouseDoubleClickEvent(event);
}

// BrushButton

BrushButton::BrushButton(QWidget* parent)
    : RecordButton(parent, 2, [](const BrushRecord& brush, QSize size) {
        // The lambda must stay without captures, because RecordButton keeps its painter as a plain
        // function pointer.
        return palettes::RenderBrushImage(brush, palettes::kButtonFace, QRect(QPoint(0, 0), size));
      }) {}

void ChooseOnDoubleClick(QDialog& dialog, LibraryButton* button, std::function<void()> choose) {
  QObject::connect(button, &LibraryButton::doubleClicked, &dialog, [&dialog, choose = std::move(choose)] {
    choose();
    // The zero timer runs OK from the event loop, after the button's own mouse handler has
    // returned. With the dialog as context the call is dropped if the dialog is gone by then.
    QTimer::singleShot(0, &dialog, [&dialog] {
      if (auto* ok = qobject_cast<QAbstractButton*>(ui::FindControl(&dialog, ui::kIdOkButton))) ok->click();
    });
  });
}

// BrushNameEdit

BrushNameEdit::BrushNameEdit(QWidget* parent) : ParsedEdit(parent) {}

bool BrushNameEdit::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  if (key == Qt::Key_Return) {
    emit nameEntered();
    return true;
  }
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier; both pass true.
    PostNextControl(key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier));
    return true;
  }
  return key == Qt::Key_Escape;
}

bool BrushNameEdit::AcceptsCharacter(char32_t c) const { return c != U',' && c != U'\t'; }

QImage DrawProfileGlyph(QImage blank, const CEnvelopePointList& points) {
  if (blank.isNull()) blank = QImage(kBlankSize, QImage::Format_RGB32);
  blank = blank.convertToFormat(QImage::Format_RGB32);
  const int w = blank.width() - 1, h = blank.height() - 1;
  QPainter painter(&blank);
  painter.fillRect(QRect(1, 1, w - 1, h - 1), ColorOf(palettes::kButtonFace));
  painter.setPen(QPen(Qt::black, 1));
  // The rim (x = 0) at both edges, the centre (x = 1) in the middle.
  QPolygon left, right;
  // Each point is placed in the left half and mirrored into the right. On a 32 by 20 glyph w is 31
  // and h is 19: the rim point (0, 0) gives (0, 19) and (31, 19), the centre point (1, 1) gives
  // (16, 0) and (15, 0). Prepending reverses the right half, so the joined line runs from the left
  // rim over the centre to the right rim.
  for (int i = 0; i < points.GetCount(); ++i) {
    const CEnvelopePoint& p = points.GetAt(i);
    const int x = static_cast<int>(p.x * w * 0.5 + 0.5);
    const int y = static_cast<int>(h - p.y * h + 0.5);
    left << QPoint(x, y);
    right.prepend(QPoint(w - x, y));
  }
  painter.drawPolyline(left + right);
  return blank;
}

// BrushSetEditor

BrushSetEditor::BrushSetEditor(QDialog& dialog, IBrushLibrary& library, BrushSet set, Ids ids)
    : dialog_(dialog), library_(library), set_(set), ids_(ids) {}

// Id 0 stands for a control the dialog does not have and gives null, as does a missing control or
// one of another class; callers test for it.
palettes::NumberCombo* BrushSetEditor::Combo(int id) const {
  return id ? qobject_cast<palettes::NumberCombo*>(ui::FindControl(&dialog_, id)) : nullptr;
}

bool BrushSetEditor::Attach() {
  // An empty row means that a button is missing. A double click selects through the same Select as
  // a single one.
  buttons_ = FindLibraryRow<BrushButton>(dialog_, ids_.first_button, Count(), [this](int i) { Select(i, false); });
  if (buttons_.empty()) return false;
  name_ = qobject_cast<BrushNameEdit*>(ui::FindControl(&dialog_, ids_.name));
  profile_ = qobject_cast<palettes::EnvelopeCtrl*>(ui::FindControl(&dialog_, ids_.profile));
  if (!name_ || !profile_) return false;
  name_->SubclassEdit(ids_.name, &dialog_, palettes::kParsePrintable);
  name_->setMaxLength(64);
  QObject::connect(name_, &BrushNameEdit::nameEntered, &dialog_, [this] { ApplyName(); });
  // Enter may reach ApplyName through both signals; the second call finds the name unchanged and
  // does nothing.
  QObject::connect(name_, &QLineEdit::editingFinished, &dialog_, [this] { ApplyName(); });
  const std::pair<int, int> combos[] = {{ids_.size, ids_.size_slider},
                                        {ids_.length, ids_.length_slider},
                                        {ids_.width, ids_.width_slider},
                                        {ids_.height, ids_.height_slider}};
  for (const auto& [edit, slider] : combos) {
    // The Airbrushes dialog leaves these ids at 0, which is no failure, whereas an id that is
    // given must be found and attached.
    if (!edit) continue;
    palettes::NumberCombo* combo = Combo(edit);
    if (!combo || !combo->Attach(slider, &dialog_, kMinBrushExtent, kMaxBrushExtent, false)) return false;
    QObject::connect(combo, &palettes::NumberCombo::changed, &dialog_, [this](int id, int) { ApplyField(id); });
  }
  if (ids_.angle) {
    angle_ = qobject_cast<palettes::WheelCombo*>(ui::FindControl(&dialog_, ids_.angle));
    if (!angle_ || !angle_->Attach(ids_.angle_wheel, &dialog_, 0, kAngleMaximum, 0, palettes::kWheelAxis, false))
      return false;
    QObject::connect(angle_, &palettes::WheelCombo::changed, &dialog_, [this](int id, int) { ApplyField(id); });
  }
  // A built-in curve fills the graph until ShowValues attaches that of a round brush; a line or
  // rectangle selected first leaves it there.
  profile_->Attach(library_.LoadPreset(0, true), false, kProfileGridLines);
  QObject::connect(profile_, &palettes::EnvelopeCtrl::changed, &dialog_, [this](int code) {
    // Other codes are ignored, so the record is written when the editor reports a release and not
    // for every change it signals.
    if (code == palettes::kEnvelopeReleased) ApplyProfile();
  });
  for (int k = 0; k < IBrushLibrary::kPresetCount; ++k) {
    presets_[static_cast<std::size_t>(k)] = qobject_cast<ActionCenterButton*>(ui::FindControl(&dialog_, ids_.first_preset + k));
    if (!presets_[static_cast<std::size_t>(k)]) return false;
  }
  return true;
}

void BrushSetEditor::Open(int current) {
  saved_.clear();
  // Copied before the loop below clears the modified flags, so RestoreOnCancel has the records
  // exactly as they were at opening.
  for (int i = 0; i < Count(); ++i) saved_.push_back(library_.GetBrush(set_, i));
  for (int k = 0; k < IBrushLibrary::kPresetCount; ++k) {
    ActionCenterButton* preset = Preset(k);
    preset->preset = library_.LoadPreset(k, false);
    preset->modified = false;
    DrawPreset(k);
  }
  for (int i = 0; i < Count(); ++i) {
    BrushRecord record = library_.GetBrush(set_, i);
    // The flags start cleared so that those set at the end mark edits of this run. The button gets
    // the local copy, whose flag is already down.
    if (record.modified) {
      record.modified = false;
      library_.SetBrush(set_, i, record);
    }
    Button(i)->SetSelected(false);
    Button(i)->SetBrush(record);
  }
  // An index out of range is pulled in: with eight brushes, -1 selects 0 and 12 selects 7.
  Select(std::clamp(current, 0, Count() - 1), true);
}

int BrushSetEditor::Selected() const { return FirstSelected(buttons_); }

// Makes i the only selected button and loads its values into the controls. Choosing the selected
// button again does nothing unless forced, which ChangeKind needs because there the index stays
// the same while the record behind it is new.
void BrushSetEditor::Select(int i, bool forced) {
  if (i < 0 || i >= Count()) return;
  if (Button(i)->IsSelected() && !forced) return;
  // Set before ShowValues, which reads the record through Brush() and so through this index.
  selected_ = i;
  for (int j = 0; j < Count(); ++j) Button(j)->SetSelected(j == i);
  ShowValues();
}

// The record's two numbers change meaning with its kind: length and angle for a line, width and
// height for a rectangle, and for a circle the first is the size while the curve comes from the
// profile.
void BrushSetEditor::ShowValues() {
  const BrushRecord& brush = Brush();
  name_->setText(QString::fromStdString(brush.name));
  // Stays empty in the Airbrushes dialog, and calling an empty std::function would throw.
  if (show_page) show_page(brush.kind);
  switch (brush.kind) {
    case kBrushLine:
      if (palettes::NumberCombo* length = Combo(ids_.length)) length->SetValue(brush.first);
      if (angle_) angle_->SetValue(brush.second);
      break;
    case kBrushRectangle:
      if (palettes::NumberCombo* width = Combo(ids_.width)) width->SetValue(brush.first);
      if (palettes::NumberCombo* height = Combo(ids_.height)) height->SetValue(brush.second);
      break;
    case kBrushCircle:
      if (palettes::NumberCombo* size = Combo(ids_.size)) size->SetValue(brush.first);
      profile_->Attach(brush.profile, false, kProfileGridLines);
      profile_->repaint();
      break;
    default:
      break;
  }
}

// The common end of the record edits. It takes a copy, because Brush() gives only a const
// reference into the library, and the button is refreshed from what the library holds after the
// write.
void BrushSetEditor::Store(BrushRecord record) {
  record.modified = true;
  library_.SetBrush(set_, selected_, record);
  Button(selected_)->SetBrush(library_.GetBrush(set_, selected_));
  Button(selected_)->repaint();
}

void BrushSetEditor::ApplyName() {
  const std::string text = CleanBrushName(name_->text().toStdString());
  // A name with nothing left after cleaning is refused, and the field shows the old one again.
  if (text.empty()) {
    name_->setText(QString::fromStdString(Brush().name));
    return;
  }
  // Without this test, merely leaving the field would mark the brush as modified.
  if (text == Brush().name) return;
  BrushRecord record = Brush();
  record.name = text;
  Store(std::move(record));
}

bool BrushSetEditor::SquareTicked() const {
  auto* square = ids_.square ? qobject_cast<QAbstractButton*>(ui::FindControl(&dialog_, ids_.square)) : nullptr;
  return square && square->isChecked();
}

void BrushSetEditor::ApplyField(int id) {
  std::int32_t value = 0;
  if (angle_ && id == ids_.angle) {
    // Validate comes before GetValue so that the value read is the field's validated one; the
    // clamp then keeps it within the limits before it is narrowed to 16 bits.
    angle_->Validate();
    value = std::clamp(angle_->GetValue(), 0, kAngleMaximum);
  } else if (palettes::NumberCombo* combo = Combo(id)) {
    combo->Validate();
    value = std::clamp(combo->GetValue(), kMinBrushExtent, kMaxBrushExtent);
  } else {
    return;
  }
  const auto v = static_cast<std::int16_t>(value);
  BrushRecord record = Brush();
  // A field counts only for the kind it belongs to. The size field reporting while a line is
  // selected finds no target, and the record stays as it is.
  std::int16_t* target = nullptr;
  if (id == ids_.size && record.kind == kBrushCircle) target = &record.first;
  if (id == ids_.length && record.kind == kBrushLine) target = &record.first;
  if (id == ids_.angle && record.kind == kBrushLine) target = &record.second;
  if (id == ids_.width && record.kind == kBrushRectangle) target = &record.first;
  if (id == ids_.height && record.kind == kBrushRectangle) target = &record.second;
  if (!target || *target == v) return;
  *target = v;
  // With Square ticked the width follows the height: a 5 by 9 rectangle given the height 7 becomes
  // 7 by 7, stored as one change.
  if (id == ids_.height && SquareTicked()) {
    record.first = v;
    if (palettes::NumberCombo* width = Combo(ids_.width)) width->SetValue(v);
  }
  Store(std::move(record));
}

void BrushSetEditor::ApplyProfile() {
  BrushRecord record = Brush();
  // Lines and rectangles keep their records even when the graph changes, and an equal curve does
  // not set the modified flag.
  if (record.kind != kBrushCircle || record.profile == profile_->Points()) return;
  record.profile = profile_->Points();
  Store(std::move(record));
}

void BrushSetEditor::ChangeKind(std::int16_t kind) {
  if (Brush().kind == kind) return;
  const int built_in = kind == kBrushCircle ? kCircleDefault : kind == kBrushLine ? kLineDefault : kRectangleDefault;
  // The whole record is replaced, its name and sizes included, so switching to another kind and
  // back does not bring the old values back; only Cancel does.
  Store(DefaultBrush(built_in));
  Select(selected_, true);
}

void BrushSetEditor::OnSquare() {
  const bool square = SquareTicked();
  for (int id : {ids_.width, ids_.width_label}) {
    if (QWidget* w = id ? ui::FindControl(&dialog_, id) : nullptr) w->setEnabled(!square);
  }
  if (palettes::NumberCombo* width = Combo(ids_.width)) width->EnableWindow(!square);
  palettes::NumberCombo* height = Combo(ids_.height);
  BrushRecord record = Brush();
  // The tick enables or disables the width for whatever brush is selected, but only a rectangle's
  // record is changed. Unticking leaves the width at its last value.
  if (!square || !height || record.kind != kBrushRectangle) return;
  height->Validate();
  const auto v = static_cast<std::int16_t>(std::clamp(height->GetValue(), kMinBrushExtent, kMaxBrushExtent));
  if (record.first == v) return;
  record.first = v;
  if (palettes::NumberCombo* width = Combo(ids_.width)) width->SetValue(v);
  Store(std::move(record));
}

void BrushSetEditor::DrawPreset(int k) {
  ActionCenterButton* button = Preset(k);
  const QImage glyph = DrawProfileGlyph(ProgramResources().LoadBitmap("BBLANK"), button->preset);
  if (!button->AutoLoad(ProgramResources(), glyph)) button->BuildFaces(glyph, ui::kNoColor);
  button->update();
}

void BrushSetEditor::OnPreset(int k) {
  ActionCenterButton* button = Preset(k);
  const Qt::KeyboardModifiers modifiers = button->ClickModifiers();
  // Shift is tested first, so Shift+Ctrl stores the curve as Shift alone does. Only this branch
  // leaves the brush untouched.
  if (modifiers & Qt::ShiftModifier) {
    button->preset = profile_->Points();
  } else if (modifiers & Qt::ControlModifier) {
    button->preset = library_.LoadPreset(k, true);
    profile_->Attach(button->preset, false, kProfileGridLines);
    // ApplyProfile reads the curve from the graph, so it must follow Attach.
    ApplyProfile();
  } else {
    profile_->Attach(button->preset, false, kProfileGridLines);
    profile_->repaint();
    ApplyProfile();
    // Returns before the preset is marked, since using a preset does not change it and WriteOnOk
    // need not save it.
    return;
  }
  button->modified = true;
  DrawPreset(k);
  profile_->repaint();
}

bool BrushSetEditor::OnCommand(int id) {
  // The ranges leave out their upper end: four airbrush buttons from 1451 take 1451 to 1454, and
  // 1455 is already the size field.
  if (id >= ids_.first_button && id < ids_.first_button + Count()) {
    Select(id - ids_.first_button, false);
    return true;
  }
  if (id >= ids_.first_preset && id < ids_.first_preset + IBrushLibrary::kPresetCount) {
    OnPreset(id - ids_.first_preset);
    return true;
  }
  if (ids_.square && id == ids_.square) {
    OnSquare();
    return true;
  }
  return false;
}

void BrushSetEditor::WriteOnOk() {
  for (int k = 0; k < IBrushLibrary::kPresetCount; ++k) {
    // Presets stored during the run live only in their buttons until here, so Cancel drops them by
    // not saving.
    if (Preset(k)->modified) library_.SavePreset(k, Preset(k)->preset);
  }
  // Every record is written, changed or not.
  for (int i = 0; i < Count(); ++i) library_.SetBrush(set_, i, library_.GetBrush(set_, i));
}

void BrushSetEditor::RestoreOnCancel() {
  for (int i = 0; i < Count(); ++i) {
    // Relies on Open having filled saved_ with one record for each index of the set.
    if (!(library_.GetBrush(set_, i) == saved_[static_cast<std::size_t>(i)]))
      library_.SetBrush(set_, i, saved_[static_cast<std::size_t>(i)]);
  }
  library_.InvalidateBrushTip(nullptr);
}

// BrushesDialog

BrushesDialog::BrushesDialog(IBrushLibrary& library, Profile& profile, int current, QWidget* parent)
    : PagedDialog(ProgramResources().Dialog(ui::ResourceName(kBrushesTemplate)), parent),
      profile_(profile),
      current_(current),
      editor_(*this, library, BrushSet::kBrushes, kBrushIds) {
  SetHelpId(kBrushesTemplate);
}

// Runs after OK and Cancel alike, while the dialog's window still exists to be asked for its
// place.
BrushesDialog::~BrushesDialog() { RememberPlace(this, views::kBrushesDialogPosition); }

void BrushesDialog::OnInitDialog() {
  // Any missing control ends the opening with an exception, before Open would use the pointers
  // that Attach fills.
  if (!CreatePageHost({{0, kRoundCategoryButton, "BRUSHES_CIRCLE"},
                       {1, kLineCategoryButton, "BRUSHES_LINE"},
                       {2, kRectangleCategoryButton, "BRUSHES_RECTANGLE"}},
                      kPageAnchorId) ||
      !editor_.Attach())
    throw CResourceException("the Brushes dialog's controls are incomplete");
  // Must be set before Open, whose first selection already calls it to bring up the page of that
  // brush's kind.
  editor_.show_page = [this](std::int16_t kind) {
    ShowPage(kind == kBrushLine        ? kLineCategoryButton
             : kind == kBrushRectangle ? kRectangleCategoryButton
                                       : kRoundCategoryButton);
  };
  editor_.Profile()->installEventFilter(this);
  ModalDialogBase::OnInitDialog();
  editor_.Open(current_);
  if (auto* square = qobject_cast<QAbstractButton*>(Control(1230))) {
    // Without a stored entry the box starts unticked. Only the width field and its label are set
    // to match here; this step writes no record, so a brush whose sides differ keeps them.
    square->setChecked(profile_.GetInt(kSection, kSquareKey, 0) != 0);
    const bool on = square->isChecked();
    for (int id : {1228, 1231}) {
      if (QWidget* w = Control(id)) w->setEnabled(!on);
    }
  }
  PlaceDialog(this, views::kBrushesDialogPosition);
}

bool BrushesDialog::eventFilter(QObject* watched, QEvent* event) {
  TakeFieldBeforeProfile(editor_, watched, event, 1217, 1216);
  return PagedDialog::eventFilter(watched, event);
}

void BrushesDialog::OnDialogCommand(int id) {
  switch (id) {
    case kRoundCategoryButton:
      editor_.ChangeKind(kBrushCircle);
      return;
    case kLineCategoryButton:
      editor_.ChangeKind(kBrushLine);
      return;
    case kRectangleCategoryButton:
      editor_.ChangeKind(kBrushRectangle);
      return;
    default:
      // The editor is asked first, and commands it does not know go on to the base class.
      if (!editor_.OnCommand(id)) PagedDialog::OnDialogCommand(id);
  }
}

void BrushesDialog::OnOK() {
  // The order matters: the field being typed into is applied while its connections still work,
  // then the records are written, and the connections are cut last.
  TakeFocusedField(this);
  editor_.WriteOnOk();
  PagedDialog::OnOK();
  auto* square = qobject_cast<QAbstractButton*>(Control(1230));
  profile_.WriteInt(kSection, kSquareKey, square && square->isChecked() ? 1 : 0);
  StopEditing(this);
}

void BrushesDialog::OnCancel() {
  PagedDialog::OnCancel();
  // Restoring after the base class has handled Cancel also undoes an edit that a control applied
  // in the meantime.
  editor_.RestoreOnCancel();
  StopEditing(this);
}

// AirbrushesDialog

AirbrushesDialog::AirbrushesDialog(IBrushLibrary& library, int current, QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog(ui::ResourceName(kAirbrushesTemplate)), parent),
      current_(current),
      editor_(*this, library, BrushSet::kAirbrushes, kAirbrushIds) {
  SetHelpId(kAirbrushesTemplate);
}

AirbrushesDialog::~AirbrushesDialog() { RememberPlace(this, views::kBrushesDialogPosition); }

void AirbrushesDialog::OnInitDialog() {
  if (!editor_.Attach()) throw CResourceException("the Airbrushes dialog's controls are incomplete");
  // The filter lets eventFilter see presses on the profile graph before the graph does. It is
  // installed after Attach, which finds that control.
  editor_.Profile()->installEventFilter(this);
  ModalDialogBase::OnInitDialog();
  editor_.Open(current_);
  PlaceDialog(this, views::kBrushesDialogPosition);
}

bool AirbrushesDialog::eventFilter(QObject* watched, QEvent* event) {
  TakeFieldBeforeProfile(editor_, watched, event, 1450, 1455);
  return ModalDialogBase::eventFilter(watched, event);
}

void AirbrushesDialog::OnCommand(int id) {
  // Without category pages the editor gets each command directly, and the rest goes to the base
  // class.
  if (!editor_.OnCommand(id)) ModalDialogBase::OnCommand(id);
}

void AirbrushesDialog::OnOK() {
  // As in the Brushes dialog, the pending field is applied first and the controls are disconnected
  // last.
  TakeFocusedField(this);
  editor_.WriteOnOk();
  ModalDialogBase::OnOK();
  StopEditing(this);
}

void AirbrushesDialog::OnCancel() {
  ModalDialogBase::OnCancel();
  editor_.RestoreOnCancel();
  StopEditing(this);
}

std::optional<int> RunBrushesDialog(IBrushLibrary& library, Profile& profile, bool airbrush, int current) {
  if (airbrush) {
    AirbrushesDialog dialog(library, current);
    if (dialog.DoModal() != ui::kIdOkButton) return std::nullopt;
    // The index is read while the dialog still exists, because it comes from the selected state of
    // its buttons.
    return dialog.GetSelectedAirbrush();
  }
  BrushesDialog dialog(library, profile, current);
  if (dialog.DoModal() != ui::kIdOkButton) return std::nullopt;
  return dialog.GetSelectedBrush();
}

}  // namespace mosaro::dialogs
