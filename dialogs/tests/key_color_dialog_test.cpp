/*
 * Checks colour keying first through plain functions for control states, preview geometry and
 * pixel lookup, then through the dialog that uses such values. The dialog starts from the
 * profile's numbers and takes a bitmap or a picture as its source; a source without a palette
 * leaves no colour index to key on. A press in the preview fills in the key values, and OK writes
 * them to the profile. The tests set the source before the keying default and before showing the
 * dialog.
 */
#include "dialogs/key_color_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "palettes/number_combo.h"
#include "palettes/parsed_edit.h"
#include "platform/picture/picture.h"
#include "platform/profile/profile.h"
#include "platform/ui/dialog_builder.h"

namespace mosaro::dialogs {
namespace {

TEST(KeyColorControls, EnabledControlsPerMode) {
  struct Case {
    std::int16_t mode;
    KeyControlStates states;
  };
  // The colour fields and the tolerance go with RGB, the index field with index mode, and the soft
  // edge, the last flag, with both.
  const Case cases[] = {
      {kKeyNone, {false, false, false, false, false, false}},
      {kKeyRgb, {true, true, true, true, false, true}},
      {kKeyIndex, {false, false, false, false, true, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyControlsForMode(c.mode), c.states) << c.mode;
}

TEST(KeyColorPicking, PreviewFitAndPickMaths) {
  // Wide frames keep the area's width, tall ones its height; centred.
  EXPECT_EQ(FitKeyPreview(QRect(0, 0, 110, 80), 320, 240), QRect(1, 0, 107, 80));
  // The full width of 110 gives a height of 110 * 100 / 320 = 34.4, so 34. The 46 spare rows are
  // split in two, which puts the top at 10 + 23 = 33. In the tall case above, 106.7 rounds up to
  // 107.
  EXPECT_EQ(FitKeyPreview(QRect(10, 10, 110, 80), 320, 100), QRect(10, 33, 110, 34));
  // The offset in the preview is scaled to the frame: 50 * 200 / 100 = 100 across and 25 * 100 /
  // 50 = 50 down.
  EXPECT_EQ(KeyPickPixel(QRect(10, 20, 100, 50), QPoint(60, 45), 200, 100), QPoint(100, 50));
  EXPECT_EQ(KeyPickPixel(QRect(10, 20, 100, 50), QPoint(10, 20), 200, 100), QPoint(0, 0));
}

TEST(KeyColorPicking, DibPixels) {
  Dib indexed = MakeDib(4, 2, 8);
  // Eight bits could address 256 colours, but only 16 are in use, which puts the pixel value 200
  // outside the palette.
  indexed.header.clr_used = 16;
  indexed.palette.resize(16);
  // RgbQuad stores blue, green, red, while PickedColor gives index, red, green, blue, so this
  // entry is read back as 10, 20, 30.
  indexed.palette[5] = RgbQuad{30, 20, 10, 0};
  indexed.palette[0] = RgbQuad{3, 2, 1, 0};
  indexed.Row(0)[1] = 5;
  indexed.Row(1)[2] = 200;  // past the palette: counts as 0
  EXPECT_EQ(PickDibPixel(indexed, KeyPaletteSize(indexed), 1, 0), (PickedColor{5, 10, 20, 30}));
  EXPECT_EQ(PickDibPixel(indexed, KeyPaletteSize(indexed), 2, 1), (PickedColor{0, 1, 2, 3}));
  Dib rgb = MakeDib(3, 2, 24);
  // At three bytes a pixel, column 2 starts at byte 6 of the row.
  std::uint8_t* pixel = rgb.Row(1) + 3 * 2;
  pixel[0] = 7;  // blue, green, red
  pixel[1] = 8;
  pixel[2] = 9;
  EXPECT_EQ(PickDibPixel(rgb, 0, 2, 1), (PickedColor{0, 9, 8, 7}));
}

class KeyColorDialogTest : public ::testing::Test {
 protected:
  // Only these two keys are preset, so 12 and 40 in the dialog show that it read the profile.
  KeyColorDialogTest() : profile(Profile::Parse("[Dialog Variables]\nKeyTolerance=12\nKeyRed=40\n")) {}

  // All pixels have index 9, so the exact point picked does not matter. Entry 9 is red 70, green
  // 80, blue 90.
  std::shared_ptr<const Dib> IndexedFrame() {
    Dib frame = MakeDib(40, 30, 8);
    frame.palette[9] = RgbQuad{90, 80, 70, 0};
    for (int y = 0; y < 30; ++y) std::fill_n(frame.Row(y), 40, 9);
    return std::make_shared<const Dib>(std::move(frame));
  }
  bool Enabled(QWidget& dialog, int id) { return ui::FindControl(&dialog, id)->isEnabled(); }

  Profile profile;
};

TEST_F(KeyColorDialogTest, OpensWithNoKeyingAndEveryValueControlDisabled) {
  KeyColorDialog dialog(profile);
  dialog.SetDib(IndexedFrame());
  dialog.show();
  EXPECT_EQ(dialog.Values().mode, kKeyNone);
  for (int id : {kKeyRedEdit, kKeyGreenEdit, kKeyBlueEdit, kKeyToleranceEdit, kKeyIndexEdit, kKeySoftEdgeEdit}) {
    EXPECT_FALSE(Enabled(dialog, id)) << id;
  }
  EXPECT_EQ(dialog.Values().tolerance, 12);
  EXPECT_EQ(dialog.Values().red, 40);
  EXPECT_EQ(dialog.PaletteSize(), 256);
  // Changing the mode must also update which fields are enabled, here after the dialog is already
  // open.
  dialog.ApplyMode(kKeyRgb);
  EXPECT_TRUE(Enabled(dialog, kKeyRedEdit));
  EXPECT_TRUE(Enabled(dialog, kKeyToleranceEdit));
  EXPECT_FALSE(Enabled(dialog, kKeyIndexEdit));
}

TEST_F(KeyColorDialogTest, PickingWithNoKeyingSwitchesToTheColourIndex) {
  KeyColorDialog dialog(profile);
  dialog.SetDib(IndexedFrame());
  dialog.show();
  const QPoint inside = dialog.PreviewArea().center();
  // The mouse events go to the dialog itself because the preview area is a rectangle in its
  // coordinates, not a child control.
  QTest::mousePress(&dialog, Qt::LeftButton, {}, inside);
  QTest::mouseRelease(&dialog, Qt::LeftButton, {}, inside);
  EXPECT_EQ(dialog.Values().mode, kKeyIndex);
  EXPECT_EQ(dialog.Values().index, 9);
  // An index pick also brings in the colour from the palette, replacing the 40 read from the
  // profile.
  EXPECT_EQ(dialog.Values().red, 70);
  EXPECT_TRUE(Enabled(dialog, kKeyIndexEdit));
  EXPECT_TRUE(Enabled(dialog, kKeySoftEdgeEdit));
  EXPECT_FALSE(Enabled(dialog, kKeyRedEdit));
}

TEST_F(KeyColorDialogTest, ATwentyFourBitFrameHasNoColourIndex) {
  KeyColorDialog dialog(profile);
  dialog.SetDib(std::make_shared<const Dib>(MakeDib(20, 10, 24)));
  // With keying on by default and no palette to index, the dialog has to open in RGB mode.
  dialog.SetKeyingDefault(true);
  dialog.show();
  EXPECT_EQ(dialog.Values().mode, kKeyRgb);
  EXPECT_FALSE(Enabled(dialog, kKeyIndexRadio));
  EXPECT_FALSE(Enabled(dialog, kKeyIndexEdit));
  EXPECT_TRUE(Enabled(dialog, kKeyRedEdit));
}

TEST_F(KeyColorDialogTest, OkStoresTheValues) {
  KeyColorDialog dialog(profile);
  dialog.SetDib(std::make_shared<const Dib>(MakeDib(20, 10, 24)));
  dialog.SetKeyingDefault(true);
  dialog.show();
  auto* green = qobject_cast<palettes::NumberParsedEdit*>(ui::FindControl(&dialog, kKeyGreenEdit));
  ASSERT_TRUE(green);
  green->SetValue(200);
  qobject_cast<QAbstractButton*>(ui::FindControl(&dialog, ui::kIdOkButton))->click();
  EXPECT_EQ(dialog.result(), ui::kIdOkButton);
  EXPECT_EQ(dialog.Values().green, 200);
  EXPECT_EQ(profile.GetInt("Dialog Variables", "KeyGreen", 0), 200);
  // The tolerance was not touched, so OK must write back the value it was opened with.
  EXPECT_EQ(profile.GetInt("Dialog Variables", "KeyTolerance", 0), 12);
  // This key was not in the profile, so the 1 can only come from OK.
  EXPECT_EQ(profile.GetInt("Dialog Variables", "KeyShowResult", 0), 1);
}

TEST_F(KeyColorDialogTest, APictureSourceGivesItsColoursAndNoPalette) {
  ComPtr<IPict> picture;
  ASSERT_EQ(CreatePicture(kPictKindColor, 30, 20, picture.Out()), S_OK);
  ComPtr<IPictAccess> access;
  ASSERT_EQ(picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()), S_OK);
  // The channel values all differ, so a swapped order would show in the picked red, green and
  // blue.
  access->FillRect(0, 0, 30, 20, 12, 200, 34, 255);
  KeyColorDialog dialog(profile);
  dialog.SetPictureSource(picture);
  dialog.SetKeyingDefault(true);
  dialog.show();
  // A picture has no palette, so the pick gives plain colour values and no index.
  EXPECT_EQ(dialog.PaletteSize(), 0);
  EXPECT_EQ(dialog.Values().mode, kKeyRgb);
  const QPoint inside = dialog.PreviewArea().center();
  QTest::mousePress(&dialog, Qt::LeftButton, {}, inside);
  QTest::mouseRelease(&dialog, Qt::LeftButton, {}, inside);
  EXPECT_EQ(dialog.Values().red, 12);
  EXPECT_EQ(dialog.Values().green, 200);
  EXPECT_EQ(dialog.Values().blue, 34);
}

}  // namespace
}  // namespace mosaro::dialogs
