#include "test_ink_class.h"

#include "platform/plugins/class_table.h"

namespace mosaro::test {
namespace {

// Gives the map a fixed order by comparing the ids as bytes.
bool GuidLess(const Guid& a, const Guid& b) { return a.ToBytes() < b.ToBytes(); }

class CTestInk : public CComAggObject<IPluginInk> {
 public:
  CTestInk(const Guid& class_id, IUnknown* outer) : CComAggObject(outer), class_id_(class_id), outer_(outer) {
    ++CountsOf(class_id_).live_components;
  }
  ~CTestInk() override { --CountsOf(class_id_).live_components; }

  HRESULT Initialize(std::int16_t, std::uint16_t size, const void* data) noexcept override {
    // Built from pointer and size, so the data needs no closing zero and may contain zeros; null
    // data is recorded as an empty string.
    CountsOf(class_id_).last_data = data ? std::string(static_cast<const char*>(data), size) : "";
    return CountsOf(class_id_).initialize_status;
  }
  HRESULT GetDefaults(IUnknown* table) noexcept override {
    std::int16_t intensity = 77;
    return Site()->SetEntry(table, "intensity", kPluginShort, &intensity);
  }
  HRESULT GetKeyList(IUnknown* list) noexcept override {
    ++CountsOf(class_id_).key_list_requests;
    // The null entry marks the end of the list, as no count is passed.
    const char* keys[] = {"intensity", "spread", nullptr};
    return Site()->AddStrings(list, keys);
  }
  HRESULT GetSecondKeyList(IUnknown* list) noexcept override {
    const char* keys[] = {"color", nullptr};
    return Site()->AddStrings(list, keys);
  }
  HRESULT Apply(const InkApplyArgs&) noexcept override { return S_OK; }
  HRESULT SetSettings(IUnknown*) noexcept override { return S_OK; }
  HRESULT Activate() noexcept override { return S_OK; }
  HRESULT Deactivate() noexcept override { return S_OK; }
  std::int32_t GetInfo(std::int16_t code, PluginInkInfo* out) noexcept override {
    if (code != 1) return 0;
    out->text = "A test ink.";
    return 1;
  }

 private:
  IPluginSite* Site() { return QueryAs<IPluginSite>(outer_).get(); }

  Guid class_id_;
  // Not counted: the outer object owns this one, and a reference back would keep both alive for
  // ever.
  IUnknown* outer_;
};

class CTestInkFactory : public CComObject<IClassFactory> {
 public:
  explicit CTestInkFactory(const Guid& class_id) : class_id_(class_id) {}
  HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) noexcept override {
    *out = nullptr;
    // COM lets an aggregated object be created only through IUnknown. This factory also refuses to
    // make an ink without an outer object.
    if (!outer || iid != IUnknown::kIid) return E_INVALIDARG;
    auto* ink = new CTestInk(class_id_, outer);
    IUnknown* inner = ink->GetInnerUnknown();
    // The reference for the caller is taken on the inner unknown, because calls on an aggregate's
    // other interfaces go to the outer object's count.
    inner->AddRef();
    *out = inner;
    return S_OK;
  }
  HRESULT LockServer(bool lock) noexcept override {
    // A balanced run of locks and unlocks brings the count back to 0.
    CountsOf(class_id_).locks += lock ? 1 : -1;
    return S_OK;
  }

 private:
  Guid class_id_;
};

}  // namespace

std::map<Guid, TestInkCounts, bool (*)(const Guid&, const Guid&)>& TestInkCountsByClass() {
  // Made on first use, so it is ready even for callers that run during static initialisation.
  static std::map<Guid, TestInkCounts, bool (*)(const Guid&, const Guid&)> counts(&GuidLess);
  return counts;
}

// An id not seen before gets a fresh entry with default counts.
TestInkCounts& CountsOf(const Guid& class_id) { return TestInkCountsByClass()[class_id]; }

TestInkClass::TestInkClass(const Guid& class_id) : class_id_(class_id) {
  // Cleared before registering, so nothing made through the new factory is lost from the counts.
  CountsOf(class_id) = {};
  ComPtr<IClassFactory> factory(NewComObject<CTestInkFactory>(class_id));
  PluginClassTable::Instance().RegisterClassObject(class_id, factory.get());
}

TestInkClass::~TestInkClass() { PluginClassTable::Instance().RevokeClassObject(class_id_); }

Guid TestInkClassId(int n) {
  Guid id = Guid::FromText("7e57a003-0000-4000-8000-000000000000");
  // Only the last byte carries n, so ids are distinct for n from 0 to 255.
  id.data4[7] = static_cast<std::uint8_t>(n);
  return id;
}

}  // namespace mosaro::test
