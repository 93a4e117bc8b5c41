#pragma once
// CObjectInstance: the record of an editable drawn object (IObjectInstance):
// its settings table and shaper (a reference each) and its number.

#include "core/com_ptr.h"
#include "core/interfaces/object_instance.h"

namespace mosaro {

// A new empty record (no table, shaper or document; number 0), one reference.
IObjectInstance* CreateObjectInstance();

using CObjectInstancePtr = ComPtr<IObjectInstance>;

}  // namespace mosaro
