// The floating palettes in the running editor: a tool button and a swatch
// are actions like any other, logged and undone by Edit > Undo, and the
// palettes follow at the next idle pass; the movie window stays active.

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>
#include <typeinfo>

#include "actions/action_executor.h"
#include "app/movie_doc.h"
#include "core/interfaces/app_host.h"
#include "core/setting_value.h"
#include "palettes/color_palette.h"
#include "palettes/color_rows.h"
#include "palettes/color_selector.h"
#include "palettes/environment_controls.h"
#include "palettes/environment_palette.h"
#include "palettes/tool_palette.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

constexpr CommandId kUndo = 30001;

class PaletteJourney : public Journey {
 protected:
  ISettingValue* Setting(const char* key) { return App().GetHost()->GetSettingObject(key); }
  std::string Tool() {
    ISettingValue* v = Setting("shaper");
    return v && v->GetType() == SettingType::kString ? v->GetString() : "";
  }
  RGBColor Color() {
    ISettingValue* v = Setting("color");
    return v && v->GetType() == SettingType::kRgb ? v->GetRGB() : RGBColor();
  }
  palettes::CWispToolPalette* Tools() { return dynamic_cast<palettes::CWispToolPalette*>(MainFrame().GetToolPanel()); }
  palettes::CWispColorPalette* Colors() {
    return dynamic_cast<palettes::CWispColorPalette*>(MainFrame().GetPremixedColors());
  }
  // The menu pick stands for a click on the menu: that input starts the
  // idle passes again, in which the palettes follow the settings.
  void IdlePass() {
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), MainFrame().mapToGlobal(QPointF(1, 1)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&MainFrame(), &move);
    Settle();
  }
  palettes::CWispColorSelector* Selector() {
    return dynamic_cast<palettes::CWispColorSelector*>(MainFrame().GetColorSelector());
  }
};

TEST_F(PaletteJourney, AToolButtonAndASwatchAreUndoneAndThePalettesFollow) {
  ASSERT_NE(OpenTestPattern(), nullptr);
  const std::string log = Files() / "history.log";
  App().Executor().HistoryLog().Open(log);
  ASSERT_NE(Tools(), nullptr);
  ASSERT_NE(Colors(), nullptr);
  ASSERT_NE(Selector(), nullptr);
  ASSERT_NE(MainFrame().GetPaintControlPanel(), nullptr);
  PressKey(Qt::Key_R);
  Settle();
  ASSERT_EQ(Tool(), "Rectangle");
  ASSERT_EQ(Tools()->GetSelectedItem(), 9);
  // A rectangle first: a change of the movie that Undo can take back.
  const QImage before = FrameOf(0);
  DragOnView(ActiveView(), {4, 6}, {24, 16});
  ASSERT_NE(FrameOf(0), before);
  QWidget* active = QApplication::activeWindow();
  const RGBColor old_color = Color();

  // The Ellipse button, then the third swatch.
  Colors()->show();
  const int ellipse = Tools()->FindItemByName("Ellipse");
  QTest::mouseClick(Tools(), Qt::LeftButton, {}, Tools()->GetItemRect(ellipse).center());
  Settle();
  EXPECT_EQ(Tool(), "Ellipse");
  EXPECT_EQ(Tools()->GetSelectedItem(), ellipse);
  int swatch = 2;
  while (Colors()->SwatchColor(swatch) == old_color) ++swatch;
  const RGBColor picked = Colors()->SwatchColor(swatch);
  QTest::mouseClick(Colors(), Qt::LeftButton, {}, Colors()->GetItemRect(swatch).center());
  Settle();
  EXPECT_EQ(Color(), picked);
  EXPECT_EQ(QApplication::activeWindow(), active) << "the movie window stays active";
  EXPECT_TRUE(App().HasActiveMovieView());
  {
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_GE(lines, 2u) << text;
    EXPECT_NE(text.find("Changing tool to Ellipse."), std::string::npos) << text;
    EXPECT_NE(text.find("First setting: color"), std::string::npos) << text;
  }
  const double picked_hue = palettes::ToHls(picked).h;
  EXPECT_NEAR(Selector()->Current().h, picked_hue, 1e-9) << "the selector follows the colour";

  // The tool and the colour go back together (a run of changes that leave
  // the movie alone is one step), then the rectangle.
  ASSERT_TRUE(PickMenuItem(kUndo));
  IdlePass();
  EXPECT_EQ(Color(), old_color);
  EXPECT_EQ(Tool(), "Rectangle");
  EXPECT_EQ(Tools()->GetSelectedItem(), 9) << "the button follows at the idle pass";
  EXPECT_NEAR(Selector()->Current().h, palettes::ToHls(old_color).h, 1e-9);
  EXPECT_EQ(QApplication::activeWindow(), active);
  ASSERT_TRUE(PickMenuItem(kUndo));
  Settle();
  EXPECT_EQ(FrameOf(0), before);
}

