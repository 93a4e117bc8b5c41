/*
 * Chooses how a picture or a DIB is keyed: by a colour with a tolerance, by a palette index, or
 * not at all, with a preview of the result. values_ is the state in the middle: SaveControls fills
 * it from the controls, LoadControls writes it back, and UpdatePreview builds its filters from it.
 * A mouse pick writes to the edits first and reaches values_ and the preview when the button is
 * released. The source has to be set before the dialog runs, because the opening derives the
 * palette size, the mode and the preview's shape from it.
 */
#include "dialogs/key_color_dialog.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "core/exceptions.h"
#include "core/ui_services.h"
#include "palettes/number_combo.h"
#include "palettes/owner_drawn_buttons.h"
#include "palettes/parsed_edit.h"
#include "platform/imaging/filters.h"
#include "platform/picture/picture_ops.h"
#include "platform/picture/chroma_filter.h"
#include "platform/picture/dib_read_filter.h"
#include "platform/profile/profile.h"
#include "platform/ui/colorref.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/resource_set.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"

namespace mosaro::dialogs {
namespace {

constexpr char kSection[] = "Dialog Variables";
constexpr char kPickBitmap[] = "261";
// The checkerboard behind the keyed preview: 4 x 4 cells, black and white.
constexpr std::uint32_t kCheckerCell = 0x00040004;

// Gives null both for a missing control and for one of another class, so one test by the caller
// covers the two cases.
template <typename T>
T* ControlAs(QWidget* dialog, int id) {
  return qobject_cast<T*>(ui::FindControl(dialog, id));
}

// The filter's output as a premultiplied QImage, or a null image.
QImage ImageOf(VXFilterPtr filter) {
  if (!filter) return {};
  VXFilterPtr rgba = NEWVXFCONVERT(std::move(filter), CSRGB, kVxRgba);
  if (!rgba) return {};
  const VXIMG image(std::move(rgba));
  QImage out(image.GetSize().x, image.GetSize().y, QImage::Format_RGBA8888_Premultiplied);
  // Copied row by row, width * 4 bytes each, so the two images need not share the same distance
  // between rows.
  for (int y = 0; y < out.height(); ++y) std::copy_n(image.Row(y), out.width() * 4, out.scanLine(y));
  return out;
}

}  // namespace

// Tells which controls a mode uses. The initialisers are positional and must follow the member
// order of KeyControlStates. RGB and index mode differ in all but the last flag; any other mode
// gets the default state.
KeyControlStates KeyControlsForMode(std::int16_t mode) {
  switch (mode) {
    case kKeyRgb:
      return {true, true, true, true, false, true};
    case kKeyIndex:
      return {false, false, false, false, true, true};
    default:
      return {};
  }
}

// Fits the picture into the area with its proportions kept, centred along the side that is left
// over. In a 200 x 100 area a 100 x 100 picture becomes 100 x 100 with 50 free on the left; a 300
// x 100 picture becomes 200 x 67, moved down by 16.
QRect FitKeyPreview(QRect area, std::int32_t width, std::int32_t height) {
  const std::int32_t w = area.width();
  const std::int32_t h = area.height();
  // Without a size there are no proportions to keep, and the divisions below would divide by zero.
  if (width <= 0 || height <= 0) return area;
  // Compares the proportions by cross-multiplying, which avoids fractions. Adding half the divisor
  // before dividing rounds to the nearest pixel.
  if (width * h <= height * w) {
    const std::int32_t fitted = (width * h + height / 2) / height;
    return {area.left() + (w - fitted) / 2, area.top(), fitted, h};
  }
  const std::int32_t fitted = (height * w + width / 2) / width;
  return {area.left(), area.top() + (h - fitted) / 2, w, fitted};
}

// Scales a point in the preview to a picture pixel, rounding down: 50 pixels into a 200 wide area
// over a 400 wide picture gives 100, and the last position, 199, gives 398. The point must lie
// inside the area, since a negative offset would wrap in the unsigned arithmetic; the mouse
// handlers check this first.
QPoint KeyPickPixel(QRect area, QPoint at, std::int32_t width, std::int32_t height) {
  const auto px = static_cast<std::uint32_t>(at.x() - area.left()) * static_cast<std::uint32_t>(width) /
                  static_cast<std::uint32_t>(std::max(area.width(), 1));
  const auto py = static_cast<std::uint32_t>(at.y() - area.top()) * static_cast<std::uint32_t>(height) /
                  static_cast<std::uint32_t>(std::max(area.height(), 1));
  return {static_cast<int>(px), static_cast<int>(py)};
}

PickedColor PickDibPixel(const Dib& frame, std::int32_t palette_size, std::int32_t px, std::int32_t py) {
  // Turns the column into a byte offset: column 5 is at byte 15 with 24 bits per pixel and at byte
  // 5 with 8.
  const std::uint8_t* pixel = frame.Row(py) + ((px * frame.BitCount()) >> 3);
  if (palette_size > 0) {
    std::int32_t index = pixel[0];
    // An index past the palette falls back to entry 0, which keeps the lookup in bounds.
    if (index >= palette_size) index = 0;
    const RgbQuad& entry = frame.palette[static_cast<std::size_t>(index)];
    return {static_cast<std::int16_t>(index), entry.red, entry.green, entry.blue};
  }
  // Pixels without a palette are stored blue, green, red, so the bytes are taken in reverse; the
  // index is then 0.
  return {0, pixel[2], pixel[1], pixel[0]};
}

KeyColorPreview::KeyColorPreview(QWidget* parent) : QWidget(parent) {
  // The dialog takes the mouse: picks are in its coordinates.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KeyColorPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::black);
  // A one-pixel outline drawn by QPainter reaches one pixel beyond the rectangle's width and
  // height, so the rectangle is shrunk to keep the frame inside the widget. A null image leaves
  // just the frame.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (!image_.isNull()) painter.drawImage(DrawingArea(), image_);
}

KeyColorDialog::KeyColorDialog(Profile& profile, QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog("280"), parent), profile_(profile) {}

// Throws when the access cannot be opened, and picture_ is assigned only afterwards, so a failure
// leaves the earlier source in place.
void KeyColorDialog::SetPictureSource(IPict* picture) {
  ComPtr<IPictAccess> access;
  ThrowIfFailed(picture->OpenAccess(kPictAccessRgb, kPictAccessWrite, access.Out()));
  picture_ = std::move(access);
}

// A picture takes precedence over a DIB here, as in the other methods. With neither the size is 0,
// and UpdatePreview then returns without drawing.
std::int32_t KeyColorDialog::PictureWidth() const {
  if (picture_) return ComPtr<IPict>(picture_->GetPicture())->GetWidth();
  return dib_ ? dib_->Width() : 0;
}

std::int32_t KeyColorDialog::PictureHeight() const {
  if (picture_) return ComPtr<IPict>(picture_->GetPicture())->GetHeight();
  return dib_ ? dib_->Height() : 0;
}

// Moves the drawing area into dialog coordinates, because the preview lets the mouse through and
// the dialog gets the events. It is empty without a preview, so no press falls inside it.
QRect KeyColorDialog::PreviewArea() const {
  if (!preview_) return {};
  const QRect area = preview_->DrawingArea();
  return area.translated(preview_->pos());
}

void KeyColorDialog::OnInitDialog() {
  // Only a DIB shown without a picture can have a palette here. A size of 0 rules out index mode
  // throughout the dialog.
  palette_size_ = !picture_ && dib_ ? KeyPaletteSize(*dib_) : 0;
  index_edit_ = ControlAs<palettes::NumberParsedEdit>(this, kKeyIndexEdit);
  red_edit_ = ControlAs<palettes::NumberParsedEdit>(this, kKeyRedEdit);
  green_edit_ = ControlAs<palettes::NumberParsedEdit>(this, kKeyGreenEdit);
  blue_edit_ = ControlAs<palettes::NumberParsedEdit>(this, kKeyBlueEdit);
  swatch_ = ControlAs<palettes::ColorSwatchButton>(this, kKeySwatch);
  soft_edge_ = ControlAs<palettes::NumberCombo>(this, kKeySoftEdgeEdit);
  tolerance_ = ControlAs<palettes::NumberCombo>(this, kKeyToleranceEdit);
  preview_ = ControlAs<KeyColorPreview>(this, kKeyPreview);
  // The null tests come first, so Attach is called only when all the controls exist.
  if (!index_edit_ || !red_edit_ || !green_edit_ || !blue_edit_ || !swatch_ || !soft_edge_ || !tolerance_ ||
      !preview_ || !soft_edge_->Attach(kKeySoftEdgeSlider, this, 0, 20, false) ||
      !tolerance_->Attach(kKeyToleranceSlider, this, 0, 100, false)) {
    // Queued, so the dialog ends from the event loop and not in the middle of its own opening.
    QMetaObject::invokeMethod(this, [this] { done(-1); }, Qt::QueuedConnection);
    return;
  }
  // A palette of 256 allows 0 to 255; with no palette the range is 0 to 0 instead of ending at -1.
  index_edit_->SubclassEdit(kKeyIndexEdit, this, 0, std::max(palette_size_ - 1, 0));
  red_edit_->SubclassEdit(kKeyRedEdit, this, 0, 255);
  green_edit_->SubclassEdit(kKeyGreenEdit, this, 0, 255);
  blue_edit_->SubclassEdit(kKeyBlueEdit, this, 0, 255);
  ModalDialogBase::OnInitDialog();
  if (auto* button = ControlAs<palettes::PictureButton>(this, kKeyPictureButton)) {
    button->SetPicture(ProgramResources(), kPickBitmap, false);
  }

  values_.index = static_cast<std::int16_t>(profile_.GetInt(kSection, "KeyIndex", 0));
  values_.tolerance = static_cast<std::int16_t>(profile_.GetInt(kSection, "KeyTolerance", 5));
  values_.soft_edge = static_cast<std::int16_t>(profile_.GetInt(kSection, "KeySoftEdge", 0));
  show_result_ = profile_.GetInt(kSection, "KeyShowResult", 1) != 0;
  values_.red = static_cast<std::int16_t>(profile_.GetInt(kSection, "KeyRed", 0));
  values_.green = static_cast<std::int16_t>(profile_.GetInt(kSection, "KeyGreen", 0));
  values_.blue = static_cast<std::int16_t>(profile_.GetInt(kSection, "KeyBlue", 0));
  // The mode is not kept in the profile: it follows from the caller's default and the source, so
  // keying a DIB with a palette starts by index and everything else by colour.
  values_.mode = !keying_default_ ? kKeyNone : palette_size_ > 0 ? kKeyIndex : kKeyRgb;

  const QRect fitted = FitKeyPreview(preview_->DrawingArea().translated(preview_->pos()), PictureWidth(),
                                     PictureHeight());
  // One pixel more on each side makes room for the frame around the fitted picture.
  preview_->setGeometry(fitted.adjusted(-1, -1, 1, 1));
  if (palette_size_ == 0) {
    index_edit_->setEnabled(false);
    if (QWidget* radio = Control(kKeyIndexRadio)) radio->setEnabled(false);
  }
  // Loads the edits from values_, so it has to run before ShowSwatch, which reads its colour from
  // them.
  ApplyMode(values_.mode);
  ShowSwatch();
  for (auto* edit : {red_edit_, green_edit_, blue_edit_}) {
    // textEdited is emitted for typing and not when a program sets the text, so loading the
    // controls does not lead back into these handlers.
    connect(edit, &QLineEdit::textEdited, this, [this] { OnColorEdited(); });
    connect(edit, &palettes::NumberParsedEdit::enterAccepted, this, [this] { OnColorEdited(); });
  }
  connect(index_edit_, &QLineEdit::textEdited, this, [this] { OnIndexEdited(); });
  for (auto* combo : {tolerance_, soft_edge_}) {
    connect(combo, &palettes::NumberCombo::changed, this, [this] {
      SaveControls();
      UpdatePreview();
    });
  }
  views::CenterWindowOnOwner(this);
}

void KeyColorDialog::DoDataExchange(ui::DataExchange& dx) {
  // SaveControls and LoadControls use the edits without testing them, so an exchange before the
  // controls are looked up must stop here.
  if (!red_edit_) return;
  if (dx.Saving()) {
    SaveControls();
  } else {
    LoadControls();
  }
}

void KeyColorDialog::SaveControls() {
  values_.index = static_cast<std::int16_t>(index_edit_->GetValue());
  values_.red = static_cast<std::int16_t>(red_edit_->GetValue());
  values_.green = static_cast<std::int16_t>(green_edit_->GetValue());
  values_.blue = static_cast<std::int16_t>(blue_edit_->GetValue());
  values_.tolerance = static_cast<std::int16_t>(tolerance_->GetValue());
  values_.soft_edge = static_cast<std::int16_t>(soft_edge_->GetValue());
  if (auto* check = ControlAs<QAbstractButton>(this, kKeyShowResult)) show_result_ = check->isChecked();
  // The mode changes only when one of the three radios is found checked; otherwise the earlier
  // mode stays.
  for (auto [id, mode] : {std::pair{kKeyNoneRadio, kKeyNone}, {kKeyRgbRadio, kKeyRgb}, {kKeyIndexRadio, kKeyIndex}}) {
    if (auto* radio = ControlAs<QAbstractButton>(this, id); radio && radio->isChecked()) values_.mode = mode;
  }
}

void KeyColorDialog::LoadControls() {
  index_edit_->SetValue(values_.index);
  red_edit_->SetValue(values_.red);
  green_edit_->SetValue(values_.green);
  blue_edit_->SetValue(values_.blue);
  tolerance_->SetValue(values_.tolerance);
  soft_edge_->SetValue(values_.soft_edge);
  if (auto* check = ControlAs<QAbstractButton>(this, kKeyShowResult)) check->setChecked(show_result_);
  for (auto [id, mode] : {std::pair{kKeyNoneRadio, kKeyNone}, {kKeyRgbRadio, kKeyRgb}, {kKeyIndexRadio, kKeyIndex}}) {
    if (auto* radio = ControlAs<QAbstractButton>(this, id)) radio->setChecked(values_.mode == mode);
  }
}

void KeyColorDialog::EnableControls() {
  const KeyControlStates states = KeyControlsForMode(values_.mode);
  red_edit_->setEnabled(states.red);
  green_edit_->setEnabled(states.green);
  blue_edit_->setEnabled(states.blue);
  tolerance_->EnableWindow(states.tolerance);
  // Index mode alone is not enough: without a palette there is no entry to choose, so the edit
  // stays disabled.
  index_edit_->setEnabled(states.index && palette_size_ > 0);
  soft_edge_->EnableWindow(states.soft_edge);
}

// Loads the controls without saving them first. It relies on the edit and combo handlers, which
// save on each change, to have values_ up to date.
void KeyColorDialog::ApplyMode(std::int16_t mode) {
  values_.mode = mode;
  EnableControls();
  LoadControls();
  if (show_result_) UpdatePreview();
}

// Reads the edits and not values_, so the swatch follows the mouse during a pick, before the
// colour has been saved.
void KeyColorDialog::ShowSwatch() {
  swatch_->SetColor(ui::Rgb(red_edit_->GetValue(), green_edit_->GetValue(), blue_edit_->GetValue()));
  swatch_->update();
}

// Builds one filter chain for the case at hand: a keyed DIB, a picture with or without keying, or
// a plain DIB. When a keying step fails the source stays null, ImageOf then gives a null image and
// the preview shows only its frame.
void KeyColorDialog::UpdatePreview() {
  const std::int32_t w = PictureWidth();
  const std::int32_t h = PictureHeight();
  if (w <= 0 || h <= 0) return;
  const bool keyed = show_result_ && values_.mode != kKeyNone;
  VXFilterPtr source;
  ComPtr<IPict> picture(picture_ ? picture_->GetPicture() : nullptr);
  if (keyed && !picture) {
    if (!Succeeded(KeyFrameFilter(values_, dib_, &source))) source = nullptr;
  } else if (picture) {
    std::unique_ptr<VXFILTER> read;
    if (Succeeded(picture->CreateReadFilter(0, 0, w, h, 0, &read)) && keyed) {
      std::unique_ptr<VXFILTER> key_read;
      // Keying takes two readers over the same picture, because the chroma filter takes over both:
      // one supplies the pixels, the other, converted to 24-bit RGB, the colours to compare with
      // the key.
      if (Succeeded(picture->CreateReadFilter(0, 0, w, h, 0, &key_read))) {
        VXFilterPtr key_source = NEWVXFCONVERT(std::move(key_read), CSRGB, kVxRgb24);
        if (!key_source || !Succeeded(MAKECHROMAFILTER(std::move(read), std::move(key_source), values_.index,
                                                        values_.red, values_.green, values_.blue, values_.tolerance,
                                                        values_.soft_edge, &source))) {
          source = nullptr;
        }
      }
    } else {
      source = std::move(read);
    }
  } else if (dib_) {
    CreateDibReadFilter(dib_, 32, 0, 0, w, h, &source);
  }
  // The checkerboard is needed only where something can be transparent, after keying or in a
  // picture with alpha; a plain DIB is shown as it is.
  if (source && (keyed || (picture && picture->HasAlpha()))) {
    VXFilterPtr checker;
    if (Succeeded(CreateCheckerFilter(&checker, {0, 0}, w, h, kCheckerCell, PictColor{0, 0, 0, 255},
                                      PictColor{255, 255, 255, 255}))) {
      source = NEWVXFALPHACOMPOSITE(0, std::move(source), std::move(checker));
    }
  }
  Ui().BeginWaitCursor();
  preview_->SetImage(ImageOf(std::move(source)));
  Ui().EndWaitCursor();
  preview_->update();
}

// Writes the picked colour to the edits only, so values_ and the preview wait for the release. A
// failed read from the picture leaves the edits as they were.
void KeyColorDialog::PickAt(QPoint at) {
  const QRect area = PreviewArea();
  const QPoint p = KeyPickPixel(area, at, PictureWidth(), PictureHeight());
  if (picture_) {
    std::uint8_t rgb[3] = {};
    if (Succeeded(picture_->GetRgb(p.x(), p.y(), rgb))) {
      red_edit_->SetValue(rgb[0]);
      green_edit_->SetValue(rgb[1]);
      blue_edit_->SetValue(rgb[2]);
    }
  } else if (dib_) {
    const PickedColor picked = PickDibPixel(*dib_, palette_size_, p.x(), p.y());
    if (palette_size_ > 0) index_edit_->SetValue(picked.index);
    red_edit_->SetValue(picked.red);
    green_edit_->SetValue(picked.green);
    blue_edit_->SetValue(picked.blue);
  }
  ShowSwatch();
}

void KeyColorDialog::OnColorEdited() {
  SaveControls();
  ShowSwatch();
  if (show_result_ && values_.mode != kKeyNone) UpdatePreview();
}

void KeyColorDialog::OnIndexEdited() {
  SaveControls();
  if (picture_ || !dib_) return;
  // With a palette of 16, an index of 20 becomes 0. The colour is then taken from that entry, so
  // index, edits and swatch agree.
  if (values_.index >= palette_size_) values_.index = 0;
  const RgbQuad& entry = dib_->palette[static_cast<std::size_t>(values_.index)];
  values_.red = entry.red;
  values_.green = entry.green;
  values_.blue = entry.blue;
  LoadControls();
  ShowSwatch();
  if (show_result_ && values_.mode != kKeyNone) UpdatePreview();
}

void KeyColorDialog::OnCommand(int id) {
  switch (id) {
    case kKeyNoneRadio:
      ApplyMode(kKeyNone);
      break;
    case kKeyRgbRadio:
      ApplyMode(kKeyRgb);
      break;
    case kKeyIndexRadio:
      ApplyMode(kKeyIndex);
      break;
    case kKeyShowResult:
      // Redraws for both states of the check box, since switching the result off has to bring the
      // unkeyed source back.
      SaveControls();
      UpdatePreview();
      break;
    default:
      ModalDialogBase::OnCommand(id);
  }
}

void KeyColorDialog::mousePressEvent(QMouseEvent* event) {
  if (!preview_ || !PreviewArea().contains(event->position().toPoint())) return ModalDialogBase::mousePressEvent(event);
  SaveControls();
  // With the mouse grabbed, moves and the release arrive here even when the pointer leaves the
  // dialog.
  grabMouse(Qt::CrossCursor);
  capturing_ = true;
  inside_ = true;
  PickAt(event->position().toPoint());
}

void KeyColorDialog::mouseMoveEvent(QMouseEvent* event) {
  if (!capturing_) return ModalDialogBase::mouseMoveEvent(event);
  inside_ = PreviewArea().contains(event->position().toPoint());
  // Outside the preview the pick pauses and the edits keep the last colour found inside.
  if (inside_) PickAt(event->position().toPoint());
  setCursor(inside_ ? Qt::CrossCursor : Qt::ArrowCursor);
}

void KeyColorDialog::mouseReleaseEvent(QMouseEvent* event) {
  if (!capturing_) return ModalDialogBase::mouseReleaseEvent(event);
  releaseMouse();
  capturing_ = false;
  // A release outside the preview does not store the pick in values_ or redraw the preview.
  if (!inside_) {
    ShowSwatch();
    return;
  }
  SaveControls();
  // Picking implies keying, so the none mode changes to the one that suits the source. This must
  // follow SaveControls, which would read the old mode back from the radios, and precede
  // LoadControls, which checks the new radio.
  if (values_.mode == kKeyNone) values_.mode = palette_size_ > 0 ? kKeyIndex : kKeyRgb;
  EnableControls();
  LoadControls();
  UpdatePreview();
}

void KeyColorDialog::OnOK() {
  ModalDialogBase::OnOK();
  // The profile is written only if the base really ended the dialog with OK.
  if (result() != ui::kIdOkButton) return;
  profile_.WriteInt(kSection, "KeyRed", values_.red);
  profile_.WriteInt(kSection, "KeyBlue", values_.blue);
  profile_.WriteInt(kSection, "KeyGreen", values_.green);
  profile_.WriteInt(kSection, "KeyIndex", values_.index);
  profile_.WriteInt(kSection, "KeyTolerance", values_.tolerance);
  profile_.WriteInt(kSection, "KeySoftEdge", values_.soft_edge);
  profile_.WriteInt(kSection, "KeyShowResult", show_result_ ? 1 : 0);
}

bool KeyColorDialogChooser::Choose(const std::shared_ptr<const Dib>& frame, bool keying_default,
                                   KeyColorValues* values) {
  KeyColorDialog dialog(profile_);
  dialog.SetDib(frame);
  dialog.SetKeyingDefault(keying_default);
  // Without OK the caller's values are left untouched.
  if (dialog.DoModal() != ui::kIdOkButton) return false;
  *values = dialog.Values();
  return true;
}

}  // namespace mosaro::dialogs
