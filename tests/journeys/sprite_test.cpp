// The sprite tool in the running editor: File > Load as Sprite... picks the
// sprite movie, V picks the tool, the sprite follows the pointer over the
// view, and a drag in time mode stamps the sprite along the path over the
// frames of the segment, one sprite frame after the other; Edit > Undo takes
// it back.

#include <QDialog>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>

#include "actions/setting_commands.h"
#include "app/app_commands.h"
#include "app/movie_doc.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/shaper.h"
#include "core/interfaces/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "shapers/object_keys.h"
#include "sprite_text/sprite_editor.h"
#include "tests/journeys/stroke_journey.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

class SpriteJourney : public StrokeJourney {
 protected:
  ~SpriteJourney() override { SetSpriteClock(nullptr); }

  // An 8 x 8 sprite of four frames: red, green, blue, black.
  std::string MakeSprite() {
    return MakeFile("sprite4.avi",
                    "ffmpeg -v error -f lavfi -i \"nullsrc=s=8x8:r=10,format=rgb24,geq=r='255*eq(N\\,0)':"
                    "g='255*eq(N\\,1)':b='255*eq(N\\,2)'\" -frames:v 4 -c:v rawvideo -pix_fmt bgr24 {}");
  }
  // The sprite has no alpha: the Key Color dialog is cancelled, which keeps
  // it as it is.
  void LoadSpriteThroughFileMenu(const std::string& path) {
    AnswerNextDialog([](QDialog& dialog) { dialog.reject(); });
    Boxes().file_answers.push_back(FileDialogAnswer{path, 0});
    ASSERT_TRUE(PickMenuItem(kCommandLoadSprite));
    Settle();
  }
  std::string Setting(const char* key) {
    CSettingValuePtr value(App().GetHost()->GetSettingValue(key));
    return value && value->GetType() == SettingType::kString ? value->GetString() : "";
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

// The editor's sampling, placement and commit through the real view.
class SpriteToolJourney : public SpriteJourney {
 protected:
  CSpriteEditor* PickTool(views::CFrameView* view) {
    const std::string sprite = MakeSprite();
    LoadSpriteThroughFileMenu(sprite);
    PressKey(Qt::Key_V);
    auto* proxy = dynamic_cast<CSpriteToolProxy*>(view->GetEditor());
    return proxy ? dynamic_cast<CSpriteEditor*>(proxy->Chosen()) : nullptr;
  }
  void SetShort(const char* key, std::int16_t value) {
    CSettingsTablePtr table(CreateSettingsTable());
    table->SetValueAndRelease(key, CreateShortValue(value), nullptr);
    ASSERT_EQ(ChangeSettings(App().GetHost(), table.get()), kActionDone);
  }
  void Click(views::CFrameView* view, QPoint image) {
    Hover(view, image);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->ImageToClient(image));
  }
  ISettingsTable* Object() {
    IObjectInstance* object = ActiveDocument()->GetEngine()->GetActiveObject();
    return object ? object->GetSettings() : nullptr;
  }
};

TEST_F(SpriteToolJourney, SamplingTakesEqualSamplesOnceAndSpacedSamplesFromTheirDistance) {
  ASSERT_NE(OpenClip(3), nullptr);
  views::CFrameView* view = ActiveView();
  SetShort("spriteSampleType", 1);
  SetShort("spriteSampleDistance", 4);
  CSpriteEditor* tool = PickTool(view);
  ASSERT_NE(tool, nullptr);
  Hover(view, {10, 10});
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, view->ImageToClient({10, 10}));
  ASSERT_EQ(tool->mode(), CSpriteEditor::kPressed);
  tool->PointInput({10, 10}, 1.0);
  tool->PointInput({10, 10}, 1.0);
  EXPECT_EQ(tool->Samples()->GetCount(), 1);
  tool->PointInput({13.9, 10}, 1.0);
  EXPECT_EQ(tool->Samples()->GetCount(), 1);
  tool->PointInput({14, 10}, 1.0);
  EXPECT_EQ(tool->Samples()->GetCount(), 2);
  // A pen-up with Shift held is a sample of its own.
  tool->SetModifierKeys(kModifierShift);
  tool->PointInput({15, 10}, -1.0);
  EXPECT_EQ(tool->Samples()->GetCount(), 3);
  EXPECT_LT(tool->Samples()->GetPressure(2), 0.0);
  tool->SetModifierKeys(0);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, view->ImageToClient({30, 10}));
  Settle();
}

