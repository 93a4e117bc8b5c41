/*
 * Runs documents, child windows and views inside a real main window, using a small movie document
 * type that records what reaches it. A template builds the three for a path, the frame passes
 * commands to the active one, and closing a child may ask about unsaved changes. Tests that close
 * something flush deferred deletions before looking at what is left. Window placement and tool
 * windows are checked on bare widgets.
 */
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"
#include "platform/ui/frames.h"
#include "platform/ui/tests/test_app.h"
#include "platform/ui/window_placement.h"
#include "tests/support/scripted_ui.h"

namespace mosaro::ui {
namespace {

// Refuses a path ending in broken.avi, so a failed open can be tested without a damaged file on
// disk.
class MovieDoc : public Document {
 public:
  MovieDoc() { Commands().On(57603, [this](CommandId) { saves.push_back(PathName()); }); }
  bool OnOpenDocument(const std::string& path) override {
    if (path.ends_with("broken.avi")) return false;
    return Document::OnOpenDocument(path);
  }
  std::vector<std::string> saves;
};

class MovieView : public View {
 public:
  using View::View;
  void OnActivateView(bool activate, View*, View*) override { activations.push_back(activate); }
  void OnUpdate(View*, long hint, void*) override { hints.push_back(hint); }
  std::vector<bool> activations;
  std::vector<long> hints;
};

class TestFrame : public MdiFrame {
 public:
  using CommandTarget::Commands;
};

// The frame is declared before the template that takes its address, so it is built first and
// destroyed last.
struct Fixture {
  // Newlines separate the fields. The leading one leaves the window title empty, and the second
  // field, movie, becomes the title of a document opened without a path.
  Fixture()
      : movies("\nmovie\nmovie Document\nWindows AVI (*.avi)\n.avi;*.AVI\nmovie.Document\nmovie Document",
               {[] { return std::make_unique<MovieDoc>(); },
                [](Document& d, MdiFrame&) { return new MdiChild(&d); },
                [](Document& d, QWidget* parent) { return new MovieView(&d, parent); }},
               &frame) {
    frame.resize(600, 400);
    frame.show();
  }
  // The tests run no event loop of their own, so objects given to deleteLater would linger. A null
  // receiver covers every object with such an event pending.
  static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  TestFrame frame;
  DocTemplate movies;
};

TEST(DocTemplateTest, StringFieldsAndFileMatching) {
  Fixture f;
  EXPECT_EQ(f.movies.GetDocString(DocTemplate::kFilterName), "Windows AVI (*.avi)");
  EXPECT_EQ(f.movies.GetDocString(DocTemplate::kRegFileTypeId), "movie.Document");
  EXPECT_EQ(f.movies.GetDocString(DocTemplate::kWindowTitle), "");
  EXPECT_TRUE(f.movies.MatchDocType("/tmp/a b/clip.avi"));
  EXPECT_TRUE(f.movies.MatchDocType("CLIP.AVI"));
  // Case counts: .avi and .AVI are both listed, .Avi is not.
  EXPECT_FALSE(f.movies.MatchDocType("clip.Avi"));
  EXPECT_FALSE(f.movies.MatchDocType("clip.avi.flc"));
  EXPECT_FALSE(f.movies.MatchDocType("avi"));
}

TEST(DocTemplateTest, OpeningMakesADocumentFrameAndViewInTheMdiArea) {
  Fixture f;
  Document* doc = f.movies.OpenDocumentFile("/movies/walk cycle.avi");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->Title(), "walk cycle.avi");
  ASSERT_EQ(f.frame.Children().size(), 1u);
  MdiChild* child = f.frame.Children()[0];
  EXPECT_EQ(child->windowTitle(), "walk cycle.avi");
  EXPECT_TRUE(child->SubWindow()->isVisible());
  EXPECT_EQ(f.frame.ActiveChild(), child);
  auto* view = dynamic_cast<MovieView*>(f.frame.ActiveView());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->hints, (std::vector<long>{0}));  // the initial update
  EXPECT_EQ(view->activations, (std::vector<bool>{true}));

  // A refused open answers null and leaves just the first document in the template's list.
  EXPECT_FALSE(f.movies.OpenDocumentFile("/movies/broken.avi"));
  EXPECT_EQ(f.movies.Documents().size(), 1u);

