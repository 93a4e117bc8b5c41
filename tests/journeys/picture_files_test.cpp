// Pictures of other programs through File > Open and File > Save As: a PNG
// with alpha opens with its colours and its alpha (no Key Color dialog: it
// has alpha), Save As PNG writes a PNG that reopens the same, an animated GIF
// opens as a movie of its frames, and a file of no kind the program reads is
// named so.

#include <QDialog>
#include <filesystem>
#include <fstream>

#include "app/movie_doc.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "tests/journeys/journey.h"

namespace mosaro::test {
namespace {

constexpr CommandId kFileSaveAs = 57604;
constexpr int kPngType = 12;

// ffmpeg's picture: the test pattern's colours, alpha growing to the right.
constexpr const char* kMakePng =
    "ffmpeg -v error -f lavfi -i testsrc2=size=32x24 -frames:v 1 -vf \"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':"
    "b='b(X,Y)':a='X*8'\" -pix_fmt rgba -update 1 {}";

class PictureFiles : public Journey {
 protected:
  // Colours and alpha of the active document's frame, straight.
  std::string FrameRgba(int frame) {
    IMovieLayer* movie = ActiveDocument()->GetEngine()->GetImageLayer()->GetMovieLayer();
    const double time = frame * movie->GetFrameDuration();
    std::string out;
    ComPtr<IPict> colours, alpha;
    EXPECT_EQ(movie->GetFramePicture(kChannelImage, time, nullptr, colours.Out(), nullptr), S_OK);
    EXPECT_EQ(movie->GetFramePicture(kChannelAlpha, time, nullptr, alpha.Out(), nullptr), S_OK);
    if (!colours || !alpha) return out;
    ComPtr<IPictAccess> c, a;
    colours->OpenAccess(colours->GetKind(), kPictAccessRead, c.Out());
    alpha->OpenAccess(alpha->GetKind(), kPictAccessRead, a.Out());
    const std::int32_t width = colours->GetWidth(), cb = colours->GetBytesPerPixel(), ab = alpha->GetBytesPerPixel();
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width * cb)), levels(static_cast<std::size_t>(width * ab));
    for (std::int32_t y = 0; y < colours->GetHeight(); ++y) {
      c->ReadRun(row.data(), 0, y, width);
      a->ReadRun(levels.data(), 0, y, width);
      for (std::int32_t x = 0; x < width; ++x) {
        out.append(reinterpret_cast<const char*>(&row[static_cast<std::size_t>(x * cb)]), 3);
        out.push_back(static_cast<char>(levels[static_cast<std::size_t>(x * ab)]));
      }
    }
    return out;
  }
  std::string FfmpegRgba(const std::string& path) {
    return RunTool("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgba -");
  }
};

TEST_F(PictureFiles, APngWithAlphaOpensSavesAsPngAndReopensTheSame) {
  const std::string source = MakeFile("shot.png", kMakePng);
  bool keyed = false;
  AnswerNextDialog([&keyed](QDialog& dialog) {
    keyed = true;
    dialog.reject();
  });
  CMovieDoc* document = OpenThroughFileMenu(source);
  ASSERT_NE(document, nullptr);
  EXPECT_FALSE(keyed) << "a picture with alpha needs no key colour";
  EXPECT_TRUE(Boxes().shown.empty());
  const std::string opened = FrameRgba(0);
  ASSERT_EQ(opened, FfmpegRgba(source));
  EXPECT_EQ(opened[3], 0);
  EXPECT_EQ(static_cast<unsigned char>(opened[4 * 31 + 3]), 248);

  // Save As PNG: one frame, so the reminder of a single frame's save, then the file.
  App().GetProfile().WriteInt("Preferences", "NoVerifyStillImageSave", 1);
  Boxes().file_answers.push_back(FileDialogAnswer{Files() / "copy.png", kPngType});
  ASSERT_TRUE(PickMenuItem(kFileSaveAs));
  Settle();
  EXPECT_TRUE(Boxes().shown.empty()) << Boxes().shown.front().text;
  ASSERT_TRUE(std::filesystem::exists(Files() / "copy.png"));
  EXPECT_EQ(FfmpegRgba(Files() / "copy.png"), opened);
  CMovieDoc* again = OpenThroughFileMenu(Files() / "copy.png");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(FrameRgba(0), opened);
}

TEST_F(PictureFiles, AnAnimatedGifOpensAsAMovieOfItsFrames) {
  const std::string path = MakeFile("anim.gif", "ffmpeg -v error -f lavfi -i testsrc=size=40x30:rate=10 -frames:v 20 {}");
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });  // Key Color: no alpha to key by
  CMovieDoc* document = OpenThroughFileMenu(path);
  ASSERT_NE(document, nullptr);
  IEditEngine* engine = document->GetEngine();
  ASSERT_EQ(engine->TimeToFrame(engine->GetMovieLength()), 20);
  EXPECT_NEAR(engine->GetFrameDuration(), 0.1, 1e-9);
  const std::vector<QImage> theirs = FramesOfFile(path, 40, 30);
  ASSERT_EQ(theirs.size(), 20u);
  for (int i : {0, 7, 19}) {
    const QImage ours = FrameOf(i);
    ASSERT_EQ(ours.size(), QSize(40, 30));
    for (const QPoint at : {QPoint(1, 1), QPoint(20, 15), QPoint(38, 28)}) {
      EXPECT_EQ(ours.pixelColor(at).rgb(), theirs[static_cast<std::size_t>(i)].pixelColor(at).rgb()) << i;
    }
  }
}

TEST_F(PictureFiles, AFileOfNoKindTheProgramReadsIsNamedSo) {
  const std::string path = Files() / "letter.txt";
  std::ofstream(path) << "Dear friend,\nthese are words, not pictures.\n";
  const std::size_t documents = App().GetOpenDocuments().size();
  EXPECT_EQ(OpenThroughFileMenu(path), nullptr);
  EXPECT_EQ(App().GetOpenDocuments().size(), documents);
  ASSERT_FALSE(Boxes().shown.empty());
  EXPECT_NE(Boxes().shown.back().text.find(path + " is not a movie or picture file that this program reads."),
            std::string::npos)
      << Boxes().shown.back().text;
}

}  // namespace
}  // namespace mosaro::test
