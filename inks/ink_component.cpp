/*
 * Wraps an InkKind record as plug-in COM objects, so the inks share one implementation and differ
 * only in their record. GetInkClassObject picks a factory by class id; the factory makes either
 * the library object, which registers the ink class, or the ink component. On Apply the component
 * checks the views, gathers intensity and colour through the host's site, and calls the record's
 * apply function. Without a host object there is no site: Apply then runs on defaults, while the
 * calls that need the site return E_FAIL.
 */
#include "inks/ink_component.h"

#include <map>
#include <new>
#include <string>

#include <QPointer>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "inks/ink_kind.h"
#include "inks/ink_page.h"
#include "inks/ink_settings.h"

namespace mosaro::inks {
namespace {

// Serves both as the key in the settings table and as the name of the program's variable.
constexpr char kColor[] = "color";
constexpr char kInkSettings[] = "inkSettings";

// The views have the layouts and the one size the contract gives them.
bool Fits(const InkApplyArgs& args) {
  auto same_size = [&](const PixelRows& v) {
    return v.width == args.target.width && v.height == args.target.height;
  };
  // The target is checked first because the other views are measured against it.
  if (!args.target || args.target.bytes_per_pixel != 4) return false;
  if (!args.mask || !same_size(args.mask) || (args.mask.bytes_per_pixel != 1 && args.mask.bytes_per_pixel != 4))
    return false;
  if (args.source && (!same_size(args.source) || args.source.bytes_per_pixel != 4)) return false;
  return !args.mask_frame || (same_size(args.mask_frame) && args.mask_frame.bytes_per_pixel == 1);
}

// One ink as the host sees it. It may be aggregated into a host object, which is also where it
// finds its site.
class CInkComponent : public CComAggObject<IPluginInk, IPluginPropertyPage> {
 public:
  CInkComponent(const InkKind& kind, IUnknown* outer) : CComAggObject(outer), kind_(kind), outer_(outer) {}
  ~CInkComponent() override {
    if (settings_) settings_->Release();
    // The QPointer is null if the window has already been destroyed, so the page is not deleted
    // twice.
    delete page_.data();
  }

  HRESULT Initialize(std::int16_t, std::uint16_t, const void*) noexcept override { return S_OK; }

  HRESULT GetDefaults(IUnknown* table) noexcept override {
    IPluginSite* site = Site();
    if (!site) return E_FAIL;
    return site->SetEntry(table, kIntensityKey, kPluginShort, &kind_.default_intensity);
  }

  HRESULT GetKeyList(IUnknown* list) noexcept override {
    IPluginSite* site = Site();
    if (!site) return E_FAIL;
    const char* keys[] = {kIntensityKey, nullptr};
    return site->AddStrings(list, keys);
  }

  HRESULT GetSecondKeyList(IUnknown* list) noexcept override {
    IPluginSite* site = Site();
    if (!site) return E_FAIL;
    // An ink that uses no colour puts the terminating null first, which makes the list empty.
    const char* keys[] = {kind_.uses_color ? kColor : nullptr, nullptr};
    return site->AddStrings(list, keys);
  }

