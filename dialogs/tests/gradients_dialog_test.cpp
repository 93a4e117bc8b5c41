/*
 * Runs the gradients dialog on a brush library backed by a profile in a temporary folder, with a
 * host that records executed commands. Clicking a numbered button selects a gradient, and later
 * edits go to that one. OK writes the gradients to the profile and runs one command that makes the
 * selected one current; Cancel restores the old values and runs none. Callbacks stand in for the
 * eyedropper and the colour dialog, so no real picking takes place.
 */
#include "dialogs/gradients_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "core/setting_value.h"
#include "dialogs/tests/dialog_input.h"
#include "model/brush_library.h"
#include "model/brush_records.h"
#include "palettes/owner_drawn_buttons.h"
#include "palettes/tests/palette_fixture.h"
#include "platform/profile/profile.h"
#include "platform/ui/dialog_builder.h"
#include "tests/support/temp_files.h"

namespace mosaro::dialogs {
namespace {

using namespace dialog_input;

// The button of gradient i has the id kFirstButton + i.
constexpr int kFirstButton = 1435, kRgb = 1009, kHls = 1010, kClockwise = 1011, kCounter = 1012, kGetCurrent = 1468,
              kStartPick = 1005, kEndSwatch = 1007, kStartLevel = 1014, kEndLevel = 1015;

// Order of members matters: the profile's path needs the folder, and the host keeps a pointer to
// the library, so env is declared after it and destroyed first.
class GradientsDialogTest : public ::testing::Test {
 protected:
  GradientsDialogTest() : profile(Profile::Parse("", folder / "MOSARO.INI")) {
    library.Load(&profile);
    env.host->library = &library;
  }
  ~GradientsDialogTest() override { library.Load(nullptr); }

  // The dialog is shown but not run modally, so the actions work on it directly and the result is
  // read afterwards. The callbacks read picked and chosen when called, so a test can change them
  // halfway.
  int Run(const std::function<void(GradientsDialog&)>& actions) {
    GradientsDialog dialog(env.context);
    dialog.pick = [this](QWidget*) { return picked; };
    dialog.choose = [this](RGBColor, QWidget*) { return chosen; };
    dialog.show();
    actions(dialog);
    selected = dialog.GetSelectedGradient();
    return dialog.result();
  }
  const GradientRecord& Gradient(int i) const { return library.GetGradient(i); }

