#pragma once
// CMainFrame: the program's main window, an MDI frame with the main menu and
// accelerators (resource 30), the movie and file-browser tool bars (one
// shown at a time), the status bar, the MDI client, the four floating
// panels, the time bar and the list of open movie windows shown in the
// Window menu. It restores its layout from the profile when it is built and
// saves it when it closes (window_layout.h).
//
// Windows of later tiers (panels, time bar, progress window, file browser)
// are made through the hooks of MainFrameParts; a hook left empty makes
// nothing, and the frame works without that window.
//
// Window menu: each time it opens, the items the frame added before go, and
// when movie windows are open a separator and one item per window follow,
// with command ids 35300 + i and the text "&1 title" .. "&9 title", then
// "1&0 title", "1&1 title" ... (at most 260 characters); windows destroyed
// meanwhile are dropped first, and the active one is checked.
//
// Player progress (OnPlayerProgress): a report of another kind answers 0.
// Otherwise the answer becomes "go on", and: done 0 with a total below 3
// opens nothing and answers 0; done 0 otherwise opens a progress window
// (a failure to open one answers 0), keeps it in the report and updates it;
// a later report without a window cancels, unless its total is below 3
// (such a short operation never had a window to cancel from); done beyond
// the total closes the window; any other report updates the window, which
// goes when it was cancelled. The window's answer becomes the report's.

#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/interfaces/player_progress.h"
#include "platform/ui/frames.h"
#include "views/window_layout.h"

class QComboBox;
class QMenu;

namespace mosaro {
class Profile;
}

namespace mosaro::views {

class CMainFrame;
class FileBrowserLink;
class WispStatBar;
class WispToolBar;

struct MainFrameParts {
  // Creates the panel at `position` (unset: anywhere); the panel stores
  // itself with CMainFrame::SetPanel. False fails the frame's creation.
  std::function<bool(CMainFrame& frame, PanelIndex panel, QPoint position)> create_panel;
  // The time bar, created disabled; null fails the frame's creation.
  std::function<QWidget*(CMainFrame& frame)> create_time_bar;
  // A progress window over `parent`; may throw.
  std::function<std::unique_ptr<IProgressWindow>(QWidget* parent)> open_progress;
  // Opens the file browser (it registers with SetFileBrowser).
  std::function<void(CMainFrame& frame)> create_browser;
  // Run at close after the layout is saved: the environment settings, the
  // workspace and the help driver's end.
  std::function<void(CMainFrame& frame)> on_close;
  // Puts the panels' swatch rows and recent inks into the layout being saved.
  std::function<void(FrameLayout& layout)> save_panel_lists;
  // The thumbnail cache's memory and file use.
  std::function<std::pair<std::uint32_t, std::int32_t>()> thumbnail_use;
};

class CMainFrame : public ui::MdiFrame {
 public:
  static constexpr int kMainMenu = 30;
  static constexpr CommandId kFirstWindowItem = 35300;
  static constexpr CommandId kFirstFileType = 35100;
  static constexpr int kFileTypeCombo = 233;
  static constexpr int kSortCombo = 232;

  // Builds the members and restores the layout from `profile` (which must
  // outlive the frame).
  explicit CMainFrame(Profile& profile, MainFrameParts parts = {});
  ~CMainFrame() override;

  // The program's main frame, or null.
  static CMainFrame* Get();

  // Creates the bars, the time bar and the panels; false when one fails.
  bool Create();
  // The first show: the stored placement, or the default rectangle, then the
  // default places of the panels and property windows; `show_command` is
  // used without a stored placement.
  void InitialShowWindow(int show_command);

  WispStatBar* GetStatusBarMember() const { return status_bar_; }
  WispToolBar* MovieToolBar() const { return movie_bar_; }
  WispToolBar* BrowserToolBar() const { return browser_bar_; }
  QComboBox* FileTypeCombo() const { return file_types_; }
  QComboBox* SortCombo() const { return sort_orders_; }
  QMenu* WindowMenu() const { return window_menu_; }
  QWidget* GetTimeBar() const { return time_bar_; }

