/*
 * Drives the Brushes and Airbrushes dialogs with clicks and keys and checks the records in the
 * brush library, the entries in the profile and the dialogs' results. Both dialogs work on one
 * library, which the fixture loads from an initially empty profile. RunBrushes and RunAirbrushes
 * show a dialog, let the test act on it, then keep its selection and return its result. Edits
 * reach the library while a dialog is still open, so much of the checking is about what OK writes
 * and what Cancel puts back.
 */
#include "dialogs/brushes_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "dialogs/tests/dialog_input.h"
#include "model/brush_library.h"
#include "model/brush_records.h"
#include "palettes/envelope_ctrl.h"
#include "palettes/number_combo.h"
#include "platform/profile/profile.h"
#include "platform/ui/dialog_builder.h"
#include "tests/support/temp_files.h"

namespace mosaro::dialogs {
namespace {

using namespace dialog_input;

// Brush and preset buttons have consecutive ids, so a test adds an index to the first: brush 4 is
// 1137 + 4 = 1141 and preset 3 is 210 + 3 = 213.
constexpr int kFirstBrushButton = 1137, kNameField = 1217, kSizeField = 1216, kHeightField = 1226,
              kWidthField = 1228, kSquare = 1230, kFirstPreset = 210;

class BrushesDialogTest : public ::testing::Test {
 protected:
  BrushesDialogTest() : profile(Profile::Parse("", folder / "MOSARO.INI")) {
    library.Load(&profile);
    // The callback ignores its step and only counts, so that a test can check how often the
    // library asked for the tip to be dropped.
    library.SetTipInvalidator([this](IUndoStep*) { ++tip_drops; });
  }
  // The body runs before any member is destroyed, so the library lets go of its loaded state while
  // the profile still exists.
  ~BrushesDialogTest() override { library.Load(nullptr); }

  // Runs the Brushes dialog shown (not modal); actions happen once it is up.
  int RunBrushes(int current, const std::function<void(BrushesDialog&)>& actions) {
    // The dialog lives only inside this call, so the selection has to be copied out before the
    // return. The result is the id of the button that ended the dialog, which the tests compare
    // with ui::kIdOkButton and ui::kIdCancelButton.
    BrushesDialog dialog(library, profile, current);
    dialog.show();
    actions(dialog);
    selected = dialog.GetSelectedBrush();
    return dialog.result();
  }
  int RunAirbrushes(int current, const std::function<void(AirbrushesDialog&)>& actions) {
    AirbrushesDialog dialog(library, current);
    dialog.show();
    actions(dialog);
    selected = dialog.GetSelectedAirbrush();
    return dialog.result();
  }
  // A category button, as its tab or mnemonic presses it.
  static void Category(QDialog& dialog, int id) { Item(dialog, id)->click(); }
  const BrushRecord& Brush(int i) const { return library.GetBrush(BrushSet::kBrushes, i); }
  std::string Entry(const char* section, const std::string& key) const { return profile.GetString(section, key, "-"); }

