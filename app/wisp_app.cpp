/*
 * Runs the application object: it answers setting look-ups, carries out application-level actions,
 * tracks the active movie view and does the idle work. Components reach it through the nested
 * host, which forwards to private methods. Look-ups layer two tables: the override table, filled
 * from the active object, wins over the environment, and changing the view or the object calls for
 * RefreshToolSettings to rebuild it. An action goes first to the target document and, if that does
 * not handle it, to DispatchAction, whose changes go to the environment or the brush library.
 * Panel updates are not made at once: the refresh flag is set and the next OnIdle acts on it.
 */
#include "app/wisp_app.h"

#include <QDir>
#include <algorithm>
#include <filesystem>

#include "actions/macro_log.h"
#include "app/editor_status.h"
#include "app/picture_cache.h"
#include "app/file_open_prompt.h"
#include "app/movie_doc.h"
#include "app/playback_sound.h"
#include "files/movie_file_layer.h"
#include "app/time_bar_host.h"
#include "core/exception_reporter.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/object_instance.h"
#include "core/setting_value.h"
#include "actions/action_ids.h"
#include "model/brush_actions.h"
#include "shapers/brush_tip_picture.h"
#include "shapers/editor.h"
#include "shapers/path_outline_drawer.h"
#include "shapers/floater_op_helper.h"
#include "views/main_frame.h"
#include "views/time_bar.h"
#include "strokes/brush_stroke_renderer.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "files/color_output.h"
#include "core/interfaces/shaper.h"
#include "shapers/ink_registry.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kChangeGlobalSettings = 1;
constexpr std::uint16_t kChangeTool = 14;
constexpr unsigned kNoActiveMacro = 129;
// Counted between idle passes: ProcessWndProcException raises the count and OnIdle sets it back to
// zero.
constexpr int kMaxErrorBoxes = 2;

// A route that handles no command: the application's until the windowing
// layer gives its own.
class NoCommands final : public ICommandTarget {
 public:
  bool OnCmdMsg(CommandId, CommandCode, CommandUpdate*) override { return false; }
};

// The route is a function-local static, so the reference stays valid after the call and callers of
// the command getters need no null check.
NoCommands& NoCommandRoute() {
  static NoCommands route;
  return route;
}

}  // namespace

ISettingValue* NewEmptyTableValue() {
  ComPtr<ISettingsTable> table(CreateSettingsTable());
  return CreateTableValue(table.get());
}

// The application's component part. Its count is kept but never destroys
// anything: the application lives for the whole run.
class CWispApp::Host final : public IAppHost, public IActionHandler, public IPluginRegistration {
 public:
  explicit Host(CWispApp& app) : app_(app) {}
  ~Host() { SetHostInterface(nullptr); }

  // Answers for IUnknown and IAppHost alone. The host has two further bases, the action handler
  // and the plug-in registration, which are reached through GetActionHandler and
  // PluginRegistration instead. The cast picks the IAppHost base, so both accepted identifiers
  // give the same pointer.
  HRESULT QueryInterface(const Guid& iid, void** out) override {
    if (iid == IUnknown::kIid || iid == IAppHost::kIid) {
      *out = static_cast<IAppHost*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  RefCount AddRef() override { return ++count_; }
  // The count stops at zero instead of wrapping, and reaching zero deletes nothing, because the
  // unique_ptr in CWispApp owns the host. Pointers to it must therefore not outlive the
  // application.
  RefCount Release() override { return count_ > 0 ? --count_ : 0; }

  // IAppHost
  ActionStatus Execute(IAction* action) override { return app_.executor_.Execute(action); }
  INamedObjectRegistry* GetShaperRegistry() override { return app_.shapers_.get(); }
  IUnknown* GetCurrentShaper() override { return app_.GetCurrentShaper(); }
  IMovieDocument* GetActiveMovieContext() override { return app_.GetActiveMovieContext(); }
  ISettingValue* GetSettingValue(std::string_view name) override { return app_.GetSettingValue(name); }
  IInkInstance* GetCurrentInk() override { return app_.GetCurrentInk(); }
  ISettingsTable* BuildInkBrushSettings(IStringList* keys) override { return app_.BuildInkBrushSettings(keys); }
  ISettingValue* GetSettingObject(std::string_view name) override { return app_.GetSettingObject(name); }
  ISettingsTable* GetNestedGlobalTable(std::string_view name) override { return app_.GetNestedGlobalTable(name); }
  IInkRegistry* GetInkRegistry() override { return app_.inks_.get(); }
  IViewUpdateNotifier* GetViewUpdateNotifier() override { return app_.notifier_.get(); }
  IThumbnailCache* GetThumbnailCache() override { return app_.thumbnails_.get(); }
  ITimeBar* GetTimeBar() override { return app_.time_bar_.data(); }
  IBrushLibrary* GetBrushLibrary() override { return &app_.Brushes(); }
  void SetHostInterface(IUnknown* p) override {
    // The new object gains its reference before the old one loses its own. Storing the same
    // pointer again thus cannot drop its count to zero in between. Passing null just releases what
    // was stored, which the destructor relies on.
    if (p) p->AddRef();
    if (stored_) stored_->Release();
    stored_ = p;
  }
  IUnknown* GetHostInterface() override { return stored_; }

  // IActionHandler
  ActionStatus ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) override {
    return app_.ExecuteAction(action, recorder, call_list);
  }
  ActionStatus DispatchAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) override {
    return app_.DispatchAction(action, recorder, call_list);
  }

