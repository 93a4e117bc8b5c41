/*
 * Copies the key list by index into a plain vector that no longer depends on the list.
 */
#include "tests/support/table_keys.h"

#include "core/string_list.h"

namespace mosaro::test {

std::vector<std::string> KeysOf(ISettingsTable* table) {
  CStringListPtr keys(table->GetKeyList());
  std::vector<std::string> out;
  for (int i = 0; i < keys->GetCount(); ++i) out.push_back(keys->GetAt(i));
  return out;
}

}  // namespace mosaro::test
