// The tools that pick an area, in the running editor, on a red disc on
// white: W picks the wand and a click on the disc selects exactly the disc,
// and Edit > Copy leaves the disc's picture on the desktop clipboard;
// F picks the flood fill, and a click with tolerance 0 floats a fill of
// exactly the disc, its outline blinking, until Action > Render paints it
// with the current colour; Edit > Undo takes the render and then the fill
// back. L picks the lasso: a dragged loop selects what it encloses, clicks
// and a double-click with Shift add a polygon, Escape changes nothing. S
// picks the separator, whose click with Ctrl takes the disc away again. E
// picks the edge fill, which paints the disc's outline and leaves its
// inside; while an edge fill floats, it holds the edge fill's settings and
// its Tool Properties page shows and changes them.

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <array>
#include <QTest>

#include "actions/setting_commands.h"
#include "app/movie_doc.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/time_edit.h"
#include "core/setting_value.h"
#include "dialogs/tool_properties_dialog.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/clipboard.h"
#include "shapes/fill_editor.h"
#include "shapes/lasso_editor.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

constexpr CommandId kUndo = 30001, kRender = 30071, kCopy = 57634;
constexpr int kWidth = 64, kHeight = 48;
constexpr std::array<std::uint8_t, 3> kRed{255, 0, 0}, kBlue{0, 0, 255};

bool InDisc(int x, int y) { return (x - 32) * (x - 32) + (y - 24) * (y - 24) < 200; }

class AreaTools : public Journey {
 protected:
  AreaTools() {
    App().Preferences().show_key_color_dialog = 0;
    SetClipboard(&desktop_);
  }
  ~AreaTools() override {
    QGuiApplication::clipboard()->clear();
    SetClipboard(nullptr);
  }
  CMovieDoc* OpenDisc() {
    const std::string disc = "(X-32)*(X-32)+(Y-24)*(Y-24)";
    const std::string clip = MakeFile(
        "disc.avi", "ffmpeg -v error -f lavfi -i \"color=c=white:s=64x48:r=10,format=rgb24,geq=r=255:g='if(lt(" +
                        disc + ",200),0,255)':b='if(lt(" + disc +
                        ",200),0,255)'\" -frames:v 2 -c:v rawvideo -pix_fmt bgr24 {}");
    return OpenThroughFileMenu(clip);
  }
  std::string CurrentTool() {
    CSettingValuePtr value(App().GetHost()->GetSettingValue("shaper"));
    return value && value->GetType() == SettingType::kString ? value->GetString() : "";
  }
  IEditEngine* Engine() { return ActiveDocument()->GetEngine(); }
  // The pointer moved to an image point, with the buttons held.
  void MoveTo(views::CFrameView* view, QPoint image, Qt::MouseButtons buttons = Qt::NoButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPoint at = view->ImageToClient(image);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::NoButton, buttons, modifiers);
    QCoreApplication::sendEvent(view, &move);
  }
  void Click(views::CFrameView* view, QPoint image, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    MoveTo(view, image, Qt::NoButton, modifiers);
    QTest::mouseClick(view, Qt::LeftButton, modifiers, view->ImageToClient(image));
    Settle();
  }
  // The selected pixels of frame 0 that differ from a rule.
  template <class Rule>
  int WrongSelection(Rule expected) {
    ComPtr<IPict> selection(Engine()->GetSelectionLayer()->GetFrameReader()->GetFrameAt(0.0));
    return WrongPixels(selection.get(), {0, 0}, expected);
  }
  std::array<std::uint8_t, 3> ImagePixel(int x, int y) {
    ComPtr<IPict> frame(Engine()->GetImageLayer()->GetFrameReader()->GetFrameAt(0.0));
    ComPtr<IPictAccess> access;
    if (!frame || frame->OpenAccess(kPictKindColor, kPictAccessRead, access.Out()) != S_OK) return {};
    const std::uint8_t* p = access->GetPixelPointer(x, y);
    return {p[0], p[1], p[2]};
  }
  // Pixels of a matte that differ from a rule (its top-left at origin).
  template <class Rule>
  int WrongPixels(IPict* picture, IntPoint origin, Rule expected) {
    if (!picture) return -1;
    ComPtr<IPictAccess> access;
    if (picture->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out()) != S_OK) return -1;
    int wrong = 0;
    for (int y = 0; y < picture->GetHeight(); ++y)
      for (int x = 0; x < picture->GetWidth(); ++x) {
        const std::uint8_t value = *access->GetPixelPointer(x, y);
        wrong += (value == 255) != expected(x + origin.x, y + origin.y) || (value != 0 && value != 255);
      }
    return wrong;
  }
  // Pixels of the image layer's first frame (without the floating fill)
  // that are not the disc's colour on white.
  int WrongFramePixels(std::array<std::uint8_t, 3> disc) {
    ComPtr<IPict> frame(Engine()->GetImageLayer()->GetFrameReader()->GetFrameAt(0.0));
    ComPtr<IPictAccess> access;
    if (!frame || frame->OpenAccess(kPictKindColor, kPictAccessRead, access.Out()) != S_OK) return -1;
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const std::uint8_t* p = access->GetPixelPointer(x, y);
        const std::array<std::uint8_t, 3> expected = InDisc(x, y) ? disc : std::array<std::uint8_t, 3>{255, 255, 255};
        wrong += p[0] != expected[0] || p[1] != expected[1] || p[2] != expected[2];
      }
    return wrong;
  }

  // The desktop's clipboard, as the program installs it at start-up.
  ui::QtClipboard desktop_;
};

