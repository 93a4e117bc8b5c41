/*
 * Drives the tool properties dialogs through their Qt widgets and checks two results: the action
 * lines the fixture records and what the controls show. Dialogs and controls are addressed by
 * numeric id. A test stores settings, opens a dialog or calls UpdateFromSettings on an open one,
 * then clicks, types or emits slider notifications. Recorded actions are also written to the
 * fixture's settings, so within one test a later dialog starts from what earlier ones wrote. Tests
 * that type show and activate the window first, since the fields depend on keyboard focus.
 */
#include "dialogs/tool_pages.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include "core/com_object.h"
#include "core/setting_value.h"
#include "dialogs/tests/tool_dialog_fixture.h"
#include "palettes/owner_drawn_buttons.h"
#include "palettes/wisp_slider.h"

namespace mosaro::dialogs {
namespace {

using test::ToolDialogTest;

// A missing control, or one that is not a button, counts as unchecked.
bool Checked(QWidget* dialog, int id) {
  auto* b = qobject_cast<QAbstractButton*>(ui::FindControl(dialog, id));
  return b && b->isChecked();
}

// A missing control counts as disabled, so only a true result proves that the control exists.
bool Enabled(QWidget* dialog, int id) {
  QWidget* w = ui::FindControl(dialog, id);
  return w && w->isEnabled();
}

std::string Text(QWidget* dialog, int id) { return ui::ControlText(ui::FindControl(dialog, id)); }

// Focus changes and key presses reach a field as they would for a user only in an active window.
// Activation is asynchronous, hence the wait; the result is false if it times out.
bool ShowAndActivate(QWidget* w) {
  w->show();
  QApplication::setActiveWindow(w);
  w->activateWindow();
  return QTest::qWaitForWindowActive(w);
}

class ToolPagesTest : public ToolDialogTest {};

// One click and its expected record. "1 0 marqueeSlip=0" reads as action id 1, argument 0, then
// the key with its new value.
struct ClickCase {
  int dialog;
  int control;
  const char* action;  // the one action the click makes
};

TEST_F(ToolPagesTest, EachControlWritesItsKey) {
  // The rows share one settings table, so their order counts. Four dialogs write
  // selectionAddSubRep, and a mode button records nothing when its value is already stored; the
  // rows therefore go 1, 2, 1, 2, a change at each step. Two neighbouring rows with the same value
  // would leave the second with an empty record.
  const ClickCase cases[] = {
      {127, 1026, "1 0 marqueeSlip=0"},          {127, 1027, "1 0 marqueeSlip=1"},
      {127, 1028, "1 0 marqueeSlip=2"},          {127, 1032, "1 0 marqueeJump=1"},
      {127, 1036, "1 0 marqueeHueAlphaRGB=0"},   {127, 1038, "1 0 marqueeHueAlphaRGB=2"},
      {127, 1134, "1 0 selectionAddSubRep=1"},   {130, 1053, "1 0 lassoSlip=2"},
      {130, 1056, "1 0 lassoJump=1"},            {130, 1060, "1 0 lassoHueAlphaRGB=1"},
      {130, 1129, "1 0 selectionAddSubRep=2"},   {139, 1114, "1 0 wandSlip=1"},
      {139, 1115, "1 0 wandSlip=2"},             {139, 1385, "1 0 wandJump=1"},
      {139, 1123, "1 0 wandHueAlphaRGB=2"},      {139, 1162, "1 0 selectionAddSubRep=1"},
      {131, 1072, "1 0 separatorHueAlphaRGB=1"}, {131, 1132, "1 0 selectionAddSubRep=2"},
      {137, 1106, "1 0 floodFillSlip=1"},        {137, 1107, "1 0 floodFillSlip=2"},
      {137, 1535, "1 0 floodFillJump=1"},        {137, 1103, "1 0 floodFillHueAlphaRGB=2"},
      {138, 1153, "1 0 edgeFillSlip=1"},         {138, 1154, "1 0 edgeFillSlip=2"},
      {138, 1533, "1 0 edgeFillJump=1"},         {138, 1112, "1 0 edgeFillHueAlphaRGB=1"},
      {128, 1041, "1 0 rectangleOutlineMode=1"}, {128, 1042, "1 0 rectangleOutlineMode=0"},
      {128, 1044, "1 0 rectangleCenterCreate=1"}, {140, 1156, "1 0 ellipsePaintStyle=0"},
      {140, 1157, "1 0 ellipsePaintStyle=1"},    {140, 1159, "1 0 ellipseCenterCreate=1"},
      {134, 1085, "1 0 polygonPaintStyle=0"},    {136, 1095, "1 0 hermiteClosedCurvePaintStyle=0"},
      {143, 1189, "1 0 starPaintStyle=0"},       {143, 1192, "1 0 starCenterCreate=1"},
      {144, 1201, "1 0 regularPolygonPaintStyle=0"}, {144, 1203, "1 0 regularPolygonCenterCreate=0"},
      {193, 1320, "1 0 floaterLoopType=0"},      {193, 1321, "1 0 floaterLoopType=1"},
      {193, 1322, "1 0 floaterLoopType=3"},      {193, 1323, "1 0 floaterLoopType=2"},
      {126, 214, "1 0 paintSampleType=0"},       {126, 215, "1 0 paintSampleType=1"},
      {126, 216, "1 0 paintSampleType=2"},       {126, 1013, "1 0 paintContinuousStroke=0"},
      {126, 1136, "1 0 paintOverTime=0"},        {126, 1141, "1 0 paintFadeIn=1"},
      {126, 1144, "1 0 paintFadeOut=1"},
      {129, 1513, "1 0 airBrushContinuousStroke=0"}, {129, 1136, "1 0 airBrushOverTime=0"},
      {129, 1141, "1 0 airBrushFadeIn=1"},       {129, 1144, "1 0 airBrushFadeOut=1"},
      {132, 1075, "1 0 splatterBrushStyle=1"},   {132, 1136, "1 0 splatterOverTime=0"},
      {132, 1141, "1 0 splatterFadeIn=1"},       {132, 1144, "1 0 splatterFadeOut=1"},
  };
  tablet_ = true;
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.dialog) + " control " + std::to_string(c.control));
    actions_.clear();
    ToolPropertiesDialog* dialog = Open(c.dialog);
    ASSERT_TRUE(dialog);
    Click(dialog, c.control);
    // Comparing the whole list also fails a click that records a second action.
    EXPECT_EQ(actions_, std::vector<std::string>{c.action});
    delete dialog;
  }
}