  // IPluginRegistration: to the ink registry's, S_FALSE without one.
  HRESULT RegisterPluginClass(const Guid& category, const char* name, const char* second_key, const Guid& class_id,
                              std::int16_t may_unload, std::uint16_t size, const void* data) noexcept override {
    if (!app_.inks_) return S_FALSE;
    return app_.inks_->RegisterPluginClass(category, name, second_key, class_id, may_unload, size, data);
  }

 private:
  CWispApp& app_;
  RefCount count_ = 0;
  IUnknown* stored_ = nullptr;
};

// Members are built in the order of their declaration, so executor_ exists by the time
// float_replay_ takes it. The host, prompts and executor receive this object while it is still
// under construction and must not call back into it for members not yet built.
CWispApp::CWispApp()
    : host_(std::make_unique<Host>(*this)),
      executor_(*this),
      profile_(std::filesystem::path()),
      prompts_(NewComObject<CRecordablePrompts>(this)),
      float_replay_(NewComObject<CFloatReplay>(*this, executor_)) {
  SetRecordablePrompts(prompts_.get());
  // The prompt's "deselect" answer clears the selection as the selection
  // tools do.
  SetSelectionEraser(&FloaterSelectionEraser());
  SetEditorStatus(&MainFrameEditorStatus());
  SetPlaybackSound(&SoundLayerPlayback());
}

// The renderer's keep threshold reads this application's profile.
CWispApp::~CWispApp() {
  UnloadBrushes();
  UninstallBrushStrokeRenderer();
  // These global hooks are cleared only if they still hold what this application put there. A hook
  // that something else has replaced since is left alone, and none is left pointing at a member
  // about to be destroyed.
  if (GetColorOutputChooser() == color_output_.get()) SetColorOutputChooser(nullptr);
  if (&RecordablePrompts() == prompts_.get()) SetRecordablePrompts(nullptr);
  if (GetSelectionEraser() == &FloaterSelectionEraser()) SetSelectionEraser(nullptr);
  if (GetEditorStatus() == &MainFrameEditorStatus()) SetEditorStatus(nullptr);
  if (GetPlaybackSound() == &SoundLayerPlayback()) SetPlaybackSound(nullptr);
}

IAppHost* CWispApp::GetHost() { return host_.get(); }
IPluginRegistration* CWispApp::PluginRegistration() { return host_.get(); }
IActionHandler* CWispApp::GetActionHandler() { return host_.get(); }

// Collects the movie documents of the templates; documents of other kinds fail the cast and are
// passed over. The active document is added at the end if no template lists it, so it appears once
// either way.
std::vector<IMovieDocument*> CWispApp::GetOpenDocuments() {
  std::vector<IMovieDocument*> documents;
  for (const auto& doc_template : templates_) {
    for (ui::Document* document : doc_template->Documents()) {
      if (auto* movie = dynamic_cast<CMovieDoc*>(document)) documents.push_back(movie->GetInterface());
    }
  }
  if (IMovieDocument* active = GetActiveMovieContext()) {
    if (std::find(documents.begin(), documents.end(), active) == documents.end()) documents.push_back(active);
  }
  return documents;
}