  test::TempDir folder;
  Profile profile;
  CBrushLibrary library;
  palettes::test::PaletteHost env;
  std::optional<RGBColor> picked, chosen;
  // Starts at a value that no test expects, so a Run that did not set it would be noticed.
  int selected = -2;
};

TEST_F(GradientsDialogTest, OkWithoutChangesWritesTheGradientsAndMakesTheSelectedOneCurrent) {
  EXPECT_EQ(Run([](GradientsDialog& d) { Click(d, ui::kIdOkButton); }), ui::kIdOkButton);
  EXPECT_EQ(selected, 0) << "no environment: the first";
  // The profile starts empty, so a gradient that OK skipped would read back as "-".
  for (int i = 0; i < IBrushLibrary::kGradientCount; ++i)
    EXPECT_EQ(profile.GetString("Gradients", "Gradient" + std::to_string(i), "-"), FormatGradientEntry(DefaultGradient(i)));
  ASSERT_EQ(env.executed.size(), 1u);
  EXPECT_EQ(env.executed[0].id, 1);
  EXPECT_EQ(env.executed[0].keys, (std::vector<std::string>{"gradientLeft", "gradientRight", "gradientType"}));
  const GradientRecord& g = DefaultGradient(0);
  EXPECT_EQ(env.context.GetRGBA("gradientLeft"),
            RGBAColor(g.start.red, g.start.green, g.start.blue, static_cast<std::uint8_t>(g.start_level)));
  // The type packs two bits: direction in bit 1 and interpolation in bit 0. Direction 1 with
  // interpolation 0 gives 2, and with interpolation 1 gives 3.
  EXPECT_EQ(env.context.GetShort("gradientType"), (g.direction & 1) * 2 + (g.interpolation & 1));
}

TEST_F(GradientsDialogTest, RgbGreysTheDirectionButKeepsItAndLevelsAreHeldToTheirRange) {
  GradientRecord hls = Gradient(2);
  // Interpolation 0 is HLS and 1 is RGB; direction 1 is clockwise. The record is changed before
  // the dialog opens, so that the buttons have something other than defaults to show.
  hls.interpolation = 0;
  hls.direction = 1;
  library.SetGradient(2, hls);
  Run([](GradientsDialog& d) {
    Click(d, kFirstButton + 2);
    EXPECT_TRUE(Item(d, kHls)->isChecked());
    EXPECT_TRUE(Item(d, kClockwise)->isChecked());
    EXPECT_TRUE(Item(d, kCounter)->isEnabled());
    Click(d, kRgb);
    EXPECT_FALSE(Item(d, kClockwise)->isEnabled());
    EXPECT_FALSE(Item(d, kCounter)->isEnabled());
    // 300 is over the limit, so the field itself is corrected to 255 as well as the stored level.
    Enter(d, kStartLevel, "300");
    EXPECT_EQ(Item<QLineEdit>(d, kStartLevel)->text(), "255");
    Enter(d, kEndLevel, "17");
    Click(d, ui::kIdOkButton);
  });
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(Gradient(2).interpolation, 1);
  EXPECT_EQ(Gradient(2).direction, 1) << "kept while greyed";
  EXPECT_EQ(Gradient(2).start_level, 255);
  EXPECT_EQ(Gradient(2).end_level, 17);
  EXPECT_EQ(ParseGradientEntry(profile.GetString("Gradients", "Gradient2"))->end_level, 17);
  // 1 * 2 + 1 = 3: the direction bit goes into the setting even though RGB greys it.
  EXPECT_EQ(env.context.GetShort("gradientType"), 3);
}

TEST_F(GradientsDialogTest, GetCurrentGradientCopiesTheSettingsIntoTheSelectedOne) {
  env.Set("gradientLeft", CreateRGBAValue(RGBAColor(10, 20, 30, 40)));
  env.Set("gradientRight", CreateRGBAValue(RGBAColor(50, 60, 70, 80)));
  // 2 has bit 1 set and bit 0 clear: clockwise and HLS. The fourth part of each colour, 40 and 80,
  // becomes the level.
  env.Set("gradientType", CreateShortValue(2));
  Run([](GradientsDialog& d) {
    // The gradient is selected first because the copy goes into whichever one is selected.
    Click(d, kFirstButton + 5);
    Click(d, kGetCurrent);
    EXPECT_EQ(Item<QLineEdit>(d, kStartLevel)->text(), "40");
    EXPECT_EQ(Item<QLineEdit>(d, kEndLevel)->text(), "80");
    EXPECT_TRUE(Item(d, kHls)->isChecked());
    EXPECT_TRUE(Item(d, kClockwise)->isChecked());
    Click(d, ui::kIdOkButton);
  });
  const GradientRecord& g = Gradient(5);
  EXPECT_EQ(g.start, RGBColor(10, 20, 30));
  EXPECT_EQ(g.end, RGBColor(50, 60, 70));
  EXPECT_EQ(g.start_level, 40);
  EXPECT_EQ(g.end_level, 80);
  EXPECT_EQ(g.interpolation, 0);
  EXPECT_EQ(g.direction, 1);
  EXPECT_EQ(env.context.GetRGBA("gradientLeft"), RGBAColor(10, 20, 30, 40)) << "the same gradient stays current";
  EXPECT_EQ(env.context.GetShort("gradientType"), 2);
}

TEST_F(GradientsDialogTest, ColoursComeFromTheEyedropperAndTheColourDialogUnlessCancelled) {
  picked = RGBColor(1, 2, 3);
  chosen = RGBColor(4, 5, 6);
  Run([this](GradientsDialog& d) {
    // The start colour comes from the eyedropper and the end colour from the colour dialog, so
    // each field tells which callback supplied it.
    Click(d, kStartPick);
    Click(d, kEndSwatch);
    // The swatch must show the new colour at once, before OK.
    EXPECT_EQ(Item<palettes::CenterButton>(d, kEndSwatch)->Face(palettes::kFaceUp).pixelColor(6, 6), QColor(4, 5, 6));
    // An empty answer means the user cancelled, and the next two clicks must leave the colours set
    // above.
    picked.reset();
    chosen.reset();
    Click(d, kStartPick);
    Click(d, kEndSwatch);
    Click(d, ui::kIdOkButton);
  });
  EXPECT_EQ(Gradient(0).start, RGBColor(1, 2, 3));
  EXPECT_EQ(Gradient(0).end, RGBColor(4, 5, 6));
}

TEST_F(GradientsDialogTest, CancelPutsTheValuesBackAndRunsNothing) {
  // Gradient returns a reference into the library, so copies are needed to compare with after the
  // edits.
  std::vector<GradientRecord> before;
  for (int i = 0; i < IBrushLibrary::kGradientCount; ++i) before.push_back(Gradient(i));
  picked = RGBColor(9, 9, 9);
  int stops = 0;
  // Built here rather than through Run, which sets no stop_hunt.
  GradientsDialog dialog(env.context);
  dialog.pick = [this](QWidget*) { return picked; };
  dialog.stop_hunt = [&stops](QWidget*) { ++stops; };
  dialog.show();
  // The edits touch colour, interpolation and level of a gradient other than the current one, so
  // Cancel has to restore both the record and the selection.
  Click(dialog, kFirstButton + 3);
  Click(dialog, kStartPick);
  Click(dialog, kHls);
  Enter(dialog, kEndLevel, "3");
  Click(dialog, ui::kIdCancelButton);
  EXPECT_EQ(dialog.result(), ui::kIdCancelButton);
  EXPECT_EQ(dialog.GetSelectedGradient(), 0) << "back on the one current at opening";
  for (int i = 0; i < IBrushLibrary::kGradientCount; ++i) EXPECT_EQ(Gradient(i), before[static_cast<std::size_t>(i)]) << i;
  EXPECT_TRUE(env.executed.empty());
  EXPECT_EQ(stops, 1);
}

TEST_F(GradientsDialogTest, ADoubleClickSelectsAndEndsWithOk) {
  const int result = Run([](GradientsDialog& d) {
    QTest::mouseDClick(Item(d, kFirstButton + 6), Qt::LeftButton, {}, QPoint(4, 4));
    // Waiting runs the event loop until the dialog is hidden, so Run does not read the result
    // before the dialog has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }));
  });
  EXPECT_EQ(result, ui::kIdOkButton);
  EXPECT_EQ(selected, 6);
  ASSERT_EQ(env.executed.size(), 1u);
}

}  // namespace
}  // namespace mosaro::dialogs
