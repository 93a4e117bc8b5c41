/*
 * Runs the whole program inside a test and works it as a user would, with menu commands, keys,
 * mouse events and answers to dialogs. Start and Shutdown are the two halves of its life; the
 * constructor, the destructor and Restart are built from them. The input helpers run Settle after
 * their events, so that queued work is done before a test looks at the outcome. Answers to dialogs
 * must be queued before the command that opens them, because that command does not return while
 * the dialog is up.
 */
#include "tests/journeys/journey.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include "app/app_frame.h"
#include "app/movie_doc.h"
#include "app/qt_application.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/time_edit.h"
#include "platform/movie/sample_source.h"
#include "platform/ui/command_items.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

// Qt refers to argc and argv for as long as its application object lives, so they are static;
// Restart uses them again.
int qt_argc = 1;
char qt_name[] = "mosaro";
char* qt_argv[] = {qt_name, nullptr};

// Searches depth first, a submenu's contents before the action that opens it, and gives null when
// no item has the id.
QAction* FindItem(const QList<QAction*>& actions, CommandId id) {
  for (QAction* action : actions) {
    if (QMenu* menu = action->menu()) {
      if (QAction* found = FindItem(menu->actions(), id)) return found;
    }
    if (ui::CommandIdOf(action) == id) return action;
  }
  return nullptr;
}

// The menu that holds the action (its update runs when it opens).
QMenu* MenuOf(const QList<QAction*>& actions, QAction* item) {
  for (QAction* action : actions) {
    if (QMenu* menu = action->menu()) {
      // The direct holder is wanted, not the top-level menu, because its aboutToShow updates the
      // item.
      if (menu->actions().contains(item)) return menu;
      if (QMenu* inner = MenuOf(menu->actions(), item)) return inner;
    }
  }
  return nullptr;
}

}  // namespace

// The Qt application is built from *app_, so app_ has to exist first.
Journey::Journey()
    : app_(std::make_unique<CWispApp>()), qt_(std::make_unique<CWispQtApplication>(qt_argc, qt_argv, *app_)) {
  Start();
}

void Journey::Start() {
  // Undo history spilled to the disk stays in this journey's folder.
  movie::SetSpillDirectory(config_.Path() / "cache");
  StartupEnvironment environment = ProgramStartupEnvironment(
      *app_, config_ / "", std::filesystem::path(MOSARO_BINARY_DIR) / "app" / "mosaro");
  started_ = app_->InitInstance(environment);
  // The failure is recorded without stopping, so the lines below must cope with a missing main
  // frame.
  if (!started_) ADD_FAILURE() << "the program did not start";
  if (QWidget* window = app_->GetMainFrame() ? app_->GetMainFrame()->Window() : nullptr) {
    window->activateWindow();
  }
  Settle();
}

// The order matters: the window closes and its deferred deletions run while the Qt application
// still exists, which goes last. app_ itself stays until Restart or the destructor replaces or
// frees it.
void Journey::Shutdown() {
  if (app_->GetMainFrame() && app_->GetMainFrame()->Window()) {
    // Whatever the journey left open closes without asking.
    for (const auto& doc_template : app_->Templates()) {
      for (ui::Document* document : doc_template->Documents()) document->SetModifiedFlag(false);
    }
    app_->GetMainFrame()->Window()->close();
    Settle();
  }
  app_->ExitInstance();
  qt_.reset();
}

// The callback runs between two lives of the program, when there is no Qt application, so it must
// not use widgets.
void Journey::Restart(const std::function<void()>& while_stopped) {
  Shutdown();
  if (while_stopped) while_stopped();
  app_ = std::make_unique<CWispApp>();
  qt_ = std::make_unique<CWispQtApplication>(qt_argc, qt_argv, *app_);
  Start();
}

Journey::~Journey() { Shutdown(); }

views::CMainFrame& Journey::MainFrame() { return *views::CMainFrame::Get(); }

std::string Journey::MakeFile(const std::string& name, const std::string& command) {
  const std::string path = files_ / name;
  std::string text = command;
  // The search resumes behind the inserted path, so braces within the path are not replaced again.
  // The path is put in single quotes and must hold none itself.
  for (std::size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}", at + path.size())) {
    text.replace(at, 2, "'" + path + "'");
  }
  RunTool(text);
  return path;
}

