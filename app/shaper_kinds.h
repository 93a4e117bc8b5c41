#pragma once
// The shaper kinds of the program, in the order start-up registers their
// prototypes. Each tool fills its kind's factory in shaper_kinds.cpp; a kind
// without one is not registered yet.

#include <functional>
#include <vector>

#include "core/interfaces/unknown.h"

namespace mosaro {

struct ShaperKind {
  const char* name;
  // A new prototype (one reference for the caller), or null when the kind is
  // not built yet.
  IUnknown* (*factory)();
};

// Every kind, in registration order.
const std::vector<ShaperKind>& ShaperKinds();
// The factories of the kinds that have one, in registration order: what
// start-up registers.
std::vector<std::function<IUnknown*()>> ShaperPrototypeFactories();

}  // namespace mosaro
