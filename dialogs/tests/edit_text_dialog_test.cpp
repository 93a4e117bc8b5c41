/*
 * Drives the text dialog against an in-memory settings table and profile and checks what it reads,
 * changes and writes. A test fills the table or profile first, then opens the dialog, then acts
 * through the editor or the dialog's own methods. Unsaved work is read with CurrentStory; after OK
 * the results are looked up in the table and the profile. Messages raised on the way are collected
 * in ui.shown.
 */
#include "dialogs/edit_text_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/fonts/font_faces.h"
#include "platform/profile/profile.h"
#include "platform/ui/dialog_builder.h"
#include "shapers/object_keys.h"
#include "tests/support/scripted_ui.h"

namespace mosaro::dialogs {
namespace {

TextStyle Sans(double size = 24.0) {
  TextStyle s;
  s.face = FindFaceByName("Liberation Sans");
  s.size = size;
  return s;
}

// The scripted ui is declared before the scope object that takes its address, so it is destroyed
// after it. A dialog gets the bare settings pointer, so it must end before the fixture does; the
// tests keep it as a local.
class EditTextDialogTest : public ::testing::Test {
 protected:
  // These are the defaults around a story. No "text" key is set here, so a test that skips
  // SetStory opens the dialog on an empty editor.
  EditTextDialogTest() : profile(Profile::Parse("")) {
    settings->SetValueAndRelease("textWidth", CreateShortValue(200), nullptr);
    settings->SetValueAndRelease("textHeight", CreateShortValue(80), nullptr);
    settings->SetValueAndRelease("textSize", CreateDoubleValue(24.0), nullptr);
    settings->SetValueAndRelease("textFace", CreateShortValue(static_cast<std::int16_t>(Sans().face)), nullptr);
  }
  void SetStory(const Story& story) {
    settings->SetValueAndRelease("text", CreateBlobValue(story.Serialize()), nullptr);
  }
  // Whatever the dialog is to start from must be in the table or profile before this call. The
  // dialog is neither shown nor run modally; the tests click OK directly and read result().
  std::unique_ptr<EditTextDialog> Open() {
    auto dialog = std::make_unique<EditTextDialog>(profile, settings.get());
    dialog->InitializeDialog();
    return dialog;
  }
  // The first setPosition moves anchor and cursor together, the second moves the cursor alone.
  // textCursor() returns a copy, so the selection takes effect only through setTextCursor.
  static void Select(EditTextDialog& dialog, int from, int to) {
    QTextCursor cursor = dialog.Editor()->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    dialog.Editor()->setTextCursor(cursor);
  }
  static void PressOk(EditTextDialog& dialog) {
    qobject_cast<QPushButton*>(ui::FindControl(&dialog, ui::kIdOkButton))->click();
  }
  // Call this once a story is in the table, since the looked-up value is used at once.
  Story Stored() {
    Story story;
    EXPECT_TRUE(Story::Parse(settings->Lookup("text")->GetBlob(), &story, nullptr));
    return story;
  }

