// The paint control panel: brush growth and choice, intensity commands and
// field, gradients, quick options and the swatches' colour dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QTest>
#include <QTimer>

#include "core/interfaces/brush_library.h"
#include "model/brush_library.h"
#include "palettes/environment_controls.h"
#include "palettes/environment_palette.h"
#include "palettes/tests/palette_fixture.h"
#include "palettes/wisp_slider.h"

namespace mosaro::palettes {
namespace {

// Sets up a palette on a fake host whose settings stand for a running program. Commands go in
// through Run or the child controls; the host records them in `executed` and its settings change
// with them. The palette's fields follow only when UpdateFromSettings is called, so tests refresh
// before they read a field after a command.
class EnvironmentTest : public ::testing::Test {
 protected:
  // The settings are filled in before the children are created and refreshed, so the first refresh
  // already finds a tool, a brush, a colour and an intensity. The checks use EXPECT because ASSERT
  // returns from the function, which a constructor does not allow.
  EnvironmentTest() : palette(nullptr, env.context) {
    env.host->library = &library;
    // Set in the body, when the palette exists; the palette itself was constructed from the same
    // context.
    env.context.environment = &palette;
    env.Set("shaper", CreateStringValue("Paintbrush"));
    env.Set("brush", CreateShortValue(0));
    env.Set("airbrush", CreateShortValue(0));
    env.Set("color", CreateRGBValue(RGBColor(10, 20, 30)));
    CSettingsTablePtr ink(CreateSettingsTable());
    ink->SetValueAndRelease("intensity", CreateShortValue(128), nullptr);
    env.Set("inkSettings", CreateTableValue(ink.get()));
    std::vector<std::string> rows, inks;
    EXPECT_TRUE(palette.CreateChildren(kCaptionTop, rows, inks));
    palette.show();
    QApplication::processEvents();
    palette.UpdateFromSettings();
  }
  void Run(CommandId id) { palette.OnCmdMsg(id, CommandCode::kCommand, nullptr); }
  // The stored intensity, on a scale of 0 to 255, read from the nested ink table. Shown gives the
  // same quantity as the field displays it, on a scale of 0 to 100.
  int Intensity() {
    ISettingsTable* ink = env.host->GetSettingObject("inkSettings")->GetTable();
    return ink->Lookup("intensity")->GetShort();
  }
  int Shown() { return palette.IntensityField()->ReadField(); }

