/*
 * Lays out, draws and operates rows of tabs whose choice is passed to a dialog as a command. A
 * click runs through HitTest and SelectAndNotify, whose signal reaches OnTabSelected; that brings
 * the row to the front and sends the tab's id, or just selects when no control has that id.
 * Painting and hit testing share the six-point outlines from LayoutTabs, and changes only mark
 * them stale until EnsureLayout remakes them. TabSet expects its tabs to be added before the
 * control is created, and its own selections send no command.
 */
#include "dialogs/tab_control.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/ui/dialog_builder.h"

namespace mosaro::dialogs {
namespace {

const QColor kGrey(0x80, 0x80, 0x80);

// Rows of a tab control overlap by this much vertically (the row height is
// the font height + 9, each row above starts font height + 6 higher).
constexpr int kRowStep = 6;
// Added to the font height, as kRowStep is. With a font 13 pixels high a strip is 22 high and the
// next row starts 19 above it, so neighbouring rows share 3 pixels.
constexpr int kRowHeight = 9;
constexpr int kRowShift = 12;

}  // namespace

// The points run from the left foot over the top edge (points 2 to 3) to the right foot. A slanted
// tab repeats each foot so that both styles have six points and callers can index them alike. A
// chamfered tab spans w + 8: x 0, bottom 20, w 40, h 18 gives a top edge from (4, 2) to (44, 2)
// and a right foot at (48, 20).
std::array<QPoint, 6> TabOutline(int style, int x, int bottom, int w, int h) {
  const int t = bottom - h;
  if (style == kTabSlanted) {
    const int half = h / 2;
    return {QPoint(x, bottom),         QPoint(x, bottom),
            QPoint(x + half, t),       QPoint(x + half + w, t),
            QPoint(x + half + w + half, bottom), QPoint(x + half + w + half, bottom)};
  }
  return {QPoint(x, bottom),         QPoint(x, t + 4),         QPoint(x + 4, t),
          QPoint(x + w + 4, t),      QPoint(x + w + 8, t + 4), QPoint(x + w + 8, bottom)};
}

std::vector<std::array<QPoint, 6>> LayoutTabs(const std::vector<QSize>& labels, QSize client, int style,
                                              bool equal_widths) {
  const int n = static_cast<int>(labels.size());
  std::vector<std::array<QPoint, 6>> shapes;
  // Must come before the divisions by n and the access to the last tab below.
  if (n == 0) return shapes;
  int w = 0, h = 0;
  for (const QSize& s : labels) {
    w = std::max(w, s.width());
    h = std::max(h, s.height());
  }
  h += 2;
  if (style == kTabChamfered) {
    w += 6;
    h += 4;
  }
  const int bottom = client.height() - 3;
  std::vector<int> xs(n), widths(n);
  int x = 0;
  for (int i = 0; i < n; ++i) {
    xs[i] = x;
    if (equal_widths) {
      const int span = client.width() - 1;
      // For a client 200 wide and 3 tabs the span is 199, so the widths are 59, 58 and 58 and the
      // tabs start at 0, 67 and 133. The last ends at 199, inside the strip, so the overlap step
      // below has nothing to do.
      widths[i] = span / n - 8 + (i < span % n ? 1 : 0);
      x += widths[i] + 8;
    } else {
      widths[i] = w;
      // A slanted tab covers w + 2 x (h / 2) but advances by only one h / 2, so the slopes of
      // neighbours cross.
      x += style == kTabChamfered ? w + 8 : w + h / 2;
    }
  }
  // The tabs overlap evenly when together they are wider than the strip.
  const int last_extent = style == kTabSlanted ? widths[n - 1] + 2 * (h / 2) : widths[n - 1] + 8;
  const int excess = xs[n - 1] + last_extent - client.width();
  if (n >= 2 && excess > 0) {
    // With 4 tabs and an excess of 10, s is 4 and the tabs move left by 0, 4, 8 and 12, enough to
    // bring the last one inside. The max compares with the neighbour already moved, so tabs
    // narrower than the shift pile up at one x instead of changing order.
    const int s = excess < n - 1 ? 1 : (excess + n - 2) / (n - 1);
    for (int i = 1; i < n; ++i) xs[i] = std::max(xs[i] - i * s, xs[i - 1]);
  }
  for (int i = 0; i < n; ++i) shapes.push_back(TabOutline(style, xs[i], bottom, widths[i], h));
  return shapes;
}

// The strip.

TabStrip::TabStrip(int row, QWidget* parent) : QWidget(parent), row_(row) {
  setObjectName(QString("TabStrip%1").arg(row));
}

void TabStrip::SetFonts(const QFont& normal, const QFont& selected) {
  normal_font_ = normal;
  selected_font_ = selected;
  stale_ = true;
}

// The reference points into the vector, so it holds only until the next tab is added or removed.
TabDef& TabStrip::AddTab(int id, const std::string& label) {
  TabDef tab;
  tab.id = id;
  tab.text = label;
  tab.style = style_;
  tabs_.push_back(std::move(tab));
  stale_ = true;
  return tabs_.back();
}

void TabStrip::RemoveTab(int index) {
  if (index < 0 || index >= Count()) return;
  tabs_.erase(tabs_.begin() + index);
  // Removing the selected tab leaves nothing selected and tells nobody. Removing one before it
  // moves the index along: with 3 selected, removing tab 1 makes it 2.
  if (selected_ == index) {
    selected_ = -1;
  } else if (selected_ > index) {
    --selected_;
  }
  stale_ = true;
  update();
}

void TabStrip::RemoveAll() {
  tabs_.clear();
  selected_ = -1;
  update();
}

int TabStrip::IndexOf(int id) const {
  for (int i = 0; i < Count(); ++i) {
    if (tabs_[i].id == id) return i;
  }
  return -1;
}

void TabStrip::SelectByIndex(int index) {
  if (index >= Count() || index < -1) return;
  selected_ = index;
  // Labels are measured in the selected font only while a tab is selected, so a change to or from
  // -1 can alter the widths.
  stale_ = true;
  repaint();
}

void TabStrip::SelectById(int id) {
  const int index = IndexOf(id);
  if (index >= 0) SelectByIndex(index);
}

void TabStrip::SelectAndNotify(int index) {
  if (index < 0 || index >= Count()) index = 0;
  // Selecting comes before the signal, so listeners already see the new tab as selected.
  SelectByIndex(index);
  emit tabSelected(this, index);
}

void TabStrip::SetStyle(int style, bool equal_widths) {
  style_ = style;
  equal_widths_ = equal_widths;
  // Layout goes by the strip's style but DrawTab reads the tab's own, so both have to change
  // together.
  for (TabDef& tab : tabs_) tab.style = style;
  stale_ = true;
  update();
}

void TabStrip::Layout() {
  stale_ = false;
  laid_out_for_ = size();
  const QFontMetrics metrics(selected_ >= 0 ? selected_font_ : normal_font_);
  std::vector<QSize> labels;
  for (const TabDef& tab : tabs_) {
    // The mnemonic marker is not drawn as a character, so it must not count towards the width.
    const QString shown = QString::fromStdString(tab.text).remove(QChar('&'));
    labels.push_back(QSize(metrics.horizontalAdvance(shown), metrics.height()));
  }
  const auto shapes = LayoutTabs(labels, size(), style_, equal_widths_);
  for (std::size_t i = 0; i < tabs_.size(); ++i) tabs_[i].shape = shapes[i];
}

int TabStrip::HitTest(QPoint p) {
  EnsureLayout();
  auto hit = [this, p](int i) {
    const auto& s = tabs_[i].shape;
    const int top = std::min({s[1].y(), s[2].y(), s[3].y()});
    const int bottom = s[0].y();
    QPolygon region;
    // Only points exactly on the top or bottom line are stretched; the chamfer corners 4 pixels
    // below the top stay where they are.
    for (const QPoint& q : s) region << QPoint(q.x(), q.y() == top ? q.y() - 2 : q.y() == bottom ? q.y() + 2 : q.y());
    return region.containsPoint(p, Qt::OddEvenFill);
  };
  // Where tabs overlap, the test follows the painting: the selected tab lies on top, and among the
  // others the lower index covers the higher.
  if (selected_ >= 0 && hit(selected_)) return selected_;
  for (int i = 0; i < Count(); ++i) {
    if (hit(i)) return i;
  }
  return -1;
}

void TabStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  stale_ = true;
}

