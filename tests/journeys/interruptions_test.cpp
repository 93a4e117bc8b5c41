// What must not interrupt the user, or must do so in plain sight: opening a
// file without frames asks no key colour; a colour picked from a palette
// while a fill floats is the colour of the next stroke.

#include <QDialog>
#include <QMouseEvent>
#include <QTest>

#include "actions/setting_commands.h"
#include "app/movie_doc.h"
#include "browser/tests/media_fixtures.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/edit_engine.h"
#include "core/setting_value.h"
#include "palettes/color_palette.h"
#include "tests/journeys/stroke_journey.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

constexpr CommandId kRender = 30071;

class Interruptions : public StrokeJourney {
 protected:
  palettes::CWispColorPalette* Colors() {
    return dynamic_cast<palettes::CWispColorPalette*>(MainFrame().GetPremixedColors());
  }
  RGBColor Color() {
    CSettingValuePtr v(App().GetHost()->GetSettingValue("color"));
    return v && v->GetType() == SettingType::kRgb ? v->GetRGB() : RGBColor();
  }
};

TEST_F(Interruptions, TheKeyColorDialogComesOnlyForAFileWithFrames) {
  for (const int frames : {2, 0}) {
    const std::filesystem::path path = Files().Path() / ("f" + std::to_string(frames) + ".avi");
    WriteAviFixture(path, 64, 48, frames);
    bool asked = false;
    AnswerNextDialog([&asked](QDialog& dialog) {
      asked = true;
      dialog.accept();
    });
    CMovieDoc* document = OpenThroughFileMenu(path.string());
    Settle();
    EXPECT_EQ(asked, frames > 0) << frames;
    if (!asked) {
      // The answer waits for a dialog that never comes: it goes with a
      // dialog of our own.
      QDialog none;
      QTimer::singleShot(0, &none, [&none] { none.reject(); });
      none.exec();
    }
    if (document) {
      EXPECT_EQ(document->GetEngine()->TimeToFrame(document->GetEngine()->GetMovieLength()), frames) << frames;
    }
  }
}

TEST_F(Interruptions, AColourPickedWhileAFillFloatsPaintsTheNextStroke) {
  ASSERT_NE(OpenClip(2), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_EQ(ChangeRealSetting(App().GetHost(), "floodFillSlipTolerance", 0.0), kActionDone);
  ASSERT_EQ(ChangeColor(App().GetHost(), RGBColor(0, 0, 255)), kActionDone);
  PressKey(Qt::Key_F);
  ASSERT_EQ(CurrentTool(), "Flood Fill");
  Hover(view, {32, 24});
  QTest::mouseClick(view, Qt::LeftButton, {}, view->ImageToClient({32, 24}));
  Settle();
  ASSERT_NE(ActiveDocument()->GetEngine()->GetActiveObject(), nullptr) << "the fill floats";

  // A swatch of another colour.
  ASSERT_NE(Colors(), nullptr);
  Colors()->show();
  int swatch = 0;
  while (Colors()->SwatchColor(swatch) == RGBColor(0, 0, 255) || Colors()->SwatchColor(swatch) == RGBColor(255, 255, 255))
    ++swatch;
  const RGBColor picked = Colors()->SwatchColor(swatch);
  QTest::mouseClick(Colors(), Qt::LeftButton, {}, Colors()->GetItemRect(swatch).center());
  Settle();

  // The paintbrush: the fill is rendered first (the box's first answer).
  PressKey(Qt::Key_P);
  ASSERT_EQ(CurrentTool(), "Paintbrush");
  PressAndMove(view, {4, 40}, {60, 40});
  Release(view, {60, 40});
  PickMenuItem(kRender);  // when the stroke floats
  Settle();
  const QRgb stroke = FrameOf(0).pixel(30, 40);
  EXPECT_EQ(qRgb(qRed(stroke), qGreen(stroke), qBlue(stroke)), qRgb(picked.red, picked.green, picked.blue))
      << std::hex << stroke;
  EXPECT_EQ(Color(), picked);
}

}  // namespace
}  // namespace mosaro::test
