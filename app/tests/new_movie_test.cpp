/*
 * Tests how the shape of a new movie is chosen: the start values and their limits, the dialogs
 * that edit them, and the functions that ask the user and build the pictures. The dialog tests set
 * fields and read the result through UpdateData, without a modal loop. The application tests run
 * the real modal dialogs and queue the button press beforehand. The start values are shared by the
 * whole process, so tests that change the speed put it back to 15.
 */
#include "app/new_movie.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>
#include <cmath>
#include <limits>

#include "app/dialog_variables.h"
#include "app/tests/app_fixture.h"
#include "app/tests/movie_helpers.h"
#include "model/edit_engine.h"
#include "tests/support/recording_document.h"
#include "platform/ui/dialog_builder.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_files.h"

namespace mosaro {
namespace {

TEST(NewMovieShape, HandEditedStartValuesAreHeldToTheRanges) {
  struct Case {
    NewMovieShape in;
    NewMovieShape out;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Width, height, frames and speed. Zero and negative sizes rise to 1, a width of 40000 falls to
  // 32767, 20000 frames to 10000 and a speed of 250 to 100. NaN, which fails every comparison, has
  // to become 1.0 as well.
  const Case cases[] = {
      {{320, 240, 10, 0.0}, {320, 240, 10, 1.0}},       {{0, -3, 0, 15.0}, {1, 1, 1, 15.0}},
      {{40000, 240, 20000, 250.0}, {32767, 240, 10000, 100.0}}, {{320, 240, 10, nan}, {320, 240, 10, 1.0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ClampNewMovieShape(c.in), c.out) << c.in.speed;
}

TEST(NewMovieShape, TheActiveMovieGivesItsShape) {
  SetNewMovieWidth(320);
  SetNewMovieHeight(240);
  SetNewMovieFrames(10);
  SetNewMovieSpeed(15.0);
  // Without an engine the stored values are used, held to the same limits: the stored speed of 0.0
  // below comes out as 1.0.
  EXPECT_EQ(NewMovieStartShape(nullptr), (NewMovieShape{320, 240, 10, 15.0}));
  SetNewMovieSpeed(0.0);
  EXPECT_EQ(NewMovieStartShape(nullptr).speed, 1.0);
  SetNewMovieSpeed(15.0);

  ComPtr<test::RecordingMovieDocument> document(NewComObject<test::RecordingMovieDocument>("m", "", false));
  ComPtr<test::RecordingAviLayer> layers[3];
  for (auto& layer : layers) layer.Reset(NewComObject<test::RecordingAviLayer>(640, 480, 25, 0.1));
  ComPtr<CEditEngine> engine(CreateEditEngine());
  engine->Attach(document, layers[0], layers[1], layers[2]);
  const NewMovieShape shape = NewMovieStartShape(engine);
  EXPECT_EQ(shape.width, 640);
  EXPECT_EQ(shape.height, 480);
  EXPECT_EQ(shape.frames, 25);
  // Speed is the inverse of the frame duration, so 0.1 s a frame gives 10 frames a second.
  EXPECT_NEAR(shape.speed, 10.0, 1e-9);
}

TEST(NewMovieShape, PresetsAndSoundFrames) {
  EXPECT_EQ(PresetButtonFor(160, 120), 1340);
  EXPECT_EQ(PresetButtonFor(320, 200), 1341);
  EXPECT_EQ(PresetButtonFor(320, 240), 1342);
  EXPECT_EQ(PresetButtonFor(640, 480), 1343);
  EXPECT_EQ(PresetButtonFor(240, 180), 1344);
  // A size that matches no preset gets the button for other sizes.
  EXPECT_EQ(PresetButtonFor(300, 200), 1345);
  EXPECT_EQ(FramesForSound(15.0, 4.0), 60);
  EXPECT_EQ(FramesForSound(7.5, 4.0), 30);
  // 15 frames a second for 0.1 s is 1.5 frames, which becomes 2, so the pictures do not end before
  // the sound.
  EXPECT_EQ(FramesForSound(15.0, 0.1), 2);
}

class NewMovieDialogTest : public ::testing::Test {
 protected:
  void Show(CNewMovieDialog& dialog) {
    dialog.show();
    QApplication::processEvents();
  }
  static QLineEdit* Edit(CNewMovieDialog& d, int id) { return qobject_cast<QLineEdit*>(d.Control(id)); }
  static bool Checked(CNewMovieDialog& d, int id) {
    return qobject_cast<QAbstractButton*>(d.Control(id))->isChecked();
  }
  // Setting the text does not move the focus, so the focus-out event is sent by hand; leaving the
  // field is what makes the dialog choose a preset.
  static void LeaveWith(CNewMovieDialog& d, int id, const char* text) {
    QLineEdit* edit = Edit(d, id);
    edit->setText(text);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
    QApplication::processEvents();
  }

  test::ScriptedUi ui_;
  // Declared after ui_, so it is destroyed first and the scripted interface outlives its use.
  ScopedUi scoped_{&ui_};
};

TEST_F(NewMovieDialogTest, StartsWithTheShapeAndItsPreset) {
  CNewMovieDialog dialog({320, 240, 10, 15.0}, RGBAColor(255, 255, 255, 255));
  Show(dialog);
  EXPECT_EQ(Edit(dialog, 1346)->text(), "320");
  EXPECT_EQ(Edit(dialog, 1347)->text(), "240");
  EXPECT_EQ(Edit(dialog, 1339)->text(), "10");
  EXPECT_EQ(Edit(dialog, 1351)->text().toStdString(), "15.000");
  EXPECT_TRUE(Checked(dialog, 1342));
  EXPECT_TRUE(Checked(dialog, 1349));
  EXPECT_FALSE(Checked(dialog, 1348));
}

TEST_F(NewMovieDialogTest, LeavingASizeFieldChoosesThePreset) {
  CNewMovieDialog dialog({320, 240, 10, 15.0}, RGBAColor(0, 0, 0, 255));
  Show(dialog);
  LeaveWith(dialog, 1346, "240");
  // The preset depends on both fields: 240 x 240 matches none, and only with the height of 180
  // does button 1344 fit.
  LeaveWith(dialog, 1347, "180");
  EXPECT_TRUE(Checked(dialog, 1344));
  LeaveWith(dialog, 1346, "300");
  LeaveWith(dialog, 1347, "200");
  EXPECT_TRUE(Checked(dialog, 1345));
  EXPECT_FALSE(Checked(dialog, 1344));
  // The link works the other way too: a click on a preset fills in both fields.
  qobject_cast<QAbstractButton*>(dialog.Control(1343))->click();
  EXPECT_EQ(Edit(dialog, 1346)->text(), "640");
  EXPECT_EQ(Edit(dialog, 1347)->text(), "480");
}

TEST_F(NewMovieDialogTest, ZeroAlphaUntilAColourIsChosen) {
  // Replaces the colour dialog with a fixed answer, so the test does not wait for a user.
  CNewMovieDialog::SetColorChooser([](RGBColor, QWidget*) { return std::optional<RGBColor>(RGBColor(10, 20, 30)); });
  CNewMovieDialog dialog({320, 240, 10, 15.0}, RGBAColor(200, 100, 50, 0));
  Show(dialog);
  EXPECT_TRUE(Checked(dialog, 1348));
  EXPECT_EQ(dialog.Background(), RGBAColor(200, 100, 50, 0));
  // Choosing a colour also moves the choice from 1348 to 1349, and the background becomes opaque
  // once the data is read.
  qobject_cast<QAbstractButton*>(dialog.Control(1350))->click();
  EXPECT_TRUE(Checked(dialog, 1349));
  ASSERT_TRUE(dialog.UpdateData(true));
  EXPECT_EQ(dialog.Background(), RGBAColor(10, 20, 30, 255));
  // The chooser is static and would stay for later tests, so one that chooses nothing takes its
  // place.
  CNewMovieDialog::SetColorChooser([](RGBColor, QWidget*) { return std::optional<RGBColor>(); });
}

TEST_F(NewMovieDialogTest, OkReadsTheFields) {
  CNewMovieDialog dialog({320, 240, 10, 15.0}, RGBAColor(0, 0, 0, 255));
  Show(dialog);
  Edit(dialog, 1346)->setText("64");
  // An empty field keeps the value the dialog started with, here a height of 240.
  Edit(dialog, 1347)->setText("");
  Edit(dialog, 1339)->setText("25");
  Edit(dialog, 1351)->setText("12.5");
  ASSERT_TRUE(dialog.UpdateData(true));
  EXPECT_EQ(dialog.Shape(), (NewMovieShape{64, 240, 25, 12.5}));
}

TEST_F(NewMovieDialogTest, SoundLengthLinksSpeedAndFrames) {
  CAddVideoToSoundDialog dialog({320, 240, 10, 15.0}, RGBAColor(0, 0, 0, 255), 4.0);
  Show(dialog);
  EXPECT_EQ(dialog.windowTitle(), "Add Video to Sound");
  // The sound's length overrides the 10 frames passed in: 15 frames a second for 4 s make 60.
  EXPECT_EQ(Edit(dialog, 1339)->text(), "60");
  Edit(dialog, 1339)->setText("30");
  // Changing the frames changes the speed at once, without leaving the field: 30 frames over 4 s
  // are 7.5 a second.
  EXPECT_EQ(Edit(dialog, 1351)->text().toStdString(), "7.500");
  ASSERT_TRUE(dialog.UpdateData(true));
  EXPECT_EQ(dialog.Shape().frames, 30);
  EXPECT_NEAR(dialog.Shape().speed, 7.5, 1e-9);
}

}  // namespace
}  // namespace mosaro

namespace mosaro::test {
namespace {

// Presses a button of the next modal dialog once it runs.
void PressInNextDialog(int id) {
  // Must be called before the code that opens the dialog. The queued call runs in that dialog's
  // event loop, when it has become the active modal widget.
  QTimer::singleShot(0, [id] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    auto* button = qobject_cast<QAbstractButton*>(ui::FindControl(dialog, id));
    ASSERT_NE(button, nullptr);
    button->click();
  });
}

class NewMovieAppTest : public AppTest {
 protected:
  NewMovieAppTest() { EXPECT_TRUE(Start()); }
  ScopedMovieFactory factory_;
};

TEST_F(NewMovieAppTest, OkKeepsTheShapeInTheDialogVariablesAndTheProfile) {
  SetNewMovieSpeed(12.5);
  PressInNextDialog(ui::kIdOkButton);
  const std::optional<NewMovieShape> shape = AskNewMovieShape(app_);
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->speed, 12.5);
  // The profile keeps the speed as text with six decimals.
  EXPECT_EQ(app_.GetProfile().GetString(kDialogVariablesSection, "NewMovieSpeed"), "12.500000");
  EXPECT_EQ(app_.GetProfile().GetInt(kDialogVariablesSection, "NewMovieWidth", 0), shape->width);
  PressInNextDialog(ui::kIdCancelButton);
  EXPECT_FALSE(AskNewMovieShape(app_));
  // The next test counts on a speed of 15 for its 60 frames.
  SetNewMovieSpeed(15.0);
}

TEST_F(NewMovieAppTest, ASoundGetsPicturesOfItsLength) {
  TempDir dir;
  const std::string path = dir / "sound.avi";
  // Needs ffmpeg on the machine. It writes four seconds of a sine tone with no video stream.
  RunTool("ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=4 -c:a pcm_s16le -f avi '" + path + "'");
  ComPtr<IMovieLayer> movie;
  ASSERT_EQ(OpenModelMovie(path, "AVIVideo", 0, kAllChannels, movie.Out()), S_OK);
  ASSERT_EQ(movie->HasChannels(kChannelImage), 0);
  PressInNextDialog(ui::kIdCancelButton);
  // After Cancel the function answers false and the movie still has no pictures, so the same movie
  // can serve for the OK case.
  EXPECT_FALSE(AddVideoToSound(app_, movie));
  EXPECT_EQ(movie->HasChannels(kChannelImage), 0);

  PressInNextDialog(ui::kIdOkButton);
  EXPECT_TRUE(AddVideoToSound(app_, movie));
  EXPECT_EQ(movie->HasChannels(kChannelImage), 1);
  // 15 frames a second over 4 s; the sound must still be there beside the new pictures.
  EXPECT_EQ(movie->GetFrameCount(), 60);
  EXPECT_EQ(movie->GetWidth(), GetNewMovieWidth());
  EXPECT_NEAR(movie->GetFrameDuration(), 1.0 / 15, 1e-6);
  EXPECT_EQ(movie->HasChannels(kChannelAudio), 1);
  EXPECT_TRUE(ui_.shown.empty());
}

TEST_F(NewMovieAppTest, AMovieWithPicturesNeedsNone) {
  ComPtr<IMovieLayer> movie = MakeMovie(8, 6, 0.1, 3);
  // No button press is queued, because a movie that has pictures must be accepted without a
  // dialog.
  EXPECT_TRUE(AddVideoToSound(app_, movie));
  EXPECT_EQ(movie->GetFrameCount(), 3);
}

}  // namespace
}  // namespace mosaro::test