TEST_F(SpriteToolJourney, ClicksPlaceImagesOneFrameApartUntilADoubleClick) {
  ASSERT_NE(OpenClip(10), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_TRUE(PickMenuItem(kCommandWholeMovieSegment));
  ASSERT_TRUE(PickMenuItem(kCommandTimeMode));
  CSpriteEditor* tool = PickTool(view);
  ASSERT_NE(tool, nullptr);
  for (int i = 0; i < 5; ++i) Click(view, {10 + 8 * i, 20});
  EXPECT_EQ(tool->mode(), CSpriteEditor::kPlacing);
  // The second press of a double click ends the placement.
  QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, view->ImageToClient({42, 20}));
  Settle();
  ISettingsTable* object = Object();
  ASSERT_NE(object, nullptr);
  IPointList* path = PointListIn(object, "path");
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->GetCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(path->GetTime(i), 100.0 * i) << i;
  // The segment ends at the last image, and the view went there.
  IEditEngine* engine = ActiveDocument()->GetEngine();
  EXPECT_NEAR(engine->GetSegmentEnd(), 0.4, 1e-9);
  EXPECT_EQ(ActiveFrame(), 4);
  // "points": the 8 x 8 sprite's extent on either side of its origin.
  CSettingsTablePtr at(QueryAs<IActionEnvelope>(engine->GetActiveShaper())->GetSettingsAt(engine->GetActiveObject(), 0.0));
  IPointList* points = PointListIn(at.get(), "points");
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->GetPoint(0), RealPoint(4, 4));
  EXPECT_EQ(points->GetPoint(1), RealPoint(4, 4));
  // Each frame shows its image.
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0, 0, 0), qRgb(255, 0, 0)};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(Rgb(FrameOf(k).pixel(10 + 8 * k, 20)), colours[k]) << k;
}