  QWidget* GetPanel(PanelIndex panel) const { return panels_[panel]; }
  void SetPanel(PanelIndex panel, QWidget* window) { panels_[panel] = window; }
  QWidget* GetToolPanel() const { return panels_[kToolBoxPanel]; }
  QWidget* GetPremixedColors() const { return panels_[kColorPalettePanel]; }
  QWidget* GetPaintControlPanel() const { return panels_[kEnvironmentPanel]; }
  QWidget* GetColorSelector() const { return panels_[kColorSelectorPanel]; }
  void SetToolPalette(QWidget* w) { SetPanel(kToolBoxPanel, w); }
  void SetColorPalette(QWidget* w) { SetPanel(kColorPalettePanel, w); }
  void SetEnvironmentPalette(QWidget* w) { SetPanel(kEnvironmentPanel, w); }
  void SetColorSelector(QWidget* w) { SetPanel(kColorSelectorPanel, w); }

  bool AreControlsHidden() const { return controls_hidden_ != 0; }
  QPoint GetDialogPosition(DialogPosition which) const { return layout_.dialogs[which]; }
  void SetDialogPosition(DialogPosition which, QPoint at) { layout_.dialogs[which] = at; }
  QPoint GetToolPropertiesPosition() const { return GetDialogPosition(kToolPropertiesPosition); }
  void SetToolPropertiesPosition(QPoint at) { SetDialogPosition(kToolPropertiesPosition, at); }
  void SetInkPropertiesPosition(QPoint at) { SetDialogPosition(kInkPropertiesPosition, at); }
  QPoint GetColorDialogPosition() const { return GetDialogPosition(kColorpickerDialogPosition); }
  void SetColorDialogPosition(QPoint at) { SetDialogPosition(kColorpickerDialogPosition, at); }
  const FrameLayout& Layout() const { return layout_; }
  // The panels take their remembered lists from here (and empty them).
  FrameLayout& MutableLayout() { return layout_; }
  // The movie view last activated by the user (see changeEvent).
  QWidget* ActivationViewWindow() const { return activation_view_; }
  void SetActivationViewWindow(QWidget* view) { activation_view_ = view; }

  // True when the screen size equals the stored previous screen size.
  bool IsSameScreenSize() const;
  // The client area less the visible tool bar, time bar and status bar, in
  // frame client coordinates.
  QRect GetFreeClientRect() const;

  // The open movie windows of the Window menu; a frame outside the MDI area
  // is not added.
  void AddMovieWindow(ui::MdiChild* frame);
  void RemoveMovieWindow(ui::MdiChild* frame);
  std::vector<ui::MdiChild*> MovieWindows() const;
  void RebuildWindowMenu(QMenu* menu);
  static std::string WindowItemText(int index, const std::string& title);

  void ShowMovieToolBar();
  void ShowBrowserToolBar();
  bool SelectBrowserSortOrder(int sort_id);
  bool SelectFileType(int string_id);
  bool SelectFileTypeByPattern(const std::string& pattern);
  std::string GetSelectedFilePattern() const;
  // The file browser registers while it exists (null when it closes).
  void SetFileBrowser(FileBrowserLink* browser) { browser_ = browser; }
  FileBrowserLink* GetFileBrowser() const { return browser_; }

  int OnPlayerProgress(PlayerProgress* report);
  // Numbers the titles of the document's frames (":1", ":2" ... when more
  // than one).
  void UpdateFrameCounts(ui::Document& document);
  // Writes the layout to the profile (done at close).
  void SaveFrameSettings();

  bool OnCmdMsg(CommandId id, CommandCode code, CommandUpdate* update) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu();
  bool CreateToolBars();
  void FillFileTypes();
  void OnFileTypeChanged();
  void OnBrowserSortChanged();
  void TogglePanel(PanelIndex panel);
  void OpenNewWindow();
  void ShowIdlePrompt();
  bool IsMovieFrame(const ui::MdiChild* child) const;

  Profile& profile_;
  MainFrameParts parts_;
  FrameLayout layout_;
  WispStatBar* status_bar_ = nullptr;
  WispToolBar* movie_bar_ = nullptr;
  WispToolBar* browser_bar_ = nullptr;
  QComboBox* file_types_ = nullptr;
  QComboBox* sort_orders_ = nullptr;
  QMenu* window_menu_ = nullptr;
  std::vector<QAction*> window_items_;
  QPointer<QWidget> time_bar_;
  std::array<QPointer<QWidget>, kPanelCount> panels_;
  std::vector<QPointer<ui::MdiChild>> open_windows_;
  QPointer<QWidget> activation_view_;
  FileBrowserLink* browser_ = nullptr;
  std::int16_t controls_hidden_ = 0;
};

}  // namespace mosaro::views
