/*
 * Hosts one plug-in class: it finds the class's factory in the shared class table, makes the
 * component as a part under this object and answers the calls the part makes back. SetClass or
 * CopyClassOf must supply the class id before a factory can be found; CreatePlugin then fills
 * inner_, to which InternalQueryInterface falls back. Site calls read the host's environment or
 * the action table and time left by SetActionSettings, so answers differ while an action is set.
 * Changes of the current ink's settings go to the host to execute. Try blocks turn exceptions into
 * statuses, because one leaving a noexcept method would end the program.
 */
#include "shapers/plugin_owner.h"

#include <exception>
#include <utility>

#include "core/interfaces/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/plugins/class_table.h"
#include "shapers/object_keys.h"
#include "shapers/plugin_values.h"

namespace mosaro {
namespace {

// In the environment this key holds a table of tables, one per ink name; in an action or a
// settings change it holds the settings of a single ink directly.
constexpr char kInkSettings[] = "inkSettings";

// A table handed back by a plug-in, or null when it is none of ours.
ComPtr<ISettingsTable> TableOf(IUnknown* table) { return QueryAs<ISettingsTable>(table); }

}  // namespace

PluginOwner::PluginOwner(std::shared_ptr<PluginHostServices> host) : host_(std::move(host)) {}

// The part goes first, while its factory may still be locked. Setting may_unload_ then makes
// LockServer(false) really unlock; with it false the call would ask for the lock again.
PluginOwner::~PluginOwner() {
  inner_.Release();
  may_unload_ = true;
  LockServer(false);
}

// The lock state starts afresh, so for a class that may not unload the final LockServer(false)
// takes the lock. Without data or with size 0, data_ keeps what it held before.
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

// Data and lock flags are left alone, so the copy does not take over the other owner's lock.
void PluginOwner::CopyClassOf(const PluginOwner& other) {
  name_ = other.name_;
  class_id_ = other.class_id_;
}

// For example, flag false with may_unload_ false still wants the lock. locked_ changes only after
// the factory has accepted the call, so a failed attempt is tried again next time.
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
  // An existing part is kept as it is; the arguments of a second call have no effect until the
  // part is released.
  if (inner_) return;
  if (!cache) {
    ThrowIfFailed(PluginClassTable::Instance().GetClassObject(class_id_, IClassFactory::kIid, cache.OutVoid()));
    if (!cache) ThrowIfFailed(E_FAIL);
  }
  ComPtr<IUnknown> part;
  // COM aggregation demands that a part created under an outer object is first asked for IUnknown:
  // that pointer is the part's own identity, while its other interfaces pass their reference
  // counts to the outer object.
  ThrowIfFailed(cache->CreateInstance(static_cast<IPluginSite*>(this), IUnknown::kIid, part.OutVoid()));
  if (!part) ThrowIfFailed(E_FAIL);
  ComPtr<IPluginInk> ink = QueryAs<IPluginInk>(part.get());
  if (!ink) ThrowIfFailed(E_NOINTERFACE);
  // A part whose Initialize fails is not kept, so that a later call can try again.
  HRESULT status = ink->Initialize(mode, size, data);
  // The ink interface counts on this object, so it is not kept; inner_ holds only the part's own
  // unknown, which avoids a cycle that would keep both alive.
  ink.Release();
  ThrowIfFailed(status);
  inner_ = std::move(part);
}

void PluginOwner::SafeCreatePlugin(const void* data, std::uint16_t size, std::int16_t mode) {
  ComPtr<IClassFactory> cache;
  CreatePlugin(cache, data, size, mode);
}

ComPtr<IPluginInk> PluginOwner::PartInk() { return QueryAs<IPluginInk>(inner_.get()); }

// The host's own interfaces win; the part is asked only for ids the host does not answer, and only
// once it exists.
HRESULT PluginOwner::InternalQueryInterface(const Guid& iid, void** out) {
  HRESULT own = CComObject::InternalQueryInterface(iid, out);
  if (own == S_OK || !inner_) return own;
  return inner_->QueryInterface(iid, out);
}