void TabStrip::DrawTab(QPainter& p, int index, bool selected) {
  const TabDef& tab = tabs_[index];
  QPolygon outline;
  for (const QPoint& q : tab.shape) outline << q;
  p.setPen(Qt::black);
  p.setBrush(tab.face);
  p.drawPolygon(outline);
  const auto& s = tab.shape;
  // Light on the left and top edges, shade on the right.
  p.setPen(Qt::white);
  // On a slanted tab points 0 and 1 coincide, so this line shrinks to a dot and the next one draws
  // the slope.
  p.drawLine(s[0] + QPoint(1, 0), s[1] + QPoint(1, 0));
  p.drawLine(s[1] + QPoint(1, 0), s[2] + QPoint(0, 1));
  p.drawLine(s[2] + QPoint(0, 1), s[3] + QPoint(0, 1));
  if (selected) {
    p.drawLine(s[0] + QPoint(2, 0), s[1] + QPoint(2, 0));
    p.drawLine(s[2] + QPoint(0, 2), s[3] + QPoint(0, 2));
    if (tab.style == kTabChamfered) p.drawPoint(s[2] + QPoint(0, 1));
  }
  p.setPen(kGrey);
  p.drawLine(s[4] - QPoint(1, 0), s[5] - QPoint(1, 0));
  const QRect box = outline.boundingRect().adjusted(1, 1, -1, -1);
  p.setFont(selected ? selected_font_ : normal_font_);
  const QString label = QString::fromStdString(tab.text);
  const int flags = Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine | Qt::TextShowMnemonic;
  if (tab.enabled) {
    p.setPen(tab.text_color);
    p.drawText(box, flags, label);
  } else {
    // A white copy one pixel down and right under the grey text gives a disabled label its
    // engraved look.
    p.setPen(Qt::white);
    p.drawText(box.translated(1, 1), flags, label);
    p.setPen(kGrey);
    p.drawText(box, flags, label);
  }
}

