// Opening a movie file cut short through File > Open: the whole frames open
// with a message and the movie counts as unchanged; File > Save over it warns
// that the frames that could not be read will be gone (No, the default,
// leaves the file), and Yes makes the file whole with the frames read.

#include <QDialog>
#include <fstream>
#include <iterator>

#include "app/movie_doc.h"
#include "tests/journeys/journey.h"

namespace mosaro::test {
namespace {

constexpr CommandId kFileSave = 57603;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class CutMovie : public Journey {};

TEST_F(CutMovie, OpensItsWholeFramesWithAMessageAndSaveMakesTheFileWhole) {
  const std::string path =
      MakeFile("cut.avi", "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=15 -frames:v 30 -c:v rawvideo -pix_fmt bgr24 {}");
  std::string bytes = Bytes(path);
  std::size_t frame21 = bytes.find("movi");  // the chunk of frame 21 in the sample list
  for (int n = 0; n < 21 && frame21 != std::string::npos; ++n) frame21 = bytes.find("00dc", frame21 + 1);
  ASSERT_NE(frame21, std::string::npos);
  bytes.resize(frame21 + 100);  // in the middle of frame 21
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });  // the Key Color dialog: nothing keyed
  CMovieDoc* document = OpenThroughFileMenu(path);
  ASSERT_NE(document, nullptr);
  ASSERT_FALSE(Boxes().shown.empty());
  EXPECT_EQ(Boxes().shown.front().text, "The movie file " + path + " is cut short: 20 of its 30 frames could be read.");
  EXPECT_NE(ActiveTitle().find("of 20"), std::string::npos) << ActiveTitle();
  EXPECT_FALSE(document->IsModified());
  EXPECT_EQ(Bytes(path), bytes) << "opening changed the file";
  const QImage twentieth = FrameOf(19);

  Boxes().Answer(kIdNo);
  ASSERT_TRUE(PickMenuItem(kFileSave));
  ASSERT_EQ(Boxes().shown.size(), 2u);
  EXPECT_NE(Boxes().shown[1].text.find("only 20 of its 30 frames could be read"), std::string::npos)
      << Boxes().shown[1].text;
  EXPECT_EQ(Boxes().shown[1].style & (kMbYesNo | kMbDefButton2), static_cast<std::uint32_t>(kMbYesNo | kMbDefButton2));
  EXPECT_EQ(Bytes(path), bytes);

  Boxes().Answer(kIdYes);
  ASSERT_TRUE(PickMenuItem(kFileSave));
  EXPECT_EQ(Boxes().shown.size(), 3u);
  EXPECT_FALSE(document->IsModified());
  const std::vector<QImage> saved = FramesOfFile(path, 64, 48);
  ASSERT_EQ(saved.size(), 20u);
  EXPECT_EQ(saved.back(), twentieth);
}

}  // namespace
}  // namespace mosaro::test
