// The Gradients dialog from Ctrl+H: a gradient of the settings that is not in
// the library, taken into it with "Get Current Gradient", and the paint
// control panel's gradient list showing it after OK.

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QTest>

#include "actions/setting_commands.h"
#include "app/movie_doc.h"
#include "core/interfaces/settings.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "dialogs/gradients_dialog.h"
#include "model/brush_library.h"
#include "palettes/environment_controls.h"
#include "palettes/environment_palette.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_builder.h"
#include "tests/journeys/journey.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

// Drives the Gradients dialog through the main window and checks that the dialog, the brush
// library and the paint control panel agree about one gradient. The fixture writes that gradient
// straight into the settings, and the test then opens the dialog three times: to cancel, to take
// the gradient into entry 3, and to see how it reopens. Each answer is queued before Ctrl+H, since
// the modal dialog holds up the key press, and each opening starts from what the last one left.
class GradientsJourney : public Journey {
 protected:
  palettes::CWispEnvironmentPalette* Panel() {
    return dynamic_cast<palettes::CWispEnvironmentPalette*>(MainFrame().GetPaintControlPanel());
  }
  // Gives null when the id names no button; the callers click the result unchecked.
  static QAbstractButton* Item(QDialog& dialog, int id) {
    return qobject_cast<QAbstractButton*>(ui::FindControl(&dialog, id));
  }
  // Sets a gradient that no library entry holds.
  void SetForeignGradient() {
    CSettingsTablePtr table(CreateSettingsTable());
    // The fourth numbers, 200 and 100, come back below as the entry's start_level and end_level.
    table->SetValueAndRelease("gradientLeft", CreateRGBAValue(RGBAColor(11, 22, 33, 200)), nullptr);
    table->SetValueAndRelease("gradientRight", CreateRGBAValue(RGBAColor(44, 55, 66, 100)), nullptr);
    table->SetValueAndRelease("gradientType", CreateShortValue(0), nullptr);
    ChangeSettings(App().GetHost(), table.get());
  }
};

TEST_F(GradientsJourney, AForeignGradientIsTakenIntoTheLibraryAndTheListShowsIt) {
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  ASSERT_NE(OpenThroughFileMenu(MakeFile("clip.avi", "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 "
                                                     "-frames:v 3 -c:v rawvideo -pix_fmt bgr24 {}")),
            nullptr);
  ASSERT_NE(Panel(), nullptr);
  SetForeignGradient();
  // Without this -1 at the start, finding index 3 later would prove nothing.
  ASSERT_EQ(Panel()->FindCurrentGradientIndex(), -1);

  // Opened on a gradient the library lacks: the first button, and again
  // after Cancel.
  AnswerNextDialog([](QDialog& dialog) {
    auto& gradients = dynamic_cast<dialogs::GradientsDialog&>(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Gradients");
    EXPECT_EQ(gradients.GetSelectedGradient(), 0);
    // Button ids count up from 1435, so 1439 selects gradient 4.
    QTest::mouseClick(Item(dialog, 1435 + 4), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(gradients.GetSelectedGradient(), 4);
    // The dialog object outlives the click inside this answer, so its selection can still be read
    // falling back from 4 to 0.
    QTest::mouseClick(Item(dialog, ui::kIdCancelButton), Qt::LeftButton);
    EXPECT_EQ(gradients.GetSelectedGradient(), 0);
  });
  PressKey(Qt::Key_H, Qt::ControlModifier);
  ASSERT_TRUE(DialogWasAnswered());
  EXPECT_EQ(Panel()->FindCurrentGradientIndex(), -1) << "Cancel changed no setting";

  AnswerNextDialog([](QDialog& dialog) {
    // The selection comes first because it decides which entry takes the settings' gradient.
    QTest::mouseClick(Item(dialog, 1435 + 3), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(Item(dialog, 1468), Qt::LeftButton);
    QTest::mouseClick(Item(dialog, ui::kIdOkButton), Qt::LeftButton);
  });
  PressKey(Qt::Key_H, Qt::ControlModifier);
  ASSERT_TRUE(DialogWasAnswered());
  const GradientRecord& taken = App().Brushes().GetGradient(3);
  EXPECT_EQ(taken.start, RGBColor(11, 22, 33));
  EXPECT_EQ(taken.start_level, 200);
  EXPECT_EQ(taken.end_level, 100);
  EXPECT_EQ(Panel()->FindCurrentGradientIndex(), 3);
  // Two rows stand before the library entries, so entry 3 is row 5.
  EXPECT_EQ(Panel()->GradientList()->currentIndex(), 3 + 2) << "the list shows the library entry";

  // The dialog reopens where it closed.
  const QPoint place = MainFrame().GetDialogPosition(views::kGradientsDialogPosition);
  AnswerNextDialog([place](QDialog& dialog) {
    EXPECT_EQ(dialog.pos(), place);
    // The settings' gradient now matches entry 3, where the first opening had no match and showed
    // 0.
    EXPECT_EQ(dynamic_cast<dialogs::GradientsDialog&>(dialog).GetSelectedGradient(), 3);
    dialog.reject();
  });
  PressKey(Qt::Key_H, Qt::ControlModifier);
  ASSERT_TRUE(DialogWasAnswered());
}

}  // namespace
}  // namespace mosaro::test
