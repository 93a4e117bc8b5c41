// The desktop clipboard of the running editor: a rectangle selected with
// the marquee and copied through Edit > Copy reaches other programs as PNG
// and BMP pictures of the selected pixels, beside the editor's own shape and
// layer data; pasted again, it floats those pixels.

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include "app/movie_doc.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/clipboard.h"
#include "model/clipboard_formats.h"
#include "platform/ui/clipboard.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"

namespace mosaro::test {
namespace {

constexpr CommandId kCopy = 57634;
constexpr CommandId kPaste = 57637;
constexpr CommandId kUndo = 30001;

const QString kShapeType = QStringLiteral("application/x-mosaro;format=\"Wisplet Shape\"");
const QString kLayerType = QStringLiteral("application/x-mosaro;format=\"Wisplet AVI Layer\"");

class SelectionClipboard : public Journey {
 protected:
  SelectionClipboard() {
    App().Preferences().show_key_color_dialog = 0;
    // The desktop's clipboard, as the program installs it at start-up.
    SetClipboard(&desktop_);
  }
  ~SelectionClipboard() override {
    QGuiApplication::clipboard()->clear();
    SetClipboard(nullptr);
  }

  CMovieDoc* OpenClip() {
    const std::string clip = MakeFile(
        "src.avi", "ffmpeg -v error -f lavfi -i testsrc=s=32x24:r=10 -frames:v 2 -c:v rawvideo -pix_fmt bgr24 {}");
    return OpenThroughFileMenu(clip);
  }
  // A marquee drag between two image pixels, both selected.
  void DragMarquee(views::CFrameView* view, QPoint from, QPoint to) {
    const QPoint a = view->ImageToClient(from), b = view->ImageToClient(to);
    QMouseEvent hover(QEvent::MouseMove, QPointF(a), view->mapToGlobal(QPointF(a)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view, &hover);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 8; ++i) {
      const QPoint at = a + (b - a) * i / 8;
      QMouseEvent move(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QCoreApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, b);
    Settle();
  }
  static QImage Opaque(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

  ui::QtClipboard desktop_;
};

TEST_F(SelectionClipboard, CopyOfASelectionGivesOtherProgramsItsPixelsAndPastesBackAsAFloat) {
  ASSERT_NE(OpenClip(), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  PressKey(Qt::Key_M);
  DragMarquee(view, {4, 3}, {13, 10});
  const QImage frame = FrameOf(0);
  const QImage selected = Opaque(frame.copy(4, 3, 10, 8));

  ASSERT_TRUE(PickMenuItem(kCopy));
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  const QStringList types = mime->formats();
  EXPECT_EQ(types.indexOf(kShapeType), 0) << types.join(", ").toStdString();
  EXPECT_TRUE(types.contains("image/png"));
  EXPECT_TRUE(types.contains("image/bmp"));
  EXPECT_EQ(types.indexOf(kLayerType), types.size() - 1);

  const QImage png = QImage::fromData(mime->data("image/png"), "PNG");
  ASSERT_FALSE(png.isNull());
  EXPECT_EQ(Opaque(png), selected);
  const QImage bmp = QImage::fromData(mime->data("image/bmp"), "BMP");
  EXPECT_EQ(Opaque(bmp), selected);

  // Edit > Paste floats the copied pixels in the same place.
  ASSERT_TRUE(PickMenuItem(kPaste));
  Settle();
  IEditEngine* engine = ActiveDocument()->GetEngine();
  ASSERT_NE(engine->GetActiveObject(), nullptr);
  IAviLayer* floating = engine->GetFloatingLayer();
  ASSERT_NE(floating, nullptr);
  EXPECT_EQ(floating->GetWidth(), 10);
  EXPECT_EQ(floating->GetHeight(), 8);
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(engine->GetActiveObject(), nullptr);
  EXPECT_EQ(FrameOf(0), frame);
}

}  // namespace
}  // namespace mosaro::test