// The active object shows up in the argument: 7 here, where the same control without a movie
// records 0.
TEST_F(ToolPagesTest, ActionsGoToTheActiveMovieAndItsObject) {
  SetActiveObject("Rectangle");
  ToolPropertiesDialog* dialog = Open(128);
  Click(dialog, 1044);
  EXPECT_EQ(actions_, std::vector<std::string>{"1 7 rectangleCenterCreate=1"});
}

// A mode button compares its value with the stored one before acting. The first click on 1135
// stores 2 through the fixture, so the second click finds 2 already there and records nothing.
TEST_F(ToolPagesTest, ModeButtonsActOnlyOnAChangeAndAreSharedByTheSelectionTools) {
  ToolPropertiesDialog* marquee = Open(127);
  Click(marquee, 1133);
  EXPECT_TRUE(actions_.empty()) << "replace is the mode already";
  Click(marquee, 1135);
  Click(marquee, 1135);
  EXPECT_EQ(actions_, std::vector<std::string>{"1 0 selectionAddSubRep=2"});
  EXPECT_EQ(Text(marquee, 1040), "Subtract from selection");
  EXPECT_TRUE(qobject_cast<palettes::SelectionButton*>(ui::FindControl(marquee, 1135))->IsSelected());
  EXPECT_FALSE(qobject_cast<palettes::SelectionButton*>(ui::FindControl(marquee, 1133))->IsSelected());

  // The lasso is opened after the marquee stored 2 under the shared key, so it must come up with
  // its own subtract button, 1129, selected although nobody clicked it.
  ToolPropertiesDialog* lasso = Open(130);
  EXPECT_TRUE(qobject_cast<palettes::SelectionButton*>(ui::FindControl(lasso, 1129))->IsSelected());
  EXPECT_EQ(Text(lasso, 1064), "Subtract from selection");
  EXPECT_EQ(actions_.size(), 1u) << "the refresh writes nothing";

  // A value out of range selects no button and keeps the text.
  SetShort("selectionAddSubRep", 5);
  lasso->UpdateFromSettings();
  EXPECT_EQ(Text(lasso, 1064), "Subtract from selection");

  // A radio already on acts on every click.
  actions_.clear();
  Click(marquee, 1027);
  Click(marquee, 1027);
  EXPECT_EQ(actions_, (std::vector<std::string>{"1 0 marqueeSlip=1", "1 0 marqueeSlip=1"}));
  // So do the rectangle's and ellipse's radios, whatever their state.
  ToolPropertiesDialog* rectangle = Open(128);
  ToolPropertiesDialog* ellipse = Open(140);
  // The list is not cleared after the marquee clicks, so the expected text starts with those two
  // lines and then holds the rectangle and ellipse lines in turn, twice.
  for (int i = 0; i < 2; ++i) {
    Click(rectangle, 1041);
    Click(ellipse, 1156);
  }
  EXPECT_EQ(actions_, (std::vector<std::string>{"1 0 marqueeSlip=1", "1 0 marqueeSlip=1", "1 0 rectangleOutlineMode=1",
                                                "1 0 ellipsePaintStyle=0", "1 0 rectangleOutlineMode=1",
                                                "1 0 ellipsePaintStyle=0"}));
}

