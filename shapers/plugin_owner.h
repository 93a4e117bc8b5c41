#pragma once
// PluginOwner: the program's host object of one plug-in class. It creates the
// class's component on demand as an aggregated part under itself and is the
// part's controlling unknown: its IPluginSite is how the component reaches
// the program (settings, current values). QueryInterface answers IUnknown and
// the site itself and hands every other id to the part.
//
// The site's values come from the program's environment settings table (the
// current ink's settings are the environment's "inkSettings" entry named by
// its "ink"); a change of ink settings is run by the program's own executor,
// so that it is logged and undoable like every other change.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/settings.h"
#include "platform/plugins/abi/ink_abi.h"
#include "platform/plugins/abi/plugin_abi.h"

namespace mosaro {

// What the program gives every plug-in host.
struct PluginHostContext {
  ComPtr<ISettingsTable> environment;
  // Runs a change of the current ink's settings to the given table (a
  // change-settings action with "inkSettings", aimed at the active object when
  // there is one); answers its status. Empty: such changes are refused.
  std::function<HRESULT(ISettingsTable* ink_settings)> execute_ink_settings_change;
  // Make a plug-in's window (a QWidget*) the ink properties window and show
  // it; and close that window. Empty: refused.
  std::function<void(void* window, bool activate)> show_plugin_window;
  std::function<void()> close_plugin_window;
};

class PluginOwner : public CComObject<IPluginSite> {
 public:
  explicit PluginOwner(std::shared_ptr<const PluginHostContext> context);
  ~PluginOwner() override;
  PluginOwner(const PluginOwner&) = delete;
  PluginOwner& operator=(const PluginOwner&) = delete;

  // Stores the class: may_unload false keeps its class factory locked while
  // this object lives; data (size bytes) is copied and handed to the part's
  // Initialize. Then LockServer(false). Answers the lock's status.
  HRESULT SetClass(const void* data, std::uint16_t size, bool may_unload, const Guid& class_id, std::string name);
  // Creates the part unless there is one: the factory comes from cache (the
  // caller's; filled when empty), the part is made with this site as its
  // outer unknown and initialised with (mode, size, data). Failures raise.
  void CreatePlugin(ComPtr<IClassFactory>& cache, const void* data, std::uint16_t size, std::int16_t mode);
  // CreatePlugin with a cache of its own, dropped afterwards.
  void SafeCreatePlugin(const void* data, std::uint16_t size, std::int16_t mode);
  // Locks the class factory when flag is set or the class may not unload;
  // unlocks it otherwise; does nothing when already so.
  HRESULT LockServer(bool flag);

  const std::string& Name() const { return name_; }
  bool HasPart() const { return bool(inner_); }
  // Releases the part.
  void ReleasePart() { inner_.Release(); }
  // The part's plug-in ink interface, or null.
  ComPtr<IPluginInk> PartInk();

  // IPluginSite
  HRESULT GetInkSettings(IUnknown** out) noexcept override;
  HRESULT SetActionSettings(IUnknown* table) noexcept override;
  HRESULT SetInkSettingsV(std::int32_t count, const PluginEntry* entries) noexcept override;
  HRESULT SetInkSettingsArrays(std::int32_t count, const char* const* keys, const std::int16_t* types,
                               const void* const* data) noexcept override;
  HRESULT SetEntry(IUnknown* table, const char* key, std::int16_t type, const void* data) noexcept override;
  HRESULT GetEntry(IUnknown* table, const char* key, std::int16_t type, void* out,
                   std::size_t size) noexcept override;
  HRESULT AddStrings(IUnknown* list, const char* const* texts) noexcept override;
  HRESULT GetVariable(const char* name, std::int16_t type, void* out, std::size_t size) noexcept override;
  HRESULT ShowPluginWindow(void* window, std::int16_t activate) noexcept override;
  HRESULT ClosePluginWindow() noexcept override;

 protected:
  HRESULT InternalQueryInterface(const Guid& iid, void** out) override;
  const std::shared_ptr<const PluginHostContext>& Context() const { return context_; }
  // The data given at SetClass.
  const std::vector<std::uint8_t>& Data() const { return data_; }
  // For a copy of another owner's class (a clone): name and class id only.
  void CopyClassOf(const PluginOwner& other);

 private:
  // The settings table of the current ink in the environment, or null.
  ISettingsTable* CurrentInkSettings() const;

  std::shared_ptr<const PluginHostContext> context_;
  std::string name_;
  std::vector<std::uint8_t> data_;
  bool may_unload_ = true;
  bool locked_ = false;
  Guid class_id_;
  ComPtr<IUnknown> inner_;
  ISettingsTable* action_settings_ = nullptr;  // not held: valid while the action runs
  double time_ = -1.0;
};

}  // namespace mosaro
