#pragma once
// CInkRegistry: every ink by name. It accepts registrations from plug-in
// libraries (IPluginRegistration, category kInkCategory), hands out fresh ink
// instances, and keeps the three most recently cloned prototypes warm.
//
// At registration each ink's default settings go into the environment: its
// "inkSettings" entry is a table keyed by ink name, each entry the settings
// table of one ink.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/com_object.h"
#include "core/interfaces/ink.h"
#include "platform/plugins/abi/plugin_abi.h"
#include "shapers/plugin_owner.h"

namespace mosaro {

class CPluginInkWrapper;

class CInkRegistry : public CComObject<IInkRegistry, IPluginRegistration> {
 public:
  static constexpr std::size_t kWarmPrototypes = 3;

  explicit CInkRegistry(std::shared_ptr<const PluginHostContext> context);
  ~CInkRegistry() override;

  // IInkRegistry
  void RemoveAll() override;
  void Register(const std::string& name, const std::string& second_key, IInk* ink) override;
  IInkInstance* CreateInk(const std::string& name) override;
  const std::string* GetNameForKey(const std::string& second_key) override;
  std::string GetInkText(const std::string& name) override;
  IInk* FindInk(const std::string& name) override;
  IStringList* GetInkNames() override;
  IStringList* GetSecondKeys() override;

  // IPluginRegistration: S_FALSE for another category; else the status of the
  // class's set-up. Failures of the ink's component answer their status.
  HRESULT RegisterPluginClass(const Guid& category, const char* name, const char* second_key,
                              const Guid& class_id, std::int16_t may_unload, std::uint16_t size,
                              const void* data) noexcept override;

  // Moves prototype to the most recent end of the warm list; the oldest
  // prototypes beyond kWarmPrototypes are let go.
  void MakeWarm(CPluginInkWrapper* prototype);
  // The warm prototypes' names, oldest first.
  std::vector<std::string> WarmNamesForTesting() const;

 private:
  // Lets the oldest warm prototypes go until keep are left.
  void TrimWarm(std::size_t keep);

  std::shared_ptr<const PluginHostContext> context_;
  std::vector<std::pair<std::string, ComPtr<IInk>>> inks_;
  std::vector<std::pair<std::string, std::string>> second_keys_;
  std::vector<ComPtr<CPluginInkWrapper>> warm_;
};

// Functions run with every new registry at start-up (CallRegisteredCallbacks).
using InkRegistrationFunction = void (*)(std::int32_t, IInkRegistry*);
struct InkRegistrationCallback {
  InkRegistrationFunction function = nullptr;
  InkRegistrationCallback* next = nullptr;
};
// Adds node (kept by the caller for the run) at the front of the list.
void AddRegistrationCallback(InkRegistrationCallback* node, InkRegistrationFunction function);
// Calls every node's function with (a, registry), front to back.
void CallRegisteredCallbacks(std::int32_t a, IInkRegistry* registry);

// A new registry (one reference for the caller).
CInkRegistry* CreateInkRegistry(std::shared_ptr<const PluginHostContext> context);

}  // namespace mosaro