ui::Document* CWispApp::OpenDocumentFile(const std::string& path) {
  if (templates_.empty()) return nullptr;
  // The first template is the fallback, so its place in the list matters. Among templates that
  // accept the path, the earliest one wins.
  ui::DocTemplate* chosen = templates_.front().get();
  for (const auto& doc_template : templates_) {
    if (doc_template->MatchDocType(path)) {
      chosen = doc_template.get();
      break;
    }
  }
  return chosen->OpenDocumentFile(path, true);
}

std::string CWispApp::StartFolder() const {
  // Entry 0 is the most recent file. A bare file name has an empty parent, and a folder may have
  // been removed since; both cases fall through to the home folder. The error_code overload makes
  // an unreadable path answer false instead of throwing.
  if (recent_files_.Size() > 0) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(recent_files_[0]).parent_path();
    if (!folder.empty() && std::filesystem::is_directory(folder, error)) return folder.string();
  }
  return QDir::homePath().toStdString();
}

void CWispApp::OnFileOpen() {
  constexpr unsigned kFileOpenTitle = 61440;
  // The path goes in as a folder with a trailing slash and comes back as the chosen file, so the
  // same variable serves as start folder and result.
  std::string path = StartFolder() + "/";
  if (!FileOpenPrompt(templates_, path, kFileOpenTitle)) return;
  Ui().BeginWaitCursor();
  try {
    OpenDocumentFile(path);
  } catch (...) {
    // The wait cursor is ended on the exception path too, before the exception travels on;
    // otherwise it would stay up after a failed open.
    Ui().EndWaitCursor();
    throw;
  }
  Ui().EndWaitCursor();
}

void CWispApp::OnOpenRecentFile(std::size_t index) {
  if (index >= recent_files_.Size()) return;
  const std::string path = recent_files_[index];
  Ui().BeginWaitCursor();
  ui::Document* document = nullptr;
  try {
    document = OpenDocumentFile(path);
  } catch (...) {
    Ui().EndWaitCursor();
    throw;
  }
  Ui().EndWaitCursor();
  // Only a null document removes the entry. An exception has already left the function by now, so
  // a file whose opening threw stays in the list.
  if (!document) recent_files_.Remove(index);
}

IMacroLog* CWispApp::GetRecordingMacroLog() { return macro_recording_ ? macro_.get() : nullptr; }

// Setting look-ups.

ISettingValue* CWispApp::CurrentInkEntry() {
  if (!environment_) return nullptr;
  ISettingValue* inks = environment_->Lookup("inkSettings");
  ISettingValue* ink = environment_->Lookup("ink");
  if (!inks || inks->GetType() != SettingType::kTable || !ink || ink->GetType() != SettingType::kString) {
    return nullptr;
  }
  return inks->GetTable()->Lookup(ink->GetString());
}

// Answers a clone that the caller must release. The order of precedence is the override table,
// then the special answers for "inkSettings" (the current ink's entry) and "brushSettings" (an
// empty table), then the environment.
ISettingValue* CWispApp::GetSettingValue(std::string_view name) {
  ISettingValue* result = nullptr;
  if (name == "inkSettings") {
    if (ISettingValue* entry = CurrentInkEntry()) result = entry->Clone();
  } else if (name == "brushSettings") {
    result = NewEmptyTableValue();
  }
  if (override_) {
    if (ISettingValue* entry = override_->Lookup(name)) {
      // The special answer prepared above is already a new reference, so it must be released
      // before the override's clone is returned in its place, or it would leak.
      if (result) result->Release();
      return entry->Clone();
    }
  }
  if (!result && environment_) {
    if (ISettingValue* entry = environment_->Lookup(name)) result = entry->Clone();
  }
  return result;
}

// Unlike GetSettingValue, this hands out the stored value itself without a clone or an added
// reference. The caller must not release it, and a pointer taken from the override table should
// not be kept across RefreshToolSettings, which drops that table.
ISettingValue* CWispApp::GetSettingObject(std::string_view name) {
  if (override_) {
    if (ISettingValue* entry = override_->Lookup(name)) return entry;
  }
  if (name == "inkSettings") return CurrentInkEntry();
  return environment_ ? environment_->Lookup(name) : nullptr;
}

