#pragma once
// CWispPalette: the base of the floating palettes. A frameless tool window
// owned by the main window, shown without taking the activation, laid out as
// a grid of equal cells beside a thin caption bar with a close box. The
// caption bar and the close box drag the window (a 2-pixel outline window
// follows the mouse; the palette moves on release), a double click on the
// close box hides it, a click presses a cell and the derived palette acts on
// the release, the right button opens the palette's submenu of menu 103.
//
// Geometry (client pixels, right and bottom exclusive as l, t, r, b):
//   grid origin  side 2 (caption on top): (border, caption); side 3 (on the
//                left): (caption, border); side 1 (none): (border, border);
//                side 0 (not laid out): (0, 0)
//   cell i       origin + ((i mod columns) x w, (i div columns) x h), w x h
//   close box    (1, 1) to (caption - 2, caption - 2) for sides 2 and 3
//   window size  side 2: columns w + 2 border by rows h + caption + border;
//                side 3: columns w + caption + border by rows h + 2 border;
//                side 1: columns w + 2 border by rows h + 2 border
//   rows         ceil(count / columns), at least 1
// The caption thickness is two thirds of the caption height plus 2.
// Hit test: a cell index inside the grid (the unfilled end of the last row
// is -1), -2 the close box, -3 the caption bar, else -1.
//
// Cell looks: 0 up, 1 pressed, 2 selected, 3 inactive. State flags: 1 up,
// 2 selected, 4 pressed (the mouse held on it), 8 disabled.

#include <QPointer>
#include <QRect>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/backing_window.h"
#include "platform/ui/command_map.h"

class QMenu;

namespace mosaro::views {
class WispStatBar;
}

namespace mosaro::palettes {

using ui::ColorRef;

enum PaletteItemState : std::uint16_t {
  kItemUp = 1,
  kItemSelected = 2,
  kItemPressed = 4,
  kItemDisabled = 8,
};

enum CaptionSide : int { kNotLaidOut = 0, kNoCaption = 1, kCaptionTop = 2, kCaptionLeft = 3 };

inline constexpr int kHitNothing = -1;
inline constexpr int kHitCloseBox = -2;
inline constexpr int kHitCaption = -3;

struct PaletteItem {
  std::uint16_t command = 0;
  std::uint16_t page = 0;
  std::uint16_t state = kItemUp;
  std::int16_t strip_x = 0;
  std::int16_t strip_y = 0;
  std::string name;
  std::uint32_t data = 0;
  std::uint32_t extra = 0;
};

// The grid arithmetic, apart from the window so that it can be checked alone.
struct PaletteGeometry {
  int side = kNotLaidOut;
  int columns = 2;
  int cell_width = 0;
  int cell_height = 0;
  int caption = 0;
  int border = 1;
  int count = 0;

  int Rows() const;
  QPoint Origin() const;
  QRect GridRect() const;
  QRect ItemRect(int index) const;
  QRect CloseBoxRect() const;
  QSize LayoutSize() const;
  int HitTest(QPoint p) const;
};

// Two thirds of the caption height, plus 2.
int PaletteCaptionThickness();

// The application's interface colours.
inline constexpr ColorRef kFaceColor = ui::Rgb(200, 200, 200);
inline constexpr ColorRef kHighlightColor = ui::Rgb(255, 255, 255);
inline constexpr ColorRef kShadowColor = ui::Rgb(127, 127, 127);
inline constexpr ColorRef kLightColor = ui::Rgb(228, 228, 228);
inline constexpr ColorRef kDarkColor = ui::Rgb(0, 0, 0);
inline constexpr ColorRef kSelectedTint = ui::Rgb(127, 255, 127);
inline constexpr ColorRef kTransparentColor = ui::Rgb(255, 0, 255);

class CWispPalette : public ui::BackingWindow, public ui::CommandTarget {
 public:
  // A palette owned by `owner` (the main window).
  explicit CWispPalette(QWidget* owner);
  ~CWispPalette() override;

  // Places the palette at the screen point with no size yet.
  bool Create(QPoint at);

  virtual void UpdateFromSettings() {}
  // 1 when the main window may take the activation back from this palette.
  virtual bool CanDeactivate() { return true; }
  // Whether the palette wants the activation it got (a child that takes
  // the keyboard); otherwise it goes back to the owner at once.
  virtual bool WantsActivation() const { return false; }
  virtual int GetRowCount() const { return geometry_.Rows(); }
  virtual QRect GetItemRect(int index) const { return geometry_.ItemRect(index); }
  virtual int HitTest(QPoint p) const { return geometry_.HitTest(p); }
  // The submenu of menu 103 shown by a right click; -1 none.
  virtual int GetPopupMenuIndex() const { return -1; }
  virtual void OnItemDoubleClick(int) {}

