// Nothing on screen is lost on the way to the file. A flood fill floats
// until it is rendered: Ctrl+S, Save As, Save All, Ctrl+W and File > Exit
// first ask what becomes of it (Render Object / Delete Object, Cancel ends
// the command), and the saved file holds what was on screen. A movie file
// cut short is not changed by opening it: Exit asks nothing, and a save over
// it warns that the frames that could not be read will be gone (No by
// default). Redo brings back every step undone, objects and texts included,
// without asking again what the user answered before.

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "actions/setting_commands.h"
#include "app/movie_doc.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/edit_engine.h"
#include "dialogs/edit_text_dialog.h"
#include "platform/ui/dialog_builder.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

constexpr CommandId kUndo = 30001, kRedo = 30002, kFileSaveAs = 57604, kFileSaveAll = 33074, kFileExit = 57665;
constexpr int kAutoRender = 339, kRenderObject = 0, kDeleteObject = 1;
constexpr int kWidth = 64, kHeight = 48;
const QRgb kRed = qRgba(255, 0, 0, 255), kBlue = qRgba(0, 0, 255, 255), kGreen = qRgba(0, 255, 0, 255);

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class UnsavedWork : public Journey {
 protected:
  UnsavedWork() { App().Preferences().show_key_color_dialog = 0; }

  // Two frames: a red band on the left half, a blue one on the right.
  CMovieDoc* OpenBands() {
    path_ = MakeFile("bands.avi",
                     "ffmpeg -v error -f lavfi -i \"color=c=white:s=64x48:r=10,format=rgb24,geq=r='if(lt(X,32),255,0)'"
                     ":g=0:b='if(lt(X,32),0,255)'\" -frames:v 2 -c:v rawvideo -pix_fmt bgr24 {}");
    original_ = Bytes(path_);
    return OpenThroughFileMenu(path_);
  }
  // F, then a click on the red band: a green fill of it floats.
  void FillRedBand() {
    ASSERT_EQ(ChangeRealSetting(App().GetHost(), "floodFillSlipTolerance", 0.0), kActionDone);
    ASSERT_EQ(ChangeColor(App().GetHost(), RGBColor(0, 255, 0)), kActionDone);
    PressKey(Qt::Key_F);
    ClickOnView(ActiveView(), {10, 10});
    ASSERT_NE(ActiveDocument()->GetEngine()->GetActiveObject(), nullptr);
  }
  // The pixels of the file's two frames that differ from bands of these
  // colours on the first frame (the fill is on the frame it was made on) and
  // red and blue on the second.
  int WrongFilePixels(const std::string& path, QRgb left, QRgb right) {
    const std::vector<QImage> frames = FramesOfFile(path, kWidth, kHeight);
    if (frames.size() != 2) return -1;
    int wrong = 0;
    for (int f = 0; f < 2; ++f)
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) wrong += frames[f].pixel(x, y) != (x >= 32 ? right : f == 0 ? left : kRed);
    return wrong;
  }
  int AutoRenderPrompts() {
    int n = 0;
    for (const auto& [id, preset] : Boxes().choices_shown) n += id == kAutoRender;
    return n;
  }
  // Runs the exit from the program's main loop; whether the loop ended (a
  // loop still running after 5 s is stopped and answers false).
  bool ExitEndsTheMainLoop() {
    QTimer::singleShot(0, [this] { EXPECT_TRUE(PickMenuItem(kFileExit)); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(99); });
    guard.start(5000);
    return QApplication::exec() == 0;
  }

  std::string path_;
  std::string original_;
};

