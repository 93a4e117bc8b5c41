#pragma once
// The application's host interface, through which every component reaches the
// application: Execute for every change, the active document, the registries.

#include <string_view>

#include "core/interfaces/action.h"
#include "core/interfaces/unknown.h"

namespace mosaro {

class IBrushLibrary;
class IInkInstance;
class IInkRegistry;
class IMovieDocument;
class INamedObjectRegistry;
class ISettingValue;
class ISettingsTable;
class IStringList;
class IThumbnailCache;
class ITimeBar;
class IViewUpdateNotifier;

class IAppHost : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("469f01c0-27d9-101b-8f22-04021c007002");

  // Runs an action: logged, undoable, recordable. Reentrant for nested actions.
  virtual ActionStatus Execute(IAction* action) = 0;
  // The shaper-prototype registry (no reference added).
  virtual INamedObjectRegistry* GetShaperRegistry() = 0;
  // The active object's shaper, else a new shaper of the current kind, as its
  // main interface (one reference for the caller).
  virtual IUnknown* GetCurrentShaper() = 0;
  // The document of the active movie view, or null (no reference added).
  virtual IMovieDocument* GetActiveMovieContext() = 0;
  // A copy of the setting as tools see it (one reference for the caller), or
  // null: the override table first, else the environment table; "inkSettings"
  // is a copy of the current ink's own table.
  virtual ISettingValue* GetSettingValue(std::string_view name) = 0;
  // A new instance of the current ink (one reference for the caller), or null
  // when no ink of that name is registered.
  virtual IInkInstance* GetCurrentInk() = 0;
  // A new table (one reference for the caller) with the current values of
  // the listed keys, as GetSettingValue sees them.
  virtual ISettingsTable* BuildInkBrushSettings(IStringList* keys) = 0;
  // The stored value itself (no reference added), or null: the override
  // table's entry, else the environment's; "inkSettings" is the current ink's.
  virtual ISettingValue* GetSettingObject(std::string_view name) = 0;
  // The table of the environment's table entry of that name (no reference
  // added); the entry must exist and be a table.
  virtual ISettingsTable* GetNestedGlobalTable(std::string_view name) = 0;
  // The ink registry (no reference added).
  virtual IInkRegistry* GetInkRegistry() = 0;
  // A pointer kept for others: SetHostInterface adds a reference to the new
  // one and releases the old; GetHostInterface adds none.
  virtual void SetHostInterface(IUnknown* p) = 0;
  virtual IUnknown* GetHostInterface() = 0;
  // The view-update notifier, the thumbnail cache and the main frame's time
  // bar; each may be null (no reference added).
  virtual IViewUpdateNotifier* GetViewUpdateNotifier() = 0;
  virtual IThumbnailCache* GetThumbnailCache() = 0;
  virtual ITimeBar* GetTimeBar() = 0;
  // The brush library the application owns (no reference: it lives as long
  // as the application); null where there is none.
  virtual IBrushLibrary* GetBrushLibrary() { return nullptr; }

 protected:
  ~IAppHost() = default;
};

}  // namespace mosaro
