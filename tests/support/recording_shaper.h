#pragma once
// A shaper prototype for tests: answers IShaperInfo with a fixed kind name;
// every instance it makes is a new RecordingShaper of the same kind. Counts
// its live objects so that tests can see releases.

#include <string>

#include "core/com_object.h"
#include "core/interfaces/shaper.h"

namespace mosaro::test {

class RecordingShaper : public CComObject<IShaperInfo> {
 public:
  explicit RecordingShaper(std::string kind, int* live = nullptr);
  ~RecordingShaper() override;

  const char* GetKindName() override { return kind_.c_str(); }
  IUnknown* CreateInstance() override;

 private:
  std::string kind_;
  int* live_;
};

}  // namespace mosaro::test