// Reads the environment only, never the override table, and returns the stored table so that
// writes through it change the environment. A missing entry or one that is not a table raises an
// exception, so callers can use the result without a null check.
ISettingsTable* CWispApp::GetNestedGlobalTable(std::string_view name) {
  ISettingValue* entry = environment_ ? environment_->Lookup(name) : nullptr;
  if (!entry || entry->GetType() != SettingType::kTable) {
    throw CNotSupportedException();
  }
  return entry->GetTable();
}

ISettingsTable* CWispApp::BuildInkBrushSettings(IStringList* keys) {
  // Built in layers, where later writes win: the environment's values, then the current ink's
  // entry in place of the whole "inkSettings" table, then an empty "brushSettings", and last the
  // override table. Moving the override copy earlier would let the ink and brush steps overwrite
  // the active object's values.
  ComPtr<ISettingsTable> table(CreateSettingsTable());
  if (environment_) table->CopyFrom(environment_.get(), nullptr, keys);
  // No list: the whole environment.
  if (!keys || keys->Contains("inkSettings")) {
    if (ISettingValue* entry = CurrentInkEntry()) table->SetValueAndRelease("inkSettings", entry->Clone(), nullptr);
  }
  if (!keys || keys->Contains("brushSettings"))
    table->SetValueAndRelease("brushSettings", NewEmptyTableValue(), nullptr);
  if (override_) table->CopyFrom(override_.get(), nullptr, keys);
  // Detach gives the table's reference to the caller, who must release it.
  return table.Detach();
}

ISettingValue* CWispApp::GetCurrentSettingValue(std::string_view name, double time) {
  ISettingValue* result = nullptr;
  // An active object's value at the time, as its envelope animates it.
  IMovieDocument* document = GetActiveMovieContext();
  IEditEngine* engine = document ? document->GetEditEngine() : nullptr;
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  if (object && name != "inkSettings" && name != "brushSettings") {
    // The envelope takes a C string, and a string_view need not end in a null character, hence the
    // temporary string. If the shaper offers no envelope or the envelope has no value for this
    // name, the stored settings below answer.
    if (ComPtr<IActionEnvelope> envelope = QueryAs<IActionEnvelope>(object->GetShaper())) {
      if (ISettingValue* animated = envelope->GetValueAt(std::string(name).c_str(), object, time)) return animated;
    }
  }
  if (name == "inkSettings" || name == "brushSettings") {
    result = GetSettingValue(name);
  } else if (override_ && override_->Lookup(name)) {
    result = override_->Lookup(name)->Clone();
  } else if (environment_ && environment_->Lookup(name)) {
    result = environment_->Lookup(name)->Clone();
  }
  return result;
}

IUnknown* CWispApp::GetCurrentShaper() {
  // While an object is active its own shaper answers (it keeps the object's
  // host and number), whatever tool is current.
  IMovieDocument* document = GetActiveMovieContext();
  IEditEngine* engine = document ? document->GetEditEngine() : nullptr;
  if (IShaper* active = engine && engine->GetActiveObject() ? engine->GetActiveShaper() : nullptr) {
    // The engine keeps its own reference to the active shaper. One is added here so that the
    // caller can release the result in the same way as a new instance from the registry.
    active->AddRef();
    return active;
  }
  if (!shapers_) return nullptr;
  ComPtr<ISettingValue> kind(GetSettingValue("shaper"));
  if (!kind || kind->GetType() != SettingType::kString) return nullptr;
  return shapers_->CreateInstance(kind->GetString());
}

IEditor* CWispApp::GetCurrentEditor() {
  ComPtr<IUnknown> shaper(GetCurrentShaper());
  auto edit = QueryAs<IShaperEdit>(shaper.get());
  if (!edit) return nullptr;
  IMovieDocument* document = GetActiveMovieContext();
  IEditEngine* engine = document ? document->GetEditEngine() : nullptr;
  const std::string mode = document ? document->GetEditMode() : "modify";
  // The active object's shaper keeps its host; a new one is hosted only
  // while it makes the editor.
  const bool active = engine && engine->GetActiveObject() && shaper.get() == engine->GetActiveShaper();
  if (!active) edit->SetHost(document, 0);
  IEditor* editor = edit->CreateEditor(mode.c_str());
  // A null mode asks for the tool's own editor when it has none for the document's edit mode. This
  // second try must come before ClearHost, because a new shaper needs its host while it makes the
  // editor.
  if (!editor) editor = edit->CreateEditor(nullptr);
  if (!active) edit->ClearHost();
  return editor;
}

