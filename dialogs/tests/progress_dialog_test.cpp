/*
 * Drives the progress dialog, its bar and the services that create it through real widgets,
 * reading the bar's backing image pixel by pixel. A test builds a dialog over a shared owner
 * window and calls Update, which sets the bar and the texts, pumps waiting events and returns
 * whether the operation was cancelled. The owner is disabled while a dialog exists and enabled
 * again once it is destroyed, so the scopes in the tests matter. Clicks, timers and quits have to
 * be posted before the Update that is expected to meet them.
 */
#include "dialogs/progress_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "dialogs/dialog_controls.h"
#include "resources/program_resources.h"
#include "platform/ui/application.h"
#include "platform/ui/window_timers.h"

namespace mosaro::dialogs {
namespace {

QColor At(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

class ProgressDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { owner_.resize(400, 300); }
  // Brings the bar to the fixed 100 x 30 size on which the pixel tests base their numbers. The
  // resize comes after show() and the events are run before returning, so the image read later
  // already has that size. The check is an EXPECT because gtest's ASSERT needs a function
  // returning void.
  ProgressBar* Bar(ProgressDialog& dialog) {
    auto* bar = qobject_cast<ProgressBar*>(dialog.Control(kProgressBarId));
    EXPECT_TRUE(bar);
    // The bar's image follows its size once the dialog is on screen.
    dialog.show();
    bar->resize(100, 30);
    QApplication::processEvents();
    return bar;
  }
  QWidget owner_;
};

// Measures the fill along row 1, just inside the frame, where the 98 columns 1 to 98 are free of
// text. One of three gives 98 / 3 = 32.67, seen as 33 red columns, and one of two gives 49. Four
// of three stops at 98 columns although its text reads 133%.
TEST_F(ProgressDialogTest, BarShowsTheDonePartInRed) {
  struct Case {
    int done, total;
    int red;  // columns of the inset row that are red
    const char* text;
  };
  const Case cases[] = {{1, 3, 33, "33%"}, {0, 5, 0, "0%"}, {3, 3, 98, "100%"}, {1, 2, 49, "50%"},
                        {4, 3, 98, "133%"}};  // more than the total fills the bar, no further
  for (const Case& c : cases) {
    // A new dialog for each case, so no fill is left over from the previous one.
    ProgressDialog dialog(&owner_, true, QPoint(0, 0));
    ProgressBar* bar = Bar(dialog);
    EXPECT_EQ(dialog.Update(c.done, c.total), ProgressDialog::kRunning);
    const QImage& image = bar->Backing();
    int red = 0;
    for (int x = 1; x <= 98; ++x) {
      const QColor colour = At(image, x, 1);
      if (colour == QColor(255, 0, 0)) {
        ++red;
      } else {
        EXPECT_EQ(colour, QColor(255, 255, 255)) << x;
      }
    }
    EXPECT_EQ(red, c.red) << c.done << "/" << c.total;
    EXPECT_EQ(ProgressText(c.done, c.total, true), c.text);
    // The text is drawn across the middle row: red on white, white on red.
    bool text_seen = false;
    for (int x = 1; x <= 98; ++x) {
      const QColor colour = At(image, x, 15);
      // The red columns start at 1, so the count of red columns is also the index of the last one.
      // Any pixel that differs from its side's background must belong to the text.
      const bool in_done = x <= c.red;
      if (colour != (in_done ? QColor(255, 0, 0) : QColor(255, 255, 255))) text_seen = true;
    }
    EXPECT_TRUE(text_seen);
  }
  // With the last argument false the text is empty, whatever the numbers are.
  EXPECT_EQ(ProgressText(1, 3, false), "");
}

TEST_F(ProgressDialogTest, FirstUpdateBeforeShowingIsDrawnOnceShown) {
  ProgressDialog dialog(&owner_, true, QPoint(0, 0));
  auto* bar = qobject_cast<ProgressBar*>(dialog.Control(kProgressBarId));
  bar->resize(100, 30);
  // Update runs while the dialog is still hidden, so the value has to be kept until the first
  // paint. The pixels then show the edge between column 33, the last red one, and column 34.
  dialog.Update(1, 3);
  dialog.show();
  QApplication::processEvents();
  const QImage& image = bar->Backing();
  // Stops here if the image does not have the new width, since the columns tested below would mean
  // nothing at another size.
  ASSERT_EQ(image.width(), 100);
  EXPECT_EQ(At(image, 0, 0), QColor(0, 0, 0));  // the frame
  EXPECT_EQ(At(image, 33, 1), QColor(255, 0, 0));
  EXPECT_EQ(At(image, 34, 1), QColor(255, 255, 255));
}

TEST_F(ProgressDialogTest, HiddenUntilShownAndOwnerDisabledMeanwhile) {
  {
    // The inner scope ends the dialog's life, which is what enables the owner again. Without a
    // position the dialog can still be built, and it stays hidden until show() is called.
    ProgressDialog dialog(&owner_, true, std::nullopt);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(owner_.isEnabled());
    EXPECT_TRUE(dialog.isEnabled());
  }
  EXPECT_TRUE(owner_.isEnabled());
}

TEST_F(ProgressDialogTest, CaptionAndLineAreSetOnlyWhenTheyChange) {
  ProgressDialog dialog(&owner_, true, QPoint(0, 0));
  // Counts title changes as events on the dialog, which catches a repeated set that a comparison
  // of the title text would miss. It returns false so that the dialog still receives each event.
  struct TitleCounter : QObject {
    int changes = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::WindowTitleChange) ++changes;
      return false;
    }
  } counter;
  dialog.installEventFilter(&counter);
  const std::string caption = "Rendering", line = "Frame 1";
  dialog.Update(0, 10, &caption, &line);
  EXPECT_EQ(dialog.windowTitle(), "Rendering");
  EXPECT_EQ(ui::ControlText(dialog.Control(kProgressLineId)), "Frame 1");
  EXPECT_EQ(counter.changes, 1);
  // The same caption again must raise no second event, and a null line pointer is accepted.
  dialog.Update(1, 10, &caption, nullptr);
  EXPECT_EQ(counter.changes, 1);
}

