/*
 * Holds one open movie as a document: its edit engine, settings, undo history and edit mode, from
 * creation or opening through playback to closing. New, opened and ready-made movies all pass
 * through MakeEngine, which builds the engine over three layers of the same movie. Other code
 * reaches the document through the nested Part, which forwards to the document or the application.
 * SaveModified answers whether the document may close, settling the clipboard and the active
 * object before the save prompt; OnCloseDocument then does the closing. StartPlayback and
 * StopPlayback share the one playing view.
 */
#include "app/movie_doc.h"

#include <algorithm>
#include <limits>

#include "actions/action.h"
#include "actions/action_ids.h"
#include "actions/recordable_prompts.h"
#include "actions/setting_commands.h"
#include "actions/undo_history.h"
#include "app/wisp_app.h"
#include "core/clip_formats.h"
#include "core/com_object.h"
#include "core/exception_reporter.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/macro_log.h"
#include "core/interfaces/mask_buffer.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/time_edit.h"
#include "core/interfaces/undo_item.h"
#include "core/interfaces/view_update_notifier.h"
#include "core/message_table.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "dialogs/key_color_dialog.h"
#include "files/movie_file_layer.h"
#include "model/avi_video_layer.h"
#include "model/key_color_job.h"
#include "model/selection_extents.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/frames.h"
#include "views/main_frame.h"

namespace mosaro {
namespace {

constexpr unsigned kClipboardOwnerClosing = 60058;
constexpr unsigned kSaveChanges = 61699;
constexpr unsigned kUntitled = 61443;
constexpr unsigned kNoEmptyDocument = 61700;
constexpr CommandId kFileOpen = 57601;
constexpr CommandId kFileClose = 57602;
constexpr const char* kMovieKind = "AVIVideo";
// "To the end" of a playback range, in seconds.
constexpr double kPlayToEnd = 2147483.646;

// The previous edit mode, put back on undo.
class CEditModeUndoItem final : public CComObject<IUndoItem> {
 public:
  CEditModeUndoItem(IMovieDocument* document, std::string mode)
      : document_(ComPtr<IMovieDocument>::Share(document)), mode_(std::move(mode)) {}
  // The null recorder matters: SetEditMode then neither floats the selection through a new action
  // nor records another undo item.
  void Apply() override { document_->SetEditMode(mode_, nullptr); }
  // A flat cost, whatever the length of the mode's name.
  std::uint32_t GetMemorySize(int) override { return 4; }
  std::uint32_t GetDiskSize(int) override { return 0; }

 private:
  // This reference does not keep the document alive, because Part's count deletes nothing.
  ComPtr<IMovieDocument> document_;
  std::string mode_;
};

}  // namespace

// The match is exact, case and spaces included; SetEditMode relies on it to tell when a selection
// must be floated.
bool IsSelectionTool(const std::string& name) {
  return name == "Marquee Selection" || name == "Lasso Selection" || name == "Wand Selection" ||
         name == "Separator Selection";
}

// The document's component part: IMovieDocument and the action sink. Its
// count only counts; the document's life is its views'.
class CMovieDoc::Part final : public IMovieDocument, public IActionHandler {
 public:
  explicit Part(CMovieDoc& doc) : doc_(doc) {}

