/*
 * Keeps the inks and their second keys in two lists in order of registration, and beside them a
 * short list of plug-in prototypes that stay warm. A plug-in class is wrapped, registered under
 * its name and then asked for its default settings, which go into the environment's table. Callers
 * get clones of the registered ink. The warm list holds references of its own, so a prototype
 * replaced in the ink list lives on until it is trimmed. The start-up callbacks form a separate
 * linked list shared by all registries.
 */
#include "shapers/ink_registry.h"

#include <algorithm>
#include <exception>

#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "platform/plugins/abi/ink_abi.h"
#include "shapers/plugin_ink_wrapper.h"
#include "shapers/plugin_values.h"

namespace mosaro {
namespace {

constexpr char kInkSettings[] = "inkSettings";

// The head of the list; the nodes are linked in place, not copied.
InkRegistrationCallback* g_callbacks = nullptr;

// The environment's "inkSettings" table, made when it has none yet.
ISettingsTable* InkSettingsOf(ISettingsTable* environment) {
  // An entry of another type counts as missing and is replaced. The pointer returned carries no
  // reference of its own: the table lives through the value stored in the environment.
  ISettingValue* value = environment->Lookup(kInkSettings);
  if (value && value->GetType() == SettingType::kTable) return value->GetTable();
  ComPtr<ISettingsTable> table(CreateSettingsTable());
  environment->SetValueAndRelease(kInkSettings, CreateTableValue(table.get()), nullptr);
  return table.get();
}

// Serves both lists, as each entry is a pair whose first member is the key.
template <class Entries>
auto FindEntry(Entries& entries, const std::string& key) {
  return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
}

}  // namespace

CInkRegistry::CInkRegistry(std::shared_ptr<const PluginHostContext> context) : context_(std::move(context)) {}

CInkRegistry::~CInkRegistry() { RemoveAll(); }

void CInkRegistry::TrimWarm(std::size_t keep) {
  while (warm_.size() > keep) {
    // The local reference keeps the prototype alive through LetGo, after the list has already
    // dropped it.
    ComPtr<CPluginInkWrapper> oldest = std::move(warm_.front());
    warm_.erase(warm_.begin());
    oldest->LetGo();
  }
}

void CInkRegistry::RemoveAll() {
  // Trimming to 0 calls LetGo on each warm prototype; clearing the lists alone would only drop
  // references.
  TrimWarm(0);
  inks_.clear();
  second_keys_.clear();
}

void CInkRegistry::Register(const std::string& name, const std::string& second_key, IInk* ink) {
  ComPtr<IInk> held = ComPtr<IInk>::Share(ink);
  if (auto it = FindEntry(inks_, name); it != inks_.end()) {
    // After the swap held owns the replaced ink, which is released when the function returns, with
    // both lists already up to date.
    std::swap(it->second, held);
  } else {
    inks_.emplace_back(name, std::move(held));
  }
  if (auto it = FindEntry(second_keys_, second_key); it != second_keys_.end()) {
    // A known second key is pointed at the new name. Earlier keys of the same ink stay:
    // registering one name with "k1" and then with "k2" leaves both keys leading to it.
    it->second = name;
  } else {
    second_keys_.emplace_back(second_key, name);
  }
}

IInk* CInkRegistry::FindInk(const std::string& name) {
  auto it = FindEntry(inks_, name);
  return it == inks_.end() ? nullptr : it->second.get();
}

IInkInstance* CInkRegistry::CreateInk(const std::string& name) {
  IInk* ink = FindInk(name);
  return ink ? ink->Clone() : nullptr;
}

const std::string* CInkRegistry::GetNameForKey(const std::string& second_key) {
  auto it = FindEntry(second_keys_, second_key);
  // The pointer leads into the list itself, so it is good only until the next Register or
  // RemoveAll.
  return it == second_keys_.end() ? nullptr : &it->second;
}

std::string CInkRegistry::GetInkText(const std::string& name) {
  ComPtr<IInkInstance> instance(CreateInk(name));
  InkInfo info;
  if (instance) instance->GetInfo(1, &info);
  // The text is copied into the result before the instance, a local, is released.
  return info.text ? info.text : "";
}

IStringList* CInkRegistry::GetInkNames() {
  ComPtr<IStringList> names(CreateStringList());
  for (const auto& entry : inks_) names->Add(entry.first);
  return names.Detach();
}

IStringList* CInkRegistry::GetSecondKeys() {
  ComPtr<IStringList> keys(CreateStringList());
  for (const auto& entry : second_keys_) keys->Add(entry.first);
  return keys.Detach();
}

HRESULT CInkRegistry::RegisterPluginClass(const Guid& category, const char* name, const char* second_key,
                                          const Guid& class_id, std::int16_t may_unload, std::uint16_t size,
                                          const void* data) noexcept {
  if (category != kInkCategory) return S_FALSE;
  if (!name || !second_key) return E_INVALIDARG;
  try {
    ComPtr<CPluginInkWrapper> wrapper(NewComObject<CPluginInkWrapper>(context_, this));
    HRESULT status = wrapper->SetClass(data, size, may_unload != 0, class_id, name);
    // A class whose set-up failed stays out of the lists, and its status is still the answer
    // unless a later step throws.
    if (Succeeded(status)) Register(name, second_key, wrapper.get());
    // The defaults are asked of an instance even when the set-up failed.
    ComPtr<IPluginInk> ink = wrapper->PartInk();
    ComPtr<IInkInstance> instance;
    // With no component in the wrapper, one is reached through a clone. A clone without the
    // plug-in interface ends the registration with E_NOINTERFACE.
    if (!ink) {
      instance.Reset(wrapper->Clone());
      ink = QueryAs<IPluginInk>(instance.get());
      if (!ink) ThrowIfFailed(E_NOINTERFACE);
    }
    ComPtr<ISettingsTable> defaults(CreateSettingsTable());
    // A failure here throws, so the environment never receives a half-filled table.
    ThrowIfFailed(ink->GetDefaults(defaults.get()));
    if (ISettingsTable* environment = context_->environment.get())
      InkSettingsOf(environment)->SetValueAndRelease(name, CreateTableValue(defaults.get()), nullptr);
    return status;
  } catch (...) {
    // The function is noexcept: an exception that got past this point would end the program.
    return StatusFromException(std::current_exception());
  }
}

void CInkRegistry::MakeWarm(CPluginInkWrapper* prototype) {
  try {
    // A prototype already in the list is moved, not added twice. With A, B, C warm, warming A
    // gives B, C, A; warming D then gives C, A, D and lets B go.
    auto it = std::find_if(warm_.begin(), warm_.end(), [&](const auto& w) { return w.get() == prototype; });
    ComPtr<CPluginInkWrapper> held;
    if (it != warm_.end()) {
      held = std::move(*it);
      warm_.erase(it);
    } else {
      held = ComPtr<CPluginInkWrapper>::Share(prototype);
    }
    warm_.push_back(std::move(held));
  } catch (...) {
    // A prototype that could not be stored is in no list that would trim it later, so it is let go
    // at once.
    prototype->LetGo();
    throw;
  }
  TrimWarm(kWarmPrototypes);
}

std::vector<std::string> CInkRegistry::WarmNamesForTesting() const {
  std::vector<std::string> names;
  for (const auto& w : warm_) names.push_back(w->Name());
  return names;
}

void AddRegistrationCallback(InkRegistrationCallback* node, InkRegistrationFunction function) {
  node->function = function;
  // A node may be added only once: adding the head again would link it to itself, and the walk
  // over the list would not end.
  node->next = g_callbacks;
  g_callbacks = node;
}

void CallRegisteredCallbacks(std::int32_t a, IInkRegistry* registry) {
  for (InkRegistrationCallback* node = g_callbacks; node; node = node->next) node->function(a, registry);
}

CInkRegistry* CreateInkRegistry(std::shared_ptr<const PluginHostContext> context) {
  return NewComObject<CInkRegistry>(std::move(context));
}

}  // namespace mosaro