void CWispApp::InvalidateBrushTipPicture() { mosaro::InvalidateBrushTipPicture(nullptr); }

IInkInstance* CWispApp::GetCurrentInk() {
  ComPtr<ISettingValue> name(GetSettingValue("ink"));
  if (!inks_ || !name || name->GetType() != SettingType::kString) return nullptr;
  return inks_->CreateInk(name->GetString());
}

IMovieDocument* CWispApp::GetActiveMovieContext() {
  return active_view_ ? active_view_->GetDocumentInterface() : nullptr;
}

// Active view and refreshes.

void CWispApp::SetActiveMovieView(IMovieViewSite* view) {
  // During a pin the change is only noted, and the tools and time bar are left as they are. The
  // noted view takes effect when PinActiveMovieView is called with null.
  if (pinned_) {
    remembered_view_ = view;
    return;
  }
  if (view == active_view_) return;
  active_view_ = view;
  if (time_bar_) time_bar_->SetView(views::CFrameView::FromSite(view));
  // The view that becomes active takes its editor itself.
  RefreshToolSettings();
  refresh_flag_ = true;
}

void CWispApp::PinActiveMovieView(IMovieViewSite* view) {
  if (view) {
    // Only the first pin saves the active view, so a second pin does not overwrite it. For
    // example, with A active, pinning B and then C keeps A remembered; if D is activated meanwhile
    // it replaces A, and unpinning makes D active.
    if (!pinned_) remembered_view_ = active_view_;
    pinned_ = true;
    active_view_ = view;
  } else if (pinned_) {
    // The view that became active meanwhile, or the one active before the
    // pin, is active again: nothing else would make it so.
    active_view_ = remembered_view_;
    remembered_view_ = nullptr;
    pinned_ = false;
  }
  RefreshAfterAction();
}

// A CMovieDoc lists its view sites itself. Another kind of document contributes at most its active
// view site, and the result may be empty.
std::vector<IMovieViewSite*> CWispApp::GetMovieViews(IMovieDocument* document) {
  std::vector<IMovieViewSite*> views;
  if (CMovieDoc::FromInterface(document)) return document->GetViewSites();
  if (document && document->GetActiveViewSite()) views.push_back(document->GetActiveViewSite());
  return views;
}

ICommandTarget& CWispApp::GetApplicationCommands() { return commands_ ? *commands_ : NoCommandRoute(); }
ICommandTarget& CWispApp::GetDocumentCommands(IMovieDocument* document) {
  CMovieDoc* movie = CMovieDoc::FromInterface(document);
  return movie ? static_cast<ICommandTarget&>(*movie) : NoCommandRoute();
}

void CWispApp::WriteDocumentActiveLine(IMovieDocument* document) {
  executor_.HistoryLog().WriteDocumentActiveLine(document);
}

std::string CWispApp::GetProfileString(std::string_view section, std::string_view key) {
  return profile_.GetString(section, key);
}

void CWispApp::RefreshToolSettings() {
  // The settings may have changed (an action, an undo): the panels follow at
  // the next idle pass.
  refresh_flag_ = true;
  // The old override goes first, so the early return below leaves no values of an object that is
  // no longer active, and look-ups fall back to the environment.
  override_.Reset();
  IMovieDocument* document = GetActiveMovieContext();
  IEditEngine* engine = document ? document->GetEditEngine() : nullptr;
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  if (!object || !environment_) return;
  // The active object's values of its kind's environment keys win over the
  // environment's own while the object is active; an object whose shaper
  // names no keys lends every setting the environment has.
  ComPtr<ISettingsTable> table(CreateSettingsTable());
  auto info = QueryAs<IShaperInfo>(object->GetShaper());
  ComPtr<IStringList> keys(info ? ComPtr<IStringList>::Share(info->GetEnvironmentKeys())
                                : ComPtr<IStringList>(environment_->GetKeyList()));
  table->CopyFrom(object->GetSettings(), nullptr, keys.get());
  // Installed only once it is filled. If the copy throws, the override stays empty instead of
  // holding part of the object's settings.
  override_ = std::move(table);
}

void CWispApp::RefreshActiveView() {
  refresh_flag_ = true;
  if (views::CFrameView* view = views::CFrameView::FromSite(active_view_)) view->RebuildEditor();
}

