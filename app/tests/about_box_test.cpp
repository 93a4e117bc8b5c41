/*
 * Tests the About box: its still picture or video clip, its sounds, the credits animation and the
 * prize hunt that the animation unlocks. The fixture starts the application and swaps in a sound
 * backend that writes down what would be played, so sounds are checked by sample count. Mouse
 * events are sent straight to the dialog and animation ticks are called by hand, which keeps the
 * schedule independent of real time.
 */
#include "app/about_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <string>
#include <vector>

#include "app/tests/app_fixture.h"
#include "app/tests/movie_helpers.h"
#include "platform/sound/sound.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/window_timers.h"
#include "resources/program_resources.h"
#include "tests/support/temp_files.h"

namespace mosaro::test {
namespace {

// Records the sounds started, by their sample count, and the stops.
class RecordingSound final : public sound::SoundBackend {
 public:
  // A sound of 800 samples is noted as "800", or "loop 800" when looped, the same form that
  // SoundOf builds for the expected value.
  void Start(const sound::PcmSound& s, bool loop) override {
    played.push_back((loop ? "loop " : "") + std::to_string(s.samples.size()));
  }
  void Stop() override { played.push_back("stop"); }
  std::vector<std::string> played;
};

// The sample count a sound resource plays with.
std::string SoundOf(const char* name, bool loop = false) {
  const auto sound = sound::ParseWave(ProgramResources().LoadSound(name));
  // A resource that cannot be parsed counts as 0 samples.
  return (loop ? "loop " : "") + std::to_string(sound ? sound->samples.size() : 0);
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

class AboutBoxTest : public AppTest {
 protected:
  AboutBoxTest() {
    EXPECT_TRUE(Start());
    sound::SetSoundBackend(&sound_);
  }
  // Runs before sound_ is destroyed, so the sound code is not left with a pointer to a dead
  // backend.
  ~AboutBoxTest() override { sound::SetSoundBackend(nullptr); }
  void Show(CAboutDialog& dialog) {
    dialog.show();
    // Lets the pending show and paint events run, so that the picture and the opening sound can be
    // checked straight away.
    QApplication::processEvents();
  }
  void RightDoubleClick(CAboutDialog& dialog, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent click(QEvent::MouseButtonDblClick, at, dialog.mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      modifiers);
    // sendEvent delivers the click before it returns, so the tests can check its effect on the
    // next line.
    QApplication::sendEvent(&dialog, &click);
  }
  QPoint IconCentre(CAboutDialog& dialog) {
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
      // The icon is the control with id -1 and style 3. Without a match the result is the point
      // (0, 0), which would put the click in the corner.
      if (ui::ControlIdOf(w) == -1 && ui::ControlStyleOf(w) == 0x3) return w->geometry().center();
    }
    return {};
  }
  ScopedMovieFactory factory_;
  RecordingSound sound_;
};

TEST_F(AboutBoxTest, WithoutTheClipTheStillPictureAndItsSoundOnce) {
  {
    CAboutDialog dialog(app_);
    Show(dialog);
    EXPECT_FALSE(dialog.HasVideo());
    EXPECT_EQ(app_.GetProfile().GetString("Artwork", "AboutBox"), "about.avi");
    const QRect still = ui::FindControl(&dialog, 218)->geometry();
    const QImage& canvas = CreditsCanvas::Of(&dialog).Backing();
    EXPECT_EQ(canvas.pixelColor(still.center()).alpha(), 255);
    EXPECT_EQ(sound_.played, (std::vector<std::string>{SoundOf("ABOUT.WAV")}));
    // A second round of events must not start the sound again.
    QApplication::processEvents();
    EXPECT_EQ(sound_.played.size(), 1u);
    auto* notices = qobject_cast<QLabel*>(ui::FindControl(&dialog, 1001));
    EXPECT_TRUE(notices->text().startsWith("Mosaro Studio for Linux"));
  }
  CAboutDialog again(app_);
  Show(again);
  EXPECT_EQ(std::count(sound_.played.begin(), sound_.played.end(), SoundOf("ABOUT.WAV")), 2);  // once per box
}

TEST_F(AboutBoxTest, TheClipLoopsInTheVideoArea) {
  TempDir dir;
  ComPtr<IMovieLayer> clip = MakeMovie(16, 12, 0.05, 3);
  ASSERT_EQ(QueryAs<IMovieFile>(clip.get())->SaveAs(dir / "about.avi", kSaveCopy, kAllChannels, nullptr), S_OK);
  // The full path in the profile makes the dialog find this clip, where the test above has just
  // the bare default name.
  app_.GetProfile().WriteString("Artwork", "AboutBox", dir / "about.avi");
  CAboutDialog dialog(app_);
  Show(dialog);
  ASSERT_TRUE(dialog.HasVideo());
  EXPECT_TRUE(dialog.VideoPlaying());
  EXPECT_FALSE(ui::FindControl(&dialog, 218)->isVisible());
  EXPECT_TRUE(sound_.played.empty());
  const QRect area = ui::FindControl(&dialog, 218)->geometry();
  EXPECT_EQ(CreditsCanvas::Of(&dialog).Backing().pixelColor(area.center()).red(), 0);  // frame 0: red 0

  // Ctrl on the icon stops the clip and shows the authors; the animation starts.
  RightDoubleClick(dialog, IconCentre(dialog), Qt::ControlModifier);
  EXPECT_FALSE(dialog.VideoPlaying());
  EXPECT_FALSE(ui::FindControl(&dialog, 1001)->isVisible());
  EXPECT_TRUE(ui::FindControl(&dialog, 196)->isVisible());
  EXPECT_TRUE(CreditsUnlocked());
  // A double click away from the icon, without Ctrl, brings the clip back.
  RightDoubleClick(dialog, QPoint(5, 5));
  EXPECT_TRUE(dialog.VideoPlaying());
}

TEST_F(AboutBoxTest, TheAnimationRunsItsScheduleAndClosingStopsIt) {
  CAboutDialog dialog(app_);
  Show(dialog);
  // Forgets the opening sound, so the comparison below sees just what the click started.
  sound_.played.clear();
  RightDoubleClick(dialog, QPoint(5, 5));
  EXPECT_TRUE(CreditsUnlocked());
  EXPECT_TRUE(ui::HasTimer(&dialog, credits::kAboutTimer));
  EXPECT_EQ(sound_.played, (std::vector<std::string>{SoundOf("TITLE.WAV")}));

  const QRect logo = ui::FindControl(&dialog, 221)->geometry();
  // copy() makes an image of its own, which later drawing on the canvas does not change.
  const QImage before = CreditsCanvas::Of(&dialog).Backing().copy(logo);
  dialog.AnimationTick();  // tick 0: frame 0 of the first clip over the logo
  EXPECT_NE(CreditsCanvas::Of(&dialog).Backing().copy(logo), before);
  // No events are processed between the calls, so the timer adds no ticks and the count stays
  // exact.
  for (int tick = 1; tick <= 60; ++tick) dialog.AnimationTick();
  EXPECT_TRUE(Has(sound_.played, SoundOf("BURN.WAV", true)));
  EXPECT_TRUE(Has(sound_.played, "stop"));
  for (int tick = 61; tick <= 72; ++tick) dialog.AnimationTick();
  EXPECT_TRUE(Has(sound_.played, SoundOf("REPAIR.WAV")));
  // Tick 104 is the last that leaves the timer running; the next call ends the animation.
  for (int tick = 73; tick <= 104; ++tick) dialog.AnimationTick();
  EXPECT_TRUE(ui::HasTimer(&dialog, credits::kAboutTimer));
  dialog.AnimationTick();  // 105: the end
  EXPECT_FALSE(ui::HasTimer(&dialog, credits::kAboutTimer));

  RightDoubleClick(dialog, QPoint(5, 5));  // again from tick 0
  EXPECT_TRUE(ui::HasTimer(&dialog, credits::kAboutTimer));
  sound_.played.clear();
  // Closes the box in mid-animation: the timer must go and the sound must stop, while the unlocked
  // state stays.
  dialog.done(ui::kIdCancelButton);
  EXPECT_FALSE(ui::HasTimer(&dialog, credits::kAboutTimer));
  EXPECT_TRUE(Has(sound_.played, "stop"));
  EXPECT_TRUE(CreditsUnlocked());
}

TEST_F(AboutBoxTest, ThePrizeHuntStartsOnlyOnceUnlocked) {
  ui::Dialog early(ProgramResources().Dialog("263"), nullptr);
  // The unlocked state outlasts a dialog and a fixture, so an earlier test in the same process may
  // have set it. The locked case is therefore checked only when it still holds.
  if (!CreditsUnlocked()) {  // a fresh run: nothing is hidden yet
    StartPrizeHunt(&early);
    EXPECT_EQ(CreditsHuntState(), credits::HuntState::kNever);
    EXPECT_FALSE(ui::HasTimer(&early, credits::kSearchTimer));
    // Stopping a hunt that did not start leaves kNever; kStopped is for one that was searching, as
    // the end of this test shows.
    StopPrizeHunt(&early);
    EXPECT_EQ(CreditsHuntState(), credits::HuntState::kNever);
  }
  {
    // The box is closed again at the end of this block, so the hunt below depends on the kept
    // state and not on an open dialog.
    CAboutDialog about(app_);
    Show(about);
    RightDoubleClick(about, QPoint(5, 5));
  }
  ui::Dialog gradients(ProgramResources().Dialog("263"), nullptr);
  gradients.show();
  QApplication::processEvents();
  StartPrizeHunt(&gradients);
  EXPECT_EQ(CreditsHuntState(), credits::HuntState::kSearching);
  EXPECT_TRUE(ui::HasTimer(&gradients, credits::kSearchTimer));
  StopPrizeHunt(&gradients);
  EXPECT_EQ(CreditsHuntState(), credits::HuntState::kStopped);
  EXPECT_FALSE(ui::HasTimer(&gradients, credits::kSearchTimer));
}

}  // namespace
}  // namespace mosaro::test
