#pragma once
// What the time bar needs of the program: the profile, the application host
// and the dialogs it opens (Go To Frame's number picker, Define Segment and
// Film Strip Preferences), and whether the user holds Escape.

#include <chrono>

#include "views/time_bar.h"

namespace mosaro {

class CWispApp;

class CAppTimeBarHost final : public views::TimeBarHost {
 public:
  explicit CAppTimeBarHost(CWispApp& app) : app_(app) {}

  Profile& GetProfile() override;
  IAppHost* GetAppHost() override;
  bool PickFrameNumber(std::int32_t count, std::int32_t& value) override;
  bool DefineSegment(std::int32_t count, std::int32_t& first, std::int32_t& last) override;
  bool EditFilmStripPreferences(views::TimeBarSettings& settings) override;
  // Escape held down; the window system is asked at most every 15 ms, so a
  // strip of many small cells does not wait on it for each.
  bool EscapePending() override;

 private:
  CWispApp& app_;
  std::chrono::steady_clock::time_point escape_asked_{};
  bool escape_down_ = false;
};

}  // namespace mosaro
