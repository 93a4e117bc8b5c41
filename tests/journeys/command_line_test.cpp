// Files named on the command line (as a file manager names them through the
// desktop entry) open as File > Open opens them.

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <filesystem>

#include "app/command_line.h"
#include "app/movie_doc.h"
#include "tests/journeys/journey.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

class CommandLineJourney : public Journey {
 protected:
  // Runs with the journey's folder as the current one, as a shell in it would.
  struct InFolder {
    explicit InFolder(const std::filesystem::path& folder) : previous(std::filesystem::current_path()) {
      std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
  };
};

TEST_F(CommandLineJourney, EachFileOpensInAWindowOfItsOwnAndOneThatCannotIsReported) {
  const std::string first = MakeFile("first.avi", "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10 -frames:v 5 -c:v mjpeg {}");
  MakeFile("second clip.avi", "ffmpeg -v error -f lavfi -i color=c=red:size=96x64:rate=10 -frames:v 3 -c:v mjpeg {}");
  // Neither has alpha, so the Key Color dialog comes up for each, as for File > Open.
  int key_color_dialogs = 0;
  AnswerNextDialog([&](QDialog& dialog) {
    ++key_color_dialogs;
    AnswerNextDialog([&](QDialog& next) {
      ++key_color_dialogs;
      next.accept();
    });
    dialog.accept();
  });
  const CommandLine line = ParseCommandLine({first, "--", "missing.avi", "second clip.avi"});
  int opened = 0;
  {
    InFolder in(Files().Path());
    opened = OpenCommandLineFiles(App(), line.files);
  }
  Settle();
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(key_color_dialogs, 2);
  ASSERT_FALSE(Boxes().shown.empty());
  EXPECT_NE(Boxes().shown.front().text.find("missing.avi"), std::string::npos) << Boxes().shown.front().text;

  const QList<QMdiSubWindow*> windows = MainFrame().Client()->subWindowList();
  ASSERT_EQ(windows.size(), 2);
  struct Expected {
    std::string title;
    QSize size;
    QRgb centre;
  };
  const Expected expected[] = {{"first.avi - frame 1 of 5", {160, 120}, 0},
                               {"second clip.avi - frame 1 of 3", {96, 64}, qRgb(255, 0, 0)}};
  for (int i = 0; i < 2; ++i) {
    MainFrame().Client()->setActiveSubWindow(windows[i]);
    Settle();
    EXPECT_EQ(ActiveTitle(), expected[i].title);
    const QImage frame = FrameOf(0);
    ASSERT_EQ(frame.size(), expected[i].size) << expected[i].title;
    if (expected[i].centre) {
      const QRgb centre = frame.pixel(frame.width() / 2, frame.height() / 2);
      EXPECT_GT(qRed(centre), 230);
      EXPECT_LT(qGreen(centre) + qBlue(centre), 40);
    }
  }
  ASSERT_NE(ActiveDocument(), nullptr);
  EXPECT_FALSE(ActiveDocument()->IsModified());
}

}  // namespace
}  // namespace mosaro::test
