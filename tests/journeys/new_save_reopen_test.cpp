// File > New, File > Save As and reopening the saved movie; Create Cropped
// and Create Resized; the About box.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <filesystem>

#include "app/about_box.h"
#include "app/movie_doc.h"
#include "app/new_movie.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/window_timers.h"
#include "tests/journeys/journey.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

// Drives the running editor through menu commands and checks what they leave behind: documents,
// titles, frames, files and message boxes. A test queues its answers before the pick that needs
// them, dialogs through AnswerNextDialog and file requests through file_answers, then reads the
// recorded requests and boxes. Tests that need a plain one-colour movie start with NewMovie. Its
// frames are all alike, so one pixel or one reference frame is enough to judge a save, a crop or a
// resize.
constexpr CommandId kFileNew = 57600, kFileSaveAs = 57604, kFileSave = 57603, kCreateCropped = 30105,
                    kCreateResized = 33063, kAbout = 57664;

// A missing control, or one that is not a button, is passed over silently, so a wrong id shows up
// only in the test's later expectations.
void Press(QDialog& dialog, int id) {
  if (auto* button = qobject_cast<QAbstractButton*>(ui::FindControl(&dialog, id))) button->click();
}
// The text is set directly rather than typed, so Qt emits textChanged but not textEdited. A
// missing field is skipped as in Press.
void SetField(QDialog& dialog, int id, const char* text) {
  if (auto* edit = qobject_cast<QLineEdit*>(ui::FindControl(&dialog, id))) edit->setText(text);
}

class NewSaveReopen : public Journey {
 protected:
  // File > New with the dialog's own start values and a chosen colour.
  CMovieDoc* NewMovie(RGBColor colour) {
    // The colour is captured by value because the chooser runs later, from inside the dialog.
    CNewMovieDialog::SetColorChooser([colour](RGBColor, QWidget*) { return std::optional<RGBColor>(colour); });
    AnswerNextDialog([](QDialog& dialog) {
      Press(dialog, 1350);  // "Color &Values..."
      Press(dialog, 1);
    });
    // EXPECT is used because this function returns a value; the ASSERT macros need a void
    // function.
    EXPECT_TRUE(PickMenuItem(kFileNew));
    Settle();
    // The chooser is set on the class, not on one dialog, so it would otherwise still answer for
    // dialogs opened later.
    CNewMovieDialog::SetColorChooser({});
    return ActiveDocument();
  }
};

TEST_F(NewSaveReopen, ANewMovieSavedAsAviReopensTheSame) {
  CMovieDoc* document = NewMovie(RGBColor(10, 120, 200));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(ActiveTitle(), "Untitled - frame 1 of 10");
  IEditEngine* engine = document->GetEngine();
  EXPECT_EQ(engine->GetFrameWidth(), 320);
  EXPECT_EQ(engine->GetFrameHeight(), 240);
  // The movie's end maps to the index just past the last frame, which is the frame count: ten
  // frames of 1/15 s have indexes 0 to 9, and the end gives 10.
  EXPECT_EQ(engine->TimeToFrame(engine->GetMovieLength()), 10);
  const double duration = engine->GetFrameDuration();
  EXPECT_NEAR(duration, 1.0 / 15, 1e-6);
  const QImage frame = FrameOf(3);
  ASSERT_FALSE(frame.isNull());
  EXPECT_EQ(frame.pixelColor(5, 5), QColor(10, 120, 200));

  const std::string path = Files() / "t.avi";
  Boxes().file_answers.push_back(FileDialogAnswer{path, 0});
  // Read before the save, so the expected initial path cannot be affected by anything the save
  // changes.
  const std::string start = App().StartFolder();
  ASSERT_TRUE(PickMenuItem(kFileSaveAs));
  ASSERT_FALSE(Boxes().file_requests.empty());
  EXPECT_EQ(Boxes().file_requests.back().initial_path, start + "/Untitled.avi");
  EXPECT_EQ(Boxes().file_requests.back().filters.front().first, "Windows AVI (.avi)");
  EXPECT_EQ(document->PathName(), path);
  EXPECT_FALSE(document->IsModified());
  EXPECT_EQ(ActiveTitle(), "t.avi - frame 1 of 10");

  // The first movie has to be gone before the reopening, so that the frames compared below come
  // from the file. From here on only the copied duration and frame are used, not the old document
  // or its engine.
  MainFrame().Client()->activeSubWindow()->close();
  Settle();
  ASSERT_TRUE(App().GetOpenDocuments().empty());
  AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });  // the Key Color dialog, when it comes
  CMovieDoc* reopened = OpenThroughFileMenu(path);
  ASSERT_NE(reopened, nullptr);
  IEditEngine* again = reopened->GetEngine();
  EXPECT_EQ(again->GetFrameWidth(), 320);
  EXPECT_EQ(again->GetFrameHeight(), 240);
  EXPECT_EQ(again->TimeToFrame(again->GetMovieLength()), 10);
  EXPECT_NEAR(again->GetFrameDuration(), duration, 1e-6);
  // First, inner and last frame of the ten. QImage compares exactly, so the saved file may not
  // shift the colour at all.
  for (int i : {0, 3, 9}) EXPECT_EQ(FrameOf(i), frame) << i;
  EXPECT_TRUE(Boxes().shown.empty());
}

