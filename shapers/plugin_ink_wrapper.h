#pragma once
// CPluginInkWrapper: a PluginOwner that presents a plug-in ink class as an
// ink. The wrapper the registry keeps is the ink's prototype (IInk); Clone
// makes an instance wrapper whose part is a newly created ink component and
// which answers IInkInstance by calling that component. Cloning a prototype
// also makes it warm (its own part created and its class factory locked) in
// the registry's list of recently used prototypes. An instance also answers
// IStroke: an ink paints everything in Apply, so its stroke is done at the
// first Step and changes nothing more.

#include <string>

#include "core/interfaces/ink.h"
#include "core/interfaces/shaper.h"
#include "shapers/plugin_owner.h"

namespace mosaro {

class CInkRegistry;

class CPluginInkWrapper : public PluginOwner, public IInk, public IInkInstance, public IStroke {
 public:
  // A prototype of registry (not held: the registry owns its prototypes).
  CPluginInkWrapper(std::shared_ptr<PluginHostServices> host, CInkRegistry* registry);
  ~CPluginInkWrapper() override;

  HRESULT QueryInterface(const Guid& iid, void** out) override { return PluginOwner::QueryInterface(iid, out); }
  RefCount AddRef() override { return PluginOwner::AddRef(); }
  RefCount Release() override { return PluginOwner::Release(); }

  // IInk
  const std::string& GetName() override { return Name(); }
  IInkInstance* Clone() override;

  // IInkInstance: forwarded to the ink component; E_FAIL without one.
  HRESULT Apply(IPict* target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                IPict* source, std::int32_t source_x, std::int32_t source_y, IPict* mask, std::int32_t mask_x,
                std::int32_t mask_y, IPict* mask_frame, std::int32_t frame_x, std::int32_t frame_y,
                std::int16_t flag) override;
  HRESULT SetSettings(ISettingsTable* settings) override;
  HRESULT Activate() override;
  HRESULT Deactivate() override;
  std::int32_t GetInfo(std::int16_t code, InkInfo* out) override;

  // IStroke
  HRESULT Step(IntRect* changed) override {
    if (changed) *changed = {};
    return S_FALSE;
  }
  void Finish(IntRect* changed) override {
    if (changed) *changed = {};
  }
  void Flush(IUnknown*) override {}
  std::int32_t GetResult() override { return 0; }

  // The keys of the ink's own settings and the program settings it reads,
  // asked of the component once (an instance shares its prototype's lists);
  // the wrapper keeps the reference. Failures raise.
  IStringList* GetKeyList();
  IStringList* GetSecondKeyList();

  // Drops the warm state: unlocks and releases the cached class factory and
  // releases the part.
  void LetGo();

 protected:
  HRESULT InternalQueryInterface(const Guid& iid, void** out) override;

 private:
  using KeyFill = HRESULT (IPluginInk::*)(IUnknown*) noexcept;
  IStringList* KeysOf(ComPtr<IStringList> CPluginInkWrapper::*list, KeyFill fill);

  CInkRegistry* registry_;
  ComPtr<IInkRegistry> registry_hold_;  // instances keep their registry alive
  ComPtr<IStringList> key_list_;
  ComPtr<IStringList> second_key_list_;
  ComPtr<CPluginInkWrapper> prototype_;
  ComPtr<IClassFactory> factory_;
};

}  // namespace mosaro
