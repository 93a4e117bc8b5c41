/*
 * Checks the path from resource text to live Qt widgets: a ResourceSet is parsed, its templates
 * become dialogs, menus and accelerators, and simulated clicks and keys then drive the values and
 * commands behind them. Some tests start from Fixture(), while others parse a short text of their
 * own so that the expected values stand beside it. Modal dialogs are worked from a zero-delay
 * timer, queued before DoModal because that call blocks until the dialog closes. Tests that send
 * shortcuts first wait for an active window, since Qt does not trigger them without one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "core/exceptions.h"
#include "platform/ui/command_items.h"
#include "platform/ui/command_map.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu_builder.h"
#include "platform/ui/resource_set.h"
#include "tests/support/scripted_ui.h"

namespace mosaro::ui {
namespace {

// A type of its own lets a test tell that the registered factory made the control. It has no
// Q_OBJECT macro, so it is recognised with dynamic_cast and not qobject_cast.
class SwatchWidget : public QWidget {
 public:
  using QWidget::QWidget;
};

// The fixture's dialogs use the custom class "Swatch".
ResourceSet Fixture() {
  // The registration outlives the returned ResourceSet, and each call repeats it under the same
  // name.
  RegisterControlClass("Swatch", [](const ControlTemplate&, QWidget* parent) { return new SwatchWidget(parent); });
  ResourceSet r;
  r.ParseFile(MOSARO_TEST_DATA "/fixture.rc");
  return r;
}

TEST(ResourceTextTest, ReadsEveryKind) {
  const ResourceSet r = Fixture();
  EXPECT_EQ(r.Strings().Load(57345), "For Help, press F1.");
  // Find lets the caller handle a missing string, while Load treats it as an error and throws.
  EXPECT_FALSE(r.Strings().Find(1));
  EXPECT_THROW(r.Strings().Load(1), CResourceException);

  const MenuTemplate* menu = r.FindMenu("30");
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->items.size(), 2u);
  const MenuItem& file = menu->items[0];
  ASSERT_EQ(file.items.size(), 3u);
  EXPECT_EQ(file.items[0].text, "&New\tCtrl+N");
  EXPECT_EQ(file.items[1].kind, MenuItem::kSeparator);
  EXPECT_TRUE(file.items[2].items[0].grayed);
  EXPECT_TRUE(menu->items[1].items[0].checked);

  ASSERT_TRUE(r.FindAccelerators("30"));
  EXPECT_EQ(r.FindAccelerators("30")->at(1).keys, "K");

  const DialogTemplate& d = r.Dialog("105");
  EXPECT_EQ(d.caption, "Working");
  EXPECT_EQ(d.font_face, "MS Sans Serif");
  EXPECT_EQ(d.style, 0x80000080u);
  ASSERT_EQ(d.controls.size(), 3u);
  EXPECT_EQ(d.controls[0].style, static_cast<std::uint32_t>(kWsTabStop));
  EXPECT_EQ(d.controls[2].style, static_cast<std::uint32_t>(kSsNoPrefix));
  EXPECT_EQ(r.Dialog("GRID_SETTINGS").controls[6].class_name, "Combobox");

  EXPECT_EQ(r.LoadBitmap("200").pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_EQ(r.LoadSound("400").size(), 12u);
  EXPECT_THROW(r.LoadBitmap("201"), CResourceException);
}

TEST(ResourceTextTest, DamagedTextNamesTheLineAndKeepsNothing) {
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"STRINGTABLE\n 1 \"open\n", "line 2"},
      {"STRINGTABLE\n 1 \"a\"\n 1 \"b\"\nEND\n", "line 3"},
      {"DIALOG 5 0 0 1 1 \"x\" WS_NOSUCH\nEND\n", "line 1"},
      {"DIALOG 5 0 0 1 1 \"x\" WS_CHILD WS_GROUP\nEND\n", "line 1"},
      {"MENU 1\n POPUP \"a\"\n  MENUITEM 2 \"b\"\n", "line 3"},
      {"\n\nPICTURE 3 \"a.png\"\n", "line 3"},
      {"STRINGTABLE\n 99999999999 \"a\"\nEND\n", "line 2"},
      {"STRINGTABLE\n 1 \"\\q\"\nEND\n", "line 2"},
      {"ACCELERATORS 1\n \"K\" 5\nEND\n", "line 2"},
  };
  for (const auto& c : cases) {
    ResourceSet r;
    // A good table is loaded first, so that there is something for the failed parse to leave
    // untouched.
    r.Parse("STRINGTABLE\n 7 \"kept\"\nEND\n", ".");
    try {
      r.Parse(c.text, ".");
      ADD_FAILURE() << c.text;
    } catch (const CResourceException& e) {
      EXPECT_NE(e.Detail().find(c.line), std::string::npos) << e.Detail();
    }
    EXPECT_EQ(r.Strings().Load(7), "kept");
    EXPECT_FALSE(r.Strings().Find(1));
    EXPECT_FALSE(r.FindDialog("5"));
  }
}

TEST(TemplateBuilderTest, ControlsSitWhereTheirDialogUnitsSayForTheBaseUnits) {
  const ResourceSet r = Fixture();
  const BaseUnits base{6, 13};
  Dialog dialog(r.Dialog("GRID_SETTINGS"), nullptr, base);
  // x: MulDiv(x, 6, 4); y: MulDiv(y, 13, 8).
  const struct {
    int id;
    // The corners come from the converted edges, rounded to nearest: 70 * 13 / 8 = 113.75 gives
    // 114, and 84 * 13 / 8 = 136.5 gives 137. A QRect made from two points includes both, so the
    // bottom row is 136.
    QRect pixels;
  } cases[] = {
      {1, QRect(QPoint(15, 114), QPoint(74, 136))},   // 10,70 .. 50,84
      {1001, QRect(QPoint(15, 13), QPoint(74, 32))},  // 10,8 .. 50,20
      {1004, QRect(QPoint(83, 59), QPoint(142, 74))}, // 55,36 .. 95,46
      {1006, QRect(QPoint(120, 13), QPoint(164, 61))},// 80,8 .. 110,38
  };
  for (const auto& c : cases) {
    QWidget* w = dialog.Control(c.id);
    ASSERT_TRUE(w) << c.id;
    EXPECT_EQ(w->geometry(), c.pixels) << c.id;
  }
  EXPECT_EQ(dialog.size(), QSize(180, 146));
  EXPECT_TRUE(qobject_cast<QPushButton*>(dialog.Control(1))->isDefault());
  EXPECT_TRUE(qobject_cast<QLineEdit*>(dialog.Control(1001)));
  EXPECT_TRUE(qobject_cast<QCheckBox*>(dialog.Control(1002)));
  EXPECT_TRUE(qobject_cast<QRadioButton*>(dialog.Control(1003)));
  EXPECT_FALSE(qobject_cast<QComboBox*>(dialog.Control(1005))->isEditable());
  EXPECT_TRUE(dynamic_cast<SwatchWidget*>(dialog.Control(1006)));
  EXPECT_EQ(dialog.windowTitle(), "Grid");
  EXPECT_FALSE(dialog.Control(4242));
}

TEST(TemplateBuilderTest, HiddenControlsAtAnOriginAndUnknownClasses) {
  const ResourceSet r = Fixture();
  QWidget host;
  // Base units of 4 by 8 make one dialog unit one pixel, so the positions below are the template's
  // own plus the origin: 155 is 100 + 55 and 90 is 50 + 40.
  const std::vector<QWidget*> made = BuildControls(r.Dialog("105"), &host, QPoint(100, 50), {4, 8}, false);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[0]->geometry(), QRect(155, 90, 50, 14));
  // The host is never shown, so isVisible() would be false in either case; isVisibleTo() tells
  // whether the control itself was hidden.
  EXPECT_FALSE(made[0]->isVisibleTo(&host));
  EXPECT_EQ(ControlStyleOf(made[2]), static_cast<std::uint32_t>(kSsNoPrefix));
  EXPECT_EQ(ControlTemplateText(made[0]), "Cancel");

  DialogTemplate odd;
  odd.controls.push_back({7, "NoSuchClass", 0, 0, 1, 1, "", 0});
  EXPECT_THROW(BuildControls(odd, &host, {}, {4, 8}), CResourceException);
}

// The width a plain label needs for `text` in the font and frame of `like`.
int PlainWidth(const QLabel* like, const QString& text) {
  // This label has no buddy and takes plain text, so its width holds no allowance for an
  // ampersand. Font and frame are copied because both enter into the size hint.
  QLabel plain;
  plain.setFont(like->font());
  plain.setFrameStyle(like->frameStyle());
  plain.setTextFormat(Qt::PlainText);
  plain.setText(text);
  return plain.sizeHint().width();
}

TEST(TemplateBuilderTest, StaticTextMnemonicsMoveToTheNextControl) {
  ResourceSet r;
  // The order of the controls is what counts here, as made[] follows it: the edits are made[2] and
  // made[4], and the last label has no control after it to take its key.
  r.Parse(R"(DIALOG 7 0 0 200 100 "Labels" WS_POPUP
  CONTROL -1 Static 4 4 60 8 "&Width:" 0x0
  CONTROL -1 Static 4 14 60 8 "pixels" 0x0
  CONTROL 10 Edit 70 4 30 12 "" WS_TABSTOP
  CONTROL -1 Static 4 30 60 8 "Sa&lt && pepper" SS_NOPREFIX
  CONTROL 11 Edit 70 30 30 12 "" WS_TABSTOP
  CONTROL -1 Static 4 44 60 8 "Fish && &chips" 0x0
END
)", ".");
  QWidget host;
  const std::vector<QWidget*> made = BuildControls(r.Dialog("7"), &host, {}, {4, 8});
  ASSERT_EQ(made.size(), 6u);
  auto* width = qobject_cast<QLabel*>(made[0]);
  auto* prefixless = qobject_cast<QLabel*>(made[3]);
  auto* last = qobject_cast<QLabel*>(made[5]);
  // The static text between them is skipped: Alt+W goes to the edit.
  EXPECT_EQ(width->buddy(), made[2]);
  // Equal widths show that the ampersand takes no room on screen, though ControlText still returns
  // it.
  EXPECT_EQ(width->sizeHint().width(), PlainWidth(width, "Width:"));
  EXPECT_EQ(ControlText(width), "&Width:");
  // SS_NOPREFIX shows the text as it stands and binds no key.
  EXPECT_EQ(prefixless->buddy(), nullptr);
  EXPECT_EQ(prefixless->text(), "Sa&lt && pepper");
  // With no control after it the text shows without its ampersands.
  EXPECT_EQ(last->buddy(), nullptr);
  EXPECT_EQ(last->text(), "Fish & chips");

  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  // The focus starts on the other edit, so finding it on made[2] afterwards can only be the work
  // of Alt+W.
  made[4]->setFocus();
  QTest::keyClick(&host, Qt::Key_W, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), made[2]);
}

TEST(TemplateBuilderTest, BaseUnitsOfTheDialogFont) {
  const BaseUnits base = DialogBaseUnits();
  EXPECT_GT(base.x, 2);
  EXPECT_GT(base.y, base.x);
}

TEST(TemplateBuilderTest, BaseUnitsAskedAgainAreEachFontsOwn) {
  // Asked in turns, each font keeps its own units (they are kept once measured).
  QFont bold("MS Sans Serif", 8);
  // Same family and size as the first font, different weight: units kept by family and size alone
  // would mix the two up.
  bold.setBold(true);
  const QFont fonts[] = {QFont("MS Sans Serif", 8), QFont("MS Sans Serif", 16), bold, QFont("Monospace", 8)};
  // The second round asks for each font after the others have been measured, when a mixed-up kept
  // value would show.
  for (int round = 0; round < 2; ++round) {
    for (const QFont& font : fonts) {
      SCOPED_TRACE(font.toString().toStdString());
      const QFontMetrics m(font);
      const int width = m.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
      const BaseUnits base = BaseUnitsOf(font);
      // The average width over 52 letters, rounded to nearest in whole numbers: a width of 338
      // gives 13, then 14 / 2 = 7, for an average of 6.5.
      EXPECT_EQ(base.x, (width / 26 + 1) / 2);
      EXPECT_EQ(base.y, m.height());
    }
  }
  EXPECT_NE(BaseUnitsOf(fonts[0]).y, BaseUnitsOf(fonts[1]).y);
}

TEST(TemplateBuilderTest, ControlsTakeTheTemplateFontWhateverTheParentHas) {
  ResourceSet r;
  r.Parse("DIALOG 3 0 0 100 40 \"Fonts\" WS_POPUP\n"
          "  FONT 12 \"Monospace\"\n"
          "  CONTROL 1 Button 4 4 40 12 \"&One\"\n"
          "  CONTROL 2 Static 4 20 40 12 \"Two\"\n"
          "END\n",
          ".");
  const QFont font = DialogFont(&r.Dialog("3"));
  const struct {
    const char* name;
    QFont parent;
  } cases[] = {{"same font", font}, {"other font", QFont("MS Sans Serif", 8)}};
  // With the same font on the parent, a control could look right merely by inheriting it; the
  // other case shows that the template's font wins over a different one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget host;
    host.setFont(c.parent);
    for (QWidget* w : BuildControls(r.Dialog("3"), &host, {}, {4, 8})) {
      EXPECT_EQ(w->font(), font);
      EXPECT_EQ(QFontInfo(w->font()).pointSize(), QFontInfo(font).pointSize());
    }
  }
}

// The members are the values exchanged with the controls. Their starting values are what the tests
// expect to see in the dialog, and what must remain after a cancel.
class GridDialog : public Dialog {
 public:
  using Dialog::Dialog;
  int spacing = 8;
  int snap = 1;
  int style = 1;
  int kind = 0;

 protected:
  void OnInitDialog() override {
    auto* combo = qobject_cast<QComboBox*>(Control(1005));
    // The items go in before the base class's initialisation, because a combo box without items
    // cannot take an index.
    combo->addItems({"Pixels", "Inches"});
    Dialog::OnInitDialog();
  }
  // The same list serves loading and saving, so a control and its member are paired in one place.
  // For the radio group the id is that of its first button, and the value counts from there: 1
  // means control 1004.
  void DoDataExchange(DataExchange& dx) override {
    DdxText(dx, 1001, spacing);
    DdxCheck(dx, 1002, snap);
    DdxRadio(dx, 1003, style);
    DdxCbIndex(dx, 1005, kind);
  }
};

TEST(DataExchangeTest, LoadsEditsAndSavesTheValues) {
  const ResourceSet r = Fixture();
  GridDialog dialog(r.Dialog("GRID_SETTINGS"), nullptr);
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.Control(1001))->text(), "8");
    EXPECT_TRUE(qobject_cast<QRadioButton*>(dialog.Control(1004))->isChecked());
    // The blanks around the number are deliberate: they must not stop it from being read as 16.
    qobject_cast<QLineEdit*>(dialog.Control(1001))->setText(" 16 ");
    QTest::mouseClick(dialog.Control(1002), Qt::LeftButton);
    QTest::mouseClick(dialog.Control(1003), Qt::LeftButton);
    qobject_cast<QComboBox*>(dialog.Control(1005))->setCurrentIndex(1);
    QTest::mouseClick(dialog.Control(1), Qt::LeftButton);
  });
  EXPECT_EQ(dialog.DoModal(), kIdOkButton);
  EXPECT_EQ(dialog.spacing, 16);
  EXPECT_EQ(dialog.snap, 0);
  EXPECT_EQ(dialog.style, 0);
  EXPECT_EQ(qobject_cast<QRadioButton*>(dialog.Control(1004))->isChecked(), false);
  EXPECT_EQ(dialog.kind, 1);
}

TEST(DataExchangeTest, ABadNumberKeepsTheDialogOpenAndTheValue) {
  mosaro::test::ScriptedUi ui;
  // The error message goes to the scripted interface, which records it in `shown`, so no real
  // message box waits for an answer.
  ScopedUi scoped(&ui);
  const ResourceSet r = Fixture();
  GridDialog dialog(r.Dialog("GRID_SETTINGS"), nullptr);
  QTimer::singleShot(0, [&] {
    qobject_cast<QLineEdit*>(dialog.Control(1001))->setText("12px");
    QTest::mouseClick(dialog.Control(1), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // OK was refused, so the dialog has to be closed by Cancel or DoModal would not return. Cancel
    // must not check the text again, hence the single message expected below.
    QTest::mouseClick(dialog.Control(2), Qt::LeftButton);
  });
  EXPECT_EQ(dialog.DoModal(), kIdCancelButton);
  EXPECT_EQ(dialog.spacing, 8);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "Please enter an integer.");
}

// A view that holds the mouse in the middle of a click when a question
// comes up lets it go: the question's buttons take the clicks.
TEST(DataExchangeTest, AModalDialogTakesTheMouseFromTheWidgetHoldingIt) {
  const ResourceSet r = Fixture();
  QWidget view;
  view.show();
  view.grabMouse();
  ASSERT_EQ(QWidget::mouseGrabber(), &view);
  GridDialog dialog(r.Dialog("GRID_SETTINGS"), nullptr);
  // It starts as the view and not as null, so the last check fails if the timer's function never
  // runs.
  QWidget* grabber_while_shown = &view;
  QTimer::singleShot(0, [&] {
    grabber_while_shown = QWidget::mouseGrabber();
    QTest::mouseClick(dialog.Control(2), Qt::LeftButton);
  });
  EXPECT_EQ(dialog.DoModal(), kIdCancelButton);
  EXPECT_EQ(grabber_while_shown, nullptr);
}

// Makes Commands() callable from the test, which registers its handlers from outside the class.
class Handlers : public CommandTarget {
 public:
  using CommandTarget::Commands;
};

TEST(MenuBuilderTest, MenusCarryIdsAndAcceleratorsRunEnabledCommands) {
  const ResourceSet r = Fixture();
  QMainWindow window;
  BuildMenuBar(*r.FindMenu("30"), window.menuBar());
  const QList<QAction*> bar = window.menuBar()->actions();
  ASSERT_EQ(bar.size(), 2);
  const QList<QAction*> file = bar[0]->menu()->actions();
  EXPECT_EQ(CommandIdOf(file[0]), 57600u);
  EXPECT_TRUE(file[1]->isSeparator());
  EXPECT_FALSE(file[2]->menu()->actions()[0]->isEnabled());
  EXPECT_TRUE(bar[1]->menu()->actions()[0]->isChecked());

  Handlers target;
  std::vector<CommandId> ran;
  // One handler for the whole range records the ids in the order they run, so a wrong or an extra
  // command shows up in `ran`.
  target.Commands().OnRange(1, 60000, [&](CommandId id) { ran.push_back(id); });
  InstallAccelerators(*r.FindAccelerators("30"), &window, target);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
  QTest::keyClick(&window, Qt::Key_K);
  EXPECT_EQ(ran, (std::vector<CommandId>{57600, 32806}));
  // The key of a command its update disables does nothing, as its menu item does.
  bool enabled = false;
  // `enabled` is captured by reference: changing it later affects the next key press without
  // another registration, which shows that the update is asked at each press.
  target.Commands().OnUpdate(32806, [&](CommandUpdate& update) { update.Enable(enabled); });
  QTest::keyClick(&window, Qt::Key_K);
  EXPECT_EQ(ran.size(), 2u);
  enabled = true;
  QTest::keyClick(&window, Qt::Key_K);
  EXPECT_EQ(ran, (std::vector<CommandId>{57600, 32806, 32806}));

  // The second argument is the position of a top-level menu, counted from zero, so 2 is past the
  // end of this two-menu bar. Without a parent the popup belongs to the caller.
  std::unique_ptr<QMenu> popup(BuildPopupMenu(*r.FindMenu("30"), 1, nullptr));
  EXPECT_EQ(popup->actions().size(), 1);
  EXPECT_THROW(BuildPopupMenu(*r.FindMenu("30"), 2, nullptr), CResourceException);
  EXPECT_THROW(InstallAccelerators({{1, ""}}, &window, target), CResourceException);
}

}  // namespace
}  // namespace mosaro::ui
