// Libraries that only some work needs are opened by the first such work, not
// at start: a start maps none of FFmpeg's and not Qt Multimedia; the first
// QuickTime movie opened through File > Open opens FFmpeg and shows its
// frames, and the first Play Movie with sound opens the sound output (and
// plays to the end: the tests have no sound device).

#include <QDialog>
#include <chrono>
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

constexpr CommandId kPlayMovie = 32887, kStopPlayback = 33064;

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

TEST_F(FirstUse, TheSoundOutputIsOpenedByTheFirstSoundPlayedNotByTheStart) {
  if (Mapped("sound_output.so")) GTEST_SKIP() << "an earlier journey of this process played a sound";
  EXPECT_FALSE(Mapped("libQt6Multimedia.so")) << "the start opened Qt Multimedia";
  const std::string path = MakeFile("tone.mov", "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i "
                                                "sine=frequency=440:sample_rate=22050 -frames:v 6 -t 0.6 -c:v mjpeg "
                                                "-c:a pcm_s16le {}");
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  ASSERT_NE(OpenThroughFileMenu(path), nullptr);
  EXPECT_FALSE(Mapped("libQt6Multimedia.so")) << "opening a movie opened Qt Multimedia";
  ASSERT_TRUE(PickMenuItem(kPlayMovie));
  EXPECT_TRUE(Mapped("sound_output.so"));
  EXPECT_TRUE(Mapped("libQt6Multimedia.so"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (IsMenuItemEnabled(kStopPlayback) && std::chrono::steady_clock::now() < deadline) Settle();
  EXPECT_FALSE(IsMenuItemEnabled(kStopPlayback));
  EXPECT_EQ(ActiveFrame(), 5);
  EXPECT_TRUE(Boxes().shown.empty());
}

}  // namespace
}  // namespace mosaro::test
