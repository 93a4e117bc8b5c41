// The four setting dialogs opened from their menus and keys: Settings >
// Color Interpolation..., Background... (Ctrl+U), Onionskin... and View >
// Define Grid....

#include <QAbstractButton>
#include <QColorDialog>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "actions/setting_commands.h"
#include "app/movie_doc.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/settings.h"
#include "dialogs/color_output_dialog.h"
#include "palettes/owner_drawn_buttons.h"
#include "palettes/parsed_edit.h"
#include "platform/ui/colorref.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_builder.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

// Drives each dialog through the running main window and checks what OK and Cancel leave behind in
// the settings, the profile, the view and the history log. Each test opens a clip, queues a
// callback that works the controls by ID, and then brings the dialog up by menu or key. The
// callback has to close the dialog itself, and the stored results are read after that. Actions are
// counted from the log, so it is opened after any setup changes that should not count.
constexpr CommandId kColorInterpolation = 30092, kBackground = 33065, kOnionSkin = 33067, kDefineGrid = 30095,
                    kColorOutput = 33070;

class SettingDialogs : public Journey {
 protected:
  CMovieDoc* OpenClip(int frames) { return OpenTestPattern("clip.avi", "64x48", frames); }
  void StartLog() { App().Executor().HistoryLog().Open(log_); }
  // Reads the file afresh on each call, so entries written since the last call are seen. A file
  // that cannot be opened gives an empty string, and a count of 0 then looks the same as an action
  // that did not run.
  std::string Log() {
    std::ifstream in(log_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Counts occurrences, not lines: an entry that holds the text twice counts twice. The search
  // resumes one character after each hit, so overlapping hits count too ("aa" is found twice in
  // "aaa").
  int Logged(const std::string& what) {
    const std::string text = Log();
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
  }
  ISettingValue* Setting(const char* key) { return App().GetHost()->GetSettingObject(key); }
  // -99 stands for a key that was not written, which keeps it apart from the stored values 0 and
  // 1.
  int Variable(const char* key) { return App().GetProfile().GetInt("Dialog Variables", key, -99); }

  // The result is null when the control is not a T, so T has to fit the control: buttons by
  // default, QLineEdit or a palette class where named. Click and Type test for null; direct uses
  // rely on the ID and type being right.
  template <typename T = QAbstractButton>
  static T* Item(QDialog& dialog, int id) {
    return qobject_cast<T*>(ui::FindControl(&dialog, id));
  }
  static void Click(QDialog& dialog, int id) {
    QAbstractButton* button = Item(dialog, id);
    if (!button) {
      ADD_FAILURE() << "no button " << id;
      return;
    }
    // Qt ignores click() on a disabled button, so callers must click while the control is still
    // enabled.
    button->click();
  }
  static void Type(QDialog& dialog, int id, const char* text) {
    auto* edit = Item<QLineEdit>(dialog, id);
    ASSERT_NE(edit, nullptr) << id;
    // Selecting everything makes the keys replace the old text instead of adding to it. Key
    // events, unlike setText, pass through the field's input limits and raise its edit signals for
    // each character, which the checks on linked fields and digit limits need.
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  // Opens the dialog of the command and hands it to answer.
  void Open(CommandId command, std::function<void(QDialog&)> answer) {
    // The answer is queued before the pick because the dialog is worked while the pick is still
    // running. A failed assertion here returns from Open only, and the test goes on.
    AnswerNextDialog(std::move(answer));
    ASSERT_TRUE(PickMenuItem(command));
    ASSERT_TRUE(DialogWasAnswered());
  }

  std::string log_ = Files() / "history.log";
};

TEST_F(SettingDialogs, ColorInterpolationKeepsTheGreyedDirectionAndSetsBothKeysInOneAction) {
  ASSERT_NE(OpenClip(3), nullptr);
  // Both settings start at 1 so that the OK below has two differences to store. This runs before
  // StartLog and stays out of the count.
  ChangeTwoIntSettings(App().GetHost(), "colorInterpolationHls", 1, "colorInterpolationClockwise", 1);
  StartLog();
  Open(kColorInterpolation, [](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Color Interpolation");
    EXPECT_TRUE(Item(dialog, 1355)->isChecked()) << "HLS";
    EXPECT_TRUE(Item(dialog, 1356)->isChecked()) << "clockwise";
    EXPECT_TRUE(Item(dialog, 1357)->isEnabled());
    // The direction is changed first, because choosing 1354 greys both direction buttons and a
    // click on 1357 would then do nothing.
    Click(dialog, 1357);
    Click(dialog, 1354);
    EXPECT_FALSE(Item(dialog, 1356)->isEnabled());
    EXPECT_FALSE(Item(dialog, 1357)->isEnabled());
    EXPECT_TRUE(Item(dialog, 1357)->isChecked());
    Click(dialog, ui::kIdOkButton);
  });
  EXPECT_EQ(Setting("colorInterpolationHls")->GetShort(), 0);
  EXPECT_EQ(Setting("colorInterpolationClockwise")->GetShort(), 0) << "counterclockwise is still stored";
  // Two settings went from 1 to 0 with one entry, so they were changed together. The log is not
  // restarted, and the same total of 1 after the Cancel below means nothing was added.
  EXPECT_EQ(Logged("Changing a setting"), 1) << Log();

  // Cancel changes nothing.
  Open(kColorInterpolation, [](QDialog& dialog) {
    Click(dialog, 1355);
    Click(dialog, 1356);
    Click(dialog, ui::kIdCancelButton);
  });
  EXPECT_EQ(Setting("colorInterpolationHls")->GetShort(), 0);
  EXPECT_EQ(Logged("Changing a setting"), 1);
}

// Settings > 256 Color Output...: the choice is kept on OK only, and an OK is
// recorded as the command itself; with no macro file to write it to, that
// ends the recording with its message.
TEST_F(SettingDialogs, ColorOutputKeepsItsChoiceOnOkAndRecordsItselfOnOkOnly) {
  ASSERT_NE(OpenClip(3), nullptr);
  StartLog();
  PressKey(Qt::Key_F7);
  AnswerNextDialog([&](QDialog& dialog) {
    Click(dialog, dialogs::kColorSegmentRadio);
    dialog.reject();
  });
  ASSERT_TRUE(PickMenuItem(kColorOutput));
  // Still the default of -99: the radio that was clicked did not reach the profile.
  EXPECT_EQ(Variable("QuantizeReductionType"), -99);
  EXPECT_TRUE(Boxes().shown.empty());
  EXPECT_EQ(MenuItemText(30102), "Stop &Record Macro\tF7") << "a Cancel records nothing";

  std::string title;
  AnswerNextDialog([&](QDialog& dialog) {
    title = dialog.windowTitle().toStdString();
    Click(dialog, dialogs::kColorReserveRadio);
    Click(dialog, ui::kIdOkButton);
  });
  ASSERT_TRUE(PickMenuItem(kColorOutput));
  EXPECT_EQ(title, "256 Color Output");
  EXPECT_EQ(Variable("QuantizeReductionType"), 1);
  ASSERT_EQ(Boxes().shown.size(), 1u);
  EXPECT_EQ(Boxes().shown[0].text, "The selected command halts macro recording.\nMacro recording complete.");
  EXPECT_EQ(MenuItemText(30102), "&Record Macro\tF7");
  // The log was opened before the first pick, so the count covers the cancelled run as well as the
  // accepted one.
  EXPECT_EQ(Logged("Setting 256 color output."), 2);
}

TEST_F(SettingDialogs, BackgroundFromCtrlUChangesOnlyWhatDiffersAndZeroAlphaKeepsTheColour) {
  ASSERT_NE(OpenClip(3), nullptr);
  ChangeBackgroundColor(App().GetHost(), RGBAColor(10, 20, 30, 255));
  StartLog();
  AnswerNextDialog([](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Background Color");
    EXPECT_TRUE(Item(dialog, 1365)->isChecked()) << "a colour with alpha";
    EXPECT_EQ(Item<palettes::ColorSwatchButton>(dialog, 1366)->GetColor(), ui::Rgb(10, 20, 30));
    Click(dialog, ui::kIdOkButton);
  });
  // Open only picks menu items, so the shortcut needs the queueing above and the check below
  // written out.
  PressKey(Qt::Key_U, Qt::ControlModifier);
  ASSERT_TRUE(DialogWasAnswered());
  EXPECT_EQ(Logged("backgroundColor"), 0) << "OK without a change runs nothing";

  Open(kBackground, [](QDialog& dialog) {
    Click(dialog, 1364);
    Click(dialog, ui::kIdOkButton);
  });
  // Only alpha changes, from 255 to 0. The stored 10, 20, 30 is what lets the next dialog bring
  // the colour back by selecting 1365 alone.
  EXPECT_EQ(Setting("backgroundColor")->GetRGBA(), RGBAColor(10, 20, 30, 0));
  EXPECT_EQ(Logged("backgroundColor"), 1);

  // Reopened on zero alpha, the colour is offered again.
  Open(kBackground, [](QDialog& dialog) {
    EXPECT_TRUE(Item(dialog, 1364)->isChecked());
    Click(dialog, 1365);
    Click(dialog, ui::kIdOkButton);
  });
  EXPECT_EQ(Setting("backgroundColor")->GetRGBA(), RGBAColor(10, 20, 30, 255));

  // "Color Values..." takes the colour dialog's choice and selects Color.
  Open(kBackground, [this](QDialog& dialog) {
    // Moves the selection away from Color first; otherwise the check on 1365 below would pass
    // without the colour dialog having selected it.
    Click(dialog, 1364);
    // The outer answer is already in use, so a second one can be queued for the nested dialog. It
    // must be in place before the click on 1367 opens that dialog.
    AnswerNextDialog([](QDialog& colors) {
      auto* chooser = qobject_cast<QColorDialog*>(&colors);
      ASSERT_NE(chooser, nullptr);
      EXPECT_EQ(chooser->currentColor(), QColor(10, 20, 30));
      chooser->setCurrentColor(QColor(70, 80, 90));
      chooser->accept();
    });
    Click(dialog, 1367);
    EXPECT_TRUE(DialogWasAnswered());
    EXPECT_TRUE(Item(dialog, 1365)->isChecked());
    EXPECT_EQ(Item<palettes::ColorSwatchButton>(dialog, 1366)->GetColor(), ui::Rgb(70, 80, 90));
    Click(dialog, ui::kIdOkButton);
  });
  EXPECT_EQ(Setting("backgroundColor")->GetRGBA(), RGBAColor(70, 80, 90, 255));
}

TEST_F(SettingDialogs, DefineGridCopiesASquareWidthAtOnceAndWritesTheGrid) {
  ASSERT_NE(OpenClip(3), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  IMovieViewSite* site = view->GetSite();
  // The grid starts hidden so that the tick seen on 1449 can only come from the change made in the
  // dialog.
  site->ShowGrid(false);
  Open(kDefineGrid, [](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Define Grid");
    EXPECT_FALSE(Item(dialog, 1449)->isChecked());
    Click(dialog, 1360);
    EXPECT_TRUE(Item(dialog, 1449)->isChecked()) << "a change shows the grid";
    Type(dialog, 1361, "12");
    EXPECT_EQ(Item<QLineEdit>(dialog, 1362)->text(), "12") << "at once";
    // Control IDs hold within one dialog only: 1364 and 1365 are edit fields here but radio
    // buttons in the Background dialog.
    Type(dialog, 1364, "3");
    Type(dialog, 1365, "250");
    EXPECT_EQ(Item<QLineEdit>(dialog, 1365)->text(), "25") << "two digits at most";
    Click(dialog, ui::kIdOkButton);
  });
  EXPECT_EQ(site->GetGridWidth(), 12);
  EXPECT_EQ(site->GetGridHeight(), 12);
  EXPECT_EQ(site->GetGridX(), 3);
  EXPECT_EQ(site->GetGridY(), 25);
  EXPECT_TRUE(site->IsGridShown());
  EXPECT_EQ(Variable("GridWidth"), 12);
  EXPECT_EQ(Variable("GridHeight"), 12);
  EXPECT_EQ(Variable("GridX"), 3);
  EXPECT_EQ(Variable("GridY"), 25);
  EXPECT_EQ(Variable("SquareGrid"), 1);

  // Without the square, the height stays; Cancel keeps the grid.
  Open(kDefineGrid, [](QDialog& dialog) {
    EXPECT_TRUE(Item(dialog, 1360)->isChecked());
    // The square was stored as on, so this click turns it off, and typing 20 as the width leaves
    // the height at 12.
    Click(dialog, 1360);
    Type(dialog, 1361, "20");
    EXPECT_EQ(Item<QLineEdit>(dialog, 1362)->text(), "12");
    Click(dialog, ui::kIdCancelButton);
  });
  EXPECT_EQ(site->GetGridWidth(), 12);
}

TEST_F(SettingDialogs, OnionSkinLimitsItsFieldsToTheMovieAndTicksTheViewOnAnyChange) {
  ASSERT_NE(OpenClip(10), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  view->ShowOnionSkin(false);
  Open(kOnionSkin, [](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Onionskin Settings");
    auto* before = Item<palettes::NumberParsedEdit>(dialog, 1369);
    auto* after = Item<palettes::NumberParsedEdit>(dialog, 1370);
    auto* count = Item<palettes::NumberParsedEdit>(dialog, 1374);
    ASSERT_TRUE(before && after && count);
    EXPECT_EQ(before->Minimum(), 1);
    EXPECT_EQ(before->Maximum(), 10);
    EXPECT_EQ(after->Minimum(), 2);
    EXPECT_EQ(after->Maximum(), 10);
    EXPECT_EQ(count->Maximum(), 4);
    EXPECT_FALSE(Item(dialog, 1378)->isChecked());
    // setChecked does not raise the clicked signal, so this clears the box without counting as a
    // user's click. The tick found after 1379 is then the lock's doing.
    Item(dialog, 1376)->setChecked(false);
    Click(dialog, 1379);
    EXPECT_TRUE(Item(dialog, 1376)->isChecked()) << "the lock checks Frame Before";
    EXPECT_FALSE(before->isEnabled());
    EXPECT_TRUE(Item(dialog, 1378)->isChecked()) << "any change shows the onion skin";
    Type(dialog, 1370, "7");
    Type(dialog, 1374, "3");
    Click(dialog, ui::kIdOkButton);
  });
  EXPECT_TRUE(view->IsOnionSkinShown());
  const views::OnionSkinSettings& s = view->GetOnionSkinSettings();
  EXPECT_EQ(s.lock_previous, 1);
  EXPECT_EQ(s.before_enabled, 1);
  EXPECT_EQ(s.specific, 0) << "only a tick of Frame Before itself selects Before and After";
  // The dialog counts frames from 1 and the settings from 0, so the 7 typed above is stored as 6.
  EXPECT_EQ(s.after_frame, 6);
  EXPECT_EQ(view->GetOnionBeforeFrames(), 3);
  EXPECT_EQ(Variable("OnionSkinDisplayed"), 1);
  EXPECT_EQ(Variable("OnionSkinSpecific"), 0);
  EXPECT_EQ(Variable("OnionSkinBeforeEnabled"), 1);
  // The test does not set this value, so the profile is compared with the view's own settings
  // instead of a fixed number.
  EXPECT_EQ(Variable("OnionSkinAfterEnabled"), s.after_enabled);
  EXPECT_EQ(Variable("OnionSkinBeforeFrame"), s.before_frame);
  EXPECT_EQ(Variable("OnionSkinAfterFrame"), 6);
  EXPECT_EQ(Variable("OnionSkinPreviousFrame"), 1);
  EXPECT_EQ(Variable("OnionSkinNextFrame"), 0);
  EXPECT_EQ(Variable("OnionSkinBeforeFrames"), 3);

  // Reopened where it closed, with the field still greyed.
  const QPoint place = MainFrame().GetDialogPosition(views::kOnionskinDialogPosition);
  Open(kOnionSkin, [place](QDialog& dialog) {
    EXPECT_EQ(dialog.pos(), place);
    EXPECT_FALSE(Item<QLineEdit>(dialog, 1369)->isEnabled());
    Click(dialog, ui::kIdCancelButton);
  });
}

TEST_F(SettingDialogs, TheOnionSkinsPickedBackgroundIsKeptOnlyOnOk) {
  ASSERT_NE(OpenClip(3), nullptr);
  ChangeBackgroundColor(App().GetHost(), RGBAColor(1, 2, 3, 0));
  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  const QPoint global = view->mapToGlobal(view->rect().center());
  // A pick in the view: the release over it ends the picking.
  const auto pick = [view, global](QDialog& dialog) {
    // The release is queued before the click that starts the picking, and runs once the event loop
    // turns during it. Queued afterwards, it would come too late to end the pick.
    QTimer::singleShot(0, [view, global] {
      QMouseEvent up(QEvent::MouseButtonRelease, view->mapFromGlobal(QPointF(global)), QPointF(global),
                     Qt::LeftButton, Qt::NoButton, {});
      QApplication::sendEvent(view, &up);
    });
    Click(dialog, 1446);
    // Black serves as the sign of no pick, so the pixel at the centre of the view must not be
    // black.
    EXPECT_NE(Item<palettes::ColorSwatchButton>(dialog, 1447)->GetColor(), ui::Rgb(0, 0, 0));
  };
  Open(kOnionSkin, [&](QDialog& dialog) {
    pick(dialog);
    Click(dialog, ui::kIdCancelButton);
  });
  EXPECT_EQ(Setting("backgroundColor")->GetRGBA(), RGBAColor(1, 2, 3, 0));

  ui::ColorRef picked = 0;
  Open(kOnionSkin, [&](QDialog& dialog) {
    pick(dialog);
    // The swatch is read before OK, while the dialog still exists. The test fixes no colour of its
    // own: it requires the setting to match the swatch, with alpha raised from 0 to 255.
    picked = Item<palettes::ColorSwatchButton>(dialog, 1447)->GetColor();
    Click(dialog, ui::kIdOkButton);
  });
  EXPECT_EQ(Setting("backgroundColor")->GetRGBA(),
            RGBAColor(ui::RedOf(picked), ui::GreenOf(picked), ui::BlueOf(picked), 255));
}

}  // namespace
}  // namespace mosaro::test
