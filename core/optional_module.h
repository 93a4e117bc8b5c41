#pragma once
// A module of the program (a shared object beside it, in its module folder)
// that only some uses need, opened at the first such use so that a start
// that never needs it does not load it and the libraries it brings.

#include <filesystem>
#include <string>

namespace mosaro {

struct ModuleEntry {
  // The module's entry function; null when it could not be had.
  void* address = nullptr;
  // Why not, as one sentence for the user; empty when found.
  std::string error;
};

// Opens the module `file` in `folder` for the life of the process and finds
// its function `entry`. On failure says why on stderr ("mosaro: WHY;
// CONSEQUENCE") and in the result; the module is then not kept open.
ModuleEntry OpenModuleEntry(const std::filesystem::path& folder, const char* file, const char* entry,
                            const char* consequence);

// The same, typed as the entry is declared (null on failure, `error` saying
// why when given).
template <typename F>
F OpenModule(const std::filesystem::path& folder, const char* file, const char* entry, const char* consequence,
             std::string* error = nullptr) {
  ModuleEntry found = OpenModuleEntry(folder, file, entry, consequence);
  if (error) *error = std::move(found.error);
  return reinterpret_cast<F>(found.address);
}

}  // namespace mosaro
