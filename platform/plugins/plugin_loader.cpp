/*
 * Finds plug-in libraries in a directory, loads them and lets each register its classes.
 * LoadPlugins filters and sorts the file names and passes each accepted path to
 * RegisterPluginFile, which gets an initialized component from RegisterPluginLibrary and calls its
 * RegisterClasses. Problems go to the caller's error sink as finished texts from
 * ReportPluginError, and a library that fails doesn't stop the ones after it.
 */
#include "platform/plugins/plugin_loader.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/com_ptr.h"
#include "platform/plugins/class_table.h"

namespace mosaro {
namespace {

constexpr int kLoadError = 105;
constexpr int kNotAPlugin = 106;
constexpr int kComponentError = 109;
constexpr int kUntrusted = 110;

// Owned by the running user or root, and writable by nobody else.
bool IsTrusted(const struct stat& st) {
  bool owner_ok = st.st_uid == geteuid() || st.st_uid == 0;
  // Mode 0755 passes, 0775 fails on the group's write bit.
  return owner_ok && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string Join(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// The class id text of a library: the braced registry form, read within a bound.
bool ParseClassId(const char* text, Guid& out) {
  constexpr std::size_t kBracedLength = 38;
  // Looking at no more than 39 characters is enough to tell 38 from longer, so an overlong text is
  // refused without being read to its end.
  if (!text || strnlen(text, kBracedLength + 1) != kBracedLength) return false;
  std::string_view braced(text, kBracedLength);
  if (braced.front() != '{' || braced.back() != '}') return false;
  auto parsed = Guid::Parse(braced.substr(1, kBracedLength - 2));
  if (!parsed) return false;
  out = *parsed;
  return true;
}

}  // namespace

// A relative directory is taken from the program's own folder: "plugins" with "/opt/app/mosaro"
// gives "/opt/app/plugins". An absolute directory, or a program path without a slash, leaves the
// directory unchanged.
std::string MakePluginDirectory(std::string_view directory, std::string_view program_path) {
  if (!directory.empty() && directory.front() == '/') return std::string(directory);
  std::size_t slash = program_path.rfind('/');
  if (slash == std::string_view::npos) return std::string(directory);
  return std::string(program_path.substr(0, slash + 1)) + std::string(directory);
}

// detail is used only for load errors and status only for component errors.
std::string ReportPluginError(int message_id, const std::string& path, std::string_view detail, HRESULT status) {
  switch (message_id) {
    case kLoadError:
      return path + ": The error " + std::string(detail) + " occurred while loading the plug-in.";
    case kNotAPlugin:
      return path + ": This file is not a plug-in.";
    case kComponentError: {
      auto bits = static_cast<std::uint32_t>(status);
      char numbers[48];
      // For example, 0x80040111 prints as "Facility 4, code 0x0111."
      std::snprintf(numbers, sizeof numbers, "Facility %u, code 0x%04x.", (bits >> 16) & 0xFu, bits & 0xFFFFu);
      return path + ": OLE error: " + numbers;
    }
    case kUntrusted:
      return path + ": The plug-in is not loaded, because users other than its owner may change it.";
    default:
      return path + ": Unknown error";
  }
}

HRESULT RegisterPluginLibrary(const std::string& path, IPluginLibrary** out, const PluginErrorSink& report) {
  *out = nullptr;
  // RTLD_NOW makes an unresolved function fail here instead of at a later call; RTLD_LOCAL keeps
  // the entry names, which are the same in each plug-in, from mixing between libraries.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    report(ReportPluginError(kLoadError, path, error ? error : "unknown"));
    return E_ABORT;
  }
  auto registration = reinterpret_cast<PluginRegistrationFunction>(dlsym(handle, kRegistrationEntry));
  auto class_object = reinterpret_cast<PluginClassObjectFunction>(dlsym(handle, kClassObjectEntry));
  Guid class_id;
  // The order matters: both entries must exist before registration is called. ParseClassId copies
  // the id, so nothing points into the library when it is closed below.
  if (!registration || !class_object || !ParseClassId(registration(kPluginAbiVersion), class_id)) {
    dlclose(handle);
    report(ReportPluginError(kNotAPlugin, path));
    return E_ABORT;
  }
  // From here on the table holds a pointer into the library, so the failure paths below don't
  // close it.
  PluginClassTable::Instance().AddLibrary(class_object);

  // The component comes from this library's own factory, even when another
  // library claims the same class id.
  ComPtr<IClassFactory> factory;
  ComPtr<IPluginLibrary> component;
  HRESULT status = class_object(&class_id, &IClassFactory::kIid, factory.OutVoid());
  if (Succeeded(status) && factory) status = factory->CreateInstance(nullptr, IPluginLibrary::kIid, component.OutVoid());
  // A success status without a component, or without a factory, is treated as a failure.
  if (Succeeded(status) && !component) status = E_FAIL;
  if (Failed(status)) {
    report(ReportPluginError(kComponentError, path, {}, status));
    return E_ABORT;
  }
  status = component->Initialize();
  if (Failed(status)) report(ReportPluginError(kComponentError, path, {}, status));
  // S_FALSE counts as a success code, so it needs its own test; *out then stays null and the
  // component is released on return.
  if (status != S_FALSE && Succeeded(status)) *out = component.Detach();
  return status;
}

void RegisterPluginFile(IPluginRegistration* registration, const std::string& directory, const std::string& path,
                        const PluginErrorSink& report) {
  ComPtr<IPluginLibrary> component;
  // The null test catches a library that asked to be skipped, which has nothing to report.
  if (Failed(RegisterPluginLibrary(path, component.Out(), report)) || !component) return;
  HRESULT status = component->RegisterClasses(directory.c_str(), registration);
  if (Failed(status)) report(ReportPluginError(kComponentError, path, {}, status));
}

void LoadPlugins(IPluginRegistration* registration, const std::string& directory, std::string_view pattern,
                 const PluginErrorSink& report) {
  struct stat st {};
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (!IsTrusted(st)) {
    report(ReportPluginError(kUntrusted, directory));
    return;
  }
  DIR* dir = opendir(directory.c_str());
  if (!dir) return;
  std::string wanted(pattern);
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    // With no flags a leading dot is matched like other characters, so "*.ink" also picks up
    // ".ink".
    if (fnmatch(wanted.c_str(), entry->d_name, 0) == 0) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  // readdir promises no order. Sorting fixes the load order, which decides the library that
  // answers first when two serve the same class.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = Join(directory, name);
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (!IsTrusted(st)) {
      report(ReportPluginError(kUntrusted, path));
      continue;
    }
    RegisterPluginFile(registration, directory, path, report);
  }
}

}  // namespace mosaro
