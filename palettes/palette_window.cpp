/*
 * Gives palettes a small captioned window with a grid of items, and handles its layout, painting
 * and mouse. PaletteGeometry turns item indexes into rectangles and points into hits, and both
 * painting and mouse handling rest on it. A left press either starts a drag of the window by an
 * outline or presses an item; moves and the release then follow dragging_, captured_ and pressed_,
 * which have to be cleared together with the gesture. Items are filled first and ApplyLayout then
 * sizes the window to them.
 */
#include "palettes/palette_window.h"

#include <QFontMetrics>
#include <QPainter>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QRegion>

#include "core/exceptions.h"
#include "platform/ui/command_items.h"
#include "platform/ui/menu_builder.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"
#include "platform/ui/document.h"
#include "views/main_frame.h"
#include "views/status_bar.h"
#include "views/system_metrics.h"

namespace mosaro::palettes {
namespace {

constexpr int kPaletteMenu = 103;
constexpr ColorRef kWindowFrame = ui::Rgb(0, 0, 0);
constexpr ColorRef kActiveCaption = ui::Rgb(0, 0, 128);

// The outline shown while a palette is dragged: a window of the palette's
// size plus 2 whose shape is four 2-pixel bars.
class DragFrameWindow : public QWidget {
 public:
  // The outline takes neither input nor focus, so the mouse events of the drag go on to the
  // palette beneath it.
  DragFrameWindow()
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                             Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
  }

  // The bars for a window of w x h whose corner is at `corner`.
  void Place(QPoint corner, int w, int h) {
    // The mask leaves the middle open. For 100 x 50 the window is 102 x 52: the top bar covers x 0
    // to 99, the right bar x 100 and 101, the bottom bar y 50 and 51 over the full width, and the
    // left bar y 2 to 49.
    QRegion shape;
    shape += QRect(0, 0, w, 2);
    shape += QRect(w, 0, 2, h);
    shape += QRect(0, h, w + 2, 2);
    shape += QRect(0, 2, 2, h - 2);
    setGeometry(corner.x(), corner.y(), w + 2, h + 2);
    setMask(shape);
  }
};

}  // namespace

views::WispStatBar* MainStatusBar() {
  // Null before a main frame exists; the status methods below then do nothing.
  views::CMainFrame* frame = views::CMainFrame::Get();
  return frame ? frame->GetStatusBarMember() : nullptr;
}

// Geometry.

int PaletteGeometry::Rows() const {
  // An empty palette still has one row, so its window keeps the height of a cell.
  if (columns <= 0 || count <= 0) return 1;
  // Rounds up: 16 items in 8 columns give (16 + 7) / 8 = 2 rows, and 17 items give 3.
  return std::max(1, (count + columns - 1) / columns);
}

QPoint PaletteGeometry::Origin() const {
  switch (side) {
    case kCaptionTop: return {border, caption};
    case kCaptionLeft: return {caption, border};
    case kNoCaption: return {border, border};
    default: return {0, 0};
  }
}

QRect PaletteGeometry::GridRect() const {
  return QRect(Origin(), QSize(columns * cell_width, Rows() * cell_height));
}

QRect PaletteGeometry::ItemRect(int index) const {
  if (columns <= 0) return {};
  const QPoint o = Origin();
  return QRect(o.x() + (index % columns) * cell_width, o.y() + (index / columns) * cell_height, cell_width,
               cell_height);
}

QRect PaletteGeometry::CloseBoxRect() const {
  if (side != kCaptionTop && side != kCaptionLeft) return {};
  // Both corner points belong to the rectangle: a caption of 16 gives pixels 1 to 13, a box 13
  // wide.
  return QRect(QPoint(1, 1), QPoint(caption - 3, caption - 3));
}

// The caption replaces the border on its own side only. Two columns of 24 and three rows of 20
// with a top caption of 14 and a border of 1 give 48 + 2 = 50 by 60 + 14 + 1 = 75.
QSize PaletteGeometry::LayoutSize() const {
  const int w = columns * cell_width;
  const int h = Rows() * cell_height;
  switch (side) {
    case kCaptionTop: return {w + 2 * border, h + caption + border};
    case kCaptionLeft: return {w + caption + border, h + 2 * border};
    default: return {w + 2 * border, h + 2 * border};
  }
}

