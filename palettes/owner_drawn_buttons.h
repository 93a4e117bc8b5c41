#pragma once
// Buttons that draw themselves:
// - CenterButton: four faces (up, down, focus, disabled) loaded from the
//   bitmaps named after its caption (caption + "U", "D", "F", "X"; the up
//   face is required) or drawn as a 3-D face, with a glyph centred on each
//   (one pixel right and down on the down face).
// - SelectionButton: a latching mode button showing plus, minus or equals
//   (add to, subtract from, replace the selection) by its caption's first
//   letter ("a", "s", anything else). The mode buttons of one parent form a
//   group: Right or Down clicks the next one, Left or Up the previous one
//   (wrapping), as radio buttons step.
// - PictureButton: a disabled, display-only button showing one picture
//   centred on grey, shrunk to fit when larger, magenta transparent.
// - ColorSwatchButton: one solid colour.

#include <QImage>
#include <QPushButton>
#include <array>
#include <string>

#include "platform/ui/colorref.h"

namespace mosaro::ui {
class DeviceContext;
class ResourceSet;
}  // namespace mosaro::ui

namespace mosaro::palettes {

enum ButtonFace : int { kFaceUp, kFaceDown, kFaceFocus, kFaceDisabled };

class CenterButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CenterButton(QWidget* parent = nullptr);

  // Loads the faces named after the caption from `resources`, centres the
  // glyph (may be null) on each and sizes the button to the up face. False
  // when the up face is missing.
  bool AutoLoad(const ui::ResourceSet& resources, const QImage& glyph);
  // Draws up, down and focus faces of the button's size in `face` (kNoColor:
  // the button-face colour); the disabled face stays empty.
  bool BuildFaces(const QImage& glyph, ui::ColorRef face);
  // Takes bitmap `glyph_id` as the owned glyph (unless it is empty), then BuildFaces.
  bool SetGlyph(const ui::ResourceSet& resources, const std::string& glyph_id, ui::ColorRef face);
  const QImage& Face(ButtonFace face) const { return faces_[face]; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<QImage, 4> faces_;
  QImage glyph_;
};

class SelectionButton : public QPushButton {
  Q_OBJECT

 public:
  enum Sign { kAdd, kSubtract, kReplace };
  enum Look { kNormal, kSelected, kSelectedPressed, kNormalPressed };

  explicit SelectionButton(QWidget* parent = nullptr);

  // The sign from the caption; draws the four faces for the button's size.
  bool AutoLoad();
  void SetSelected(bool selected);
  bool IsSelected() const { return selected_; }
  Sign GetSign() const { return sign_; }
  const QImage& Face(Look look) const { return faces_[look]; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::array<QImage, 4> faces_;
  Sign sign_ = kReplace;
  bool selected_ = false;
};

class PictureButton : public QPushButton {
  Q_OBJECT

 public:
  explicit PictureButton(QWidget* parent = nullptr);

  // Disables the button and shows bitmap `id` of `resources`, loaded at the
  // first paint; one that cannot be loaded leaves the button empty.
  void SetPicture(const ui::ResourceSet& resources, const std::string& id, bool redraw);
  void SetBitmap(QImage bitmap, bool redraw);
  // What the button shows at its size.
  QImage Render() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const ui::ResourceSet* resources_ = nullptr;
  std::string id_;
  mutable QImage bitmap_;
};

class ColorSwatchButton : public QPushButton {
  Q_OBJECT

 public:
  explicit ColorSwatchButton(QWidget* parent = nullptr);
  // The caller repaints.
  void SetColor(ui::ColorRef color) { color_ = color; }
  ui::ColorRef GetColor() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ui::ColorRef color_ = 0;
};

// Copies `glyph` centred on the face, moved by `offset` both ways.
void CenterGlyph(QImage& face, const QImage& glyph, int offset);
// The platform's focus rectangle: every other pixel of the outline inverted.
void DrawFocusRect(ui::DeviceContext& dc, const QRect& rect);

}  // namespace mosaro::palettes
