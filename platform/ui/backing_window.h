#pragma once
// A window that the program draws into directly. It keeps a backing image of
// its client size; a device context from GetDC draws on that image and the
// window then shows the touched part. Paint events only copy the image to the
// screen, except where Invalidate asked for new contents: there OnDraw first
// redraws the image. So feedback drawn with an inverting operation outside a
// paint stays on the image until it is drawn again (which erases it) or the
// part is invalidated.

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <memory>

#include "platform/ui/device_context.h"

namespace mosaro::ui {

class BackingWindow : public QWidget {
 public:
  explicit BackingWindow(QWidget* parent = nullptr);

  // A context on the backing image; the touched rectangle is shown when the
  // context goes.
  std::unique_ptr<DeviceContext> GetDC();
  // Marks a part (client pixels; null: everything) for OnDraw at the next
  // paint; `erase` fills it with the background colour first.
  void Invalidate(const QRect& rect = QRect(), bool erase = true);
  const QImage& Backing() const;
  // The part waiting for OnDraw at the next paint (client pixels).
  const QRegion& InvalidRegion() const { return invalid_; }

 protected:
  // Redraws the invalid part; the context is clipped to it. The base fills
  // nothing: the part was erased when Invalidate asked for it.
  virtual void OnDraw(DeviceContext& dc);
  virtual ColorRef BackgroundColor() const { return Rgb(255, 255, 255); }
  // True while the whole window shows only the background colour: paints
  // then fill with it directly and the backing image is let go, so an idle
  // window holds no image of its size. The image comes back, wholly
  // invalid, when it is next needed.
  virtual bool ShowsBackgroundOnly() const { return false; }
  // Called when the backing image was let go; what was kept on it is gone.
  virtual void OnBackingDropped() {}

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Makes the backing image again (wholly invalid) if it was let go.
  void EnsureBacking();
  // A new backing image of the window's size, filled with the background
  // and wholly invalid.
  void MakeBacking();
  void DropBacking();

  QImage backing_;
  bool dropped_ = false;
  QRegion invalid_;
  QRegion erase_;
};

}  // namespace mosaro::ui
