#pragma once
// The program's resources: every resource text embedded under ":/mosaro/",
// read in file-name order the first time they are asked for. A damaged text
// raises CResourceException (and is read again at the next call).

#include "platform/ui/resource_set.h"

namespace mosaro {

const ui::ResourceSet& ProgramResources();

}  // namespace mosaro