// A stored value with the buttons that must be checked and those that must not. An empty list of
// checked buttons means the value has no button of its own, as with wandSlip 0.
struct RadioRefresh {
  int dialog;
  const char* key;
  int value;
  std::vector<int> on, off;
};

// Most rows pick one radio by value, but paintPressureVariance is a set of bits: 2 checks 1012 and
// leaves 1011 off, and 3 would check both.
TEST_F(ToolPagesTest, RefreshTurnsOnTheRadiosOfTheStoredValues) {
  const RadioRefresh cases[] = {
      {128, "rectangleOutlineMode", 1, {1041}, {1042}},
      {128, "rectangleOutlineMode", 0, {1042}, {1041}},
      {140, "ellipsePaintStyle", 0, {1156}, {1157}},
      {140, "ellipsePaintStyle", 1, {1157}, {1156}},
      {144, "regularPolygonCenterCreate", 1, {1204}, {1203}},
      {139, "wandSlip", 0, {}, {1114, 1115}},
      {139, "wandSlip", 2, {1115}, {1114}},
      {137, "floodFillSlip", 3, {}, {1106, 1107}},
      {138, "edgeFillHueAlphaRGB", 2, {1113}, {1111, 1112}},
      {127, "marqueeJump", 1, {1032}, {}},
      {126, "paintSampleType", 2, {216}, {214, 215}},
      {126, "paintPressureVariance", 2, {1012}, {1011}},
  };
  for (const RadioRefresh& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + std::to_string(c.value));
    // The setting is stored before the dialog is opened, so the state seen here comes from the
    // dialog's setup, with no explicit refresh.
    SetShort(c.key, static_cast<std::int16_t>(c.value));
    ToolPropertiesDialog* dialog = Open(c.dialog);
    for (int id : c.on) EXPECT_TRUE(Checked(dialog, id)) << id;
    for (int id : c.off) EXPECT_FALSE(Checked(dialog, id)) << id;
    delete dialog;
  }
  // A refresh to a value no radio stands for turns the one that was on off.
  SetShort("wandSlip", 2);
  ToolPropertiesDialog* wand = Open(139);
  // Without this check the two expectations after the refresh would also hold for a radio that had
  // never been on.
  ASSERT_TRUE(Checked(wand, 1115));
  SetShort("wandSlip", 0);
  wand->UpdateFromSettings();
  EXPECT_FALSE(Checked(wand, 1114));
  EXPECT_FALSE(Checked(wand, 1115));
  EXPECT_TRUE(actions_.empty());
}

// The typed text and the one action it must record. Fields that show a percentage store a
// fraction, so typing "55" records 0.55, while the other fields store the number as typed.
struct FieldCase {
  int dialog;
  int edit;
  const char* typed;
  const char* action;
};