int PaletteGeometry::HitTest(QPoint p) const {
  const QRect grid = GridRect();
  if (cell_width > 0 && cell_height > 0 && grid.contains(p)) {
    // With 8 columns of 10 x 10 cells, the point (25, 12) from the grid's corner gives 2 + 1 * 8 =
    // 10. Unused cells after the last item answer nothing.
    const int index = (p.x() - grid.left()) / cell_width + ((p.y() - grid.top()) / cell_height) * columns;
    return index >= count ? kHitNothing : index;
  }
  // The close box lies inside the caption, so it has to be tested first.
  if (CloseBoxRect().contains(p)) return kHitCloseBox;
  if (side == kCaptionTop && p.y() <= caption) return kHitCaption;
  if (side == kCaptionLeft && p.x() <= caption) return kHitCaption;
  return kHitNothing;
}

// Multiplying before dividing keeps the precision: a system caption of 19 gives 38 / 3 = 12, plus
// 2 is 14.
int PaletteCaptionThickness() { return views::CaptionHeight() * 2 / 3 + 2; }

// The window.

CWispPalette::CWispPalette(QWidget* owner)
    : ui::BackingWindow(owner) {
  // The flags and attributes keep the palette from taking activation or the keyboard when it is
  // shown or clicked. Mouse tracking delivers moves without a pressed button, which OnMouseOver
  // needs.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  geometry_.caption = PaletteCaptionThickness();
}

CWispPalette::~CWispPalette() = default;

bool CWispPalette::Create(QPoint at) {
  move(at);
  // The window has no size until ApplyLayout gives it one.
  resize(0, 0);
  return true;
}

void CWispPalette::ApplyLayout(int side, int columns, int cell_width, int cell_height) {
  geometry_.side = side;
  geometry_.columns = columns;
  geometry_.cell_width = cell_width;
  geometry_.cell_height = cell_height;
  // The geometry has to be complete before the size is asked for. Items that SetItem adds later
  // raise the count but do not resize the window until this runs again.
  geometry_.count = ItemCount();
  setFixedSize(GetLayoutSize());
  Invalidate();
}

void CWispPalette::SetItem(int index, std::uint16_t command, std::uint16_t state, std::int16_t strip_x,
                           std::int16_t strip_y, const std::string& name, std::uint16_t page, std::uint32_t data,
                           std::uint32_t extra) {
  if (index < 0) return;
  // An index past the end grows the list, and the skipped places hold default items. Nothing is
  // repainted here.
  if (index >= ItemCount()) items_.resize(static_cast<std::size_t>(index) + 1);
  // The page comes before the state in the item, unlike in the parameters.
  items_[static_cast<std::size_t>(index)] = PaletteItem{command, page, state, strip_x, strip_y, name, data, extra};
  geometry_.count = ItemCount();
}

// Returns the earlier selection so that the caller can restore it. An index outside the list, such
// as -1, leaves no item selected. The states are assigned whole, so other state bits of both items
// go too; selecting the current index again touches nothing.
int CWispPalette::SelectItem(int index) {
  const int previous = selected_;
  if (index == selected_) return previous;
  if (selected_ >= 0 && selected_ < ItemCount()) {
    items_[static_cast<std::size_t>(selected_)].state = kItemUp;
    InvalidateItem(selected_);
  }
  selected_ = index;
  if (index >= 0 && index < ItemCount()) {
    items_[static_cast<std::size_t>(index)].state = kItemSelected;
    InvalidateItem(index);
  }
  update();
  return previous;
}

int CWispPalette::FindItemByName(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < ItemCount(); ++i) {
    if (items_[static_cast<std::size_t>(i)].name == name) return i;
  }
  return -1;
}

// An unknown name gives -1 and so clears the selection.
int CWispPalette::SelectItemByName(const std::string& name) { return SelectItem(FindItemByName(name.c_str())); }

int CWispPalette::SelectItemById(std::uint16_t command) {
  int found = -1;
  // Stops at the first item with the command; without a match the selection is cleared.
  for (int i = 0; i < ItemCount() && found < 0; ++i) {
    if (items_[static_cast<std::size_t>(i)].command == command) found = i;
  }
  return SelectItem(found);
}

