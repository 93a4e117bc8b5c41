// A movie larger than the frame cache: it opens from its index, steps to its
// last frame, takes a paint stroke there, undoes and paints again, and saves
// as a new file whose frames are the original's but for the painted one.
// A file changed by another program while open is told once. An H.264
// QuickTime movie whose frames need more memory than may be decoded at once
// (the limit made small) opens and steps like the long AVI.

#include <QDialog>
#include <QMdiSubWindow>
#include <QTest>
#include <sstream>

#include "app/movie_doc.h"
#include "platform/movie/frame_cache.h"
#include "platform/movie/still_image.h"
#include "tests/journeys/journey.h"
#include "tests/support/temp_files.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

constexpr CommandId kUndo = 30001;
constexpr CommandId kFileSaveAs = 57604;
constexpr int kFrames = 3000;
constexpr int kWidth = 96;
constexpr int kHeight = 72;

class LargeMovieJourney : public Journey {
 protected:
  LargeMovieJourney() : budget_(movie::FrameCacheBudget()) {
    // 3,000 frames of 20 KB in a cache of 8 MB: a fifth of them at most.
    movie::SetFrameCacheBudget(8 << 20);
  }
  ~LargeMovieJourney() override { movie::SetFrameCacheBudget(budget_); }

  CMovieDoc* Open(const std::string& path) {
    AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
    MainFrame().resize(1024, 768);
    CMovieDoc* document = OpenThroughFileMenu(path);
    for (QWidget* w = ActiveView(); w; w = w->parentWidget()) {
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) sub->resize(300, 240);
    }
    Settle();
    return document;
  }
  void Stroke(views::CFrameView* view, QPoint from, QPoint to) {
    const QPoint a = view->ImageToClient(from), b = view->ImageToClient(to);
    QTest::mouseMove(view, a);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 8; ++i) QTest::mouseMove(view, a + (b - a) * i / 8);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, b);
    Settle();
  }
  // The checksum of every frame of the first video stream, as ffmpeg reads it.
  static std::vector<std::string> FrameSums(const std::string& path) {
    std::istringstream lines(
        RunTool("ffmpeg -v error -i '" + path + "' -map 0:v:0 -pix_fmt rgb24 -f framemd5 - | grep -v '^#'"));
    std::vector<std::string> sums;
    for (std::string line; std::getline(lines, line);) sums.push_back(line.substr(line.rfind(',') + 1));
    return sums;
  }

  std::size_t budget_;
};

TEST_F(LargeMovieJourney, PaintsTheLastFrameOfALongMovieAndSavesAsANewFile) {
  const std::string path = MakeFile("long.avi", "ffmpeg -v error -f lavfi -i testsrc=size=96x72:rate=30 -frames:v " +
                                                    std::to_string(kFrames) + " -c:v rawvideo -pix_fmt bgr24 {}");
  CMovieDoc* document = Open(path);
  ASSERT_NE(document, nullptr);
  EXPECT_LE(movie::FrameCacheBytes(), std::size_t{8} << 20);
  PressKey(Qt::Key_End);
  ASSERT_EQ(ActiveFrame(), kFrames - 1);
  const QImage before = FrameOf(kFrames - 1);

  views::CFrameView* view = ActiveView();
  PressKey(Qt::Key_P);
  Stroke(view, {10, 36}, {80, 36});
  const QImage painted = FrameOf(kFrames - 1);
  ASSERT_NE(painted, before);
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(FrameOf(kFrames - 1), before);
  Stroke(view, {10, 36}, {80, 36});
  EXPECT_EQ(FrameOf(kFrames - 1), painted);

  const std::string saved = Files() / "saved.avi";
  Boxes().file_answers.push_back(FileDialogAnswer{saved, 0});
  ASSERT_TRUE(PickMenuItem(kFileSaveAs));
  Settle();
  EXPECT_LE(movie::FrameCacheBytes(), std::size_t{8} << 20);

  const std::vector<std::string> original = FrameSums(path), ours = FrameSums(saved);
  ASSERT_EQ(original.size(), static_cast<std::size_t>(kFrames));
  ASSERT_EQ(ours.size(), original.size());
  for (int f = 0; f < kFrames - 1; ++f) ASSERT_EQ(ours[static_cast<std::size_t>(f)], original[static_cast<std::size_t>(f)]) << f;
  EXPECT_NE(ours.back(), original.back());
  // The painted frame as saved is the frame the editor showed.
  const std::vector<QImage> last = FramesOfFile(saved, kWidth, kHeight);
  ASSERT_EQ(last.size(), static_cast<std::size_t>(kFrames));
  EXPECT_EQ(last.back().convertToFormat(QImage::Format_RGB32), painted.convertToFormat(QImage::Format_RGB32));
}