TEST_F(NewSaveReopen, CroppedAndResizedOpenAsNewMovies) {
  ASSERT_NE(NewMovie(RGBColor(200, 40, 40)), nullptr);
  AnswerNextDialog([](QDialog& dialog) {
    SetField(dialog, 1332, "300");
    SetField(dialog, 1334, "100");
    Press(dialog, 1);
  });
  ASSERT_TRUE(PickMenuItem(kCreateCropped));
  Settle();
  CMovieDoc* cropped = ActiveDocument();
  ASSERT_NE(cropped, nullptr);
  EXPECT_EQ(cropped->Title(), "Cropped1");
  EXPECT_TRUE(cropped->IsModified());
  // The width is what remains of 320 after the 300 entered in field 1332.
  EXPECT_EQ(cropped->GetEngine()->GetFrameWidth(), 20);
  EXPECT_EQ(FrameOf(0).pixelColor(3, 3), QColor(200, 40, 40));
  // Closing it asks about it by its title (it has no file yet).
  Boxes().Answer(kIdCancel);
  // The Cancel answer queued above must keep the movie open and active, because the resize below
  // works on it.
  PressKey(Qt::Key_W, Qt::ControlModifier);
  ASSERT_FALSE(Boxes().shown.empty());
  EXPECT_EQ(Boxes().shown.back().text, "Save Changes to Cropped1?");
  EXPECT_EQ(ActiveDocument(), cropped);

  AnswerNextDialog([](QDialog& dialog) {
    SetField(dialog, 1380, "40");
    SetField(dialog, 1381, "30");
    Press(dialog, 1);
  });
  ASSERT_TRUE(PickMenuItem(kCreateResized));
  Settle();
  CMovieDoc* resized = ActiveDocument();
  ASSERT_NE(resized, nullptr);
  EXPECT_EQ(resized->Title(), "Resized1");
  EXPECT_EQ(resized->GetEngine()->GetFrameWidth(), 40);
  EXPECT_EQ(resized->GetEngine()->GetFrameHeight(), 30);
  // The new movie, the cropped one and the resized one: both commands leave their source open.
  EXPECT_EQ(App().GetOpenDocuments().size(), 3u);
}

