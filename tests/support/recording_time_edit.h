#pragma once
// A time-edit chain member for tests: records every FramesChanged notice and,
// as text lines, every other notice; answers pictures through frame_at.

#include <functional>
#include <string>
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
  void SetNext(ITimeEdit* member) override { next = member; }
  // frame_at's picture (one reference for the caller), or null without one.
  IPict* GetFrameAt(double time) override {
    ++frames_read;
    return frame_at ? frame_at(time) : nullptr;
  }
  void SetCachedFrame(IPict*, double time) override { Log("cached", time, time); }
  IPict* GetFrameInto(double time, IPict*) override { return GetFrameAt(time); }
  void FramesRemoved(double from, double last, IInterfaceList*) override { Log("removed", from, last); }
  void FramesInserted(double at, double last, IInterfaceList*, std::int32_t count) override {
    Log("inserted", at, last, " x" + std::to_string(count));
  }
  void FramesChanged(IKeyTrack* track, double t0, double t1, IInterfaceList* call_list) override {
    notices.push_back({track, t0, t1, call_list});
  }
  void KeysChanged(IKeyTrack*) override { events.push_back("keys"); }
  void DropCachedFrame(double from, double to) override { Log("dropped", from, to); }
  void SetKeyTimes(const std::vector<double>& times) override {
    events.push_back("key times " + std::to_string(times.size()));
  }

  std::vector<Notice> notices;
  std::vector<std::string> events;
  ITimeEdit* next = nullptr;
  std::function<IPict*(double)> frame_at;
  int frames_read = 0;

 private:
  void Log(const std::string& what, double a, double b, const std::string& more = {}) {
    events.push_back(what + " " + std::to_string(a) + " " + std::to_string(b) + more);
  }
};

}  // namespace mosaro::test