TEST_F(AreaTools, AWandClickSelectsTheDiscAndAFloodFillFloatsItUntilRenderedAndUndoTakesItBack) {
  ASSERT_NE(OpenDisc(), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(WrongFramePixels(kRed), 0);

  PressKey(Qt::Key_W);
  ASSERT_EQ(CurrentTool(), "Wand Selection");
  ASSERT_NE(dynamic_cast<CWandEditor*>(view->GetEditor()), nullptr);
  Click(view, {32, 24});
  EXPECT_EQ(WrongSelection(InDisc), 0);

  // Copy gives other programs the disc's bounds as a picture: red on white.
  const IntRect bounds{18, 10, 47, 39};
  ASSERT_TRUE(PickMenuItem(kCopy));
  const QImage png = QImage::fromData(QGuiApplication::clipboard()->mimeData()->data("image/png"), "PNG");
  ASSERT_EQ(png.size(), QSize(bounds.Width(), bounds.Height()));
  int wrong_copied = 0;
  for (int y = 0; y < png.height(); ++y)
    for (int x = 0; x < png.width(); ++x)
      wrong_copied += png.pixel(x, y) != (InDisc(x + bounds.left, y + bounds.top) ? qRgb(255, 0, 0) : qRgb(255, 255, 255));
  EXPECT_EQ(wrong_copied, 0);

  ASSERT_EQ(ChangeRealSetting(App().GetHost(), "floodFillSlipTolerance", 0.0), kActionDone);
  ASSERT_EQ(ChangeColor(App().GetHost(), RGBColor(0, 0, 255)), kActionDone);
  PressKey(Qt::Key_F);
  ASSERT_EQ(CurrentTool(), "Flood Fill");
  ASSERT_NE(dynamic_cast<CFillEditor*>(view->GetEditor()), nullptr);
  Click(view, {32, 24});

  // The fill floats: the disc's bounds, its pixels the coverage; the frame
  // is as it was.
  IAviLayer* floating = Engine()->GetFloatingLayer();
  ASSERT_NE(floating, nullptr);
  EXPECT_EQ(floating->GetWidth(), bounds.Width());
  EXPECT_EQ(floating->GetHeight(), bounds.Height());
  ComPtr<IPict> fill(floating->GetFrameReader()->GetFrameAt(0.0));
  EXPECT_EQ(WrongPixels(fill.get(), {bounds.left, bounds.top}, InDisc), 0);
  ASSERT_NE(Engine()->GetActiveObject(), nullptr);
  EXPECT_EQ(WrongFramePixels(kRed), 0);
  auto* editor = dynamic_cast<CFillEditor*>(view->GetEditor());
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor->Outline(), nullptr);
  EXPECT_EQ(editor->Outline()->GetBounds(), bounds);

  ASSERT_TRUE(PickMenuItem(kRender));
  EXPECT_EQ(WrongFramePixels(kBlue), 0);

  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(WrongFramePixels(kRed), 0);
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(Engine()->GetFloatingLayer(), nullptr);
  EXPECT_EQ(Engine()->GetActiveObject(), nullptr);
  EXPECT_EQ(WrongFramePixels(kRed), 0);
}

bool InBox(int x, int y, int l, int t, int r, int b) { return x >= l && x <= r && y >= t && y <= b; }

