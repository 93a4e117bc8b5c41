#pragma once
// The shaper-prototype registry of the application (INamedObjectRegistry).

#include "core/com_ptr.h"
#include "core/interfaces/named_object_registry.h"
#include "core/interfaces/splash.h"

namespace mosaro {

using CNamedObjectRegistryPtr = ComPtr<INamedObjectRegistry>;

// A new empty registry (one reference, owned by the caller). Registered names
// go to the splash window when one is given.
INamedObjectRegistry* CreateNamedObjectRegistry(ISplashWindow* splash = nullptr);

}  // namespace mosaro
