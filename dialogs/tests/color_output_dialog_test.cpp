/*
 * Checks how ColorOutputDialog turns profile entries and typed numbers into a consistent choice of
 * reduction type, colour ranges and palette file, and how its chooser stores that choice. Most
 * tests parse a profile, show the dialog over it, act on its controls and read Choice() back. File
 * questions are answered from a scripted UI instead of a real file dialog. The chooser test runs
 * the dialog modally and has to queue its clicks beforehand.
 */
#include "dialogs/color_output_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QTimer>

#include "palettes/parsed_edit.h"
#include "platform/profile/profile.h"
#include "platform/ui/dialog_builder.h"
#include "tests/support/scripted_ui.h"

namespace mosaro::dialogs {
namespace {

class ColorOutputDialogTest : public ::testing::Test {
 protected:
  QAbstractButton* Button(QWidget& dialog, int id) { return qobject_cast<QAbstractButton*>(ui::FindControl(&dialog, id)); }
  palettes::NumberParsedEdit* Edit(QWidget& dialog, int id) {
    return qobject_cast<palettes::NumberParsedEdit*>(ui::FindControl(&dialog, id));
  }
  // Types a value into an edit and leaves it.
  void Type(QWidget& dialog, int id, const QString& text) {
    palettes::NumberParsedEdit* edit = Edit(dialog, id);
    edit->setText(text);
    // Setting the text by itself does not leave the field. The event is delivered straight to the
    // edit, so the test does not depend on the window really having the focus.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
  }
  std::string Shown(QWidget& dialog) {
    return qobject_cast<QLabel*>(ui::FindControl(&dialog, kColorFileName))->text().toStdString();
  }

