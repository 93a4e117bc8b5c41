// The brush library's readers of outside input: profile entry texts (brush,
// airbrush, gradient, preset) and snapshot tables from archive bytes (macro
// files carry them in action 44). Whatever parses must be a record the
// library may hold and must read back the same from its own entry text; a
// snapshot either installs in full or leaves the library as it was.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "core/archive.h"
#include "core/exceptions.h"
#include "core/settings_archive.h"
#include "model/brush_library.h"
#include "model/brush_records.h"

namespace {

using namespace mosaro;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::optional<BrushRecord> brush = ParseBrushEntry(text)) {
    Check(IsSoundBrush(*brush) && brush->name.size() <= kMaxBrushNameBytes);
    std::optional<BrushRecord> again = ParseBrushEntry(FormatBrushEntry(*brush));
    Check(again && again->kind == brush->kind && again->name == brush->name && again->first == brush->first &&
          again->profile.GetCount() == brush->profile.GetCount());
  }
  if (std::optional<GradientRecord> gradient = ParseGradientEntry(text))
    Check(ParseGradientEntry(FormatGradientEntry(*gradient)) == gradient);
  if (std::optional<CEnvelopePointList> preset = ParsePresetEntry(text))
    Check(ParsePresetEntry(FormatPresetEntry(*preset)).has_value());

  CSettingsTablePtr table;
  try {
    CArchive in(std::span(data, size));
    SerializeSettingsTable(table, in);
  } catch (const CArchiveException&) {
    return 0;
  } catch (const CMemoryException&) {
    return 0;
  }
  for (BrushSet set : {BrushSet::kBrushes, BrushSet::kAirbrushes}) {
    CBrushLibrary library;
    CSettingsTablePtr before(library.BuildSetTable(set));
    std::string why;
    if (library.InstallSetTable(set, table.get(), &why)) {
      for (int i = 0; i < IBrushLibrary::Count(set); ++i) Check(IsSoundBrush(library.GetBrush(set, i)));
    } else {
      Check(!why.empty());
      for (int i = 0; i < IBrushLibrary::Count(set); ++i)
        Check(library.GetBrush(set, i) == (set == BrushSet::kBrushes ? DefaultBrush(i) : DefaultAirbrush(i)));
    }
  }
  return 0;
}
