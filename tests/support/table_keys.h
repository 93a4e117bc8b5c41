#pragma once
// The keys of a settings table in its order, for comparing in tests.

#include <string>
#include <vector>

#include "core/interfaces/settings.h"

namespace mosaro::test {

std::vector<std::string> KeysOf(ISettingsTable* table);

}  // namespace mosaro::test
