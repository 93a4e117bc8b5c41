// Settings > Preferences opens where it was last closed, by OK or Cancel.

#include <QAbstractButton>
#include <QDialog>

#include "platform/ui/dialog.h"
#include "platform/ui/dialog_builder.h"
#include "tests/journeys/journey.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

constexpr CommandId kPreferencesCommand = 30000;

class PreferencesPosition : public Journey {
 protected:
  // Opens the dialog, notes where it shows, moves it and closes it with the button.
  QPoint OpenMoveAndClose(QPoint to, int button) {
    QPoint shown(-1000, -1000);
    AnswerNextDialog([&](QDialog& dialog) {
      shown = dialog.pos();
      dialog.move(to);
      if (auto* b = qobject_cast<QAbstractButton*>(ui::FindControl(&dialog, button))) b->click();
    });
    EXPECT_TRUE(PickMenuItem(kPreferencesCommand));
    EXPECT_TRUE(DialogWasAnswered());
    return shown;
  }
};

TEST_F(PreferencesPosition, OkAndCancelBothRememberWhereTheDialogWas) {
  OpenMoveAndClose(QPoint(123, 77), ui::kIdCancelButton);
  EXPECT_EQ(MainFrame().GetDialogPosition(views::kPreferencesDialogPosition), QPoint(123, 77));
  EXPECT_EQ(OpenMoveAndClose(QPoint(140, 90), ui::kIdOkButton), QPoint(123, 77));
  EXPECT_EQ(MainFrame().GetDialogPosition(views::kPreferencesDialogPosition), QPoint(140, 90));
  EXPECT_EQ(OpenMoveAndClose(QPoint(140, 90), ui::kIdCancelButton), QPoint(140, 90));
}

TEST_F(PreferencesPosition, WithNothingRememberedItIsCentredOnTheMainWindow) {
  MainFrame().SetDialogPosition(views::kPreferencesDialogPosition, QPoint(-1, 0));
  QPoint centre;
  AnswerNextDialog([&](QDialog& dialog) {
    centre = dialog.frameGeometry().center();
    dialog.reject();
  });
  ASSERT_TRUE(PickMenuItem(kPreferencesCommand));
  ASSERT_TRUE(DialogWasAnswered());
  const QPoint owner = MainFrame().frameGeometry().center();
  // Within the few pixels a window frame can shift it.
  EXPECT_LE((centre - owner).manhattanLength(), 12) << centre.x() << "," << centre.y();
}

}  // namespace
}  // namespace mosaro::test