TEST_F(LargeMovieJourney, AFileChangedByAnotherProgramIsToldOnceAndTheShownFramesStay) {
  const std::string path = MakeFile("short.avi", "ffmpeg -v error -f lavfi -i testsrc=size=96x72:rate=30 -frames:v 40 "
                                                 "-c:v rawvideo -pix_fmt bgr24 {}");
  ASSERT_NE(Open(path), nullptr);
  const QImage first = FrameOf(0);
  const std::size_t boxes = Boxes().shown.size();
  RunTool("truncate -s 30000 '" + path + "'");
  // The next event the user makes lets the idle pass look at the file.
  QTest::mouseMove(ActiveView(), QPoint(20, 20));
  Settle();
  ASSERT_EQ(Boxes().shown.size(), boxes + 1);
  EXPECT_NE(Boxes().shown.back().text.find("was changed by another program"), std::string::npos);
  QTest::mouseMove(ActiveView(), QPoint(30, 30));
  PressKey(Qt::Key_Home);
  Settle();
  EXPECT_EQ(FrameOf(0), first);
  EXPECT_EQ(Boxes().shown.size(), boxes + 1) << "told once";
}

// The largest difference of a channel between two pictures of one size.
int WorstDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size()) return 256;
  int worst = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                        std::abs(qBlue(p[col]) - qBlue(q[col]))});
    }
  }
  return worst;
}

TEST_F(LargeMovieJourney, AnH264MovLargerThanTheDecodingLimitOpensAndStepsToItsLastFrame) {
  constexpr int kMovFrames = 300;
  const std::string path = MakeFile("long.mov", "ffmpeg -v error -f lavfi -i testsrc=size=96x72:rate=30 -frames:v " +
                                                    std::to_string(kMovFrames) +
                                                    " -c:v libx264 -g 30 -bf 2 -pix_fmt yuv420p {}");
  // 300 decoded frames of 20 KB against a limit of 50 of them.
  struct Limit {
    std::size_t was = movie::DecodedFramesLimit();
    Limit() { movie::SetDecodedFramesLimit(std::size_t{96 * 72 * 3} * 50); }
    ~Limit() { movie::SetDecodedFramesLimit(was); }
  } limit;
  CMovieDoc* document = Open(path);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(ActiveTitle(), "long.mov - frame 1 of 300");
  PressKey(Qt::Key_End);
  ASSERT_EQ(ActiveFrame(), kMovFrames - 1);
  const std::vector<QImage> theirs = FramesOfFile(path, kWidth, kHeight);
  ASSERT_EQ(theirs.size(), static_cast<std::size_t>(kMovFrames));
  // Both convert the pictures to RGB with their own filters.
  EXPECT_LE(WorstDifference(FrameOf(kMovFrames - 1), theirs.back()), 3);
  PressKey(Qt::Key_Home);
  EXPECT_LE(WorstDifference(FrameOf(0), theirs.front()), 3);
  EXPECT_LE(WorstDifference(FrameOf(151), theirs[151]), 3);
}

}  // namespace
}  // namespace mosaro::test
