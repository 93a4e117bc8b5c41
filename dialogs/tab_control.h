#pragma once
// The rows of tabs that choose the category pages of a tool dialog.
//
// TabStrip is one row: tabs drawn as slanted trapezoids (style 1) or
// chamfered rectangles (style 2), the selected one last and in bold. Its
// layout (LayoutTabs) measures every label with the selected font: W = the
// widest label, H = the tallest + 2 (style 2 adds 6 and 4); the tabs' bottom
// line lies 3 pixels above the client bottom. With equal widths each of the
// n tabs is (client width - 1) / n - 8 wide, the first (client width - 1)
// mod n one pixel more, and the next tab starts 8 further than the width;
// otherwise every tab is W wide and the next starts W + 8 (style 2) or
// W + H / 2 (style 1) further. Tabs wider together than the strip (at least
// two) move left to overlap: tab i by i x s, s = 1 when the excess is below
// n - 1, else ceil(excess / (n - 1)), no tab passing the one before it.
//
// TabControl holds the rows over an anchor rectangle of a dialog: row 0 lies
// lowest, next to the page, each row above starts 12 pixels further right.
// Choosing a tab of another row rotates the rows until that row is the front
// one. A chosen tab whose id is a control of the dialog sends that command
// to the dialog, so a tab click and the control's mnemonic take one road.
//
// TabSet is what the page host holds: it makes the control, turns category
// buttons into tabs (the button is shrunk to nothing at (-2, -2) and lives on
// for its keyboard mnemonic) and selects tabs by id or by index.

#include <QFont>
#include <QPointer>
#include <QPolygon>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mosaro::dialogs {

class TabControl;

inline constexpr int kTabControlId = 666;
inline constexpr int kFirstTabStripId = 667;
// Messages of a strip to its tab control.
inline constexpr int kTabSelectedMessage = 550;  // WM_USER + 550
inline constexpr int kTabMovedMessage = 551;     // WM_USER + 551

enum TabStyle : int { kTabSlanted = 1, kTabChamfered = 2 };

struct TabDef {
  int id = 0;
  std::string text;
  std::array<QPoint, 6> shape{};  // outline in strip client coordinates
  int style = kTabChamfered;
  QColor face{0xC0, 0xC0, 0xC0};
  QColor text_color{0, 0, 0};
  bool enabled = true;
};

// The outline of a tab whose bottom-left corner is (x, bottom), of width w
// and height h.
std::array<QPoint, 6> TabOutline(int style, int x, int bottom, int w, int h);

// The outlines of tabs with these label sizes in a strip of client size
// `client` (see the header comment).
std::vector<std::array<QPoint, 6>> LayoutTabs(const std::vector<QSize>& labels, QSize client, int style,
                                              bool equal_widths);

class TabStrip : public QWidget {
  Q_OBJECT

 public:
  TabStrip(int row, QWidget* parent = nullptr);

  void SetFonts(const QFont& normal, const QFont& selected);
  int Row() const { return row_; }

  // Appends a tab of the strip's style.
  TabDef& AddTab(int id, const std::string& label);
  void RemoveTab(int index);
  void RemoveAll();
  int Count() const { return static_cast<int>(tabs_.size()); }
  const TabDef& Tab(int index) const {
    EnsureLayout();
    return tabs_[index];
  }
  int IndexOf(int id) const;  // -1 when no tab has the id

  // -1 selects nothing; an index past the last tab changes nothing. The
  // strip repaints at once; nobody is told.
  void SelectByIndex(int index);
  void SelectById(int id);
  int Selected() const { return selected_; }
  // Selects the tab (0 when the index is out of range), repaints and tells
  // the parent control.
  void SelectAndNotify(int index);

  // The tab under a point: the selected tab first, then every tab in order;
  // a tab's polygon counts 2 pixels higher at the top and 2 lower at its two
  // bottom corners. -1 for none.
  int HitTest(QPoint p);

  int Style() const { return style_; }
  bool EqualWidths() const { return equal_widths_; }
  void SetStyle(int style, bool equal_widths);
  void SetReorder(bool reorder) { reorder_ = reorder; }
  // Lays the tabs out for the current size and fonts. What changes the
  // layout only marks it stale; it is made again when it is looked at.
  void Layout();

 signals:
  // Sent to the control: a tab was chosen (WM_USER + 550), two tabs swapped
  // places (WM_USER + 551).
  void tabSelected(TabStrip* strip, int index);
  void tabMoved(TabStrip* strip, int from, int to);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void DrawTab(class QPainter& p, int index, bool selected);
  // (A hidden strip hears of a new size only when shown.)
  void EnsureLayout() const {
    if (stale_ || laid_out_for_ != size()) const_cast<TabStrip*>(this)->Layout();
  }

  int row_;
  QFont normal_font_;
  QFont selected_font_;
  std::vector<TabDef> tabs_;
  bool stale_ = true;
  QSize laid_out_for_;
  int selected_ = -1;
  bool dragging_ = false;
  bool reorder_ = false;
  int style_ = kTabChamfered;
  bool equal_widths_ = false;
  QColor face_{0xC0, 0xC0, 0xC0};
};

class TabControl : public QWidget {
  Q_OBJECT

 public:
  // Sends a command with the id to the dialog.
  using CommandSender = std::function<void(int id)>;

  // The rows (strips 0 .. rows - 1) over the anchor control's rectangle of
  // the dialog, hidden until Create.
  TabControl(QWidget* dialog, int rows, int anchor_id, CommandSender send);

  // Makes the fonts, places the rows and shows the control; false when the
  // dialog has no anchor control.
  bool Create();

  int RowCount() const { return static_cast<int>(created_.size()); }
  // The strip made for row k (creation order).
  TabStrip* Row(int k) const { return created_[k]; }
  // The strip now in front (lowest, next to the page) at position 0, the
  // next one above it at 1 ...
  TabStrip* RowAt(int position) const { return order_[position]; }
  const QFont& NormalFont() const { return normal_font_; }
  const QFont& BoldFont() const { return bold_font_; }

  // Makes the strip the front row: the rows rotate until it leads, the other
  // rows lose their selection quietly and the rows take the staircase again.
  void BringToFront(TabStrip* strip);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnTabSelected(TabStrip* strip, int index);
  void PlaceRows();

  QWidget* dialog_;
  int anchor_id_;
  CommandSender send_;
  QFont normal_font_;
  QFont bold_font_;
  std::vector<TabStrip*> created_;
  std::vector<TabStrip*> order_;
  int rows_;
};

class TabSet {
 public:
  TabSet(QWidget* dialog, int rows, int anchor_id, TabControl::CommandSender send);
  ~TabSet();
  TabSet(const TabSet&) = delete;
  TabSet& operator=(const TabSet&) = delete;

  // A tab for the dialog's button `button_id`, taking its text; the button
  // moves to (-2, -2) with no size. False when the dialog has no such control.
  bool AddTab(int row, int button_id);
  bool AddTab(int row, int id, const std::string& label);
  // how 1: the tab with that id, in any row; how 0: the tab at that index
  // counted over the rows in creation order. A tab in another row brings its
  // row to the front first.
  void SelectTab(int how, int value);
  // Creates the control's window (id 666) and selects index 0.
  bool CreateControl();
  TabControl* Control() const { return control_; }

 private:
  QWidget* dialog_;
  QPointer<TabControl> control_;
};

}  // namespace mosaro::dialogs
