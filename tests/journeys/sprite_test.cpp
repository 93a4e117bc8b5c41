// The sprite tool in the running editor: File > Load as Sprite... picks the
// sprite movie, V picks the tool, the sprite follows the pointer over the
// view, and a drag in time mode stamps the sprite along the path over the
// frames of the segment, one sprite frame after the other; Edit > Undo takes
// it back.

#include <QDialog>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>

#include "app/app_commands.h"
#include "app/movie_doc.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/point_list.h"
#include "core/setting_value.h"
#include "shapers/object_keys.h"
#include "sprite_text/sprite_editor.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

constexpr CommandId kUndo = 30001;

class SpriteJourney : public Journey {
 protected:
  ~SpriteJourney() override { SetSpriteClock(nullptr); }

  CMovieDoc* OpenClip(int frames) {
    const std::string path = MakeFile("clip.avi", "ffmpeg -v error -f lavfi -i color=c=white:size=64x48:rate=10 -frames:v " +
                                                      std::to_string(frames) + " -c:v rawvideo -pix_fmt bgr24 {}");
    AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
    MainFrame().resize(1024, 768);
    CMovieDoc* document = OpenThroughFileMenu(path);
    for (QWidget* w = ActiveView(); w; w = w->parentWidget()) {
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) sub->resize(300, 240);
    }
    Settle();
    return document;
  }
  // An 8 x 8 sprite of four frames: red, green, blue, black.
  std::string MakeSprite() {
    return MakeFile("sprite4.avi",
                    "ffmpeg -v error -f lavfi -i \"nullsrc=s=8x8:r=10,format=rgb24,geq=r='255*eq(N\\,0)':"
                    "g='255*eq(N\\,1)':b='255*eq(N\\,2)'\" -frames:v 4 -c:v rawvideo -pix_fmt bgr24 {}");
  }
  void LoadSpriteThroughFileMenu(const std::string& path) {
    Boxes().file_answers.push_back(FileDialogAnswer{path, 0});
    ASSERT_TRUE(PickMenuItem(kCommandLoadSprite));
    Settle();
  }
  std::string Setting(const char* key) {
    CSettingValuePtr value(App().GetHost()->GetSettingValue(key));
    return value && value->GetType() == SettingType::kString ? value->GetString() : "";
  }
  void Hover(views::CFrameView* view, QPoint image) {
    const QPoint a = view->ImageToClient(image);
    QMouseEvent hover(QEvent::MouseMove, QPointF(a), view->mapToGlobal(QPointF(a)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view, &hover);
  }
  static QRgb Rgb(QRgb p) { return qRgb(qRed(p), qGreen(p), qBlue(p)); }
  static int Unpainted(const QImage& frame) {
    int n = 0;
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) n += Rgb(frame.pixel(x, y)) == qRgb(255, 255, 255) ? 1 : 0;
    return n;
  }
};

TEST_F(SpriteJourney, ADragInTimeModeStampsTheSpriteFrameByFrameAlongThePathAndUndoTakesItBack) {
  ASSERT_NE(OpenClip(5), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  const std::string sprite = MakeSprite();
  LoadSpriteThroughFileMenu(sprite);
  ASSERT_EQ(Setting("spriteName"), sprite);

  PressKey(Qt::Key_V);
  ASSERT_EQ(Setting("shaper"), "Sprite");
  auto* proxy = dynamic_cast<CSpriteToolProxy*>(view->GetEditor());
  ASSERT_NE(proxy, nullptr);
  auto* tool = dynamic_cast<CSpriteEditor*>(proxy->Chosen());
  ASSERT_NE(tool, nullptr);

  // The first frame follows the pointer, centred on it, on the view only.
  Hover(view, {30, 30});
  EXPECT_TRUE(tool->HasPreview());
  EXPECT_EQ(Rgb(view->Backing().pixel(view->ImageToClient({30, 30}))), qRgb(255, 0, 0));
  EXPECT_EQ(Rgb(view->Backing().pixel(view->ImageToClient({26, 26}))), qRgb(255, 0, 0));
  EXPECT_EQ(Rgb(view->Backing().pixel(view->ImageToClient({25, 30}))), qRgb(255, 255, 255));
  EXPECT_EQ(Unpainted(FrameOf(0)), 64 * 48);
  Hover(view, {50, 10});
  EXPECT_EQ(Rgb(view->Backing().pixel(view->ImageToClient({30, 30}))), qRgb(255, 255, 255));

  ASSERT_TRUE(PickMenuItem(kCommandWholeMovieSegment));
  ASSERT_TRUE(PickMenuItem(kCommandTimeMode));
  std::uint32_t clock = 0;
  SetSpriteClock([&clock] { return clock += 10; });
  // Ten samples, evenly timed, 4 pixels apart along row 24.
  const QPoint start = view->ImageToClient({10, 24});
  Hover(view, {10, 24});
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, start);
  for (int i = 1; i <= 9; ++i) QTest::mouseMove(view, view->ImageToClient({10 + 4 * i, 24}));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, view->ImageToClient({46, 24}));
  Settle();
  IEditEngine* engine = ActiveDocument()->GetEngine();
  ASSERT_NE(engine->GetActiveObject(), nullptr);
  EXPECT_EQ(PointListIn(engine->GetActiveObject()->GetSettings(), "path")->GetCount(), 10);

  // Trail 0 over 5 frames of a 10-sample path: the grid stamp at each head.
  struct Shown {
    int x;
    QRgb colour;
  };
  const Shown expected[] = {{10, qRgb(255, 0, 0)},
                            {18, qRgb(0, 255, 0)},
                            {26, qRgb(0, 0, 255)},
                            {34, qRgb(0, 0, 0)},
                            {46, qRgb(255, 0, 0)}};
  for (int k = 0; k < 5; ++k) {
    const QImage frame = FrameOf(k);
    EXPECT_EQ(Rgb(frame.pixel(expected[k].x, 24)), expected[k].colour) << k;
    EXPECT_EQ(Rgb(frame.pixel(expected[k].x - 4, 20)), expected[k].colour) << k;
    EXPECT_EQ(Rgb(frame.pixel(expected[k].x + 3, 27)), expected[k].colour) << k;
    EXPECT_EQ(Unpainted(frame), 64 * 48 - 64) << k;
  }
  ASSERT_TRUE(PickMenuItem(kUndo));
  Settle();
  for (int k = 0; k < 5; ++k) EXPECT_EQ(Unpainted(FrameOf(k)), 64 * 48) << k;
}

}  // namespace
}  // namespace mosaro::test