// Takes two steps: the environment's "ink" names the entry to pick from its "inkSettings" table.
// Each type is checked before its getter is used, and a missing or wrongly typed value gives null.
// The result is borrowed from the environment, so callers that hand it out must add a reference.
ISettingsTable* PluginOwner::CurrentInkSettings() const {
  ISettingsTable* environment = host_->Environment();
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
  // While an action is set its table alone decides: an action without an ink settings table
  // answers S_FALSE and does not fall back to the environment.
  if (action_settings_) {
    ISettingValue* value = action_settings_->Lookup(kInkSettings);
    if (value && value->GetType() == SettingType::kTable) table = value->GetTable();
  } else {
    table = CurrentInkSettings();
  }
  if (!table) return S_FALSE;
  // The table is borrowed up to here; this reference is the one the plug-in receives.
  table->AddRef();
  *out = table;
  return S_OK;
}

HRESULT PluginOwner::SetActionSettings(IUnknown* table) noexcept {
  // The reference taken here ends with the method and only the plain pointer stays, so the caller
  // must keep the table alive until it sets another or clears it. A table that is not an
  // ISettingsTable clears it too.
  ComPtr<ISettingsTable> settings = TableOf(table);
  action_settings_ = settings.get();
  // -1.0 stands for no time. It is restored on each call, so that a table without a double "time"
  // does not inherit the time of the action before.
  time_ = -1.0;
  if (action_settings_) {
    ISettingValue* time = action_settings_->Lookup("time");
    if (time && time->GetType() == SettingType::kDouble) time_ = time->GetDouble();
  }
  return S_OK;
}

HRESULT PluginOwner::SetInkSettingsV(std::int32_t count, const PluginEntry* entries) noexcept {
  try {
    // The change starts from a copy of the current ink's settings, as the
    // program's own setting look-up answers them.
    ComPtr<ISettingsTable> table(CreateSettingsTable());
    if (ISettingsTable* current = CurrentInkSettings()) table->CopyFrom(current, nullptr, nullptr);
    for (std::int32_t i = 0; i < count; ++i) {
      ISettingValue* value = entries[i].key ? MakeSettingValue(entries[i].type, entries[i].data) : nullptr;
      // A null key, null data or unsupported type abandons the whole change; the entries set so
      // far went only into the private copy, so the environment is untouched.
      if (!value) return E_INVALIDARG;
      table->SetValueAndRelease(entries[i].key, value, nullptr);
    }
    ComPtr<ISettingsTable> change(CreateSettingsTable());
    // The full table is sent, not just the given entries: changing one of five settings sends all
    // five.
    change->SetValueAndRelease(kInkSettings, CreateTableValue(table.get()), nullptr);
    return host_->ExecuteSettingsChange(change.get());
  } catch (...) {
    return StatusFromException(std::current_exception());
  }
}

HRESULT PluginOwner::SetInkSettingsArrays(std::int32_t count, const char* const* keys, const std::int16_t* types,
                                          const void* const* data) noexcept {
  try {
    // Gathers the parallel arrays into entries; each must have at least count elements. Null keys
    // and bad types are left for SetInkSettingsV to refuse.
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
    // Made only after table and key have passed, since the new value carries a reference that
    // SetValueAndRelease takes over.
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
    // A missing key is S_FALSE and leaves out unwritten; an entry of another type or too large for
    // size is E_INVALIDARG.
    return value ? ReadSettingValue(value, type, out, size) : S_FALSE;
  } catch (...) {
    return StatusFromException(std::current_exception());
  }
}

