// The time bar's film strip.
//
// - filmstrip_scroll: a 1,600-pixel strip of 53 x 40 thumbnails (a 64 x 48
//   movie of 120 frames made by ffmpeg), every thumbnail fetched once
//   before timing; each timed call scrolls the strip by one cell (forward,
//   then back on the next call) and draws the film strip again as a paint
//   does; against QPainter::drawImage of the same strip's pixels onto an
//   image of its size. Before timing, the strip after a one-cell scroll is
//   compared with a full redraw of it. A note gives the time of the same
//   scroll with the whole bar repainted.

#include <QApplication>
#include <QPainter>
#include <QToolBar>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/movie_doc.h"
#include "app/wisp_app.h"
#include "bench_support.h"
#include "platform/profile/profile.h"
#include "views/frame_view.h"
#include "views/stretch_scroll.h"
#include "views/time_bar.h"
#include "no_main_frame.h"

namespace {

using namespace mosaro;

constexpr int kStripWidth = 1600;

class BenchHost final : public views::TimeBarHost {
 public:
  explicit BenchHost(CWispApp& app) : app_(app) {}
  Profile& GetProfile() override { return app_.GetProfile(); }
  IAppHost* GetAppHost() override { return app_.GetHost(); }
  bool PickFrameNumber(std::int32_t, std::int32_t&) override { return false; }
  bool DefineSegment(std::int32_t, std::int32_t&, std::int32_t&) override { return false; }
  bool EditFilmStripPreferences(views::TimeBarSettings&) override { return false; }

 private:
  CWispApp& app_;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "mosaro-bench-timebar";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  setenv("XDG_CACHE_HOME", dir.c_str(), 1);
  CWispApp app;
  if (!bench::StartWithoutMainFrame(app, dir)) return 1;
  app.Preferences().show_key_color_dialog = 0;

  const std::string input = (dir / "input.avi").string();
  const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 120 "
                              "-c:v rawvideo -pix_fmt bgr24 '" + input + "'";
  if (std::system(command.c_str()) != 0) return 1;

  CMovieDoc doc(app);
  if (!doc.OnOpenDocument(input)) return 1;
  views::CFrameView view(&doc, nullptr);
  app.SetActiveMovieView(view.GetSite());
  BenchHost host(app);
  views::CTimeBar* bar = views::CTimeBar::CreateTimeBar(host, nullptr);
  if (!bar) return 1;
  std::unique_ptr<QWidget> holder(bar->parentWidget());
  bar->setFixedWidth(kStripWidth + 2 * views::kSideWidth);
  holder->show();
  QApplication::processEvents();
  bar->SetView(&view);
  if (views::Width(bar->Layout().film) != kStripWidth || bar->Scale().thumbnail_width != 53) {
    bench::ReportMismatch("filmstrip_scroll", "the strip is not 1,600 pixels of 53-pixel thumbnails");
    return 0;
  }
  // Every thumbnail once, so that the timed scrolls find them in memory.
  for (int i = 0; i < 120 - bar->Strip().visible; ++i) {
    bar->OnScroll(views::CStretchScroll::kSbLineDown);
    bar->RedrawFilmStrip();
  }
  while (bar->Strip().first > 0) {
    bar->OnScroll(views::CStretchScroll::kSbLineUp);
    bar->RedrawFilmStrip();
  }
  bar->DropFilmStripCache();
  bar->RedrawFilmStrip();
  bar->OnScroll(views::CStretchScroll::kSbLineDown);
  bar->RedrawFilmStrip();
  const QImage scrolled = bar->FilmStripImage();
  bar->DropFilmStripCache();
  bar->RedrawFilmStrip();
  if (bar->FilmStripImage() != scrolled) {
    bench::ReportMismatch("filmstrip_scroll", "the scrolled strip differs from a full redraw");
    return 0;
  }

  // With the bar shown, a scroll bar that moves repaints the whole window
  // at once (ruler, panels, sprockets and all); that full repaint is noted,
  // the comparison then times the film strip's scroll and repaint alone.
  {
    constexpr int kRounds = 200;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i)
      bar->OnScroll(i % 2 ? views::CStretchScroll::kSbLineUp : views::CStretchScroll::kSbLineDown);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kRounds;
    char note[120];
    std::snprintf(note, sizeof note, "filmstrip_scroll: a one-cell scroll with the whole bar repainted %.3g s", seconds);
    bench::ReportNote(note);
  }
  holder->hide();
  bool forward = true;
  const QImage strip = bar->FilmStripImage();
  QImage target(strip.size(), strip.format());
  const auto s = bench::TimePaired(
      [&] {
        bar->OnScroll(forward ? views::CStretchScroll::kSbLineDown : views::CStretchScroll::kSbLineUp);
        forward = !forward;
        bar->RedrawFilmStrip();
      },
      [&] {
        QPainter painter(&target);
        painter.drawImage(0, 0, strip);
      });
  bench::ReportRatio("filmstrip_scroll", s, 1, 1, "QPainter::drawImage of the strip's pixels");
  holder.reset();
  app.SetActiveMovieView(nullptr);
  return 0;
}
