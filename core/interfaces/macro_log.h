#pragma once
// The macro being recorded, as the road of an action and Undo/Redo feed it,
// and what recording and playing a macro need of the application.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/interfaces/action.h"
#include "core/interfaces/unknown.h"

namespace mosaro {

class IAppHost;
class ICommandTarget;
class IMovieDocument;
class IMovieViewSite;
class ISettingsTable;

class IMacroLog : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("9410582a-080d-431e-8133-5bd5ad5a5543");

  // Notes a switch to another document (null: none).
  virtual void NoteDocument(IMovieDocument* document) = 0;
  // Appends a succeeded outer action with its relative changes (or null).
  virtual void AppendAction(IAction* action, ISettingsTable* changes) = 0;
  virtual void AppendUndoMarker() = 0;
  virtual void AppendRedoMarker() = 0;
  // By how much the action changes the relative settings, computed before it
  // runs: a new table (one reference for the caller) or null.
  virtual ISettingsTable* BuildRelativeSettings(IAction* action) = 0;
  // Records a command that is not an action (File New, Open, Save ...) when
  // the log has a file mirror; without one the command halts the recording.
  virtual void AppendValue(std::uint16_t command) = 0;

 protected:
  ~IMacroLog() = default;
};

// What the macro log and its playback need of the application beyond its
// host interface. The application is one static object, so this is a plain
// interface.
class IMacroHost {
 public:
  // Execute, the setting look-ups and the active document.
  virtual IAppHost* GetHost() = 0;
  // The open movie documents in the application's document order.
  virtual std::vector<IMovieDocument*> GetOpenDocuments() = 0;
  // The document's movie views in the document's order (no references added).
  virtual std::vector<IMovieViewSite*> GetMovieViews(IMovieDocument* document) = 0;
  // Makes the view the active one and keeps it so until the pin is released
  // by a null view.
  virtual void PinActiveMovieView(IMovieViewSite* view) = 0;
  // Closes the frame window of every view of the document.
  virtual void CloseDocumentWindows(IMovieDocument* document) = 0;
  // The command routes of the application and of a document.
  virtual ICommandTarget& GetApplicationCommands() = 0;
  virtual ICommandTarget& GetDocumentCommands(IMovieDocument* document) = 0;
  // Edit > Undo and Edit > Redo of the active document.
  virtual ActionStatus Undo() = 0;
  virtual ActionStatus Redo() = 0;
  // Ends the recording as Utilities > Record Macro does while recording.
  virtual void StopMacroRecording() = 0;
  // The history log's "Document ... is active." line.
  virtual void WriteDocumentActiveLine(IMovieDocument* document) = 0;
  // A value of the application's profile file; empty when absent.
  virtual std::string GetProfileString(std::string_view section, std::string_view key) = 0;

 protected:
  ~IMacroHost() = default;
};

}  // namespace mosaro
