#pragma once
// The one implementation of IExtent.

#include "core/interfaces/extent.h"

namespace mosaro {

// A new extent, empty (0, 0, 0, 0) or holding rect, with one reference owned
// by the caller. Raises CMemoryException when it cannot be allocated.
IExtent* CreateExtent();
IExtent* CreateExtent(const IntRect& rect);

}  // namespace mosaro
