#pragma once
// An in-process ink class for the registry tests: its factory counts locks,
// its components count themselves and the key-list requests they answer.

#include <map>
#include <string>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "platform/plugins/abi/ink_abi.h"
#include "platform/plugins/abi/plugin_abi.h"

namespace mosaro::test {

struct TestInkCounts {
  int live_components = 0;
  int locks = 0;
  int key_list_requests = 0;
  HRESULT initialize_status = S_OK;
  std::string last_data;
};

// The counts of each class id, reset by TestInkClass's constructor.
std::map<Guid, TestInkCounts, bool (*)(const Guid&, const Guid&)>& TestInkCountsByClass();
TestInkCounts& CountsOf(const Guid& class_id);

// Serves class_id through the program's class table while it lives.
class TestInkClass {
 public:
  explicit TestInkClass(const Guid& class_id);
  ~TestInkClass();
  TestInkClass(const TestInkClass&) = delete;
  TestInkClass& operator=(const TestInkClass&) = delete;

 private:
  Guid class_id_;
};

// Test class ids: number n gives a distinct id.
Guid TestInkClassId(int n);

}  // namespace mosaro::test
