#pragma once
// The user's folders as the XDG base-directory rules give them: a variable
// that is unset, empty or holds a relative path is ignored, and the home
// folder is $HOME when that is an absolute path, else the home of the user's
// account entry. Without any home (no variable, no account entry) the
// folders are a folder of the user's own in the temporary folder, never the
// current folder.

#include <filesystem>

namespace mosaro {

std::filesystem::path HomeFolder();
// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path ConfigHome();
// $XDG_CACHE_HOME, else ~/.cache.
std::filesystem::path CacheHome();
// $XDG_STATE_HOME, else ~/.local/state.
std::filesystem::path StateHome();

}  // namespace mosaro
