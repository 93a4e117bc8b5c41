// The application's commands: how Repeat Macro grows with the count.
//
// - repeat_macro_growth: Utilities > Repeat Macro... of a 10-action macro
//   (eight frame changes and two mode changes) 5 and 50 times on a 30-frame
//   movie, with the history log on; the ratio of the time per run of the
//   long repeat to the short one's (goal: at most 1.2). The frame each
//   repeat ends on is checked first.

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

// Seconds of `times` Repeat Macros of `count` runs each (each on an empty
// undo history from frame 0), median of a few.
double RepeatSeconds(CWispApp& app, CountUi& ui, CMovieDoc& doc, int count, int times) {
  IEditEngine* engine = doc.GetEngine();
  std::vector<double> rounds;
  ui.count = count;
  for (int round = 0; round < 15; ++round) {
    double seconds = 0.0;
    for (int t = 0; t < times; ++t) {
      doc.ReplaceUndoHistory();
      engine->SetCurrentTime(0.0, nullptr);
      const auto start = std::chrono::steady_clock::now();
      OnRepeatMacro(app);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (ui.boxes != 0 || engine->TimeToFrame(engine->GetCurrentTime()) != kLastFrame) {
        bench::ReportMismatch("repeat_macro_growth", "the repeat did not end on the macro's last frame");
        return 0.0;
      }
    }
    rounds.push_back(seconds);
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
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
    // As many runs either way: ten repeats of 5 against one of 50.
    const double small = RepeatSeconds(app, ui, doc, 5, 10);
    const double large = small > 0.0 ? RepeatSeconds(app, ui, doc, 50, 1) : 0.0;
    if (small > 0.0 && large > 0.0) {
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
