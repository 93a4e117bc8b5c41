#pragma once
// CWispApp: the one application object. It owns the environment settings,
// the override table, the shaper and ink registries, the undo limits (through
// the road of an action) and the preferences, and offers them to every
// component through its host interface (IAppHost). Every action ends here:
// the host's Execute runs it and the application's action handler hands it
// to the target document, then handles the application-level codes itself
// (1 global settings, 14 current tool).
//
// The window side (the Qt application, the main frame window) is handed in:
// start-up makes the main frame through the factory it is given, so the same
// object runs in the program and in tests.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/action_executor.h"
#include "actions/float_replay.h"
#include "actions/recordable_prompts.h"
#include "app/main_frame.h"
#include "app/memory_check.h"
#include "app/preferences.h"
#include "core/interfaces/view_update_notifier.h"
#include "core/com_ptr.h"
#include <QPoint>
#include <QPointer>

#include "core/interfaces/app_host.h"
#include "core/interfaces/application.h"
#include "core/interfaces/command_target.h"
#include "core/interfaces/macro_log.h"
#include "core/interfaces/named_object_registry.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/thumbnail_cache.h"
#include "model/brush_library.h"
#include "platform/plugins/abi/plugin_abi.h"
#include "platform/profile/profile.h"
#include "platform/ui/doc_template.h"
#include "platform/tablet/tablet_context.h"
#include "platform/ui/help_client.h"
#include "platform/ui/recent_file_list.h"
#include "views/frame_view.h"

namespace mosaro::views {
class CMainFrame;
class CTimeBar;
class TimeBarHost;
}  // namespace mosaro::views

namespace mosaro {

class CAppTimeBarHost;
class CInkRegistry;
class ColorOutputChooser;
class PictureCacheFile;
class IEditor;
class CMacroLog;
class ISplashWindow;
class IMovieViewSite;

// A new table value over a new empty table (one reference for the caller).
ISettingValue* NewEmptyTableValue();

// What start-up is given of the world around it.
struct StartupEnvironment {
  // The folder of the profile (the "Windows directory").
  std::filesystem::path profile_directory;
  // The program file's full name: inks and "tcache" are found beside it.
  std::filesystem::path program_path;
  // This machine's memory figures; nullopt when they cannot be read.
  std::optional<MemoryFigures> memory;
  // The splash window, or null when there is none.
  ISplashWindow* splash = nullptr;
  std::function<std::unique_ptr<IMainFrame>()> create_main_frame;
  // One factory per shaper kind, in registration order; each answers a new
  // prototype (one reference for the caller) that offers IShaperInfo.
  std::vector<std::function<IUnknown*()>> shaper_factories;
  // How the movie templates and the file-browser template make their
  // document, frame and view.
  ui::DocTemplate::Factories movie_classes;
  ui::DocTemplate::Factories browser_classes;
  // Started for embedding or automation.
  bool embedding = false;
};

// The seven interface colours the palettes draw with, as 0xRRGGBB.
inline constexpr std::uint32_t kInterfaceColors[7] = {0xC8C8C8, 0xFFFFFF, 0x7F7F7F, 0xE4E4E4,
                                                       0x000000, 0x7FFF7F, 0xFF00FF};

class CWispApp final : public IApplication, public IMacroHost, public views::FrameViewApp, public PromptHost {
 public:
  CWispApp();
  ~CWispApp();
  CWispApp(const CWispApp&) = delete;
  CWispApp& operator=(const CWispApp&) = delete;

  // Start-up: true when the program is ready to run (see startup.cpp).
  bool InitInstance(const StartupEnvironment& environment);
  // Shut-down of what the application owns; the program's exit code.
  int ExitInstance();

  // One idle pass. library_idle is the windowing layer's own idle work; it
  // runs on pass 0 and whenever it asked for more at its last run. True asks
  // for more idle time.
  bool OnIdle(int count, const std::function<bool()>& library_idle);
  // An exception that reached a window procedure: reported while at most two
  // boxes were shown since the last idle pass. True when it was shown.
  bool ProcessWndProcException(std::exception_ptr error);

  // IApplication
  IAppHost* GetHost() override;
  IActionHandler* GetActionHandler() override;
  bool HasActiveMovieView() override { return active_view_ != nullptr; }
  std::vector<IMovieDocument*> GetOpenDocuments() override;
  void RefreshToolSettings() override;
  void RefreshActiveView() override;
  void RefreshAfterAction() override;
  void InvalidateBrushTipPicture() override;
  IMacroLog* GetRecordingMacroLog() override;
  ISelectionPrompt* GetSelectionPrompt() override { return prompts_.get(); }
  IFloatReplay* GetFloatReplay() override { return float_replay_.get(); }

