/*
 * Prepares button faces as images and paints the one that fits the button's state. CenterButton
 * and SelectionButton draw or load their faces ahead, at a known size, so the loading or building
 * call has to come before the first paint; their paint events only pick a face. PictureButton
 * instead composes its image at every paint from a bitmap it may load late. The free functions
 * CenterGlyph and DrawFocusRect do the drawing the button types share.
 */
#include "palettes/owner_drawn_buttons.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cctype>

#include "core/exceptions.h"
#include "palettes/control_colors.h"
#include "platform/ui/device_context.h"
#include "platform/ui/resource_set.h"
#include "views/drawing_utilities.h"

namespace mosaro::palettes {
namespace {

constexpr ui::ColorRef kLightFace = ui::Rgb(224, 224, 224);
constexpr ui::ColorRef kSignSelected = ui::Rgb(128, 0, 0);
constexpr ui::ColorRef kTransparent = ui::Rgb(255, 0, 255);

// A bitmap of the resources, or a null image when it is missing.
QImage TryLoadBitmap(const ui::ResourceSet& resources, const std::string& id) {
  try {
    return resources.LoadBitmap(id);
  } catch (const CException&) {
    return QImage();
  }
}

void PaintImage(QWidget* widget, const QImage& image) {
  QPainter painter(widget);
  if (!image.isNull()) painter.drawImage(0, 0, image);
}

}  // namespace

// The drawing happens in a memory context, so the result has to be assigned back to `face` at the
// end. A 9-pixel glyph on a 20-pixel face starts at (20 - 9) / 2 = 5, or at 6 with offset 1. A
// null face or glyph leaves the face as it was.
void CenterGlyph(QImage& face, const QImage& glyph, int offset) {
  if (face.isNull() || glyph.isNull()) return;
  ui::MemoryDC target(face);
  ui::MemoryDC source(glyph);
  const QPoint at((face.width() - glyph.width()) / 2 + offset, (face.height() - glyph.height()) / 2 + offset);
  target.BitBlt(QRect(at, glyph.size()), &source, QPoint(0, 0), ui::kSrcCopy);
  face = target.Image();
}

// Inverting by exclusive or means that a second call on the same rectangle restores the pixels.
// For the same reason no pixel may be visited twice in one call: the side loop starts at t + 2 and
// stops before b, and a rectangle one pixel high or wide skips its second edge. A 5 x 5 rectangle
// at 0, 0 inverts x = 0, 2, 4 on the top and bottom rows and y = 2 on both sides.
void DrawFocusRect(ui::DeviceContext& dc, const QRect& rect) {
  const auto invert = [&dc](int x, int y) {
    dc.SetPixel({x, y}, dc.GetPixel({x, y}) ^ 0xFFFFFF);
  };
  const int l = rect.left(), t = rect.top(), r = l + rect.width() - 1, b = t + rect.height() - 1;
  for (int x = l; x <= r; x += 2) {
    invert(x, t);
    if (b != t) invert(x, b);
  }
  for (int y = t + 2; y < b; y += 2) {
    invert(l, y);
    if (r != l) invert(r, y);
  }
}

// CenterButton

CenterButton::CenterButton(QWidget* parent) : QPushButton(parent) {}

bool CenterButton::AutoLoad(const ui::ResourceSet& resources, const QImage& glyph) {
  const std::string caption = text().toStdString();
  constexpr std::array<const char*, 4> kSuffixes = {"U", "D", "F", "X"};
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    // The caption serves as a resource name: "Go" looks for "GoU", "GoD", "GoF" and "GoX". A
    // missing face stays null, and CenterGlyph skips it.
    faces_[i] = TryLoadBitmap(resources, caption + kSuffixes[i]);
    CenterGlyph(faces_[i], glyph, i == kFaceDown ? 1 : 0);
  }
  if (faces_[kFaceUp].isNull()) return false;
  setFixedSize(faces_[kFaceUp].size());
  return true;
}