TEST_F(UnsavedWork, CtrlSOffersTheFloatingFillAndSavesItRendered) {
  CMovieDoc* document = OpenBands();
  ASSERT_NE(document, nullptr);
  FillRedBand();
  EXPECT_EQ(FrameOf(0).pixel(10, 10), kGreen) << "the fill shows";

  // Cancel ends the save: the file and the floating fill stay.
  Boxes().choice_answers.push_back(std::nullopt);
  PressKey(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(AutoRenderPrompts(), 1);
  EXPECT_EQ(Bytes(path_), original_);
  EXPECT_NE(document->GetEngine()->GetActiveObject(), nullptr);
  EXPECT_TRUE(document->IsModified());

  Boxes().choice_answers.push_back(kRenderObject);
  PressKey(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(AutoRenderPrompts(), 2);
  EXPECT_EQ(document->GetEngine()->GetActiveObject(), nullptr);
  EXPECT_FALSE(document->IsModified());
  EXPECT_EQ(WrongFilePixels(path_, kGreen, kBlue), 0);
  EXPECT_TRUE(Boxes().shown.empty());

  // Nothing floats now: the next save asks nothing.
  PressKey(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(AutoRenderPrompts(), 2);
}

TEST_F(UnsavedWork, SaveAsAndSaveAllOfferItToo) {
  CMovieDoc* document = OpenBands();
  ASSERT_NE(document, nullptr);
  FillRedBand();

  // Save As, Delete Object: the copy has the bands as they were.
  const std::string copy = Files() / "copy.avi";
  Boxes().choice_answers.push_back(kDeleteObject);
  Boxes().file_answers.push_back(FileDialogAnswer{copy, 0});
  ASSERT_TRUE(PickMenuItem(kFileSaveAs));
  EXPECT_EQ(AutoRenderPrompts(), 1);
  EXPECT_EQ(document->GetEngine()->GetActiveObject(), nullptr);
  EXPECT_EQ(WrongFilePixels(copy, kRed, kBlue), 0);
  EXPECT_EQ(document->PathName(), copy);

  // Save All, Render Object, then Yes to saving.
  FillRedBand();
  Boxes().choice_answers.push_back(kRenderObject);
  Boxes().Answer(kIdYes);
  ASSERT_TRUE(PickMenuItem(kFileSaveAll));
  EXPECT_EQ(AutoRenderPrompts(), 2);
  ASSERT_EQ(Boxes().shown.size(), 1u);
  EXPECT_EQ(Boxes().shown[0].text, "Save Changes to " + copy + "?");
  EXPECT_EQ(WrongFilePixels(copy, kGreen, kBlue), 0);
  EXPECT_EQ(Bytes(path_), original_);
}

TEST_F(UnsavedWork, CtrlWOffersTheFillBeforeAskingToSave) {
  CMovieDoc* document = OpenBands();
  ASSERT_NE(document, nullptr);
  FillRedBand();

  Boxes().choice_answers.push_back(std::nullopt);
  PressKey(Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(AutoRenderPrompts(), 1);
  EXPECT_TRUE(Boxes().shown.empty()) << "Cancel asks nothing more";
  ASSERT_EQ(ActiveDocument(), document);
  EXPECT_NE(document->GetEngine()->GetActiveObject(), nullptr);

  Boxes().choice_answers.push_back(kRenderObject);
  Boxes().Answer(kIdYes);
  PressKey(Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(AutoRenderPrompts(), 2);
  ASSERT_EQ(Boxes().shown.size(), 1u);
  EXPECT_EQ(Boxes().shown[0].text, "Save Changes to " + path_ + "?");
  EXPECT_TRUE(App().GetOpenDocuments().empty());
  EXPECT_EQ(WrongFilePixels(path_, kGreen, kBlue), 0);
}

TEST_F(UnsavedWork, ExitOffersTheFillAndSavesItRendered) {
  ASSERT_NE(OpenBands(), nullptr);
  FillRedBand();

  Boxes().choice_answers.push_back(std::nullopt);
  ASSERT_TRUE(PickMenuItem(kFileExit));
  EXPECT_EQ(AutoRenderPrompts(), 1);
  EXPECT_TRUE(Boxes().shown.empty()) << "Cancel asks nothing more";
  EXPECT_TRUE(MainFrame().isVisible());
  EXPECT_EQ(MainFrame().Client()->subWindowList().size(), 1);

  Boxes().choice_answers.push_back(kRenderObject);
  Boxes().Answer(kIdYes);
  EXPECT_TRUE(ExitEndsTheMainLoop());
  EXPECT_EQ(AutoRenderPrompts(), 2);
  EXPECT_FALSE(MainFrame().isVisible());
  EXPECT_EQ(WrongFilePixels(path_, kGreen, kBlue), 0);
}

// A file cut short inside its first frame opens with no frames: Exit does not
// offer to write that empty movie over it.
TEST_F(UnsavedWork, AFileCutShortAndUntouchedIsNotOfferedForSavingAtExit) {
  const std::string path =
      MakeFile("cut.avi", "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=15 -frames:v 30 -c:v rawvideo -pix_fmt bgr24 {}");
  std::string bytes = Bytes(path);
  const std::size_t frame1 = bytes.find("00dc", bytes.find("movi"));
  ASSERT_NE(frame1, std::string::npos);
  bytes.resize(frame1 + 100);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  CMovieDoc* document = OpenThroughFileMenu(path);
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(Boxes().shown.size(), 1u);
  EXPECT_EQ(Boxes().shown[0].text, "The movie file " + path + " is cut short: 0 of its 30 frames could be read.");
  EXPECT_FALSE(document->IsModified());
  EXPECT_TRUE(ExitEndsTheMainLoop());
  EXPECT_EQ(Boxes().shown.size(), 1u);
  EXPECT_EQ(Bytes(path), bytes);
}

// Two texts in time mode: the second asks about the first, still floating
// (Delete Object). Undone twice and redone twice, both steps come back as
// they were, and Redo asks nothing: the answer given is the one it takes.
TEST_F(UnsavedWork, RedoBringsBackTextsAndObjectsWithoutAskingAgain) {
  const std::string path = MakeFile("white.avi", "ffmpeg -v error -f lavfi -i color=c=white:size=160x120:rate=10 "
                                                 "-frames:v 2 -c:v rawvideo -pix_fmt bgr24 {}");
  CMovieDoc* document = OpenThroughFileMenu(path);
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(ChangeTimeMode(App().GetHost(), 1), kActionDone);
  const QImage white = FrameOf(0);
  PressKey(Qt::Key_T);
  const auto text = [&](const char* story, QPoint from, QPoint to) {
    AnswerNextDialog([story](QDialog& dialog) {
      auto* edit_text = qobject_cast<dialogs::EditTextDialog*>(&dialog);
      ASSERT_NE(edit_text, nullptr);
      QTest::keyClicks(edit_text->Editor(), story);
      qobject_cast<QPushButton*>(ui::FindControl(&dialog, ui::kIdOkButton))->click();
    });
    DragOnView(ActiveView(), from, to);
    ASSERT_TRUE(DialogWasAnswered());
  };
  text("Hi", {5, 10}, {75, 100});
  const QImage first = FrameOf(0);
  ASSERT_NE(first, white);
  Boxes().choice_answers.push_back(kDeleteObject);
  text("Yo", {85, 10}, {155, 100});
  ASSERT_EQ(AutoRenderPrompts(), 1);
  const QImage second = FrameOf(0);
  ASSERT_NE(second, first);
  for (int x = 0; x < 80; ++x) ASSERT_EQ(second.pixel(x, 50), white.pixel(x, 50)) << "the first text was deleted";

  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(FrameOf(0), first);
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(FrameOf(0), white);

  // Should Redo ask, Cancel would stop it.
  Boxes().choice_answers.assign({std::nullopt, std::nullopt});
  ASSERT_TRUE(PickMenuItem(kRedo));
  EXPECT_EQ(FrameOf(0), first);
  ASSERT_TRUE(PickMenuItem(kRedo));
  EXPECT_EQ(FrameOf(0), second);
  EXPECT_EQ(AutoRenderPrompts(), 1);
  EXPECT_FALSE(IsMenuItemEnabled(kRedo));
  EXPECT_NE(document->GetEngine()->GetActiveObject(), nullptr);
}

}  // namespace
}  // namespace mosaro::test
