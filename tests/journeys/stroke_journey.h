#pragma once
// The paint tools' journeys: a small white clip opened through File > Open
// in a view that shows all of it, the current tool, pointer input on the
// view in image pixels, and what the view shows.

#include <QDialog>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>

#include "app/movie_doc.h"
#include "core/interfaces/app_host.h"
#include "core/setting_value.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {

class StrokeJourney : public Journey {
 protected:
  static constexpr CommandId kUndo = 30001;

  CMovieDoc* OpenClip(int frames) {
    const std::string path = MakeFile("clip.avi", "ffmpeg -v error -f lavfi -i color=c=white:size=64x48:rate=10 -frames:v " +
                                                      std::to_string(frames) + " -c:v rawvideo -pix_fmt bgr24 {}");
    AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
    MainFrame().resize(1024, 768);
    CMovieDoc* document = OpenThroughFileMenu(path);
    // Room for the whole frame in the view.
    for (QWidget* w = ActiveView(); w; w = w->parentWidget()) {
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) sub->resize(300, 240);
    }
    Settle();
    return document;
  }
  std::string CurrentTool() {
    CSettingValuePtr value(App().GetHost()->GetSettingValue("shaper"));
    return value && value->GetType() == SettingType::kString ? value->GetString() : "";
  }
  void Hover(views::CFrameView* view, QPoint image) {
    const QPoint a = view->ImageToClient(image);
    QMouseEvent hover(QEvent::MouseMove, QPointF(a), view->mapToGlobal(QPointF(a)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view, &hover);
  }
  // Presses at from and moves to `to` in steps, the button still down.
  void PressAndMove(views::CFrameView* view, QPoint from, QPoint to) {
    const QPoint a = view->ImageToClient(from), b = view->ImageToClient(to);
    Hover(view, from);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(view, a + (b - a) * i / 10);
  }
  void Release(views::CFrameView* view, QPoint at) {
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, view->ImageToClient(at));
    Settle();
  }
  // What the view shows of an image pixel.
  static QRgb Shown(views::CFrameView* view, QPoint image) {
    return view->Backing().pixel(view->ImageToClient(image));
  }
  static bool Painted(QRgb p) { return qRgb(qRed(p), qGreen(p), qBlue(p)) != qRgb(255, 255, 255); }
  // Painted pixels along row y.
  static int PaintedInRow(const QImage& frame, int y) {
    int n = 0;
    for (int x = 0; x < frame.width(); ++x) n += Painted(frame.pixel(x, y)) ? 1 : 0;
    return n;
  }
};

}  // namespace mosaro::test