// Draws at the button's current size, so the size must be set first; an empty size returns false
// and keeps the old faces.
bool CenterButton::BuildFaces(const QImage& glyph, ui::ColorRef face) {
  if (face == ui::kNoColor) face = kButtonFace;
  const int w = width(), h = height();
  if (w <= 0 || h <= 0) return false;
  const QRect all(0, 0, w, h);
  const auto draw = [&](ui::ColorRef fill, ui::ColorRef inner_tl, ui::ColorRef inner_br, int offset, bool focus) {
    ui::MemoryDC dc(w, h);
    dc.FillSolidRect(all, fill);
    views::Draw3DFrame(dc, all, kButtonText, inner_tl, kButtonText, inner_br);
    QImage image = dc.Image();
    CenterGlyph(image, glyph, offset);
    // The focus outline comes after the glyph, so it also inverts glyph pixels that it crosses.
    if (focus) {
      ui::MemoryDC over(image);
      DrawFocusRect(over, all.adjusted(2, 2, -2, -2));
      image = over.Image();
    }
    return image;
  };
  faces_[kFaceUp] = draw(face, kButtonHighlight, kButtonShadow, 0, false);
  faces_[kFaceDown] = draw(kButtonHighlight, kButtonText, kButtonHighlight, 1, false);
  faces_[kFaceFocus] = draw(face, kButtonHighlight, kButtonShadow, 0, true);
  // Left null on purpose of the fallback: paintEvent then shows the up face for a disabled button.
  faces_[kFaceDisabled] = QImage();
  return true;
}

bool CenterButton::SetGlyph(const ui::ResourceSet& resources, const std::string& glyph_id, ui::ColorRef face) {
  // An empty id keeps the earlier glyph, which allows a change of face colour alone. An id that
  // cannot be loaded clears the glyph, and the faces are drawn plain.
  if (!glyph_id.empty()) glyph_ = TryLoadBitmap(resources, glyph_id);
  return BuildFaces(glyph_, face);
}

void CenterButton::paintEvent(QPaintEvent*) {
  // Disabled outranks pressed, and pressed outranks focus.
  ButtonFace face = kFaceUp;
  if (!isEnabled()) {
    face = kFaceDisabled;
  } else if (isDown()) {
    face = kFaceDown;
  } else if (hasFocus()) {
    face = kFaceFocus;
  }
  PaintImage(this, faces_[face].isNull() ? faces_[kFaceUp] : faces_[face]);
}

// SelectionButton

SelectionButton::SelectionButton(QWidget* parent) : QPushButton(parent) {}

bool SelectionButton::AutoLoad() {
  const QString caption = text();
  const QChar first = caption.isEmpty() ? QChar() : caption.at(0);
  sign_ = first == 'a' ? kAdd : first == 's' ? kSubtract : kReplace;
  const int w = width(), h = height();
  if (w <= 0 || h <= 0) return false;
  struct Spec {
    ui::ColorRef fill, inner_tl, inner_br, sign;
    int shift;
  };
  // The rows are indexed by Look, so they must stay in its order: normal, selected, selected
  // pressed, normal pressed.
  const std::array<Spec, 4> specs = {{
      {kButtonFace, kLightFace, kButtonShadow, kButtonText, 0},
      {kLightFace, kButtonText, kButtonFace, kSignSelected, 1},
      {kLightFace, kButtonText, kLightFace, kSignSelected, 1},
      {kLightFace, kLightFace, kButtonShadow, kButtonText, 1},
  }};
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const Spec& s = specs[i];
    ui::MemoryDC dc(w, h);
    const QRect all(0, 0, w, h);
    dc.FillSolidRect(all, s.fill);
    views::Draw3DFrame(dc, all, kButtonText, s.inner_tl, kButtonText, s.inner_br);
    dc.SelectPen({ui::Pen::kSolid, 2, s.sign});
    // The shift moves the whole sign one pixel right and down on every face but the normal one. On
    // a 24 x 24 button without shift, the minus runs from x = 6 to 17 at y = 12, the plus adds y =
    // 6 to 17 at x = 12, and the equals bars lie at y = 10 and 14.
    const int left = s.shift, top = s.shift, right = w + s.shift, bottom = h + s.shift;
    const auto line = [&dc](QPoint a, QPoint b) {
      dc.MoveTo(a);
      dc.LineTo(b);
    };
    if (sign_ == kReplace) {
      line({left + w / 4, top + 3 * h / 8 + 1}, {right - w / 4 - 1, top + 3 * h / 8 + 1});
      line({left + w / 4, bottom - 3 * h / 8 - 1}, {right - w / 4 - 1, bottom - 3 * h / 8 - 1});
    } else {
      line({left + w / 4, top + h / 2}, {right - w / 4 - 1, top + h / 2});
      if (sign_ == kAdd) line({left + w / 2, top + h / 4}, {left + w / 2, bottom - h / 4 - 1});
    }
    faces_[i] = dc.Image();
  }
  return true;
}