std::int32_t CWispApp::GetDialogVariable(std::string_view key, std::int32_t fallback) {
  return profile_.GetInt("Dialog Variables", key, fallback);
}

// The settings come first, so that an editor which reads them while the view rebuilds it finds the
// new override table.
void CWispApp::RefreshAfterAction() {
  RefreshToolSettings();
  RefreshActiveView();
}

// Actions.

ActionStatus CWispApp::ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  if (active_view_) {
    IMovieDocument* target = action->GetTarget() ? action->GetTarget() : GetActiveMovieContext();
    ComPtr<IActionHandler> sink;
    if (target && !Failed(target->QueryInterface(IActionHandler::kIid, sink.OutVoid()))) {
      const ActionStatus status = sink->ExecuteAction(action, recorder, call_list);
      if (status == kActionDone || status == kActionDoneNoLimitCheck) KeepPickedColor(action, recorder);
      if (status != kActionNotHandled) return status;
    }
  }
  return DispatchAction(action, recorder, call_list);
}

// A colour picked while an object floats recolours the object and is also
// the colour of what is drawn next (the object's shaper took the change, so
// the environment would keep the old one), in the same undo step.
void CWispApp::KeepPickedColor(IAction* action, IUndoStep* recorder) {
  if (action->GetId() != kChangeGlobalSettings || !environment_) return;
  ISettingsTable* parameters = action->GetParameters();
  ISettingValue* color = parameters ? parameters->Lookup("color") : nullptr;
  if (!color || color->GetType() != SettingType::kRgb) return;
  ISettingValue* current = environment_->Lookup("color");
  // An equal colour is not written again, so nothing is passed to the undo step for a pick that
  // changes nothing.
  if (current && current->GetType() == SettingType::kRgb && current->GetRGB() == color->GetRGB()) return;
  environment_->SetValueAndRelease("color", color->Clone(), recorder);
}

// Handles the application's own codes without trying the document first, so it can be called for
// an action that the document has already declined.
ActionStatus CWispApp::DispatchAction(IAction* action, IUndoStep* recorder, IInterfaceList*) {
  switch (action->GetId()) {
    case kChangeGlobalSettings: return ChangeGlobalSettings(action, recorder);
    case kChangeTool: return ChangeTool(action, recorder);
    case kActionChangeBrushes: return ExecuteBrushesAction(action, recorder, GetHost(), brushes_);
    default: return kActionNotHandled;
  }
}

ActionStatus CWispApp::ChangeGlobalSettings(IAction* action, IUndoStep* recorder) {
  ISettingsTable* parameters = action->GetParameters();
  ComPtr<IStringList> keys(parameters->GetKeyList());
  // The nested route is taken only when one of these two keys stands alone. The given table then
  // replaces the entry of the current ink or brush and the other entries stay. With "ink" set to
  // "A", a change of "inkSettings" writes the entry "A" of that table. In company with other keys,
  // the loop below sets the key itself.
  if (keys->GetCount() == 1 && (keys->GetAt(0) == "inkSettings" || keys->GetAt(0) == "brushSettings")) {
    const std::string& key = keys->GetAt(0);
    ISettingValue* given = parameters->Lookup(key);
    ISettingValue* current = environment_->Lookup(key == "inkSettings" ? "ink" : "brush");
    if (given->GetType() != SettingType::kTable || !current || current->GetType() != SettingType::kString) {
      throw CNotSupportedException();
    }
    ComPtr<ISettingsTable> copy(CreateSettingsTable());
    // The given table is copied before it is stored, so the environment does not share a table
    // with the action's parameters.
    copy->CopyFrom(given->GetTable(), nullptr, nullptr);
    GetNestedGlobalTable(key)->SetValueAndRelease(current->GetString(), CreateTableValue(copy.get()), recorder);
    return kActionDone;
  }
  for (int i = 0; i < keys->GetCount(); ++i) {
    const std::string& key = keys->GetAt(i);
    environment_->SetValueAndRelease(key, parameters->Lookup(key)->Clone(), recorder);
  }
  return kActionDone;
}

