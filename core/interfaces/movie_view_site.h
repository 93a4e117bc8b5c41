#pragma once
// IMovieViewSite: what the movie model and the tools need of a movie view,
// which carries this interface: the document it shows, its own current
// time, and the tool host (a nested drawing context, the mouse capture and
// the moves collected during a stroke, the editor timer, coordinate
// conversions, repaints, the grid).
//
// Spaces: client (pixels of the view window), canvas (client plus the
// scroll position) and image (pixels of the frame; doubles where sub-pixel
// positions matter). The image's top-left lies at the image origin in
// canvas space; an image pixel is 2^zoom canvas pixels wide.
//
// IToolHost, found by QueryInterface on a view site, lets the paint tools
// draw a picture as the view would show it.

#include <cstdint>

#include "core/int_rect.h"
#include "core/interfaces/unknown.h"
#include "core/real_point.h"

class QWidget;

namespace mosaro {

class IEditor;
class IExtent;
class IKeyTrack;
class IMovieDocument;
class IPict;

namespace ui {
class DeviceContext;
}

class IMovieViewSite : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("356ee13f-f858-455c-a858-82b5fa7f82b8");

  // The document the view shows (no reference added).
  virtual IMovieDocument* GetDocumentInterface() = 0;
  // The view's current time in seconds.
  virtual double GetCurrentTime() = 0;
  // Sets the view's time without an action and repaints; while time updates
  // are suspended it only remembers the time.
  virtual void SetCurrentTime(double time) = 0;
  // While suspended (a flag shared by every view), SetCurrentTime only
  // remembers the time; resuming applies the remembered time to this view,
  // then to the other movie views of its document.
  virtual void SuspendTimeUpdates() = 0;
  virtual void ResumeTimeUpdates() = 0;
  // Repaints the view where the frames first..last (seconds) show, within
  // the track's rectangles, or wholly for a null track.
  virtual void RedrawFrames(IKeyTrack* track, double first, double last) = 0;
  // The part of the movie the view shows, in image pixels.
  virtual IntRect GetClientRect() = 0;

  // The nested drawing context: the first get makes it (prepared with the
  // scroll origin), each release goes one level back, extra releases do
  // nothing. The context stays the view's.
  virtual ui::DeviceContext* GetDrawingDC() = 0;
  virtual void ReleaseDrawingDC() = 0;
  // The view's window (no reference).
  virtual QWidget* GetWindowHandle() = 0;
  // on: captures the mouse and scrolls past the edges every 100 ms; with
  // collect, the ring of pending moves is emptied and collects. Off: the
  // capture, the scrolling and the ring end.
  virtual void SetCapture(bool on, bool collect) = 0;
  // Moves the mouse moves waiting for the view into the ring (see the view).
  virtual void CollectPendingMoves() = 0;
  // The editor's timer; a running timer keeps its period.
  virtual void StartEditorTimer(std::int32_t milliseconds) = 0;
  virtual void StopEditorTimer() = 0;

  virtual IntPoint ClientToCanvas(IntPoint client) = 0;
  virtual IntPoint CanvasToClient(IntPoint canvas) = 0;
  virtual RealPoint ClientToImage(IntPoint canvas) = 0;
  // Down to the grid line at or before the point while snapping, else
  // floored; always whole numbers.
  virtual RealPoint ClientToImageSnapped(IntPoint canvas) = 0;
  virtual IntPoint ImageToCanvas(double x, double y) = 0;
  // The canvas rectangle of one image pixel (right and bottom inclusive at
  // magnifications).
  virtual IntRect ImagePixelRect(double x, double y) = 0;
  virtual IntPoint ImageToCanvasCenter(double x, double y) = 0;
  // Repaints the image rectangle (null: the whole view), or a canvas rectangle.
  virtual void InvalidateExtent(IExtent* extent) = 0;
  virtual void InvalidateCanvasRect(const IntRect& canvas) = 0;

  virtual std::int16_t GetZoom() = 0;
  // The view's editor, or null (no reference added).
  virtual IEditor* GetEditor() = 0;

  virtual bool IsGridShown() = 0;
  virtual bool IsSnapToGrid() = 0;
  virtual void ShowGrid(bool show) = 0;
  virtual void SetSnapToGrid(bool snap) = 0;
  virtual std::int16_t GetGridX() = 0;
  virtual std::int16_t GetGridY() = 0;
  virtual std::int16_t GetGridWidth() = 0;
  virtual std::int16_t GetGridHeight() = 0;
  // Offsets 0..99, cells 1..100 (other values are brought into range).
  virtual void SetGridX(std::int16_t x) = 0;
  virtual void SetGridY(std::int16_t y) = 0;
  virtual void SetGridWidth(std::int16_t width) = 0;
  virtual void SetGridHeight(std::int16_t height) = 0;

 protected:
  ~IMovieViewSite() = default;
};

// The display interface for the paint tools.
class IToolHost : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("6a1d2e93-7c4b-4f05-8e61-3b9d0c7a2f48");

  // Draws the frame area (x, y, width, height; image pixels) into the
  // prepared context as the view shows it, the picture's content taken from
  // (px, py).
  virtual void DrawPictureAsDisplayed(ui::DeviceContext& dc, IPict* picture, std::int32_t x, std::int32_t y,
                                      std::int32_t width, std::int32_t height, std::int32_t px,
                                      std::int32_t py) = 0;
  virtual IntPoint ImageToView(IntPoint image) = 0;
  virtual IntPoint ViewToImage(IntPoint canvas) = 0;

 protected:
  ~IToolHost() = default;
};

}  // namespace mosaro