void SelectionButton::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const int step = key == Qt::Key_Right || key == Qt::Key_Down ? 1 : key == Qt::Key_Left || key == Qt::Key_Up ? -1 : 0;
  QWidget* parent = parentWidget();
  if (step == 0 || !parent) {
    QPushButton::keyPressEvent(event);
    return;
  }
  const QList<SelectionButton*> group = parent->findChildren<SelectionButton*>(Qt::FindDirectChildrenOnly);
  const qsizetype at = group.indexOf(this);
  if (group.size() < 2 || at < 0) return;
  // Adding the group size before the remainder keeps the index from going negative: from button 0
  // of 3, a step of -1 gives (0 - 1 + 3) % 3 = 2.
  SelectionButton* next = group[(at + step + group.size()) % group.size()];
  next->setFocus(Qt::TabFocusReason);
  // The click only tells listeners; the latch itself changes through SetSelected alone.
  next->click();
}

void SelectionButton::SetSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

void SelectionButton::paintEvent(QPaintEvent*) {
  const Look look = isDown() ? (selected_ ? kSelectedPressed : kNormalPressed) : (selected_ ? kSelected : kNormal);
  QImage image = faces_[look];
  // The focus outline goes on a copy, so the stored face stays without it.
  if (hasFocus() && !image.isNull()) {
    ui::MemoryDC dc(image);
    DrawFocusRect(dc, QRect(2, 2, width() - 4, height() - 4));
    image = dc.Image();
  }
  PaintImage(this, image);
}

// PictureButton

PictureButton::PictureButton(QWidget* parent) : QPushButton(parent) {}

void PictureButton::SetPicture(const ui::ResourceSet& resources, const std::string& id, bool redraw) {
  bitmap_ = QImage();
  setEnabled(false);
  // Only the address is kept, and Render loads from it later, so the resource set must outlive
  // that use.
  resources_ = &resources;
  id_ = id;
  if (redraw) update();
}

void PictureButton::SetBitmap(QImage bitmap, bool redraw) {
  setEnabled(false);
  // Without this reset, a null bitmap would make Render load the earlier picture again.
  resources_ = nullptr;
  id_.clear();
  bitmap_ = std::move(bitmap);
  if (redraw) update();
}

QImage PictureButton::Render() const {
  // Loads on first use and keeps the result. A bitmap that fails to load stays null, so each later
  // paint tries again.
  if (bitmap_.isNull() && resources_) bitmap_ = TryLoadBitmap(*resources_, id_);
  const int cw = std::max(1, width()), ch = std::max(1, height());
  ui::MemoryDC dc(cw, ch);
  dc.FillSolidRect(QRect(0, 0, cw, ch), kButtonFace);
  if (bitmap_.isNull()) return dc.Image();
  ui::MemoryDC picture(bitmap_);
  const int bw = bitmap_.width(), bh = bitmap_.height();
  // A picture that fits is centred unscaled: 16 x 16 on a 32 x 24 button lands at (8, 4).
  if (bw <= cw && bh <= ch) {
    views::MaskedBlt(dc, (cw - bw) / 2, (ch - bh) / 2, bw, bh, picture, 0, 0, kTransparent);
    return dc.Image();
  }
  // Shrinks what is too large into a client-sized picture first.
  ui::MemoryDC fitted(cw, ch);
  fitted.FillSolidRect(QRect(0, 0, cw, ch), kButtonFace);
  // Each direction is limited separately: a 64 x 16 picture on a 32 x 32 button becomes 32 x 16 at
  // (0, 8). Magenta survives the stretch and is dropped by the masked copy that follows.
  const int dw = std::min(bw, cw), dh = std::min(bh, ch);
  fitted.StretchBlt(QRect((cw - dw) / 2, (ch - dh) / 2, dw, dh), &picture, bitmap_.rect(), ui::kSrcCopy);
  views::MaskedBlt(dc, 0, 0, cw, ch, fitted, 0, 0, kTransparent);
  return dc.Image();
}

void PictureButton::paintEvent(QPaintEvent*) { PaintImage(this, Render()); }

// ColorSwatchButton

ColorSwatchButton::ColorSwatchButton(QWidget* parent) : QPushButton(parent) {}

void ColorSwatchButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(ui::RedOf(color_), ui::GreenOf(color_), ui::BlueOf(color_)));
}

}  // namespace mosaro::palettes