TEST_F(SpriteToolJourney, AClickWithoutAdvancingTheMovieStampsOnceAndAdvancesTheFirstFrame) {
  ASSERT_NE(OpenClip(3), nullptr);
  views::CFrameView* view = ActiveView();
  SetShort("spriteAdvanceFrames", 0);
  CSpriteEditor* tool = PickTool(view);
  ASSERT_NE(tool, nullptr);
  // The click is made and rendered at once (frame mode): the duplicate's
  // special render sets the next first frame for the next click.
  Click(view, {20, 20});
  Settle();
  EXPECT_EQ(Rgb(FrameOf(0).pixel(20, 20)), qRgb(255, 0, 0));
  CSettingValuePtr first(App().GetHost()->GetSettingValue("spriteFirstFrame"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetShort(), 2);
  ISettingsTable* records = ActiveDocument()->GetInterface()->GetDocumentSettings();
  ISettingValue* record = records->Lookup("spriteTool");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(ShortIn(record->GetTable(), "spriteLastPosX"), 16);
  EXPECT_EQ(ShortIn(record->GetTable(), "spriteLastPosY"), 16);
  PressKey(Qt::Key_V);
  Click(view, {40, 20});
  Settle();
  EXPECT_EQ(Rgb(FrameOf(0).pixel(40, 20)), qRgb(0, 255, 0));
  // Undo takes the stamp, the first frame and the record back.
  ASSERT_TRUE(PickMenuItem(kUndo));
  Settle();
  EXPECT_EQ(Rgb(FrameOf(0).pixel(40, 20)), qRgb(255, 255, 255));
  CSettingValuePtr back(App().GetHost()->GetSettingValue("spriteFirstFrame"));
  EXPECT_EQ(back->GetShort(), 2);
}

TEST_F(SpriteToolJourney, TheLastSingleStampShowsAsABlueSilhouetteOnTheViewWhileTheToolIsInFront) {
  ASSERT_NE(OpenClip(3), nullptr);
  views::CFrameView* view = ActiveView();
  SetShort("spriteAdvanceFrames", 0);
  ASSERT_NE(PickTool(view), nullptr);
  Click(view, {20, 20});
  Settle();
  // The tool is in front again: the stamp's 8 x 8 place at (16, 16) shows
  // blue on the view; the frame keeps the red stamp.
  auto* tool = dynamic_cast<CSpriteEditor*>(dynamic_cast<CSpriteToolProxy*>(view->GetEditor())->Chosen());
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->BlueLastRect(), (IntRect{16, 16, 24, 24}));
  const QRgb blue = qRgb(0, 0, 255), red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
  EXPECT_EQ(Rgb(Shown(view, {16, 16})), blue);
  EXPECT_EQ(Rgb(Shown(view, {23, 23})), blue);
  EXPECT_EQ(Rgb(Shown(view, {24, 20})), white);
  EXPECT_EQ(Rgb(FrameOf(0).pixel(20, 20)), red);
  // The hover preview passes over it and leaves it as it was; so does a
  // repaint of the view.
  Hover(view, {26, 26});
  EXPECT_EQ(Rgb(Shown(view, {17, 17})), blue);
  EXPECT_NE(Rgb(Shown(view, {23, 23})), blue);
  Hover(view, {50, 40});
  EXPECT_EQ(Rgb(Shown(view, {23, 23})), blue);
  view->Invalidate(QRect(), false);
  Settle();
  EXPECT_EQ(Rgb(Shown(view, {20, 20})), blue);
  // Another tool takes it away.
  PressKey(Qt::Key_R);
  Settle();
  EXPECT_EQ(Rgb(Shown(view, {20, 20})), red);
  // Without "Blue Last" the tool shows none.
  SetShort("spriteBlueLast", 0);
  PressKey(Qt::Key_V);
  Settle();
  EXPECT_EQ(Rgb(Shown(view, {20, 20})), red);
}

// A repaint of the view while the pointer hovers draws the preview again
// where it was, over the silhouette of the last stamp; it goes only when
// the pointer moves on.
TEST_F(SpriteToolJourney, TheHoverPreviewStaysThroughARepaintOfTheView) {
  ASSERT_NE(OpenClip(3), nullptr);
  views::CFrameView* view = ActiveView();
  SetShort("spriteAdvanceFrames", 0);
  CSpriteEditor* tool = PickTool(view);
  ASSERT_NE(tool, nullptr);
  Click(view, {20, 20});
  Settle();
  tool = dynamic_cast<CSpriteEditor*>(dynamic_cast<CSpriteToolProxy*>(view->GetEditor())->Chosen());
  ASSERT_NE(tool, nullptr);
  const QRgb blue = qRgb(0, 0, 255), green = qRgb(0, 255, 0), white = qRgb(255, 255, 255);
  // The preview (the sprite's second frame, green, as the stamp moved the
  // first frame on) overlaps the blue silhouette at (16, 16)-(24, 24).
  Hover(view, {26, 26});
  ASSERT_TRUE(tool->HasPreview());
  const IntRect preview = tool->PreviewRect();
  EXPECT_EQ(preview, (IntRect{22, 22, 30, 30}));
  EXPECT_EQ(Rgb(Shown(view, {27, 27})), green);
  EXPECT_EQ(Rgb(Shown(view, {23, 23})), green);
  EXPECT_EQ(Rgb(Shown(view, {17, 17})), blue);

  view->Invalidate(QRect(), false);
  Settle();
  EXPECT_TRUE(tool->HasPreview());
  EXPECT_EQ(tool->PreviewRect(), preview);
  EXPECT_EQ(Rgb(Shown(view, {27, 27})), green);
  EXPECT_EQ(Rgb(Shown(view, {23, 23})), green);
  EXPECT_EQ(Rgb(Shown(view, {17, 17})), blue);

  // Moved on, it leaves the frame and the silhouette as they were.
  Hover(view, {50, 40});
  EXPECT_EQ(Rgb(Shown(view, {27, 27})), white);
  EXPECT_EQ(Rgb(Shown(view, {23, 23})), blue);
  EXPECT_EQ(Rgb(Shown(view, {50, 40})), green);
}

