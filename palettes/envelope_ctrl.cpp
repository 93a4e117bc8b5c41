/*
 * Edits an envelope, a list of points ordered by x with both coordinates from 0 to 1, using the
 * mouse. A press grabs a point or inserts one, MoveSelected does the dragging, and the release may
 * delete the point and reports the end. During a drag backup_ holds the list without the dragged
 * point, and the two lists trade places when the pointer leaves or returns. The derived controls
 * reuse this path and change which points move or how x maps to pixels.
 */
#include "palettes/envelope_ctrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "palettes/control_colors.h"

namespace mosaro::palettes {
namespace {

constexpr int kPlotInset = 7;
constexpr int kFrameInset = 3;
constexpr int kDropMargin = 21;
constexpr int kHitPixels = 8;
constexpr double kGapPixels = 14.0;

QColor ToQColor(ui::ColorRef c) { return QColor(ui::RedOf(c), ui::GreenOf(c), ui::BlueOf(c)); }

}  // namespace

EnvelopeCtrl::EnvelopeCtrl(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::ClickFocus); }

void EnvelopeCtrl::Attach(const CEnvelopePointList& points, bool notify_while_dragging, int grid_lines) {
  notify_while_dragging_ = notify_while_dragging;
  // Taken only while grid_lines_ is negative, so attaching other points later keeps the first
  // number of lines.
  if (grid_lines_ < 0) grid_lines_ = std::max(grid_lines, 0);
  points_ = points;
  update();
}

IntRect EnvelopeCtrl::PlotRect() const {
  return {kPlotInset, kPlotInset, width() - kPlotInset, height() - kPlotInset};
}

// At least 1 because mouse positions are divided by it.
int EnvelopeCtrl::UnitWidth() const { return std::max(PlotRect().Width(), 1); }

// Pixel rows grow downward, so y is measured up from the bottom. In a 114 by 114 control the plot
// spans 7 to 107, and (0.25, 0.25) lands on (32, 82).
QPoint EnvelopeCtrl::PointToPixel(const CEnvelopePoint& point) const {
  const IntRect plot = PlotRect();
  return {static_cast<int>(point.x * UnitWidth() + plot.left + 0.5),
          static_cast<int>(plot.bottom - point.y * plot.Height() + 0.5)};
}

// Only the column counts, so a press at any height within 7 pixels of a point's x grabs that
// point.
bool EnvelopeCtrl::Hits(int drawn_x, int press_x) const { return std::abs(drawn_x - press_x) < kHitPixels; }

bool EnvelopeCtrl::CanMove(int, int) const { return true; }

void EnvelopeCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const IntRect plot = PlotRect();
  // Copied before anything is inserted, so it already lacks a new point. For a grabbed point,
  // RemoveAt below brings it to the same state.
  backup_ = std::make_unique<CEnvelopePointList>(points_);
  outside_ = false;
  dragging_ = true;
  const QPoint at = event->position().toPoint();
  const int x = FoldX(std::clamp(at.x(), plot.left, plot.right));
  for (int i = 0; i < points_.GetCount(); ++i) {
    if (!Hits(PointToPixel(points_.GetAt(i)).x(), x)) continue;
    point_count_ = points_.GetCount();
    selected_ = i;
    backup_->RemoveAt(i);
    // The drag starts at once, from the press.
    MoveSelected(at);
    return;
  }
  const double y = std::clamp(double(plot.bottom - at.y()) / std::max(plot.Height(), 1), 0.0, 1.0);
  const double px = double(x - plot.left) / UnitWidth();
  // Inserting after every point with an x up to px keeps the list ordered; an empty list gives
  // index 0.
  int index = 0;
  while (index < points_.GetCount() && points_.GetAt(index).x <= px) ++index;
  points_.InsertAt(index, {px, y});
  point_count_ = points_.GetCount();
  selected_ = index;
  update();
  if (notify_while_dragging_) emit changed(kEnvelopeChanging);
}

void EnvelopeCtrl::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  MoveSelected(event->position().toPoint());
}

void EnvelopeCtrl::MoveSelected(QPoint at) {
  if (selected_ < 0 || !CanMove(selected_, point_count_)) return;
  // The end points move only up and down. The count saved at the press is used because points_ is
  // one shorter while the pointer is outside.
  const bool middle = selected_ != 0 && selected_ != point_count_ - 1;
  if (middle) {
    const bool outside = !rect().adjusted(-kDropMargin, -kDropMargin, kDropMargin, kDropMargin).contains(at);
    if (outside) {
      if (!outside_) {
        // Shows the curve without the point. A release out here leaves it removed.
        std::swap(points_, *backup_);
        outside_ = true;
        update();
      }
      return;
    }
    if (outside_) {
      // selected_ indexes the full list, so that list must be back before the point is read below.
      std::swap(points_, *backup_);
      outside_ = false;
    }
  }
  const IntRect plot = PlotRect();
  CEnvelopePoint& point = points_.GetAt(selected_);
  point.y = static_cast<float>(std::clamp(double(plot.bottom - at.y()) / std::max(plot.Height(), 1), 0.0, 1.0));
  if (middle) {
    // On a 100 pixel unit the gap is 0.14. Neighbours at 0.2 and 0.9 limit x to 0.34 through 0.76,
    // while neighbours at 0.4 and 0.6 are too close and give 0.5.
    const double gap = kGapPixels / UnitWidth();
    const double previous = points_.GetAt(selected_ - 1).x;
    const double next = points_.GetAt(selected_ + 1).x;
    double x = double(FoldX(at.x()) - plot.left) / UnitWidth();
    // Neighbours closer than two gaps leave no room that keeps both: the
    // midpoint keeps the points in order.
    if (next - previous < 2 * gap) {
      x = (previous + next) / 2;
    } else {
      x = std::min(std::max(x, previous + gap), next - gap);
    }
    point.x = static_cast<float>(x);
  }
  update();
  if (notify_while_dragging_) emit changed(kEnvelopeChanging);
}

void EnvelopeCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  const bool remove = (event->modifiers() & Qt::ShiftModifier) || delete_held_;
  // Nothing is removed when the pointer is outside, since the swap has already taken the point
  // out. End points are never deleted.
  if (remove && !outside_ && selected_ > 0 && selected_ < points_.GetCount() - 1) {
    points_.RemoveAt(selected_);
    update();
  }
  // The drag state is cleared before the signal, so a handler finds the control at rest.
  backup_.reset();
  selected_ = -1;
  outside_ = false;
  emit changed(kEnvelopeReleased);
}

void EnvelopeCtrl::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) {
    // Only noted here; the deletion happens when the mouse button is released.
    delete_held_ = true;
  } else {
    QWidget::keyPressEvent(event);
  }
}

void EnvelopeCtrl::keyReleaseEvent(QKeyEvent* event) {
  // Qt also sends release events while a held key repeats, and those must not end the hold.
  if (event->key() == Qt::Key_Delete && !event->isAutoRepeat()) {
    delete_held_ = false;
  } else {
    QWidget::keyReleaseEvent(event);
  }
}

void EnvelopeCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawFrame(painter);
  DrawCurve(painter);
}

void EnvelopeCtrl::DrawFrame(QPainter& painter) {
  painter.fillRect(rect(), ToQColor(kButtonFace));
  const QRect inner = rect().adjusted(2, 2, -1, -1);
  painter.setPen(QPen(ToQColor(kButtonHighlight), 2));
  painter.drawRect(inner);
  const int t = kFrameInset, b = height() - kFrameInset;
  painter.setPen(QPen(QColor(0, 0, 255), 1));
  for (int k = grid_lines_; k >= 1; --k) {
    // t + b equals the control's height, so three lines in 100 pixels fall at 75, 50 and 25.
    const int y = k * (t + b) / (grid_lines_ + 1);
    painter.drawLine(inner.left() + 1, y, inner.right() - 2, y);
  }
}

void EnvelopeCtrl::DrawCurve(QPainter& painter) {
  painter.setPen(QPen(Qt::black, 2));
  for (int i = 1; i < points_.GetCount(); ++i)
    painter.drawLine(PointToPixel(points_.GetAt(i - 1)), PointToPixel(points_.GetAt(i)));
  // Handles come last so that they cover the line ends.
  for (const CEnvelopePoint& p : points_.Points()) DrawHandle(painter, PointToPixel(p));
}

void EnvelopeCtrl::DrawHandle(QPainter& painter, QPoint at) {
  painter.fillRect(QRect(at.x() - 3, at.y() - 3, 7, 7), Qt::black);
}

// Fixes both end points; only inner ones can be dragged.
bool EnvelopeGraph::CanMove(int index, int count) const { return index != 0 && index != count - 1; }

int SymmetricEnvelopeCtrl::Centre() const {
  const IntRect plot = PlotRect();
  return plot.left + plot.Width() / 2;
}

// The left half alone carries the full 0 to 1 range; the right half is its mirror image.
int SymmetricEnvelopeCtrl::UnitWidth() const { return std::max(Centre() - PlotLeft(), 1); }

// Brings a position on the right half to its mirror column: with the centre at 57, x 80 becomes
// 34.
int SymmetricEnvelopeCtrl::FoldX(int x) const { return x > Centre() ? 2 * Centre() - x : x; }

bool SymmetricEnvelopeCtrl::Hits(int drawn_x, int press_x) const {
  return EnvelopeCtrl::Hits(drawn_x, press_x) || EnvelopeCtrl::Hits(2 * Centre() - drawn_x, press_x);
}

void SymmetricEnvelopeCtrl::DrawFrame(QPainter& painter) {
  EnvelopeCtrl::DrawFrame(painter);
  painter.setPen(QPen(QColor(0, 0, 255), 1));
  painter.drawLine(Centre(), kFrameInset, Centre(), height() - kFrameInset - 1);
}

// Draws each segment twice, once mirrored, but puts handles only on the stored left half.
void SymmetricEnvelopeCtrl::DrawCurve(QPainter& painter) {
  painter.setPen(QPen(Qt::black, 2));
  const CEnvelopePointList& points = Points();
  auto mirror = [this](QPoint p) { return QPoint(2 * Centre() - p.x(), p.y()); };
  for (int i = 1; i < points.GetCount(); ++i) {
    const QPoint a = PointToPixel(points.GetAt(i - 1)), b = PointToPixel(points.GetAt(i));
    painter.drawLine(a, b);
    painter.drawLine(mirror(a), mirror(b));
  }
  for (const CEnvelopePoint& p : points.Points()) DrawHandle(painter, PointToPixel(p));
}

}  // namespace mosaro::palettes
