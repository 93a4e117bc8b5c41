/*
 * Tests a number field coupled to a slider, first as a pair in a real dialog and then the slider
 * alone. In the pair, typing, arrow presses and drags change one shared value, and the tests
 * record the notices a parent would hear, in order. Held arrows run on a fake clock, so repeat
 * times are exact and nothing waits. The slider tests check range handling, failed attachment, the
 * geometry of its parts and the painted faces.
 */
#include "palettes/number_combo.h"

#include <gtest/gtest.h>

#include "palettes/tests/control_fixture.h"
#include "palettes/wisp_slider.h"

namespace mosaro::palettes {
namespace {

using test::ControlDialog;
using test::FakeTimers;

// What the parent hears, in order: "enter" for the edit's Enter notice, else
// the combo's change code.
using Heard = std::vector<std::string>;

// Each test starts with the value 50, the focus in the field and an empty list of notices.
class NumberComboTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(combo_);
    // Attaching finds the slider by its id in the same dialog, so Slider can be asked for only
    // afterwards.
    ASSERT_TRUE(combo_->Attach(31, &d_.Dialog(), 0, 100, true));
    slider_ = combo_->Slider();
    // Replaces the timers before any press, so no step ever depends on real time.
    slider_->SetTimers(&timers_);
    combo_->SetValue(50);
    ASSERT_TRUE(d_.Show());
    d_.Focus(combo_);
    // Connected last, so that notices caused by setting the value, showing the dialog and moving
    // the focus are not recorded.
    QObject::connect(combo_, &NumberParsedEdit::enterAccepted, [this](int id) {
      EXPECT_EQ(id, 30);
      heard_.push_back("enter");
    });
    QObject::connect(combo_, &NumberCombo::changed, [this](int id, int code) {
      EXPECT_EQ(id, 30);
      heard_.push_back(std::to_string(code));
    });
  }
  // Goes straight to the field and not to whichever widget has the focus.
  void Enter() {
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(combo_, &enter);
  }
  QPoint RightArrow() const { return {slider_->width() - 3, slider_->height() / 2}; }
  QPoint ThumbGrab() const { return {slider_->Thumb().left + 2, slider_->height() / 2}; }

  // Declared before the dialog: its controls still report while it goes.
  FakeTimers timers_;
  Heard heard_;
  ControlDialog d_{
      "CONTROL 30 NumberCombo 10 10 40 12 \"\" WS_TABSTOP\n"
      "CONTROL 31 WispSlider 10 30 150 12 \"\"\n"
      "CONTROL 32 Edit 10 50 40 12 \"\" WS_TABSTOP\n"};
  // Initialised from `d_`, so it has to be declared after it. Get returns null for a control of
  // another type, which SetUp checks first.
  NumberCombo* combo_ = d_.Get<NumberCombo>(30);
  WispSlider* slider_ = nullptr;
};

TEST_F(NumberComboTest, EnterAndFocusCodeSequences) {
  struct Case {
    const char* typed;  // null: leave the text as it is
    bool enter;         // else the focus moves away
    Heard heard;
    const char* shown;
  };
  // Enter on a changed value gives the edit's notice and then code 1; Enter on the same value,
  // retyped or untouched, gives only 5. Leaving the field gives 3 whatever was typed. 150 is held
  // to the maximum of 100, and an empty field goes back to 50.
  const Case cases[] = {
      {"70", true, {"enter", "1"}, "70"},
      {nullptr, true, {"5"}, "50"},
      {"50", true, {"5"}, "50"},
      {"150", true, {"enter", "1"}, "100"},
      {nullptr, false, {"3"}, "50"},
      {"80", false, {"3"}, "80"},
      {"", false, {"3"}, "50"},
  };
  for (const Case& c : cases) {
    combo_->SetValue(50);
    // Leaving and returning makes the field take up the focus with 50 in it, whatever the previous
    // case left behind. Leaving can itself report a code, so the list is cleared only after this.
    d_.Focus(d_.Dialog().Control(32));
    d_.Focus(combo_);
    heard_.clear();
    // Null skips typing altogether, while an empty string still deletes the text and leaves the
    // field empty.
    if (c.typed) {
      combo_->selectAll();
      combo_->del();
      QTest::keyClicks(combo_, c.typed);
    }
    if (c.enter) {
      Enter();
    } else {
      d_.Focus(d_.Dialog().Control(32));
    }
    EXPECT_EQ(heard_, c.heard) << (c.typed ? c.typed : "(unchanged)");
    EXPECT_EQ(combo_->text().toStdString(), c.shown);
    // The slider must follow in each case, also when the text was clamped or restored.
    EXPECT_EQ(slider_->GetPos(), combo_->GetValue());
  }
}

