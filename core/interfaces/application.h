#pragma once
// What the road of an action and the undo history need of the application
// object beyond its host interface: its action handler, its documents, its
// refresh services and the helpers it owns. The application is one static
// object, not reference counted, so this is a plain interface.

#include <vector>

namespace mosaro {

class IActionHandler;
class IAppHost;
class IFloatReplay;
class IMacroLog;
class IMovieDocument;
class ISelectionPrompt;

class IApplication {
 public:
  virtual IAppHost* GetHost() = 0;
  // The application's own action handler: the head of the dispatch chain
  // (target document, current shaper, application-level codes).
  virtual IActionHandler* GetActionHandler() = 0;
  // True while a movie view is active.
  virtual bool HasActiveMovieView() = 0;
  // The open movie documents in the application's document order.
  virtual std::vector<IMovieDocument*> GetOpenDocuments() = 0;

  // Rebuilds the override table from the active object.
  virtual void RefreshToolSettings() = 0;
  // Rebuilds the active view's editor; the panels follow on the next idle pass.
  virtual void RefreshActiveView() = 0;
  // RefreshToolSettings, then RefreshActiveView.
  virtual void RefreshAfterAction() = 0;
  // Drops the cached brush-tip picture so that the next stroke rebuilds it.
  virtual void InvalidateBrushTipPicture() = 0;

  // The macro being recorded, or null when none is.
  virtual IMacroLog* GetRecordingMacroLog() = 0;
  // The recordable selection prompt and the float replay; either may be null.
  virtual ISelectionPrompt* GetSelectionPrompt() = 0;
  virtual IFloatReplay* GetFloatReplay() = 0;

 protected:
  ~IApplication() = default;
};

}  // namespace mosaro
