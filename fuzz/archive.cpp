// Settings archives from outside (macro files, the clipboard): any bytes must
// load into a table or raise the archive exception, and a loaded table must
// store and load again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/exceptions.h"
#include "core/settings_archive.h"

namespace {

std::vector<std::uint8_t> Store(mosaro::CSettingsTablePtr& table) {
  mosaro::CArchive out;
  mosaro::SerializeSettingsTable(table, out);
  return out.Data();
}

mosaro::CSettingsTablePtr Load(std::span<const std::uint8_t> bytes) {
  mosaro::CArchive in(bytes);
  mosaro::CSettingsTablePtr table;
  mosaro::SerializeSettingsTable(table, in);
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mosaro::CSettingsTablePtr table;
  try {
    table = Load(std::span(data, size));
  } catch (const mosaro::CArchiveException&) {
    return 0;
  }
  const auto first = Store(table);
  mosaro::CSettingsTablePtr again = Load(first);
  if (Store(again) != first) std::abort();
  return 0;
}