  // Order matters: the palette is constructed from `env.context` and the host points at the
  // library, so both are declared first and outlive the palette.
  test::PaletteHost env;
  CBrushLibrary library;
  CWispEnvironmentPalette palette;
};

TEST_F(EnvironmentTest, GrowAndShrinkKeepTheBrushWithinItsLimits) {
  // 33025 grows and 33026 shrinks. The line case ends as it began, yet the loop still expects one
  // executed command for it, unlike choosing the current brush again.
  const struct {
    BrushRecord brush;
    CommandId command;
    std::int16_t first, second;
  } cases[] = {
      {{kBrushRectangle, "r", 60, 59, {}, false}, 33025, 60, 60},  // each side held to 60
      {{kBrushLine, "l", 1, 45, {}, false}, 33026, 1, 45},         // a line's length stays 1, its angle kept
      {{kBrushCircle, "c", 7, 0, {}, false}, 33025, 8, 0},
  };
  for (const auto& c : cases) {
    // Slot 0 is the one the "brush" setting selects, so the command acts on the record placed
    // here.
    library.SetBrush(BrushSet::kBrushes, 0, c.brush);
    env.executed.clear();
    Run(c.command);
    const BrushRecord& now = library.GetBrush(BrushSet::kBrushes, 0);
    EXPECT_EQ(now.first, c.first) << c.brush.name;
    EXPECT_EQ(now.second, c.second) << c.brush.name;
    ASSERT_EQ(env.executed.size(), 1u) << c.brush.name;
    EXPECT_EQ(env.executed[0].id, 44);
    EXPECT_EQ(env.executed[0].keys, (std::vector<std::string>{"oldBrushes", "brushes"})) << "two snapshots";
  }
}

TEST_F(EnvironmentTest, TheCurrentBrushAgainExecutesNothing) {
  // 33014 chooses brush 0, which the fixture has already made current, so there is nothing to
  // execute. 33017 chooses brush 3, and choosing it a second time is silent again.
  Run(33014);
  EXPECT_TRUE(env.executed.empty());
  Run(33017);
  ASSERT_EQ(env.executed.size(), 1u);
  EXPECT_EQ(env.executed[0].id, 44);
  EXPECT_EQ(env.context.GetShort("brush"), 3);
  env.executed.clear();
  Run(33017);
  EXPECT_TRUE(env.executed.empty());
}

TEST_F(EnvironmentTest, FullStrengthTwiceRestoresTheIntensity) {
  palette.IntensityField()->UpdateFromSettings();
  ASSERT_EQ(Shown(), 50) << "128 at 100/255";
  // The same command switches full strength on and off. Going on, it stores 255, which shows as
  // 100; going off, it brings back the earlier 128, which shows as 50.
  Run(32922);
  EXPECT_TRUE(palette.FullStrength());
  EXPECT_EQ(Intensity(), 255);
  palette.UpdateFromSettings();
  EXPECT_EQ(Shown(), 100);
  Run(32922);
  EXPECT_FALSE(palette.FullStrength());
  palette.UpdateFromSettings();
  EXPECT_EQ(Shown(), 50) << "back through the remembered fraction";
  // The presets and the steps.
  Run(33043);
  palette.UpdateFromSettings();
  EXPECT_EQ(Shown(), 30);
  Run(33051);
  palette.UpdateFromSettings();
  EXPECT_EQ(Shown(), 31);
  Run(33050);
  palette.UpdateFromSettings();
  env.executed.clear();
  Run(33051);
  EXPECT_TRUE(env.executed.empty()) << "already at the maximum";
}

TEST_F(EnvironmentTest, AnEmptyFieldAppliesNothingAndShowsTheValueAgain) {
  CIntensityNumberParsedEdit* field = palette.IntensityField();
  // An empty field reads as -1. Applying it must stop there, or the -1 would be stored as an
  // intensity; instead the field returns to the 50 still held in the settings.
  field->setText("");
  EXPECT_EQ(field->ReadField(), -1);
  palette.ApplyIntensityField();
  EXPECT_TRUE(env.executed.empty()) << "no negative intensity";
  EXPECT_EQ(Shown(), 50);
  // 7 scales to 17.85, and adding 0.5 before the fraction is cut gives 18.
  field->setText("7");
  palette.ApplyIntensityField();
  ASSERT_EQ(env.executed.size(), 1u);
  EXPECT_EQ(Intensity(), 18) << "7 / (100/255) + 0.5";
}

TEST_F(EnvironmentTest, TheSliderAppliesOnRelease) {
  WispSlider* slider = palette.IntensityField()->Slider();
  ASSERT_NE(slider, nullptr);
  // The slider's signal is emitted by hand, so the test covers the palette's response without
  // depending on mouse positions.
  emit slider->notify(kSliderDrag, 70);
  EXPECT_EQ(Shown(), 70);
  EXPECT_TRUE(env.executed.empty()) << "dragging shows only";
  // Only the release turns the value into a command, so a whole drag costs one.
  emit slider->notify(kSliderRelease, 80);
  ASSERT_EQ(env.executed.size(), 1u);
  palette.UpdateFromSettings();
  EXPECT_EQ(Shown(), 80);
}

TEST_F(EnvironmentTest, GradientsFromTheLibraryAndForeignOnes) {
  GradientRecord g;
  g.start = RGBColor(1, 2, 3);
  g.end = RGBColor(4, 5, 6);
  g.start_level = 200;
  g.end_level = 100;
  g.interpolation = 0;
  g.direction = 1;
  library.SetGradient(3, g);
  CGradientComboBox* list = palette.GradientList();
  // Item 5 is library gradient 3, because item 0 stands for a foreign gradient and item 1 is the
  // separator. Setting the index does not emit activated, which Qt keeps for user choices, so the
  // next line emits it.
  list->setCurrentIndex(5);
  emit list->activated(5);
  ASSERT_EQ(env.executed.size(), 1u);
  EXPECT_EQ(env.executed[0].keys, (std::vector<std::string>{"gradientLeft", "gradientRight", "gradientType"}));
  EXPECT_EQ(env.context.GetShort("gradientType"), 2) << "direction x 2 + interpolation";
  EXPECT_EQ(env.context.GetRGBA("gradientLeft"), RGBAColor(1, 2, 3, 200));
  // The match is made from the settings back to the library: the start colour and its level 200
  // became the left RGBA value, and the type is 1 x 2 + 0 = 2.
  EXPECT_EQ(palette.FindCurrentGradientIndex(), 3);
  palette.UpdateFromSettings();
  EXPECT_EQ(list->currentIndex(), 5);

  // Changing one end is enough for no library entry to match.
  env.Set("gradientLeft", CreateRGBAValue(RGBAColor(9, 9, 9, 255)));
  EXPECT_EQ(palette.FindCurrentGradientIndex(), -1);
  palette.UpdateFromSettings();
  EXPECT_EQ(list->currentIndex(), 0) << "a foreign gradient shows as item 0";
  env.executed.clear();
  list->setCurrentIndex(1);
  emit list->activated(1);
  EXPECT_EQ(list->currentIndex(), 0) << "the separator goes back";
  EXPECT_TRUE(env.executed.empty());
}

TEST_F(EnvironmentTest, ARefreshThatChangesNothingRepaintsNothing) {
  EXPECT_EQ(palette.IntensityField()->Maximum(), 100) << "the range in display units, as the value";
  // Brings the windows up to date first, so that the second refresh below really has nothing new
  // to show.
  palette.UpdateFromSettings();
  const std::vector<ui::BackingWindow*> windows{palette.ColorIndicator(), palette.BrushIndicatorWindow(),
                                                palette.ToolIndicatorWindow(), palette.IntensityField()->Slider()};
  // (A column that a neighbour covers stays waiting: the indicators share
  // their edges.)
  std::vector<QRegion> waiting;
  for (ui::BackingWindow* w : windows) {
    // What is still invalid after a repaint is the baseline. Comparing with it, instead of
    // expecting an empty region, allows for the covered columns.
    w->repaint();
    waiting.push_back(w->InvalidRegion());
  }
  palette.UpdateFromSettings();
  for (std::size_t i = 0; i < windows.size(); ++i)
    EXPECT_EQ(windows[i]->InvalidRegion(), waiting[i]) << windows[i]->objectName().toStdString();
  env.Set("color", CreateRGBValue(RGBColor(1, 1, 1)));
  palette.UpdateFromSettings();
  EXPECT_FALSE(palette.ColorIndicator()->InvalidRegion().isEmpty()) << "a change repaints";
}

TEST(QuickOptionsTest, StatesAndCycles) {
  EXPECT_EQ(QuickOptionOf("Sprite").kind, QuickKind::kSprite);
  std::vector<int> states;
  int value = 0;
  for (int i = 0; i < 5; ++i) {
    states.push_back(QuickState(QuickKind::kSprite, value));
    // The dereference relies on the sprite option having a next value at each step; kExpand at 0
    // below shows that the result can be empty.
    value = *NextQuickValue(QuickKind::kSprite, value);
  }
  EXPECT_EQ(states, (std::vector<int>{273, 274, 275, 276, 273})) << "Loop, Ping-Pong, Stop, Stretch, Loop";
  EXPECT_EQ(QuickState(QuickKind::kExpand, 0), 0);
  EXPECT_EQ(NextQuickValue(QuickKind::kExpand, 0), std::nullopt) << "wandSlip 0 is not cycled";
  EXPECT_EQ(NextQuickValue(QuickKind::kKeyOut, 2), 0);
  EXPECT_EQ(QuickState(QuickKind::kOutlineMode, 1), 272);
  EXPECT_EQ(QuickState(QuickKind::kPaintStyle, 1), 270);
  EXPECT_EQ(QuickPopup(QuickState(QuickKind::kNone, 0)), 11);
  EXPECT_EQ(QuickPrompt(QuickOptionOf("LineSegment").kind), 58109);
}

TEST_F(EnvironmentTest, ShiftClicksOnTheToolIndicator) {
  CToolIndicator* indicator = palette.ToolIndicatorWindow();
  const QPoint centre = indicator->rect().center();
  // The tool is changed in the settings alone, with no refresh, so the indicator has to look up
  // the current tool when it is clicked.
  env.Set("shaper", CreateStringValue("Sprite"));
  env.Set("spriteLoopType", CreateShortValue(0));
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    QTest::mouseClick(indicator, Qt::LeftButton, Qt::ShiftModifier, centre);
    seen.push_back(env.context.GetShort("spriteLoopType"));
  }
  // The stored values do not run in numerical order: the cycle goes from 0 to 1, 3, 2 and back to
  // 0.
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 2, 0}));
  env.Set("shaper", CreateStringValue("Wand Selection"));
  env.Set("wandSlip", CreateShortValue(0));
  env.executed.clear();
  QTest::mouseClick(indicator, Qt::LeftButton, Qt::ShiftModifier, centre);
  EXPECT_TRUE(env.executed.empty());
  QTest::mouseClick(indicator, Qt::LeftButton, {}, centre);
  EXPECT_TRUE(env.executed.empty()) << "a click without a modifier does nothing";
  // The menu commands set the option of the current tool only.
  Run(33085);
  EXPECT_EQ(env.context.GetShort("wandSlip"), 2);
  env.executed.clear();
  Run(33081);
  EXPECT_TRUE(env.executed.empty()) << "a key-out item with the wand";
  env.Set("shaper", CreateStringValue("Ellipse"));
  Run(33088);
  // With 7 as the fallback, a missing setting would fail here and not pass as 0.
  EXPECT_EQ(env.context.GetShort("ellipsePaintStyle", 7), 0) << "Outline is paint style 0";
}