  HRESULT QueryInterface(const Guid& iid, void** out) override {
    // IUnknown is answered through the IMovieDocument base. Part has two interface bases, so each
    // request for IUnknown must yield the same pointer for identity comparisons to hold.
    if (iid == IUnknown::kIid || iid == IMovieDocument::kIid) {
      *out = static_cast<IMovieDocument*>(this);
    } else if (iid == IActionHandler::kIid) {
      *out = static_cast<IActionHandler*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    ++count_;
    return S_OK;
  }
  RefCount AddRef() override { return ++count_; }
  // Stops at 0 and never deletes: the document's part_ owns this object, so a surplus Release does
  // no harm to the count.
  RefCount Release() override { return count_ > 0 ? --count_ : 0; }

  // IMovieDocument
  IEditEngine* GetEditEngine() override { return doc_.engine_.get(); }
  IAppHost* GetHost() override { return doc_.app_.GetHost(); }
  IMovieViewSite* GetActiveViewSite() override { return doc_.app_.GetActiveMovieView(); }
  std::int16_t GetDocumentNumber() override { return doc_.number_; }
  double GetDragStartTime() override { return doc_.drag_start_time_; }
  std::vector<IMovieViewSite*> GetViewSites() override {
    std::vector<IMovieViewSite*> sites;
    for (ui::View* view : doc_.Views()) {
      // Views of other classes have no movie site and are left out, so the result can be shorter
      // than the document's list of views.
      if (auto* frame_view = dynamic_cast<views::CFrameView*>(view)) sites.push_back(frame_view->GetSite());
    }
    return sites;
  }
  std::string GetEditMode() override { return doc_.GetEditMode(); }
  void SetEditMode(const std::string& mode, IUndoStep* recorder) override { doc_.SetEditMode(mode, recorder); }
  void UpdateAllViews(IMovieViewSite* sender, std::int32_t hint, IUnknown* object) override {
    doc_.ui::Document::UpdateAllViews(views::CFrameView::FromSite(sender), hint, object);
  }
  ISettingsTable* GetDocumentSettings() override { return doc_.settings_.get(); }
  bool GetPendingProgressText(int& caption, int& message) override {
    return doc_.GetPendingProgressText(caption, message);
  }
  void SetPendingProgressText(int caption, int message) override { doc_.SetPendingProgressText(caption, message); }
  CUndoHistory* GetUndoHistory() override { return doc_.history_.get(); }
  std::string GetPathName() override { return doc_.PathName(); }
  std::string GetTitle() override { return doc_.Title(); }
  bool IsModified() override { return doc_.IsModified(); }
  void SetModifiedFlag(bool modified) override { doc_.SetModifiedFlag(modified); }

  // IActionHandler
  ActionStatus ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) override {
    return doc_.ExecuteAction(action, recorder, call_list);
  }
  ActionStatus DispatchAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) override {
    return doc_.DispatchAction(action, recorder, call_list);
  }

  CMovieDoc& Doc() { return doc_; }

 private:
  CMovieDoc& doc_;
  RefCount count_ = 0;
};

// The part is made in the initialiser list because the undo history created in the body already
// needs GetInterface(). Each clipboard format is registered only while its id is still 0.
CMovieDoc::CMovieDoc(CWispApp& app) : app_(app), part_(std::make_unique<Part>(*this)), number_(++counter_) {
  if (shape_format_ == 0) shape_format_ = RegisterClipboardFormat("Wisplet Shape");
  if (avi_layer_format_ == 0) avi_layer_format_ = RegisterClipboardFormat("Wisplet AVI Layer");
  if (descriptor_format_ == 0) descriptor_format_ = RegisterClipboardFormat("Object Descriptor");
  history_ = std::make_unique<CUndoHistory>(GetInterface(), app_);
  AddFileCommands();
  AddEditingCommands();
}

CMovieDoc::~CMovieDoc() {
  // What this document offered on the clipboard renders from its engine:
  // it goes first.
  if (clipboard_owner_ == this) {
    clipboard_owner_ = nullptr;
    Clipboard().Empty();
  }
  settings_.Release();
  // The range runs from the lowest to the highest finite double, so it takes in every time the
  // document could have shown. This comes while the part still exists, since the document is named
  // by its interface.
  if (IViewUpdateNotifier* notifier = app_.GetHost()->GetViewUpdateNotifier()) {
    notifier->InvalidateTimes(GetInterface(), -std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::max());
  }
  history_.reset();
  // The engine goes while the document can still answer for it.
  engine_.Release();
}

// Gives null for a null pointer and for an IMovieDocument that is not implemented by Part, so
// callers must test the result.
CMovieDoc* CMovieDoc::FromInterface(IMovieDocument* document) {
  auto* part = dynamic_cast<Part*>(document);
  return part ? &part->Doc() : nullptr;
}

// The pointer is lent without counting a reference and is good only as long as the document lives.
IMovieDocument* CMovieDoc::GetInterface() { return part_.get(); }

views::FrameViewApp& CMovieDoc::GetViewApp() { return app_; }

// Edit mode and progress texts.

std::string CMovieDoc::GetEditMode() {
  // Reading can change the state: without an active object the stored mode itself is reset to
  // "modify". A mode set while no object is active is therefore lost at the next read.
  if (!engine_ || !engine_->GetActiveObject()) edit_mode_ = "modify";
  return edit_mode_;
}