  HRESULT Apply(const InkApplyArgs& args) noexcept override {
    if (!Fits(args)) return E_INVALIDARG;
    try {
      // Parameters are gathered anew for each application, so changed settings take effect on the
      // next one.
      kind_.apply(args, Parameters());
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  HRESULT SetSettings(IUnknown* table) noexcept override {
    // The new table is referenced before the old one is released, so setting the same table again
    // cannot destroy it in between.
    if (table) table->AddRef();
    if (settings_) settings_->Release();
    settings_ = table;
    return S_OK;
  }

  HRESULT ShowPage(void* parent, std::int16_t activate) noexcept override {
    IPluginSite* site = Site();
    if (!site) return E_FAIL;
    try {
      // An existing page is reused, and parent then has no effect; once the window is destroyed,
      // page_ reads null and a new one is made.
      if (!page_) page_ = new CInkPage(static_cast<QWidget*>(parent), kind_, site);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return site->ShowPluginWindow(page_.data(), activate);
  }

  // The program destroys the window; when it cannot, the page goes here.
  HRESULT ClosePage() noexcept override {
    if (!page_) return S_OK;
    IPluginSite* site = Site();
    if (!site || Failed(site->ClosePluginWindow())) delete page_.data();
    return S_OK;
  }

  HRESULT RefreshPage() noexcept override {
    if (page_) page_->Refresh();
    return S_OK;
  }

  HRESULT Activate() noexcept override { return S_OK; }
  HRESULT Deactivate() noexcept override { return S_OK; }

  // Returns 1 when the code is answered and 0 when it is not; in the latter case out is left
  // untouched.
  std::int32_t GetInfo(std::int16_t code, PluginInkInfo* out) noexcept override {
    switch (code) {
      case 0:
        out->text = kind_.name;
        return 1;
      case 1:
        out->text = kind_.description;
        return 1;
      case 3:
        out->value = kind_.uses_color ? 1 : 0;
        return 1;
      case 4:
      case 5:
        out->value = 0;
        return 1;
      case 6:
        out->minimum = 0;
        out->maximum = 255;
        // Turns the stored 0 to 255 into percent: 64 shows as about 25.
        out->scale = 100.0f / 255.0f;
        return 1;
      default:
        return 0;
    }
  }

 private:
  // The site of the host object, or null when made on its own. The pointer is
  // not held: the host outlives its part, and holding it would keep both alive.
  IPluginSite* Site() {
    ComPtr<IPluginSite> site = QueryAs<IPluginSite>(outer_);
    return site.get();
  }

  // Intensity comes from the ink's own settings table, then the current intensity, then the
  // record's default. Colour comes from the settings, then the program's variable.
  InkParameters Parameters() {
    InkParameters p;
    p.intensity = kind_.default_intensity;
    IPluginSite* site = Site();
    if (!site) return p;
    ComPtr<IUnknown> ink_table;
    if (settings_) site->GetEntry(settings_, kInkSettings, kPluginTable, ink_table.OutVoid(), sizeof(IUnknown*));
    std::optional<int> intensity = ReadIntensity(site, ink_table.get());
    if (!intensity) intensity = CurrentIntensity(site);
    p.intensity = intensity.value_or(kind_.default_intensity);
    std::uint8_t rgb[3] = {0, 0, 0};
    // Only S_OK counts as found; any other result falls back to the program's current colour.
    if (!settings_ || site->GetEntry(settings_, kColor, kPluginRgb, rgb, sizeof rgb) != S_OK)
      site->GetVariable(kColor, kPluginRgb, rgb, sizeof rgb);
    p.red = rgb[0];
    p.green = rgb[1];
    p.blue = rgb[2];
    return p;
  }

  // Held by reference, so the record must outlive the component.
  const InkKind& kind_;
  IUnknown* outer_;
  // An owned reference, taken in SetSettings and released there or in the destructor.
  IUnknown* settings_ = nullptr;
  QPointer<CInkPage> page_;
};

class CInkLibrary : public CComObject<IPluginLibrary> {
 public:
  explicit CInkLibrary(const InkKind& kind) : kind_(kind) {}
  HRESULT Initialize() noexcept override { return S_OK; }
  HRESULT RegisterClasses(const char*, IPluginRegistration* registration) noexcept override {
    return registration->RegisterPluginClass(kInkCategory, kind_.name, kind_.second_key, kind_.ink_class, 1, 0,
                                             nullptr);
  }

 private:
  const InkKind& kind_;
};

// Makes the library component (library_class) or an ink component (ink_class).
class CInkFactory : public CComObject<IClassFactory> {
 public:
  CInkFactory(const InkKind& kind, bool makes_ink) : kind_(kind), makes_ink_(makes_ink) {}

  HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) noexcept override {
    *out = nullptr;
    if (!makes_ink_) {
      // The library object cannot be aggregated.
      if (outer) return E_INVALIDARG;
      return Hand(new (std::nothrow) CInkLibrary(kind_), iid, out);
    }
    // COM's aggregation rule: the outer object must ask for IUnknown, since it needs the inner
    // unknown to control the part's lifetime.
    if (outer && iid != IUnknown::kIid) return E_INVALIDARG;
    auto* ink = new (std::nothrow) CInkComponent(kind_, outer);
    if (!ink) return E_OUTOFMEMORY;
    if (!outer) return Hand(ink, iid, out);
    IUnknown* inner = ink->GetInnerUnknown();
    inner->AddRef();
    *out = inner;
    return S_OK;
  }
  HRESULT LockServer(bool) noexcept override { return S_OK; }

 private:
  template <class T>
  static HRESULT Hand(T* object, const Guid& iid, void** out) {
    if (!object) return E_OUTOFMEMORY;
    // Holds a reference during the query; when the interface is refused, dropping it destroys the
    // new object.
    ComPtr<T> held = ComPtr<T>::Share(object);
    return held->QueryInterface(iid, out);
  }

  const InkKind& kind_;
  bool makes_ink_;
};

}  // namespace

// Hands out the factory for the ink or its library, whichever class_id names.
HRESULT GetInkClassObject(const InkKind& kind, const Guid* class_id, const Guid* iid, void** out) {
  *out = nullptr;
  bool makes_ink = *class_id == kind.ink_class;
  if (!makes_ink && *class_id != kind.library_class) return kClassNotAvailable;
  // One factory per class while the library is loaded; the map's reference
  // goes when the library's statics do.
  static std::map<std::pair<const InkKind*, bool>, ComPtr<CInkFactory>> factories;
  try {
    ComPtr<CInkFactory>& factory = factories[{&kind, makes_ink}];
    // If this allocation fails, the map keeps an empty entry and the next call tries again.
    if (!factory) factory = ComPtr<CInkFactory>::Share(new CInkFactory(kind, makes_ink));
    return factory->QueryInterface(*iid, out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Gives the library class id in braces, or null when the caller's ABI version differs.
const char* InkRegistrationText(const InkKind& kind, std::uint32_t abi_version) {
  if (abi_version != kPluginAbiVersion) return nullptr;
  static std::map<const InkKind*, std::string> texts;
  try {
    std::string& text = texts[&kind];
    if (text.empty()) text = std::string("{").append(kind.library_class.ToString()).append("}");
    // The pointer stays valid while the library's statics live: map entries do not move, and a
    // filled text is not changed again.
    return text.c_str();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace mosaro::inks
