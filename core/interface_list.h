#pragma once
// The implementation of IInterfaceList.

#include "core/interfaces/interface_list.h"

namespace mosaro {

// A new empty list with one reference owned by the caller. Destroying it
// releases every entry still in it once, from the head on.
IInterfaceList* CreateInterfaceList();

}  // namespace mosaro
