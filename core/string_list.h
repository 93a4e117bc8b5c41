#pragma once
// StringList: a list of texts, each a copy owned by the list. It carries the
// key lists that shapers declare, a table's key list and the key filters of
// table copies.

#include "core/com_ptr.h"
#include "core/interfaces/settings.h"

namespace mosaro {

// A new empty list, one reference owned by the caller.
IStringList* CreateStringList();

using CStringListPtr = ComPtr<IStringList>;

}  // namespace mosaro
