#pragma once
// The file browser's MDI child frame: its title (61236), its first size, the
// commands of the browser's popup menu (sort, display, open, play). The
// CWispFileBrowserFrame made by the browser's document template restores the
// saved placement, hides instead of closing, and switches the main window
// between its movie and browser tool bars as the browser comes and goes.

#include "platform/ui/doc_template.h"
#include "platform/ui/frames.h"

namespace mosaro::browser {

class CFileBrowser;
struct BrowserHost;

class CFileBrowserFrame : public ui::MdiChild {
 public:
  static constexpr int kTitle = 61236;
  static constexpr int kPlay = 234;
  static constexpr int kOpen = 235;
  static constexpr int kSortAlphabetically = 32846;
  static constexpr int kSortByMediaType = 32844;
  static constexpr int kSortByTime = 32845;
  static constexpr int kTextOnly = 32847;
  static constexpr int kThumbnails = 32864;

  explicit CFileBrowserFrame(ui::Document* document);

  CFileBrowser* Browser() const { return browser_; }
  void SetBrowser(CFileBrowser* browser);
  void OnUpdateFrameTitle() override;
  // The frame's first size (outer, pixels).
  virtual QSize InitialSize() const;
  // Resizes the window holding the frame so that the view gets that client
  // size.
  void ResizeForView(int width, int height);
  // Sizes (and, where saved, places) the frame's window before it is first
  // shown.
  virtual void PlaceWindow();
  // The sub-window's system menu, adjusted each time it opens.
  void AdjustSystemMenu();

 protected:
  void AddCommands();

  CFileBrowser* browser_ = nullptr;
};

class CWispFileBrowserFrame : public CFileBrowserFrame {
 public:
  explicit CWispFileBrowserFrame(ui::Document* document);

  QSize InitialSize() const override;
  // Where the main window saved it, else at the first size.
  void PlaceWindow() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The document, frame and view of the browser's template.
ui::DocTemplate::Factories BrowserDocumentClasses(BrowserHost host);

}  // namespace mosaro::browser
