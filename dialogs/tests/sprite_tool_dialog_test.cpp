// "Tool: Sprite": what each control writes, what the page shows of the
// settings and of the sprite file, and how often it opens that file.
#include "dialogs/sprite_tool_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "core/com_object.h"
#include "core/setting_value.h"
#include "dialogs/tests/tool_dialog_fixture.h"
#include "actions/environment_settings.h"
#include "files/movie_file_layer.h"
#include "model/movie_factory.h"
#include "palettes/number_combo.h"
#include "palettes/wisp_slider.h"
#include "platform/profile/profile.h"
#include "platform/ui/dialog_builder.h"
#include "tests/support/temp_files.h"

namespace mosaro::dialogs::test {
namespace {

constexpr int kSprite = 141;

std::string Text(QWidget* dialog, int id) { return ui::ControlText(ui::FindControl(dialog, id)); }

// Gives the window the keyboard focus that typed input needs. It waits for activation and returns
// false if that does not come in time, so callers assert on it before typing.
bool ShowAndActivate(QWidget* w) {
  w->show();
  QApplication::setActiveWindow(w);
  w->activateWindow();
  return QTest::qWaitForWindowActive(w);
}

// The movie-file layer's factory, counting the files opened through it.
class CountingFactory final : public IMovieFileFactory {
 public:
  HRESULT OpenMovieFile(const std::string& path, const std::string& kind, std::uint32_t mode, std::uint16_t channels,
                        IMovieLayer** layer) override {
    // Counted before the call is passed on, so an attempt that fails counts as well.
    ++opened;
    return MovieFileFactory().OpenMovieFile(path, kind, mode, channels, layer);
  }
  HRESULT CreateMovieFile(const std::string& kind, std::uint32_t mode, std::int32_t width, std::int32_t height,
                          double duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                          std::uint8_t alpha, std::int32_t frames, IMovieLayer** layer) override {
    return MovieFileFactory().CreateMovieFile(kind, mode, width, height, duration, red, green, blue, alpha, frames,
                                              layer);
  }
  int opened = 0;
};

// Puts the counting factory in place of the current one and writes a real sprite file for each
// test: ten raw frames of 8 x 8 pixels, made with ffmpeg, which must be installed. The sprite name
// is stored in the settings here, before any test opens the dialog that reads it.
class SpriteDialogTest : public ToolDialogTest {
 protected:
  SpriteDialogTest() : previous_(SetMovieFileFactory(&factory_)) {
    sprite_ = dir_ / "Ten.AVI";
    mosaro::test::RunTool("ffmpeg -v error -f lavfi -i color=c=red:size=8x8:rate=10 -frames:v 10 -c:v rawvideo "
                          "-pix_fmt bgr24 '" + sprite_ + "'");
    host_->settings->SetValueAndRelease("spriteName", CreateStringValue(sprite_), nullptr);
  }
  // Puts the earlier factory back while factory_ still exists, as members are destroyed only after
  // this body has run.
  ~SpriteDialogTest() override { SetMovieFileFactory(previous_); }

