/*
 * Ties the file browser's view to the MDI window around it and to the main frame. The template
 * factories build document, frame and view, and SetBrowser then joins the last two, so that the
 * view can ask for a new size and the menu commands reach it. Commands are registered in the
 * constructor, before a view exists, so their handlers look up the browser and the main frame at
 * each call and accept null for both. The derived frame hides on close, and its filter on the
 * sub-window swaps the main window's tool bars.
 */
#include "browser/file_browser_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyle>

#include "browser/browser_host.h"
#include "browser/file_browser.h"
#include "browser/playback_window.h"
#include "core/interfaces/command_target.h"
#include "resources/program_resources.h"
#include "views/main_frame.h"
#include "views/system_metrics.h"

namespace mosaro::browser {

namespace {

// First of 100 consecutive command ids; an id minus this value is the index in the file type box,
// so 35103 means index 3.
constexpr int kFileTypeItems = 35100;

// Width of one side of the frame as the widget's style draws it; callers count it twice for a full
// width or height.
int FrameBorder(const QWidget* w) {
  return w->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, w);
}

// The browser's document: it holds nothing and is never modified.
class CFileBrowserDoc final : public ui::Document {
 public:
  bool SaveModified() override { return true; }
};

}  // namespace

CFileBrowserFrame::CFileBrowserFrame(ui::Document* document) : ui::MdiChild(document) { AddCommands(); }

// Links both ways: the frame shows the view, and the view gets the frame and a resize callback.
// The callback captures this frame, so the view must not call it once the frame is gone.
void CFileBrowserFrame::SetBrowser(CFileBrowser* browser) {
  browser_ = browser;
  SetView(browser);
  browser->SetFrame(this);
  browser->request_size = [this](int width, int height) { ResizeForView(width, height); };
}

// The sub-window has a title of its own, so it gets a copy before the main frame rebuilds its
// title. The literal stands in when the string table has no entry.
void CFileBrowserFrame::OnUpdateFrameTitle() {
  setWindowTitle(QString::fromStdString(ProgramResources().Strings().Find(kTitle).value_or("File Browser")));
  if (SubWindow()) SubWindow()->setWindowTitle(windowTitle());
  if (views::CMainFrame* main = views::CMainFrame::Get()) main->UpdateFrameTitle();
}

// An outer size: borders on both sides are counted, with the scroll bar across and the caption
// down. With a border of 4 the height is 196 plus the caption.
QSize CFileBrowserFrame::InitialSize() const {
  const int border = FrameBorder(this);
  return {2 * border + views::kCxVScroll + 172, views::CaptionHeight() + 2 * border + 188};
}

// Adds the decoration to the wanted view size. A 300 x 260 sub-window around a 290 x 230 view has
// 10 x 30 of decoration, so a request for 200 x 180 makes the window 210 x 210.
void CFileBrowserFrame::ResizeForView(int width, int height) {
  QMdiSubWindow* sub = SubWindow();
  if (!sub || !browser_) return;
  // A shown window measures its own decoration; before that the style's
  // frame border and caption stand for it.
  QSize decoration = sub->size() - browser_->size();
  // An empty view counts as unmeasured too; otherwise the whole sub-window would be taken for
  // decoration.
  if (!sub->isVisible() || browser_->size().isEmpty()) {
    const int border = FrameBorder(this);
    decoration = QSize(2 * border, 2 * border + sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub));
  }
  sub->resize(QSize(width, height) + decoration);
  if (views::CMainFrame* main = views::CMainFrame::Get()) main->KeepChildInside(sub);
}

void CFileBrowserFrame::AddCommands() {
  ui::CommandMap& map = Commands();
  // Asks for the status text at each update, so Open and Play follow the current selection and
  // stay disabled for a file without readable video.
  const auto selected_readable = [this] {
    const CFileNameEntry* entry = browser_ ? browser_->GetSelectedEntry() : nullptr;
    return entry && !FileStatusText(entry->path).empty();
  };
  map.On(kOpen, [this](CommandId) {
    if (browser_) browser_->OpenSelected();
  });
  map.OnUpdate(kOpen, [selected_readable](CommandUpdate& u) { u.Enable(selected_readable()); });
  map.On(kPlay, [this](CommandId) {
    const CFileNameEntry* entry = browser_ ? browser_->GetSelectedEntry() : nullptr;
    // Beeps only when a selected file fails to open; without a selection the command does nothing.
    if (entry && !CPlaybackWindow::Open(entry->path, this)) QApplication::beep();
  });
  map.OnUpdate(kPlay, [selected_readable](CommandUpdate& u) { u.Enable(selected_readable()); });
  // Registers one sort command. The choice goes to the main frame rather than straight to this
  // browser.
  const auto sort = [this](CommandId id, int order) {
    Commands().On(id, [order](CommandId) {
      views::CMainFrame* main = views::CMainFrame::Get();
      if (main && main->SelectBrowserSortOrder(order)) return;
    });
    // The order already in force is disabled; without a browser the command stays enabled.
    Commands().OnUpdate(id, [this, order](CommandUpdate& u) { u.Enable(!browser_ || browser_->SortOrder() != order); });
  };
  sort(kSortAlphabetically, kSortAlphabetical);
  sort(kSortByMediaType, kSortMediaType);
  sort(kSortByTime, kSortTimeLastEdited);
  // Registers one of two display modes that act as a pair: the check mark sits on the mode in
  // force, and on neither without a browser.
  const auto display = [this](CommandId id, bool thumbnails) {
    Commands().On(id, [this, thumbnails](CommandId) {
      if (browser_) browser_->SetThumbnailMode(thumbnails);
    });
    Commands().OnUpdate(id, [this, thumbnails](CommandUpdate& u) {
      u.Enable(true);
      u.SetCheck(browser_ && browser_->ThumbnailMode() == thumbnails ? 1 : 0);
    });
  };
  display(kTextOnly, false);
  display(kThumbnails, true);
  map.OnRange(kFileTypeItems, kFileTypeItems + 99, [](CommandId id) {
    views::CMainFrame* main = views::CMainFrame::Get();
    QComboBox* box = main ? main->FileTypeCombo() : nullptr;
    const int index = static_cast<int>(id) - kFileTypeItems;
    // The range is usually longer than the list, so ids past the last item are ignored.
    if (!box || index >= box->count()) return;
    box->setCurrentIndex(index);
    // Qt emits activated only for a choice by the user, so it is emitted here to run the same
    // handlers.
    emit box->activated(index);
  });
  map.OnUpdateRange(kFileTypeItems, kFileTypeItems + 99, [](CommandUpdate& u) { u.Enable(true); });
}

