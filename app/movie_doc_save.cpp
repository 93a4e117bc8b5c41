// The movie document's file commands: File > New's movie, File > Save, Save
// As and Save All over the save road (save_movie.h), Create Cropped and
// Create Resized, and completing a sound-only movie.

#include <unistd.h>

#include <exception>

#include "actions/macro_file.h"
#include "app/crop_resize_dialogs.h"
#include "app/movie_doc.h"
#include "app/new_movie.h"
#include "app/save_movie.h"
#include "app/wisp_app.h"
#include "actions/undo_history.h"
#include "core/exception_reporter.h"
#include "core/exceptions.h"
#include "core/interfaces/macro_log.h"
#include "model/selection_extents.h"

namespace mosaro {
namespace {

// The save road's view of a movie document.
class DocumentSaveSite final : public IMovieSaveSite {
 public:
  // Holds only a reference, so the site must not outlive the document. The save methods below
  // build it on the stack for a single call.
  explicit DocumentSaveSite(CMovieDoc& doc) : doc_(doc) {}
  IMovieDocument& Document() override { return *doc_.GetInterface(); }
  void AdoptPathName(const std::string& path) override { doc_.SetPathName(path); }
  std::string FilterExtension() override {
    return doc_.Template() ? doc_.Template()->GetDocString(ui::DocTemplate::kFilterExt) : std::string();
  }
  void ReplaceUndoHistory() override { doc_.ReplaceUndoHistory(); }
  bool SaveSelectionExtents(IMovieLayer* movie) override {
    try {
      // The qualifier is needed because the member of the same name hides the free function. A
      // standard exception is turned into false, so it does not unwind through the save.
      return mosaro::SaveSelectionExtents(movie, doc_.GetEngine()->GetSelectionExtents());
    } catch (const std::exception&) {
      return false;
    }
  }
  void SetViewedTimes() override { doc_.SetViewedTimes(); }

 private:
  CMovieDoc& doc_;
};

}  // namespace

// Returns false when the user cancels, when no engine results, or when anything is thrown;
// exceptions are reported here and go no further.
bool CMovieDoc::OnNewDocument() {
  try {
    const std::optional<NewMovieShape> shape = AskNewMovieShape(app_);
    if (!shape) return false;
    // The shape holds frames per second while the movie takes the duration of a frame: 25 becomes
    // 0.04. The dialog keeps the speed at 1 or more, so the division is sound.
    CreateNewMovie(shape->width, shape->height, shape->frames, 1.0 / shape->speed);
    return engine_ != nullptr;
  } catch (...) {
    ReportException(std::current_exception());
    return false;
  }
}

bool CMovieDoc::OnSaveDocument(const std::string& path) {
  DocumentSaveSite site(*this);
  return SaveMovieDocument(site, path);
}

// The new history is fully built before the assignment destroys the old one, so a throwing
// constructor leaves the old one in place.
void CMovieDoc::ReplaceUndoHistory() { history_ = std::make_unique<CUndoHistory>(GetInterface(), app_); }

bool CMovieDoc::DoSaveMovie(const std::string& path, bool save_macro) {
  DocumentSaveSite site(*this);
  return mosaro::DoSaveMovie(app_, site, path, save_macro);
}

bool CMovieDoc::AddVideoToSound(ComPtr<IMovieLayer>& movie) { return mosaro::AddVideoToSound(app_, movie.get()); }

void CMovieDoc::AddFileCommands() {
  // Does nothing unless a macro is being recorded. The handlers below capture this and log by
  // value, since they run long after this function's locals are gone.
  const auto record = [this](std::uint16_t command) {
    if (IMacroLog* macro = app_.GetRecordingMacroLog()) macro->AppendValue(command);
  };
  const auto log = [this](const char* line) { app_.Executor().HistoryLog().WriteHistoryLine(line); };
  Commands().On(kCommandFileSave, [this, record, log](CommandId) {
    // A false result abandons the command before anything is logged, saved or recorded.
    if (!SettleActiveObject()) return;
    log("Saving.\n");
    // A file that cannot be read and written is saved under a new name.
    const bool writable = !PathName().empty() && ::access(PathName().c_str(), R_OK | W_OK) == 0;
    DoSaveMovie(writable ? PathName() : std::string(), true);
    record(kCommandFileSave);
  });
  Commands().On(kCommandFileSaveAs, [this, record, log](CommandId) {
    if (!SettleActiveObject()) return;
    log("Saving As.\n");
    // The empty path asks for a new name, as it does in Save when the old file cannot be used.
    DoSaveMovie({}, true);
    record(kCommandFileSaveAs);
  });
  Commands().On(kCommandFileSaveAll, [this, record, log](CommandId) {
    log("Saving All.\n");
    // Documents that are not movies are skipped. The first SaveModified that returns false ends
    // the whole command: later documents are not tried, and the command is not recorded.
    for (IMovieDocument* document : app_.GetOpenDocuments()) {
      CMovieDoc* movie = FromInterface(document);
      if (movie && !movie->SaveModified()) return;
    }
    record(kCommandFileSaveAll);
  });
  const OpenNewMovieDocument open = [this](IMovieLayer* movie, const std::string& title) -> IMovieDocument* {
    // Checked on each use, because the template is dereferenced on the next line.
    if (!Template()) throw CNotSupportedException("the document has no template");
    return OpenMovieInNewDocument(*Template(), movie, title)->GetInterface();
  };
  Commands().On(kCommandCreateCropped, [this, record, log, open](CommandId) {
    CreateCroppedMovie(*GetInterface(), open);
    log("Cropping movie.\n");
    record(kCommandCreateCropped);
  });
  Commands().OnUpdate(kCommandCreateCropped, [](CommandUpdate& update) { update.Enable(true); });
  Commands().On(kCommandCreateResized, [this, record, log, open](CommandId) {
    CreateResizedMovie(*GetInterface(), open);
    log("Resizing movie.\n");
    record(kCommandCreateResized);
  });
}

}  // namespace mosaro
