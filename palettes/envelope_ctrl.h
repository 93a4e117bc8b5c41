#pragma once
// The envelope curve editor: a control that shows a curve over the unit
// square (points joined by straight lines) and lets the user add a point by
// clicking, drag a point (the press selects the first point whose x lies
// within 8 pixels, at any height), remove a middle point by dragging it more
// than 21 pixels outside the control (dragging it back before the release
// restores it) or by holding Shift or Delete at the release. A dragged middle
// point keeps 14 pixels from its neighbours in x; where they are closer than
// twice that it stays at their midpoint. The first and last points keep
// their x.
//
// Geometry, in client pixels: the unit square is the client rectangle less 7
// pixels each side (x to the right, y upwards); a point (x, y) is drawn at
// (int)(x * width + left + 0.5), (int)(bottom - y * height + 0.5).
//
// Variants: EnvelopeGraph fixes both end points completely (the Action
// Envelope dialog); SymmetricEnvelopeCtrl shows the curve mirrored about the
// vertical centre line, x = 0 at the left edge and x = 1 at the centre, and
// mirrors presses in the right half (the brush profile editor).

#include <QWidget>
#include <memory>

#include "core/envelope_point_list.h"
#include "core/int_rect.h"

namespace mosaro::palettes {

// Notification codes of EnvelopeCtrl::changed.
inline constexpr int kEnvelopeReleased = 1;
inline constexpr int kEnvelopeChanging = 2;

class EnvelopeCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit EnvelopeCtrl(QWidget* parent = nullptr);

  // Shows a copy of points. notify_while_dragging sends kEnvelopeChanging
  // while a point is added or moved; grid_lines horizontal lines are drawn
  // (the first call's count stays).
  void Attach(const CEnvelopePointList& points, bool notify_while_dragging, int grid_lines);
  const CEnvelopePointList& Points() const { return points_; }

  // The unit square in client pixels, and the mapping of a curve point.
  IntRect PlotRect() const;
  QPoint PointToPixel(const CEnvelopePoint& point) const;

 signals:
  // kEnvelopeChanging during a drag (when asked for), kEnvelopeReleased at
  // each release.
  void changed(int code);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent*) override {}
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

  // Pixels of the plot per unit of x.
  virtual int UnitWidth() const;
  // The left edge of x = 0 in pixels.
  int PlotLeft() const { return PlotRect().left; }
  // A press or drag position in the plot's terms (the symmetric control
  // folds the right half onto the left).
  virtual int FoldX(int x) const { return x; }
  // Whether a drawn x hits the press x.
  virtual bool Hits(int drawn_x, int press_x) const;
  virtual void DrawFrame(class QPainter& painter);
  virtual void DrawCurve(class QPainter& painter);
  // Whether the dragged point may move at all.
  virtual bool CanMove(int index, int count) const;

  void DrawHandle(class QPainter& painter, QPoint at);

 private:
  void MoveSelected(QPoint at);

  CEnvelopePointList points_;
  // During a drag: the list without the dragged point.
  std::unique_ptr<CEnvelopePointList> backup_;
  bool notify_while_dragging_ = false;
  int grid_lines_ = -1;
  int selected_ = -1;
  bool outside_ = false;
  int point_count_ = 0;
  bool delete_held_ = false;
  bool dragging_ = false;
};

class EnvelopeGraph : public EnvelopeCtrl {
  Q_OBJECT

 public:
  using EnvelopeCtrl::EnvelopeCtrl;

 protected:
  bool CanMove(int index, int count) const override;
};

class SymmetricEnvelopeCtrl : public EnvelopeCtrl {
  Q_OBJECT

 public:
  using EnvelopeCtrl::EnvelopeCtrl;

 protected:
  int UnitWidth() const override;
  int FoldX(int x) const override;
  bool Hits(int drawn_x, int press_x) const override;
  void DrawFrame(class QPainter& painter) override;
  void DrawCurve(class QPainter& painter) override;

 private:
  int Centre() const;
};

}  // namespace mosaro::palettes
