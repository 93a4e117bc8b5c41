/*
 * Drives a shown ActionEnvelopeDialog with simulated mouse clicks and checks what it leaves behind
 * in the curve value, the changed flag and the profile. The fixture owns all three, and Run opens
 * a new dialog over them, so a test can read the outcome after the dialog is gone. Clicking
 * control 1 ends a run with OK and control 2 with Cancel. The last test needs no dialog and checks
 * single pixels of a drawn glyph.
 */
#include "dialogs/action_envelope_dialog.h"

#include <gtest/gtest.h>

#include <QTest>

#include "core/point_list.h"
#include "core/setting_value.h"
#include "palettes/envelope_ctrl.h"
#include "platform/profile/profile.h"
#include "shapers/envelope_presets.h"
#include "tests/support/temp_files.h"

namespace mosaro::dialogs {
namespace {

class ActionEnvelopeDialogTest : public ::testing::Test {
 protected:
  // The folder member is declared before profile, so it exists when the path is built here. The
  // profile is parsed from empty text, so a section found later was written during the test.
  ActionEnvelopeDialogTest() : profile(Profile::Parse("", folder / "MOSARO.INI")) {}

  // Runs the dialog over the value; actions happen once it is shown.
  void Run(const std::function<void(ActionEnvelopeDialog&)>& actions) {
    ActionEnvelopeDialog dialog(profile, &value, &changed);
    dialog.show();
    actions(dialog);
  }
  static void ClickPreset(ActionEnvelopeDialog& dialog, int index, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(dialog.PresetButton(index), Qt::LeftButton, modifiers);
  }
  static void Click(ActionEnvelopeDialog& dialog, int id) {
    QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog.Control(id)), Qt::LeftButton);
  }
  // Reads through value without a null check, so call it only once a test or an OK click has set a
  // value.
  CEnvelopePointList Value() const {
    CEnvelopePointList points;
    points.FromPointList(*value->GetPointList());
    return points;
  }

  test::TempDir folder;
  Profile profile;
  ComPtr<ISettingValue> value;
  bool changed = false;
};

TEST_F(ActionEnvelopeDialogTest, OpensOnTheStraightLineWithTheBuiltInPresets) {
  Run([&](ActionEnvelopeDialog& dialog) {
    EXPECT_EQ(dialog.Graph()->Points(), BuiltInEnvelopePreset(0));
    for (int i = 0; i < kEnvelopePresetCount; ++i) EXPECT_EQ(dialog.PresetButton(i)->preset, BuiltInEnvelopePreset(i));
    Click(dialog, 1);
  });
  // OK without changes writes no preset, and hands the curve back.
  EXPECT_FALSE(profile.HasSection("Action Envelopes"));
  // The value was null when the dialog opened, so OK both created it and set the flag, although
  // the curve was left as it was.
  EXPECT_TRUE(changed);
  EXPECT_EQ(Value(), BuiltInEnvelopePreset(0));
}

TEST_F(ActionEnvelopeDialogTest, CtrlClickRestoresTheBuiltInPresetAndOkWritesIt) {
  // A stored preset 2 of the user's own.
  SaveEnvelopePreset(profile, 2, {{0.0, 0.0}, {0.5, 0.9}, {1.0, 1.0}});
  Run([&](ActionEnvelopeDialog& dialog) {
    ClickPreset(dialog, 2, Qt::ControlModifier);
    EXPECT_EQ(dialog.Graph()->Points(), BuiltInEnvelopePreset(2));
    EXPECT_EQ(dialog.PresetButton(2)->preset, BuiltInEnvelopePreset(2));
    Click(dialog, 1);
  });
  // The entry is the point count, then x and y of each point with six decimals. Here y is x
  // squared: 0.25 gives 0.0625 and 0.75 gives 0.5625.
  EXPECT_EQ(profile.GetString("Action Envelopes", "Envelope2"),
            "5,   0.000000, 0.000000,   0.250000, 0.062500,   0.500000, 0.250000,   0.750000, 0.562500,   1.000000, "
            "1.000000");
  EXPECT_EQ(Value(), BuiltInEnvelopePreset(2));
  // Written to the file too.
  EXPECT_EQ(Profile::Load(folder / "MOSARO.INI").GetString("Action Envelopes", "Envelope2"),
            profile.GetString("Action Envelopes", "Envelope2"));
}

TEST_F(ActionEnvelopeDialogTest, ShiftStoresAndCancelKeepsNothing) {
  value.Reset(CreatePointListValue(CEnvelopePointList{{0.0, 0.0}, {0.5, 0.2}, {1.0, 1.0}}.ToPointList()));
  Run([&](ActionEnvelopeDialog& dialog) {
    ClickPreset(dialog, 4, Qt::ShiftModifier);
    // The value still holds the curve the dialog opened on, which shows that Shift+click copied
    // the graph's curve into button 4.
    EXPECT_EQ(dialog.PresetButton(4)->preset, Value());
    EXPECT_TRUE(dialog.PresetButton(4)->modified);
    // A plain click loads a preset into the graph.
    ClickPreset(dialog, 3);
    EXPECT_EQ(dialog.Graph()->Points(), BuiltInEnvelopePreset(3));
    Click(dialog, 2);
  });
  EXPECT_FALSE(profile.HasSection("Action Envelopes"));
  EXPECT_FALSE(changed);
  // The outer parentheses keep the preprocessor from splitting the braced list at its commas.
  EXPECT_EQ(Value(), (CEnvelopePointList{{0.0, 0.0}, {0.5, 0.2}, {1.0, 1.0}}));
}

TEST_F(ActionEnvelopeDialogTest, ACurveTheGraphCannotEditOpensAsTheStraightLine) {
  // The first value is no point list at all; the second is one with a single point.
  for (ISettingValue* bad : {CreateShortValue(3), CreatePointListValue(CEnvelopePointList{{0.0, 0.5}}.ToPointList())}) {
    value.Reset(bad);
    Run([&](ActionEnvelopeDialog& dialog) {
      EXPECT_EQ(dialog.Graph()->Points(), BuiltInEnvelopePreset(0));
      Click(dialog, 2);
    });
  }
}

TEST(EnvelopeGlyphTest, DrawsTheCurveCornerToCorner) {
  QImage blank(10, 6, QImage::Format_RGB32);
  blank.fill(Qt::white);
  const QImage glyph = DrawEnvelopeGlyph(blank, BuiltInEnvelopePreset(0));
  // Row 0 is the top of the image, so in a 10 by 6 picture the line runs from (0, 5) up to (9, 0).
  EXPECT_EQ(glyph.pixel(0, 5), qRgb(0, 0, 0));
  EXPECT_EQ(glyph.pixel(9, 0), qRgb(0, 0, 0));
  EXPECT_EQ(glyph.pixel(0, 0), qRgb(192, 192, 192));
}

}  // namespace
}  // namespace mosaro::dialogs
