// The movie view over doubles of its document and application: what it
// hands its editor of the pen.

#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "platform/tablet/tablet_context.h"
#include "platform/ui/document.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_editor.h"
#include "tests/support/recording_time_edit.h"
#include "tests/support/scripted_ui.h"
#include "core/exceptions.h"
#include "core/ui_services.h"
#include "views/frame_view.h"

namespace mosaro::test {
namespace {

using views::CFrameView;

// A tablet whose packets the test queues: raw pressure on an axis 0..1000.
class QueuedPen final : public tablet::TabletDriver {
 public:
  // Holds a reference, so the test can still fill the queue after the driver has been moved into
  // its TabletContext.
  explicit QueuedPen(std::deque<std::uint16_t>& packets) : packets_(packets) {}
  bool Installed() override { return true; }
  bool OpenContext(QObject*) override { return true; }
  void CloseContext() override {}
  tablet::PressureAxis Axis() override { return {0, 1000}; }
  bool SetQueueSize(int) override { return true; }
  int QueueSize() override { return 2; }
  std::optional<std::uint16_t> TakePacket() override {
    if (packets_.empty()) return std::nullopt;
    const std::uint16_t raw = packets_.front();
    packets_.pop_front();
    return raw;
  }

 private:
  std::deque<std::uint16_t>& packets_;
};

// Application double that remembers the active view and supplies the editor and tablet; a null
// tablet stands for a machine without one.
class App final : public views::FrameViewApp {
 public:
  IMovieViewSite* GetActiveMovieView() const override { return active; }
  void SetActiveMovieView(IMovieViewSite* view) override { active = view; }
  // Share and Detach hand the caller a reference of its own to release, while `editor` keeps the
  // one it holds.
  IEditor* GetCurrentEditor() override { return ComPtr<IEditor>::Share(editor.get()).Detach(); }
  tablet::TabletContext* GetTablet() override { return tablet.get(); }
  // No variable is ever found, so the view runs on its own fallback values.
  std::int32_t GetDialogVariable(std::string_view, std::int32_t fallback) override { return fallback; }

  IMovieViewSite* active = nullptr;
  ComPtr<RecordingEditor> editor{NewComObject<RecordingEditor>()};
  std::unique_ptr<tablet::TabletContext> tablet;
};

// Document double with a fixed 16 x 12 frame; `movie` is public so that a test can replace it
// before the view is made.
class Document final : public ui::Document, public views::FrameViewDocument {
 public:
  explicit Document(App& app) : app_(app) {}
  IMovieDocument* GetMovieInterface() override { return movie.get(); }
  FrameSize GetFrameSize() const override { return {16, 12}; }
  void SetViewedTimes() override {}
  views::FrameViewApp& GetViewApp() override { return app_; }
  void StopPlayback() override {}

  ComPtr<RecordingMovieDocument> movie{NewComObject<RecordingMovieDocument>("movie.avi", "", false)};

 private:
  App& app_;
};

TEST(FrameViewPen, ThePressureIsOneWithoutATabletAndThePensWithOne) {
  for (const bool with_tablet : {false, true}) {
    SCOPED_TRACE(with_tablet);
    App app;
    std::deque<std::uint16_t> packets;
    if (with_tablet) {
      app.tablet = std::make_unique<tablet::TabletContext>(std::make_unique<QueuedPen>(packets));
      ASSERT_NE(app.tablet->Open(nullptr), 0);
    }
    Document document(app);
    CFrameView view(&document, nullptr);
    // Activation is what gives the view its editor, so it has to come before the button and move
    // calls.
    view.OnActivateView(true, &view, nullptr);
    ASSERT_EQ(view.GetEditor(), app.editor.get());
    // Filled only after the tablet is open and the view active, so the button press takes the
    // first packet. On the 0..1000 axis, 250 becomes 0.25 and 500 becomes 0.5. Without a tablet
    // the same queue goes unread and the pressure stays 1.
    packets = {250, 500};
    view.OnButtonDown({1, 1}, kKeyLeftButton, 0);
    view.OnMouseMoveAt({2, 2}, kKeyLeftButton);
    // No packet waits: the last pressure stays in use.
    view.OnMouseMoveAt({3, 3}, kKeyLeftButton);
    const std::vector<std::string> expected =
        with_tablet ? std::vector<std::string>{"down 1,1 k1 d0 p0.25", "move 2,2 k1 p0.5", "move 3,3 k1 p0.5"}
                    : std::vector<std::string>{"down 1,1 k1 d0 p1", "move 2,2 k1 p1", "move 3,3 k1 p1"};
    // Calls are fetched by kind, downs before moves, so this compares the order within each kind
    // but not between the two.
    std::vector<std::string> got = app.editor->Calls("down");
    for (const std::string& m : app.editor->Calls("move")) got.push_back(m);
    EXPECT_EQ(got, expected);
    view.OnActivateView(false, nullptr, &view);
    // Deactivating the view must end the editor's work, and nothing may be called after that.
    EXPECT_EQ(app.editor->calls.back(), "end 1");
  }
}

// A frame reader that cannot read.
class BrokenFrames final : public RecordingTimeEdit {
 public:
  // Throws on every read, so each attempt to fetch the frame takes the view's failure path.
  IPict* GetFrameInto(double, IPict*) override { throw CFileException(CFileException::kGeneric); }
};

TEST(FrameViewDisplay, AFrameThatCannotBeReadShowsGreyAndIsReportedOncePerTime) {
  ScriptedUi ui;
  ScopedUi scoped(&ui);
  App app;
  Document document(app);
  document.movie = ComPtr<RecordingMovieDocument>(NewComObject<RecordingMovieDocument>("movie.avi"));
  ComPtr<BrokenFrames> broken(NewComObject<BrokenFrames>());
  // The failing reader is in place before the view exists, so no good frame can be shown first.
  document.movie->engine->time_edit = broken.get();
  CFrameView view(&document, nullptr);
  view.resize(80, 60);
  view.OnInitialUpdate();
  const QPoint inside = view.ImageToClient({1, 1});
  QImage shown = view.RenderShown();
  // Grey at a point inside the image shows that the failed frame was painted over and the
  // exception did not escape.
  EXPECT_EQ(shown.pixel(inside), qRgb(128, 128, 128));
  EXPECT_EQ(ui.shown.size(), 1u);
  view.RenderShown();
  view.RenderShown();
  EXPECT_EQ(ui.shown.size(), 1u) << "repaints at the same time stay silent";
  // Moving to another time allows a new report; the count is cumulative, so 2 means one message
  // for each time.
  view.SetTime(0.1);
  view.RenderShown();
  EXPECT_EQ(ui.shown.size(), 2u) << "another time is reported again";
  // Detaches the reader from the engine while both still exist: `broken` is declared after
  // `document` and so is destroyed before it.
  document.movie->engine->time_edit = nullptr;
}

}  // namespace
}  // namespace mosaro::test