  void SetItem(int index, std::uint16_t command, std::uint16_t state, std::int16_t strip_x, std::int16_t strip_y,
               const std::string& name, std::uint16_t page, std::uint32_t data, std::uint32_t extra);
  int ItemCount() const { return static_cast<int>(items_.size()); }
  const PaletteItem& Item(int index) const { return items_[static_cast<std::size_t>(index)]; }
  // Selects the cell (repainting the old and the new one); the previous
  // selection. -1 deselects.
  int SelectItem(int index);
  int SelectItemByName(const std::string& name);
  int SelectItemById(std::uint16_t command);
  int FindItemByName(const char* name) const;
  int GetSelectedItem() const { return selected_; }
  int GetPressedItem() const { return pressed_; }
  int GetRightClickedItem() const { return right_clicked_; }
  void SetRightClickedItem(int index) { right_clicked_ = index; }
  void InvalidateItem(int index);

  const PaletteGeometry& Geometry() const { return geometry_; }
  QRect GetGridRect() const { return geometry_.GridRect(); }
  QRect GetCloseBoxRect() const { return geometry_.CloseBoxRect(); }
  QSize GetLayoutSize() const { return geometry_.LayoutSize(); }
  int CaptionThickness() const { return geometry_.caption; }
  int Border() const { return geometry_.border; }

  // Whether the palette holds the mouse (a cell press or a window drag).
  bool HasCapture() const { return captured_; }
  // What happens when another window takes the mouse away.
  void LoseCapture();
  bool IsDragging() const { return dragging_; }
  // The outline that follows the mouse during a window drag (null when none).
  QWidget* DragFrame() const { return drag_frame_.get(); }

  // The cell colour table: looks 0-3, each outer top-left, inner top-left,
  // inner bottom-right, outer bottom-right, gradient from, gradient to.
  using LookColors = std::array<ColorRef, 6>;
  void SetLookColors(int look, const LookColors& colors) { look_colors_[static_cast<std::size_t>(look)] = colors; }
  const LookColors& GetLookColors(int look) const { return look_colors_[static_cast<std::size_t>(look)]; }
  // Paints one cell of look `look` into `target` at `cell`: the background
  // (the bitmap when given, else the look's gradient), the look's 2-pixel
  // frame, and the glyph `source` rectangle of `glyphs` centred with magenta
  // left out.
  void DrawItem(ui::DeviceContext& glyphs, const QRect& source, ui::DeviceContext& target, const QRect& cell, int look,
                const QImage* background) const;

 protected:
  // Sets the layout and resizes the window to it (no move) and repaints.
  void ApplyLayout(int side, int columns, int cell_width, int cell_height);
  void PaintFrame(ui::DeviceContext& dc);
  // The window's title in the caption bar, beside the close box.
  void DrawCaptionText(ui::DeviceContext& dc, const QRect& caption) const;
  // The window drag's end: moves the palette so that the grab point lies
  // under `global`.
  void EndDrag(QPoint global);
  // A release that ends a cell press: the pressed cell and whether it was
  // taken (the mouse still on it, not disabled). Clears the press.
  int TakePressedItem(QPoint local, bool* taken);
  // The main window's status bar prompt and value panes (nothing without
  // a main window).
  static void ShowPrompt(int id, bool full_width);
  static void ShowFirstColor(int r, int g, int b);
  static void ClearFirstValue();
  static void ShowSecondColor(int r, int g, int b);

  void OnDraw(ui::DeviceContext& dc) override;
  ColorRef BackgroundColor() const override { return kFaceColor; }

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

  // The release on a pressed cell (the derived palettes' business).
  virtual void OnItemReleased(int, QPoint) {}
  virtual void OnRightButton(QPoint local, QPoint global);
  virtual void OnMouseOver(QPoint) {}

  PaletteGeometry geometry_;
  std::vector<PaletteItem> items_;

 private:
  void MoveDragFrame(QPoint global);
  void UpdateItemState(int index, std::uint16_t state);

  std::array<LookColors, 4> look_colors_{};
  bool dragging_ = false;
  bool captured_ = false;
  QPoint grab_;
  int pressed_ = -1;
  int selected_ = -1;
  int right_clicked_ = -1;
  std::unique_ptr<QWidget> drag_frame_;
};

// The main window's status bar (null without a main window).
views::WispStatBar* MainStatusBar();

// Shows submenu `index` of menu 103 at the global point, its commands going
// to the main window (missing menu: CResourceException).
void ShowPaletteMenu(int index, QPoint global, QWidget* fallback_parent);

}  // namespace mosaro::palettes