TEST_F(NumberComboTest, ArrowRepeatsAtTwoHundredThenFiftyMsAndStopsAtTheEnd) {
  // Four steps below the maximum: one at the press, then one each at 200, 250 and 300 ms, which
  // ends at 100.
  combo_->SetValue(96);
  QTest::mousePress(slider_, Qt::LeftButton, {}, RightArrow());
  EXPECT_EQ(combo_->text(), "97");  // the first step comes at once
  EXPECT_EQ(heard_, (Heard{"4"}));
  timers_.Advance(199);
  EXPECT_EQ(combo_->text(), "97");
  timers_.Advance(1);
  EXPECT_EQ(combo_->text(), "98");
  timers_.Advance(49);
  EXPECT_EQ(combo_->text(), "98");
  timers_.Advance(1);
  EXPECT_EQ(combo_->text(), "99");
  timers_.Advance(50);
  EXPECT_EQ(combo_->text(), "100");
  heard_.clear();
  timers_.Advance(500);  // at the maximum: no more steps
  EXPECT_EQ(heard_, Heard{});
  QTest::mouseRelease(slider_, Qt::LeftButton, {}, RightArrow());
  // The release must stop both timers, or the value would go on changing with no button held.
  EXPECT_FALSE(timers_.Has(2));
  EXPECT_FALSE(timers_.Has(3));
  EXPECT_EQ(heard_, Heard{});  // releasing an arrow reports nothing
}

TEST_F(NumberComboTest, MovingOffAHeldArrowPausesTheSteps) {
  QTest::mousePress(slider_, Qt::LeftButton, {}, RightArrow());
  EXPECT_EQ(combo_->text(), "51");
  // Above the slider with the button still down. The 400 ms cover the first delay and several
  // repeats, and none of them may step.
  QTest::mouseMove(slider_, QPoint(slider_->width() / 2, -30));
  timers_.Advance(400);
  EXPECT_EQ(combo_->text(), "51");
  QTest::mouseMove(slider_, RightArrow());
  // One step after 50 ms: coming back neither steps at once nor starts the 200 ms delay again.
  timers_.Advance(50);
  EXPECT_EQ(combo_->text(), "52");
  QTest::mouseRelease(slider_, Qt::LeftButton, {}, RightArrow());
}

TEST_F(NumberComboTest, DragBeyondOneHeightSnapsBack) {
  const QPoint grab = ThumbGrab();
  QTest::mousePress(slider_, Qt::LeftButton, {}, grab);
  QTest::mouseMove(slider_, grab + QPoint(30, 0));
  const QString dragged = combo_->text();
  EXPECT_NE(dragged, "50");
  // One pixel more than a slider height above its top edge, at the same x, so only the vertical
  // distance can cause the snap back.
  const QPoint far(grab.x() + 30, -slider_->height() - 1);
  QTest::mouseMove(slider_, far);
  EXPECT_EQ(combo_->text(), "50");
  QTest::mouseRelease(slider_, Qt::LeftButton, {}, far);
  // The two moves report 2 each, the second for the return to 50, and the release reports 4.
  EXPECT_EQ(heard_, (Heard{"2", "2", "4"}));  // notify-while-dragging is on
  EXPECT_EQ(combo_->LastValue(), 50);
}

TEST_F(NumberComboTest, TrackClickCentresTheThumbUnderTheMouse) {
  const int x = slider_->width() - 30;
  QTest::mousePress(slider_, Qt::LeftButton, {}, QPoint(x, 6));
  // The thumb is 10 pixels wide, so its left edge goes 5 pixels left of the click.
  EXPECT_EQ(slider_->Thumb().left + slider_->Thumb().Width() / 2, x);
  QTest::mouseRelease(slider_, Qt::LeftButton, {}, QPoint(x, 6));
  // A click on the track gives a single 4, with none of the 2 codes of a drag.
  EXPECT_EQ(heard_, (Heard{"4"}));
  EXPECT_EQ(combo_->GetValue(), slider_->GetPos());
}

