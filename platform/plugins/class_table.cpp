/*
 * Answers class lookups from two lists held by one process-wide table: factories registered by the
 * program are searched first, then the libraries' entry functions are asked in the order they were
 * added.
 */
#include "platform/plugins/class_table.h"

#include <algorithm>

namespace mosaro {

PluginClassTable& PluginClassTable::Instance() {
  static PluginClassTable table;
  return table;
}

void PluginClassTable::AddLibrary(PluginClassObjectFunction get_class_object) {
  libraries_.push_back(get_class_object);
}

void PluginClassTable::RegisterClassObject(const Guid& class_id, IClassFactory* factory) {
  // Dropping the earlier entry keeps at most one factory for each class id.
  RevokeClassObject(class_id);
  registered_.push_back({class_id, ComPtr<IClassFactory>::Share(factory)});
}

void PluginClassTable::RevokeClassObject(const Guid& class_id) {
  std::erase_if(registered_, [&](const Registered& r) { return r.class_id == class_id; });
}

HRESULT PluginClassTable::GetClassObject(const Guid& class_id, const Guid& iid, void** out) {
  *out = nullptr;
  auto it = std::find_if(registered_.begin(), registered_.end(),
                         [&](const Registered& r) { return r.class_id == class_id; });
  if (it != registered_.end()) return it->factory->QueryInterface(iid, out);
  for (PluginClassObjectFunction get : libraries_) {
    HRESULT status = get(&class_id, &iid, out);
    // Only kClassNotAvailable passes the question on; another failure means the library knows the
    // class, so it ends the search.
    if (status != kClassNotAvailable) return status;
  }
  return kClassNotAvailable;
}

}  // namespace mosaro