void CWispPalette::InvalidateItem(int index) {
  if (index >= 0 && index < ItemCount()) Invalidate(GetItemRect(index), false);
}

// The index is not checked here, so callers must pass a valid one. An unchanged state returns
// early, which spares a repaint on every mouse move over a pressed item.
void CWispPalette::UpdateItemState(int index, std::uint16_t state) {
  PaletteItem& item = items_[static_cast<std::size_t>(index)];
  if (item.state == state) return;
  item.state = state;
  InvalidateItem(index);
  update();
}

// Abandons a drag without moving the palette. A pressed item stays in pressed_, and the next mouse
// move sees the lost capture and raises it.
void CWispPalette::LoseCapture() {
  if (!captured_) return;
  captured_ = false;
  if (dragging_) {
    dragging_ = false;
    drag_frame_.reset();
  }
}

// Painting.

void CWispPalette::OnDraw(ui::DeviceContext& dc) { PaintFrame(dc); }

void CWispPalette::PaintFrame(ui::DeviceContext& dc) {
  const QRect client = rect();
  const ui::Brush frame = ui::Brush::Solid(kWindowFrame);
  const auto outline = [&dc, &frame](const QRect& r) {
    dc.FillRect(QRect(r.left(), r.top(), r.width(), 1), frame);
    dc.FillRect(QRect(r.left(), r.bottom(), r.width(), 1), frame);
    dc.FillRect(QRect(r.left(), r.top(), 1, r.height()), frame);
    dc.FillRect(QRect(r.right(), r.top(), 1, r.height()), frame);
  };
  outline(client);
  QRect caption;
  if (geometry_.side == kCaptionTop) caption = QRect(0, 0, client.width(), geometry_.caption);
  if (geometry_.side == kCaptionLeft) caption = QRect(0, 0, geometry_.caption, client.height());
  // Palettes without a caption bar end here with only their outline.
  if (caption.isEmpty()) return;
  outline(caption);
  dc.FillSolidRect(caption.adjusted(1, 1, -1, -1), kActiveCaption);
  DrawCaptionText(dc, caption);
  // The close box: a light square with a dark cross.
  const QRect box = GetCloseBoxRect();
  if (box.width() < 3) return;
  dc.FillSolidRect(box, kFaceColor);
  views::Draw3DFrame(dc, box, kHighlightColor, ui::kNoColor, kDarkColor, kShadowColor);
  dc.SelectPen(ui::Pen{ui::Pen::kSolid, 1, kDarkColor});
  const QRect inner = box.adjusted(3, 3, -3, -3);
  if (inner.width() > 0) {
    dc.MoveTo(inner.topLeft());
    dc.LineTo(inner.bottomRight() + QPoint(1, 1));
    dc.MoveTo(QPoint(inner.right(), inner.top()));
    dc.LineTo(QPoint(inner.left() - 1, inner.bottom() + 1));
  }
}

void CWispPalette::DrawCaptionText(ui::DeviceContext& dc, const QRect& caption) const {
  QImage* target = dc.Target();
  const QString title = windowTitle();
  if (!target || title.isEmpty()) return;
  // Beside the close box, along the bar: across the top, or up the left side.
  const bool across = geometry_.side == kCaptionTop;
  const int thickness = across ? caption.height() : caption.width();
  // Leaves a square as long as the bar is thick for the close box. On a bar 14 thick and 100 long,
  // the title gets 100 - 14 - 3 = 83 pixels and a font of 14 - 6 = 8 pixels.
  const int start = thickness;
  const int length = (across ? caption.width() : caption.height()) - start - 3;
  if (length < 8 || thickness < 8) return;
  QFont font = this->font();
  font.setPixelSize(std::max(7, thickness - 6));
  QPainter painter(target);
  painter.setClipRect(caption.adjusted(1, 1, -1, -1));
  painter.setFont(font);
  painter.setPen(Qt::white);
  const QString shown = QFontMetrics(font).elidedText(title, Qt::ElideRight, length);
  if (across) {
    painter.drawText(QRect(caption.left() + start, caption.top(), length, thickness), Qt::AlignLeft | Qt::AlignVCenter, shown);
  } else {
    // Moves the origin to the bottom of the bar and turns it so that the text runs upwards. The
    // close box is at the other end, so `start` only shortens the text and does not shift it.
    painter.translate(caption.left(), caption.bottom() - 1);
    painter.rotate(-90);
    painter.drawText(QRect(0, 0, length, thickness), Qt::AlignLeft | Qt::AlignVCenter, shown);
  }
}

