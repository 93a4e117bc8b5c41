/*
 * Keeps a movie view, its three scroll controls and the window title in step with the document and
 * the main window. Bar notifications go to the view the frame holds at that moment, and layout
 * lets the shown bars take their room before the view gets the rest. The main window is looked up
 * at each use and may be absent. Closing the last window goes through the document, which is asked
 * to save first.
 */
#include "views/movie_frame.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMdiSubWindow>

#include "resources/program_resources.h"
#include "views/main_frame.h"
#include "views/stretch_scroll.h"

namespace mosaro::views {
namespace {

// The string's text with each "%ld" replaced in turn by the values.
std::string FillNumbers(std::string text, std::initializer_list<long> values) {
  // With the text " %ld/%ld" and the values 5 and 120 the result is " 5/120". Surplus values are
  // dropped, and surplus markers stay in the text.
  for (long v : values) {
    const std::size_t at = text.find("%ld");
    if (at == std::string::npos) break;
    text.replace(at, 3, std::to_string(v));
  }
  return text;
}

}  // namespace

CWispFrame::CWispFrame(ui::Document* document) : MdiChild(document) {
  CMainFrame* main = CMainFrame::Get();
  decorations_ = !(main && main->AreControlsHidden());
  const auto make = [this](std::uint32_t style) {
    auto* bar = new CStretchScroll();
    bar->Create(this, style, kBarId);
    bar->SetReceiver([this](int message, int code, CStretchScroll&) {
      // The view is looked up at each notification, so a bar can exist before the view does.
      // Without a CWispScrollView the message is dropped.
      if (auto* view = dynamic_cast<CWispScrollView*>(GetView())) view->OnScrollMessage(message, code);
    });
    return bar;
  };
  horizontal_ = make(kHorizontalStyle);
  vertical_ = make(kVerticalStyle);
  size_box_ = make(kSizeBoxStyle);
}

CWispFrame::~CWispFrame() {
  delete vertical_;
  delete horizontal_;
  delete size_box_;
  if (CMainFrame* main = CMainFrame::Get()) main->RemoveMovieWindow(this);
}

CStretchScroll* CWispFrame::GetScrollBar(int which) {
  // Any value other than 0 and 1 gives the size box.
  return which == 0 ? horizontal_ : which == 1 ? vertical_ : size_box_;
}

void CWispFrame::SetDecorations(bool shown) {
  decorations_ = shown;
  for (CStretchScroll* bar : {horizontal_.data(), vertical_.data(), size_box_.data()}) {
    if (bar) bar->setVisible(shown);
  }
  // The view takes the room of the bars that went, or gives it back.
  RecalcLayout();
}

bool CWispFrame::event(QEvent* event) {
  // Placed in the MDI area: the frame joins the Window menu's list.
  if (event->type() == QEvent::ParentChange && !listed_ && SubWindow()) {
    // The flag is set only once a main window has taken the frame, so a later change of parent
    // tries again, and a listed frame is not added twice.
    if (CMainFrame* main = CMainFrame::Get()) {
      main->AddMovieWindow(this);
      listed_ = true;
    }
  }
  return MdiChild::event(event);
}

void CWispFrame::closeEvent(QCloseEvent* event) {
  ui::Document* document = GetDocument();
  bool last = document != nullptr;
  if (document) {
    // One view outside this frame is enough to make this an ordinary close. A document without
    // views counts as last.
    for (ui::View* v : document->Views()) last = last && isAncestorOf(v);
  }
  if (!last) {
    MdiChild::closeEvent(event);
    return;
  }
  if (!document->SaveModified()) {
    event->ignore();
    return;
  }
  // The document closes this window too: a close of it under way does nothing.
  document->OnCloseDocument();
  QWidget::closeEvent(event);
}

void CWispFrame::RecalcLayout() {
  QRect layout = rect();
  for (CStretchScroll* bar : {horizontal_.data(), vertical_.data(), size_box_.data()}) {
    // isVisibleTo also counts bars while the frame itself is still hidden, so a layout before the
    // first show already leaves room for them.
    if (bar && bar->isVisibleTo(this)) bar->SizeParent(layout);
  }
  if (ui::View* view = GetView()) view->setGeometry(layout);
}

void CWispFrame::resizeEvent(QResizeEvent* event) {
  RecalcLayout();
  QWidget::resizeEvent(event);
}

void CWispFrame::OnUpdateFrameTitle() {
  ui::Document* document = GetDocument();
  if (!document) return;
  std::string title = document->Title();
  if (WindowNumber() > 0) title.append(":").append(std::to_string(WindowNumber()));
  const ui::StringTable& strings = ProgramResources().Strings();
  const auto* playback = dynamic_cast<const MoviePlayback*>(document);
  const auto* view = dynamic_cast<const MovieTitleView*>(GetView());
  // Playing is a state of the document, so its other windows show it too.
  if (playback && playback->GetPlayingView()) {
    title += strings.Find(61386).value_or("");
  } else if (view) {
    // Frames count from 0 but the title counts from 1: frame 0 of a 24-frame movie fills in 1 and
    // 24.
    title += FillNumbers(strings.Find(61248).value_or(""),
                         {static_cast<long>(view->TimeToFrame(view->CurrentTime())) + 1,
                          static_cast<long>(view->TimeToFrame(view->MovieLength()))});
  }
  CMainFrame* main = CMainFrame::Get();
  const QString text = QString::fromStdString(title);
  if (windowTitle() != text && !(main && main->AreControlsHidden())) setWindowTitle(text);
  if (main) main->UpdateFrameTitle();
}

}  // namespace mosaro::views
