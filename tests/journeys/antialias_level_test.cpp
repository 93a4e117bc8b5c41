// Settings > Preferences: the antialias level applies to the masks the
// program renders from then on.

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>

#include "core/interfaces/brush_stroke_renderer.h"
#include "core/point_list.h"
#include "platform/ui/dialog.h"
#include "tests/journeys/journey.h"

namespace mosaro::test {
namespace {

// Types 3 into the preferences dialog, accepts it, and checks the level twice: as the number a
// renderer reports, and as the matte value that renderer gives a polygon smaller than a pixel.
constexpr CommandId kPreferencesCommand = 30000;
constexpr int kAntialiasEdit = 1520;

class AntialiasLevel : public Journey {};

TEST_F(AntialiasLevel, PreferencesSetToThreeGiveEightByEightLevels) {
  // The answer is queued before the menu item is picked, because the dialog is answered while it
  // is open. A failed ASSERT in here leaves just the lambda.
  AnswerNextDialog([](QDialog& dialog) {
    auto* edit = qobject_cast<QLineEdit*>(ui::FindControl(&dialog, kAntialiasEdit));
    ASSERT_NE(edit, nullptr);
    edit->setText("3");
    auto* ok = qobject_cast<QAbstractButton*>(ui::FindControl(&dialog, ui::kIdOkButton));
    ASSERT_NE(ok, nullptr);
    ok->click();
  });
  ASSERT_TRUE(PickMenuItem(kPreferencesCommand));
  EXPECT_TRUE(DialogWasAnswered());
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
  ASSERT_TRUE(renderer);
  EXPECT_EQ(renderer->GetAntialiasLevel(), 3);
  // One sub-pixel of the 8 x 8 in a pixel.
  CPointListPtr corner(CreatePointList());
  for (RealPoint p : {RealPoint{0, 0}, {0.125, 0}, {0.125, 0.125}, {0, 0.125}}) corner->Append(p, 0.0, 0.0);
  ComPtr<IPict> mask = renderer->RenderPolygonMask(*corner, 2, 2);
  ASSERT_TRUE(mask);
  ComPtr<IPictAccess> access;
  ASSERT_EQ(mask->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out()), S_OK);
  // The square covers 0.125 x 0.125 = 1/64 of pixel (0, 0), and 255 / 64 is about 3.98, hence 4.
  EXPECT_EQ(*access->GetPixelPointer(0, 0), 4);
  EXPECT_EQ(*access->GetPixelPointer(1, 1), 0);
  renderer->SetAntialiasLevel(1);
}

}  // namespace
}  // namespace mosaro::test
