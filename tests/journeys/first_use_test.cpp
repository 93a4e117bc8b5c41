// Libraries that only some work needs are opened by the first such work, not
// at start: a start maps none of FFmpeg's, not Qt Multimedia, libtiff or
// giflib; the first QuickTime movie opened through File > Open opens FFmpeg
// and shows its frames, the first Play Movie with sound opens the sound
// output (and plays to the end: the tests have no sound device), the first
// TIFF opened opens libtiff and the first Save As GIF giflib; the first
// File > Print opens the printing module; without it, Print, Print Preview
// and Print Setup each say why printing is not available and change nothing.

#include <QAbstractButton>
#include <QDialog>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/movie_doc.h"
#include "platform/movie/ffmpeg_library.h"
#include "platform/movie/lazy_library.h"
#include "platform/ui/dialog_builder.h"
#include "tests/journeys/journey.h"
#include "tests/support/temp_files.h"
#include "views/frame_view.h"
#include "views/print_module.h"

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

constexpr CommandId kPlayMovie = 32887, kStopPlayback = 33064, kFileSaveAs = 57604;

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

TEST_F(FirstUse, LibtiffIsOpenedByTheFirstTiffAndGiflibByTheFirstGifNotByTheStart) {
  if (movie::LazyLibrary::Opened("libtiff.so") || movie::LazyLibrary::Opened("libgif.so"))
    GTEST_SKIP() << "an earlier journey of this process opened them";
  EXPECT_FALSE(Mapped("libtiff.so")) << "the start opened libtiff";
  EXPECT_FALSE(Mapped("libgif.so")) << "the start opened giflib";
  const std::string path =
      MakeFile("red.tif", "ffmpeg -v error -f lavfi -i color=c=red:size=64x48 -frames:v 1 -pix_fmt rgb24 {}");
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  ASSERT_NE(OpenThroughFileMenu(path), nullptr);
  EXPECT_TRUE(movie::LazyLibrary::Opened("libtiff.so"));
  EXPECT_TRUE(Mapped("libtiff.so"));
  EXPECT_FALSE(Mapped("libgif.so")) << "opening a TIFF opened giflib";
  const QRgb red = FrameOf(0).pixel(32, 24);
  EXPECT_GT(qRed(red), 230);
  EXPECT_LT(qGreen(red) + qBlue(red), 40);

  // Save As GIF: the still-picture reminder's Save Movie, the "256 Color
  // Output" dialog's OK, then the file.
  const auto press_ok = [](QDialog& dialog) {
    if (auto* ok = qobject_cast<QAbstractButton*>(ui::FindControl(&dialog, 1))) ok->click();
  };
  std::vector<std::string> asked;
  Boxes().file_answers.push_back(FileDialogAnswer{Files() / "red.gif", 0});
  AnswerNextDialog([&](QDialog& reminder) {
    asked.push_back(reminder.windowTitle().toStdString());
    AnswerNextDialog([&](QDialog& colours) {
      asked.push_back(colours.windowTitle().toStdString());
      press_ok(colours);
    });
    press_ok(reminder);
  });
  ASSERT_TRUE(PickMenuItem(kFileSaveAs));
  Settle();
  EXPECT_EQ(asked, (std::vector<std::string>{"Reminder", "256 Color Output"}));
  EXPECT_TRUE(Mapped("libgif.so"));
  const std::vector<QImage> frames = FramesOfFile(Files() / "red.gif", 64, 48);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].pixel(32, 24), red);
}

TEST_F(FirstUse, ThePrintingModuleIsOpenedByTheFirstPrintNotByTheStart) {
  if (Mapped(views::kPrintModuleFile)) GTEST_SKIP() << "an earlier journey of this process printed";
  const std::string path = MakeFile("red.png", "ffmpeg -v error -f lavfi -i color=c=red:size=64x48 -frames:v 1 {}");
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  ASSERT_NE(OpenThroughFileMenu(path), nullptr);
  EXPECT_FALSE(Mapped(views::kPrintModuleFile)) << "the start or opening a movie opened the printing module";
  // Print's dialog cancelled: the printer is made, nothing printed.
  int asked = 0;
  views::PrintServices old = views::SetPrintServices({[&asked](QPrinter&, QWidget*) {
                                                        ++asked;
                                                        return false;
                                                      },
                                                      {}});
  ASSERT_TRUE(PickMenuItem(views::kFilePrint));
  views::SetPrintServices(std::move(old));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(Mapped(views::kPrintModuleFile));
  EXPECT_NE(views::SessionPrinter(), nullptr);
}

TEST_F(FirstUse, WithoutThePrintingModuleEachPrintCommandSaysWhyAndChangesNothing) {
  if (Mapped(views::kPrintModuleFile)) GTEST_SKIP() << "an earlier journey of this process printed";
  const std::string path = MakeFile("red.png", "ffmpeg -v error -f lavfi -i color=c=red:size=64x48 -frames:v 1 {}");
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
  ASSERT_NE(OpenThroughFileMenu(path), nullptr);
  const QImage before = FrameOf(0);
  TempDir no_modules;
  const std::filesystem::path folder = views::SetPrintModuleFolder(no_modules.Path());
  int asked = 0;
  views::PrintServices old = views::SetPrintServices({[&asked](QPrinter&, QWidget*) { return ++asked, false; },
                                                      [&asked](QPrinter&, QWidget*, const auto&) { ++asked; },
                                                      [&asked](QPrinter&, QWidget*) { return ++asked, false; }});
  const std::string says =
      "Printing is not available: " + (no_modules.Path() / views::kPrintModuleFile).string() + " is missing.";
  for (const CommandId command : {views::kFilePrint, views::kFilePrintPreview, views::kFilePrintSetup}) {
    SCOPED_TRACE(command);
    Boxes().shown.clear();
    ASSERT_TRUE(PickMenuItem(command));
    Settle();
    ASSERT_EQ(Boxes().shown.size(), 1u);
    EXPECT_EQ(Boxes().shown[0].text, says);
    EXPECT_EQ(Boxes().shown[0].style, kMbOk | kMbIconExclamation);
  }
  EXPECT_EQ(asked, 0) << "a print dialog was reached without a printer";
  EXPECT_FALSE(Mapped(views::kPrintModuleFile));
  EXPECT_FALSE(ActiveDocument()->IsModified());
  EXPECT_EQ(FrameOf(0), before);

  // The module back where it was: the next Print finds it.
  views::SetPrintModuleFolder(folder);
  Boxes().shown.clear();
  ASSERT_TRUE(PickMenuItem(views::kFilePrint));
  views::SetPrintServices(std::move(old));
  EXPECT_TRUE(Boxes().shown.empty());
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(Mapped(views::kPrintModuleFile));
}

}  // namespace
}  // namespace mosaro::test