void TabStrip::paintEvent(QPaintEvent*) {
  EnsureLayout();
  QPainter p(this);
  p.fillRect(rect(), face_);
  // Must equal the bottom line used in LayoutTabs, or the tabs would not stand on the base line.
  const int base = height() - 3;
  // The base line, open under the selected tab.
  p.setPen(Qt::white);
  if (selected_ >= 0) {
    const auto& s = tabs_[selected_].shape;
    p.drawLine(0, base, s[0].x(), base);
    p.drawLine(s[5].x(), base, width() - 1, base);
  } else {
    p.drawLine(0, base, width() - 1, base);
  }
  // Runs from the last tab to the first so that each tab covers the one after it, the order
  // HitTest relies on.
  for (int i = Count() - 1; i >= 0; --i) {
    if (i != selected_) DrawTab(p, i, false);
  }
  // The strip's ends.
  p.setPen(kGrey);
  p.drawLine(width() - 1, base, width() - 1, height() - 1);
  if (equal_widths_) {
    p.setPen(Qt::black);
    p.drawLine(width() - 1, base - 1, width() - 1, height() - 1);
  }
  if (selected_ >= 0) DrawTab(p, selected_, true);
}

void TabStrip::mousePressEvent(QMouseEvent* event) {
  const int hit = HitTest(event->position().toPoint());
  if (event->button() == Qt::LeftButton) {
    if (hit < 0) return;
    dragging_ = true;
    // With reordering on, pressing the selected tab notifies again; otherwise such a press does
    // nothing.
    if (hit != selected_ || reorder_) SelectAndNotify(hit);
  } else if (event->button() == Qt::RightButton) {
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    if ((event->modifiers() & both) == both) {
      // Slanted, chamfered, chamfered with equal widths, and round again.
      if (style_ == kTabSlanted) {
        SetStyle(kTabChamfered, false);
      } else if (style_ == kTabChamfered && !equal_widths_) {
        SetStyle(kTabChamfered, true);
      } else {
        SetStyle(kTabSlanted, false);
      }
      repaint();
    } else if (hit >= 0 && hit != selected_) {
      SelectAndNotify(hit);
    }
  }
}

void TabStrip::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const int hit = HitTest(event->position().toPoint());
  if (reorder_) setCursor(hit >= 0 ? Qt::SizeHorCursor : Qt::ArrowCursor);
  if (hit < 0 || hit == selected_) return;
  if (dragging_ && reorder_ && selected_ >= 0) {
    const int from = selected_;
    // The two tabs trade places and those between stay put: dragging tab 0 onto tab 2 leaves tab 1
    // where it was. The selection follows the dragged tab, so the next move starts from its new
    // place.
    std::swap(tabs_[from], tabs_[hit]);
    selected_ = hit;
    stale_ = true;
    emit tabMoved(this, from, hit);
    repaint();
  } else {
    // Without reordering, sliding with the left button held chooses each tab the pointer reaches,
    // just as a click would.
    SelectAndNotify(hit);
  }
}

void TabStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  unsetCursor();
}

// The control.

TabControl::TabControl(QWidget* dialog, int rows, int anchor_id, CommandSender send)
    : QWidget(dialog), dialog_(dialog), anchor_id_(anchor_id), send_(std::move(send)), rows_(rows) {
  setObjectName("TabControl");
  hide();
  if (QWidget* anchor = ui::FindControl(dialog, anchor_id)) setGeometry(anchor->geometry());
  for (int k = 0; k < rows; ++k) {
    auto* strip = new TabStrip(k, this);
    connect(strip, &TabStrip::tabSelected, this, &TabControl::OnTabSelected);
    created_.push_back(strip);
  }
  // Both vectors point to the same strips, which the control owns as their Qt parent. created_
  // keeps its order for Row, while order_ is rotated and has the front row first.
  order_ = created_;
}