ActionStatus CWispApp::ChangeTool(IAction* action, IUndoStep* recorder) {
  ISettingValue* shaper = action->GetParameters()->Lookup("shaper");
  if (!shaper) throw CNotSupportedException();
  // A floating object is rendered or deleted first, as the user chooses.
  if (active_view_) {
    const ActionStatus status = prompts_->PromptAutoRender(GetActiveMovieContext());
    // Anything but kActionDone from the prompt ends the change before the environment is touched,
    // so the current tool stays as it was.
    if (status != kActionDone) return status;
  }
  environment_->SetValueAndRelease("shaper", shaper->Clone(), recorder);
  return kActionDone;
}

QWidget* CWispApp::CreateTimeBar(views::CMainFrame& frame) {
  // The host is made once and kept by the application, since the bar works through a reference to
  // it. The bar belongs to the frame; time_bar_ is a QPointer and turns null when the bar is
  // destroyed, which is why its users test it first.
  if (!time_bar_host_) time_bar_host_ = std::make_unique<CAppTimeBarHost>(*this);
  time_bar_ = views::CTimeBar::CreateTimeBar(*time_bar_host_, &frame);
  return time_bar_.data();
}

// Idle and error boxes.

bool CWispApp::OnIdle(int count, const std::function<bool()>& library_idle) {
  if (time_bar_) time_bar_->Update();
  if (refresh_flag_) {
    if (main_frame_) main_frame_->RefreshPanels(active_view_ != nullptr);
    // Cleared after the panels have refreshed, so a request raised during that refresh does not
    // cause another one on the next pass.
    refresh_flag_ = false;
  }
  if (main_frame_) main_frame_->UpdateInkProperties();
  error_boxes_ = 0;
  if (count == 0 && main_frame_) main_frame_->ReturnActivationFromPalette();
  if (count == 0) TellChangedMovieFiles();
  // Pass 0 runs the library's idle work regardless of its last answer; later passes run it only
  // while that answer was true. If pass 0 answers true and pass 1 false, pass 2 skips it.
  if ((count == 0 || library_wants_idle_) && library_idle) library_wants_idle_ = library_idle();
  // The background renders run last in every pass.
  const bool rendering = notifier_ && notifier_->OnIdle();
  return library_wants_idle_ || rendering;
}

bool CWispApp::ProcessWndProcException(std::exception_ptr error) {
  // Counted before the report, so an exception raised while a box is still open counts as well.
  // The first two calls raise the count to 1 and 2 and are shown; the third reaches 3, is put back
  // to 2 and answers false.
  if (++error_boxes_ > kMaxErrorBoxes) {
    --error_boxes_;
    return false;
  }
  ReportException(error);
  return true;
}

// Macros and preferences.

bool CWispApp::LoadMacroFile(const std::filesystem::path& path) {
  // The file is read into a separate log, and macro_ is replaced only after ReadFile returns. An
  // exception from reading therefore leaves the current macro in place.
  ComPtr<CMacroLog> log(NewComObject<CMacroLog>(*this));
  log->ReadFile(path);
  macro_ = std::move(log);
  return true;
}

CMacroLog& CWispApp::NewMacroLog() {
  macro_.Reset(NewComObject<CMacroLog>(*this));
  return *macro_;
}

bool CWispApp::SaveMacroFile(const std::filesystem::path& path) {
  if (!macro_) {
    ShowResourceMessage(kNoActiveMacro);
    return false;
  }
  macro_->WriteFile(path);
  return true;
}

void CWispApp::ApplyPreferenceChoices(const PreferenceChoices& choices) {
  // This must come first: it brings preferences_ up to date, and the steps below read their values
  // from there.
  ApplyPreferences(choices, preferences_, executor_, profile_);
  CEditEngine::SetIncludeSoundInCutCopyPaste(static_cast<std::int16_t>(preferences_.include_sound_in_cut_copy_paste));
  ApplyAntialiasLevel();
  ApplyEditorPreferences();
  if (active_view_ && main_frame_) main_frame_->InvalidateActiveView();
}

void CWispApp::ApplyEditorPreferences() {
  SetDragThreshold(preferences_.drag_threshold);
  SetHandleSize(preferences_.handle_size);
}

void CWispApp::ApplyAntialiasLevel() {
  // A null renderer is tolerated, so the preferences can be applied when none can be made.
  if (CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer())
    renderer->SetAntialiasLevel(static_cast<std::int16_t>(preferences_.antialias_level));
}

}  // namespace mosaro