// Handling one event may post another, hence several rounds; a longer chain stays pending.
// Deferred deletions are sent explicitly because processEvents alone does not deliver them here.
void Journey::Settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void Journey::ClickOnView(views::CFrameView* view, QPoint image) {
  const QPoint at = view->ImageToClient(image);
  QMouseEvent move(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(view, &move);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
  Settle();
}

CMovieDoc* Journey::OpenThroughFileMenu(const std::string& path) {
  // Queued first, since the file dialog asks for its answer while the menu command runs.
  ui_.file_answers.push_back(FileDialogAnswer{path, 0});
  CMovieDoc* before = ActiveDocument();
  if (!PickMenuItem(57601)) return nullptr;
  Settle();
  CMovieDoc* after = ActiveDocument();
  // Only a change of the active document counts as opening; if the same one is still active, the
  // result is null.
  return after != before ? after : nullptr;
}

std::string Journey::MakeTestPattern(const std::string& name, const std::string& size, int frames) {
  // At 10 frames a second, 12 frames last 1.2 seconds. Raw bgr24 video keeps the pixels free of
  // compression loss.
  return MakeFile(name, "ffmpeg -v error -f lavfi -i testsrc=size=" + size + ":rate=10 -frames:v " +
                            std::to_string(frames) + " -c:v rawvideo -pix_fmt bgr24 {}");
}

CMovieDoc* Journey::OpenTestPattern(const std::string& name, const std::string& size, int frames) {
  const std::string path = MakeTestPattern(name, size, frames);
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  return OpenThroughFileMenu(path);
}

// False means either disabled or not in the menus; callers that must tell these apart look the
// item up themselves.
bool Journey::IsMenuItemEnabled(CommandId id) {
  QAction* item = FindItem(MainFrame().menuBar()->actions(), id);
  if (!item) return false;
  if (QMenu* menu = MenuOf(MainFrame().menuBar()->actions(), item)) emit menu->aboutToShow();
  // The update may build the menu anew (the Window menu's list of windows):
  // the item is looked up again.
  item = FindItem(MainFrame().menuBar()->actions(), id);
  return item && item->isEnabled();
}

std::string Journey::MenuItemText(CommandId id) {
  // A disabled item still gives its text; only a missing one gives an empty string.
  if (!IsMenuItemEnabled(id) && !FindItem(MainFrame().menuBar()->actions(), id)) return {};
  return FindItem(MainFrame().menuBar()->actions(), id)->text().toStdString();
}

bool Journey::IsMenuItemChecked(CommandId id) {
  // Called for the menu update alone; a disabled item may still be checked.
  IsMenuItemEnabled(id);
  QAction* item = FindItem(MainFrame().menuBar()->actions(), id);
  return item && item->isChecked();
}

// Leaves the right button down and the menu open, for ChooseContextMenuItem to finish. The text
// must match exactly, and null means no menu or no such item.
QAction* Journey::ContextMenuItem(QWidget* widget, QPoint at, const std::string& text) {
  QTest::mousePress(widget, Qt::RightButton, Qt::NoModifier, at);
  Settle();
  auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!popup) return nullptr;
  for (QAction* action : popup->actions()) {
    if (action->text().toStdString() == text) return action;
  }
  return nullptr;
}

void Journey::ChooseContextMenuItem(QWidget* widget, QPoint at, QAction* item) {
  if (QWidget* popup = QApplication::activePopupWidget()) popup->hide();
  QTest::mouseRelease(widget, Qt::RightButton, Qt::NoModifier, at);
  // Triggered before Settle, whose deferred deletions could take the action away with its menu.
  // The item must not be null.
  item->trigger();
  Settle();
}

bool Journey::PickMenuItem(CommandId id) {
  if (!IsMenuItemEnabled(id)) return false;
  // Looked up afresh because the check above may have rebuilt the menu.
  FindItem(MainFrame().menuBar()->actions(), id)->trigger();
  Settle();
  return true;
}

void Journey::PressKey(int key, Qt::KeyboardModifiers modifiers) {
  QWidget* target = ActiveView();
  if (!target) target = &MainFrame();
  // Keys reach the accelerators of the active window only.
  MainFrame().activateWindow();
  if (!QTest::qWaitForWindowActive(&MainFrame())) ADD_FAILURE() << "the main window is not active";
  QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  Settle();
}