TEST_F(ToolPagesTest, NumberFieldsWriteWhatIsTyped) {
  const FieldCase cases[] = {
      {127, 1033, "42", "1 0 marqueeSlipTolerance=42"},
      {127, 1271, "7", "1 0 marqueeFeatherEdgeAmount=7"},
      {131, 1285, "9", "1 0 separatorFeatherEdgeAmount=9"},
      {139, 1119, "30", "1 0 wandSlipTolerance=30"},
      {137, 1099, "12", "1 0 floodFillSlipTolerance=12"},
      {137, 1296, "5", "1 0 floodFillFeatherEdgeAmount=5"},
      {138, 1109, "9", "1 0 edgeFillSlipTolerance=9"},
      {135, 1091, "-5", "1 0 hermiteCurveContinuity=-5"},
      {136, 1093, "20", "1 0 hermiteClosedCurveBias=20"},
      {143, 1194, "7", "1 0 starPoints=7"},
      {143, 1196, "50", "1 0 starSteepness=50"},
      {144, 1205, "7", "1 0 regularPolygonSides=7"},
      {126, 1005, "8", "1 0 paintSampleDistance=8"},
      {126, 1006, "50", "1 0 paintSampleTime=50"},
      {126, 1139, "55", "1 0 paintFullTrailLength=0.55"},
      {126, 1142, "29", "1 0 paintFadeInTrailFrac=0.29"},
      {126, 1145, "10", "1 0 paintFadeOutTrailFrac=0.1"},
      {129, 1046, "50", "1 0 airBrushSampleTime=50"},
      {129, 1139, "35", "1 0 airBrushFullTrailLength=0.35"},
      {129, 1142, "29", "1 0 airBrushFadeInTrailFrac=0.29"},
      {132, 1076, "30", "1 0 splatterBrushSize=30"},
      {132, 1078, "40", "1 0 splatterSampleTime=40"},
      {132, 1145, "10", "1 0 splatterFadeOutTrailFrac=0.1"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.dialog) + " field " + std::to_string(c.edit));
    actions_.clear();
    ToolPropertiesDialog* dialog = Open(c.dialog);
    // A widget on a hidden page cannot take the focus, so the page with the time fields has to be
    // in front before anything is typed. The range covers 1139, 1142 and 1145, and also takes in
    // 1109 of dialog 138 and 1119 of dialog 139.
    if (c.edit > 1100 && c.edit < 1150) dialog->ShowPage(kTimeActionCategoryButton);
    ASSERT_TRUE(ShowAndActivate(dialog));
    // Moving into the field changes nothing.
    ui::FindControl(dialog, c.edit)->setFocus(Qt::OtherFocusReason);
    // Lets queued focus events run before typing starts. If gaining the focus recorded an action,
    // the comparison below would find two lines instead of one.
    QApplication::processEvents();
    TypeAndEnter(ui::FindControl(dialog, c.edit), c.typed);
    EXPECT_EQ(actions_, std::vector<std::string>{c.action});
    actions_.clear();
    delete dialog;
  }
  // The refreshed page shows the stored percentage again.
  ToolPropertiesDialog* dialog = Open(126);
  // 29 is a telling value: in double arithmetic 0.29 * 100 comes to slightly less than 29, so
  // cutting off the fraction would show "28". The page has to round to get back what was typed.
  EXPECT_EQ(Text(dialog, 1142), "29");
  EXPECT_EQ(Text(dialog, 1139), "55");
}

TEST_F(ToolPagesTest, ClockedSamplingIsInMilliseconds) {
  ToolPropertiesDialog* dialog = Open(126);
  EXPECT_EQ(ui::ControlTemplateText(ui::FindControl(dialog, 216)), "&Clocked (milliseconds)");
  SetShort("paintSampleTime", 50);
  dialog->UpdateFromSettings();
  EXPECT_EQ(Text(dialog, 1006), "50") << "the stored milliseconds, unscaled";
  auto* combo = qobject_cast<palettes::NumberCombo*>(ui::FindControl(dialog, 1006));
  // The limits apply to the number as shown, so they are milliseconds too.
  EXPECT_EQ(combo->Minimum(), 10);
  EXPECT_EQ(combo->Maximum(), 200);
}

// A typed value is committed either by leaving the field or by Enter. Leaving commits only if the
// text was changed since the last commit, whereas Enter commits even when the value stays the
// same.
TEST_F(ToolPagesTest, ASelectionFieldSetsItsKeyOncePerFocusLoss) {
  ToolPropertiesDialog* dialog = Open(127);
  ASSERT_TRUE(ShowAndActivate(dialog));
  QWidget* tolerance = ui::FindControl(dialog, 1033);
  tolerance->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  qobject_cast<QLineEdit*>(tolerance)->selectAll();
  QTest::keyClicks(tolerance, "42");
  // No Enter was pressed, so moving the focus to the neighbouring field is what commits the 42.
  ui::FindControl(dialog, 1271)->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(actions_, std::vector<std::string>{"1 0 marqueeSlipTolerance=42"});
  EXPECT_DOUBLE_EQ(Double("marqueeSlipTolerance"), 42.0);
  // Leaving again, or leaving a field that was not changed, sets nothing.
  tolerance->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  // By now the focus has left 1271 and then the tolerance field, both without typing, so the count
  // must still be one.
  ui::FindControl(dialog, 1036)->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(actions_.size(), 1u);
  // Enter on the unchanged value is a change made on purpose: one action.
  TypeAndEnter(tolerance, "42");
  QTest::keyClick(tolerance, Qt::Key_Return);
  // One action came from the focus loss and one from each of the two Enter presses.
  EXPECT_EQ(actions_.size(), 3u);
}

struct ShownCase {
  int dialog;
  const char* key;
  double value;
  int edit;
  const char* shown;
};

