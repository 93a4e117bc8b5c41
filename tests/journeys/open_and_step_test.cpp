// Opening a movie through File > Open and stepping through its frames.

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <fstream>

#include "app/movie_doc.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

class OpenAndStep : public Journey {
 protected:
  std::string Clip() {
    return MakeFile("clip.avi", "ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=15 -frames:v 30 -c:v mjpeg {}");
  }
  int OpenDocumentCount() { return static_cast<int>(App().GetOpenDocuments().size()); }
};

TEST_F(OpenAndStep, OpensTheClipAfterTheKeyColorDialogAndStepsThroughIt) {
  const std::string clip = Clip();
  // The clip has no alpha: the Key Color dialog comes up; its OK keys nothing.
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  CMovieDoc* document = OpenThroughFileMenu(clip);
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(DialogWasAnswered());
  EXPECT_FALSE(document->IsModified());
  ASSERT_FALSE(Boxes().file_requests.empty());
  const auto& filters = Boxes().file_requests.back().filters;
  EXPECT_EQ(Boxes().file_requests.back().title, "File Open");
  EXPECT_EQ(filters.front().first, "All Media Types");
  EXPECT_EQ(filters.back(), std::make_pair(std::string("All Files (*.*)"), std::string("*.*")));
  EXPECT_EQ(ActiveTitle(), "clip.avi - frame 1 of 30");
  EXPECT_EQ(ActiveFrame(), 0);
  EXPECT_EQ(FrameOf(0).size(), QSize(320, 240));

  struct Step {
    int key;
    int frame;
  };
  const Step steps[] = {{Qt::Key_Right, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_Left, 1}, {Qt::Key_End, 29},
                        {Qt::Key_Right, 0}, {Qt::Key_Left, 29},    {Qt::Key_Home, 0}};
  for (const Step& step : steps) {
    PressKey(step.key);
    EXPECT_EQ(ActiveFrame(), step.frame) << "key " << step.key;
    EXPECT_EQ(document->GetEngine()->TimeToFrame(document->GetEngine()->GetCurrentTime()), step.frame);
  }
  ASSERT_TRUE(PickMenuItem(views::kGoToNextFrame));
  EXPECT_EQ(ActiveFrame(), 1);
  EXPECT_EQ(ActiveTitle(), "clip.avi - frame 2 of 30");
  EXPECT_TRUE(Boxes().shown.empty());
}

TEST_F(OpenAndStep, ADamagedFileGivesTheReadersMessageAndNoWindow) {
  const std::string path = Files() / "damaged.avi";
  std::ofstream(path) << "RIFF\x10\0\0\0AVI LIST garbage that is no movie";
  EXPECT_EQ(OpenThroughFileMenu(path), nullptr);
  ASSERT_EQ(Boxes().shown.size(), 1u);
  EXPECT_FALSE(Boxes().shown.front().text.empty());
  EXPECT_TRUE(MainFrame().Client()->subWindowList().isEmpty());
  EXPECT_EQ(OpenDocumentCount(), 0);
}

TEST_F(OpenAndStep, ClosingTheWindowClosesTheMovie) {
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  ASSERT_NE(OpenThroughFileMenu(Clip()), nullptr);
  EXPECT_EQ(OpenDocumentCount(), 1);
  MainFrame().Client()->activeSubWindow()->close();
  Settle();
  EXPECT_EQ(OpenDocumentCount(), 0);
  EXPECT_EQ(App().GetActiveMovieView(), nullptr);
  EXPECT_FALSE(IsMenuItemEnabled(views::kGoToNextFrame));
}

}  // namespace
}  // namespace mosaro::test