void CMovieDoc::SetEditMode(const std::string& mode, IUndoStep* recorder) {
  IAppHost* host = app_.GetHost();
  ComPtr<ISettingValue> shaper(host->GetSettingValue("shaper"));
  // Only a change made as an action floats the selection first: an undo that
  // puts the mode back (no recorder) must not run an action of its own.
  if (recorder && shaper && shaper->GetType() == SettingType::kString && IsSelectionTool(shaper->GetString())) {
    ComPtr<IAction> float_action(CreateAction(kActionFloat, GetInterface(), 0, nullptr));
    host->Execute(float_action.get());
  }
  // The item must take edit_mode_ before it is overwritten below; made later, it would put back
  // the new mode. It also comes after the float action, so it holds whatever mode that action
  // left.
  if (recorder) {
    ComPtr<IUndoItem> item(NewComObject<CEditModeUndoItem>(GetInterface(), edit_mode_));
    recorder->AddItem(item.get());
  }
  edit_mode_ = mode;
  if (views::CFrameView* view = views::CFrameView::FromSite(app_.GetActiveMovieView())) view->RebuildEditor();
}

bool CMovieDoc::GetPendingProgressText(int& caption, int& message) const {
  caption = pending_caption_;
  message = pending_message_;
  // The pair counts as pending when either number differs from -1. Both outputs are written even
  // when the answer is false.
  return !(pending_caption_ == -1 && pending_message_ == -1);
}

void CMovieDoc::SetPendingProgressText(int caption, int message) {
  // The first text wins until it is cleared. After (10, 11) a call with (20, 21) changes nothing;
  // (-1, -1) empties the slot, and only then is another pair accepted.
  if (caption == -1 && message == -1) {
    pending_caption_ = pending_message_ = -1;
  } else if (pending_caption_ == -1 && pending_message_ == -1) {
    pending_caption_ = caption;
    pending_message_ = message;
  }
}

// Movies.

void CMovieDoc::MakeEngine(IMovieLayer* movie) {
  frame_size_ = {movie->GetWidth(), movie->GetHeight()};
  settings_.Reset(CreateSettingsTable());
  ComPtr<CEditEngine> engine(CreateEditEngine());
  // Each layer looks at the same movie through different channels and draws its number from the
  // engine when made, so the order image, selection, mask below also fixes their object numbers.
  const auto layer = [&](std::uint16_t channels, bool pending) {
    ComPtr<IAviLayer> made(CreateAviVideoLayer());
    made->Init(movie, channels, engine->NewObjectNumber(), GetInterface(), pending);
    return made;
  };
  ComPtr<IAviLayer> image = layer(kChannelImage | kChannelAlpha, true);
  ComPtr<IAviLayer> selection = layer(kChannelSelection, false);
  ComPtr<IAviLayer> mask = layer(kChannelMask, false);
  if (ComPtr<IKeyTrack> extents{LoadSelectionExtents(movie)}) engine->SetSelectionExtents(extents.get(), nullptr);
  engine->Attach(GetInterface(), image.get(), selection.get(), mask.get());
  // The member is set only once the new engine is complete, so an exception above leaves engine_
  // as it was. The frame size and settings have already been replaced by then, which is why
  // OnOpenDocument drops both engine and settings on failure.
  engine_ = std::move(engine);
}

// Ends with the modified flag cleared; a caller that wants the movie treated as unsaved must set
// the flag afterwards.
bool CMovieDoc::AttachMovie(IMovieLayer* movie) {
  if (!ui::Document::OnNewDocument()) return false;
  MakeEngine(movie);
  SetModifiedFlag(false);
  return true;
}

void CMovieDoc::CreateNewMovie(std::int32_t width, std::int32_t height, std::int32_t frame_count,
                               double frame_duration) {
  ComPtr<ISettingValue> background(app_.GetHost()->GetSettingValue("backgroundColor"));
  RGBAColor colour(255, 255, 255, 255);
  // A setting that is missing or of another type leaves opaque white.
  if (background && background->GetType() == SettingType::kRgba) colour = background->GetRGBA();
  // The colour channels are scaled by alpha before the file is made: a red of 200 at alpha 128
  // becomes about 100.
  colour.Premultiply();
  Ui().BeginWaitCursor();
  // The wait cursor is ended by hand on both ways out, and the exception goes on to the caller.
  try {
    ComPtr<IMovieLayer> movie;
    ThrowIfFailed(CreateMovieFile(kMovieKind, kNewMovieMode, width, height, frame_duration, colour.red, colour.green,
                                  colour.blue, colour.alpha, frame_count, movie.Out()));
    AttachMovie(movie.get());
  } catch (...) {
    Ui().EndWaitCursor();
    throw;
  }
  Ui().EndWaitCursor();
}

