#pragma once
// A time-edit chain member for tests: records the FramesChanged notices and,
// as lines of a log, every other notice; gives the pictures of frame_at.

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
  void SetNext(ITimeEdit*) override {}
  // frame_at's picture (one reference for the caller), or null without one.
  IPict* GetFrameAt(double time) override { return frame_at ? frame_at(time) : nullptr; }
  void SetCachedFrame(IPict*, double) override {}
  IPict* GetFrameInto(double, IPict*) override { return nullptr; }
  void FramesRemoved(double from, double to, IInterfaceList*) override {
    log.push_back("removed " + std::to_string(from) + " " + std::to_string(to));
  }
  void FramesInserted(double at, double last, IInterfaceList*, std::int16_t count) override {
    log.push_back("inserted " + std::to_string(at) + " " + std::to_string(last) + " " + std::to_string(count));
  }
  void FramesChanged(IKeyTrack* track, double t0, double t1, IInterfaceList* call_list) override {
    notices.push_back({track, t0, t1, call_list});
  }
  void KeysChanged(IKeyTrack* track) override { keys_changed.push_back(track); }
  void DropCachedFrame(double from, double to) override {
    log.push_back("dropped " + std::to_string(from) + " " + std::to_string(to));
  }
  void SetKeyTimes(const double*, std::int16_t count) override {
    log.push_back("key times " + std::to_string(count));
  }

  std::vector<Notice> notices;
  std::vector<IKeyTrack*> keys_changed;
  std::vector<std::string> log;
  std::function<IPict*(double)> frame_at;
};

}  // namespace mosaro::test