TEST_F(ToolPagesTest, FieldsShowTheirSettings) {
  const ShownCase cases[] = {
      {127, "marqueeSlipTolerance", 37.9, 1033, "37"},
      {130, "lassoFeatherEdgeAmount", 12.99, 1276, "12"},
      {137, "floodFillSlipTolerance", 0.7, 1099, "0"},
      {126, "paintFullTrailLength", 1.0, 1139, "100"},
      {126, "paintFadeOutTrailFrac", 0.555, 1145, "56"},
      {126, "paintFadeInTrailFrac", 0.2, 1142, "20"},
      {129, "airBrushFadeInTrailFrac", 0.125, 1142, "13"},
      {129, "airBrushFadeOutTrailFrac", 0.124, 1145, "12"},
      {132, "splatterFullTrailLength", 0.35, 1139, "35"},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.key);
    SetDouble(c.key, c.value);
    ToolPropertiesDialog* dialog = Open(c.dialog);
    EXPECT_EQ(Text(dialog, c.edit), c.shown);
    delete dialog;
  }
  // The star's point count is a short, not a double, so it is stored separately from the table of
  // cases.
  SetShort("starPoints", 9);
  ToolPropertiesDialog* star = Open(143);
  EXPECT_EQ(Text(star, 1194), "9");
  EXPECT_TRUE(actions_.empty());
}

TEST_F(ToolPagesTest, AToleranceFieldTakesThreeCharacters) {
  ToolPropertiesDialog* dialog = Open(127);
  ASSERT_TRUE(ShowAndActivate(dialog));
  QWidget* edit = ui::FindControl(dialog, 1033);
  edit->setFocus(Qt::OtherFocusReason);
  // The field is emptied first, so the three characters allowed are all typed ones.
  qobject_cast<QLineEdit*>(edit)->clear();
  QTest::keyClicks(edit, "1234");
  EXPECT_EQ(Text(dialog, 1033), "123") << "no fourth character";
}

// The two fill pages are alike but not interchangeable: a control that a page lacks must come back
// from FindControl as null, not merely hidden or disabled.
TEST_F(ToolPagesTest, EdgeFillHasNoSoftEdgeAndItsOwnJumpBox) {
  ToolPropertiesDialog* edge = Open(138);
  ToolPropertiesDialog* flood = Open(137);
  EXPECT_EQ(ui::FindControl(edge, 1296), nullptr);
  EXPECT_NE(ui::FindControl(flood, 1296), nullptr);
  EXPECT_NE(ui::FindControl(edge, 1533), nullptr);
  EXPECT_EQ(ui::FindControl(edge, 1535), nullptr);
  EXPECT_NE(ui::FindControl(flood, 1535), nullptr);
  // The separator's page has no Key Out group and no Jump box.
  ToolPropertiesDialog* separator = Open(131);
  // These ids belong to other pages. Among them, 1026 and 1114 write marqueeSlip and wandSlip, and
  // 1032, 1056 and 1385 write the jump settings of the marquee, lasso and wand.
  for (int id : {1026, 1051, 1114, 1032, 1056, 1385}) EXPECT_EQ(ui::FindControl(separator, id), nullptr);
}

// Whether the fields are locked is worked out again at each refresh from the kind of the active
// object. One dialog stays open through three states: no object (enabled), a star (disabled) and
// an ellipse (enabled again).
TEST_F(ToolPagesTest, AnActiveStarLocksItsFields) {
  ToolPropertiesDialog* dialog = Open(143);
  EXPECT_TRUE(Enabled(dialog, 1194));
  EXPECT_TRUE(Enabled(dialog, 1197));
  SetActiveObject("Star");
  dialog->UpdateFromSettings();
  for (int id : {1194, 1195, 1196, 1197}) EXPECT_FALSE(Enabled(dialog, id)) << id;
  EXPECT_TRUE(dialog->windowTitle().startsWith("Object"));
  // Another kind of object leaves them open.
  SetActiveObject("Ellipse");
  dialog->UpdateFromSettings();
  EXPECT_TRUE(Enabled(dialog, 1194));
}

// The black pixels of the lowest row that has any.
std::vector<int> LowestBlackRow(const QImage& image, int* row) {
  // Scans upwards from the bottom and stops at the first row with a dark pixel. Below 64 counts as
  // black, which leaves out the preview's grey of 192. An image without such a pixel gives an
  // empty list and a row of -1.
  for (int y = image.height() - 1; y >= 0; --y) {
    std::vector<int> xs;
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) < 64) xs.push_back(x);
    }
    if (!xs.empty()) {
      *row = y;
      return xs;
    }
  }
  *row = -1;
  return {};
}

