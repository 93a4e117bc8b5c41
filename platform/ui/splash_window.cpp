/*
 * The constructor builds and shows a top-level Qt widget with two labels; the other methods reach
 * them through guarded pointers, which turn null when the widget is deleted. A null window_
 * therefore is the closed state, with no separate flag to keep in step.
 */
#include "platform/ui/splash_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace mosaro::ui {

SplashWindow::SplashWindow(const std::string& title) {
  window_ = new QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
  window_->setObjectName("OMS_FLASH_WINDOW");
  auto* layout = new QVBoxLayout(window_);
  auto* name = new QLabel(QString::fromStdString(title), window_);
  QFont font = name->font();
  font.setPointSize(font.pointSize() * 2);
  name->setFont(font);
  name->setAlignment(Qt::AlignCenter);
  status_ = new QLabel(window_);
  status_->setAlignment(Qt::AlignCenter);
  layout->addWidget(name);
  layout->addWidget(status_);
  window_->resize(360, 140);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // The difference of the two centres is the top-left corner that puts the window's middle on
    // the middle of the usable screen area, so the resize has to come first.
    window_->move(screen->availableGeometry().center() - window_->rect().center());
  }
  window_->show();
}

SplashWindow::~SplashWindow() { CloseSplash(); }

void SplashWindow::ShowSplashStatus(const std::string& text) {
  if (!window_) return;
  status_->setText(QString::fromStdString(text));
  // Start-up does not return to the event loop between phases.
  window_->repaint();
}

void SplashWindow::CloseSplash() {
  if (!window_) return;
  window_->hide();
  // The labels are children of the widget and go with it, so status_ turns null too and the
  // destructor's own call returns early.
  delete window_.data();
}

std::string SplashWindow::StatusText() const { return status_ ? status_->text().toStdString() : std::string(); }

}  // namespace mosaro::ui
