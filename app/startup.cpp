// Start-up and shut-down of the application.

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <cmath>

#include "actions/environment_settings.h"
#include "actions/macro_log.h"
#include "app/dialog_runners.h"
#include "app/dialog_variables.h"
#include "app/doc_templates.h"
#include "app/file_browser_host.h"
#include "app/picture_cache.h"
#include "app/wisp_app.h"
#include "app/workspace.h"
#include "core/exception_reporter.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/splash.h"
#include "core/message_table.h"
#include "dialogs/dialog_controls.h"
#include "dialogs/modal_dialog_base.h"
#include "dialogs/tool_pages.h"
#include "app/action_envelope_command.h"
#include "app/app_commands.h"
#include "app/tool_properties.h"
#include "core/named_object_registry.h"
#include "core/path_geometry.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "dialogs/color_output_dialog.h"
#include "sprite_text/text_editor.h"
#include "files/movie_file_layer.h"
#include "model/clipboard_formats.h"
#include "model/edit_engine.h"
#include "model/image_engine_glue.h"
#include "model/movie_factory.h"
#include "platform/plugins/plugin_loader.h"
#include "platform/ui/application.h"
#include "platform/ui/document.h"
#include <QMdiArea>
#include <QMdiSubWindow>

#include "platform/ui/frames.h"
#include "views/frame_view.h"
#include "views/main_frame.h"
#include "views/tool_bars.h"
#include "app/panels.h"
#include "palettes/tool_palette.h"
#include "views/view_update_notifier.h"
#include "resources/program_resources.h"
#include "platform/movie/sample_source.h"
#include "platform/save/save_file.h"
#include "platform/sound/sound.h"
#include "platform/thumbs/thumbnail_cache.h"
#include "shapers/brush_tip_picture.h"
#include "shapers/ink_registry.h"
#include "shapers/settings_change.h"
#include "strokes/airbrush_dabs.h"
#include "strokes/brush_stroke_renderer.h"
#include "strokes/paintbrush_editor.h"
#include "strokes/stamp_cache.h"
#include "files/sprite_movie.h"
#include "sprite_text/sprite_shaper.h"
#include "resources/pictures.h"

