#include "shapers/plugin_owner.h"

#include <exception>

#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/plugins/class_table.h"
#include "shapers/plugin_values.h"

namespace mosaro {
namespace {

constexpr char kInkSettings[] = "inkSettings";

// A table handed back by a plug-in, or null when it is none of ours.
ComPtr<ISettingsTable> TableOf(IUnknown* table) { return QueryAs<ISettingsTable>(table); }

}  // namespace

PluginOwner::PluginOwner(std::shared_ptr<const PluginHostContext> context) : context_(std::move(context)) {}

PluginOwner::~PluginOwner() {
  inner_.Release();
  may_unload_ = true;
  LockServer(false);
}

HRESULT PluginOwner::SetClass(const void* data, std::uint16_t size, bool may_unload, const Guid& class_id,
                              std::string name) {
  may_unload_ = may_unload;
  locked_ = false;
  name_ = std::move(name);
  class_id_ = class_id;
  if (data && size > 0) {
    auto bytes = static_cast<const std::uint8_t*>(data);
    data_.assign(bytes, bytes + size);
  }
  return LockServer(false);
}

void PluginOwner::CopyClassOf(const PluginOwner& other) {
  name_ = other.name_;
  class_id_ = other.class_id_;
}

HRESULT PluginOwner::LockServer(bool flag) {
  bool wanted = flag || !may_unload_;
  if (wanted == locked_) return S_OK;
  ComPtr<IClassFactory> factory;
  HRESULT status = PluginClassTable::Instance().GetClassObject(class_id_, IClassFactory::kIid, factory.OutVoid());
  if (Succeeded(status) && factory) {
    status = factory->LockServer(wanted);
    if (Succeeded(status)) locked_ = wanted;
  }
  return status;
}

void PluginOwner::CreatePlugin(ComPtr<IClassFactory>& cache, const void* data, std::uint16_t size,
                               std::int16_t mode) {
  if (inner_) return;
  if (!cache) {
    ThrowIfFailed(PluginClassTable::Instance().GetClassObject(class_id_, IClassFactory::kIid, cache.OutVoid()));
    if (!cache) ThrowIfFailed(E_FAIL);
  }
  ComPtr<IUnknown> part;
  ThrowIfFailed(cache->CreateInstance(static_cast<IPluginSite*>(this), IUnknown::kIid, part.OutVoid()));
  if (!part) ThrowIfFailed(E_FAIL);
  ComPtr<IPluginInk> ink = QueryAs<IPluginInk>(part.get());
  if (!ink) ThrowIfFailed(E_NOINTERFACE);
  // A part whose Initialize fails is not kept, so that a later call can try again.
  HRESULT status = ink->Initialize(mode, size, data);
  ink.Release();
  ThrowIfFailed(status);
  inner_ = std::move(part);
}

void PluginOwner::SafeCreatePlugin(const void* data, std::uint16_t size, std::int16_t mode) {
  ComPtr<IClassFactory> cache;
  CreatePlugin(cache, data, size, mode);
}

ComPtr<IPluginInk> PluginOwner::PartInk() { return QueryAs<IPluginInk>(inner_.get()); }

HRESULT PluginOwner::InternalQueryInterface(const Guid& iid, void** out) {
  HRESULT own = CComObject::InternalQueryInterface(iid, out);
  if (own == S_OK || !inner_) return own;
  return inner_->QueryInterface(iid, out);
}

ISettingsTable* PluginOwner::CurrentInkSettings() const {
  ISettingsTable* environment = context_->environment.get();
  if (!environment) return nullptr;
  ISettingValue* inks = environment->Lookup(kInkSettings);
  ISettingValue* ink = environment->Lookup("ink");
  if (!inks || inks->GetType() != SettingType::kTable || !ink || ink->GetType() != SettingType::kString ||
      !ink->GetString())
    return nullptr;
  ISettingValue* entry = inks->GetTable()->Lookup(ink->GetString());
  return entry && entry->GetType() == SettingType::kTable ? entry->GetTable() : nullptr;
}

HRESULT PluginOwner::GetInkSettings(IUnknown** out) noexcept {
  *out = nullptr;
  ISettingsTable* table = nullptr;
  if (action_settings_) {
    ISettingValue* value = action_settings_->Lookup(kInkSettings);
    if (value && value->GetType() == SettingType::kTable) table = value->GetTable();
  } else {
    table = CurrentInkSettings();
  }
  if (!table) return S_FALSE;
  table->AddRef();
  *out = table;
  return S_OK;
}

HRESULT PluginOwner::SetActionSettings(IUnknown* table) noexcept {
  ComPtr<ISettingsTable> settings = TableOf(table);
  action_settings_ = settings.get();
  time_ = -1.0;
  if (action_settings_) {
    ISettingValue* time = action_settings_->Lookup("time");
    if (time && time->GetType() == SettingType::kDouble) time_ = time->GetDouble();
  }
  return S_OK;
}

HRESULT PluginOwner::SetInkSettingsV(std::int32_t count, const PluginEntry* entries) noexcept {
  if (!context_->execute_ink_settings_change) return E_NOTIMPL;
  try {
    // The change starts from a copy of the current ink's settings, as the
    // program's own setting look-up answers them.
    ComPtr<ISettingsTable> table(CreateSettingsTable());
    if (ISettingsTable* current = CurrentInkSettings()) table->CopyFrom(current, nullptr, nullptr);
    for (std::int32_t i = 0; i < count; ++i) {
      ISettingValue* value = entries[i].key ? MakeSettingValue(entries[i].type, entries[i].data) : nullptr;
      if (!value) return E_INVALIDARG;
      table->SetValueAndRelease(entries[i].key, value, nullptr);
    }
    return context_->execute_ink_settings_change(table.get());
  } catch (...) {
    return StatusFromException(std::current_exception());
  }
}

HRESULT PluginOwner::SetInkSettingsArrays(std::int32_t count, const char* const* keys, const std::int16_t* types,
                                          const void* const* data) noexcept {
  try {
    std::vector<PluginEntry> entries;
    for (std::int32_t i = 0; i < count; ++i) entries.push_back({keys[i], types[i], data[i]});
    return SetInkSettingsV(count, entries.data());
  } catch (...) {
    return StatusFromException(std::current_exception());
  }
}

HRESULT PluginOwner::SetEntry(IUnknown* table, const char* key, std::int16_t type, const void* data) noexcept {
  try {
    ComPtr<ISettingsTable> settings = TableOf(table);
    if (!settings || !key) return E_INVALIDARG;
    ISettingValue* value = MakeSettingValue(type, data);
    if (!value) return E_INVALIDARG;
    settings->SetValueAndRelease(key, value, nullptr);
    return S_OK;
  } catch (...) {
    return StatusFromException(std::current_exception());
  }
}

HRESULT PluginOwner::GetEntry(IUnknown* table, const char* key, std::int16_t type, void* out,
                              std::size_t size) noexcept {
  try {
    ComPtr<ISettingsTable> settings = TableOf(table);
    if (!settings || !key || !out) return E_INVALIDARG;
    ISettingValue* value = settings->Lookup(key);
    return value ? ReadSettingValue(value, type, out, size) : S_FALSE;
  } catch (...) {
    return StatusFromException(std::current_exception());
  }
}

HRESULT PluginOwner::AddStrings(IUnknown* list, const char* const* texts) noexcept {
  try {
    ComPtr<IStringList> strings = QueryAs<IStringList>(list);
    if (!strings || !texts) return E_INVALIDARG;
    for (; *texts; ++texts) strings->Add(*texts);
    return S_OK;
  } catch (...) {
    return StatusFromException(std::current_exception());
  }
}

HRESULT PluginOwner::GetVariable(const char* name, std::int16_t type, void* out, std::size_t size) noexcept {
  try {
    if (!name || !out) return E_INVALIDARG;
    std::string_view wanted(name);
    if (wanted == "time") {
      if (type != kPluginDouble || size < sizeof time_) return E_INVALIDARG;
      *static_cast<double*>(out) = time_;
      return S_OK;
    }
    ISettingValue* value = nullptr;
    ComPtr<ISettingValue> ink_settings;
    if (wanted == kInkSettings) {
      if (ISettingsTable* current = CurrentInkSettings()) {
        ink_settings.Reset(CreateTableValue(current));
        value = ink_settings.get();
      }
    } else if (ISettingsTable* environment = context_->environment.get()) {
      value = environment->Lookup(wanted);
    }
    if (!value && action_settings_) value = action_settings_->Lookup(wanted);
    return value ? ReadSettingValue(value, type, out, size) : S_FALSE;
  } catch (...) {
    return StatusFromException(std::current_exception());
  }
}

HRESULT PluginOwner::ShowPluginWindow(void* window, std::int16_t activate) noexcept {
  if (!context_->show_plugin_window || !window) return E_NOTIMPL;
  try {
    context_->show_plugin_window(window, activate != 0);
    return S_OK;
  } catch (...) {
    return StatusFromException(std::current_exception());
  }
}

HRESULT PluginOwner::ClosePluginWindow() noexcept {
  if (!context_->close_plugin_window) return E_NOTIMPL;
  try {
    context_->close_plugin_window();
    return S_OK;
  } catch (...) {
    return StatusFromException(std::current_exception());
  }
}

}  // namespace mosaro
