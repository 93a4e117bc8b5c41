#pragma once
// A time-edit chain member for tests: records every FramesChanged notice.

#include <vector>

#include "core/com_object.h"
#include "core/interfaces/time_edit.h"

namespace mosaro::test {

class RecordingTimeEdit : public CComObject<ITimeEdit> {
 public:
  struct Notice {
    IKeyTrack* track;
    double t0, t1;
    IInterfaceList* call_list;
  };
  void FramesChanged(IKeyTrack* track, double t0, double t1, IInterfaceList* call_list) override {
    notices.push_back({track, t0, t1, call_list});
  }
  std::vector<Notice> notices;
};

}  // namespace mosaro::test
