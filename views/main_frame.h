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

#include "core/color.h"
#include "core/com_ptr.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/player_progress.h"
#include "platform/ui/command_map.h"
#include "platform/ui/frames.h"
#include "views/window_layout.h"

class QComboBox;
class QMenu;

namespace mosaro {
class IAppHost;
class IInkInstance;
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

// How the main frame makes the Tool Properties window and learns the
// current tool's page, installed by the tool palette's tier; an empty
// member makes nothing.
struct ToolPropertiesHooks {
  // A new, hidden tool properties window of a page template owned by the
  // frame (the tool palette's CreateToolPropertiesDialog), which places
  // itself at GetToolPropertiesPosition; null when it cannot be made.
  std::function<QWidget*(CMainFrame& frame, int page)> create;
  // The page template of the current tool ("shaper"), 0 for none.
  std::function<int()> current_page;
};
// Installs the hooks; answers the old ones.
ToolPropertiesHooks SetToolPropertiesHooks(ToolPropertiesHooks hooks);

// The movie view under a screen point (HitTestMovieView).
struct MovieViewAt {
  QPointF image;          // image point
  std::int32_t frame = 0;  // the view's current frame
  QWidget* view = nullptr;
  std::string path;       // its document's path name
};

class CMainFrame : public ui::MdiFrame {
 public:
  static constexpr int kMainMenu = 30;
  // The test menu ("Tem&pTest") the movie view adds on Ctrl+Shift+Alt+H.
  static constexpr int kTestMenu = 343;
  static constexpr CommandId kFirstWindowItem = 35300;
  static constexpr CommandId kFirstRecentFile = 57616;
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
  // Appends the test menu's pop-up to the menu bar unless one of its title
  // is there already.
  void AddTestMenu();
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

  // Moves a window of the MDI area so that it lies inside the area, cut to
  // the area's size where it is larger.
  void KeepChildInside(QWidget* child) const;
  // Where a new window of the size goes: from `start`, down and right by a
  // caption height past each point where another visible window's corner
  // lies, back to `start` where the window would pass the area's edge.
  QPoint CascadePosition(const QWidget* child, QPoint start) const;

  // The open movie windows of the Window menu; a frame outside the MDI area
  // is not added.
  void AddMovieWindow(ui::MdiChild* frame);
  void RemoveMovieWindow(ui::MdiChild* frame);
  std::vector<ui::MdiChild*> MovieWindows() const;
  void RebuildWindowMenu(QMenu* menu);
  // The recently used files in place of the "Recent File" item, shown
  // each time its menu opens.
  void AddRecentFileItems(QMenu* menu, QAction* placeholder);
  void RefreshRecentFileItems();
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
  // The title names the active window's document: "clip.avi - frame 1 of
  // 30 - Mosaro Studio" (the program's display name alone without one).
  void UpdateFrameTitle();
  // Numbers the titles of the document's frames (":1", ":2" ... when more
  // than one).
  void UpdateFrameCounts(ui::Document& document);
  // Writes the layout to the profile (done at close).
  void SaveFrameSettings();

  bool OnCmdMsg(CommandId id, CommandCode code, CommandUpdate* update) override;

  // The application's host, through which the property windows and the
  // colour pick read the settings and change the colour (null: none).
  void SetHost(IAppHost* host) { host_ = host; }

  // The Tool Properties window (property_windows.cpp). A page id of 0 closes
  // nothing and opens nothing; page 193 (the floating selection's) opens only
  // while the active movie has a floating layer. An open window of another
  // page hands its place to the new page's window, which shows without
  // activation unless asked. False when refused or the page cannot be made.
  bool ShowToolPropertiesPage(int page, bool activate);
  QWidget* GetToolPropertiesWindow() const { return tool_properties_; }
  int GetToolPropertiesPage() const { return tool_properties_ ? tool_properties_page_ : 0; }
  // Settings > Tool Properties... (Ctrl+T): closes an open window, else
  // opens the current tool's page activated.
  void OnToolProperties();

