/*
 * Loads a shared object with dlopen and looks up one symbol in it; the result holds either the
 * address or the reason there is none, which is also printed.
 */
#include "core/optional_module.h"

#include <dlfcn.h>

#include <cstdio>

namespace mosaro {

ModuleEntry OpenModuleEntry(const std::filesystem::path& folder, const char* file, const char* entry,
                            const char* consequence) {
  ModuleEntry found;
  const std::filesystem::path path = folder / file;
  // Without a folder the path would be the bare file name, which dlopen looks for in the system's
  // library directories.
  if (folder.empty()) {
    found.error = std::string("the module folder of ") + file + " is not known";
  } else if (void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    ::dlerror();
    found.address = ::dlsym(module, entry);
    if (!found.address) {
      found.error = path.string() + " is not a module of this program (it has no " + entry + ")";
      ::dlclose(module);
    }
  } else {
    const char* why = ::dlerror();
    // This form of exists reports through the code rather than throwing.
    std::error_code ignored;
    found.error = std::filesystem::exists(path, ignored)
                      ? path.string() + " cannot be loaded (" + (why ? why : "not a module") + ")"
                      : path.string() + " is missing";
  }
  if (!found.address) std::fprintf(stderr, "mosaro: %s; %s\n", found.error.c_str(), consequence);
  return found;
}

}  // namespace mosaro
