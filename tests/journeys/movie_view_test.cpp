// The movie view: a second window of a movie, the first click into it, a
// stroke reaching the tool's editor, and the view scrolling under a drag.

#include <QDialog>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>
#include <fstream>
#include <iterator>

#include "actions/setting_commands.h"
#include "app/movie_doc.h"
#include "core/interfaces/named_object_registry.h"
#include "tests/journeys/journey.h"
#include "tests/support/recording_editor.h"
#include "tests/support/recording_shaper.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

constexpr CommandId kNewWindow = 57648;
constexpr CommandId kZoom8x = 30037;

class MovieView : public Journey {
 protected:
  MovieView() {
    // A drawing tool whose editor records what reaches it.
    ComPtr<RecordingShaper> tool(NewComObject<RecordingShaper>("Test Tool", nullptr, script));
    script->create_editor = [this](const char*) -> IEditor* {
      editor = ComPtr<RecordingEditor>(NewComObject<RecordingEditor>());
      return ComPtr<IEditor>::Share(editor.get()).Detach();
    };
    App().GetHost()->GetShaperRegistry()->Register(static_cast<IShaperInfo*>(tool.get()));
    ChangeShaper(App().GetHost(), "Test Tool");
    App().Executor().HistoryLog().Open(log);
  }
  // The program may ask for an editor while it shuts down, after this
  // fixture's members are gone: from here on the tool makes none.
  ~MovieView() override { script->create_editor = nullptr; }
  int TimeChangesLogged() {
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int count = 0;
    for (std::size_t at = text.find("Changing current time"); at != std::string::npos;
         at = text.find("Changing current time", at + 1)) {
      ++count;
    }
    return count;
  }
  void Click(views::CFrameView* view, QPoint at) {
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    Settle();
  }

  std::shared_ptr<ShaperScript> script = std::make_shared<ShaperScript>();
  ComPtr<RecordingEditor> editor;
  std::string log = Files() / "history.log";
};

TEST_F(MovieView, ASecondWindowKeepsItsOwnTimeAndTheFirstClickIntoAnotherViewOnlyActivatesIt) {
  CMovieDoc* document = OpenTestPattern("small.avi");
  ASSERT_NE(document, nullptr);
  views::CFrameView* first = ActiveView();
  ASSERT_TRUE(PickMenuItem(kNewWindow));
  views::CFrameView* second = ActiveView();
  ASSERT_NE(second, first);
  ASSERT_EQ(document->GetViewAt(1), second);
  EXPECT_EQ(second->GetTime(), first->GetTime());

  // Into the first window: activated, the click goes nowhere.
  ASSERT_TRUE(editor);
  Click(first, {10, 10});
  ASSERT_EQ(ActiveView(), first);
  EXPECT_TRUE(editor->Calls("down").empty());
  PressKey(Qt::Key_Right);
  EXPECT_EQ(ActiveFrame(), 1);
  EXPECT_EQ(second->TimeToFrame(second->GetTime()), 0);

  // Into the second, at its own time: the document follows by one action 5.
  const int before = TimeChangesLogged();
  Click(second, {10, 10});
  ASSERT_EQ(ActiveView(), second);
  EXPECT_EQ(TimeChangesLogged(), before + 1);
  EXPECT_EQ(document->GetEngine()->TimeToFrame(document->GetEngine()->GetCurrentTime()), 0);
  EXPECT_TRUE(editor->Calls("down").empty());
  EXPECT_EQ(second->GetEditor(), editor.get());
  EXPECT_EQ(first->GetEditor(), nullptr);
  // A zoom changes this window only.
  ASSERT_TRUE(PickMenuItem(kZoom8x));
  EXPECT_EQ(second->GetZoom(), 3);
  EXPECT_EQ(first->GetZoom(), 0);
}

TEST_F(MovieView, AStrokeReachesTheEditorInOrderAndADragPastTheEdgeScrolls) {
  ASSERT_NE(OpenTestPattern("small.avi"), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_TRUE(editor);
  ASSERT_TRUE(PickMenuItem(kZoom8x));  // 512 x 384: larger than the window
  editor->on_down = [&] { editor->view->SetCapture(true, true); };
  editor->on_up = [&] { editor->view->SetCapture(false, false); };
  // The pointer comes over the view, then presses.
  QMouseEvent hover(QEvent::MouseMove, QPointF(20, 20), view->mapToGlobal(QPointF(20, 20)), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &hover);
  ASSERT_EQ(MainFrame().ActivationViewWindow(), view);
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  for (int i = 1; i <= 50; ++i) QTest::mouseMove(view, QPoint(20 + i, 20 + i / 2));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(70, 45));
  Settle();
  const std::vector<std::string>& calls = editor->calls;
  const auto down = std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("down ", 0) == 0; });
  ASSERT_NE(down, calls.end());
  const QPoint s = view->GetScrollPosition();
  std::vector<std::string> moves;
  for (auto it = down + 1; it != calls.end() && it->rfind("up ", 0) != 0; ++it) {
    if (it->rfind("move ", 0) == 0) moves.push_back(*it);
  }
  ASSERT_EQ(moves.size(), 50u);
  for (int i = 1; i <= 50; ++i) {
    EXPECT_EQ(moves[static_cast<std::size_t>(i - 1)].rfind(
                  "move " + std::to_string(20 + i + s.x()) + "," + std::to_string(20 + i / 2 + s.y()) + " ", 0),
              0u)
        << i;
  }
  ASSERT_EQ(editor->Calls("up").size(), 1u);
  EXPECT_FALSE(view->IsCaptured());

  // A drag held past the right edge scrolls every 100 ms.
  editor->on_up = nullptr;
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  ASSERT_TRUE(view->IsCaptured());
  const int start = view->GetScrollPosition().x();
  QCursor::setPos(view->mapToGlobal(QPoint(view->width() + 5, 20)));
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 450) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const int moved = view->GetScrollPosition().x() - start;
  // step(6) = 2 pixels a tick, about four ticks.
  EXPECT_GE(moved, 2 * 3);
  EXPECT_LE(moved, 2 * 5);
  EXPECT_EQ(moved % 2, 0);
  editor->view->SetCapture(false, false);
}

}  // namespace
}  // namespace mosaro::test