namespace mosaro {
namespace {

// Message ids. The ones up to kBuildingEnvironment are splash lines that ShowStatus loads by
// number; kNoMainFrame goes to ShowResourceMessage when no usable main frame could be made.
constexpr unsigned kInitializing = 134;
constexpr unsigned kRegisteringInks = 135;
constexpr unsigned kLoadingFrame = 136;
constexpr unsigned kOleRegistration = 137;
constexpr unsigned kRegisteringShapes = 138;
constexpr unsigned kBuildingEnvironment = 139;
constexpr unsigned kNoMainFrame = 61337;

}  // namespace

// A start without a splash window passes null, and the status line is then dropped without loading
// its text.
void CWispApp::ShowStatus(ISplashWindow* splash, unsigned id) {
  if (splash) splash->ShowSplashStatus(std::string(LoadMessageText(id)));
}

void CWispApp::BuildProfilePath(const std::filesystem::path& directory) {
  profile_ = Profile::Load(directory / "MOSARO.INI");
}

// The templates are made before the main frame exists, so the movie ones get a null frame here and
// InitInstance hands the window to the whole list later. The list keeps this order: main movie,
// the other movie templates, macro, mask, file browser.
void CWispApp::AddDocumentTemplates(const StartupEnvironment& environment) {
  const ui::StringTable& strings = ProgramResources().Strings();
  const auto movie = [&](int id, const ui::DocTemplate::Factories& classes) {
    templates_.push_back(std::make_unique<ui::DocTemplate>(strings.Load(id), classes, nullptr));
  };
  movie(kMainMovieTemplate, environment.movie_classes);
  for (int id : kMovieTemplates) movie(id, environment.movie_classes);
  templates_.push_back(std::make_unique<CMacroDocTemplate>(strings.Load(kMacroTemplate), *this));
  templates_.push_back(std::make_unique<CMaskDocTemplate>(strings.Load(kMaskTemplate), *this));
  movie(kFileBrowserTemplate, environment.browser_classes);
}

namespace {

// What the inks reach of the program: the environment table and the road of
// actions. The window services come with the main frame.
class AppPluginServices final : public PluginHostServices {
 public:
  // Keeps a reference to the application, which must outlive this object, and a counted pointer to
  // the settings table, so the table stays alive for the inks even after the application has let
  // go of its own pointer.
  AppPluginServices(CWispApp& app, ComPtr<ISettingsTable> environment)
      : app_(app), host_(app.GetHost()), environment_(std::move(environment)) {}
  ISettingsTable* Environment() override { return environment_.get(); }
  ISettingValue* CurrentValueAt(std::string_view name, double time) override {
    return app_.GetCurrentSettingValue(name, time);
  }
  // Follows active document, edit engine and active object, and any of them may be missing. It
  // then returns false and leaves x and y as the caller had them.
  bool ActiveObjectOnPath(double time, double& x, double& y) override {
    IMovieDocument* document = host_->GetActiveMovieContext();
    IEditEngine* engine = document ? document->GetEditEngine() : nullptr;
    IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
    if (!object) return false;
    const RealPoint at = GetPositionOnPath(object, time);
    x = at.x, y = at.y;
    return true;
  }
  HRESULT ExecuteSettingsChange(ISettingsTable* parameters) override {
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function.
    return mosaro::ExecuteSettingsChange(host_, parameters);
  }
  // The frame is looked up at the time of the call because the inks are registered before the main
  // frame is made; until then the answer is E_NOTIMPL. The window pointer must have been a
  // QWidget* before it became void*, since the cast back checks nothing.
  HRESULT ShowPluginWindow(void* window, bool activate) override {
    views::CMainFrame* frame = views::CMainFrame::Get();
    if (!frame || !window) return E_NOTIMPL;
    frame->SetInkPropertiesWindow(static_cast<QWidget*>(window), activate);
    return S_OK;
  }
  HRESULT ClosePluginWindow() override {
    views::CMainFrame* frame = views::CMainFrame::Get();
    if (!frame) return E_NOTIMPL;
    frame->CloseInkProperties();
    return S_OK;
  }
  // Fills rgba in both cases. True means that the colour came from a movie image, with the image's
  // own alpha; false means that it is a screen pixel, given alpha 255. When the screen cannot be
  // read either, the colour is that of a default RGBColor.
  bool PickColor(std::int32_t x, std::int32_t y, std::uint8_t* rgba) override {
    views::CMainFrame* frame = views::CMainFrame::Get();
    RGBAColor image;
    if (frame && frame->PickImageColor(QPoint(x, y), image)) {
      rgba[0] = image.red, rgba[1] = image.green, rgba[2] = image.blue, rgba[3] = image.alpha;
      return true;
    }
    RGBColor screen;
    if (!views::CMainFrame::ReadScreenPixel(QPoint(x, y), screen)) screen = RGBColor();
    rgba[0] = screen.red, rgba[1] = screen.green, rgba[2] = screen.blue, rgba[3] = 255;
    return false;
  }
  bool HitTestMovieView(std::int32_t x, std::int32_t y, MovieViewHit& hit) override {
    views::CMainFrame* frame = views::CMainFrame::Get();
    views::MovieViewAt at;
    if (!frame || !frame->HitTestMovieView(QPoint(x, y), at)) return false;
    // floor, not a plain cast, which rounds towards zero: a point at -0.5 must give column -1,
    // outside the image, and not column 0.
    hit.image_x = static_cast<std::int32_t>(std::floor(at.image.x()));
    hit.image_y = static_cast<std::int32_t>(std::floor(at.image.y()));
    hit.frame = at.frame;
    hit.view = at.view;
    hit.path = at.path;
    return true;
  }