// Checks the drawn shape by its pixels, since the preview has no other output. Enter in the sides
// field redraws at once, so the second image is taken without a refresh call.
TEST_F(ToolPagesTest, TheRegularPolygonPreviewFollowsSidesAndPaintStyle) {
  auto* dialog = Open<ShapeToolDialog>(144);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(ShowAndActivate(dialog));
  const QImage pentagon = dialog->Preview();
  ASSERT_FALSE(pentagon.isNull());
  TypeAndEnter(ui::FindControl(dialog, 1205), "7");
  EXPECT_EQ(actions_, std::vector<std::string>{"1 0 regularPolygonSides=7"});
  const QImage heptagon = dialog->Preview();
  EXPECT_NE(heptagon, pentagon);
  int row = 0;
  const std::vector<int> bottom = LowestBlackRow(heptagon, &row);
  ASSERT_FALSE(bottom.empty());
  // A heptagon standing on a point has a very short lowest row near the middle of the image.
  // Standing on a side, it would have a long black row there instead.
  EXPECT_LE(bottom.size(), 3u) << "a vertex, not an edge, at the bottom";
  EXPECT_NEAR(bottom.front(), heptagon.width() / 2, 2);
  const QPoint centre(heptagon.width() / 2, heptagon.height() / 2);
  EXPECT_EQ(qGray(heptagon.pixel(centre)), 0) << "filled: the Fill radio is on by default";

  // A paint-style click redraws, a centre-create click does not: change the
  // field's text quietly and see which click picks it up.
  qobject_cast<QLineEdit*>(ui::FindControl(dialog, 1205))->setText("9");
  Click(dialog, 1204);
  EXPECT_EQ(dialog->Preview(), heptagon);
  Click(dialog, 1201);
  EXPECT_NE(dialog->Preview(), heptagon);
  // Only the middle pixel tells the styles apart reliably here: the outline does not pass through
  // it, while a fill covers it.
  EXPECT_NE(qGray(dialog->Preview().pixel(centre)), 0) << "outline only";
  Click(dialog, 1202);
  EXPECT_EQ(qGray(dialog->Preview().pixel(centre)), 0) << "filled again";
}

TEST(ShapePreviewTest, ThePolygonIsCentredOnGrey) {
  QImage image(20, 20, QImage::Format_RGB32);
  // The 4.4 corners come down to 4 on the pixel grid. The shift is 10 - 2 = 8, which puts 0 on 8
  // and 4 on 12. The far edges are included, so 12 is black and 13 is the first grey pixel.
  DrawShapePreview(image, QRect(0, 0, 20, 20), {{0, 0}, {4.4, 0}, {4.4, 4.4}, {0, 4.4}}, true);
  EXPECT_EQ(image.pixel(0, 0), qRgb(192, 192, 192));
  // Bounds 0..4 (centre 2) move onto centre 10: the square covers 8..12.
  EXPECT_EQ(image.pixel(8, 8), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(12, 12), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(13, 10), qRgb(192, 192, 192));
  EXPECT_EQ(image.pixel(7, 10), qRgb(192, 192, 192));
}

TEST_F(ToolPagesTest, TheFloatingSelectionShowsItsFirstFrameWithinTheFloater) {
  mosaro::test::RecordingMovieDocument& movie = ActivateMovie();
  movie.engine->floating_layer =
      ComPtr<IAviLayer>(static_cast<IAviLayer*>(NewComObject<mosaro::test::RecordingAviLayer>(32, 32, 12, 0.1)));
  // This reuses the movie from above, so the floating layer set on its engine stays in place.
  SetActiveObject("Floating Selection");
  // With an active object the page reads that object's own settings, so the values go into this
  // table and not into the host's.
  ISettingsTable* object = movie.engine->active_object->GetSettings();
  struct Case {
    std::int16_t first;
    const char* shown;
  };
  // The stored frame counts from 0 and the shown one from 1, held to the layer's 12 frames. 4
  // shows "5"; 20 would be 21 and is held to "12"; -1 and -5 would be 0 and -4 and are both held
  // to "1".
  for (const Case& c : {Case{20, "12"}, Case{-1, "1"}, Case{4, "5"}, Case{-5, "1"}}) {
    SCOPED_TRACE(c.first);
    object->SetValueAndRelease("floaterFirstFrame", CreateShortValue(c.first), nullptr);
    object->SetValueAndRelease("floaterLoopType", CreateShortValue(3), nullptr);
    ToolPropertiesDialog* dialog = Open(193);
    EXPECT_EQ(Text(dialog, 1318), c.shown);
    auto* combo = qobject_cast<palettes::NumberCombo*>(ui::FindControl(dialog, 1318));
    EXPECT_EQ(combo->Minimum(), 1);
    EXPECT_EQ(combo->Maximum(), 12);
    EXPECT_TRUE(Checked(dialog, 1322)) << "Stop is 3";
    // The ids do not follow the values: 1322 stands for 3 and 1323 for 2, so a mapping by position
    // would check the wrong radio.
    EXPECT_FALSE(Checked(dialog, 1323));
    delete dialog;
  }
  ToolPropertiesDialog* dialog = Open(193);
  ASSERT_TRUE(ShowAndActivate(dialog));
  TypeAndEnter(ui::FindControl(dialog, 1318), "5");
  // Typing goes the other way, from 5 shown to 4 stored, and the argument is 7 because an object
  // is active.
  EXPECT_EQ(actions_, std::vector<std::string>{"1 7 floaterFirstFrame=4"});
}

