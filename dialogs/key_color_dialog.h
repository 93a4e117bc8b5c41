#pragma once
// The "Key Color" dialog (template 280): the user chooses the colour that
// becomes transparent, typed in, taken from the frame's palette or picked
// with the mouse from the preview, with a tolerance and a soft edge, and
// sees the keyed frame over a checkerboard. It keys either a movie's first
// frame (a DIB) or a picture (the document's current frame).
//
// The values it starts from are read from profile section "Dialog
// Variables" when it opens and written there on OK; the mode follows from the
// keying-default flag each time.

#include <QWidget>
#include <cstdint>
#include <memory>

#include "core/com_ptr.h"
#include "core/interfaces/pict.h"
#include "dialogs/modal_dialog_base.h"
#include "model/key_color_job.h"

namespace mosaro {
class Profile;
}

namespace mosaro::palettes {
class ColorSwatchButton;
class NumberCombo;
class NumberParsedEdit;
}  // namespace mosaro::palettes

namespace mosaro::dialogs {

inline constexpr int kKeyNoneRadio = 282;
inline constexpr int kKeyRgbRadio = 283;
inline constexpr int kKeyIndexRadio = 284;
inline constexpr int kKeyRedEdit = 285;
inline constexpr int kKeyIndexEdit = 286;
inline constexpr int kKeyToleranceEdit = 287;
inline constexpr int kKeySoftEdgeEdit = 288;
inline constexpr int kKeyGreenEdit = 293;
inline constexpr int kKeyBlueEdit = 294;
inline constexpr int kKeySwatch = 295;
inline constexpr int kKeyPreview = 296;
inline constexpr int kKeyShowResult = 1360;
inline constexpr int kKeyToleranceSlider = 1539;
inline constexpr int kKeySoftEdgeSlider = 1540;
inline constexpr int kKeyPictureButton = 1542;

// Which value controls a mode enables.
struct KeyControlStates {
  bool red = false, green = false, blue = false, tolerance = false, index = false, soft_edge = false;
  friend bool operator==(const KeyControlStates&, const KeyControlStates&) = default;
};
KeyControlStates KeyControlsForMode(std::int16_t mode);

// The preview area fitted to a picture of width x height inside `area`,
// keeping its height or its width, centred on the other axis.
QRect FitKeyPreview(QRect area, std::int32_t width, std::int32_t height);
// The picture pixel under the dialog point at inside the fitted area.
QPoint KeyPickPixel(QRect area, QPoint at, std::int32_t width, std::int32_t height);

// The colour of a DIB pixel (px, py counted from the top): with a palette
// the byte is the index (one at or past the palette size counts as 0) and
// the colour is its entry's; without, the pixel's three bytes.
struct PickedColor {
  std::int16_t index = 0;
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const PickedColor&, const PickedColor&) = default;
};
PickedColor PickDibPixel(const Dib& frame, std::int32_t palette_size, std::int32_t px, std::int32_t py);

// The preview control: a frame of one-pixel insets around the drawing area.
class KeyColorPreview : public QWidget {
  Q_OBJECT

 public:
  explicit KeyColorPreview(QWidget* parent = nullptr);
  // The client rectangle less the insets.
  QRect DrawingArea() const { return rect().adjusted(1, 1, -1, -1); }
  void SetImage(QImage image) { image_ = std::move(image); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

class KeyColorDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  KeyColorDialog(Profile& profile, QWidget* parent = nullptr);

  void SetDib(std::shared_ptr<const Dib> frame) { dib_ = std::move(frame); }
  // Keeps the picture's colour access; a picture without one is thrown.
  void SetPictureSource(IPict* picture);
  void SetKeyingDefault(bool keying) { keying_default_ = keying; }

  const KeyColorValues& Values() const { return values_; }
  std::int32_t PaletteSize() const { return palette_size_; }
  // The preview's drawing area in dialog coordinates.
  QRect PreviewArea() const;
  // Takes the colour under the dialog point (the mouse pick).
  void PickAt(QPoint at);
  // Switches to the mode and loads the controls (the radio buttons).
  void ApplyMode(std::int16_t mode);

 protected:
  void OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;
  void OnCommand(int id) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SaveControls();
  void LoadControls();
  void EnableControls();
  void ShowSwatch();
  void UpdatePreview();
  void OnColorEdited();
  void OnIndexEdited();
  std::int32_t PictureWidth() const;
  std::int32_t PictureHeight() const;

  Profile& profile_;
  ComPtr<IPictAccess> picture_;
  std::shared_ptr<const Dib> dib_;
  bool inside_ = false;
  bool capturing_ = false;
  bool keying_default_ = false;
  std::int32_t palette_size_ = 0;
  bool show_result_ = true;
  KeyColorValues values_;
  palettes::NumberParsedEdit* index_edit_ = nullptr;
  palettes::NumberParsedEdit* red_edit_ = nullptr;
  palettes::NumberParsedEdit* green_edit_ = nullptr;
  palettes::NumberParsedEdit* blue_edit_ = nullptr;
  palettes::NumberCombo* tolerance_ = nullptr;
  palettes::NumberCombo* soft_edge_ = nullptr;
  palettes::ColorSwatchButton* swatch_ = nullptr;
  KeyColorPreview* preview_ = nullptr;
};

// The chooser of the movie keying: runs the dialog on the movie's first frame.
class KeyColorDialogChooser final : public KeyColorChooser {
 public:
  explicit KeyColorDialogChooser(Profile& profile) : profile_(profile) {}
  bool Choose(const std::shared_ptr<const Dib>& frame, bool keying_default, KeyColorValues* values) override;

 private:
  Profile& profile_;
};

}  // namespace mosaro::dialogs
