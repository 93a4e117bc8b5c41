/*
 * Opens a library at run time and looks up its functions, storing the first failure in missing_
 * instead of throwing. Later lookups then return null at once, and Require turns the stored text
 * into a MovieError.
 */
#include "platform/movie/lazy_library.h"

#include <dlfcn.h>

#include <mutex>
#include <vector>

#include "platform/movie/movie_error.h"

namespace mosaro::movie {
namespace {

std::mutex g_opened_mutex;
std::vector<std::string> g_opened;

}  // namespace

LazyLibrary::LazyLibrary(const char* file) : file_(file) {
  handle_ = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    // dlerror clears its message when read, so it is called once and the result tested.
    const char* why = ::dlerror();
    missing_ = why ? why : file_ + " cannot be opened";
    return;
  }
  const std::lock_guard lock(g_opened_mutex);
  g_opened.push_back(file_);
}

bool LazyLibrary::Opened(std::string_view prefix) {
  const std::lock_guard lock(g_opened_mutex);
  for (const std::string& file : g_opened) {
    if (file.starts_with(prefix)) return true;
  }
  return false;
}

void* LazyLibrary::Address(const char* name) {
  if (!missing_.empty()) return nullptr;
  void* address = ::dlsym(handle_, name);
  if (!address) missing_ = file_ + " lacks " + name;
  return address;
}

void LazyLibrary::Require(const char* format) const {
  if (!missing_.empty())
    throw MovieError(kErrorUnsupported, std::string(format) + " pictures cannot be read or written: " + missing_ + ".");
}

}  // namespace mosaro::movie