 private:
  CWispApp& app_;
  IAppHost* host_;
  ComPtr<ISettingsTable> environment_;
};

}  // namespace

// Needs profile_ and environment_, so InitInstance loads the one and creates the other first. The
// registry is made and passed to the registered callbacks before the *.ink plug-ins are loaded.
// Their folder is the profile's "Inks" entry under "PlugIns", or the built-in default when there
// is none, resolved with the program's path.
void CWispApp::RegisterInks(const StartupEnvironment& environment) {
  auto context = std::make_shared<AppPluginServices>(*this, environment_.Clone());
  inks_.Reset(CreateInkRegistry(std::move(context)));
  CallRegisteredCallbacks(0, inks_.get());
  const std::string directory = profile_.GetString("PlugIns", "Inks", MOSARO_PLUGIN_DIR_FROM_PROGRAM);
  LoadPlugins(PluginRegistration(), MakePluginDirectory(directory, environment.program_path.string()), "*.ink",
              [](const std::string& message) { Ui().MessageBox(message, {}, kMbOk); });
}

void CWispApp::RegisterShapers(const StartupEnvironment& environment) {
  shapers_.Reset(CreateNamedObjectRegistry(environment.splash));
  for (const auto& factory : environment.shaper_factories) {
    // The factory hands over one reference, which the ComPtr holds for this pass of the loop.
    ComPtr<IUnknown> prototype(factory());
    shapers_->Register(prototype.get());
  }
}

// Reads the brush library from the profile, then installs two sources that the stroke code can ask
// for the current tip. They look up the setting at the time they are called, so a new brush choice
// needs no second call of this method. Both capture this, and UnloadBrushes must remove them
// before the library goes.
void CWispApp::LoadBrushes() {
  brushes_.Load(&profile_);
  brushes_.SetTipInvalidator([](IUndoStep* step) { mosaro::InvalidateBrushTipPicture(step); });
  // The tip of the current brush: the one-pixel brush, or the brush the
  // "brush" setting names, its profile lent for the library's life.
  SetCurrentBrushSource([this] {
    // The one-pixel brush wins over the "brush" setting: a rectangle of 1 by 1 without a profile.
    if (brushes_.GetUseOnePixelBrush()) return BrushTipShape{kBrushTipRectangle, 1, 1, nullptr};
    CSettingValuePtr index(GetHost()->GetSettingValue("brush"));
    // A setting that is missing or not a short counts as index 0, so a tip is still produced
    // before the settings are filled.
    const int i = index && index->GetType() == SettingType::kShort ? index->GetShort() : 0;
    const BrushRecord& brush = brushes_.GetBrush(BrushSet::kBrushes, i);
    return BrushTipShape{brush.kind, brush.first, brush.second, brushes_.LendProfile(BrushSet::kBrushes, i)};
  });
  // The airbrush tip: the record the "airbrush" setting names.
  SetCurrentAirbrushSource([this] {
    // The same lookup as for the brush, but in the airbrush set and without a one-pixel case.
    CSettingValuePtr index(GetHost()->GetSettingValue("airbrush"));
    const int i = index && index->GetType() == SettingType::kShort ? index->GetShort() : 0;
    const BrushRecord& brush = brushes_.GetBrush(BrushSet::kAirbrushes, i);
    return BrushTipShape{brush.kind, brush.first, brush.second, brushes_.LendProfile(BrushSet::kAirbrushes, i)};
  });
}

// The tip and its source go before the library they read.
void CWispApp::UnloadBrushes() {
  // With the sources gone, no new tip can borrow a profile from the library while it is being
  // emptied.
  SetCurrentBrushSource(nullptr);
  SetCurrentAirbrushSource(nullptr);
  // Drops the picture of the tip too, with a null undo step since this is not an edit to be
  // undone.
  mosaro::InvalidateBrushTipPicture(nullptr);
  brushes_.SetTipInvalidator(nullptr);
  brushes_.Load(nullptr);
}

// Builds the program in a fixed order: profile, file layers and caches, settings table, inks, main
// frame, shapers, preferences, brushes, and last the workspace. Later steps use what earlier ones
// made, so moving one means checking what it reads. Returns false when the memory check fails,
// when the main frame is missing, has no menu or does not load, or when a step throws.
bool CWispApp::InitInstance(const StartupEnvironment& environment) {
  ISplashWindow* splash = environment.splash;
  try {
    BuildProfilePath(environment.profile_directory);
    recent_files_.Read(profile_);
    // The application object gets a pointer to this member, not the list itself; ExitInstance
    // takes it back.
    if (ui::Application* qt = ui::Application::Instance()) qt->SetRecentFileList(&recent_files_);
    // Zero means that there is enough memory; another value is the id of the message to show. The
    // splash is closed first so that it does not stay in front of that message.
    if (const unsigned message = CheckMemoryRequirements(environment.memory)) {
      if (splash) splash->CloseSplash();
      ShowResourceMessage(message);
      return false;
    }
    ColorSpaceLibInit::SetCallback();
    // The movie model makes its in-memory movies through the movie-file layer.
    SetMovieFileFactory(&MovieFileFactory());
    // The dialogs' templates name the program's own controls.
    dialogs::RegisterDialogControls();
    dialogs::RegisterToolPropertiesDialogs();
    // The editors' drags of objects run through the views.
    views::InstallViewDragger();
    InstallSpriteLoader(*this);
    SetMissingPictureReporter([this](const std::string& line) { executor_.HistoryLog().WriteHistoryLine(line); });

    ShowStatus(splash, kInitializing);
    // Thumbnails are kept in the user's cache folder: the program's own folder
    // need not be writable.
    thumbnail_directory_ = DefaultThumbnailDirectory();
    // What saves killed long ago may have left in the folders we write.
    RemoveStaleSaveFiles(environment.profile_directory);
    RemoveStaleSaveFiles(thumbnail_directory_);
    RemoveRecordedSaveFiles();
    movie::RemoveStaleSpillFiles(movie::SpillDirectory());
    thumbnails_.Reset(CreateThumbnailCache(thumbnail_directory_));
    // Before the first picture is drawn: the main window's pictures come
    // from what earlier runs drew.
    picture_cache_ = std::make_unique<PictureCacheFile>(thumbnail_directory_ / "pictures.cache");
    // On a first start, the main window's theme pictures are drawn on a
    // worker while the window is built: the tool cells (drawn first), then
    // the tool-bar buttons.
    {
      std::vector<std::pair<PictureKind, QSize>> shown;
      // A side of 0 means that there is no cell size to prepare, and the cells are then left out.
      if (const int side = palettes::GlyphSide(kToolCellUnits)) shown.emplace_back(PictureKind::kCell, QSize(side, side));
      shown.emplace_back(PictureKind::kButton, views::kToolBarFaceSize);
      // Without a QApplication the pictures are prepared for a pixel ratio of 1.
      PreparePictures(shown, qApp ? qApp->devicePixelRatio() : 1.0);
    }
    AddDocumentTemplates(environment);
    // The table must exist before RegisterInks, which gives it to the plug-in services. Its
    // default settings come much later, from RegisterDefaultSettings.
    environment_.Reset(CreateSettingsTable());
    environment_->SetValueAndRelease("inkSettings", NewEmptyTableValue(), nullptr);
    // The stroke renderer and its shared raster, which "KeepMaskBuffer"
    // decides when to give back; circle tips make their stamp caches here.
    InstallBrushStrokeRenderer([this] {
      // Read from the profile whenever the renderer asks, with 3 as the default. The clamp keeps
      // the cast from wrapping: 40000 becomes 32767, where the bare cast would give -25536.
      return static_cast<std::int16_t>(std::clamp(profile_.GetInt(kPreferencesSection, "KeepMaskBuffer", 3), -1, 32767));
    });
    SetStampCacheMaker(&StrokesStampCacheMaker());

    ShowStatus(splash, kRegisteringInks);
    RegisterInks(environment);
    // Sounds play through a module of the program's, opened at the first one.
    sound::SetSoundModuleFolder(MakePluginDirectory(MOSARO_PLUGIN_DIR_FROM_PROGRAM, environment.program_path.string()));
    // So does printing, at the first print, preview or page set-up.
    views::SetPrintModuleFolder(MakePluginDirectory(MOSARO_PLUGIN_DIR_FROM_PROGRAM, environment.program_path.string()));

    main_frame_ = environment.create_main_frame ? environment.create_main_frame() : nullptr;
    // Covers three cases at once: no factory for the frame, a factory that returned null, and a
    // frame without a menu.
    if (!main_frame_ || !main_frame_->HasMenu()) {
      ShowResourceMessage(kNoMainFrame);
      return false;
    }
    ShowStatus(splash, kLoadingFrame);
    if (!main_frame_->LoadFrame()) return false;
    main_frame_->DragAcceptFiles();
    dialogs::SetMainWindow(main_frame_->Window());
    // These callbacks capture this, so ExitInstance replaces the whole context with an empty one
    // before the application goes.
    dialogs::SetToolDialogContext({GetHost(), [this] { return tablet_.Present() != 0; },
                                   [this] { OnActionEnvelope(*this); },
                                   [this] {
                                     ComPtr<IMovieLayer> movie;
                                     LoadSprite(*this, {}, false, movie);
                                   }});
    InstallToolPropertiesHooks(*this);
    InstallDialogRunners(*this);
    // Supplies the window that AddDocumentTemplates could not give yet.
    for (const auto& doc_template : templates_) doc_template->SetMainFrame(main_frame_->Window());

    // A start for embedding or automation ends here: no server exists to
    // serve it on this platform.
    if (environment.embedding) return true;

    // From here on the steps belong to an ordinary start. An embedding start has already returned
    // true, with no shaper registry, notifier or brushes; code that runs at exit has to allow for
    // these being null.
    ShowStatus(splash, kOleRegistration);
    executor_.HistoryLog().Open(profile_.GetString("Command Logging", "HistoryLogFile"));
    main_frame_->InitialShowWindow();
    refresh_flag_ = true;

    ShowStatus(splash, kRegisteringShapes);
    RegisterShapers(environment);
    // The notifier gets a function rather than a list of views, so it sees the windows that are
    // open when it asks.
    notifier_ = views::CreateViewUpdateNotifier({nullptr, [this] { return MovieWindowViews(); }, [] {
                                                   if (ui::Application* qt = ui::Application::Instance()) qt->WakeIdle();
                                                 }});

    ShowStatus(splash, kBuildingEnvironment);
    RegisterDefaultSettings(environment_.get(), profile_);

    // The default limits and the current antialias level go in before LoadPreferences, which
    // receives both the executor and the preferences and so has the last word. The calls after it
    // pass on the loaded values and must not move above it.
    SetUndoLimits(executor_, kDefaultMemoryUndoLimit, kDefaultDiskUndoLimit);
    preferences_.antialias_level = CurrentAntialiasLevel();
    LoadPreferences(profile_, preferences_, executor_);
    CEditEngine::SetIncludeSoundInCutCopyPaste(static_cast<std::int16_t>(preferences_.include_sound_in_cut_copy_paste));
    ApplyAntialiasLevel();
    ApplyEditorPreferences();
    LoadDialogVariables(profile_);
    LoadBrushes();
    color_output_ = std::make_unique<dialogs::ColorOutputDialogChooser>(profile_);
    // The chooser is passed as a plain pointer; color_output_ keeps the ownership and must live as
    // long as the chooser is in use.
    SetColorOutputChooser(color_output_.get());

    ReopenFileBrowser(*this);
    if (splash) splash->CloseSplash();
    help_.StartHelpDriver(0, 0, 'A');
    tablet_.Open(main_frame_->Window());
    RefreshAfterAction();
    // Last, because reopening the saved workspace relies on the templates, shapers, settings and
    // brushes set up above.
    if (preferences_.load_movie_on_startup) RestoreWorkspace(*this);
    return true;
  } catch (...) {
    // The splash goes first here as well, before the exception is reported.
    if (splash) splash->CloseSplash();
    ReportException(std::current_exception());
    return false;
  }
}

void CWispApp::OnMainFrameClose() {
  // Each part stands alone: one that fails is reported, and the others are
  // still written and saved.
  const auto part = [](const auto& write) {
    try {
      write();
    } catch (...) {
      ReportException(std::current_exception());
    }
  };
  part([this] {
    // The table is null when start-up stopped before creating it; there is then nothing to save.
    if (environment_) SaveEnvironmentSettings(environment_.get(), profile_);
  });
  part([this] { SaveWorkspace(*this); });
  part([this] { recent_files_.Write(profile_); });
  // Must stay the last of the parts: the ones above only change the profile in memory, and this
  // call writes it out.
  part([this] { profile_.Save(); });
  help_.TerminateHelpDriver(0, 0, 'A');
}

// Lists the sites of the open movie views, topmost window first. The list is empty without a main
// frame or an active view.
std::vector<IMovieViewSite*> CWispApp::MovieWindowViews() const {
  std::vector<IMovieViewSite*> views;
  ui::MdiFrame* frame = main_frame_ ? main_frame_->Window() : nullptr;
  if (!active_view_ || !frame) return views;
  const QList<QMdiSubWindow*> windows = frame->Client()->subWindowList(QMdiArea::StackingOrder);
  // Qt gives the stacking order from bottom to top, so the loop runs backwards: windows A, B, C
  // with C on top come out as C, B, A. A window whose widget or view is of another class gives a
  // null cast and is skipped.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    auto* child = dynamic_cast<views::CWispFrame*>((*it)->widget());
    auto* view = child ? dynamic_cast<views::CFrameView*>(child->GetView()) : nullptr;
    if (view) views.push_back(view->GetSite());
  }
  return views;
}

