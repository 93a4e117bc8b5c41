/*
 * Plays a movie file in a window of its own, with a status line below the picture. Open checks the
 * file, then builds, shows and starts the window. While playing, the movie hands frames to
 * ShowPlaybackFrame, which draws them into an image that paintEvent copies to the screen, and a
 * timer polls for the end and refreshes the status. A click or the space bar switches between Stop
 * and Start, and the movie's play-from time carries the position across.
 */
#include "browser/playback_window.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <utility>

#include "core/interfaces/pict.h"
#include "model/movie_factory.h"
#include "platform/ui/device_context.h"
#include "platform/ui/window_timers.h"

namespace mosaro::browser {
namespace {

constexpr int kTickTimer = 1;
constexpr int kTickMs = 20;

}  // namespace

// Answers null, with no window made, when the file does not open, has no image channel or positive
// size, or cannot be played. The window deletes itself on closing, so the caller must not delete
// it or keep the pointer past that.
CPlaybackWindow* CPlaybackWindow::Open(const std::string& path, QWidget* owner) {
  ComPtr<IMovieLayer> layer;
  if (Failed(OpenModelMovie(path, "AVIVideo", 0, kAllChannels, layer.Out())) || !layer ||
      !layer->HasChannels(kChannelImage) || layer->GetWidth() <= 0 || layer->GetHeight() <= 0) {
    return nullptr;
  }
  ComPtr<IMovieFile> movie = QueryAs<IMovieFile>(layer.get());
  if (!movie) return nullptr;
  auto* window = new CPlaybackWindow(std::move(movie), QSize(layer->GetWidth(), layer->GetHeight()), owner);
  window->setWindowTitle(QFileInfo(QString::fromStdString(path)).fileName());
  window->show();
  window->Start();
  return window;
}

CPlaybackWindow::CPlaybackWindow(ComPtr<IMovieFile> movie, QSize frame, QWidget* owner)
    : QWidget(owner, Qt::Window), movie_(std::move(movie)), frame_size_(frame), shown_(frame) {
  setAttribute(Qt::WA_DeleteOnClose);
  status_ = new QLabel(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  // Larger than the screen: half the size, again until it fits.
  QScreen* screen = owner ? owner->screen() : nullptr;
  if (screen) {
    // The status line's height is set aside first. With 1920 x 1060 left, a 2560 x 1440 movie is
    // halved once to 1280 x 720. Without an owner there is no screen to measure and the size
    // stays.
    const QSize room = screen->availableGeometry().size() - QSize(0, status_->sizeHint().height());
    while ((shown_.width() > room.width() || shown_.height() > room.height()) && shown_.width() > 1 &&
           shown_.height() > 1) {
      shown_ = QSize(std::max(1, shown_.width() / 2), std::max(1, shown_.height() / 2));
      ++halvings_;
    }
  }
  // The top margin reserves the picture's area, which paintEvent fills directly, and pushes the
  // label below it.
  layout->setContentsMargins(0, shown_.height(), 0, 0);
  picture_ = QImage(shown_, QImage::Format_ARGB32_Premultiplied);
  picture_.fill(Qt::black);
  setMinimumWidth(shown_.width());
  resize(shown_.width(), shown_.height() + status_->sizeHint().height());
  if (owner) move(owner->mapToGlobal(owner->rect().center()) - rect().center());
  ShowStatus();
}

// Both the timer callback and the movie hold this window, so both must be stopped before it goes.
CPlaybackWindow::~CPlaybackWindow() {
  ui::KillTimer(this, kTickTimer);
  if (movie_) movie_->StopPlaying();
}

// Ends any running playback before starting anew. If Play fails, no timer runs and the status
// reads "Stopped".
void CPlaybackWindow::Start() {
  movie_->StopPlaying();
  const MovieRect rect{0, 0, shown_.width(), shown_.height()};
  playing_ = Succeeded(movie_->Play(this, rect, rect));
  if (playing_) ui::SetTimer(this, kTickTimer, kTickMs, [this](int) { Tick(); });
  ShowStatus();
}

void CPlaybackWindow::Stop() {
  ui::KillTimer(this, kTickTimer);
  movie_->StopPlaying();
  // The next start goes on from here.
  movie_->SetPlayFrom(movie_->GetPlayTime());
  playing_ = false;
  ShowStatus();
}

void CPlaybackWindow::Tick() {
  // Zero means that playback has ended; the timer is then no longer needed.
  if (movie_->QueryPlayback() == 0) {
    ui::KillTimer(this, kTickTimer);
    playing_ = false;
    // Played to its end: the next start is from the beginning.
    movie_->SetPlayFrom(0.0);
  }
  ShowStatus();
}

// Ignores both rectangles and scales the whole frame to the whole image. A null frame leaves the
// last picture standing.
void CPlaybackWindow::ShowPlaybackFrame(IPict* frame, const MovieRect&, const MovieRect&) {
  if (!frame) return;
  {
    // The inner block releases the device context before a repaint is requested.
    ui::DeviceContext dc(&picture_);
    frame->Draw(dc, 0, 0, picture_.width(), picture_.height(), 0, 0, frame->GetWidth(), frame->GetHeight());
  }
  update(0, 0, shown_.width(), shown_.height());
}

QString CPlaybackWindow::StatusText() const {
  // Two decimals, as in "Playing  1.50 s".
  return QString("%1  %2 s").arg(playing_ ? "Playing" : "Stopped").arg(movie_->GetPlayTime(), 0, 'f', 2);
}

void CPlaybackWindow::ShowStatus() { status_->setText(StatusText()); }

void CPlaybackWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, picture_);
}

void CPlaybackWindow::mousePressEvent(QMouseEvent* event) {
  // Other buttons keep Qt's default handling.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  playing_ ? Stop() : Start();
}

void CPlaybackWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Space) return QWidget::keyPressEvent(event);
  playing_ ? Stop() : Start();
}

}  // namespace mosaro::browser