void CWispPalette::DrawItem(ui::DeviceContext& glyphs, const QRect& source, ui::DeviceContext& target,
                            const QRect& cell, int look, const QImage* background) const {
  const LookColors& c = GetLookColors(look);
  // A background picture is copied at its own size, not fitted to the cell; without one the look's
  // last two colours fill the cell as a gradient.
  if (background && !background->isNull()) {
    ui::MemoryDC bg(*background);
    target.BitBlt(QRect(cell.topLeft(), background->size()), &bg, QPoint(0, 0), ui::kSrcCopy);
  } else {
    views::FillDiagonalGradient(target, cell, c[4], c[5]);
  }
  views::Draw3DFrame(target, cell, c[0], c[1], c[3], c[2]);
  // Centres the glyph in the cell less 2 pixels on each side: a 16-pixel glyph in a 24-pixel cell
  // starts at (24 - 16 - 4) / 2 + 2 = 4.
  const int x = (cell.width() - source.width() - 4) / 2 + cell.left() + 2;
  const int y = (cell.height() - source.height() - 4) / 2 + cell.top() + 2;
  views::MaskedBlt(target, x, y, source.width(), source.height(), glyphs, source.left(), source.top(),
                   kTransparentColor);
}

// Mouse.

void CWispPalette::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::RightButton) {
    OnRightButton(p, event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const int hit = HitTest(p);
  // The close box also starts a drag, since closing takes a double click. A plain click on it ends
  // the drag where it began.
  if (hit == kHitCaption || hit == kHitCloseBox) {
    dragging_ = true;
    captured_ = true;
    // The grabbed point stays under the pointer: grabbed at (30, 5) and released at screen point
    // (230, 105), the palette's corner goes to (200, 100).
    grab_ = p;
    drag_frame_ = std::make_unique<DragFrameWindow>();
    MoveDragFrame(event->globalPosition().toPoint());
    drag_frame_->show();
    return;
  }
  if (hit < 0 || hit >= ItemCount()) return;
  pressed_ = hit;
  if (items_[static_cast<std::size_t>(hit)].state & kItemDisabled) {
    pressed_ = -1;
    return;
  }
  captured_ = true;
  UpdateItemState(hit, items_[static_cast<std::size_t>(hit)].state | kItemPressed);
}

void CWispPalette::MoveDragFrame(QPoint global) {
  // The cast relies on mousePressEvent, which puts a DragFrameWindow into drag_frame_.
  if (auto* frame = static_cast<DragFrameWindow*>(drag_frame_.get()))
    frame->Place(global - grab_, width(), height());
}

void CWispPalette::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  OnMouseOver(p);
  if (dragging_) {
    MoveDragFrame(event->globalPosition().toPoint());
    return;
  }
  if (pressed_ < 0 || pressed_ >= ItemCount()) return;
  const std::uint16_t state = items_[static_cast<std::size_t>(pressed_)].state;
  // The capture was lost during the press, so the item is raised and the press forgotten.
  if (!captured_) {
    const int index = pressed_;
    pressed_ = -1;
    UpdateItemState(index, state & ~kItemPressed);
    return;
  }
  // Sliding off the item raises it and sliding back presses it again; pressed_ stays the same
  // until the release.
  const bool over = HitTest(p) == pressed_;
  UpdateItemState(pressed_, over ? (state | kItemPressed) : (state & ~kItemPressed));
}

void CWispPalette::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  if (dragging_) {
    EndDrag(event->globalPosition().toPoint());
    return;
  }
  if (pressed_ >= 0) OnItemReleased(pressed_, p);
}