TEST_F(SpriteToolJourney, LeftAndRightStepTheFirstFrameRoundTheSprite) {
  ASSERT_NE(OpenClip(3), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_NE(PickTool(view), nullptr);
  const auto first = [this] {
    CSettingValuePtr value(App().GetHost()->GetSettingValue("spriteFirstFrame"));
    return value ? value->GetShort() : -1;
  };
  PressKey(Qt::Key_Left);
  EXPECT_EQ(first(), 4);
  PressKey(Qt::Key_Right);
  EXPECT_EQ(first(), 1);
  PressKey(Qt::Key_Right);
  EXPECT_EQ(first(), 2);
  // Other tools leave the keys to the frame steps.
  EXPECT_EQ(ActiveFrame(), 0);
  PressKey(Qt::Key_R);
  PressKey(Qt::Key_Right);
  EXPECT_EQ(ActiveFrame(), 1);
}

TEST_F(SpriteToolJourney, ControlTOpensTheSpritePageWhichShowsTheLoadedSprite) {
  ASSERT_NE(OpenClip(3), nullptr);
  ASSERT_NE(PickTool(ActiveView()), nullptr);
  PressKey(Qt::Key_T, Qt::ControlModifier);
  QWidget* page = MainFrame().GetToolPropertiesWindow();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->windowTitle().toStdString(), "Tool: Sprite");
  EXPECT_EQ(ui::ControlText(ui::FindControl(page, 1475)), "sprite4.avi");
  EXPECT_EQ(ui::ControlText(ui::FindControl(page, 1476)), "4");
}

TEST_F(SpriteJourney, ASpriteWithoutAlphaIsKeyedIntoAHiddenModifiedDocument) {
  ASSERT_NE(OpenClip(3), nullptr);
  const std::string sprite = MakeSprite();
  int documents_before = 0;
  for (const auto& t : App().Templates()) documents_before += static_cast<int>(t->Documents().size());
  // Key Color: accepted with keying on; then the reminder.
  bool reminded = false;
  AnswerNextDialog([this, &reminded](QDialog& dialog) {
    AnswerNextDialog([&reminded](QDialog& reminder) {
      reminded = true;
      reminder.accept();
    });
    dialog.accept();
  });
  Boxes().file_answers.push_back(FileDialogAnswer{sprite, 0});
  ASSERT_TRUE(PickMenuItem(kCommandLoadSprite));
  Settle();
  ASSERT_TRUE(QTest::qWaitFor([&] { return reminded; }, 3000));
  EXPECT_EQ(Setting("spriteName"), sprite);
  ui::Document* keyed = nullptr;
  int documents = 0;
  for (const auto& t : App().Templates()) {
    for (ui::Document* d : t->Documents()) {
      ++documents;
      if (d->PathName() == sprite) keyed = d;
    }
  }
  EXPECT_EQ(documents, documents_before + 1);
  ASSERT_NE(keyed, nullptr);
  EXPECT_TRUE(keyed->IsModified());
  // Loaded again while that document holds it open: no keying.
  AnswerNextDialog([](QDialog& dialog) { dialog.reject(); });
  Boxes().file_answers.push_back(FileDialogAnswer{sprite, 0});
  ASSERT_TRUE(PickMenuItem(kCommandLoadSprite));
  Settle();
  int after = 0;
  for (const auto& t : App().Templates()) after += static_cast<int>(t->Documents().size());
  EXPECT_EQ(after, documents);
  EXPECT_FALSE(DialogWasAnswered());
}

}  // namespace
}  // namespace mosaro::test
