#pragma once
// A dial for angles: a grey disc with a pointer (or, in axis mode, a line
// through the centre) turned by dragging inside the disc. It changes nothing
// itself and reports through `notify` (WheelCode, value).
//
// Angles are radians clockwise from straight up, full turn T = 2 pi, offset o:
// the value of an angle a is trunc((o + a) / T x span + minimum), less 180 in
// axis mode when above 180; the angle of a value v is (v - minimum) / span x T
// - o; the angle of a mouse point (dx, dy from the centre) is T / 2 +
// atan2(-dx, dy). The span is maximum - minimum, doubled in axis mode. The
// radius is min(width / 2 - 8, height / 2).

#include <cstdint>

#include "platform/ui/backing_window.h"

namespace mosaro::palettes {

enum WheelCode : int {
  kWheelTurned = 1,   // every move while turning (and the press inside the disc)
  kWheelPressed = 2,  // every left-button press, inside the disc or not
  kWheelReleased = 3,
};

enum WheelMode : int { kWheelPointer = 0, kWheelAxis = 1 };

class WispWheel : public ui::BackingWindow {
  Q_OBJECT

 public:
  explicit WispWheel(QWidget* parent = nullptr);

  // Lays out, sets the range (no redraw) and renders the background.
  bool Attach(std::int32_t minimum, std::int32_t maximum, double offset_degrees, int mode);
  void GetRange(std::int32_t& minimum, std::int32_t& maximum) const;
  // Swaps reversed bounds; equal bounds become minimum..minimum + 1.
  void SetRange(std::int32_t minimum, std::int32_t maximum, double offset_degrees, bool redraw);
  // The value of the current angle, as a 16-bit number.
  std::int32_t GetPos() const;
  // Clamped; no notification.
  void SetPos(std::int32_t value, bool redraw);
  void Enable(bool enable);

  double AngleOfPoint(QPoint p) const;
  std::int32_t ValueOfAngle(double angle) const;
  QPoint Centre() const { return centre_; }
  int Radius() const { return radius_; }

 signals:
  void notify(int code, int value);

 protected:
  void OnDraw(ui::DeviceContext& dc) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Layout();
  void RenderBackground();
  void Turn(QPoint p);

  bool enabled_ = true;
  QPoint centre_;
  int radius_ = 0;
  std::int32_t minimum_ = 0;
  std::int32_t maximum_ = 360;
  int span_ = 360;
  double angle_ = 0.0;
  double offset_ = 0.0;
  QImage background_;
  int mode_ = kWheelPointer;
  bool turning_ = false;
};

}  // namespace mosaro::palettes