TEST_F(NewSaveReopen, SaveWritesBackToTheFileItCameFrom) {
  ASSERT_NE(NewMovie(RGBColor(0, 0, 0)), nullptr);
  const std::string path = Files() / "back.avi";
  Boxes().file_answers.push_back(FileDialogAnswer{path, 0});
  ASSERT_TRUE(PickMenuItem(kFileSave));  // never saved: File > Save asks for a name
  EXPECT_EQ(ActiveDocument()->PathName(), path);
  // Counted after the first save, so an unchanged number shows that the second save asked for no
  // name.
  const std::size_t asked = Boxes().file_requests.size();
  // The first save could already have left the flag clear. Setting it makes the last expectation
  // depend on the second save.
  ActiveDocument()->SetModifiedFlag(true);
  ASSERT_TRUE(PickMenuItem(kFileSave));
  EXPECT_EQ(Boxes().file_requests.size(), asked);
  EXPECT_FALSE(ActiveDocument()->IsModified());
}

TEST_F(NewSaveReopen, AMaskFileNeedsAMaskAndAFlcIsWrittenThroughItsColours) {
  CMovieDoc* document = NewMovie(RGBColor(1, 2, 3));
  ASSERT_NE(document, nullptr);
  Boxes().file_answers.push_back(FileDialogAnswer{Files() / "mask.msk", 13});
  ASSERT_TRUE(PickMenuItem(kFileSaveAs));
  ASSERT_EQ(Boxes().shown.size(), 1u);
  EXPECT_EQ(Boxes().shown.back().text, "A mask has not been defined for this movie.");
  EXPECT_FALSE(std::filesystem::exists(Files() / "mask.msk"));
  // The refused save must not give the movie a name, since the next part relies on it still being
  // unsaved.
  EXPECT_TRUE(document->PathName().empty());

  // "256 Color Output" asks how to reduce the colours; the never-saved movie
  // takes the name.
  AnswerNextDialog([](QDialog& dialog) { Press(dialog, 1); });
  Boxes().file_answers.push_back(FileDialogAnswer{Files() / "x.flc", 1});
  ASSERT_TRUE(PickMenuItem(kFileSaveAs));
  EXPECT_TRUE(DialogWasAnswered());
  EXPECT_TRUE(std::filesystem::exists(Files() / "x.flc"));
  EXPECT_EQ(document->PathName(), Files() / "x.flc");
}

TEST_F(NewSaveReopen, ASoundFileGetsPicturesOfItsLength) {
  const std::string sound =
      MakeFile("sound.avi", "ffmpeg -v error -f lavfi -i sine=frequency=440:duration=4 -c:a pcm_s16le -f avi {}");
  AnswerNextDialog([](QDialog& dialog) {
    // Expectations in here run only if the dialog appears, which is why DialogWasAnswered is
    // checked afterwards.
    EXPECT_EQ(dialog.windowTitle(), "Add Video to Sound");
    Press(dialog, 1);
  });
  CMovieDoc* document = OpenThroughFileMenu(sound);
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(DialogWasAnswered());
  // Four seconds of sound at 15 frames a second make 60 frames.
  EXPECT_EQ(document->GetEngine()->TimeToFrame(document->GetEngine()->GetMovieLength()), 60);
  // Modified straight after opening, because the added pictures are not in the sound file.
  EXPECT_TRUE(document->IsModified());
}

TEST_F(NewSaveReopen, TheAboutBoxAndItsCredits) {
  AnswerNextDialog([](QDialog& dialog) {
    QWidget* target = &dialog;
    QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(10, 10), QPointF(10, 10), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack and its effects can be checked on the next lines. The timer has to be checked
    // here, while the dialog still exists.
    QApplication::sendEvent(target, &press);
    EXPECT_TRUE(CreditsUnlocked());
    EXPECT_TRUE(ui::HasTimer(&dialog, credits::kAboutTimer));
    Press(dialog, 1);
  });
  ASSERT_TRUE(PickMenuItem(kAbout));
  EXPECT_TRUE(DialogWasAnswered());
  // The unlocked state must outlast the dialog that set it.
  EXPECT_TRUE(CreditsUnlocked());
}

}  // namespace
}  // namespace mosaro::test
