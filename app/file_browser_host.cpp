/*
 * Connects the file browser to the application through a set of callbacks, and opens the browser's
 * window on request or at start-up. The callbacks query the application when called, so the
 * browser sees the current documents and folder. They capture it by reference, and it must outlive
 * them.
 */
#include "app/file_browser_host.h"

#include <QMdiSubWindow>

#include "app/wisp_app.h"
#include "browser/browser_host.h"
#include "browser/file_browser_frame.h"
#include "core/exceptions.h"
#include "platform/ui/document.h"
#include "platform/ui/frames.h"
#include "views/main_frame.h"

namespace mosaro {

namespace {

// The browser's template is the application's last one.
ui::DocTemplate* BrowserTemplate(CWispApp& app) {
  // Depends on the order of registration: a template added after the browser's would be opened in
  // its place.
  return app.Templates().empty() ? nullptr : app.Templates().back().get();
}

}  // namespace

ui::DocTemplate::Factories FileBrowserClasses(CWispApp& app) {
  browser::BrowserHost host;
  host.open_file = [&app](const std::string& path) { return app.OpenDocumentFile(path) != nullptr; };
  host.open_file_at = [&app](const std::string& path, QPoint at) { return app.OpenFileAt(path, at); };
  host.open_paths = [&app] {
    std::vector<std::string> paths;
    for (const auto& doc_template : app.Templates()) {
      for (ui::Document* document : doc_template->Documents()) paths.push_back(document->PathName());
    }
    return paths;
  };
  host.thumbnails = [&app] { return app.GetHost()->GetThumbnailCache(); };
  host.start_folder = [&app] { return app.StartFolder(); };
  return browser::BrowserDocumentClasses(std::move(host));
}

void OpenFileBrowser(CWispApp& app) {
  views::CMainFrame* main = views::CMainFrame::Get();
  // Keeps the browser to one window per main frame; a second request does nothing.
  if (main && main->GetFileBrowser()) return;
  if (ui::DocTemplate* doc_template = BrowserTemplate(app)) doc_template->OpenDocumentFile({}, true);
}

void ReopenFileBrowser(CWispApp& app) {
  views::CMainFrame* main = views::CMainFrame::Get();
  if (!main || main->Layout().browser_visible != 1 || !main->Layout().browser.Valid()) return;
  OpenFileBrowser(app);
}

bool CWispApp::OpenFileAt(const std::string& path, QPoint at) {
  ui::Document* document = OpenDocumentFile(path);
  if (!document) return false;
  views::CMainFrame* main = views::CMainFrame::Get();
  ui::MdiChild* frame = main ? main->ActiveChild() : nullptr;
  // The window is moved only if the active child really shows this document; otherwise the file
  // stays open where it is and the result is still true.
  if (QMdiSubWindow* sub = frame && frame->GetDocument() == document ? frame->SubWindow() : nullptr) {
    // The point arrives in main frame coordinates, while move() expects those of the window's
    // parent. Half the size is then taken off to centre the window: a mapped point of (300, 200)
    // and a 200 by 100 window give a top left of (200, 150).
    const QPoint in_area = sub->parentWidget()->mapFrom(main, at);
    sub->move(in_area - QPoint(sub->width() / 2, sub->height() / 2));
  }
  return true;
}

}  // namespace mosaro