  // Opening a second document moves the activation to its view, so the first view's record grows
  // from {true} to {true, false}.
  Document* second = f.movies.OpenDocumentFile("");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Title(), "movie");
  EXPECT_EQ(view->activations, (std::vector<bool>{true, false}));
  doc->UpdateAllViews(nullptr, 3);
  EXPECT_EQ(view->hints, (std::vector<long>{0, 3}));

  f.movies.CloseAllDocuments();
  Fixture::Flush();
  EXPECT_TRUE(f.movies.Documents().empty());
  EXPECT_TRUE(f.frame.Children().empty());
}

TEST(FrameRoutingTest, CommandsGoToTheActiveViewsDocumentThenTheFrame) {
  Fixture f;
  auto* doc = static_cast<MovieDoc*>(f.movies.OpenDocumentFile("/m/a.avi"));
  int frame_runs = 0;
  f.frame.Commands().On(57603, [&](CommandId) { ++frame_runs; });
  f.frame.Commands().On(30125, [&](CommandId) { ++frame_runs; });
  // Document and frame both handle 57603, but the document gets it first and the frame's counter
  // stays at 0. The document has no handler for 30125, which falls through to the frame and makes
  // it 1.
  EXPECT_TRUE(test::g_app->RunCommand(f.frame, 57603));
  EXPECT_TRUE(test::g_app->RunCommand(f.frame, 30125));
  EXPECT_EQ(doc->saves, (std::vector<std::string>{"/m/a.avi"}));
  EXPECT_EQ(frame_runs, 1);
  f.movies.CloseAllDocuments();
  Fixture::Flush();
  EXPECT_TRUE(test::g_app->RunCommand(f.frame, 57603));
  EXPECT_EQ(frame_runs, 2);
}

TEST(FrameTest, ClosingTheLastFrameOfAModifiedDocumentAsks) {
  mosaro::test::ScriptedUi ui;
  ScopedUi scoped(&ui);
  // Built after the scripted answers and so destroyed before them: a question asked during
  // teardown still reaches the script.
  Fixture f;
  Document* doc = f.movies.OpenDocumentFile("/m/a.avi");
  doc->SetModifiedFlag();
  // The answer is queued first because close() asks its question before it returns. Cancel keeps
  // the document in the list.
  ui.Answer(kIdCancel);
  f.frame.Children()[0]->SubWindow()->close();
  Fixture::Flush();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "Save changes to a.avi?");
  ASSERT_EQ(f.movies.Documents().size(), 1u);
  ui.Answer(kIdNo);
  f.frame.Children()[0]->SubWindow()->close();
  Fixture::Flush();
  EXPECT_TRUE(f.movies.Documents().empty());
}

TEST(PlacementTest, RecordsAndRestoresHowAWindowIsShown) {
  QWidget w;
  w.setGeometry(40, 50, 200, 100);
  w.show();
  WindowPlacement p = GetWindowPlacement(&w);
  EXPECT_EQ(p.show_command, kSwShowNormal);
  EXPECT_EQ(p.normal, QRect(40, 50, 200, 100));

  QWidget other;
  // The rectangle is the unmaximized one, which has to come back unchanged while the window is
  // maximized.
  SetWindowPlacement(&other, {kSwShowMaximized, QRect(10, 20, 150, 90)});
  EXPECT_TRUE(other.isMaximized());
  EXPECT_EQ(GetWindowPlacement(&other).show_command, kSwShowMaximized);
  EXPECT_EQ(GetWindowPlacement(&other).normal, QRect(10, 20, 150, 90));
  SetWindowPlacement(&other, {kSwHide, QRect(10, 20, 150, 90)});
  EXPECT_EQ(GetWindowPlacement(&other).show_command, kSwHide);
}

TEST(ToolWindowTest, OwnedPaletteStaysWithItsOwnerWithoutTakingTheFocus) {
  QWidget owner;
  // No delete is needed, since the owner becomes its parent and destroys it.
  auto* palette = new QWidget;
  MakeToolWindow(palette, &owner, ToolWindowKind::kPalette);
  EXPECT_EQ(palette->parentWidget(), &owner);
  EXPECT_TRUE(palette->isWindow());
  EXPECT_TRUE(palette->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(palette->testAttribute(Qt::WA_ShowWithoutActivating));
  auto* props = new QWidget;
  MakeToolWindow(props, &owner, ToolWindowKind::kCaptioned);
  EXPECT_FALSE(props->windowFlags() & Qt::FramelessWindowHint);
}

}  // namespace
}  // namespace mosaro::ui