TEST_F(ToolPagesTest, WithoutAFloatingLayerThePageKeepsWhatItShows) {
  ToolPropertiesDialog* dialog = Open(193);
  // No movie is active, so there is no frame count to hold the number to, and the field stays as
  // empty as it was created.
  EXPECT_EQ(Text(dialog, 1318), "");
  EXPECT_TRUE(actions_.empty());
}

// The two check boxes are bits of one setting, 1 for 1011 and 2 for 1012, so the stored 3 checks
// both. A missing tablet disables the controls but does not change what they show.
TEST_F(ToolPagesTest, PressureControls) {
  SetShort("paintPressureVariance", 3);
  SetShort("paintPressureSensitivity", 40);
  ToolPropertiesDialog* no_tablet = Open(126);
  for (int id : {1010, 1011, 1012}) EXPECT_FALSE(Enabled(no_tablet, id)) << id;
  EXPECT_TRUE(Checked(no_tablet, 1011));
  EXPECT_TRUE(Checked(no_tablet, 1012));
  EXPECT_EQ(qobject_cast<palettes::WispSlider*>(ui::FindControl(no_tablet, 1010))->GetPos(), 40);

  // The flag is changed before the second dialog is opened, so that dialog is set up with its
  // pressure controls enabled.
  tablet_ = true;
  SetShort("paintPressureVariance", 0);
  ToolPropertiesDialog* dialog = Open(126);
  for (int id : {1010, 1011, 1012}) EXPECT_TRUE(Enabled(dialog, id)) << id;
  Click(dialog, 1011);
  Click(dialog, 1012);
  // Starting from 0, the first click sets bit 1 and the second adds bit 2, giving 1 and then 3.
  EXPECT_EQ(actions_, (std::vector<std::string>{"1 0 paintPressureVariance=1", "1 0 paintPressureVariance=3"}));

  // The slider's steps move it by one, then store its place.
  actions_.clear();
  auto* slider = qobject_cast<palettes::WispSlider*>(ui::FindControl(dialog, 1010));
  // The number sent is the slider's place before the step: a right step at 40 stores 41 and a left
  // step at 41 stores 40. The drag to 80 in between stores nothing.
  emit slider->notify(palettes::kSliderRightStep, 40);
  emit slider->notify(palettes::kSliderDrag, 80);
  emit slider->notify(palettes::kSliderLeftStep, 41);
  EXPECT_EQ(actions_, (std::vector<std::string>{"1 0 paintPressureSensitivity=41", "1 0 paintPressureSensitivity=40"}));
}

TEST_F(ToolPagesTest, ContinuousStrokeShowsItsPicture) {
  ToolPropertiesDialog* dialog = Open(126);
  auto* picture = qobject_cast<palettes::PictureButton*>(ui::FindControl(dialog, 1512));
  ASSERT_TRUE(picture);
  // Rendered before the click, because the test only asks that the picture differs afterwards, not
  // what it looks like.
  const QImage on = picture->Render();
  Click(dialog, 1013);
  EXPECT_EQ(actions_, std::vector<std::string>{"1 0 paintContinuousStroke=0"});
  EXPECT_NE(picture->Render(), on);
  Click(dialog, 1138);
  // The button calls the callback the fixture put in the context, which does no more than count.
  EXPECT_EQ(envelope_dialogs_, 1) << "the Action Envelope dialog";
}

// Nothing is stored first, so 20 and 50 are the default settings. The spray's clocked time starts
// at 20, while the paint page accepts 10.
TEST_F(ToolPagesTest, TheSprayDialogsCaptionsAndSampleTimes) {
  ToolPropertiesDialog* airbrush = Open(129);
  ToolPropertiesDialog* spray = Open(132);
  EXPECT_NE(airbrush->windowTitle().toStdString().find("Airbrush"), std::string::npos);
  EXPECT_NE(spray->windowTitle().toStdString().find("Spray"), std::string::npos);
  EXPECT_EQ(Text(airbrush, 1046), "20") << "a clocked 20 is 20 milliseconds, unscaled";
  auto* clocked = qobject_cast<palettes::NumberCombo*>(ui::FindControl(spray, 1078));
  ASSERT_TRUE(clocked);
  EXPECT_EQ(clocked->Minimum(), 20);
  EXPECT_EQ(clocked->Maximum(), 200);
  EXPECT_EQ(Text(spray, 1076), "50");
  EXPECT_EQ(ui::FindControl(spray, 1513), nullptr) << "the splatter is never continuous";
  EXPECT_TRUE(actions_.empty());
}

