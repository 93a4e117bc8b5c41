#pragma once
// The browser's playback window: a window of its own, owned by the browser
// frame, that plays a movie file from its start through the movie-file
// layer's player. It shows the file's name in its caption and the position
// and mode below the picture; a click on the picture, or Space, stops and
// starts it again. A movie larger than the screen is shown at half its size,
// halved again until it fits. The window deletes itself when closed.

#include <QImage>
#include <QWidget>
#include <string>

#include "core/com_ptr.h"
#include "core/interfaces/movie_file.h"

class QLabel;

namespace mosaro::browser {

class CPlaybackWindow final : public QWidget, public IPlaybackSink {
 public:
  // The window for the file, centred on owner and playing, or null when the
  // file does not open as a movie with pictures.
  static CPlaybackWindow* Open(const std::string& path, QWidget* owner);
  ~CPlaybackWindow() override;

  // The shown size of a frame is its size times 2^-ZoomHalvings().
  int ZoomHalvings() const { return halvings_; }
  bool IsPlaying() const { return playing_; }
  const QImage& Picture() const { return picture_; }
  // What the line under the picture says, e.g. "Playing  1.20 s".
  QString StatusText() const;

  void ShowPlaybackFrame(IPict* frame, const MovieRect& image, const MovieRect& window) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CPlaybackWindow(ComPtr<IMovieFile> movie, QSize frame, QWidget* owner);
  void Start();
  void Stop();
  void Tick();
  void ShowStatus();

  ComPtr<IMovieFile> movie_;
  QSize frame_size_;
  QSize shown_;
  int halvings_ = 0;
  bool playing_ = false;
  QImage picture_;
  QLabel* status_ = nullptr;
};

}  // namespace mosaro::browser