// Takes down what InitInstance set up, in an order that matters: settings and registries first,
// then the hooks that point at the main window, then the window, and after it the brushes and
// caches that drawing used. It also copes with a start that ended early, so the pointers it calls
// through are tested first.
int CWispApp::ExitInstance() {
  executor_.HistoryLog().WriteHistoryLine("\nExiting Mosaro Studio.\n");
  // The list is taken back only if it is still ours, so one that somebody else has set since then
  // is left alone.
  if (ui::Application* qt = ui::Application::Instance(); qt && qt->RecentFiles() == &recent_files_) {
    qt->SetRecentFileList(nullptr);
  }
  tablet_.Close();
  picture_cache_.reset();
  override_.Release();
  environment_.Release();
  // Emptied before it is released, so the inks go now even if someone else still holds a reference
  // to the registry.
  if (inks_) inks_->RemoveAll();
  inks_.Release();
  if (shapers_) shapers_->ReleaseAll();
  shapers_.Release();
  macro_.Release();
  // The main window goes while the window system is still there.
  RemoveToolPropertiesHooks();
  dialogs::SetToolDialogContext({});
  SetEditTextDialogRunner(nullptr);
  // The dialogs must forget the window before the reset on the next line destroys it.
  dialogs::SetMainWindow(nullptr);
  main_frame_.reset();
  // Layers handed out to the clipboard or a drag go while their movies do.
  RevokeLayerTokens();
  thumbnails_.Release();
  notifier_.Release();
  // After the main window, whose views could still ask for the current tip while they exist.
  UnloadBrushes();
  ReleasePaintbrushCaches();
  SetSpriteLoader(nullptr);
  SetSpriteKeying({});
  TrimMaskBufferCache(3);
  UninstallBrushStrokeRenderer();
  return 0;
}

}  // namespace mosaro
