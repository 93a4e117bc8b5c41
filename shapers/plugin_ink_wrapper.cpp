/*
 * Presents a plug-in's ink as one of the program's own inks. A wrapper acts either as a prototype
 * or as an instance that Clone makes from it, holding a reference to that prototype and with a
 * plug-in object of its own. Drawing, settings and activation calls go through PartInk to the
 * plug-in and answer E_FAIL when there is none. Key lists are fetched on demand and passed between
 * instance and prototype, so the plug-in is seldom asked twice.
 */
#include "shapers/plugin_ink_wrapper.h"

#include "core/string_list.h"
#include "shapers/ink_apply_views.h"
#include "shapers/ink_registry.h"

namespace mosaro {
namespace {

// The mode in which the program creates ink components.
constexpr std::int16_t kInkCreateMode = 3;

}  // namespace

CPluginInkWrapper::CPluginInkWrapper(std::shared_ptr<PluginHostServices> host, CInkRegistry* registry)
    : PluginOwner(std::move(host)), registry_(registry) {}

CPluginInkWrapper::~CPluginInkWrapper() { LetGo(); }

// IInkInstance and IStroke are offered here only while a plug-in object exists; without one, the
// request goes on to PluginOwner like any other interface.
HRESULT CPluginInkWrapper::InternalQueryInterface(const Guid& iid, void** out) {
  if (iid == IInk::kIid || ((iid == IInkInstance::kIid || iid == IStroke::kIid) && HasPart())) {
    AddRef();
    if (iid == IInk::kIid) {
      *out = static_cast<IInk*>(this);
    } else if (iid == IInkInstance::kIid) {
      *out = static_cast<IInkInstance*>(this);
    } else {
      *out = static_cast<IStroke*>(this);
    }
    return S_OK;
  }
  return PluginOwner::InternalQueryInterface(iid, out);
}

IInkInstance* CPluginInkWrapper::Clone() {
  ComPtr<CPluginInkWrapper> instance(NewComObject<CPluginInkWrapper>(Host(), registry_));
  instance->CopyClassOf(*this);
  instance->key_list_ = key_list_.Clone();
  instance->second_key_list_ = second_key_list_.Clone();
  instance->registry_hold_ = ComPtr<IInkRegistry>::Share(registry_);
  instance->prototype_ = ComPtr<CPluginInkWrapper>::Share(this);
  const auto size = static_cast<std::uint16_t>(Data().size());
  instance->CreatePlugin(factory_, Data().data(), size, kInkCreateMode);
  // An instance being cloned drops its factory without unlocking it: this path took no server
  // lock, and LetGo would otherwise undo one.
  if (prototype_) {
    factory_.Release();
  } else {
    // The first clone also gives the prototype its own plug-in object and locks the server. Later
    // clones find the part present and skip this, so there is a single lock for LetGo to release.
    if (!HasPart()) {
      CreatePlugin(factory_, Data().data(), size, kInkCreateMode);
      ThrowIfFailed(factory_->LockServer(true));
    }
    registry_->MakeWarm(this);
  }
  // The query takes the reference that Detach hands to the caller, while the local pointer drops
  // its own on return.
  ComPtr<IInkInstance> result = QueryAs<IInkInstance>(instance.get());
  if (!result) ThrowIfFailed(E_NOINTERFACE);
  return result.Detach();
}

void CPluginInkWrapper::LetGo() {
  // The unlock needs the factory pointer, so it comes before the release. Once the pointer is
  // empty, a second call does not unlock again.
  if (factory_) {
    factory_->LockServer(false);
    factory_.Release();
  }
  ReleasePart();
}

HRESULT CPluginInkWrapper::Apply(IPict* target, std::int32_t x, std::int32_t y, std::int32_t width,
                                 std::int32_t height, IPict* source, std::int32_t source_x, std::int32_t source_y,
                                 IPict* mask, std::int32_t mask_x, std::int32_t mask_y, IPict* mask_frame,
                                 std::int32_t frame_x, std::int32_t frame_y, std::int16_t flag) {
  ComPtr<IPluginInk> ink = PartInk();
  if (!ink) return E_FAIL;
  InkApplyViews views;
  HRESULT status = views.Open(target, x, y, width, height, {source, source_x, source_y}, {mask, mask_x, mask_y},
                              {mask_frame, frame_x, frame_y}, flag);
  // A success code other than S_OK ends the call before the plug-in is reached and is reported as
  // plain S_OK.
  if (status != S_OK) return Failed(status) ? status : S_OK;
  return ink->Apply(views.Args());
}

HRESULT CPluginInkWrapper::SetSettings(ISettingsTable* settings) {
  ComPtr<IPluginInk> ink = PartInk();
  return ink ? ink->SetSettings(settings) : E_FAIL;
}

HRESULT CPluginInkWrapper::Activate() {
  ComPtr<IPluginInk> ink = PartInk();
  return ink ? ink->Activate() : E_FAIL;
}

HRESULT CPluginInkWrapper::Deactivate() {
  ComPtr<IPluginInk> ink = PartInk();
  return ink ? ink->Deactivate() : E_FAIL;
}

std::int32_t CPluginInkWrapper::GetInfo(std::int16_t code, InkInfo* out) {
  ComPtr<IPluginInk> ink = PartInk();
  PluginInkInfo info;
  std::int32_t answered = ink ? ink->GetInfo(code, &info) : 0;
  // When the answer is 0, out keeps what the caller had in it.
  if (answered) *out = {info.text, info.value, info.minimum, info.maximum, info.scale};
  return answered;
}

IStringList* CPluginInkWrapper::GetKeyList() { return KeysOf(&CPluginInkWrapper::key_list_, &IPluginInk::GetKeyList); }

IStringList* CPluginInkWrapper::GetSecondKeyList() {
  return KeysOf(&CPluginInkWrapper::second_key_list_, &IPluginInk::GetSecondKeyList);
}

// Looks in this wrapper's list, then the prototype's, and last asks the plug-in. The returned
// pointer carries no added reference; the wrapper keeps the list.
IStringList* CPluginInkWrapper::KeysOf(ComPtr<IStringList> CPluginInkWrapper::*list, KeyFill fill) {
  ComPtr<IStringList>& mine = this->*list;
  if (!mine) {
    if (prototype_ && prototype_.get()->*list) {
      mine = (prototype_.get()->*list).Clone();
    } else {
      ComPtr<IPluginInk> ink = PartInk();
      ComPtr<IInkInstance> instance;
      if (!ink) {
        // Without a plug-in object a temporary instance is made to answer, released when this
        // block ends.
        instance.Reset(Clone());
        ink = QueryAs<IPluginInk>(instance.get());
        if (!ink) ThrowIfFailed(E_NOINTERFACE);
      }
      ComPtr<IStringList> keys(CreateStringList());
      ThrowIfFailed((ink.get()->*fill)(keys.get()));
      // Stored only after the fill has succeeded, so a failure leaves the list unset and the next
      // call tries again.
      mine = std::move(keys);
    }
  }
  // Passes the list back to the prototype, from which Clone and this method supply later
  // instances.
  if (prototype_ && !(prototype_.get()->*list)) prototype_.get()->*list = mine.Clone();
  return mine.get();
}

}  // namespace mosaro
