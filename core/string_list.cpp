/*
 * Implements the reference-counted text list over a vector, keeping texts in the order added,
 * duplicates included; Contains compares them one by one.
 */
#include "core/string_list.h"

#include <algorithm>
#include <vector>

#include "core/com_object.h"

namespace mosaro {
namespace {

class CStringList final : public CComObject<IStringList> {
 public:
  int GetCount() const override { return static_cast<int>(texts_.size()); }
  // A negative index converts to a huge unsigned one, so at() throws std::out_of_range for it too.
  const std::string& GetAt(int index) const override { return texts_.at(static_cast<std::size_t>(index)); }
  int Add(std::string_view text) override {
    texts_.emplace_back(text);
    return GetCount() - 1;
  }
  bool Contains(std::string_view text) const override { return std::ranges::find(texts_, text) != texts_.end(); }

 private:
  std::vector<std::string> texts_;
};

}  // namespace

IStringList* CreateStringList() { return NewComObject<CStringList>(); }

}  // namespace mosaro
