#pragma once
// The object descriptor as the view's drops read it (model/object_descriptor.h:
// the copy's data source writes the same record).

#include "model/object_descriptor.h"

namespace mosaro::views {

using mosaro::DropObjectInfo;
using mosaro::kObjectDescriptorBytes;
using mosaro::kObjectDescriptorFormat;
using mosaro::MakeObjectDescriptor;
using mosaro::ParseObjectDescriptor;

}  // namespace mosaro::views
