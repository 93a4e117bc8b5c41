#pragma once
// The component base shared by every non-window object.
//
// CComObjectBase keeps the reference count (0 after construction) and the
// final-release callback. CComObject<I1, I2, ...> implements the identity
// operations for a class offering the interfaces I1, I2, ...: the IUnknown id
// answers with I1 (the first interface, which is the object's identity), each
// Ik::kIid with Ik. A class answering further ids (base interfaces, parts it
// embeds) overrides InternalQueryInterface and falls back to the inherited one.
//
// CComAggObject<I...> is the variant that can be embedded in an outer object:
// its public identity operations forward to the controlling unknown, which is
// the outer object when one is given and its own inner unknown otherwise.
//
// Factories make objects with NewComObject<T>(...): the object comes back with
// count 1, owned by the caller; an allocation failure raises CMemoryException.

#include <new>
#include <utility>

#include "core/exceptions.h"
#include "core/interfaces/unknown.h"

namespace mosaro {

class CComObjectBase {
 public:
  using FinalRelease = void (*)();

  explicit CComObjectBase(FinalRelease final_release = nullptr)
      : final_release_(final_release ? final_release : &NoFinalRelease) {}
  // A copy starts with no references and keeps the callback.
  CComObjectBase(const CComObjectBase& other) : final_release_(other.final_release_) {}
  CComObjectBase& operator=(const CComObjectBase&) { return *this; }
  virtual ~CComObjectBase() = default;

  RefCount RefCountForTesting() const { return count_; }

 protected:
  // IUnknown id: the primary interface, AddRef'd; otherwise the class's own ids.
  HRESULT BaseQueryInterface(const Guid& iid, void** out) {
    if (iid == IUnknown::kIid) {
      IUnknown* self = PrimaryUnknown();
      self->AddRef();
      *out = self;
      return S_OK;
    }
    return InternalQueryInterface(iid, out);
  }
  RefCount BaseAddRef() { return ++count_; }
  // At 0 the callback is fetched first, since the storage is gone afterwards.
  RefCount BaseRelease() {
    if (--count_ != 0) return count_;
    FinalRelease callback = final_release_;
    delete this;
    callback();
    return 0;
  }

  virtual IUnknown* PrimaryUnknown() = 0;
  // Answers the class's own ids (and IUnknown) with the matching interface.
  virtual HRESULT InternalQueryInterface(const Guid& iid, void** out) = 0;

 private:
  static void NoFinalRelease() {}

  RefCount count_ = 0;
  FinalRelease final_release_;
};

namespace com_detail {
template <class First, class... Rest>
struct FirstOf {
  using type = First;
};

// Looks iid up among the interfaces of object; stores the AddRef'd match.
template <class Object, class... Interfaces>
HRESULT FindInterface(Object* object, const Guid& iid, void** out) {
  using First = typename FirstOf<Interfaces...>::type;
  void* found = nullptr;
  if (iid == IUnknown::kIid) {
    found = static_cast<IUnknown*>(static_cast<First*>(object));
  } else {
    ((found == nullptr && iid == Interfaces::kIid ? (found = static_cast<Interfaces*>(object), 0) : 0), ...);
  }
  if (!found) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  static_cast<First*>(object)->AddRef();
  *out = found;
  return S_OK;
}
}  // namespace com_detail

template <class... Interfaces>
class CComObject : public CComObjectBase, public Interfaces... {
 public:
  using FirstInterface = typename com_detail::FirstOf<Interfaces...>::type;
  using CComObjectBase::CComObjectBase;

  HRESULT QueryInterface(const Guid& iid, void** out) override { return BaseQueryInterface(iid, out); }
  RefCount AddRef() override { return BaseAddRef(); }
  RefCount Release() override { return BaseRelease(); }

 protected:
  IUnknown* PrimaryUnknown() override { return static_cast<FirstInterface*>(this); }
  HRESULT InternalQueryInterface(const Guid& iid, void** out) override {
    return com_detail::FindInterface<CComObject, Interfaces...>(this, iid, out);
  }
};

template <class... Interfaces>
class CComAggObject : public CComObjectBase, public Interfaces... {
 public:
  using FirstInterface = typename com_detail::FirstOf<Interfaces...>::type;

  // outer: the controlling unknown, or null for an object that controls itself.
  explicit CComAggObject(IUnknown* outer = nullptr) : controlling_(outer ? outer : &inner_) {}
  // A copy controls itself.
  CComAggObject(const CComAggObject& other) : CComObjectBase(other), controlling_(&inner_) {}
  CComAggObject& operator=(const CComAggObject&) { return *this; }

  // DelegatingQueryInterface, DelegatingAddRef, DelegatingRelease.
  HRESULT QueryInterface(const Guid& iid, void** out) override { return controlling_->QueryInterface(iid, out); }
  RefCount AddRef() override { return controlling_->AddRef(); }
  RefCount Release() override { return controlling_->Release(); }

  // The inner unknown: the owner of an aggregated part keeps this one.
  IUnknown* GetInnerUnknown() { return &inner_; }

 protected:
  IUnknown* PrimaryUnknown() override { return &inner_; }
  HRESULT InternalQueryInterface(const Guid& iid, void** out) override {
    return com_detail::FindInterface<CComAggObject, Interfaces...>(this, iid, out);
  }

 private:
  // The non-delegating identity of the part: the IUnknown id answers with
  // itself, every other id with the owner's own interfaces.
  class CInnerUnknown final : public IUnknown {
   public:
    explicit CInnerUnknown(CComAggObject* owner) : owner_(owner) {}
    HRESULT QueryInterface(const Guid& iid, void** out) override {
      if (iid == IUnknown::kIid) {
        AddRef();
        *out = static_cast<IUnknown*>(this);
        return S_OK;
      }
      return owner_->InternalQueryInterface(iid, out);
    }
    RefCount AddRef() override { return owner_->BaseAddRef(); }
    RefCount Release() override { return owner_->BaseRelease(); }

   private:
    CComAggObject* owner_;
  };

  CInnerUnknown inner_{this};
  IUnknown* controlling_;
};

// Allocates and constructs T, takes the first reference and returns it.
template <class T, class... Args>
T* NewComObject(Args&&... args) {
  T* object = nullptr;
  try {
    object = new T(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    throw CMemoryException();
  }
  object->AddRef();
  return object;
}

}  // namespace mosaro