  // PromptHost: the recordable prompts take recorded answers while a macro
  // plays (the Run Macro command sets the flag around the run) and while
  // Redo runs.
  bool IsReplaying() override { return replaying_; }
  bool IsRedoing() override { return executor_.IsRedoing(); }
  void SetReplaying(bool replaying) { replaying_ = replaying; }
  IAction* GetCurrentOuterAction() override { return executor_.GetCurrentOuterAction(); }
  Profile* GetPromptProfile() override { return &profile_; }
  // The prompts and the float replay of this application, which is in force
  // while it lives.
  CRecordablePrompts& Prompts() { return *prompts_; }
  CFloatReplay& FloatReplay() { return *float_replay_; }

  // IMacroHost
  std::vector<IMovieViewSite*> GetMovieViews(IMovieDocument* document) override;
  void PinActiveMovieView(IMovieViewSite* view) override;
  void CloseDocumentWindows(IMovieDocument*) override {}
  ICommandTarget& GetApplicationCommands() override;
  ICommandTarget& GetDocumentCommands(IMovieDocument*) override;
  ActionStatus Undo() override { return executor_.Undo(); }
  ActionStatus Redo() override { return executor_.Redo(); }
  void StopMacroRecording() override { macro_recording_ = false; }
  void WriteDocumentActiveLine(IMovieDocument* document) override;
  std::string GetProfileString(std::string_view section, std::string_view key) override;

  // The active movie view, or null; setting it refreshes the tools and view.
  IMovieViewSite* GetActiveMovieView() const override { return active_view_; }
  void SetActiveMovieView(IMovieViewSite* view) override;

  // Opens the file as a document of the first template that takes its
  // extension (the main movie template when none does); the document, or
  // null when it could not be opened (the reader said why).
  ui::Document* OpenDocumentFile(const std::string& path);
  // Opens the file as a document with its window centred at the point (main
  // window client coordinates); false when it did not open.
  bool OpenFileAt(const std::string& path, QPoint at);
  // File > Open...: the File Open prompt, then the file opened as a document
  // with the wait cursor shown.
  void OnFileOpen();
  // Where file dialogs and the file browser start: the folder of the last
  // file opened or saved (the recent-file list's first), else the home
  // folder.
  std::string StartFolder() const;
  // File > 1 to 4: opens that recently used file; one that no longer opens
  // leaves the list.
  void OnOpenRecentFile(std::size_t index);
  ui::RecentFileList& RecentFiles() { return recent_files_; }

  // The value of a setting as the current tool sees it: a new value (one
  // reference for the caller), or null.
  ISettingValue* GetCurrentSettingValue(std::string_view name, double time);

  // Macros: LoadMacroFile replaces the application's macro with the file's
  // (raising what reading raises, and then keeping the old one);
  // SaveMacroFile writes it, or shows 129 and answers false without one.
  bool LoadMacroFile(const std::filesystem::path& path);
  bool SaveMacroFile(const std::filesystem::path& path);
  CMacroLog* GetMacroLog() const { return macro_.get(); }
  // The previous macro goes; a new, empty one takes its place.
  CMacroLog& NewMacroLog();
  void SetMacroRecording(bool on) { macro_recording_ = on; }

  // The application's command route (the windowing layer's application).
  void SetCommandTarget(ICommandTarget* target) { commands_ = target; }

  // A new editor of the current tool for the active document's edit mode
  // ("modify" without a document), or the tool's own editor when the mode
  // has none; one reference for the caller, or null.
  IEditor* GetCurrentEditor() override;
  tablet::TabletContext* GetTablet() override { return &tablet_; }
  std::int32_t GetDialogVariable(std::string_view key, std::int32_t fallback) override;

  // The Settings > Preferences... command's OK: applies the dialog's choices.
  void ApplyPreferenceChoices(const PreferenceChoices& choices);
  // Hands the preferences' antialias level to the stroke renderer.
  void ApplyAntialiasLevel();
  // Hands the drag threshold and the handle size to the editors.
  void ApplyEditorPreferences();