CMovieDoc* CMovieDoc::OpenMovieInNewDocument(ui::DocTemplate& doc_template, IMovieLayer* movie,
                                             const std::string& title) {
  std::unique_ptr<ui::Document> made = doc_template.CreateNewDocument();
  auto* document = dynamic_cast<CMovieDoc*>(made.get());
  if (!document) {
    ShowResourceMessage(kNoEmptyDocument);
    throw CUserException();
  }
  // Ownership moves to the template here and made is empty afterwards; document stays usable as a
  // plain pointer. If no frame can be made, the document has to be taken out of the template
  // again.
  doc_template.AddDocument(std::move(made));
  ui::MdiChild* frame = doc_template.CreateNewFrame(*document);
  if (!frame) {
    ShowResourceMessage(kNoEmptyDocument);
    doc_template.RemoveDocument(document);
    throw CUserException();
  }
  document->AttachMovie(movie);
  document->SetTitle(title);
  // Must follow AttachMovie, which clears the flag. The movie has no path yet, so closing it
  // should ask about saving.
  document->SetModifiedFlag(true);
  // Comes last, so the first update of the frame finds the engine, title and flag in place.
  doc_template.InitialUpdateFrame(*frame, *document, true);
  return document;
}

// Opens the file once to look at its channels, then either takes the movie made by colour keying
// or opens the file again in the final mode. Failures are reported here and answered with false,
// not thrown on.
bool CMovieDoc::OnOpenDocument(const std::string& path) {
  app_.Executor().HistoryLog().WriteHistoryLine("Opening file " + path + ".\n");
  Ui().BeginWaitCursor();
  SetModifiedFlag(false);
  bool modified = false;
  try {
    ComPtr<IMovieLayer> first;
    ThrowIfFailed(OpenMovieFile(path, kMovieKind, kFirstOpenMode, kAllChannels, first.Out()));
    // Starting from S_FALSE sends a file that skips the key colour step to the ordinary open
    // below. So does any success from that step other than S_OK with a movie.
    HRESULT status = S_FALSE;
    ComPtr<IMovieLayer> movie;
    // A file without frames has no colour to key: nothing is asked.
    if (app_.Preferences().show_key_color_dialog && first->HasChannels(kChannelImage) &&
        !first->HasChannels(kChannelAlpha) && first->GetFrameCount() > 0) {
      dialogs::KeyColorDialogChooser chooser(app_.GetProfile());
      status = ApplyKeyColorToMovie(path, first.get(), false, chooser, movie.Out());
      ThrowIfFailed(status);
    }
    if (status == S_OK && movie) {
      modified = true;
    } else {
      movie.Release();
      ThrowIfFailed(OpenMovieFile(path, kMovieKind, kFinalOpenMode, kAllChannels, movie.Out()));
      // A file with sound only gets a video part first. When that is turned down the open ends
      // without an error report, and the wait cursor is ended here because the catch block is not
      // reached.
      if (!movie->HasChannels(kChannelImage)) {
        if (!AddVideoToSound(movie)) {
          Ui().EndWaitCursor();
          return false;
        }
        modified = true;
      }
    }
    first.Release();
    MakeEngine(movie.get());
  } catch (...) {
    Ui().EndWaitCursor();
    // A failed open must not leave an engine or settings behind; GetEditMode, SettleActiveObject
    // and others test engine_ to see whether there is a movie.
    engine_.Release();
    settings_.Release();
    ReportException(std::current_exception());
    return false;
  }
  Ui().EndWaitCursor();
  SetPathName(path);
  // Keying a colour or adding video makes the movie differ from its file, so the document starts
  // out modified. The macro line below is written only for an open that succeeded.
  SetModifiedFlag(modified);
  if (IMacroLog* macro = app_.GetRecordingMacroLog()) macro->AppendValue(kFileOpen);
  return true;
}

// Closing.