// Ends a press and returns its item, or -1 when there was none. The index comes back even if the
// button went up elsewhere; `taken` says whether to act on it, and needs a held capture, a release
// over the same item and an item that is not disabled.
int CWispPalette::TakePressedItem(QPoint local, bool* taken) {
  const int index = pressed_;
  *taken = false;
  if (index < 0 || index >= ItemCount()) {
    pressed_ = -1;
    return -1;
  }
  if (captured_) {
    captured_ = false;
    *taken = HitTest(local) == index && !(items_[static_cast<std::size_t>(index)].state & kItemDisabled);
  }
  UpdateItemState(index, items_[static_cast<std::size_t>(index)].state & ~kItemPressed);
  pressed_ = -1;
  return index;
}

void CWispPalette::EndDrag(QPoint global) {
  dragging_ = false;
  captured_ = false;
  // The outline goes before the palette moves to the place it marked.
  drag_frame_.reset();
  move(global - grab_);
  show();
}

// The second press of a double click comes here instead of mousePressEvent, so it starts neither a
// drag nor an item press.
void CWispPalette::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int hit = HitTest(event->position().toPoint());
  if (hit == kHitCloseBox) {
    LoseCapture();
    hide();
  } else if (hit >= 0 && hit < ItemCount()) {
    OnItemDoubleClick(hit);
  }
}

bool CWispPalette::event(QEvent* event) {
  // Hiding the palette or losing the mouse in mid-gesture brings no release, so the gesture is
  // ended here.
  if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::Hide) LoseCapture();
  // A palette never keeps the activation it did not ask for: the owner
  // keeps the keyboard.
  if (event->type() == QEvent::WindowActivate && !WantsActivation() && parentWidget()) {
    QWidget* owner = parentWidget()->window();
    if (owner->isVisible() && QApplication::activeWindow() != owner) owner->activateWindow();
  }
  return ui::BackingWindow::event(event);
}

void CWispPalette::OnRightButton(QPoint local, QPoint global) {
  const ui::MenuTemplate* menu = ProgramResources().FindMenu(ui::ResourceName(kPaletteMenu));
  if (!menu) throw CResourceException("menu 103 is missing");
  // Stored before the menu index is asked for, so that an override can choose by the item under
  // the pointer. A negative index shows no menu.
  right_clicked_ = HitTest(local);
  const int index = GetPopupMenuIndex();
  if (index >= 0) ShowPaletteMenu(index, global, this);
}

void ShowPaletteMenu(int index, QPoint global, QWidget* fallback_parent) {
  const ui::MenuTemplate* menu = ProgramResources().FindMenu(ui::ResourceName(kPaletteMenu));
  if (!menu) throw CResourceException("menu 103 is missing");
  views::CMainFrame* frame = views::CMainFrame::Get();
  QMenu* popup = ui::BuildPopupMenu(*menu, index, frame ? static_cast<QWidget*>(frame) : fallback_parent);
  // popup() returns at once while the menu is still open, so the menu has to delete itself when it
  // closes.
  popup->setAttribute(Qt::WA_DeleteOnClose);
  // Without a main frame the menu still opens, but its commands are not connected here.
  if (frame) ui::ConnectCommands(popup, *frame);
  popup->popup(global);
}

// Status bar.

void CWispPalette::ShowPrompt(int id, bool full_width) {
  if (views::WispStatBar* bar = MainStatusBar()) bar->SetStatusPrompt(id, full_width);
}

void CWispPalette::ShowFirstColor(int r, int g, int b) {
  if (views::WispStatBar* bar = MainStatusBar())
    bar->ShowFirstRGB(static_cast<std::int16_t>(r), static_cast<std::int16_t>(g), static_cast<std::int16_t>(b));
}

void CWispPalette::ClearFirstValue() {
  if (views::WispStatBar* bar = MainStatusBar()) bar->ClearFirstValue();
}

void CWispPalette::ShowSecondColor(int r, int g, int b) {
  if (views::WispStatBar* bar = MainStatusBar())
    bar->ShowSecondRGB(static_cast<std::int16_t>(r), static_cast<std::int16_t>(g), static_cast<std::int16_t>(b));
}

}  // namespace mosaro::palettes
