/*
 * Keeps one prototype object under each name and has it build new instances on request. Register
 * takes the name from the object itself, and CreateInstance finds the prototype by that name; both
 * go through IShaperInfo.
 */
#include "core/named_object_registry.h"

#include <unordered_map>

#include "core/com_object.h"
#include "core/interfaces/shaper.h"

namespace mosaro {
namespace {

class CNamedObjectRegistry final : public CComObject<INamedObjectRegistry> {
 public:
  explicit CNamedObjectRegistry(ISplashWindow* splash) : splash_(ComPtr<ISplashWindow>::Share(splash)) {}
  ~CNamedObjectRegistry() override { ReleaseAll(); }

  void ReleaseAll() override {
    // Released one by one: a prototype's release may reach back into the registry.
    while (!objects_.empty()) {
      // The entry leaves the map before its object is released, so a call back during the release
      // finds the map already without it.
      auto node = objects_.extract(objects_.begin());
      node.mapped().Release();
    }
  }

  void Register(IUnknown* object) override {
    auto info = QueryAs<IShaperInfo>(object);
    if (!info) ThrowIfFailed(E_NOINTERFACE);
    const std::string name = info->GetKindName();
    // A second object of the same name replaces the first.
    objects_[name] = CUnknownPtr::Share(object);
    if (splash_) splash_->ShowSplashStatus(name);
  }

  IUnknown* CreateInstance(const std::string& name) override {
    auto it = objects_.find(name);
    if (it == objects_.end()) return nullptr;
    auto info = QueryAs<IShaperInfo>(it->second.get());
    return info ? info->CreateInstance() : nullptr;
  }

 private:
  ComPtr<ISplashWindow> splash_;
  std::unordered_map<std::string, CUnknownPtr> objects_;
};

}  // namespace

INamedObjectRegistry* CreateNamedObjectRegistry(ISplashWindow* splash) {
  return NewComObject<CNamedObjectRegistry>(splash);
}

}  // namespace mosaro