TEST_F(ToolPagesTest, AClockedTimeOutsideItsRangeIsNeverWritten) {
  // The field refuses letters (no number: nothing written) and holds a number
  // to 10..200 before the dialog reads it: no sample time of 0 ms (a timer
  // of no period).
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"0", {"1 0 airBrushSampleTime=10"}}, {"201", {"1 0 airBrushSampleTime=200"}}, {"abc", {}}};
  for (const auto& [typed, written] : cases) {
    SCOPED_TRACE(typed);
    actions_.clear();
    // The previous row's action changed the stored time to 10 or 200, so it is put back to 20 to
    // give the rows the same start.
    SetShort("airBrushSampleTime", 20);
    ToolPropertiesDialog* dialog = Open(129);
    ASSERT_TRUE(ShowAndActivate(dialog));
    ui::FindControl(dialog, 1046)->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    TypeAndEnter(ui::FindControl(dialog, 1046), typed);
    EXPECT_EQ(actions_, written);
    delete dialog;
  }
}

// Traced from 0: 1082 sets bit 1 (1), 1083 adds bit 2 (3), and 1082 again clears bit 1 and leaves
// 2. Writing a box's own value instead of combining it would give 2 at the second step.
TEST_F(ToolPagesTest, EachVaryCheckBoxSetsOnlyItsOwnBit) {
  tablet_ = true;
  ToolPropertiesDialog* dialog = Open(132);
  Click(dialog, 1082);
  Click(dialog, 1083);
  Click(dialog, 1082);
  EXPECT_EQ(actions_, (std::vector<std::string>{"1 0 splatterPressureVariance=1", "1 0 splatterPressureVariance=3",
                                                "1 0 splatterPressureVariance=2"}));
}

// A variance of 1 has only the first bit set, so 1050 is checked and 1051 is not, although both
// are disabled.
TEST_F(ToolPagesTest, WithoutATabletThePressureControlsShowTheirSettingsDisabled) {
  SetShort("airBrushPressureVariance", 1);
  SetShort("airBrushPressureSensitivity", 30);
  ToolPropertiesDialog* dialog = Open(129);
  for (int id : {1049, 1050, 1051}) EXPECT_FALSE(Enabled(dialog, id)) << id;
  EXPECT_TRUE(Checked(dialog, 1050));
  EXPECT_FALSE(Checked(dialog, 1051));
  EXPECT_EQ(qobject_cast<palettes::WispSlider*>(ui::FindControl(dialog, 1049))->GetPos(), 30);
  tablet_ = true;
  ToolPropertiesDialog* spray = Open(132);
  for (int id : {1081, 1082, 1083}) EXPECT_TRUE(Enabled(spray, id)) << id;
  auto* slider = qobject_cast<palettes::WispSlider*>(ui::FindControl(spray, 1081));
  // A right step from 100 would be 101. The value is held at 100, and the action is still
  // recorded.
  emit slider->notify(palettes::kSliderRightStep, 100);
  EXPECT_EQ(actions_, std::vector<std::string>{"1 0 splatterPressureSensitivity=100"}) << "held to 0..100";
}

TEST_F(ToolPagesTest, ContinuousStrokeSwapsTheAirbrushsSamplingPicture) {
  ToolPropertiesDialog* dialog = Open(129);
  auto* picture = qobject_cast<palettes::PictureButton*>(ui::FindControl(dialog, 1514));
  ASSERT_TRUE(picture);
  const QImage joined = picture->Render();
  Click(dialog, 1513);
  EXPECT_EQ(actions_, std::vector<std::string>{"1 0 airBrushContinuousStroke=0"});
  const QImage dots = picture->Render();
  EXPECT_NE(dots, joined);
  // The second click turns the stroke back on, and the picture must then match the first rendering
  // pixel for pixel, which shows that it depends on the setting and not on the number of clicks.
  Click(dialog, 1513);
  EXPECT_EQ(picture->Render(), joined);
  Click(dialog, 1138);
  EXPECT_EQ(envelope_dialogs_, 1);
}

}  // namespace
}  // namespace mosaro::dialogs
