#pragma once
// What the time bar needs of the program: the profile, the application host
// and the dialogs it opens (Go To Frame's number picker, Define Segment and
// Film Strip Preferences).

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

 private:
  CWispApp& app_;
};

}  // namespace mosaro
