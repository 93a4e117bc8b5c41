// A movie larger than the frame cache: it opens from its index, steps to its
// last frame, takes a paint stroke there, undoes and paints again, and saves
// as a new file whose frames are the original's but for the painted one.
// A file changed by another program while open is told once. An H.264
// QuickTime movie whose frames need more memory than may be decoded at once
// (the limit made small) opens and steps like the long AVI.

#include <QDialog>
#include <QMdiSubWindow>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "app/movie_doc.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/ui_services.h"
#include "files/movie_file_layer.h"
#include "platform/movie/frame_cache.h"
#include "platform/movie/sample_source.h"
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

// Without a read lease (with one, the file is copied before it changes).
TEST_F(LargeMovieJourney, AFileChangedByAnotherProgramIsToldOnceAndTheShownFramesStay) {
  movie::SetReadLeases(false);
  const std::string path = MakeFile("short.avi", "ffmpeg -v error -f lavfi -i testsrc=size=96x72:rate=30 -frames:v 40 "
                                                 "-c:v rawvideo -pix_fmt bgr24 {}");
  ASSERT_NE(Open(path), nullptr);
  movie::SetReadLeases(true);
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

// Every frame of a movie file as the movie-file layer reads it.
std::vector<QImage> OurFramesOfFile(const std::string& path) {
  CMovieLayerPtr layer;
  if (Failed(OpenMovieFile(path, "AVIVideo", kOpenModeDefault, kAllChannels, layer.Out()))) return {};
  std::vector<QImage> frames;
  for (int f = 0; f < layer->GetFrameCount(); ++f) {
    ComPtr<IPict> picture;
    layer->GetFramePicture(kChannelImage, f * layer->GetFrameDuration(), nullptr, picture.Out(), nullptr);
    if (!picture) return {};
    ComPtr<IPictAccess> access;
    picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out());
    QImage image(picture->GetWidth(), picture->GetHeight(), QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) access->ReadRun(image.scanLine(y), 0, y, image.width());
    frames.push_back(image);
  }
  return frames;
}

// Frame numbers of a list such as "2, 4-40" (counted from 1), from 0.
std::vector<int> ListedFrames(const std::string& list) {
  std::vector<int> frames;
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    const std::size_t dash = item.find('-');
    const int first = std::stoi(item.substr(0, dash));
    const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
    for (int f = first; f <= last; ++f) frames.push_back(f - 1);
  }
  return frames;
}

// Without a read lease another program cuts the file short: Save As names
// the frames that are gone, writes nothing when the user says No, and on Yes
// saves the painted frame, every frame still at hand and the gone ones
// blank; the cut file is left alone.
TEST_F(LargeMovieJourney, FramesGoneFromAChangedFileAreSavedBlankOnlyWhenTheUserSaysSo) {
  constexpr int kShort = 40;
  movie::SetReadLeases(false);
  const std::string path = MakeFile("short.avi", "ffmpeg -v error -f lavfi -i testsrc=size=96x72:rate=30 -frames:v 40 "
                                                 "-c:v rawvideo -pix_fmt bgr24 {}");
  const std::vector<QImage> original = FramesOfFile(path, kWidth, kHeight);
  ASSERT_EQ(original.size(), static_cast<std::size_t>(kShort));
  ASSERT_NE(Open(path), nullptr);
  movie::SetReadLeases(true);
  PressKey(Qt::Key_P);
  Stroke(ActiveView(), {10, 36}, {80, 36});
  const QImage painted = FrameOf(0);
  RunTool("truncate -s 30000 '" + path + "'");
  const auto cut_size = std::filesystem::file_size(path);
  QTest::mouseMove(ActiveView(), QPoint(20, 20));
  Settle();

  const std::string saved = Files() / "saved.avi";
  const std::size_t boxes = Boxes().shown.size();
  Boxes().file_answers.push_back(FileDialogAnswer{saved, 0});
  Boxes().Answer(kIdNo);
  ASSERT_TRUE(PickMenuItem(kFileSaveAs));
  Settle();
  ASSERT_EQ(Boxes().shown.size(), boxes + 1);
  const std::string text = Boxes().shown.back().text;
  const std::string lead = "The movie file " + path + " was changed by another program: frames ";
  ASSERT_EQ(text.rfind(lead, 0), 0u) << text;
  const std::size_t end = text.find(" can no longer be read. Save the movie with blank frames in their place?");
  ASSERT_NE(end, std::string::npos) << text;
  const std::vector<int> gone = ListedFrames(text.substr(lead.size(), end - lead.size()));
  ASSERT_FALSE(gone.empty());
  EXPECT_EQ(gone.back(), kShort - 1) << "a frame never shown is gone";
  EXPECT_EQ(std::count(gone.begin(), gone.end(), 0), 0) << "the painted frame is not";
  EXPECT_FALSE(std::filesystem::exists(saved)) << "No writes nothing";

  Boxes().file_answers.push_back(FileDialogAnswer{saved, 0});
  Boxes().Answer(kIdYes);
  ASSERT_TRUE(PickMenuItem(kFileSaveAs));
  Settle();
  // Read by our reader: ffmpeg's drops the repeats of a frame at the end.
  const std::vector<QImage> ours = OurFramesOfFile(saved);
  ASSERT_EQ(ours.size(), static_cast<std::size_t>(kShort));
  QImage black(kWidth, kHeight, QImage::Format_RGB32);
  black.fill(Qt::black);
  for (int f = 0; f < kShort; ++f) {
    const QImage frame = ours[static_cast<std::size_t>(f)].convertToFormat(QImage::Format_RGB32);
    const bool is_gone = std::count(gone.begin(), gone.end(), f) > 0;
    const QImage& want = f == 0 ? painted : is_gone ? black : original[static_cast<std::size_t>(f)];
    EXPECT_EQ(frame, want.convertToFormat(QImage::Format_RGB32)) << "frame " << f;
  }
  EXPECT_EQ(std::filesystem::file_size(path), cut_size) << "the changed file is not written over";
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
