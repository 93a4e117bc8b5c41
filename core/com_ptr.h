#pragma once
// ComPtr<T>: the exception-safe holder of one interface reference.
// Constructing or assigning from a raw pointer adopts the caller's reference
// (no AddRef): the partner of factories and out parameters. Moving hands the
// reference over. Share() is the one way to take a new reference.

#include <cassert>
#include <cstddef>
#include <utility>

#include "core/interfaces/unknown.h"

namespace mosaro {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  explicit ComPtr(T* adopted) : p_(adopted) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  ComPtr(ComPtr<U>&& o) noexcept : p_(o.Detach()) {}
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  // The moved-from holder's reference replaces this one's, which is released
  // even when both hold the same object (each held a reference of its own).
  ComPtr& operator=(ComPtr&& o) noexcept {
    if (this != &o) {
      if (T* old = std::exchange(p_, o.Detach())) old->Release();
    }
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Release();
    return *this;
  }
  ~ComPtr() { Release(); }

  // A new reference to p (AddRef'd); null stays null.
  static ComPtr Share(T* p) {
    if (p) p->AddRef();
    return ComPtr(p);
  }
  ComPtr Clone() const { return Share(p_); }

  // Releases the held reference, then adopts p.
  void Reset(T* adopted = nullptr) {
    T* old = std::exchange(p_, adopted);
    if (old && old != adopted) old->Release();
  }
  // Releases the held interface, if any; the holder is empty afterwards.
  void Release() {
    if (T* old = std::exchange(p_, nullptr)) old->Release();
  }
  // AddRefs the held interface and returns it: for handing it to a caller
  // while this holder keeps (and later releases) its own reference.
  T* AddRef() const {
    if (p_) p_->AddRef();
    return p_;
  }
  // Gives up the reference without releasing it.
  [[nodiscard]] T* Detach() { return std::exchange(p_, nullptr); }

  T* get() const { return p_; }
  T* operator->() const {
    assert(p_);
    return p_;
  }
  T& operator*() const { return *p_; }
  operator T*() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Out parameter for factories. What the holder held is released first, so
  // that reusing a holder never leaks its old reference.
  T** Out() {
    Release();
    return &p_;
  }
  // Out parameter for QueryInterface; releases what was held, as Out does.
  void** OutVoid() {
    Release();
    return reinterpret_cast<void**>(&p_);
  }

 private:
  T* p_ = nullptr;
};

// Queries p for interface I; an empty holder when p is null or lacks I.
template <class I, class U>
ComPtr<I> QueryAs(U* p) {
  ComPtr<I> out;
  if (p) p->QueryInterface(IidOf<I>(), out.OutVoid());
  return out;
}

// Holder of a generic object handed on and queried later.
using CUnknownPtr = ComPtr<IUnknown>;

}  // namespace mosaro