bool CMovieDoc::SaveModified() {
  // Cancelling keeps both the document and the clipboard. On OK the clipboard is emptied now, even
  // if a later question stops the closing.
  if (clipboard_owner_ == this) {
    if (Ui().MessageBox(std::string(LoadMessageText(kClipboardOwnerClosing)), {}, kMbOkCancel | kMbIconQuestion) !=
        kIdOk) {
      return false;
    }
    Clipboard().Empty();
    clipboard_owner_ = nullptr;
  }
  // Runs before the modified test so that a change made by rendering the object is still covered
  // by the save prompt.
  if (!SettleActiveObject()) return false;
  if (!IsModified()) return true;
  // The prompt names the document it asks about: its file, else its title
  // (a movie made by Create Cropped is "Cropped1" until saved).
  std::string name = !PathName().empty() ? PathName() : !Title().empty() ? Title() : std::string(LoadMessageText(kUntitled));
  std::string text(LoadMessageText(kSaveChanges));
  // Only the first "%1" is replaced: "Save %1?" becomes "Save Cropped1?". A text without the mark
  // is shown unchanged.
  if (const std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, name);
  switch (Ui().MessageBox(text, {}, kMbYesNoCancel | kMbIconExclamation)) {
    case kIdCancel:
      return false;
    case kIdYes:
      // The result of the save decides, so a save that did not succeed keeps the document open.
      // Answering No goes to the default case and lets it close unsaved.
      return DoSaveMovie(PathName(), false);
    default:
      return true;
  }
}

bool CMovieDoc::SettleActiveObject() {
  if (!engine_ || !engine_->GetActiveObject()) return true;
  // The question is about this document's object: its window shows it, and
  // its view is the one the render runs through.
  views::CFrameView* view = GetViewAt(0);
  IMovieViewSite* site = view ? view->GetSite() : nullptr;
  if (views::CMainFrame* main = views::CMainFrame::Get(); main && view) {
    // The view may sit several widgets deep, so the walk goes up the parents to the first MDI
    // child and activates that one.
    for (QWidget* w = view; w; w = w->parentWidget()) {
      if (auto* child = dynamic_cast<ui::MdiChild*>(w)) {
        main->Activate(child);
        break;
      }
    }
  }
  // The pin makes this document's view the active one while the prompt runs. It is set only when
  // needed and must be lifted on the exception path too, or the application would stay tied to
  // this view.
  const bool pin = site && app_.GetActiveMovieView() != site;
  if (pin) app_.PinActiveMovieView(site);
  ActionStatus status = kActionFailed;
  try {
    status = PromptAutoRender(GetInterface());
  } catch (...) {
    if (pin) app_.PinActiveMovieView(nullptr);
    throw;
  }
  if (pin) app_.PinActiveMovieView(nullptr);
  // A done status alone is not enough: the object must also be gone, otherwise closing would drop
  // it unrendered.
  return (status == kActionDone || status == kActionDoneNoLimitCheck) && !engine_->GetActiveObject();
}

void CMovieDoc::OnCloseDocument() {
  if (engine_) {
    app_.Executor().HistoryLog().WriteHistoryLine("Closing document " +
                                                  (PathName().empty() ? Title() : PathName()) + ".\n");
    // When the last document in the log is another one, a time change to this document's own
    // current time is issued, which leaves its position where it was.
    if (app_.Executor().GetLastLoggedDocument() != GetInterface()) {
      ChangeTime(GetInterface(), engine_->GetCurrentTime(), views::kTimeAdjusted);
    }
  }
  TrimMaskBufferCache(2);
  if (engine_ && engine_->GetActiveObject()) {
    IObjectInstance* object = engine_->GetActiveObject();
    ComPtr<ISettingValue> previous;
    // The value belongs to the object's settings, so it is cloned before the object is cleared;
    // the tool is changed back from the copy.
    if (ISettingValue* value = object->GetSettings()->Lookup("previousShaper")) previous.Reset(value->Clone());
    engine_->ClearActiveObject(nullptr, nullptr);
    if (previous && previous->GetType() == SettingType::kString) ChangeShaper(app_.GetHost(), previous->GetString());
  }
  ui::Document::OnCloseDocument();
  if (IMacroLog* macro = app_.GetRecordingMacroLog()) macro->AppendValue(kFileClose);
}

// Views and playback.

views::CFrameView* CMovieDoc::GetViewAt(int index) const {
  for (ui::View* view : Views()) {
    if (auto* frame_view = dynamic_cast<views::CFrameView*>(view)) {
      // The index counts frame views only, from 0. A negative index or one past the last frame
      // view gives null.
      if (index-- == 0) return frame_view;
    }
  }
  return nullptr;
}

void CMovieDoc::SetViewedTimes() {
  if (!engine_) return;
  std::vector<double> times;
  for (ui::View* view : Views()) {
    auto* frame_view = dynamic_cast<views::CFrameView*>(view);
    if (!frame_view) continue;
    const double t = frame_view->GetTime();
    // Times are compared with a tolerance, so views at 1.0, 1.0 and 2.5 give the two key times 1.0
    // and 2.5.
    if (std::none_of(times.begin(), times.end(), [t](double u) { return NearlyEqual(t, u, kRealTolerance); })) {
      times.push_back(t);
    }
  }
  engine_->GetTimeEdit()->SetKeyTimes(times.data(), static_cast<std::int16_t>(times.size()));
}