HRESULT PluginOwner::AddStrings(IUnknown* list, const char* const* texts) noexcept {
  try {
    ComPtr<IStringList> strings = QueryAs<IStringList>(list);
    if (!strings || !texts) return E_INVALIDARG;
    // The array ends at its first null pointer, so the caller must supply one.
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
      // The time is copied out without ReadSettingValue, so type and size are checked here. With
      // no action time set the plug-in reads -1.0.
      if (type != kPluginDouble || size < sizeof time_) return E_INVALIDARG;
      *static_cast<double*>(out) = time_;
      return S_OK;
    }
    ISettingValue* value = nullptr;
    // Holds values made for this call until they have been read; values looked up in a table are
    // only borrowed and do not go through it.
    ComPtr<ISettingValue> owned;
    ISettingsTable* environment = host_->Environment();
    if (wanted == kInkSettings) {
      if (ISettingsTable* current = CurrentInkSettings()) {
        owned.Reset(CreateTableValue(current));
        value = owned.get();
      }
    } else if (wanted == "center point x" || wanted == "center point y") {
      // Along the active object's path, where the current settings have one;
      // else the stored value.
      ComPtr<ISettingValue> path(host_->CurrentValueAt("path", time_));
      // Needs a path with at least one point and a position from the host; the last letter of the
      // name then picks the coordinate. If either is missing, the environment's stored value is
      // used, even when an action time is set.
      double x = 0, y = 0;
      if (path && path->GetType() == SettingType::kPointList && path->GetPointList() &&
          path->GetPointList()->GetCount() > 0 && host_->ActiveObjectOnPath(time_, x, y)) {
        owned.Reset(CreateShortValue(TruncatedToShort(wanted.back() == 'x' ? x : y)));
        value = owned.get();
      } else if (environment) {
        value = environment->Lookup(wanted);
      }
    } else if (time_ != -1.0) {
      owned.Reset(host_->CurrentValueAt(wanted, time_));
      value = owned.get();
    } else if (environment) {
      value = environment->Lookup(wanted);
    }
    // Last resort for each branch above: a name found nowhere else may still be a parameter of the
    // running action.
    if (!value && action_settings_) value = action_settings_->Lookup(wanted);
    return value ? ReadSettingValue(value, type, out, size) : S_FALSE;
  } catch (...) {
    return StatusFromException(std::current_exception());
  }
}

HRESULT PluginOwner::ShowPluginWindow(void* window, std::int16_t activate) noexcept {
  if (!window) return E_INVALIDARG;
  try {
    return host_->ShowPluginWindow(window, activate != 0);
  } catch (...) {
    return StatusFromException(std::current_exception());
  }
}

HRESULT PluginOwner::ClosePluginWindow() noexcept {
  try {
    return host_->ClosePluginWindow();
  } catch (...) {
    return StatusFromException(std::current_exception());
  }
}

