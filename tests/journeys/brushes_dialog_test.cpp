// The Brushes dialog from Ctrl+B: a brush edited, OK as one undoable change
// of the brush set, and Edit > Undo putting it back in the library, the
// profile and the brush indicator; the Airbrushes dialog from the brush
// indicator while the airbrush is current.

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include "actions/setting_commands.h"
#include "actions/undo_history.h"
#include "app/movie_doc.h"
#include "core/interfaces/action.h"
#include "core/interfaces/settings.h"
#include "dialogs/brushes_dialog.h"
#include "model/brush_library.h"
#include "model/brush_records.h"
#include "palettes/environment_controls.h"
#include "palettes/environment_palette.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_builder.h"
#include "tests/journeys/journey.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

// Drives the brush dialogs by keyboard and mouse and checks what each way of closing them leaves
// behind. An answer is queued first, then a key press or double click opens the dialog, and the
// answer edits and closes it. The tests then compare the brush library, the profile entries, the
// indicator's picture and the newest undo action. Each test picks Clear before it opens a dialog,
// so the movie already has a change in its history.
constexpr CommandId kUndo = 30001, kClear = 30010;

class BrushesJourney : public Journey {
 protected:
  palettes::CWispEnvironmentPalette* Panel() {
    return dynamic_cast<palettes::CWispEnvironmentPalette*>(MainFrame().GetPaintControlPanel());
  }
  // What the brush indicator shows now.
  QImage Indicator() {
    // The indicator is brought up to date before it is grabbed, so two pictures can be compared
    // without waiting for a repaint.
    palettes::CBrushIndicator* indicator = Panel()->BrushIndicatorWindow();
    indicator->UpdateFromSettings();
    return indicator->grab().toImage();
  }
  // The fallback "-" is no valid brush entry, so a key missing from the profile shows up as a
  // mismatch.
  std::string Entry(const char* key) { return App().GetProfile().GetString("Brushes", key, "-"); }
  template <typename T = QAbstractButton>
  static T* Item(QDialog& dialog, int id) {
    return qobject_cast<T*>(ui::FindControl(&dialog, id));
  }
  // Types as a user would: selecting all makes the new text replace the old, and Return ends the
  // entry. A failed ASSERT returns from this helper only, and the calling lambda goes on.
  static void Enter(QDialog& dialog, int id, const char* text) {
    auto* edit = Item<QLineEdit>(dialog, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
};

TEST_F(BrushesJourney, CtrlBTurnsTheLineRoundAsOneUndoableAction) {
  ASSERT_NE(OpenTestPattern(), nullptr);
  ASSERT_NE(Panel(), nullptr);
  ChangeShaper(App().GetHost(), "Paintbrush");
  // Selects brush 4, the line, without touching the set. The dialog is expected to open on it.
  ChangeBrushes(App().GetHost(), false, 4, nullptr, nullptr);
  // A change of the movie first: Undo then takes back the brushes alone.
  ASSERT_TRUE(PickMenuItem(kClear));
  CBrushLibrary& library = App().Brushes();
  const QImage line_shown = Indicator();

  AnswerNextDialog([](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Brushes");
    EXPECT_EQ(Item<QLineEdit>(dialog, 1217)->text(), "Line") << "the current brush is selected";
    // The category is switched before the size is typed, so the 20 goes to the round brush and not
    // to the line.
    Item(dialog, dialogs::kRoundCategoryButton)->click();
    Enter(dialog, 1216, "20");
    QTest::mouseClick(Item(dialog, ui::kIdOkButton), Qt::LeftButton);
  });
  PressKey(Qt::Key_B, Qt::ControlModifier);
  ASSERT_TRUE(DialogWasAnswered());
  Settle();

  const BrushRecord& round = library.GetBrush(BrushSet::kBrushes, 4);
  EXPECT_EQ(round.kind, kBrushCircle);
  EXPECT_EQ(round.name, "Dot");
  EXPECT_EQ(round.first, 20);
  // The first ten characters are compared. The comma after 20 is among them, so a size such as 200
  // would not pass.
  EXPECT_EQ(Entry("Brush4").substr(0, 10), "2,Dot, 20,");
  CUndoHistory* history = ActiveDocument()->GetInterface()->GetUndoHistory();
  IAction* newest = history->GetUndoGroupAction();
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(newest->GetId(), 44);
  // The action holds the set before and after the edit, which is what Undo and Redo need to swap
  // them.
  EXPECT_NE(newest->GetParameters()->Lookup("oldBrushes"), nullptr);
  EXPECT_NE(newest->GetParameters()->Lookup("brushes"), nullptr);
  EXPECT_EQ(newest->GetParameters()->Lookup("brush"), nullptr) << "the index stayed";
  const QImage round_shown = Indicator();
  EXPECT_NE(round_shown, line_shown);

  ASSERT_TRUE(PickMenuItem(kUndo));
  Settle();
  // Looked up again after Undo, and checked field by field against the line's values: length 12,
  // angle 90.
  const BrushRecord& back = library.GetBrush(BrushSet::kBrushes, 4);
  EXPECT_EQ(back.kind, kBrushLine);
  EXPECT_EQ(back.name, "Line");
  EXPECT_EQ(back.first, 12);
  EXPECT_EQ(back.second, 90);
  EXPECT_EQ(Entry("Brush4"), "0,Line, 12, 90");
  EXPECT_EQ(Indicator(), line_shown);

  // An undone edit stays undone after a restart.
  Restart();
  // The library is asked for again through App(), since the reference above was taken before the
  // restart.
  EXPECT_EQ(App().Brushes().GetBrush(BrushSet::kBrushes, 4).name, "Line");
}

TEST_F(BrushesJourney, OkWithNothingChangedSubmitsNothingAndCancelKeepsEverything) {
  ASSERT_NE(OpenTestPattern(), nullptr);
  ChangeShaper(App().GetHost(), "Paintbrush");
  ASSERT_TRUE(PickMenuItem(kClear));
  CUndoHistory* history = ActiveDocument()->GetInterface()->GetUndoHistory();
  // Counted after Clear, so any step the dialog adds would raise the number.
  const int steps = history->CountUndoable();
  AnswerNextDialog([](QDialog& dialog) { QTest::mouseClick(Item(dialog, ui::kIdOkButton), Qt::LeftButton); });
  PressKey(Qt::Key_B, Qt::ControlModifier);
  ASSERT_TRUE(DialogWasAnswered());
  EXPECT_EQ(history->CountUndoable(), steps);
  // OK without a change adds no undo step but still writes the entries. Were Brush7 not written,
  // Entry would give "-".
  EXPECT_EQ(Entry("Brush7"), FormatBrushEntry(DefaultBrush(7))) << "the library is written";

  // A double click on the brush indicator opens it too.
  AnswerNextDialog([](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Brushes");
    // The name is changed before Cancel, so the check of brush 0 below proves that an edit is
    // dropped and not merely that none was made.
    Enter(dialog, 1217, "Renamed");
    QTest::mouseClick(Item(dialog, ui::kIdCancelButton), Qt::LeftButton);
  });
  QTest::mouseDClick(Panel()->BrushIndicatorWindow(), Qt::LeftButton, {}, QPoint(5, 5));
  Settle();
  ASSERT_TRUE(DialogWasAnswered());
  EXPECT_EQ(history->CountUndoable(), steps);
  EXPECT_EQ(App().Brushes().GetBrush(BrushSet::kBrushes, 0).name, "Dot");
}

TEST_F(BrushesJourney, TheAirbrushesDialogSubmitsAChangedSelectionAloneAndSharesThePlace) {
  ASSERT_NE(OpenTestPattern(), nullptr);
  ASSERT_NE(Panel(), nullptr);
  ASSERT_TRUE(PickMenuItem(kClear));
  // A missing airbrush setting counts as index 0.
  const std::int16_t before = App().GetHost()->GetSettingObject("airbrush")
                                  ? App().GetHost()->GetSettingObject("airbrush")->GetShort()
                                  : 0;
  // Picks an index that differs from the current one, or OK would have nothing to submit: 2
  // becomes 1, and anything else becomes 2.
  const int chosen = before == 2 ? 1 : 2;
  AnswerNextDialog([chosen](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Airbrushes");
    // The item ids follow the index, so index 2 is item 1453.
    QTest::mouseClick(Item(dialog, 1451 + chosen), Qt::LeftButton, {}, QPoint(4, 4));
    // Moved before OK, so that the place is there to be remembered when the dialog closes.
    dialog.move(150, 120);
    QTest::mouseClick(Item(dialog, ui::kIdOkButton), Qt::LeftButton);
  });
  // The airbrush tool (A), then Ctrl+B.
  PressKey(Qt::Key_A);
  ASSERT_EQ(std::string(App().GetHost()->GetSettingObject("shaper")->GetString()), "Airbrush");
  PressKey(Qt::Key_B, Qt::ControlModifier);
  ASSERT_TRUE(DialogWasAnswered());
  EXPECT_EQ(App().GetHost()->GetSettingObject("airbrush")->GetShort(), chosen);
  IAction* newest = ActiveDocument()->GetInterface()->GetUndoHistory()->GetUndoGroupAction();
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(newest->GetId(), 44);
  // The sets did not change, so unlike an edited brush the action carries no old and new tables.
  EXPECT_EQ(newest->GetParameters()->GetCount(), 1) << "only the index";
  EXPECT_NE(newest->GetParameters()->Lookup("airbrush"), nullptr);
  EXPECT_EQ(MainFrame().GetDialogPosition(views::kBrushesDialogPosition), QPoint(150, 120));

  // The Brushes dialog opens there too.
  ChangeShaper(App().GetHost(), "Paintbrush");
  // Filled in by the lambda while the dialog is open, and compared once it has closed.
  QPoint shown;
  AnswerNextDialog([&shown](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Brushes");
    shown = dialog.pos();
    QTest::mouseClick(Item(dialog, ui::kIdCancelButton), Qt::LeftButton);
  });
  PressKey(Qt::Key_B, Qt::ControlModifier);
  ASSERT_TRUE(DialogWasAnswered());
  EXPECT_EQ(shown, QPoint(150, 120));
}

}  // namespace
}  // namespace mosaro::test