TEST_F(PaletteJourney, ToolKeysPickTheirTools) {
  ASSERT_NE(OpenTestPattern(), nullptr);
  const std::pair<int, const char*> keys[] = {{Qt::Key_M, "Marquee Selection"}, {Qt::Key_L, "Lasso Selection"},
                                              {Qt::Key_W, "Wand Selection"},    {Qt::Key_S, "Separator Selection"},
                                              {Qt::Key_F, "Flood Fill"},        {Qt::Key_E, "Edge Fill"},
                                              {Qt::Key_V, "Sprite"},            {Qt::Key_T, "Text"}};
  for (const auto& [key, name] : keys) {
    PressKey(key);
    Settle();
    EXPECT_EQ(Tool(), name);
    EXPECT_EQ(Tools()->GetSelectedItem(), Tools()->FindItemByName(name));
  }
}

// The current colour's pop-up menu offers the background eyedropper: a
// click on the movie makes the pixel under it the background colour.
TEST_F(PaletteJourney, TheCurrentColoursMenuPicksTheBackgroundFromTheMovie) {
  ASSERT_NE(OpenTestPattern(), nullptr);
  auto* panel = dynamic_cast<palettes::CWispEnvironmentPalette*>(MainFrame().GetPaintControlPanel());
  ASSERT_NE(panel, nullptr);
  QWidget* indicator = panel->ColorIndicator();
  ASSERT_NE(indicator, nullptr);
  QAction* item = ContextMenuItem(indicator, QPoint(3, 3), "Background Eye&dropper");
  ASSERT_NE(item, nullptr);

  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  // The movie's window in full sight in the main window.
  ASSERT_NE(MainFrame().Client()->activeSubWindow(), nullptr);
  MainFrame().Client()->activeSubWindow()->setGeometry(0, 0, 300, 250);
  Settle();
  const QImage frame = FrameOf(0);
  const QRgb under = frame.pixel(40, 20);
  const QPoint at = view->ImageToClient(QPoint(40, 20));
  QTimer::singleShot(0, [view, at] {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent click(type, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(view, &click);
    }
  });
  const RGBColor color_before = Color();
  ChooseContextMenuItem(indicator, QPoint(3, 3), item);
  ISettingValue* background = Setting("backgroundColor");
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->GetRGBA(), RGBAColor(qRed(under), qGreen(under), qBlue(under), 255));
  EXPECT_EQ(Color(), color_before) << "the current colour stays";
}