  mosaro::test::TempDir dir_;
  std::string sprite_;
  CountingFactory factory_;
  // Declared after factory_ because members are initialised in this order, and the initialiser of
  // this one already hands out the address of factory_.
  IMovieFileFactory* previous_;
};

TEST_F(SpriteDialogTest, TheSampleTimeShowsHundredthsAndStoresMilliseconds) {
  auto* dialog = Open<SpriteToolDialog>(kSprite);
  ASSERT_NE(dialog, nullptr);
  // Position 0 means the title begins with this text; more may follow it.
  EXPECT_EQ(dialog->windowTitle().toStdString().find("Tool: Sprite"), 0u);
  SetShort("spriteSampleTime", 2000);
  dialog->UpdateFromSettings();
  // The field works in units of ten milliseconds: a stored 2000 is shown as 200, and a typed 25 is
  // stored as 250.
  EXPECT_EQ(Text(dialog, 1493), "200");
  ASSERT_TRUE(ShowAndActivate(dialog));
  TypeAndEnter(ui::FindControl(dialog, 1493), "25");
  EXPECT_EQ(actions_, std::vector<std::string>{"1 0 spriteSampleTime=250"});
}

TEST_F(SpriteDialogTest, PercentFieldsStoreOnlyAChangedPercentage) {
  auto* dialog = Open<SpriteToolDialog>(kSprite);
  // Chosen to fall between two percentages. It is shown rounded as 34, so storing 34 back would
  // quietly turn 0.335 into 0.34.
  SetDouble("spriteFullTrailLength", 0.335);
  dialog->UpdateFromSettings();
  dialog->ShowPage(kTimeActionCategoryButton);
  EXPECT_EQ(Text(dialog, 1480), "34");
  ASSERT_TRUE(ShowAndActivate(dialog));
  // Entering the number already shown must leave the finer stored value alone, so no action
  // appears. Only 35 differs from the display and is stored as 0.35.
  TypeAndEnter(ui::FindControl(dialog, 1480), "34");
  EXPECT_TRUE(actions_.empty());
  TypeAndEnter(ui::FindControl(dialog, 1480), "35");
  EXPECT_EQ(actions_, std::vector<std::string>{"1 0 spriteFullTrailLength=0.35"});
}

// Every control gets a dialog of its own, and its single click must record exactly one action with
// one key.
TEST_F(SpriteDialogTest, EachControlWritesItsKeyAndAnUnchangedRadioNothing) {
  struct Case {
    int id;
    std::string action;
  } const cases[] = {
      {1489, "1 0 spriteSampleType=1"},      {1492, "1 0 spriteSampleType=2"},
      {1500, "1 0 spriteLoopType=1"},        {1501, "1 0 spriteLoopType=2"},
      {1502, "1 0 spriteLoopType=3"},        {1507, "1 0 spriteBlueLast=0"},
      {1508, "1 0 spriteUseCurrentInk=1"},   {1478, "1 0 spriteOverTime=0"},
      {1509, "1 0 spriteAdvanceFrames=0"},   {1510, "1 0 spriteAdvance=0"},
      {1482, "1 0 spriteTrailFadeIn=1"},     {1485, "1 0 spriteTrailFadeOut=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto* dialog = Open<SpriteToolDialog>(kSprite);
    // Controls with ids outside 1488 to 1508 are reached on the time and action page, so that page
    // is brought up before the click.
    if (c.id < 1488 || c.id > 1508) dialog->ShowPage(kTimeActionCategoryButton);
    // Cleared after opening and changing the page, so that only what the click itself writes is
    // compared.
    actions_.clear();
    Click(dialog, c.id);
    EXPECT_EQ(actions_, std::vector<std::string>{c.action});
    delete dialog;
  }
  // Loop is already the loop type: clicking it again changes nothing.
  RegisterDefaultSettings(host_->settings.get(), Profile::Parse(""));
  // Opened after the defaults are registered again, because the clicks above may have left another
  // loop type stored.
  auto* dialog = Open<SpriteToolDialog>(kSprite);
  dialog->ShowPage(kTimeActionCategoryButton);
  actions_.clear();
  Click(dialog, 1499);
  EXPECT_TRUE(actions_.empty());
  // This button opens the envelope dialog, which the fixture counts.
  Click(dialog, 1479);
  EXPECT_EQ(envelope_dialogs_, 1);
}

TEST_F(SpriteDialogTest, TheSpriteShowsItsNameItsFramesAndTheFirstFrameWithinThem) {
  auto* dialog = Open<SpriteToolDialog>(kSprite);
  // Only the file name is shown, without its directory and with the case of its extension kept.
  EXPECT_EQ(Text(dialog, 1475), "Ten.AVI");
  EXPECT_EQ(Text(dialog, 1476), "10");
  EXPECT_EQ(Text(dialog, 1497), "1");
  auto* combo = qobject_cast<palettes::NumberCombo*>(ui::FindControl(dialog, 1497));
  ASSERT_NE(combo, nullptr);
  // The highest first frame that can be chosen follows the sprite's own frame count.
  EXPECT_EQ(combo->Maximum(), 10);
  // A stored first frame beyond the end is limited for display: 12 in a sprite of 10 frames shows
  // as 10.
  SetShort("spriteFirstFrame", 12);
  dialog->UpdateFromSettings();
  EXPECT_EQ(Text(dialog, 1497), "10");
  // The file was opened once for all these refreshes.
  EXPECT_EQ(factory_.opened, 1);
  // The dialog's own count and the factory's agree so far. They part below, where a name that
  // fails is counted by the dialog but never reaches the factory.
  EXPECT_EQ(dialog->SpriteOpens(), 1);

  // Another name is opened again; a name that does not open shows 1 of 1.
  host_->settings->SetValueAndRelease("spriteName", CreateStringValue(dir_ / "missing.avi"), nullptr);
  dialog->UpdateFromSettings();
  EXPECT_EQ(Text(dialog, 1475), "missing.avi");
  EXPECT_EQ(Text(dialog, 1476), "1");
  EXPECT_EQ(Text(dialog, 1497), "1");
  // The missing file raises this count to 2, although the factory has still opened only one.
  EXPECT_EQ(dialog->SpriteOpens(), 2);
  // A directory is no sprite file and is never opened.
  host_->settings->SetValueAndRelease("spriteName", CreateStringValue(dir_.Path().string()), nullptr);
  dialog->UpdateFromSettings();
  // A directory falls back to a count of 1, just as the missing file does.
  EXPECT_EQ(Text(dialog, 1476), "1");
  EXPECT_EQ(factory_.opened, 1);
}

TEST_F(SpriteDialogTest, WithoutATabletThePressureControlsAreDisabled) {
  auto* dialog = Open<SpriteToolDialog>(kSprite);
  EXPECT_FALSE(ui::FindControl(dialog, 1496)->isEnabled());
  EXPECT_FALSE(ui::FindControl(dialog, 1495)->isEnabled());
  delete dialog;
  // The flag is changed between two dialogs, so the test relies on it being read when a dialog
  // opens and not on an open one following it.
  tablet_ = true;
  dialog = Open<SpriteToolDialog>(kSprite);
  EXPECT_TRUE(ui::FindControl(dialog, 1496)->isEnabled());
  EXPECT_TRUE(ui::FindControl(dialog, 1495)->isEnabled());
}

}  // namespace
}  // namespace mosaro::dialogs::test
