// The application's commands: how Repeat Macro grows with the count.
//
// - repeat_macro_growth: Utilities > Repeat Macro... of a 10-action macro
//   (eight frame changes and two mode changes) 5 and 50 times on a 30-frame
//   movie, with the history log on; the ratio of the time per run of the
//   long repeat to the short one's (goal: at most 1.2). The frame each
//   repeat ends on is checked. The two sizes alternate round by round, so a
//   change of the machine's load falls on both.

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "actions/action.h"
#include "actions/macro_log.h"
#include "app/app_commands.h"
#include "app/movie_doc.h"
#include "app/wisp_app.h"
#include "bench_support.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/ui_services.h"
#include "views/frame_view.h"
#include "no_main_frame.h"

namespace {

using namespace mosaro;

constexpr int kFrames = 30;
// The frame the macro ends on.
constexpr int kLastFrame = 8;

// Answers the repeat count; shows nothing.
class CountUi final : public UiServices {
 public:
  int MessageBox(const std::string& text, const std::string&, std::uint32_t) override {
    std::fprintf(stderr, "%s\n", text.c_str());
    ++boxes;
    return kIdOk;
  }
  void ReleaseCapture() override {}
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  std::optional<std::int32_t> AskNumber(const NumberRequest&, std::int32_t) override { return count; }
  int count = 1;
  int boxes = 0;
};

// Frames 1 to 8 with the time mode switched on after the fourth and off
// after the seventh.
void RecordMacro(CWispApp& app, IEditEngine* engine) {
  CMacroLog& macro = app.NewMacroLog();
  const auto add = [&macro](std::uint16_t id, const char* key, ISettingValue* value) {
    CSettingsTablePtr p(CreateSettingsTable());
    p->SetValueAndRelease(key, value, nullptr);
    if (id == 5) p->SetValueAndRelease("timeChangeType", CreateShortValue(views::kTimeAdjusted), nullptr);
    CActionPtr action(CreateAction(id, nullptr, 0, p));
    macro.AppendAction(action, nullptr);
  };
  for (int frame = 1; frame <= kLastFrame; ++frame) {
    add(5, "time", CreateDoubleValue(engine->FrameToTime(frame)));
    if (frame == 4) add(7, "timeMode", CreateShortValue(1));
    if (frame == 7) add(7, "timeMode", CreateShortValue(0));
  }
}

// Seconds of one round: `times` Repeat Macros of `count` runs each (each on
// an empty undo history from frame 0, made untimed); 0 when a repeat did not
// end on the macro's last frame.
double RepeatRound(CWispApp& app, CountUi& ui, CMovieDoc& doc, int count, int times) {
  IEditEngine* engine = doc.GetEngine();
  ui.count = count;
  double seconds = 0.0;
  for (int t = 0; t < times; ++t) {
    doc.ReplaceUndoHistory();
    engine->SetCurrentTime(0.0, nullptr);
    const auto start = std::chrono::steady_clock::now();
    OnRepeatMacro(app);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (ui.boxes != 0 || engine->TimeToFrame(engine->GetCurrentTime()) != kLastFrame) return 0.0;
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "mosaro-bench-commands";
  std::filesystem::create_directories(dir);
  CountUi ui;
  ScopedUi scoped(&ui);
  CWispApp app;
  if (!bench::StartWithoutMainFrame(app, dir)) return 1;
  app.Executor().HistoryLog().Open((dir / "history.log").string());
  {
    CMovieDoc doc(app);
    doc.CreateNewMovie(64, 48, kFrames, 1.0 / 15);
    views::CFrameView view(&doc, nullptr);
    view.OnInitialUpdate();
    app.SetActiveMovieView(view.GetSite());
    IEditEngine* engine = doc.GetEngine();
    RecordMacro(app, engine);
    // As many runs either way: ten repeats of 5 against one of 50, the two
    // alternating round by round (which goes first alternating too), so
    // both see the same load; the medians of 15 rounds each.
    std::vector<double> smalls, larges;
    bool checked = true;
    for (int round = 0; round < 15 && checked; ++round) {
      for (const bool long_one : {round % 2 == 0, round % 2 != 0}) {
        const double seconds = long_one ? RepeatRound(app, ui, doc, 50, 1) : RepeatRound(app, ui, doc, 5, 10);
        checked = checked && seconds > 0.0;
        (long_one ? larges : smalls).push_back(seconds);
      }
    }
    if (!checked) {
      bench::ReportMismatch("repeat_macro_growth", "the repeat did not end on the macro's last frame");
    } else {
      const double small = bench::Median(smalls), large = bench::Median(larges);
      char note[96];
      std::snprintf(note, sizeof note, "10 x 5 runs %.3gs, 1 x 50 runs %.3gs", small, large);
      bench::ReportPlainRatio("repeat_macro_growth", large / small, note);
    }
    app.SetActiveMovieView(nullptr);
  }
  app.ExitInstance();
  std::filesystem::remove_all(dir);
  return 0;
}