void CMovieDoc::StartPlayback(views::CFrameView* view, double from, double to) {
  ComPtr<IMovieFile> file;
  IMovieLayer* movie = engine_ ? engine_->GetImageLayer()->GetMovieLayer() : nullptr;
  // Throws for a document without an engine or movie, so the pointer is never null below.
  if (!movie) ThrowIfFailed(E_FAIL);
  ThrowIfFailed(movie->QueryInterface(IMovieFile::kIid, file.OutVoid()));
  // Any negative end means playing to the end.
  if (to < 0.0) to = kPlayToEnd;
  const QRect client = view->ClientImageRect();
  // The visible part of the image, cut to the movie. QRect's right and bottom are the last pixel
  // inside, hence the + 1 for an exclusive edge: left -10 and right 329 on a movie 320 wide give 0
  // to 320.
  const MovieRect image{std::max(0, client.left()), std::max(0, client.top()),
                        std::min(movie->GetWidth(), client.right() + 1),
                        std::min(movie->GetHeight(), client.bottom() + 1)};
  const QPoint offset = view->ImageToClient(QPoint(0, 0));
  // The same rectangle moved into client coordinates, its size unchanged: with an offset of (12,
  // 8), 0,0,320,240 becomes 12,8,332,248.
  const MovieRect window{image.left + offset.x(), image.top + offset.y(), image.right + offset.x(),
                         image.bottom + offset.y()};
  // Any earlier playback of the file is stopped before the range is set. The first failing step
  // skips the rest and its status is the one thrown.
  HRESULT status = file->StopPlaying();
  if (!Failed(status)) status = file->SetPlayFrom(from);
  if (!Failed(status)) status = file->SetPlayTo(to);
  if (!Failed(status)) status = file->Play(view->GetPlaybackSink(), image, window);
  if (Failed(status)) {
    view->GetSite()->SetCurrentTime(file->GetPlayTime());
    ThrowIfFailed(status);
  }
  // Set only after Play has succeeded; until then StopPlayback finds no playing view and returns
  // at once.
  playing_view_ = view;
  view->StartPlaybackTimer();
  if (auto* frame = dynamic_cast<ui::MdiChild*>(view->parentWidget())) frame->OnUpdateFrameTitle();
}

void CMovieDoc::StopPlayback() {
  views::CFrameView* view = playing_view_;
  if (!view) return;
  ComPtr<IMovieFile> file;
  IMovieLayer* movie = engine_ ? engine_->GetImageLayer()->GetMovieLayer() : nullptr;
  // The view's own time stands in when the file cannot be reached; otherwise the time comes from
  // the file once it has stopped.
  double time = view->GetTime();
  if (movie && !Failed(movie->QueryInterface(IMovieFile::kIid, file.OutVoid()))) {
    file->StopPlaying();
    time = file->GetPlayTime();
  }
  // Cleared before the calls below, so a StopPlayback reached through one of them returns at once.
  playing_view_ = nullptr;
  view->StopPlaybackTimer();
  view->GetSite()->SetCurrentTime(time);
  if (auto* frame = dynamic_cast<ui::MdiChild*>(view->parentWidget())) frame->OnUpdateFrameTitle();
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("time", CreateDoubleValue(time), nullptr);
  // The stop position is also run as a change-time action through the host, after the view has
  // already been moved there.
  ComPtr<IAction> action(CreateAction(kActionChangeTime, GetInterface(), 0, parameters.get()));
  app_.GetHost()->Execute(action.get());
}

ui::DocTemplate::Factories MovieDocumentClasses(CWispApp& app) {
  ui::DocTemplate::Factories classes;
  // Holds the application by reference, so the application must outlive these factories. The
  // document comes back owned by a unique_ptr, while the frame and view factories return plain
  // pointers.
  classes.document = [&app]() -> std::unique_ptr<ui::Document> { return std::make_unique<CMovieDoc>(app); };
  classes.frame = [](ui::Document& document, ui::MdiFrame&) -> ui::MdiChild* {
    return new views::CWispFrame(&document);
  };
  classes.view = [](ui::Document& document, QWidget* parent) -> ui::View* {
    return new views::CFrameView(&document, parent);
  };
  return classes;
}

}  // namespace mosaro