HRESULT PluginOwner::Service(std::int16_t code, void* p1, void* p2, void* p3, void* p4, void* p5,
                             std::int32_t* result) noexcept {
  // The pointers each code reads or writes.
  const bool given[] = {p1 && result, p1 && p2 && result, p1 && p2 && p3 && p4 && p5 && result,
                        p1 && p2 && p3 && result, p1 && p2, p1 != nullptr};
  // Codes outside 0 to 5 skip the check and end in the default case. Code 3, for instance, needs
  // p1, p2, p3 and result, while code 0 may leave out p2, which then counts as false.
  if (code >= 0 && code < 6 && !given[code]) return E_INVALIDARG;
  try {
    auto point = [&] { return static_cast<const std::int32_t*>(p1); };
    switch (code) {
      case 0:
        host_->ShowPrompt(static_cast<const char*>(p1), p2 && *static_cast<const std::int16_t*>(p2) != 0);
        *result = 1;
        return S_OK;
      case 1:
        *result = host_->PickColor(point()[0], point()[1], static_cast<std::uint8_t*>(p2)) ? 1 : 0;
        return S_OK;
      case 2: {
        MovieViewHit hit;
        *result = host_->HitTestMovieView(point()[0], point()[1], hit) ? 1 : 0;
        // A miss is a successful call with a result of 0; the other outputs stay unwritten.
        if (!*result) return S_OK;
        auto* path = static_cast<PluginTextBuffer*>(p5);
        // One byte is kept for the terminator: a buffer of size 8 takes a path of 7 characters and
        // refuses one of 8. The test precedes the writes to p2, p3 and p4, so a refusal leaves
        // them alone.
        if (hit.path.size() >= path->size) return E_INVALIDARG;
        static_cast<std::int32_t*>(p2)[0] = hit.image_x;
        static_cast<std::int32_t*>(p2)[1] = hit.image_y;
        *static_cast<std::int32_t*>(p3) = hit.frame;
        *static_cast<void**>(p4) = hit.view;
        hit.path.copy(path->text, hit.path.size());
        path->text[hit.path.size()] = '\0';
        return S_OK;
      }
      case 3: {
        ComPtr<ISettingsTable> change(CreateSettingsTable());
        for (auto [key, colour] : {std::pair{"gradientLeft", p1}, std::pair{"gradientRight", p2}})
          change->SetValueAndRelease(key, MakeSettingValue(kPluginRgba, colour), nullptr);
        change->SetValueAndRelease("gradientType", MakeSettingValue(kPluginShort, p3), nullptr);
        HRESULT status = host_->ExecuteSettingsChange(change.get());
        host_->RefreshPanels();
        *result = 1;
        // Other success codes, such as S_FALSE, are reported as S_OK; failures pass through
        // unchanged.
        return Failed(status) ? status : S_OK;
      }
      case 4: {
        IPict* picture = host_->GetSelectionFrame(*static_cast<const double*>(p1));
        *static_cast<IUnknown**>(p2) = picture;
        return picture ? S_OK : S_FALSE;
      }
      case 5:
        *static_cast<void**>(p1) = host_->MainWindow();
        return S_OK;
      default:
        return S_FALSE;
    }
  } catch (...) {
    return StatusFromException(std::current_exception());
  }
}

HRESULT PluginOwner::MovieService(std::int16_t code, void* object, void* out, std::int16_t n) noexcept {
  // Codes 0 to 4 need the object, and 1, 3 and 4 also need out. Codes 0 and 2 let the plug-in give
  // back and take references on objects it was handed.
  if (code >= 0 && code <= 4 && (!object || (code != 0 && code != 2 && !out))) return E_INVALIDARG;
  try {
    switch (code) {
      case 0:
        static_cast<IUnknown*>(object)->Release();
        return S_OK;
      case 2:
        static_cast<IUnknown*>(object)->AddRef();
        return S_OK;
      case 1: {
        IMovieLayer* layer = host_->OpenMovieFile(static_cast<const char*>(object));
        *static_cast<IUnknown**>(out) = layer;
        return layer ? S_OK : E_NOTIMPL;
      }
      case 3: {
        ComPtr<IFrameLayer> layer = QueryAs<IFrameLayer>(static_cast<IUnknown*>(object));
        if (!layer) return E_INVALIDARG;
        // Image and alpha.
        constexpr std::uint16_t kImageAndAlpha = 5;
        IPict* picture = nullptr;
        // The frame number becomes a time: with a frame duration of 0.04, n = 3 asks for the
        // picture at 0.12.
        HRESULT status = layer->GetFramePicture(kImageAndAlpha, n * layer->GetFrameDuration(), nullptr, &picture,
                                                nullptr);
        *static_cast<IUnknown**>(out) = picture;
        return status;
      }
      case 4: {
        ComPtr<IFrameLayer> layer = QueryAs<IFrameLayer>(static_cast<IUnknown*>(object));
        if (!layer) return E_INVALIDARG;
        auto* info = static_cast<PluginMovieInfo*>(out);
        info->info = static_cast<std::int16_t>(layer->GetParameter7());
        info->length = layer->GetLength();
        info->width = static_cast<std::int16_t>(layer->GetWidth());
        info->height = static_cast<std::int16_t>(layer->GetHeight());
        return S_OK;
      }
      // Unlike Service, an unknown code here is accepted and does nothing.
      default:
        return S_OK;
    }
  } catch (...) {
    return StatusFromException(std::current_exception());
  }
}

}  // namespace mosaro
