#pragma once
// The macro being recorded, as the road of an action and Undo/Redo feed it.

#include "core/interfaces/unknown.h"

namespace mosaro {

class IAction;
class IMovieDocument;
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

 protected:
  ~IMacroLog() = default;
};

}  // namespace mosaro
