// The stroke renderer's program-wide settings as the editor sets them: the
// antialias level from the profile and the Preferences dialog, and the keep
// threshold of the shared raster.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include "app/preferences_dialog.h"
#include "app/tests/app_fixture.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/mask_buffer.h"
#include "core/point_list.h"
#include "platform/ui/dialog.h"
#include "strokes/brush_stroke_renderer.h"

namespace mosaro::test {
namespace {

// Checks that the renderer's antialias level and the raster's keep threshold arrive by both
// routes, the profile read at start-up and the Preferences dialog. Each test starts the
// application through the fixture, takes a renderer and looks at its level, at what a trim of the
// shared raster reports or at the mask bytes themselves. The level belongs to the whole process,
// so the constructor and destructor both put it back to 1; a test that leaves it at 2 or 3 then
// cannot disturb the next one.
class AntialiasTest : public AppTest {
 protected:
  // The level is program-wide: each test starts where the program does.
  AntialiasTest() { NewBrushStrokeRenderer()->SetAntialiasLevel(1); }
  ~AntialiasTest() override { NewBrushStrokeRenderer()->SetAntialiasLevel(1); }
  static CPointListPtr Box(double x0, double y0, double x1, double y1) {
    CPointListPtr list(CreatePointList());
    for (RealPoint p : {RealPoint{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) list->Append(p, 0.0, 0.0);
    return list;
  }
  static std::uint8_t MaskValue(IPict& mask, std::int32_t x, std::int32_t y) {
    ComPtr<IPictAccess> access;
    EXPECT_EQ(mask.OpenAccess(kPictKindMatte, kPictAccessRead, access.Out()), S_OK);
    return *access->GetPixelPointer(x, y);
  }
};

TEST_F(AntialiasTest, StartUpReadsTheLevelAndTheKeepThreshold) {
  WriteProfile("[Preferences]\nAntialiasLevel=2\nKeepMaskBuffer=1\n");
  ASSERT_TRUE(Start());
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
  ASSERT_TRUE(renderer);
  EXPECT_EQ(renderer->GetAntialiasLevel(), 2);
  // Rendered before the trim so that the shared raster has been in use. With the threshold at 1
  // the trim reports 0; the same steps under the default settings report 3.
  ASSERT_TRUE(renderer->RenderPolygonMask(*Box(0, 0, 3, 3), 4, 4));
  EXPECT_EQ(TrimMaskBufferCache(1), 0) << "given back at the end of a layer edit";
  EXPECT_EQ(app_.ExitInstance(), 0);
  // The factory yields nothing once the application has exited. The destructor runs after this
  // point, so its reset of the level goes through NewBrushStrokeRenderer.
  EXPECT_FALSE(CreateBrushStrokeRenderer());
}

TEST_F(AntialiasTest, ByDefaultTheRasterStaysUntilExit) {
  ASSERT_TRUE(Start());
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
  ASSERT_TRUE(renderer);
  EXPECT_EQ(renderer->GetAntialiasLevel(), 1);
  ASSERT_TRUE(renderer->RenderPolygonMask(*Box(0, 0, 3, 3), 4, 4));
  EXPECT_EQ(TrimMaskBufferCache(1), 3);
  // The first trim must not have released anything: a second one still reports 3.
  EXPECT_EQ(TrimMaskBufferCache(2), 3);
  EXPECT_EQ(app_.ExitInstance(), 0);
}

TEST_F(AntialiasTest, PreferencesSetTheLevelAtOnce) {
  ASSERT_TRUE(Start());
  // OnPreferences does not return until the dialog closes, so the answer is queued before the
  // call. The timer fires inside the dialog's own event loop.
  QTimer::singleShot(0, [] {
    auto* dialog = dynamic_cast<ui::Dialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    auto* edit = qobject_cast<QLineEdit*>(dialog->Control(1520));
    ASSERT_TRUE(edit);
    edit->setText("3");
    auto* ok = qobject_cast<QAbstractButton*>(dialog->Control(ui::kIdOkButton));
    ASSERT_TRUE(ok);
    ok->click();
  });
  OnPreferences(app_);
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
  ASSERT_TRUE(renderer);
  EXPECT_EQ(renderer->GetAntialiasLevel(), 3);
  EXPECT_EQ(Profile::Load(app_.ProfilePath()).GetInt("Preferences", "AntialiasLevel", -1), 3);
  // 8 x 8 sub-pixels to a pixel: w x h of them give 4 w h, all 64 give 255.
  struct Case {
    int w, h, value;
  };
  // A box of w/8 by h/8 pixels covers w x h sub-pixels exactly: 5 x 7 covers 35, and 35 x 4 is
  // 140. A full pixel would come to 64 x 4 = 256, one more than a byte holds, hence 255.
  for (const Case& k : {Case{1, 1, 4}, Case{3, 1, 12}, Case{8, 2, 64}, Case{5, 7, 140}, Case{8, 8, 255}}) {
    ComPtr<IPict> mask = renderer->RenderPolygonMask(*Box(0, 0, k.w / 8.0, k.h / 8.0), 1, 1);
    ASSERT_TRUE(mask);
    EXPECT_EQ(MaskValue(*mask, 0, 0), k.value) << k.w << " x " << k.h;
  }
  EXPECT_EQ(app_.ExitInstance(), 0);
}

}  // namespace
}  // namespace mosaro::test