TEST_F(ProgressDialogTest, CancelSetsTheStateAndKeepsTheDialog) {
  ProgressDialog dialog(&owner_, true, QPoint(0, 0));
  dialog.Update(0, 4);
  dialog.show();
  auto* cancel = qobject_cast<QPushButton*>(dialog.Control(2));
  ASSERT_TRUE(cancel);
  EXPECT_TRUE(cancel->isEnabled());
  EXPECT_TRUE(cancel->window()->isEnabled());
  // The click is queued rather than made at once, so it waits in the event queue until Update
  // pumps it. That shows a user can cancel while the caller is busy in its own loop.
  QMetaObject::invokeMethod(cancel, [cancel] { cancel->click(); }, Qt::QueuedConnection);
  EXPECT_EQ(dialog.Update(1, 4), ProgressDialog::kCancelled);  // the pump ran the click
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.Update(2, 4), ProgressDialog::kCancelled);  // never running again
}

TEST_F(ProgressDialogTest, WindowTimersAreDroppedWhilePumping) {
  QObject window;
  int ticks = 0;
  // A timer with interval 0 is due at every turn of the event loop, so five updates would surely
  // tick if the pump let it through.
  ui::SetTimer(&window, 666, 0, [&ticks](int) { ++ticks; });
  ProgressDialog dialog(&owner_, true, QPoint(0, 0));
  for (int i = 0; i < 5; ++i) dialog.Update(i, 5);
  EXPECT_EQ(ticks, 0);
  // The dialog still exists here, yet an ordinary pass over the events ticks. Timers are therefore
  // held back only during Update, not for the dialog's whole life.
  QCoreApplication::processEvents();
  EXPECT_GT(ticks, 0);
  // The callback holds a reference to the local counter, so the timer is stopped before that goes
  // out of scope.
  ui::KillTimer(&window, 666);
}

TEST_F(ProgressDialogTest, AQuitDuringTheOperationIsKeptForTheMainLoop) {
  ui::Application* app = ui::Application::Instance();
  ASSERT_TRUE(app);
  ProgressDialog dialog(&owner_, true, QPoint(0, 0));
  app->PostQuit(0);
  EXPECT_EQ(dialog.Update(1, 3), ProgressDialog::kRunning);  // the operation goes on
  EXPECT_EQ(dialog.Update(2, 3), ProgressDialog::kRunning);
  // The kept quit ends the program's main loop. It runs as the real main
  // loop: a quit outside it would leave every later event loop of this
  // program (the dialogs' modal loops) returning at once.
  QTimer guard;
  // If the quit were lost, exec() would never return. The guard ends it after two seconds with 99,
  // which cannot be mistaken for the expected 0.
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(99); });
  guard.start(2000);
  EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(ProgressDialogTest, OpenPlacesAtTheRememberedPositionOrCentres) {
  owner_.move(100, 100);
  std::unique_ptr<ProgressDialog> placed = OpenProgressDialog(&owner_, QPoint(40, 50));
  EXPECT_EQ(placed->pos(), QPoint(40, 50));
  // Destroys the first dialog before the second opens, so that only one holds the owner disabled
  // at a time.
  placed.reset();
  // A remembered position far off to the left must not be used as it stands. The test only
  // requires another place, not an exact centre.
  std::unique_ptr<ProgressDialog> centred = OpenProgressDialog(&owner_, QPoint(-1000, 0));
  EXPECT_NE(centred->pos(), QPoint(-1000, 0));
}

TEST_F(ProgressDialogTest, UiServicesMakeTheWorkingDialog) {
  DialogUiServices services;
  // The services take no owner argument, so the main window is set first. It is reset at the end
  // because owner_ dies with the fixture.
  SetMainWindow(&owner_);
  {
    std::unique_ptr<ProgressReporter> progress = services.CreateProgress();
    const std::string caption = "Saving";
    EXPECT_TRUE(progress->Update(0, 2, &caption));
    progress->Show();
    QWidget* shown = nullptr;
    // The reporter is used only through its interface here, so the dialog behind it is found by
    // its caption among the visible top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "Saving") shown = w;
    ASSERT_TRUE(shown);
    EXPECT_FALSE(owner_.isEnabled());
    // Here Update answers with a bool, true while the operation may go on.
    EXPECT_TRUE(progress->Update(1, 2));
  }
  EXPECT_TRUE(owner_.isEnabled());
  SetMainWindow(nullptr);
}

}  // namespace
}  // namespace mosaro::dialogs