void Journey::DragOnView(views::CFrameView* view, QPoint from, QPoint to) {
  const QPoint a = view->ImageToClient(from), b = view->ImageToClient(to);
  QMouseEvent hover(QEvent::MouseMove, QPointF(a), view->mapToGlobal(QPointF(a)), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(view, &hover);
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, a);
  // Multiplying before dividing keeps rounding from adding up: from x 20 to 70 the moves go to 25,
  // 30 and so on to exactly 70.
  for (int i = 1; i <= 10; ++i) QTest::mouseMove(view, a + (b - a) * i / 10);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, b);
  Settle();
}

void Journey::DragHoldingButton(views::CFrameView* view, QPoint from, QPoint to, int steps,
                                Qt::KeyboardModifiers modifiers) {
  const QPoint a = view->ImageToClient(from), b = view->ImageToClient(to);
  QMouseEvent hover(QEvent::MouseMove, QPointF(a), view->mapToGlobal(QPointF(a)), Qt::NoButton, Qt::NoButton,
                    modifiers);
  QCoreApplication::sendEvent(view, &hover);
  QTest::mousePress(view, Qt::LeftButton, modifiers, a);
  for (int i = 1; i <= steps; ++i) {
    const QPoint at = a + (b - a) * i / steps;
    // QTest::mouseMove takes no button or modifiers, so the move is built by hand: no button
    // changed, but the left one is held.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                     modifiers);
    QCoreApplication::sendEvent(view, &move);
  }
  QTest::mouseRelease(view, Qt::LeftButton, modifiers, b);
  Settle();
}

void Journey::AnswerNextDialog(std::function<void(QDialog&)> answer) {
  dialog_answered_ = false;
  // Polls from within the dialog's own event loop. As a child of the Qt application, a timer that
  // never met a dialog goes at shutdown; until then it waits for the next one.
  auto* timer = new QTimer(qt_.get());
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [this, timer, answer = std::move(answer)] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    // Stopped before the answer runs, as the answer may process events and the same timer would
    // then fire again.
    timer->stop();
    timer->deleteLater();
    dialog_answered_ = true;
    answer(*dialog);
  });
  timer->start();
}

views::CFrameView* Journey::ActiveView() { return dynamic_cast<views::CFrameView*>(MainFrame().ActiveView()); }

CMovieDoc* Journey::ActiveDocument() {
  views::CFrameView* view = ActiveView();
  return view ? dynamic_cast<CMovieDoc*>(view->GetDocument()) : nullptr;
}

std::string Journey::ActiveTitle() {
  ui::MdiChild* child = MainFrame().ActiveChild();
  return child ? child->windowTitle().toStdString() : std::string();
}

// Gives -1 when no frame view is active.
int Journey::ActiveFrame() {
  views::CFrameView* view = ActiveView();
  return view ? view->TimeToFrame(view->GetTime()) : -1;
}

// Gives a null image when there is no document, engine, picture or read access.
QImage Journey::FrameOf(int frame) {
  CMovieDoc* document = ActiveDocument();
  if (!document || !document->GetEngine()) return {};
  IEditEngine* engine = document->GetEngine();
  ComPtr<IPict> picture(engine->GetTimeEdit()->GetFrameAt(engine->FrameToTime(frame)));
  if (!picture) return {};
  // Declared after the picture, so it is released before it.
  ComPtr<IPictAccess> access;
  if (Failed(picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out()))) return {};
  QImage image(picture->GetWidth(), picture->GetHeight(), QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y) {
    access->ReadRun(image.scanLine(y), 0, y, image.width());
  }
  return image;
}

std::vector<QImage> Journey::FramesOfFile(const std::string& path, int width, int height) {
  const std::string bytes = RunTool("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgba -");
  std::vector<QImage> frames;
  // A 64x48 frame takes 64 * 48 * 4 = 12288 bytes. The size given must be the file's own, or the
  // stream is cut in the wrong places.
  const std::size_t size = static_cast<std::size_t>(width) * height * 4;
  // An incomplete frame at the end is dropped, and empty output gives no frames.
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
      std::memcpy(image.scanLine(y), bytes.data() + at + static_cast<std::size_t>(y) * width * 4,
                  static_cast<std::size_t>(width) * 4);
    }
    frames.push_back(image);
  }
  return frames;
}

}  // namespace mosaro::test
