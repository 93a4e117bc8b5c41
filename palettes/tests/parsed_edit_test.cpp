/*
 * Exercises the text fields that filter keystrokes and keep a number within a range, plus a combo
 * box that reports Enter. Characters are filtered as they are typed, while the range is applied
 * later, on Enter, Tab or loss of focus. The field remembers a last value, taken when it gains
 * focus, and falls back to it when its text holds no number or Escape is pressed. Enter and Escape
 * act on the field while it is modified and otherwise pass on to the dialog's buttons, so the
 * tests take care over how text gets into the field.
 */
#include "palettes/parsed_edit.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "palettes/tests/control_fixture.h"

namespace mosaro::palettes {
namespace {

using test::ControlDialog;

// The range decides both settings: minus is accepted only if the minimum is negative, and the
// length limit is that of the longer printed bound. For -100..100 that is "-100", so 4 characters.
TEST(NumberEditRange, SetsStyleAndLengthLimit) {
  struct Case {
    std::int32_t minimum, maximum;
    std::uint16_t style;
    int max_length;
  };
  const Case cases[] = {
      {-100, 100, kParseDigits | kParseMinus, 4},
      {0, 255, kParseDigits, 3},
      {-5, -1, kParseDigits | kParseMinus, 2},
      {0, 0, kParseDigits, 32767},  // both bounds print as nothing: no limit
      {0, 100000, kParseDigits, 6},
  };
  for (const Case& c : cases) {
    NumberParsedEdit edit;
    edit.SubclassEdit(7, nullptr, c.minimum, c.maximum);
    EXPECT_EQ(edit.Style(), c.style) << c.minimum << ".." << c.maximum;
    EXPECT_EQ(edit.maxLength(), c.max_length) << c.minimum << ".." << c.maximum;
  }
  NumberParsedEdit edit;
  edit.SubclassEdit(7, nullptr, 0, 255);
  edit.SetRange(10, 5);  // reversed: ignored
  EXPECT_EQ(edit.Minimum(), 0);
  EXPECT_EQ(edit.Maximum(), 255);
}

TEST(NumberEditText, MisplacedMinusEmptiesTheField) {
  struct Case {
    const char* text;
    std::int32_t value;
    const char* shown;
  };
  const Case cases[] = {
      {"12-3", 42, ""}, {"-5", -5, "-5"}, {"-", 42, ""}, {"", 42, ""}, {"17", 17, "17"}, {"9abc", 9, "9abc"},
  };
  for (const Case& c : cases) {
    // A new dialog per case keeps the last value at 42, whatever the case before did to the field.
    ControlDialog d("CONTROL 10 NumberEdit 10 10 40 12 \"42\" WS_TABSTOP\n");
    auto* edit = d.Get<NumberParsedEdit>(10);
    ASSERT_TRUE(edit);
    edit->SubclassEdit(10, &d.Dialog(), -100, 100);
    ASSERT_TRUE(d.Show());
    d.Focus(edit);  // focus gain takes 42 as the last value
    edit->setText(c.text);
    // Reading the value is also what rewrites the text, so the text is checked afterwards. "9abc"
    // is cut to its leading number, whereas "12-3" is rejected as a whole and yields the last
    // value, 42.
    EXPECT_EQ(edit->GetValue(), c.value) << c.text;
    EXPECT_EQ(edit->text().toStdString(), c.shown) << c.text;
  }
}

// Reading skips leading spaces, takes one sign and stops at the first character that is no digit.
// With no digits the result is empty, and a number that is too large stops at the largest 32-bit
// value.
TEST(NumberEditText, ReadLongAndPrintedLength) {
  EXPECT_EQ(ReadLong("  -12x"), -12);
  EXPECT_EQ(ReadLong("+7"), 7);
  EXPECT_FALSE(ReadLong("x1"));
  EXPECT_FALSE(ReadLong("-"));
  EXPECT_EQ(ReadLong("99999999999"), 2147483647);
  EXPECT_EQ(PrintedLength(0), 0);
  EXPECT_EQ(PrintedLength(-100), 4);
  // The smallest value is written as a subtraction because 2147483648 does not fit a 32-bit int.
  // It prints as ten digits and a sign, so 11 characters.
  EXPECT_EQ(PrintedLength(-2147483647 - 1), 11);
}

TEST(ParsedEditTyping, RefusedCharactersBeepUnlessSilenced) {
  ControlDialog d("CONTROL 10 NumberEdit 10 10 40 12 \"\" WS_TABSTOP\n");
  auto* edit = d.Get<NumberParsedEdit>(10);
  edit->SubclassEdit(10, &d.Dialog(), 0, 255);
  QSignalSpy refused(edit, &ParsedEdit::badInput);
  // The listener answers through the pointer while the signal is being emitted, so the field can
  // read the answer as soon as the emit returns.
  QObject::connect(edit, &ParsedEdit::badInput, [](int, bool* silence) { *silence = true; });
  // The range 0..255 admits digits alone, so the minus, the letter and the colon are refused, one
  // signal for each, and "123" remains.
  QTest::keyClicks(edit, "1-2a:3");
  EXPECT_EQ(edit->text(), "123");
  EXPECT_EQ(refused.count(), 3);
  EXPECT_EQ(refused.at(0).at(0).toInt(), 10);
}

TEST(ParsedEditTyping, StyleClassesTable) {
  struct Case {
    std::uint16_t style;
    const char* typed;
    const char* kept;
  };
  // The classes add up, as colon with digits shows. The printable class covers punctuation but
  // neither letters nor digits: of "a.,1" it keeps ".,".
  const Case cases[] = {
      {kParseDigits, "a1:-", "1"},
      {kParseLetters, "a1Z", "aZ"},
      {kParseColon | kParseDigits, "1:2", "1:2"},
      {kParsePrintable, "a.,1", ".,"},
      {kParseMinus, "-1", "-"},
  };
  for (const Case& c : cases) {
    ParsedEdit edit;
    edit.SubclassEdit(1, nullptr, c.style);
    QObject::connect(&edit, &ParsedEdit::badInput, [](int, bool* silence) { *silence = true; });
    QTest::keyClicks(&edit, c.typed);
    EXPECT_EQ(edit.text().toStdString(), c.kept) << c.typed;
  }
}

class NumberEditKeys : public ::testing::Test {
 protected:
  // The value is set before the focus arrives, because gaining focus makes 100 the last value that
  // Escape and empty text return to.
  void SetUp() override {
    ASSERT_TRUE(edit_);
    edit_->SubclassEdit(10, &d_.Dialog(), 0, 255);
    edit_->SetValue(100);
    ASSERT_TRUE(d_.Show());
    d_.Focus(edit_);
  }
  // Key events replace the selected text and mark the field as modified. QLineEdit::setText clears
  // that mark, so it would send Enter and Escape down the unmodified path.
  void Type(const char* text) {
    edit_->selectAll();
    QTest::keyClicks(edit_, text);
  }
  ControlDialog d_{
      "CONTROL 1 Button 10 90 40 14 \"OK\" BS_DEFPUSHBUTTON | WS_TABSTOP\n"
      "CONTROL 2 Button 60 90 40 14 \"Cancel\" WS_TABSTOP\n"
      "CONTROL 9 Edit 10 30 40 12 \"\" WS_TABSTOP\n"
      "CONTROL 10 NumberEdit 10 10 40 12 \"\" WS_TABSTOP\n"
      "CONTROL 11 Edit 10 50 40 12 \"\" WS_TABSTOP\n"};
  // Declared after the dialog, since its initialiser looks the control up in it.
  NumberParsedEdit* edit_ = d_.Get<NumberParsedEdit>(10);
};

// 500 is clamped to 255, which also becomes the last value, and the mark is cleared so that a
// second Enter would go to the dialog.
TEST_F(NumberEditKeys, EnterClampsAndNotifies) {
  QSignalSpy accepted(edit_, &NumberParsedEdit::enterAccepted);
  Type("500");
  QTest::keyClick(edit_, Qt::Key_Return);
  EXPECT_EQ(edit_->text(), "255");
  EXPECT_EQ(edit_->LastValue(), 255);
  EXPECT_FALSE(edit_->isModified());
  ASSERT_EQ(accepted.count(), 1);
  EXPECT_EQ(accepted.at(0).at(0).toInt(), 10);
  // A button press would be posted, so the queue has to run before an open dialog proves anything.
  QApplication::processEvents();
  EXPECT_TRUE(d_.Dialog().isVisible());  // a modified field keeps Enter for itself
}

TEST_F(NumberEditKeys, EscapeRestoresTheLastValue) {
  Type("500");
  QTest::keyClick(edit_, Qt::Key_Escape);
  EXPECT_EQ(edit_->text(), "100");
  EXPECT_FALSE(edit_->isModified());
  QApplication::processEvents();
  EXPECT_TRUE(d_.Dialog().isVisible());
}

TEST_F(NumberEditKeys, UnmodifiedEnterPressesTheDefaultButton) {
  QSignalSpy accepted(edit_, &NumberParsedEdit::enterAccepted);
  QTest::keyClick(edit_, Qt::Key_Return);
  EXPECT_TRUE(d_.Dialog().isVisible());  // posted, not sent
  QApplication::processEvents();
  EXPECT_FALSE(d_.Dialog().isVisible());
  EXPECT_EQ(d_.Dialog().result(), ui::kIdOkButton);
  EXPECT_EQ(accepted.count(), 0);
}

TEST_F(NumberEditKeys, UnmodifiedEscapePressesCancel) {
  QTest::keyClick(edit_, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(d_.Dialog().isVisible());
  EXPECT_EQ(d_.Dialog().result(), ui::kIdCancelButton);
}

// setText leaves the field unmodified, so this also shows that validation on focus loss does not
// depend on that mark. Empty text returns to 100 and 300 is clamped to 255.
TEST_F(NumberEditKeys, FocusLossValidates) {
  edit_->setText("");
  d_.Focus(d_.Dialog().Control(11));
  EXPECT_EQ(edit_->text(), "100");
  d_.Focus(edit_);
  edit_->setText("300");
  d_.Focus(d_.Dialog().Control(11));
  EXPECT_EQ(edit_->text(), "255");
}

// The text is already clamped before the queue runs; the focus is checked after it. Tab order
// follows the order of the dialog's CONTROL lines, 9, 10, 11, and not their height on screen.
TEST_F(NumberEditKeys, TabValidatesAndMovesTheFocus) {
  Type("999");
  QTest::keyClick(edit_, Qt::Key_Tab);
  EXPECT_EQ(edit_->text(), "255");
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), d_.Dialog().Control(11));
  d_.Focus(edit_);
  QTest::keyClick(edit_, Qt::Key_Backtab, Qt::ShiftModifier);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), d_.Dialog().Control(9));
}

// An editable QComboBox by default inserts its text as a new item on Enter, which this one must
// not do.
TEST(EnterComboBox, ReportsEnterAndKeepsItsText) {
  EnterComboBox combo;
  QSignalSpy enter(&combo, &EnterComboBox::enterPressed);
  combo.SetEditText("movie");
  QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
  EXPECT_EQ(enter.count(), 1);
  EXPECT_EQ(combo.GetEditText(), "movie");
  EXPECT_EQ(combo.count(), 0);  // Enter did not add an item
}

}  // namespace
}  // namespace mosaro::palettes
