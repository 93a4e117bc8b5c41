/*
 * Turns notifier and time bar calls into lines of text with fixed decimals, so tests can compare
 * them as plain strings. The notifier's answers come from two flags that no method here changes,
 * so recording a call never alters a later answer.
 */
#pragma once
// Doubles of the view-update notifier and the time bar: each records what it
// is told as text lines; the notifier answers its two questions from fields.

#include <cstdio>
#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/interfaces/time_bar.h"
#include "core/interfaces/view_update_notifier.h"

namespace mosaro::test {

// "<what> <a> <b>" with the times printed to three decimals.
inline std::string TimesLine(const char* what, double a, double b) {
  // snprintf stops at the buffer size, so an overlong line is cut to 95 characters instead of
  // overrunning.
  char line[96];
  std::snprintf(line, sizeof line, "%s %.3f %.3f", what, a, b);
  return line;
}

class RecordingNotifier : public CComObject<IViewUpdateNotifier> {
 public:
  bool RequestFrame(IMovieDocument*, double time) override {
    // Calls with a single time pass it twice to fit the shared format: 0.5 gives "request 0.500
    // 0.500".
    events.push_back(TimesLine("request", time, time));
    return rendered_ready;
  }
  void ForgetFrames(IMovieDocument*, double from, double to) override {
    events.push_back(TimesLine("forget", from, to));
  }
  void ShiftFrames(IMovieDocument*, double at, double delta) override {
    events.push_back(TimesLine("shift", at, delta));
  }
  // Leaves no line, unlike HasStroke, though both answer from the same flag.
  bool HasFrame(IMovieDocument*, double) override { return registered; }
  void ShowCachedFrame(IMovieDocument*, double time) override { events.push_back(TimesLine("cached", time, time)); }
  void TakeRender(IMovieDocument*, double time, IStroke* stroke) override {
    events.push_back(TimesLine("take", time, time));
    // The pointer is stored without AddRef, so it serves to check which stroke was passed, not to
    // keep it alive.
    taken.push_back(stroke);
  }
  void InvalidateTimes(IMovieDocument*, double from, double to) override {
    events.push_back(TimesLine("invalidate", from, to));
  }

  bool HasStroke(IMovieDocument*, double time) override {
    events.push_back(TimesLine("has-stroke", time, time));
    return registered;
  }
  std::int32_t FinishNow(IMovieDocument*, double time) override {
    events.push_back(TimesLine("finish", time, time));
    return 0;
  }
  bool OnIdle() override { return false; }

  bool registered = false;
  bool rendered_ready = false;
  std::vector<std::string> events;
  std::vector<IStroke*> taken;
};

class RecordingTimeBar : public CComObject<ITimeBar> {
 public:
  void Update() override { events.push_back("update"); }
  void OnFramesChanged(double end, double start, IEditEngine*) override {
    // The end arrives first but is written last: OnFramesChanged(2.0, 0.5, ...) gives "changed
    // 0.500 2.000".
    events.push_back(TimesLine("changed", start, end));
  }
  std::vector<std::string> events;
};

}  // namespace mosaro::test