  // Declared before scoped, which holds its address, and therefore destroyed after it.
  test::ScriptedUi ui;
  ScopedUi scoped{&ui};
};

TEST_F(ColorOutputDialogTest, WithoutAPaletteFileTheMapTypeIsOff) {
  Profile profile = Profile::Parse("[Dialog Variables]\nQuantizeReductionType=3\nQuantizeDither=1\n");
  ColorOutputDialog dialog(profile);
  dialog.show();
  EXPECT_FALSE(Button(dialog, kColorFileRadio)->isEnabled());
  // The stored type 3 needs a palette file and there is none, so the dialog falls back to type 0.
  // The stored dither setting is kept.
  EXPECT_EQ(dialog.Choice().reduction_type, 0);
  EXPECT_TRUE(Button(dialog, kColorEntireRadio)->isChecked());
  EXPECT_TRUE(Button(dialog, kColorDitherCheck)->isChecked());
  EXPECT_EQ(Edit(dialog, kColorSegmentCount)->GetValue(), 64);
  EXPECT_EQ(Edit(dialog, kColorMapCount)->GetValue(), 256);
  // A map count typed with no file changes neither the buttons nor the type.
  Type(dialog, kColorMapCount, "100");
  EXPECT_EQ(dialog.Choice().reduction_type, 0);
  EXPECT_TRUE(Button(dialog, kColorEntireRadio)->isChecked());
}

TEST_F(ColorOutputDialogTest, RangesStayWithinThePalette) {
  Profile profile = Profile::Parse("[Dialog Variables]\nQuantizeSegNumberOfColors=100\n");
  ColorOutputDialog dialog(profile);
  dialog.show();
  // A start of 200 with 100 colours leaves 56; the segment type is chosen.
  Type(dialog, kColorSegmentStart, "200");
  EXPECT_EQ(Edit(dialog, kColorSegmentCount)->GetValue(), 56);
  EXPECT_EQ(dialog.Choice().reduction_type, 2);
  EXPECT_TRUE(Button(dialog, kColorSegmentRadio)->isChecked());
  EXPECT_FALSE(Button(dialog, kColorEntireRadio)->isChecked());
  // A count of 250 moves the start back to 6.
  Type(dialog, kColorSegmentCount, "250");
  // Start and count together may not pass 256, and the field typed last wins: 256 - 250 = 6, so
  // here the start gives way, where before it was the count.
  EXPECT_EQ(Edit(dialog, kColorSegmentStart)->GetValue(), 6);
  // Values past the fields' ranges are held to them.
  Type(dialog, kColorSegmentStart, "249");
  // Only the upper bound is checked, not the exact number shown: 249 is one more than the largest
  // start allowed.
  EXPECT_LE(Edit(dialog, kColorSegmentStart)->GetValue(), 248);
}

TEST_F(ColorOutputDialogTest, PaletteFileNamesShowLowerCaseAndKeepTheirPath) {
  Profile profile = Profile::Parse("[Dialog Variables]\nQuantizePaletteFile=/Data/Palettes/SUNSET.BMP\nQuantizeReductionType=3\n");
  ColorOutputDialog dialog(profile);
  dialog.show();
  EXPECT_EQ(Shown(dialog), "sunset.bmp");
  EXPECT_TRUE(Button(dialog, kColorFileRadio)->isChecked());
  // Only the label is shortened and lower-cased. The choice keeps the path as spelled, which
  // matters where file names are case-sensitive.
  EXPECT_EQ(dialog.Choice().palette_file, "/Data/Palettes/SUNSET.BMP");
  EXPECT_EQ(PaletteFileDisplayName("c:\\Dir\\Pal.Bmp"), "pal.bmp");
  // Choose File asks for an existing picture and takes it.
  ui.file_answers.push_back(FileDialogAnswer{"/Other/Warm.FLC", 1});
  // The answer had to be queued before this click, because the click asks for the file at once.
  Button(dialog, kColorChooseFile)->click();
  ASSERT_EQ(ui.file_requests.size(), 1u);
  EXPECT_EQ(ui.file_requests[0].title, "Select File for Color Map");
  ASSERT_EQ(ui.file_requests[0].filters.size(), 2u);
  EXPECT_EQ(ui.file_requests[0].filters[1], (std::pair<std::string, std::string>{"Flic Files (*.flc,*.fli,*.cel)", "*.flc;*.fli;*.cel"}));
  EXPECT_EQ(Shown(dialog), "warm.flc");
  EXPECT_EQ(dialog.Choice().palette_file, "/Other/Warm.FLC");
  // Now a map range selects the file type.
  Button(dialog, kColorEntireRadio)->click();
  Type(dialog, kColorMapStart, "100");
  EXPECT_EQ(dialog.Choice().reduction_type, 3);
  EXPECT_EQ(Edit(dialog, kColorMapCount)->GetValue(), 156);
}

TEST_F(ColorOutputDialogTest, TheChooserWritesTheChoicesOnOkOnly) {
  Profile profile = Profile::Parse("");
  ColorOutputDialogChooser chooser(profile);
  auto answer = [this](int button, bool dither) {
    // Choose does not return until the dialog ends, so the clicks are queued first and run from
    // the dialog's own event loop. Button and dither are captured by value because the outer call
    // has returned by then.
    QTimer::singleShot(0, [this, button, dither] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_TRUE(modal);
      Button(*modal, kColorReserveRadio)->click();
      if (dither) Button(*modal, kColorDitherCheck)->click();
      Button(*modal, button)->click();
    });
  };
  ColorOutputChoice choice;
  answer(2, true);
  EXPECT_FALSE(chooser.Choose(&choice));
  EXPECT_FALSE(profile.HasSection("Dialog Variables"));
  // Dither is clicked once in each run. Had the cancelled run kept its tick, this second click
  // would have cleared it and the check for dither below would fail.
  answer(1, true);
  ASSERT_TRUE(chooser.Choose(&choice));
  EXPECT_EQ(choice.reduction_type, 1);
  EXPECT_TRUE(choice.dither);
  EXPECT_EQ(profile.GetInt("Dialog Variables", "QuantizeReductionType", -1), 1);
  EXPECT_EQ(profile.GetInt("Dialog Variables", "QuantizeDither", -1), 1);
  // OK also writes settings the user did not touch, such as the default count of 64 and an empty
  // palette file name. The default "x" below tells that empty entry from a missing one.
  EXPECT_EQ(profile.GetInt("Dialog Variables", "QuantizeSegNumberOfColors", -1), 64);
  EXPECT_EQ(profile.GetString("Dialog Variables", "QuantizePaletteFile", "x"), "");
  // Type 1 covers entries 10 to 245, since 10 + 236 = 246, which leaves out ten entries at each
  // end of the 256.
  EXPECT_EQ(RangeOfChoice(choice).first, 10);
  EXPECT_EQ(RangeOfChoice(choice).count, 236);
}

}  // namespace
}  // namespace mosaro::dialogs
