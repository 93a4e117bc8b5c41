#pragma once
// The program's in-process class store: finds the class factory of a class id
// among factories registered by the program and the plug-in libraries loaded
// so far (in load order). It stands in for the system's class lookup.
//
// Loaded libraries stay loaded for the rest of the run: objects and windows
// they made may live until exit, and unloading code under them would crash.

#include <vector>

#include "core/com_ptr.h"
#include "platform/plugins/abi/plugin_abi.h"

namespace mosaro {

class PluginClassTable {
 public:
  // The one table of the process.
  static PluginClassTable& Instance();

  // Adds a loaded library (its handle is never closed) as a server of classes.
  void AddLibrary(PluginClassObjectFunction get_class_object);
  // Makes factory (AddRef'd) the answer for class_id, ahead of any library;
  // a second registration of the same id replaces the first.
  void RegisterClassObject(const Guid& class_id, IClassFactory* factory);
  void RevokeClassObject(const Guid& class_id);

  // Stores the interface iid of the class's factory in *out (one reference);
  // kClassNotAvailable when nobody serves the class.
  HRESULT GetClassObject(const Guid& class_id, const Guid& iid, void** out);

 private:
  struct Registered {
    Guid class_id;
    ComPtr<IClassFactory> factory;
  };
  std::vector<Registered> registered_;
  std::vector<PluginClassObjectFunction> libraries_;
};

}  // namespace mosaro