  // The state start-up and the preferences leave behind.
  CActionExecutor& Executor() { return executor_; }
  const std::filesystem::path& ProfilePath() const { return profile_.Path(); }
  // The profile the main window's layout is kept in.
  Profile& GetProfile() { return profile_; }
  CBrushLibrary& Brushes() { return brushes_; }
  // The main window closes: the environment settings and the profile are
  // saved and the help driver is told to end.
  void OnMainFrameClose();
  // Opened for the main window at the end of start-up.
  tablet::TabletContext& GetTabletContext() { return tablet_; }
  PreferenceValues& Preferences() { return preferences_; }
  ISettingsTable* GetEnvironment() const { return environment_.get(); }
  ISettingsTable* GetOverrideTable() const { return override_.get(); }
  IMainFrame* GetMainFrame() const { return main_frame_.get(); }
  const std::vector<std::unique_ptr<ui::DocTemplate>>& Templates() const { return templates_; }
  ui::HelpClient& Help() { return help_; }
  const std::filesystem::path& ThumbnailDirectory() const { return thumbnail_directory_; }
  bool RefreshFlag() const { return refresh_flag_; }
  // Makes the main frame's time bar (the frame owns it); null when it
  // cannot be made.
  QWidget* CreateTimeBar(views::CMainFrame& frame);

 private:
  class Host;
  friend class Host;

  // The host interface's operations.
  ISettingValue* GetSettingValue(std::string_view name);
  ISettingValue* GetSettingObject(std::string_view name);
  ISettingsTable* GetNestedGlobalTable(std::string_view name);
  ISettingsTable* BuildInkBrushSettings(IStringList* keys);
  IUnknown* GetCurrentShaper();
  IInkInstance* GetCurrentInk();
  IMovieDocument* GetActiveMovieContext();
  ActionStatus ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus DispatchAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list);
  ActionStatus ChangeGlobalSettings(IAction* action, IUndoStep* recorder);
  void KeepPickedColor(IAction* action, IUndoStep* recorder);
  ActionStatus ChangeTool(IAction* action, IUndoStep* recorder);
  // The current ink's entry of the environment's "inkSettings" (stored, no
  // reference added), or null.
  ISettingValue* CurrentInkEntry();
  // The application's plug-in registration, which forwards to the inks'.
  IPluginRegistration* PluginRegistration();

  // Start-up steps (startup.cpp).
  void BuildProfilePath(const std::filesystem::path& directory);
  void AddDocumentTemplates(const StartupEnvironment& environment);
  void RegisterInks(const StartupEnvironment& environment);
  void RegisterShapers(const StartupEnvironment& environment);
  // Reads the brush library and makes it the brush tip's source.
  void LoadBrushes();
  void UnloadBrushes();
  void ShowStatus(ISplashWindow* splash, unsigned id);
  // The active views of the movie windows, topmost first; empty while no
  // movie view is active.
  std::vector<IMovieViewSite*> MovieWindowViews() const;

  std::unique_ptr<Host> host_;
  CActionExecutor executor_;
  Profile profile_;
  ui::RecentFileList recent_files_;
  PreferenceValues preferences_;
  // After the profile: it writes its entries there.
  CBrushLibrary brushes_;
  ComPtr<ISettingsTable> environment_;
  ComPtr<ISettingsTable> override_;
  ComPtr<INamedObjectRegistry> shapers_;
  ComPtr<CInkRegistry> inks_;
  ComPtr<CMacroLog> macro_;
  bool macro_recording_ = false;
  std::unique_ptr<IMainFrame> main_frame_;
  std::unique_ptr<CAppTimeBarHost> time_bar_host_;
  QPointer<views::CTimeBar> time_bar_;
  std::vector<std::unique_ptr<ui::DocTemplate>> templates_;
  ui::HelpClient help_;
  tablet::TabletContext tablet_;
  std::filesystem::path thumbnail_directory_;
  ComPtr<IThumbnailCache> thumbnails_;
  // The theme pictures drawn in earlier runs, beside the thumbnails.
  std::unique_ptr<PictureCacheFile> picture_cache_;
  ComPtr<IViewUpdateNotifier> notifier_;
  // Asks how to reduce colours when a save needs it ("256 Color Output").
  std::unique_ptr<ColorOutputChooser> color_output_;
  IMovieViewSite* active_view_ = nullptr;
  IMovieViewSite* remembered_view_ = nullptr;
  // A macro run holds the active view (remembered_view_ takes what would
  // have become active meanwhile).
  bool pinned_ = false;
  ICommandTarget* commands_ = nullptr;
  bool refresh_flag_ = true;
  int error_boxes_ = 0;
  bool library_wants_idle_ = false;
  bool replaying_ = false;
  ComPtr<CRecordablePrompts> prompts_;
  ComPtr<CFloatReplay> float_replay_;
};

}  // namespace mosaro