  // The Ink Properties window: the current ink's page, made by its plug-in
  // under the frame. Build closes an open page and shows the current ink's
  // (keeping whether the window was active); Update (each idle pass)
  // rebuilds it when the "ink" setting changed and lets the page refresh;
  // the plug-in's site hands the page's window to SetInkPropertiesWindow and
  // closes it through CloseInkProperties.
  bool BuildInkProperties();
  void UpdateInkProperties();
  void SetInkPropertiesWindow(QWidget* window, bool activate);
  void CloseInkProperties();
  QWidget* GetInkPropertiesWindow() const { return ink_properties_; }
  const std::string& GetCurrentInkName() const { return current_ink_name_; }

  // The movie view under a screen point, if any.
  bool HitTestMovieView(QPoint screen, MovieViewAt& hit) const;
  // The colour of the movie image pixel under a screen point (the frame as
  // edited, with the active object); false outside every movie image.
  bool PickImageColor(QPoint screen, RGBAColor& color) const;
  // Command 33040 (C, F2): the current colour becomes the image's pixel under
  // the cursor, else the screen's; a failed screen read changes nothing.
  void PickColorUnderCursor();
  // The screen's pixel at a point (QScreen::grabWindow; tests replace it);
  // false when it cannot be read.
  using ScreenPixelReader = std::function<bool(QPoint screen, RGBColor& color)>;
  static ScreenPixelReader SetScreenPixelReader(ScreenPixelReader reader);
  static bool ReadScreenPixel(QPoint screen, RGBColor& color);

  // View > Hide All Controls (30021) and Zoom Full Screen (32982,
  // full_screen.cpp): only the active movie window stays, borderless, over
  // the screen, its visible pixels where they were (with zoom: zoomed to the
  // largest power of two that fits and centred); again restores every
  // window's placement and the view's scroll position.
  void HideAllControls(bool zoom);
  // While hidden: lays the active movie window out again around its image,
  // centred where the screen is larger (after a zoom change).
  void CenterActiveChild();
  // The zoom level at which a frame fits the screen: the largest of 5 down
  // to -3 with w * 2^n <= screen width and h * 2^n <= screen height (-3 when
  // none fits).
  static std::int16_t FullScreenZoom(QSize frame, QSize screen);
  QSize GetChildWindowSize() const { return child_window_size_; }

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
  std::vector<QAction*> recent_items_;
  QString placeholder_text_;
  QPointer<QWidget> time_bar_;
  std::array<QPointer<QWidget>, kPanelCount> panels_;
  std::vector<QPointer<ui::MdiChild>> open_windows_;
  QPointer<QWidget> activation_view_;
  FileBrowserLink* browser_ = nullptr;
  std::int16_t controls_hidden_ = 0;

  void AddPropertyCommands();
  // The current ink's page, shown activated or not.
  void ShowInkPage(bool active);
  void RestoreAllControls();
  // Places the active movie window so that its client area is exactly the
  // image's visible part on the screen; `centre` centres the image where
  // the screen is larger.
  void PlaceActiveChild(bool centre);

  IAppHost* host_ = nullptr;
  ui::CommandMap own_commands_;
  QPointer<QWidget> tool_properties_;
  int tool_properties_page_ = 0;
  QPointer<QWidget> ink_properties_;
  ComPtr<IInkInstance> current_ink_;
  std::string current_ink_name_;
  // The windows' placements while the controls are hidden.
  struct SavedWindow {
    QPointer<QWidget> window;
    QRect geometry;
    bool visible = false;
    Qt::WindowStates states;
    Qt::WindowFlags flags;
  };
  std::vector<SavedWindow> saved_windows_;
  std::vector<std::pair<QPointer<QWidget>, bool>> saved_bars_;
  QPoint saved_scroll_;
  QSize full_screen_size_;
  QSize child_window_size_;
};

}  // namespace mosaro::views