TEST(WispSliderRange, FixUps) {
  struct Case {
    std::int32_t minimum, maximum, expect_min, expect_max;
  };
  // An empty range is widened by one at the top, a reversed one is swapped, and a negative minimum
  // is kept.
  const Case cases[] = {{5, 5, 5, 6}, {10, 0, 0, 10}, {-3, 7, -3, 7}};
  for (const Case& c : cases) {
    WispSlider slider;
    ASSERT_TRUE(slider.Attach(0, 100, true));
    slider.SetRange(c.minimum, c.maximum, false);
    std::int32_t lo = 0, hi = 0;
    slider.GetRange(lo, hi);
    EXPECT_EQ(lo, c.expect_min);
    EXPECT_EQ(hi, c.expect_max);
  }
  WispSlider slider;
  ASSERT_TRUE(slider.Attach(0, 100, true));
  slider.SetPos(150, false);
  EXPECT_EQ(slider.GetPos(), 100);
  slider.SetRange(0, 10, false);
  EXPECT_EQ(slider.GetPos(), 10);  // the value is clamped into a new range
}

TEST(WispSliderFaces, MissingBitmapFailsAttach) {
  ui::ResourceSet empty;
  WispSlider slider;
  // With no bitmaps in the resource set the slider has no faces to draw, so attaching reports
  // failure.
  EXPECT_FALSE(slider.Attach(0, 100, true, &empty));
  ControlDialog d("CONTROL 30 NumberCombo 10 10 40 12 \"\"\nCONTROL 31 Edit 10 30 150 12 \"\"\n");
  EXPECT_FALSE(d.Get<NumberCombo>(30)->Attach(31, &d.Dialog(), 0, 10, false));  // not a slider
}

TEST(WispSliderLayout, ThumbAndHitTest) {
  WispSlider slider;
  slider.resize(146, 16);
  ASSERT_TRUE(slider.Attach(0, 100, true));
  // The track is what remains after two arrows of 12 pixels and the 10-pixel thumb: 112. Position
  // 50 of 100 therefore puts the thumb's left edge at 12 + 56 = 68.
  EXPECT_EQ(slider.TrackLength(), 146 - 24 - 10);
  slider.SetPos(50, false);
  EXPECT_EQ(slider.Thumb().left, 12 + 56);
  EXPECT_EQ(slider.HitTest({3, 5}), SliderPart::kLeftArrow);
  EXPECT_EQ(slider.HitTest({140, 5}), SliderPart::kRightArrow);
  EXPECT_EQ(slider.HitTest({70, 5}), SliderPart::kThumb);
  EXPECT_EQ(slider.HitTest({70, 0}), SliderPart::kElsewhere);  // above the thumb: in no part
  EXPECT_EQ(slider.HitTest({20, 5}), SliderPart::kTrackLeft);
  EXPECT_EQ(slider.HitTest({100, 5}), SliderPart::kTrackRight);
  EXPECT_EQ(slider.HitTest({200, 5}), SliderPart::kNone);
  EXPECT_DOUBLE_EQ(slider.PositionFromX(5), 0);
  // Takes the x of the thumb's left edge: (68 - 12) / 112 of 100 is 50. Values beyond either end
  // of the track are held to 0 and 100.
  EXPECT_DOUBLE_EQ(slider.PositionFromX(12 + 56), 50);
  EXPECT_DOUBLE_EQ(slider.PositionFromX(300), 100);
}

}  // namespace
}  // namespace mosaro::palettes

namespace mosaro::palettes {
namespace {

TEST(WispSliderPainting, FacesFollowThePressAndTheEnabledState) {
  WispSlider slider;
  slider.resize(146, 16);
  ASSERT_TRUE(slider.Attach(0, 100, true));
  slider.show();
  QApplication::processEvents();
  // Grabs the widget anew on each call, so it sees the current state, and samples row 8, half way
  // down the 16 pixels.
  const auto centre = [&slider](int x) { return QColor(slider.grab().toImage().pixel(x, 8)); };
  const QColor face(192, 192, 192), pressed(224, 224, 224), grey(128, 128, 128);
  // Four pixels into the thumb, so the same x serves both for pressing it and for reading its
  // colour.
  const int thumb = slider.Thumb().left + 4;
  EXPECT_EQ(centre(thumb), face);  // THUMB_ON
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(thumb, 8));
  EXPECT_EQ(centre(thumb), pressed);  // THUMB_DN while held over it
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(thumb, 8));
  EXPECT_EQ(centre(thumb), face);
  slider.setEnabled(false);
  EXPECT_EQ(centre(thumb), grey);  // THUMB_GR
}

}  // namespace
}  // namespace mosaro::palettes