  test::ScriptedUi ui;
  ScopedUi scoped{&ui};
  Profile profile;
  CSettingsTablePtr settings{CreateSettingsTable()};
};

TEST_F(EditTextDialogTest, AStoryGoesInAndComesBackOutUnchanged) {
  TextStyle bold = Sans(36.0);
  bold.weight = kWeightBold;
  bold.spacing = 1.5;
  TextStyle serif = Sans(13.0);
  serif.face = FindFaceByName("Liberation Serif");
  serif.italic = true;
  Story story;
  story.SetDefaultStyle(Sans());
  story.Append("Hello ", Sans());
  // The o with umlaut is two bytes in the story but one character in the editor, so run boundaries
  // counted in bytes would come back shifted.
  story.Append("w\xC3\xB6rld", bold);
  // The line break belongs to the serif run, and the final comparison holds only if the break
  // keeps that style.
  story.Append("\nsecond line", serif);
  SetStory(story);
  auto dialog = Open();
  EXPECT_EQ(dialog->Editor()->toPlainText(), QString::fromUtf8("Hello w\xC3\xB6rld\nsecond line"));
  PressOk(*dialog);
  EXPECT_EQ(dialog->result(), ui::kIdOkButton);
  EXPECT_EQ(Stored(), story);
}

TEST_F(EditTextDialogTest, BoldShowsAMixedSelectionAndAPressMakesAllOfItBold) {
  Story story;
  story.SetDefaultStyle(Sans());
  TextStyle bold = Sans();
  bold.weight = kWeightBold;
  story.Append("plain ", Sans());
  story.Append("bold", bold);
  SetStory(story);
  auto dialog = Open();
  auto* button = dialog->findChild<QCheckBox*>(QString::number(kBoldId));
  ASSERT_NE(button, nullptr);
  // Six characters of "plain " and four of "bold" make 10, so both runs are selected whole.
  Select(*dialog, 0, 10);
  EXPECT_EQ(dialog->BoldState(), 2);
  EXPECT_EQ(button->checkState(), Qt::PartiallyChecked);
  // A press on a mixed selection makes everything bold. The two runs then have equal styles and
  // come back as one, hence the single run below.
  button->click();
  EXPECT_EQ(dialog->BoldState(), 1);
  const Story now = dialog->CurrentStory();
  ASSERT_EQ(now.Runs().size(), 1u);
  EXPECT_EQ(now.Runs()[0].style.weight, kWeightBold);
  // All bold: the next press makes it plain.
  button->click();
  EXPECT_EQ(dialog->CurrentStory().Runs()[0].style.weight, kWeightNormal);
}

TEST_F(EditTextDialogTest, DecreasingASpacingOf015GivesZeroAndIncreasingAddsATenth) {
  Story story;
  story.SetDefaultStyle(Sans());
  TextStyle tight = Sans();
  tight.spacing = 0.15;
  TextStyle wide = Sans();
  wide.spacing = 0.5;
  story.Append("ab", tight);
  story.Append("cd", wide);
  SetStory(story);
  auto dialog = Open();
  // The selection holds 0.15 and 0.5. One decrease gives both parts the same 0.0, so they join
  // into one run; lowering each part by itself would leave 0.5 above zero and two runs.
  Select(*dialog, 0, 4);
  dialog->ChangeSpacing(false);
  ASSERT_EQ(dialog->CurrentStory().Runs().size(), 1u);
  EXPECT_EQ(dialog->CurrentStory().Runs()[0].style.spacing, 0.0);
  dialog->ChangeSpacing(true);
  // A tenth has no exact binary form, so this comparison allows rounding, unlike the one with
  // zero.
  EXPECT_DOUBLE_EQ(dialog->CurrentStory().Runs()[0].style.spacing, 0.1);
}

TEST_F(EditTextDialogTest, OnlySizesInTheListAreTaken) {
  Story story;
  story.SetDefaultStyle(Sans());
  story.Append("size", Sans(24.0));
  SetStory(story);
  auto dialog = Open();
  // The cases run in order on one dialog, so a refused entry must leave the size set before it:
  // "5" and "130" leave 13, and "x" leaves 128.
  struct Case {
    const char* typed;
    double size;
  } cases[] = {{"13", 13.0}, {"5", 13.0}, {"130", 13.0}, {"128", 128.0}, {"x", 128.0}};
  for (const Case& c : cases) {
    Select(*dialog, 0, 4);
    dialog->ChooseSizeText(c.typed);
    EXPECT_EQ(dialog->CurrentStory().Runs()[0].style.size, c.size) << c.typed;
  }
  // The index counts from a list that starts at 6 and rises by one, so 128 sits at 122.
  EXPECT_EQ(dialog->SizeIndex(), 128 - 6);
}

TEST_F(EditTextDialogTest, OkStoresTheChosenFaceAndSizeAndTheLastStyleInTheProfile) {
  auto dialog = Open();
  QTest::keyClicks(dialog->Editor(), "Hi");
  Select(*dialog, 0, 2);
  // ChooseFace takes a row of the list, while the table and the profile hold the face number, so
  // the row is found by name.
  dialog->ChooseFace(dialog->findChild<QComboBox*>(QString::number(kFaceListId))
                         ->findText("Liberation Serif"));
  dialog->ChooseSizeText("40");
  dialog->Italic();
  PressOk(*dialog);
  EXPECT_EQ(ShortIn(settings, "textFace"), FindFaceByName("Liberation Serif"));
  EXPECT_EQ(settings->Lookup("textSize")->GetDouble(), 40.0);
  // The default of -1 makes a missing key fail the check. Weight is 400 because only italic was
  // pressed.
  EXPECT_EQ(profile.GetInt("Dialog Variables", "StoryItalic", -1), 1);
  EXPECT_EQ(profile.GetInt("Dialog Variables", "StoryWeight", -1), 400);
  EXPECT_EQ(profile.GetInt("Dialog Variables", "StoryFontSize", -1), 40);
  EXPECT_EQ(profile.GetInt("Dialog Variables", "StoryFontFace", -1), FindFaceByName("Liberation Serif"));
}

TEST_F(EditTextDialogTest, ANewStoryStartsInTheLastStyleChosen) {
  // The table still says size 24, yet the typed text must come out at 30: for a new story the last
  // style in the profile wins.
  profile.WriteInt("Dialog Variables", "StoryWeight", 700);
  profile.WriteInt("Dialog Variables", "StoryFontSize", 30);
  auto dialog = Open();
  QTest::keyClicks(dialog->Editor(), "New");
  const Story story = dialog->CurrentStory();
  ASSERT_EQ(story.Runs().size(), 1u);
  EXPECT_EQ(story.Runs()[0].style.weight, kWeightBold);
  EXPECT_EQ(story.Runs()[0].style.size, 30.0);
}

TEST_F(EditTextDialogTest, AStoryTooLongToStoreIsRefusedAndTheDialogStays) {
  auto dialog = Open();
  // At one byte a letter, 70000 letters exceed 65,535 before any style data is added.
  dialog->Editor()->setPlainText(QString(70000, QChar('x')));
  PressOk(*dialog);
  EXPECT_NE(dialog->result(), ui::kIdOkButton);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("65,535"), std::string::npos);
  // Nothing is stored and the text stays in the editor, so the user can shorten it and press OK
  // again.
  EXPECT_EQ(settings->Lookup("text"), nullptr);
  EXPECT_EQ(dialog->Editor()->toPlainText().size(), 70000);
}

TEST_F(EditTextDialogTest, CancelLeavesTheTableAndADamagedStoryIsReported) {
  settings->SetValueAndRelease("text", CreateBlobValue(std::vector<std::uint8_t>{'M', 'T', 'X', 'S', 1}), nullptr);
  const std::size_t keys = static_cast<std::size_t>(settings->GetCount());
  auto dialog = Open();
  // The message comes while the dialog opens, before any input, and the editor then starts empty.
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("damaged"), std::string::npos);
  EXPECT_TRUE(dialog->Editor()->toPlainText().isEmpty());
  QTest::keyClicks(dialog->Editor(), "changed");
  qobject_cast<QPushButton*>(ui::FindControl(dialog.get(), ui::kIdCancelButton))->click();
  // The key count shows that Cancel adds nothing, and the length of 5 that the damaged bytes were
  // not replaced by the typed text.
  EXPECT_EQ(static_cast<std::size_t>(settings->GetCount()), keys);
  EXPECT_EQ(settings->Lookup("text")->GetBlob().size(), 5u);
}

}  // namespace
}  // namespace mosaro::dialogs