TEST_F(AreaTools, TheLassoAndTheSeparatorSelectAndTheEdgeFillPaintsTheDiscsOutline) {
  ASSERT_NE(OpenDisc(), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);

  PressKey(Qt::Key_L);
  ASSERT_EQ(CurrentTool(), "Lasso Selection");
  ASSERT_NE(dynamic_cast<CLassoEditor*>(view->GetEditor()), nullptr);
  // A loop dragged with the button held.
  MoveTo(view, {4, 4});
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, view->ImageToClient({4, 4}));
  for (QPoint p : {QPoint(12, 4), QPoint(12, 9), QPoint(4, 9)}) MoveTo(view, p, Qt::LeftButton);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, view->ImageToClient({4, 9}));
  Settle();
  const auto loop = [](int x, int y) { return InBox(x, y, 4, 4, 12, 9); };
  EXPECT_EQ(WrongSelection(loop), 0);

  // A polygon of clicks, the last one a double-click with Shift: added.
  Click(view, {40, 30});
  Click(view, {60, 30});
  Click(view, {60, 44});
  MoveTo(view, {40, 44});
  QTest::mouseDClick(view, Qt::LeftButton, Qt::ShiftModifier, view->ImageToClient({40, 44}));
  Settle();
  const auto both = [&](int x, int y) { return loop(x, y) || InBox(x, y, 40, 30, 60, 44); };
  EXPECT_EQ(WrongSelection(both), 0);

  // Escape while drawing leaves the selection.
  Click(view, {20, 20});
  MoveTo(view, {30, 20});
  PressKey(Qt::Key_Escape);
  Settle();
  EXPECT_EQ(WrongSelection(both), 0);
  EXPECT_EQ(dynamic_cast<CLassoEditor*>(view->GetEditor())->state(), 0);

  // The separator: a click on the disc with Ctrl takes every red pixel away.
  PressKey(Qt::Key_S);
  ASSERT_EQ(CurrentTool(), "Separator Selection");
  ASSERT_NE(dynamic_cast<CWandEditor*>(view->GetEditor()), nullptr);
  Click(view, {32, 24}, Qt::ControlModifier);
  EXPECT_EQ(WrongSelection([&](int x, int y) { return both(x, y) && !InDisc(x, y); }), 0);

  // The edge fill strokes the disc's outline with the brush; the inside and
  // the far corner keep their colours.
  ASSERT_EQ(ChangeRealSetting(App().GetHost(), "edgeFillSlipTolerance", 0.0), kActionDone);
  ASSERT_EQ(ChangeColor(App().GetHost(), RGBColor(0, 0, 255)), kActionDone);
  PressKey(Qt::Key_E);
  ASSERT_EQ(CurrentTool(), "Edge Fill");
  ASSERT_NE(dynamic_cast<CFillEditor*>(view->GetEditor()), nullptr);
  Click(view, {32, 24});
  ASSERT_NE(Engine()->GetFloatingLayer(), nullptr);
  ASSERT_TRUE(PickMenuItem(kRender));
  EXPECT_EQ(ImagePixel(32, 24), kRed);
  EXPECT_EQ(ImagePixel(18, 24), kBlue);
  EXPECT_EQ(ImagePixel(46, 24), kBlue);
  EXPECT_EQ(ImagePixel(32, 10), kBlue);
  EXPECT_EQ(ImagePixel(0, 0), (std::array<std::uint8_t, 3>{255, 255, 255}));
}

TEST_F(AreaTools, AFloatingEdgeFillHoldsAndShowsTheEdgeFillsSettings) {
  ASSERT_NE(OpenDisc(), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  IAppHost* host = App().GetHost();
  ASSERT_EQ(ChangeRealSetting(host, "edgeFillSlipTolerance", 7.0), kActionDone);
  ASSERT_EQ(ChangeRealSetting(host, "floodFillSlipTolerance", 3.0), kActionDone);
  PressKey(Qt::Key_E);
  ASSERT_EQ(CurrentTool(), "Edge Fill");
  Click(view, {32, 24});
  IObjectInstance* fill = Engine()->GetActiveObject();
  ASSERT_NE(fill, nullptr);
  // The object records the settings it was made with, not the flood fill's.
  ISettingValue* tolerance = fill->GetSettings()->Lookup("edgeFillSlipTolerance");
  ASSERT_NE(tolerance, nullptr);
  EXPECT_DOUBLE_EQ(tolerance->GetDouble(), 7.0);
  EXPECT_EQ(fill->GetSettings()->Lookup("floodFillSlipTolerance"), nullptr);

  // Settings > Tool Properties while it floats, the object's page:
  // "Expand to Background" is the object's, and the page keeps showing it.
  PressKey(Qt::Key_T, Qt::ControlModifier);
  auto* dialog = qobject_cast<dialogs::ToolPropertiesDialog*>(MainFrame().GetToolPropertiesWindow());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Object: Edge Fill");
  auto* automatic = qobject_cast<QAbstractButton*>(ui::FindControl(dialog, 1153));
  auto* background = qobject_cast<QAbstractButton*>(ui::FindControl(dialog, 1154));
  ASSERT_NE(automatic, nullptr);
  ASSERT_NE(background, nullptr);
  EXPECT_TRUE(automatic->isChecked());
  QTest::mouseClick(background, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  Settle();
  ASSERT_EQ(Engine()->GetActiveObject(), fill);
  ISettingValue* slip = fill->GetSettings()->Lookup("edgeFillSlip");
  ASSERT_NE(slip, nullptr);
  EXPECT_EQ(slip->GetShort(), 2);
  CSettingValuePtr seen(host->GetSettingValue("edgeFillSlip"));
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->GetShort(), 2);
  EXPECT_TRUE(background->isChecked());
  EXPECT_FALSE(automatic->isChecked());
  PressKey(Qt::Key_T, Qt::ControlModifier);
}

}  // namespace
}  // namespace mosaro::test