CWispFileBrowserFrame::CWispFileBrowserFrame(ui::Document* document) : CFileBrowserFrame(document) {}

// Takes only the height from the saved rectangle; the width is computed again from the saved
// column count, with at least one column. Without a valid saved place the base size applies.
QSize CWispFileBrowserFrame::InitialSize() const {
  views::CMainFrame* main = views::CMainFrame::Get();
  if (main && main->Layout().browser.Valid()) {
    const QRect saved = main->Layout().browser.Normal();
    const int columns = std::max(1, main->Layout().browser_columns);
    return {views::kCxVScroll + columns * 80 + 2 * FrameBorder(this) + 12, saved.height()};
  }
  return CFileBrowserFrame::InitialSize();
}

void CFileBrowserFrame::PlaceWindow() {
  if (QMdiSubWindow* sub = SubWindow()) sub->resize(InitialSize());
  AdjustSystemMenu();
}

void CFileBrowserFrame::AdjustSystemMenu() {
  QMdiSubWindow* sub = SubWindow();
  QMenu* menu = sub ? sub->systemMenu() : nullptr;
  if (!menu) return;
  // Closing only hides the browser, so its Close item shows no key.
  connect(menu, &QMenu::aboutToShow, this, [menu] {
    const QList<QAction*> items = menu->actions();
    // Searches from the end, since Close is taken to be the last item that is not a separator.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      if (!(*it)->isSeparator()) {
        (*it)->setShortcut(QKeySequence());
        break;
      }
    }
  });
}

// The filter goes in before the window is first shown, so that the first Show event already
// switches the tool bar. The resize comes before the move because the cascade and the final fit
// work on the window's size.
void CWispFileBrowserFrame::PlaceWindow() {
  QMdiSubWindow* sub = SubWindow();
  if (!sub) return;
  sub->installEventFilter(this);
  AdjustSystemMenu();
  views::CMainFrame* main = views::CMainFrame::Get();
  sub->resize(InitialSize());
  if (!main) return;
  // The saved place, else the area's corner or down the cascade from it.
  sub->move(main->Layout().browser.Valid() ? main->Layout().browser.Normal().topLeft()
                                            : main->CascadePosition(sub, QPoint(0, 0)));
  main->KeepChildInside(sub);
}

// Watches without consuming: each event still goes on to the base class.
bool CWispFileBrowserFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == SubWindow()) {
    views::CMainFrame* main = views::CMainFrame::Get();
    switch (event->type()) {
      case QEvent::Show:
        if (main) {
          main->ShowBrowserToolBar();
          main->UpdateFrameTitle();
        }
        break;
      case QEvent::Hide:
        if (main) {
          main->ShowMovieToolBar();
          main->UpdateFrameTitle();
        }
        break;
      case QEvent::WindowActivate:
      case QEvent::FocusIn:
        // The visibility test keeps a late activation or focus event from bringing back the
        // browser's bar while the window is hidden.
        if (main && SubWindow()->isVisible()) main->ShowBrowserToolBar();
        break;
      default:
        break;
    }
  }
  return CFileBrowserFrame::eventFilter(watched, event);
}

void CWispFileBrowserFrame::closeEvent(QCloseEvent* event) {
  // Closing only hides the browser: it keeps its folder and selection.
  event->ignore();
  QMdiSubWindow* sub = SubWindow();
  if (!sub) return;
  QMdiArea* area = sub->mdiArea();
  // Read before hiding, since hiding can change which sub-window is active. Only an active browser
  // hands activation on, so closing an inactive one leaves the user's window alone.
  const bool was_active = area && area->activeSubWindow() == sub;
  sub->hide();
  if (area && was_active) area->activateNextSubWindow();
  if (views::CMainFrame* main = views::CMainFrame::Get()) main->ShowMovieToolBar();
}

// The host is copied into the view factory, so the factories can outlive the caller's copy. The
// view finds its frame through the parent widget; under any other parent it is returned without
// being joined to a frame.
ui::DocTemplate::Factories BrowserDocumentClasses(BrowserHost host) {
  ui::DocTemplate::Factories classes;
  classes.document = [] { return std::make_unique<CFileBrowserDoc>(); };
  classes.frame = [](ui::Document& document, ui::MdiFrame&) -> ui::MdiChild* {
    return new CWispFileBrowserFrame(&document);
  };
  classes.view = [host](ui::Document& document, QWidget* parent) -> ui::View* {
    auto* browser = new CWispFileBrowser(&document, parent, host);
    if (auto* frame = dynamic_cast<CWispFileBrowserFrame*>(parent)) {
      frame->SetBrowser(browser);
    }
    return browser;
  };
  return classes;
}

}  // namespace mosaro::browser
