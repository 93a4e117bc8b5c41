#pragma once
// Clipboard or drop data for tests: bytes per format, this process's or not.

#include <map>
#include <optional>

#include "core/interfaces/clipboard.h"

namespace mosaro::test {

class TestDataObject final : public DataObject {
 public:
  bool HasFormat(ClipFormat format) const override { return formats.count(format) != 0; }
  std::optional<ClipBytes> GetData(ClipFormat format) const override {
    auto found = formats.find(format);
    if (found == formats.end()) return std::nullopt;
    return found->second;
  }
  bool IsFromThisProcess() const override { return ours; }

  std::map<ClipFormat, ClipBytes> formats;
  bool ours = true;
};

}  // namespace mosaro::test
