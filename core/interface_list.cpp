/*
 * Keeps interface pointers as a last-in, first-out stack with one flag beside them; adding and
 * removing at the back moves no other entry.
 */
#include "core/interface_list.h"

#include <vector>

#include "core/com_object.h"

namespace mosaro {
namespace {

// The head is the back of the vector.
class CInterfaceList final : public CComObject<IInterfaceList> {
 public:
  // Each entry leaves the vector before its pointer is dropped, which fixes the release order as
  // newest first.
  ~CInterfaceList() override {
    while (!entries_.empty()) RemoveHead();
  }

  void AddHead(IUnknown* object) override { entries_.push_back(CUnknownPtr::Share(object)); }
  CUnknownPtr RemoveHead() override {
    if (entries_.empty()) return {};
    CUnknownPtr head = std::move(entries_.back());
    entries_.pop_back();
    return head;
  }
  std::int32_t GetCount() const override { return static_cast<std::int32_t>(entries_.size()); }
  bool GetFlag() const override { return flag_; }
  // Nothing in this class clears the flag again.
  void SetFlag() override { flag_ = true; }

 private:
  std::vector<CUnknownPtr> entries_;
  bool flag_ = false;
};

}  // namespace

IInterfaceList* CreateInterfaceList() { return NewComObject<CInterfaceList>(); }

}  // namespace mosaro
