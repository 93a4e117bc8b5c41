// Opening a movie through File > Open and stepping through its frames.

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <fstream>
#include <iterator>

#include "actions/action.h"
#include "app/movie_doc.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

// Opens a generated clip or a damaged file through the file menu, then steps, edits and closes it
// while checking frames, titles and the number of open documents. Clip makes its file on the first
// call and afterwards returns the stored path, so a test can call it freely. Tests that open the
// clip queue the Key Color dialog's answer first. RunAction sends an edit through the host's
// Execute, which is what lets App().Undo take it back, and it needs an active document.
class OpenAndStep : public Journey {
 protected:
  // The clip of the ffmpeg test source, made once per journey.
  const std::string& Clip() {
    // An empty path means the clip is not made yet. GoogleTest builds a new fixture for each test,
    // so the path is not shared between tests.
    if (clip_.empty()) {
      clip_ = MakeFile("clip.avi", "ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=15 -frames:v 30 -c:v mjpeg {}");
    }
    return clip_;
  }
  std::string clip_;
  int OpenDocumentCount() { return static_cast<int>(App().GetOpenDocuments().size()); }
  // Runs the action on the active document as its command does.
  void RunAction(std::uint16_t code, const char* key = nullptr, std::int16_t value = 0) {
    ComPtr<ISettingsTable> parameters(CreateSettingsTable());
    // Without a key the table stays empty, which is how action 25 is run below.
    if (key) parameters->SetValueAndRelease(key, CreateShortValue(value), nullptr);
    ComPtr<IAction> action(CreateAction(code, ActiveDocument()->GetInterface(), 0, parameters.get()));
    App().GetHost()->Execute(action.get());
    Settle();
  }
  // Largest difference in any one colour channel; alpha is ignored. Pixels (10, 20, 30) and (12,
  // 15, 30) give 5. The loops follow the size of a, so b must be at least as large.
  static int MaxDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                         std::abs(qBlue(p) - qBlue(q))});
      }
    }
    return most;
  }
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
  // Each step starts where the one before ended, so the order matters. Right from the last frame,
  // 29, wraps to 0, and Left from 0 wraps back to 29.
  const Step steps[] = {{Qt::Key_Right, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_Left, 1}, {Qt::Key_End, 29},
                        {Qt::Key_Right, 0}, {Qt::Key_Left, 29},    {Qt::Key_Home, 0}};
  for (const Step& step : steps) {
    PressKey(step.key);
    EXPECT_EQ(ActiveFrame(), step.frame) << "key " << step.key;
    // The engine's own time has to move along with the view, not just the number the view reports.
    EXPECT_EQ(document->GetEngine()->TimeToFrame(document->GetEngine()->GetCurrentTime()), step.frame);
  }
  ASSERT_TRUE(PickMenuItem(views::kGoToNextFrame));
  EXPECT_EQ(ActiveFrame(), 1);
  // Titles count from 1 while ActiveFrame counts from 0, so frame 1 reads as frame 2.
  EXPECT_EQ(ActiveTitle(), "clip.avi - frame 2 of 30");
  EXPECT_TRUE(Boxes().shown.empty());
}

TEST_F(OpenAndStep, ADamagedFileGivesTheReadersMessageAndNoWindow) {
  const std::string path = Files() / "damaged.avi";
  std::ofstream(path) << "RIFF\x10\0\0\0AVI LIST garbage that is no movie";
  EXPECT_EQ(OpenThroughFileMenu(path), nullptr);
  ASSERT_EQ(Boxes().shown.size(), 1u);
  // The wording is left open; the reader only has to report something.
  EXPECT_FALSE(Boxes().shown.front().text.empty());
  EXPECT_TRUE(MainFrame().Client()->subWindowList().isEmpty());
  EXPECT_EQ(OpenDocumentCount(), 0);
}

TEST_F(OpenAndStep, ClosingTheWindowClosesTheMovie) {
  const std::string log = Files() / "history.log";
  // Opened before the movie, so that the closing is recorded in it.
  App().Executor().HistoryLog().Open(log);
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  ASSERT_NE(OpenThroughFileMenu(Clip()), nullptr);
  EXPECT_EQ(OpenDocumentCount(), 1);
  // A second window of the movie closes alone.
  ASSERT_TRUE(PickMenuItem(57648));
  MainFrame().Client()->activeSubWindow()->close();
  Settle();
  EXPECT_EQ(OpenDocumentCount(), 1);
  // This is the movie's last window, so closing it must close the document too.
  MainFrame().Client()->activeSubWindow()->close();
  Settle();
  EXPECT_EQ(OpenDocumentCount(), 0);
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Closing document " + Clip() + "."), std::string::npos);
  EXPECT_EQ(App().GetActiveMovieView(), nullptr);
  EXPECT_FALSE(IsMenuItemEnabled(views::kGoToNextFrame));
}

TEST_F(OpenAndStep, LengthAndPingPongOnTheClipAreUndoneBackToItsFrames) {
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  CMovieDoc* document = OpenThroughFileMenu(Clip());
  ASSERT_NE(document, nullptr);
  // Copies taken before any edit. They are the reference for the ping-pong frame and for the state
  // after both undos.
  std::vector<QImage> read;
  for (int i = 0; i < 30; ++i) read.push_back(FrameOf(i));
  // The frames as read are the file's, within the decoders' rounding.
  const std::vector<QImage> decoded = FramesOfFile(Clip(), 320, 240);
  ASSERT_EQ(decoded.size(), 30u);
  EXPECT_LE(MaxDifference(read[5], decoded[5]), 12);
  // Moves off the first frame, so the titles below also show that the position survives the edits
  // and undos.
  for (int i = 0; i < 5; ++i) PressKey(Qt::Key_Right);
  ASSERT_EQ(ActiveFrame(), 5);

  RunAction(19, "newCount", 15);
  IEditEngine* engine = document->GetEngine();
  EXPECT_EQ(engine->TimeToFrame(engine->GetMovieLength()), 15);
  // Index 5 still lies within the 15 frames that remain, so the position stays and the title says
  // frame 6.
  EXPECT_EQ(ActiveTitle(), "clip.avi - frame 6 of 15");
  RunAction(25);
  // The 15 frames run forward and then back without repeating either end: 15 + 13 = 28. In the
  // backward half, frame i shows original frame 28 - i, so frame 27 shows frame 1.
  EXPECT_EQ(engine->TimeToFrame(engine->GetMovieLength()), 28);
  EXPECT_TRUE(FrameOf(27) == read[1]);
  EXPECT_TRUE(document->IsModified());

  // One undo for each action, the latest first: 28 frames go back to 15, then to 30.
  App().Undo();
  App().Undo();
  Settle();
  ASSERT_EQ(engine->TimeToFrame(engine->GetMovieLength()), 30);
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(FrameOf(i) == read[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(ActiveTitle(), "clip.avi - frame 6 of 30");
  // Frame 5's cut was answered OK (the first button).
  ASSERT_EQ(Boxes().shown.size(), 1u);
  EXPECT_EQ(Boxes().shown[0].text, "This will cut off frames at the end of the movie.");
}

}  // namespace
}  // namespace mosaro::test
