/*
 * Works out the user's folders as paths only, creating none of them. Each XDG folder comes from
 * its own variable or else from a subfolder of HomeFolder, which tries HOME, the account entry and
 * finally a per-user temporary path.
 */
#include "core/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace mosaro {
namespace {

namespace fs = std::filesystem;

// An empty result means the variable gives no usable path.
fs::path AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return {};
  fs::path path(value);
  return path.is_absolute() ? path : fs::path();
}

fs::path Under(const char* variable, const char* in_home) {
  if (fs::path set = AbsoluteVariable(variable); !set.empty()) return set;
  return HomeFolder() / in_home;
}

}  // namespace

fs::path HomeFolder() {
  if (fs::path home = AbsoluteVariable("HOME"); !home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A missing entry also returns 0 but leaves found null, so both are tested. pw_dir points into
  // buffer and is copied into the returned path.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      fs::path(found->pw_dir).is_absolute()) {
    return found->pw_dir;
  }
  std::error_code error;
  fs::path temporary = fs::temp_directory_path(error);
  if (error || !temporary.is_absolute()) temporary = "/tmp";
  // User id 1000 gives /tmp/mosaro-home-1000 when the temporary folder is /tmp.
  return temporary / ("mosaro-home-" + std::to_string(::getuid()));
}

fs::path ConfigHome() { return Under("XDG_CONFIG_HOME", ".config"); }

fs::path CacheHome() { return Under("XDG_CACHE_HOME", ".cache"); }

fs::path StateHome() { return Under("XDG_STATE_HOME", ".local/state"); }

}  // namespace mosaro
