// Libraries that only some work needs are opened by the first such work, not
// at start: a start maps none of FFmpeg's, and the first QuickTime movie
// opened through File > Open opens them and shows its frames.

#include <QDialog>
#include <fstream>
#include <string>

#include "app/movie_doc.h"
#include "platform/movie/ffmpeg_library.h"
#include "tests/journeys/journey.h"

namespace mosaro::test {
namespace {

// Whether a library whose file name starts with name is mapped into this process.
bool Mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const std::size_t slash = line.rfind('/');
    if (slash != std::string::npos && line.compare(slash + 1, name.size(), name) == 0) return true;
  }
  return false;
}

class FirstUse : public Journey {};

TEST_F(FirstUse, FfmpegIsOpenedByTheFirstQuickTimeMovieNotByTheStart) {
  // The journeys run one a process; run together, an earlier one may have opened it.
  if (movie::FfmpegOpened()) GTEST_SKIP() << "an earlier journey of this process opened FFmpeg";
  EXPECT_FALSE(Mapped("libavformat.so")) << "the start opened FFmpeg";
  EXPECT_FALSE(Mapped("libavcodec.so"));

  const std::string path =
      MakeFile("red.mov", "ffmpeg -v error -f lavfi -i color=c=red:size=64x48:rate=10 -frames:v 4 -c:v libx264 "
                          "-pix_fmt yuv420p {}");
  EXPECT_FALSE(Mapped("libavformat.so"));
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  ASSERT_NE(OpenThroughFileMenu(path), nullptr);
  EXPECT_TRUE(movie::FfmpegOpened());
  EXPECT_TRUE(Mapped("libavformat.so"));
  for (const int frame : {0, 3}) {
    const QImage image = FrameOf(frame);
    ASSERT_EQ(image.size(), QSize(64, 48)) << frame;
    const QRgb centre = image.pixel(32, 24);
    EXPECT_GT(qRed(centre), 230) << frame;
    EXPECT_LT(qGreen(centre) + qBlue(centre), 40) << frame;
  }
}

}  // namespace
}  // namespace mosaro::test