TEST_F(PaletteJourney, ThePaintControlPanelsListsAreMadeByTheirFirstDropDownInThePanelsFont) {
  auto* panel = dynamic_cast<palettes::CWispEnvironmentPalette*>(MainFrame().GetPaintControlPanel());
  ASSERT_NE(panel, nullptr);
  const std::vector<ui::ListOnDemandComboBox*> lists{panel->InkList(), panel->GradientList()};
  for (ui::ListOnDemandComboBox* list : lists) {
    // The journeys run one a process; run together, an earlier one may have dropped it down.
    if (list->HasDroppedDown()) GTEST_SKIP() << "an earlier journey dropped a list down";
    EXPECT_EQ(list->findChild<QAbstractItemView*>(), nullptr) << "the start made a list not dropped down";
  }
  for (ui::ListOnDemandComboBox* list : lists) {
    SCOPED_TRACE(list->objectName().toStdString());
    EXPECT_TRUE(panel->CanDeactivate());
    QTest::mouseClick(list, Qt::LeftButton);
    Settle();
    QAbstractItemView* items = list->findChild<QAbstractItemView*>();
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(items->isVisible());
    EXPECT_EQ(items->font().pixelSize(), list->font().pixelSize());
    EXPECT_EQ(items->font().pixelSize(), 8) << "the panel's small font";
    EXPECT_EQ(items->model()->rowCount(), list->count());
    EXPECT_FALSE(panel->CanDeactivate()) << "a dropped-down list keeps the panel active";
    if (list == panel->GradientList()) {
      QAbstractItemDelegate* drawing = list->itemDelegate();
      EXPECT_NE(std::string(typeid(*drawing).name()).find("GradientDelegate"), std::string::npos)
          << "the items are drawn as gradient bands";
    }
    list->hidePopup();
    Settle();
    EXPECT_TRUE(panel->CanDeactivate());
  }
}

TEST_F(PaletteJourney, ThePaintControlPanelsInkListAndIntensityField) {
  ASSERT_NE(OpenTestPattern(), nullptr);
  auto* panel = dynamic_cast<palettes::CWispEnvironmentPalette*>(MainFrame().GetPaintControlPanel());
  ASSERT_NE(panel, nullptr);
  palettes::CInkComboBox* inks = panel->InkList();
  const std::vector<std::string> first(inks->Entries().begin(), inks->Entries().begin() + 6);
  // The fixed five, the current ink ("Color Ink") moved to the top.
  EXPECT_EQ(first, (std::vector<std::string>{"Color Ink", "Sharpen Ink", "Hue Ink", "Brighten Ink", "Darken Ink",
                                             palettes::kInkSeparator}));
  ASSERT_GT(inks->count(), 6) << "the registered inks follow";

  // The separator selects the first entry and sets nothing.
  ISettingValue* ink = Setting("ink");
  const std::string before = ink && ink->GetType() == SettingType::kString ? ink->GetString() : "";
  inks->setCurrentIndex(5);
  emit inks->activated(5);
  EXPECT_EQ(inks->currentIndex(), 0);
  ink = Setting("ink");
  EXPECT_EQ(ink && ink->GetType() == SettingType::kString ? ink->GetString() : "", before);

  // A registered ink is chosen and goes to the top.
  const int darken = inks->findText("Darken Ink", Qt::MatchExactly);
  inks->setCurrentIndex(darken);
  emit inks->activated(darken);
  IdlePass();
  EXPECT_EQ(std::string(Setting("ink")->GetString()), "Darken Ink");
  EXPECT_EQ(inks->Entries()[0], "Darken Ink");
  EXPECT_EQ(inks->Entries()[1], "Color Ink");
  EXPECT_EQ(inks->Entries()[4], "Brighten Ink");
  EXPECT_EQ(inks->Entries()[5], palettes::kInkSeparator) << "none lost, none added";

  // Ctrl+5 on the movie sets 50 %, and the field shows it.
  PressKey(Qt::Key_5, Qt::ControlModifier);
  IdlePass();
  EXPECT_EQ(panel->IntensityField()->ReadField(), 50);

  // A letter in the unmodified field runs its key; digits and Enter apply.
  palettes::CIntensityNumberParsedEdit* field = panel->IntensityField();
  QTest::mouseClick(field, Qt::LeftButton);
  Settle();
  EXPECT_EQ(QApplication::activeWindow(), panel) << "a click on the field takes the keyboard";
  QTest::keyClick(field, Qt::Key_R);
  EXPECT_EQ(Tool(), "Rectangle");
  field->selectAll();
  QTest::keyClicks(field, "30");
  EXPECT_EQ(field->text().toStdString(), "30");
  QTest::keyClick(field, Qt::Key_Return);
  IdlePass();
  EXPECT_EQ(field->ReadField(), 30);
  field->clearFocus();
  IdlePass();
  Settle();
  EXPECT_EQ(QApplication::activeWindow(), &MainFrame()) << "the idle pass gives the activation back";
}

}  // namespace
}  // namespace mosaro::test
