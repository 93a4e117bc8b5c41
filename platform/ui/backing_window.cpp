/*
 * Keeps a window's picture in an image and copies it to the screen on paint, redrawing just the
 * parts marked invalid. Invalidate gathers those parts in two regions, one to redraw and one to
 * erase first; paintEvent takes the exposed share out of both, has OnDraw redraw it, then copies.
 */
#include "platform/ui/backing_window.h"

#include <QPaintEvent>
#include <QPainter>

namespace mosaro::ui {

BackingWindow::BackingWindow(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  backing_ = QImage(1, 1, QImage::Format_RGB32);
}

const QImage& BackingWindow::Backing() const {
  const_cast<BackingWindow*>(this)->EnsureBacking();
  return backing_;
}

std::unique_ptr<DeviceContext> BackingWindow::GetDC() {
  EnsureBacking();
  return std::make_unique<DeviceContext>(&backing_, [this](const QRect& r) { update(r); });
}

void BackingWindow::Invalidate(const QRect& rect, bool erase) {
  if (dropped_ && ShowsBackgroundOnly()) {
    // Nothing is kept to redraw: the paint fills the background.
    update(rect.isNull() ? this->rect() : rect);
    return;
  }
  EnsureBacking();
  // With a 100 x 80 image, a 20 x 20 rectangle at (90, 70) is cut to 10 x 10.
  const QRect r = rect.isNull() ? backing_.rect() : rect & backing_.rect();
  invalid_ += r;
  if (erase) erase_ += r;
  update(r);
}

void BackingWindow::OnDraw(DeviceContext&) {}

void BackingWindow::paintEvent(QPaintEvent* event) {
  if (ShowsBackgroundOnly()) {
    DropBacking();
    const ColorRef c = BackgroundColor();
    QPainter painter(this);
    for (const QRect& r : event->region()) painter.fillRect(r, QColor(RedOf(c), GreenOf(c), BlueOf(c)));
    return;
  }
  EnsureBacking();
  const QRegion redraw = invalid_.intersected(event->region());
  if (!redraw.isEmpty()) {
    DeviceContext dc(&backing_);
    for (const QRect& r : erase_.intersected(redraw)) dc.FillSolidRect(r, BackgroundColor());
    // Clip to the bounds, then cut out the gaps: parts at x 0-9 and 20-29 leave 10-19 excluded.
    dc.IntersectClipRect(redraw.boundingRect());
    for (const QRect& r : QRegion(redraw.boundingRect()).subtracted(redraw)) dc.ExcludeClipRect(r);
    // Taken out before OnDraw, so that an Invalidate made while drawing survives for the next
    // paint.
    invalid_ -= redraw;
    erase_ -= redraw;
    OnDraw(dc);
  }
  QPainter painter(this);
  for (const QRect& r : event->region()) painter.drawImage(r, backing_, r);
}

void BackingWindow::resizeEvent(QResizeEvent*) {
  if (ShowsBackgroundOnly()) {
    DropBacking();
    return;
  }
  const QSize size = this->size().expandedTo(QSize(1, 1));
  // An unchanged size keeps the image and whatever is waiting to be redrawn.
  if (!dropped_ && size == backing_.size()) return;
  MakeBacking();
}

void BackingWindow::EnsureBacking() {
  if (dropped_) MakeBacking();
}

void BackingWindow::MakeBacking() {
  QImage next(this->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  next.fill(QColor(RedOf(BackgroundColor()), GreenOf(BackgroundColor()), BlueOf(BackgroundColor())));
  invalid_ = QRegion();
  erase_ = QRegion();
  backing_ = next;
  dropped_ = false;
  // Comes after dropped_ is cleared: Invalidate calls EnsureBacking, which would otherwise enter
  // MakeBacking again without end.
  Invalidate();
}

void BackingWindow::DropBacking() {
  // Makes OnBackingDropped run once per drop, not at each background paint.
  if (dropped_) return;
  backing_ = QImage(1, 1, QImage::Format_RGB32);
  dropped_ = true;
  invalid_ = QRegion();
  erase_ = QRegion();
  OnBackingDropped();
}

}  // namespace mosaro::ui
