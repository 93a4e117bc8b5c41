#pragma once
// The movie document as engines, layers, shapers, editors, views, undo items
// and the road of an action see it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/interfaces/unknown.h"

namespace mosaro {

class CUndoHistory;
class IAppHost;
class IEditEngine;
class IMovieViewSite;
class ISettingsTable;
class IUndoStep;

class IMovieDocument : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("1e7d3c40-27dc-101b-8f22-04021c007002");

  // The engine, null before a movie is attached (no reference added).
  virtual IEditEngine* GetEditEngine() = 0;
  virtual IAppHost* GetHost() = 0;
  // The site of the document's active movie view, or null (no reference added).
  virtual IMovieViewSite* GetActiveViewSite() = 0;
  // The document's number: 1 for the first document made in this run, 2 for
  // the next, ...
  virtual std::int16_t GetDocumentNumber() = 0;
  // The time a drag of the floating selection started at, -1.0 when none is
  // under way.
  virtual double GetDragStartTime() = 0;
  // The sites of the document's movie views (no references added).
  virtual std::vector<IMovieViewSite*> GetViewSites() = 0;
  // The document-wide edit mode of the active object ("modify", "rotate",
  // "stretch", "edit path", "center point"); "modify" whenever the engine has
  // no active object.
  virtual std::string GetEditMode() = 0;
  // Stores the mode (recording the previous one with a recorder) and lets the
  // active movie view rebuild its editor.
  virtual void SetEditMode(const std::string& mode, IUndoStep* recorder) = 0;
  // The update of all views of the document; sender (or null) is skipped.
  virtual void UpdateAllViews(IMovieViewSite* sender, std::int32_t hint, IUnknown* hint_object) = 0;
  // A table other subsystems keep with the document (no reference added);
  // null before a movie is attached.
  virtual ISettingsTable* GetDocumentSettings() = 0;
  // The pending progress texts (string ids); false when none is pending (-1, -1).
  virtual bool GetPendingProgressText(int& caption, int& message) = 0;
  // (-1, -1) clears; any other pair is stored only when none is pending, so
  // the first operation of an action chain decides the texts.
  virtual void SetPendingProgressText(int caption, int message) = 0;

  // The document's own undo history, owned by the document (null when its
  // creation failed).
  virtual CUndoHistory* GetUndoHistory() = 0;
  // The file the document was opened from or saved to; empty while untitled.
  virtual std::string GetPathName() = 0;
  // The window title ("Untitled" and the like while there is no path).
  virtual std::string GetTitle() = 0;
  virtual bool IsModified() = 0;
  virtual void SetModifiedFlag(bool modified) = 0;

 protected:
  ~IMovieDocument() = default;
};

}  // namespace mosaro