TEST_F(EnvironmentTest, TheColourDialogsCustomColoursAreTheSwatches) {
  std::vector<RGBColor> swatches = palette.GetSwatchColors();
  ASSERT_EQ(swatches.size(), 16u);
  EXPECT_EQ(swatches[0], RGBColor(255, 0, 0));
  EXPECT_EQ(swatches[15], RGBColor(128, 8, 8));
  bool seen = false;
  // Queued before the dialog opens, because RunColorDialog blocks until the dialog closes. The
  // callback runs inside the dialog's own event loop, and `seen` stays false if it never finds the
  // dialog.
  QTimer::singleShot(0, [&seen] {
    auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen = QColorDialog::customColor(15) == QColor(128, 8, 8) && QColorDialog::customColor(1) == QColor(255, 153, 0);
    // Changes a custom colour as a user would, so the last check can tell whether accepting the
    // dialog copies it back.
    QColorDialog::setCustomColor(2, QColor(1, 1, 1));
    dialog->setCurrentColor(QColor(40, 50, 60));
    dialog->accept();
  });
  const std::optional<RGBColor> chosen = RunColorDialog(env.context, RGBColor(10, 20, 30));
  EXPECT_TRUE(seen);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, RGBColor(40, 50, 60));
  // Read afresh, since `swatches` holds the colours from before the dialog.
  EXPECT_EQ(palette.GetSwatchColors()[2], RGBColor(1, 1, 1)) << "custom colours go back to the swatches on OK";
}

}  // namespace
}  // namespace mosaro::palettes
