// "Tool: Text": what each control writes, as one action, and what the pages
// show of the stored settings.

#include "dialogs/text_tool_dialog.h"

#include <QAbstractButton>

#include "dialogs/tests/tool_dialog_fixture.h"
#include "platform/ui/dialog_builder.h"

namespace mosaro::dialogs::test {
namespace {

// A missing control, or one that is no button, counts as not checked, so a wrong id fails the
// expectation instead of crashing.
bool Checked(QWidget* dialog, int id) {
  auto* b = qobject_cast<QAbstractButton*>(ui::FindControl(dialog, id));
  return b && b->isChecked();
}

class TextToolDialogTest : public ToolDialogTest {};

// Choices that exclude each other are stored as separate keys, so one click has to write all of
// them in a single action. Otherwise undoing or reading halfway could find scrolling and typing on
// both set. The expected strings also fix the order of the keys.
TEST_F(TextToolDialogTest, EachChoiceWritesItsKeysAsOneAction) {
  struct Case {
    int control;
    const char* action;
  } cases[] = {
      {kAlignCentre, "1 0 textAlign=1"},
      {kAlignRight, "1 0 textAlign=2"},
      {kTextOutline, "1 0 textOutlineMode=1"},
      {kEffectTypeOn, "1 0 textScroll=0 textTypeOn=1"},
      {kEffectScroll, "1 0 textScroll=1 textTypeOn=0"},
      // A direction, step or extent chooses scrolling too.
      {kScrollAcross, "1 0 textScroll=1 textTypeOn=0 textScrollUp=0"},
      {kScrollCharacter, "1 0 textScroll=1 textTypeOn=0 textScrollByPixel=0"},
      {kStartInEndOut, "1 0 textScroll=1 textTypeOn=0 textScrollStartOut=0 textScrollEndOut=1"},
      {kStartOutEndIn, "1 0 textScroll=1 textTypeOn=0 textScrollStartOut=1 textScrollEndOut=0"},
      {kStretchCharacters, "1 0 textStretchCharacters=0"},
      {kStretchSpacings, "1 0 textStretchSpacings=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    // Cleared before the dialog opens, so the comparison also proves that opening it and changing
    // its page write nothing.
    actions_.clear();
    ToolPropertiesDialog* dialog = Open(kTextToolTemplate);
    ASSERT_TRUE(dialog);
    // Ids from kEffectNone upwards belong to the time and action page, except fill and outline,
    // which need no change of page.
    if (c.control >= kEffectNone && c.control != kTextFill && c.control != kTextOutline)
      dialog->ShowPage(kTimeActionCategoryButton);
    Click(dialog, c.control);
    EXPECT_EQ(actions_, std::vector<std::string>{c.action});
    delete dialog;
  }
}

// The first three fields are percentages stored as fractions, so 150 becomes 1.5 and 35 becomes
// 0.35. Paragraph spacing is stored as typed.
TEST_F(TextToolDialogTest, NumberFieldsStoreTheirScaledValueAndTheValueShownWritesNothing) {
  struct Case {
    int edit;
    const char* typed;
    const char* action;
  } cases[] = {
      {kLeadingField, "150", "1 0 textLineLeading=1.5"},
      {kJustificationField, "35", "1 0 textJustification=0.35"},
      {kKerningField, "80", "1 0 textKerning=0.8"},
      {kParaSpacingField, "3", "1 0 textParaSpacing=3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    actions_.clear();
    ToolPropertiesDialog* dialog = Open(kTextToolTemplate);
    dialog->show();
    TypeAndEnter(ui::FindControl(dialog, c.edit), c.typed);
    EXPECT_EQ(actions_, std::vector<std::string>{c.action});
    delete dialog;
  }
  actions_.clear();
  // A fresh dialog takes its text from the settings, where the first case above left a leading of
  // 1.5.
  ToolPropertiesDialog* dialog = Open(kTextToolTemplate);
  dialog->show();
  TypeAndEnter(ui::FindControl(dialog, kLeadingField), "150");
  EXPECT_TRUE(actions_.empty()) << "150 is what the field shows now";
  delete dialog;
}

// Two flags give three effects, and scrolling wins when both are set, as the third row shows. The
// start and end flags have no choice for both being 0, so that pair is shown as starting in and
// ending out, like 0 and 1.
TEST_F(TextToolDialogTest, ThePagesShowTheStoredChoices) {
  struct Case {
    std::int16_t scroll, type_on, start_out, end_out;
    std::vector<int> on;
  } cases[] = {
      {0, 0, 0, 0, {kEffectNone, kStartInEndOut}},
      {0, 1, 1, 1, {kEffectTypeOn, kStartOutEndOut}},
      {1, 1, 1, 0, {kEffectScroll, kStartOutEndIn}},
      {1, 0, 0, 1, {kEffectScroll, kStartInEndOut}},
  };
  for (const Case& c : cases) {
    // Everything is stored before the dialog opens, so the pages are filled by opening alone.
    SetShort("textScroll", c.scroll);
    SetShort("textTypeOn", c.type_on);
    SetShort("textScrollStartOut", c.start_out);
    SetShort("textScrollEndOut", c.end_out);
    SetDouble("textLineLeading", 1.234);
    ToolPropertiesDialog* dialog = Open(kTextToolTemplate);
    // The controls are found and read without bringing their page to the front.
    for (int id : c.on) EXPECT_TRUE(Checked(dialog, id)) << id;
    // A leading of 1.234 is 123.4 percent and is shown as a whole number.
    EXPECT_EQ(ui::ControlText(ui::FindControl(dialog, kLeadingField)), "123");
    delete dialog;
  }
}

}  // namespace
}  // namespace mosaro::dialogs::test