  test::TempDir folder;
  Profile profile;
  CBrushLibrary library;
  int tip_drops = 0;
  // Starts at a number no test expects, so a selection that was not read cannot pass for a real
  // one.
  int selected = -2;
};

TEST_F(BrushesDialogTest, OkWithoutChangesWritesEveryBrushAndModifiesNone) {
  // Entry answers "-" for a missing key, so this shows that the brushes are first written by the
  // OK below.
  EXPECT_EQ(Entry("Brushes", "Brush0"), "-");
  EXPECT_EQ(RunBrushes(2, [](BrushesDialog& d) { Click(d, ui::kIdOkButton); }), ui::kIdOkButton);
  EXPECT_EQ(selected, 2);
  for (int i = 0; i < IBrushLibrary::kBrushCount; ++i) {
    EXPECT_EQ(Entry("Brushes", "Brush" + std::to_string(i)), FormatBrushEntry(DefaultBrush(i))) << i;
    EXPECT_FALSE(Brush(i).modified) << i;
  }
  EXPECT_EQ(Entry("Brush Envelopes", "Envelope0"), "-") << "no preset was stored";
  // The default of -1 tells a missing key from a stored 0.
  EXPECT_EQ(profile.GetInt("Dialog Variables", "SquareBrush", -1), 0);
}

TEST_F(BrushesDialogTest, ARoundLineBecomesTheDotAndShowsTheRoundPage) {
  RunBrushes(0, [](BrushesDialog& d) {
    Click(d, kFirstBrushButton + 4);
    EXPECT_EQ(d.GetCurrentPage(), kLineCategoryButton);
    EXPECT_EQ(Item<QLineEdit>(d, kNameField)->text(), "Line");
    Category(d, kRoundCategoryButton);
    EXPECT_EQ(d.GetCurrentPage(), kRoundCategoryButton);
    EXPECT_EQ(Item<QLineEdit>(d, kNameField)->text(), "Dot");
    EXPECT_EQ(Item<QLineEdit>(d, kSizeField)->text(), "4");
    // The new round brush takes its curve from built-in brush 0, just as it takes the name "Dot"
    // and the size 4.
    EXPECT_EQ(d.Editor().Profile()->Points(), DefaultBrush(0).profile);
    Click(d, ui::kIdOkButton);
  });
  EXPECT_EQ(selected, 4);
  EXPECT_EQ(Brush(4).kind, kBrushCircle);
  EXPECT_EQ(Brush(4).name, "Dot");
  EXPECT_EQ(Brush(4).first, 4);
  EXPECT_TRUE(Brush(4).modified);
  // Brush 0 was selected when the dialog opened. Moving on to brush 4 must not mark it as
  // modified.
  EXPECT_FALSE(Brush(0).modified);
}

TEST_F(BrushesDialogTest, WithSquareTheHeightSetsTheWidthAndTheWidthFieldIsGreyed) {
  RunBrushes(6, [](BrushesDialog& d) {
    Click(d, kSquare);
    EXPECT_FALSE(Item<QLineEdit>(d, kWidthField)->isEnabled());
    // The width field is disabled and cannot be typed into, so its 20 can only have come from the
    // height.
    Enter(d, kHeightField, "20");
    EXPECT_EQ(Item<QLineEdit>(d, kWidthField)->text(), "20");
    Click(d, ui::kIdOkButton);
  });
  EXPECT_EQ(Brush(6).first, 20);
  EXPECT_EQ(Brush(6).second, 20);
  EXPECT_EQ(profile.GetInt("Dialog Variables", "SquareBrush", -1), 1);
  // The square is kept for the next opening; ticking it squares a rectangle.
  BrushRecord tall = Brush(6);
  // The record is now 20 by 30 although the square option is on. Unticking and ticking it again
  // makes a square of 30, not of 20, as the width field and the stored first size show.
  tall.second = 30;
  library.SetBrush(BrushSet::kBrushes, 6, tall);
  RunBrushes(6, [](BrushesDialog& d) {
    EXPECT_TRUE(Item(d, kSquare)->isChecked());
    EXPECT_FALSE(Item<QLineEdit>(d, kWidthField)->isEnabled());
    Click(d, kSquare);
    EXPECT_TRUE(Item<QLineEdit>(d, kWidthField)->isEnabled());
    Click(d, kSquare);
    EXPECT_EQ(Item<QLineEdit>(d, kWidthField)->text(), "30");
    Click(d, ui::kIdOkButton);
  });
  EXPECT_EQ(Brush(6).first, 30);
}

TEST_F(BrushesDialogTest, PresetsApplyStoreAndComeBackToTheirBuiltInCurves) {
  const CEnvelopePointList own{{0.0f, 0.0f}, {0.5f, 0.2f}, {1.0f, 1.0f}};
  // Stored before the dialog is opened, so that button 3 has to show this curve instead of its
  // built-in one.
  library.SavePreset(3, own);
  RunBrushes(1, [&](BrushesDialog& d) {
    palettes::EnvelopeCtrl* editor = d.Editor().Profile();
    EXPECT_EQ(d.Editor().Preset(3)->preset, own) << "the profile's preset";
    Click(d, kFirstPreset + 3);
    EXPECT_EQ(editor->Points(), own);
    // Checked while the dialog is still open: a click on a preset changes the library's record at
    // once, without waiting for OK.
    EXPECT_EQ(Brush(1).profile, own) << "a click applies";
    Click(d, kFirstPreset + 5, Qt::ShiftModifier);
    EXPECT_EQ(d.Editor().Preset(5)->preset, own) << "Shift+click stores";
    // Ctrl+click does two things here: it puts the built-in curve back on the button and also
    // applies that curve to the current brush.
    Click(d, kFirstPreset + 5, Qt::ControlModifier);
    EXPECT_EQ(d.Editor().Preset(5)->preset, DefaultPreset(5)) << "Ctrl+click restores";
    EXPECT_EQ(Brush(1).profile, DefaultPreset(5));
    Click(d, ui::kIdOkButton);
  });
  // Preset 5 ends up equal to its built-in curve and is written all the same, because it was
  // changed on the way. Preset 4 was never touched and gets no entry.
  EXPECT_EQ(Entry("Brush Envelopes", "Envelope5"), FormatPresetEntry(DefaultPreset(5)));
  EXPECT_EQ(Entry("Brush Envelopes", "Envelope3"), FormatPresetEntry(own)) << "untouched";
  EXPECT_EQ(Entry("Brush Envelopes", "Envelope4"), "-");
}

TEST_F(BrushesDialogTest, CancelPutsEveryRecordBackAndDropsTheTip) {
  // Copies, not references, because the edits below change the library's own records.
  std::vector<BrushRecord> before;
  for (int i = 0; i < IBrushLibrary::kBrushCount; ++i) before.push_back(Brush(i));
  const int result = RunBrushes(0, [](BrushesDialog& d) {
    // The edits cover three brushes and several kinds of change: name, size and curve of brush 0,
    // the category of brush 5 and the height of brush 6. Cancel must therefore restore more than
    // the brush selected last.
    Enter(d, kNameField, "Mine");
    Enter(d, kSizeField, "33");
    Click(d, kFirstPreset + 7);
    Click(d, kFirstBrushButton + 5);
    Category(d, kRectangleCategoryButton);
    Click(d, kFirstBrushButton + 6);
    Enter(d, kHeightField, "9");
    // Typed but not yet applied when Cancel comes.
    Item<QLineEdit>(d, kNameField)->setFocus();
    // Unlike Enter, this sends no Return key, so the typed letter is still pending in the field.
    QTest::keyClicks(Item<QLineEdit>(d, kNameField), "x");
    Click(d, ui::kIdCancelButton);
  });
  EXPECT_EQ(result, ui::kIdCancelButton);
  for (int i = 0; i < IBrushLibrary::kBrushCount; ++i) {
    EXPECT_EQ(Brush(i), before[static_cast<std::size_t>(i)]) << i;
    const std::string entry = Entry("Brushes", "Brush" + std::to_string(i));
    // A missing entry is accepted, since nothing was stored before the run. An entry that does
    // exist must hold the old record.
    if (entry != "-") {
      EXPECT_EQ(entry, FormatBrushEntry(before[static_cast<std::size_t>(i)])) << "written back";
    }
  }
  // The count covers the whole run, so the edits and the restoring of several brushes together
  // lead to a single call.
  EXPECT_EQ(tip_drops, 1);
}

TEST_F(BrushesDialogTest, TheNameRefusesTheEntrysSeparatorsAndAnEmptyNameIsRefilled) {
  RunBrushes(2, [](BrushesDialog& d) {
    // The comma and the tab are dropped as they are typed, while the plain space stays, so "Soft,
    // wide\tone" becomes "Soft wideone".
    Enter(d, kNameField, "Soft, wide\tone");
    EXPECT_EQ(Item<QLineEdit>(d, kNameField)->text(), "Soft wideone");
    // A name of spaces alone counts as empty, and the last accepted name comes back.
    Enter(d, kNameField, "   ");
    EXPECT_EQ(Item<QLineEdit>(d, kNameField)->text(), "Soft wideone");
    Click(d, ui::kIdOkButton);
  });
  EXPECT_EQ(Brush(2).name, "Soft wideone");
  EXPECT_EQ(ParseBrushEntry(Entry("Brushes", "Brush2"))->name, "Soft wideone");
}

TEST_F(BrushesDialogTest, ADoubleClickSelectsAndEndsWithOk) {
  const int result = RunBrushes(0, [](BrushesDialog& d) {
    QTest::mouseDClick(Item(d, kFirstBrushButton + 3), Qt::LeftButton, {}, QPoint(4, 4));
    // The dialog may close only after further events have run, so the test waits until it is
    // hidden before RunBrushes reads the result.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }));
  });
  EXPECT_EQ(result, ui::kIdOkButton);
  EXPECT_EQ(selected, 3);
}

TEST_F(BrushesDialogTest, ArrowKeysStepBetweenTheBrushButtons) {
  RunBrushes(0, [](BrushesDialog& d) {
    struct Step {
      Qt::Key key;
      int expected;
    };
    Item(d, kFirstBrushButton)->setFocus();
    // Each step starts where the one before ended: 0, 1, 2, 1, 0, 7, 0. Right and Down go forward,
    // Left and Up go back, and the last two steps show the wrap between the first and the last
    // brush.
    for (const Step& step : {Step{Qt::Key_Right, 1}, Step{Qt::Key_Down, 2}, Step{Qt::Key_Left, 1}, Step{Qt::Key_Up, 0},
                             Step{Qt::Key_Left, 7}, Step{Qt::Key_Right, 0}}) {
      // The key goes to whichever widget has the focus, because focus must move along with the
      // selection. A focus left behind would send the next step from the wrong button.
      QTest::keyClick(d.focusWidget(), step.key);
      EXPECT_EQ(d.GetSelectedBrush(), step.expected);
      EXPECT_EQ(ui::ControlIdOf(d.focusWidget()), kFirstBrushButton + step.expected);
    }
    Click(d, ui::kIdCancelButton);
  });
}

TEST_F(BrushesDialogTest, AirbrushesEditOnlyTheirOwnSetAndShareThePresets) {
  const CEnvelopePointList own{{0.0f, 0.1f}, {1.0f, 0.9f}};
  RunAirbrushes(0, [&](AirbrushesDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Airbrushes");
    Click(d, 1452);
    EXPECT_EQ(Item<QLineEdit>(d, 1450)->text(), "Medium");
    // Puts the curve straight into the graph as material for the Shift+click below, which stores
    // it as preset 2. The checks after OK show that this leaves every airbrush record unmodified.
    d.Editor().Profile()->Attach(own, false, 3);
    Click(d, 1458 + 2, Qt::ShiftModifier);
    Click(d, ui::kIdOkButton);
  });
  EXPECT_EQ(selected, 1);
  for (int i = 0; i < IBrushLibrary::kAirbrushCount; ++i)
    EXPECT_FALSE(library.GetBrush(BrushSet::kAirbrushes, i).modified) << "a selection alone changes no record";
  EXPECT_EQ(Entry("Brushes", "Airbrush3"), FormatBrushEntry(DefaultAirbrush(3)));
  // A different dialog over the same library, so the preset stored by the Airbrushes dialog must
  // turn up here.
  RunBrushes(0, [&](BrushesDialog& d) {
    EXPECT_EQ(d.Editor().Preset(2)->preset, own) << "the Brushes dialog offers it";
    Click(d, ui::kIdCancelButton);
  });
}

TEST_F(BrushesDialogTest, AnAirbrushsSizeAndCancel) {
  const BrushRecord before = library.GetBrush(BrushSet::kAirbrushes, 2);
  RunAirbrushes(2, [](AirbrushesDialog& d) {
    Enter(d, 1455, "41");
    Click(d, ui::kIdCancelButton);
  });
  EXPECT_EQ(library.GetBrush(BrushSet::kAirbrushes, 2), before);
  // Repeats the very edit that was cancelled, so that the 41 found afterwards can be put down to
  // OK.
  RunAirbrushes(2, [](AirbrushesDialog& d) {
    Enter(d, 1455, "41");
    Click(d, ui::kIdOkButton);
  });
  EXPECT_EQ(library.GetBrush(BrushSet::kAirbrushes, 2).first, 41);
  EXPECT_TRUE(library.GetBrush(BrushSet::kAirbrushes, 2).modified);
}

}  // namespace
}  // namespace mosaro::dialogs
