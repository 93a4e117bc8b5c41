/*
 * Takes a movie document from a save command to a written file. DoSaveMovie settles the name,
 * chooses a writer from it and calls SaveMovieDocument, SaveFrameAs or the application's macro
 * writer; the document adopts the new name only after that writer succeeds. The writers share one
 * convention: true means written, false means that the user cancelled or that the format or
 * content was refused, and other failures are thrown. Edited frames held by the layers are
 * committed before image data is read for saving.
 */
#include "app/save_movie.h"

#include <filesystem>
#include <system_error>

#include "app/save_names.h"
#include "app/wisp_app.h"
#include "core/com_ptr.h"
#include "core/exception_reporter.h"
#include "core/exceptions.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/time_edit.h"
#include "core/message_table.h"
#include "core/ui_services.h"
#include "dialogs/reminder_dialog.h"
#include "model/movie_factory.h"
#include "resources/program_resources.h"

namespace mosaro {
namespace {

constexpr unsigned kNotSupported = 128, kNoMask = 130, kMaskCaption = 131, kMaskLine = 132;
constexpr int kSeriesReminder = 262, kFrameReminder = 263, kReminderKey = 127;
constexpr int kAnswerMovie = 1, kAnswerCancel = 2, kAnswerFrame = 24;
// Every bit except 0x0008, used when the selection extents could not be written into the movie.
constexpr std::uint16_t kAllButSelection = 0xFFF7;

// Shows the wait cursor for the lifetime of the object, so an early return or an exception ends it
// too. Copying is forbidden because a copy would end the cursor a second time.
class WaitCursor {
 public:
  WaitCursor() { Ui().BeginWaitCursor(); }
  ~WaitCursor() { Ui().EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Turns a missing engine into an exception, so callers can use the reference without a check.
IEditEngine& EngineOf(IMovieDocument& document) {
  IEditEngine* engine = document.GetEditEngine();
  if (!engine) throw CNotSupportedException("the document has no movie");
  return *engine;
}

ComPtr<IMovieFile> FileOf(IMovieLayer* movie) {
  ComPtr<IMovieFile> file = QueryAs<IMovieFile>(movie);
  if (!file) ThrowIfFailed(E_NOINTERFACE);
  return file;
}

// The three layers write back their edited frames.
void CommitCachedFrames(IEditEngine& engine) {
  for (IAviLayer* layer : {engine.GetImageLayer(), engine.GetSelectionLayer(), engine.GetMaskLayer()}) {
    if (layer) layer->CommitCachedFrame(0.0, nullptr);
  }
}

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// The single-frame save's question and the series' question: the writer to
// use, or nullopt for Cancel (also for an answer the dialog cannot give).
enum class StillChoice { kMovie, kFrame, kCancel };
StillChoice AskStill(CWispApp& app, SaveWriter writer) {
  if (writer == SaveWriter::kStillSeries) {
    // This question has three outcomes: 1 writes the movie, 24 writes one frame, and any other
    // answer cancels.
    const int answer = dialogs::RunReminder(app.GetProfile(), ProgramResources(), kSeriesReminder, kReminderKey);
    return answer == kAnswerMovie ? StillChoice::kMovie : answer == kAnswerFrame ? StillChoice::kFrame
                                                                                 : StillChoice::kCancel;
  }
  const int answer = dialogs::RunReminder(app.GetProfile(), ProgramResources(), kFrameReminder, kReminderKey);
  // In this question the answer 1 means the single frame, although the constant is named for the
  // movie.
  return answer == kAnswerMovie ? StillChoice::kFrame : StillChoice::kCancel;
}

}  // namespace

void TrimInformationChannel(IMovieLayer* movie) {
  ComPtr<IMovieFile> file = QueryAs<IMovieFile>(movie);
  const double d = movie->GetFrameDuration();
  // A duration of zero or less must leave here, because the frame count below divides by it.
  if (!file || d <= 0.0 || !movie->HasChannels(kChannelInformation)) return;
  IAVIStream* stream = nullptr;
  if (file->GetChannelStream(kChannelInformation, &stream) != S_OK || !stream) return;
  // Adding one half rounds to the nearest whole frame. A length of 0.3 at 0.1 per frame divides to
  // slightly under 3 in floating point, and plain truncation would lose the last frame. If the
  // stream then holds 5 samples, the 2 from frame 3 onwards are deleted.
  const auto frames = static_cast<std::int32_t>(movie->GetLength() / d + 0.5);
  AviStreamInfo info;
  if (Failed(stream->Info(&info))) return;
  const auto length = static_cast<std::int32_t>(info.length);
  // The view does not change its stream: the cut goes through the movie.
  if (length > frames) movie->DeleteFrames(kChannelInformation, frames * d, length - frames);
}

bool SaveMaskFile(const std::string& path, IMovieLayer* mask_movie, IMovieDocument* document) {
  ComPtr<IMovieFile> file = FileOf(mask_movie);
  IAVIStream* mask = nullptr;
  const HRESULT found = file->GetChannelStream(kChannelMask, &mask);
  ThrowIfFailed(found);
  // Failures were thrown just above. A success code other than S_OK, or a null stream, means that
  // there is no mask, which is told to the user instead of thrown.
  if (found != S_OK || !mask) {
    ShowResourceMessage(kNoMask);
    return false;
  }
  std::unique_ptr<ProgressReporter> progress = Ui().CreateProgress();
  const std::string caption(LoadMessageText(kMaskCaption)), line(LoadMessageText(kMaskLine));
  progress->Update(0, 100, &caption, &line);
  progress->Show();
  // Update returns false once the user has cancelled. This is tested before the file is written,
  // and the exception passes through the cleanup in DoSaveMovie.
  if (!progress->Update(0, 100)) throw CUserException("cancelled");
  ThrowIfFailed(file->SaveAs(path, kSaveCopy | kSaveNoLossWarning, kChannelMask, document));
  progress->Update(100, 100);
  return true;
}

bool SaveFrameAs(IMovieDocument& document, const std::string& path, double time) {
  IEditEngine& engine = EngineOf(document);
  CommitCachedFrames(engine);
  IMovieLayer* source = engine.GetImageLayer()->GetMovieLayer();
  // The result is not needed: the call throws before any work is done if the movie has no file
  // interface.
  FileOf(source);
  // This document's own time: Save All saves documents that are not active.
  if (time > -1.0 - 1e-10 && time < -1.0 + 1e-10) time = engine.GetCurrentTime();
  const double d = source->GetFrameDuration();
  // Moves the time to the nearest frame start: 0.26 at 0.1 per frame gives 2.6 + 0.5, cut to 3,
  // and so 0.3.
  const double frame_time = static_cast<std::int32_t>(time / d + 0.5) * d;
  ComPtr<IPict> picture;
  ThrowIfFailed(source->GetFramePicture(kChannelImage | kChannelAlpha, frame_time, nullptr, picture.Out(), nullptr));
  if (!picture) throw CNotSupportedException("the movie has no picture at that time");
  ComPtr<IMovieLayer> frame;
  ThrowIfFailed(CreateModelMovie(source->GetWidth(), source->GetHeight(), d, 0, 0, 0, 255, 1, frame.Out()));
  ThrowIfFailed(frame->BeginEdit());
  const HRESULT replaced = frame->ReplaceFrame(kChannelImage | kChannelAlpha, 0.0, picture);
  // The open edit has to be aborted before the error is thrown, since EndEdit is not reached on
  // this path.
  if (Failed(replaced)) {
    frame->AbortEdit();
    ThrowIfFailed(replaced);
  }
  ThrowIfFailed(frame->EndEdit(nullptr));
  const HRESULT saved = FileOf(frame)->SaveAs(path, kSaveCopy | kSaveNoLossWarning, kChannelImage | kChannelAlpha,
                                              &document);
  if (saved == E_NOTIMPL) {
    ShowResourceMessage(kNotSupported);
    return false;
  }
  // Cancelled by the user, or refused with a message of its own.
  if (saved == E_ABORT) return false;
  ThrowIfFailed(saved);
  return true;
}

bool SaveMovieDocument(IMovieSaveSite& site, const std::string& path) {
  IMovieDocument& document = site.Document();
  IEditEngine& engine = EngineOf(document);
  const std::string doc_path = document.GetPathName();
  const std::string cur_ext = LowerExtension(doc_path);
  const std::string ext = LowerExtension(path);
  // A mask extension ends the save here, with the undo history and the modified flag left as they
  // are.
  if (ExtensionMatchesPattern(ext, GetFilterPattern(kMaskFilter)))
    return SaveMaskFile(path, engine.GetMaskLayer()->GetMovieLayer(), &document);

  IMovieLayer* movie = engine.GetImageLayer()->GetMovieLayer();
  ComPtr<IMovieFile> file = FileOf(movie);
  // True for an untitled document, for an unchanged extension and for the AVI types. Otherwise the
  // file is only a copy, and the three later uses of this flag keep the document tied to its
  // present file.
  const bool own_form = doc_path.empty() || ext == cur_ext || ExtensionMatchesPattern(ext, GetFilterPattern(kAviFilter));
  // Commit and trim come before SaveAs, so that the written file has the edited frames and no
  // information samples past the end.
  CommitCachedFrames(engine);
  TrimInformationChannel(movie);
  // The extents go into the movie itself, so this call must also precede SaveAs.
  const std::uint16_t channels = site.SaveSelectionExtents(movie) ? kAllChannels : kAllButSelection;
  const HRESULT status = file->SaveAs(path, own_form ? 0 : kSaveCopy, channels, &document);
  if (status == E_NOTIMPL) {
    ShowResourceMessage(kNotSupported);
    return false;
  }
  if (status == E_ABORT) return false;
  ThrowIfFailed(status);
  // Only now: a save that failed keeps Undo. A copy in another format leaves the
  // document's own file without the edits, so the edits stay unsaved and undoable.
  if (own_form) site.ReplaceUndoHistory();
  site.SetViewedTimes();
  const double length = movie->GetLength();
  // Frames cached by the readers date from before the save, so they are dropped over the whole
  // length. A layer, or its reader, may be missing.
  for (IAviLayer* layer : {engine.GetImageLayer(), engine.GetSelectionLayer(), engine.GetMaskLayer()}) {
    if (layer && layer->GetFrameReader()) layer->GetFrameReader()->DropCachedFrame(0.0, length);
  }
  if (ITimeEdit* companion = engine.GetTimeEdit()) companion->FramesChanged(nullptr, 0.0, length, nullptr);
  // When the saved movie has no selection channel, the engine's extents are cleared to agree with
  // it.
  if (!movie->HasChannels(kChannelSelection)) engine.SetSelectionExtents(nullptr, nullptr);
  if (own_form) document.SetModifiedFlag(false);
  return true;
}

// Returns true only when something was written. A given path is used without asking if its type
// can be written; otherwise it becomes the dialog's suggestion.
bool DoSaveMovie(CWispApp& app, IMovieSaveSite& site, std::string path, bool allow_macro_file) {
  IMovieDocument& document = site.Document();
  const std::string doc_path = document.GetPathName();
  std::string name = path;
  // A file of a type the program reads but does not write (".mp4") is never
  // written over with another type's bytes: its name is asked for.
  if (name.empty() || !WritesUnderItsName(name)) {
    // An untitled movie is offered in the folder of the last file opened
    // or saved.
    if (name.empty())
      name = doc_path.empty() ? app.StartFolder() + "/" + TitleSaveName(document.GetTitle(), site.FilterExtension())
                              : doc_path;
    std::optional<FileDialogAnswer> answer = Ui().FileDialog(SaveAsRequest(name));
    if (!answer || answer->path.empty()) return false;
    name = SaveAsTarget(answer->path, answer->filter_index);
  }
  // Begun only now, so that the file dialog does not run under the wait cursor.
  WaitCursor wait;
  const std::string cur_ext = LowerExtension(doc_path);
  std::string ext = LowerExtension(name);
  // A name without a dot takes the document's extension: "b" saved from "a.avi" becomes "b.avi".
  // An untitled document has none to give, and the name stays as it is.
  if (name.find('.') == std::string::npos) {
    name += cur_ext;
    ext = cur_ext;
  }
  // Decided from the names alone; the macro and single-frame branches below can still withdraw it.
  bool adopt = SaveAdoptsName(doc_path, name, ext);
  app.Executor().HistoryLog().WriteHistoryLine("  Saving file to " + name + ".\n");

  // A file this save makes and then fails on is removed; one that was there
  // stays.
  const bool existed = Exists(name);
  bool ok = false;
  try {
    IEditEngine* engine = document.GetEditEngine();
    // A movie of one frame is exactly one frame duration long, so the difference is zero. The
    // small tolerance keeps rounding errors from counting as a second frame.
    const bool several_frames = engine && engine->GetMovieLength() - engine->GetFrameDuration() > 1e-10;
    const SaveWriter writer = ChooseSaveWriter(name, ext, allow_macro_file, several_frames);
    if (writer == SaveWriter::kMacro) {
      ok = app.SaveMacroFile(name);
      adopt = false;
    } else if (writer == SaveWriter::kStillSeries || writer == SaveWriter::kStillFrame) {
      const StillChoice choice = AskStill(app, writer);
      // Nothing has been written yet, so there is no file to remove.
      if (choice == StillChoice::kCancel) return false;
      if (choice == StillChoice::kMovie) {
        ok = SaveMovieDocument(site, name);
      } else {
        ok = SaveFrameAs(document, name, -1.0);
        // One picture out of several does not hold the document, so the document keeps its old
        // name. For a one-frame movie the earlier decision stands.
        if (several_frames) adopt = false;
      }
    } else {
      ok = SaveMovieDocument(site, name);
    }
  } catch (...) {
    // The error code form of remove does not throw for a file system error, so the original
    // exception is the one that reaches the caller.
    std::error_code error;
    if (!existed) std::filesystem::remove(name, error);
    throw;
  }
  if (!ok) {
    std::error_code error;
    if (!existed) std::filesystem::remove(name, error);
    return false;
  }
  if (adopt) site.AdoptPathName(name);
  return true;
}

}  // namespace mosaro
