/*
 * Exercises fields for real numbers, alone and tied to a slider, and the number format they print
 * and read with. The value is a plain double; the format, a separator and a leading-zero choice,
 * affects just the text. A field accepts typed characters by that format, cuts its text to the
 * number it can read, and clamps on validation. In the combined control, a slider drag snaps to a
 * step and writes the text, while Enter in the text moves the slider, and a code reports which of
 * these happened.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "palettes/real_combo.h"
#include "palettes/real_parsed_edit.h"
#include "palettes/tests/control_fixture.h"
#include "palettes/wisp_slider.h"

namespace mosaro::palettes {
namespace {

using test::ControlDialog;

const NumberFormat kComma{",", false};

// The separator may be longer than one character, and the leading zero is dropped only when
// decimals follow: 0.5 prints as ",500" but a plain 0 stays "0". Rounding takes -10.05 at one
// decimal to -10.1.
TEST(RealFormat, SeparatorAndLeadingZeroTable) {
  struct Case {
    double value;
    int decimals;
    NumberFormat format;
    const char* shown;
  };
  const Case cases[] = {
      {0.5, 3, kComma, ",500"},           {-0.5, 3, kComma, "-,500"},
      {0.5, 3, {".", true}, "0.500"},     {10.25, 2, kComma, "10,25"},
      {1.5, 1, {"<>", false}, "1<>5"},    {0.0, 0, kComma, "0"},
      {-10.05, 1, {".", false}, "-10.1"}, {100.0, 2, {".", false}, "100.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatReal(c.value, c.decimals, c.format), c.shown) << c.value;
}

// This reader knows only the point as separator. It ignores what follows the number and returns no
// value when there are no digits.
TEST(RealEdit, ReadDoubleTakesALeadingPointAsScanfDoes) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {".5", 0.5}, {"-.25", -0.25}, {"3.", 3.0}, {"12abc", 12.0}, {"-", std::nullopt},
      {"", std::nullopt}, {"x1", std::nullopt}};
  for (const auto& [text, value] : cases) EXPECT_EQ(ReadDouble(text), value) << text;
}

TEST(RealEdit, ReadsAndCutsTheUsersText) {
  struct Case {
    const char* typed;
    double value;
    const char* shown;
  };
  // The text is cut at the first character that cannot continue the number: a second comma leaves
  // "1,2" and a late minus leaves "2", where the integer field would empty itself. A lone minus
  // holds no number, so it gives the last value, 7, and an empty field.
  const Case cases[] = {
      {"1,25", 1.25, "1,25"}, {"1,2,3", 1.2, "1,2"}, {"-1,5", -1.5, "-1,5"},
      {"2-3", 2.0, "2"},      {",5", 0.5, ",5"},     {"-", 7.0, ""},
  };
  for (const Case& c : cases) {
    RealParsedEdit edit;
    edit.SetFormat(kComma);
    edit.SubclassEdit(5, nullptr, -10, 10);
    edit.SetValue(7.0);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&edit, &enter);  // 7 becomes the last value
    edit.setText(c.typed);
    EXPECT_DOUBLE_EQ(edit.GetValue(), c.value) << c.typed;
    EXPECT_EQ(edit.text().toStdString(), c.shown) << c.typed;
  }
}

TEST(RealEdit, TypingTakesTheSeparatorAndRefusesThePoint) {
  RealParsedEdit edit;
  edit.SetFormat(kComma);
  edit.SubclassEdit(5, nullptr, 0, 10);
  QSignalSpy refused(&edit, &ParsedEdit::badInput);
  QObject::connect(&edit, &ParsedEdit::badInput, [](int, bool* silence) { *silence = true; });
  // With a comma as separator the point is dropped and the digits close up, so "1.2" becomes "12"
  // before the comma arrives.
  QTest::keyClicks(&edit, "1.2,5-");
  EXPECT_EQ(edit.text(), "12,5");
  EXPECT_EQ(refused.count(), 2);  // the point, and the minus of a range without negatives
}

TEST(RealEdit, ClampsDecimalsAndValidates) {
  RealParsedEdit edit;
  edit.SetFormat({".", true});
  edit.SubclassEdit(5, nullptr, 0, 10);
  // The number of decimals is held within 0..60 and out-of-range requests are clamped, not
  // ignored.
  edit.SetDecimals(99);
  EXPECT_EQ(edit.GetDecimals(), 60);
  edit.SetDecimals(-1);
  EXPECT_EQ(edit.GetDecimals(), 0);
  edit.SetDecimals(2);
  edit.setText("12.5");
  edit.Validate();
  EXPECT_EQ(edit.text(), "10.00");
  // The clamp to 10.00 just before did not become the last value, so unreadable text still returns
  // to 0.
  edit.setText("abc");
  edit.Validate();
  EXPECT_EQ(edit.text(), "0.00");  // the last value
  edit.setText("3.14159");
  edit.Validate();
  EXPECT_EQ(edit.text(), "3.14159");  // valid text stays as typed
}

TEST(RealSliderMapping, PositionsAndSnapping) {
  EXPECT_EQ(RealSliderPosition(-1, 0, 10), 0);
  EXPECT_EQ(RealSliderPosition(11, 0, 10), kRealSliderPositions);
  EXPECT_EQ(RealSliderPosition(2.5, 0, 10), 250'000'000);
  // Snapping goes down and not to the nearest step: 7.3 holds 14 whole steps of 0.5, which is 7.0,
  // although 7.5 is closer. A step of 0 switches snapping off.
  EXPECT_DOUBLE_EQ(RealSliderValue(730'000'000, 0, 10, 0.5), 7.0);
  EXPECT_NEAR(RealSliderValue(730'000'000, 0, 10, 0.0), 7.3, 1e-9);
  EXPECT_DOUBLE_EQ(RealSliderValue(0, 2, 10, 0.5), 2.0);
  EXPECT_DOUBLE_EQ(RealSliderValue(kRealSliderPositions, 2, 10, 0.5), 10.0);
}

class RealComboTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(combo_);
    // A fixed format keeps the expected texts independent of the machine's locale.
    combo_->SetFormat({".", true});
    ASSERT_TRUE(combo_->Attach(21, &d_.Dialog(), 0, 10, false));
    combo_->SetDecimals(1);
    combo_->SetStep(0.5);
    combo_->SetValue(3.0);
    ASSERT_TRUE(d_.Show());
    d_.Focus(combo_);
    // Connected last, so that codes from the setup itself are not recorded.
    QObject::connect(combo_, &RealCombo::changed, [this](int, int code) { codes_.push_back(code); });
  }
  std::vector<int> codes_;  // before the dialog, which reports while it goes
  ControlDialog d_{
      "CONTROL 20 RealCombo 10 10 40 12 \"\" WS_TABSTOP\n"
      "CONTROL 21 WispSlider 10 30 150 12 \"\"\n"
      "CONTROL 22 Edit 10 50 40 12 \"\" WS_TABSTOP\n"};
  RealCombo* combo_ = d_.Get<RealCombo>(20);
};

TEST_F(RealComboTest, DragSnapsToTheStepAndArrowsStepByOne) {
  WispSlider* slider = combo_->Slider();
  // The thumb is gripped one pixel inside its left edge. The + 1 in the target below makes up for
  // that, so the edge itself lands 73 % along the track, at 7.3, which snaps to 7.0.
  const QPoint grab(slider->Thumb().left + 1, 6);
  const int x = 12 + slider->TrackLength() * 73 / 100 + 1;  // 73 % along, past the 12-pixel arrow
  QTest::mousePress(slider, Qt::LeftButton, {}, grab);
  QTest::mouseMove(slider, QPoint(x, 6));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x, 6));
  EXPECT_EQ(combo_->text(), "7.0");
  // The whole drag reports a single code, with none for the move on its way.
  EXPECT_EQ(codes_, std::vector<int>{kComboStepped});
  codes_.clear();
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(2, 6));  // left arrow
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(2, 6));
  // The arrow moves by 1 whatever the step is, so 7.0 becomes 6.0 and not 6.5.
  EXPECT_EQ(combo_->text(), "6.0");
  EXPECT_EQ(codes_, std::vector<int>{kComboStepped});
}

TEST_F(RealComboTest, EnterChangedAndUnchanged) {
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  combo_->selectAll();
  QTest::keyClicks(combo_, "4.5");
  QApplication::sendEvent(combo_, &enter);
  // Whether Enter counts as a change depends on the value, not on the modified mark: 4.5 differs
  // from 3.0 here, while the second Enter finds 4.5 again.
  EXPECT_EQ(codes_, std::vector<int>{kComboEnterChanged});
  EXPECT_EQ(combo_->Slider()->GetPos(), 450'000'000);
  codes_.clear();
  combo_->setModified(true);  // an edit that typed the same value again
  QApplication::sendEvent(combo_, &enter);
  EXPECT_EQ(codes_, std::vector<int>{kComboEnterUnchanged});
}

}  // namespace
}  // namespace mosaro::palettes

namespace mosaro::palettes {
namespace {

TEST(UserNumberFormat, FollowsTheLocale) {
  // The default locale belongs to the whole process, so it is saved here and put back before the
  // checks to leave other tests unaffected.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const NumberFormat german = UserNumberFormat();
  QLocale::setDefault(QLocale::c());
  const NumberFormat c = UserNumberFormat();
  QLocale::setDefault(before);
  EXPECT_EQ(german.separator, ",");
  EXPECT_TRUE(german.leading_zero);
  EXPECT_EQ(c.separator, ".");
  // The value a program keeps is a plain double: only the text is localised.
  RealParsedEdit edit;
  // The German format is passed in explicitly, as the default locale has already been restored.
  edit.SetFormat(german);
  edit.SubclassEdit(1, nullptr, 0, 10);
  edit.setText("2,5");
  EXPECT_DOUBLE_EQ(edit.GetValue(), 2.5);
}

}  // namespace
}  // namespace mosaro::palettes