bool TabControl::Create() {
  QWidget* anchor = ui::FindControl(dialog_, anchor_id_);
  if (!anchor) return false;
  setGeometry(anchor->geometry());
  normal_font_ = ui::DialogFont();
  bold_font_ = normal_font_;
  bold_font_.setWeight(QFont::Bold);
  for (TabStrip* strip : created_) {
    strip->SetFonts(normal_font_, bold_font_);
    strip->SetStyle(kTabChamfered, true);
  }
  // Needs the font set above, since the row positions come from its height.
  PlaceRows();
  // Below the page controls, above the anchor it covers.
  lower();
  anchor->lower();
  show();
  for (TabStrip* strip : created_) strip->show();
  return true;
}

// All rows are equally wide. For 3 rows, a width of 300 and a font 13 high, the front row runs
// from 0 to 276 at y 38 and the top row from 24 to 300 at y 0.
void TabControl::PlaceRows() {
  const int r = RowCount();
  const int t = QFontMetrics(normal_font_).height();
  for (int k = 0; k < r; ++k) {
    const int left = kRowShift * k;
    const int right = width() - kRowShift * (r - 1 - k);
    order_[k]->setGeometry(left, (r - 1 - k) * (t + kRowStep), right - left, t + kRowHeight);
  }
}

void TabControl::BringToFront(TabStrip* strip) {
  // The rotation below ends only when the strip reaches the front, so a strip that is not in the
  // list has to be turned away here. Rotating keeps the cyclic order: bringing 2 forward turns 0,
  // 1, 2 into 2, 0, 1.
  if (std::find(order_.begin(), order_.end(), strip) == order_.end()) return;
  while (order_.front() != strip) std::rotate(order_.begin(), order_.begin() + 1, order_.end());
  for (TabStrip* other : order_) {
    if (other != strip) other->SelectByIndex(-1);
  }
  PlaceRows();
}

void TabControl::OnTabSelected(TabStrip* strip, int index) {
  if (strip != order_.front()) BringToFront(strip);
  const int id = strip->Tab(index).id;
  if (ui::FindControl(dialog_, id) && send_) {
    send_(id);
  } else {
    strip->SelectByIndex(index);
  }
}

void TabControl::paintEvent(QPaintEvent*) {
  // The sunken border of the page below the front row.
  QPainter p(this);
  // After the inset by 1 the frame starts exactly on the front strip's base line: a strip at y 38
  // and 22 high has it at 57. The frame has no top edge of its own because the strip draws that
  // line.
  const int top = RowCount() > 0 ? order_.front()->geometry().bottom() - 3 : 0;
  const QRect r = QRect(0, top, width(), height() - top).adjusted(1, 1, -1, -1);
  p.setPen(Qt::white);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  p.setPen(kGrey);
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(Qt::black);
  p.drawLine(r.topLeft() + QPoint(1, 0), r.bottomLeft() + QPoint(1, -1));
}

// The set.

TabSet::TabSet(QWidget* dialog, int rows, int anchor_id, TabControl::CommandSender send)
    : dialog_(dialog), control_(new TabControl(dialog, rows, anchor_id, std::move(send))) {}

// The dialog is the control's Qt parent and may have deleted it already; the QPointer is then null
// and the delete does nothing.
TabSet::~TabSet() { delete control_.data(); }

bool TabSet::AddTab(int row, int button_id) {
  QWidget* button = ui::FindControl(dialog_, button_id);
  if (!button) return false;
  const std::string label = ui::ControlText(button);
  button->setGeometry(-2, -2, 0, 0);
  return AddTab(row, button_id, label);
}

bool TabSet::AddTab(int row, int id, const std::string& label) {
  if (!control_ || row < 0 || row >= control_->RowCount()) return false;
  control_->Row(row)->AddTab(id, label);
  return true;
}

void TabSet::SelectTab(int how, int value) {
  if (!control_) return;
  for (int k = 0; k < control_->RowCount(); ++k) {
    TabStrip* strip = control_->Row(k);
    int index = -1;
    if (how == 1) {
      index = strip->IndexOf(value);
    } else if (value >= 0 && value < strip->Count()) {
      index = value;
    } else {
      // Carries the rest of the index on to the next row: with rows of 3 and 4 tabs, value 5
      // becomes 2 in the second row. A value that is negative or past the last tab selects
      // nothing.
      value -= strip->Count();
      continue;
    }
    if (index < 0) continue;
    if (strip != control_->RowAt(0)) control_->BringToFront(strip);
    strip->SelectByIndex(index);
    return;
  }
}

bool TabSet::CreateControl() {
  if (!control_ || !control_->Create()) return false;
  // Takes the first tab of the first row that has one. With no tabs added yet, nothing is
  // selected.
  SelectTab(0, 0);
  return true;
}

}  // namespace mosaro::dialogs
