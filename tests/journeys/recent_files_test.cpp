// The File menu's recently used files: opened movies enter the list, a pick
// opens one again, the list outlives a restart, and a file that is gone
// leaves it; a file name the profile cannot hold stays out of the list and
// costs no other setting; a movie replaced by a FIFO is refused at start,
// not waited for.

#include <sys/stat.h>

#include <filesystem>

#include "app/movie_doc.h"
#include "app/preferences.h"
#include "core/interfaces/settings.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "tests/journeys/journey.h"

namespace mosaro::test {
namespace {

// The list's ids run on from kRecent1, so kRecent2 + 1 is the third entry.
constexpr CommandId kRecent1 = 57616, kRecent2 = 57617, kFileClose = 57602;

class RecentFilesJourney : public Journey {
 protected:
  // The movies made here have no alpha, and opening one would bring the Key Color dialog. Turning
  // it off lets the tests open them, also during a restart, without queuing an answer.
  RecentFilesJourney() {
    App().Preferences().show_key_color_dialog = 0;
    // The same after a restart.
    App().GetProfile().WriteInt(kPreferencesSection, "ShowKeyColorDialog", 0);
    a_ = MakeMovie("a.avi");
    b_ = MakeMovie("b.avi");
  }
  std::string MakeMovie(const std::string& name) {
    return MakeFile(name, "ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=10 -frames:v 3 -c:v rawvideo "
                          "-pix_fmt bgr24 {}");
  }
  // The size is checked first because the subtraction is unsigned and would wrap for a text
  // shorter than the ending.
  static bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
  // A failed ASSERT leaves this function, which also ends the loop if Close cannot be picked while
  // a document is still open.
  void CloseAll() {
    while (ActiveDocument()) ASSERT_TRUE(PickMenuItem(kFileClose));
  }
  std::string a_, b_;
};

TEST_F(RecentFilesJourney, OpenedMoviesComeBackFromTheFileMenu) {
  // An empty list shows one disabled placeholder in the first entry's place.
  EXPECT_EQ(MenuItemText(kRecent1), "Recent File");
  EXPECT_FALSE(IsMenuItemEnabled(kRecent1));

  ASSERT_NE(OpenThroughFileMenu(a_), nullptr);
  ASSERT_NE(OpenThroughFileMenu(b_), nullptr);
  const std::string first = MenuItemText(kRecent1), second = MenuItemText(kRecent2);
  // The newest comes first: b.avi, opened last, is entry 1 and a.avi entry 2.
  EXPECT_TRUE(first.starts_with("&1 ") && EndsWith(first, "b.avi")) << first;
  EXPECT_TRUE(second.starts_with("&2 ") && EndsWith(second, "a.avi")) << second;
  EXPECT_FALSE(IsMenuItemEnabled(kRecent2 + 1));

  CloseAll();
  // Picking entry 2 reopens a.avi and moves it to the front, so the order becomes a.avi, b.avi.
  // The restart below must keep that order.
  ASSERT_TRUE(PickMenuItem(kRecent2));
  ASSERT_NE(ActiveDocument(), nullptr);
  EXPECT_EQ(ActiveDocument()->PathName(), a_);
  EXPECT_TRUE(EndsWith(MenuItemText(kRecent1), "a.avi"));

  CloseAll();
  Restart();
  EXPECT_TRUE(EndsWith(MenuItemText(kRecent1), "a.avi"));
  EXPECT_TRUE(EndsWith(MenuItemText(kRecent2), "b.avi"));
}

TEST_F(RecentFilesJourney, AFileThatIsGoneLeavesTheList) {
  ASSERT_NE(OpenThroughFileMenu(a_), nullptr);
  ASSERT_NE(OpenThroughFileMenu(b_), nullptr);
  CloseAll();
  std::filesystem::remove(b_);
  // Boxes pile up in the list, so the check compares with the count from before the pick.
  const std::size_t boxes = Boxes().shown.size();
  ASSERT_TRUE(PickMenuItem(kRecent1));
  EXPECT_EQ(ActiveDocument(), nullptr);
  EXPECT_GT(Boxes().shown.size(), boxes) << "the failed open says why";
  // With b.avi dropped from entry 1, a.avi moves up and entry 2 is empty again.
  EXPECT_TRUE(EndsWith(MenuItemText(kRecent1), "a.avi"));
  EXPECT_FALSE(IsMenuItemEnabled(kRecent2));
}

TEST_F(RecentFilesJourney, AFileNameWithALineBreakCostsNoOtherSetting) {
  const std::string odd = Files() / "line\nbreak.avi";
  std::filesystem::rename(a_, odd);
  // Makes the next start reopen the movies of the workspace; both are left open for the close to
  // save.
  App().GetProfile().WriteInt(kPreferencesSection, "LoadMovieOnStartup", 1);
  ASSERT_NE(OpenThroughFileMenu(odd), nullptr);
  ASSERT_NE(OpenThroughFileMenu(b_), nullptr);
  // An unrelated setting, changed from the running program, which must come through the same save
  // as the odd file name.
  App().GetEnvironment()->SetValueAndRelease("radiusBorder", CreateShortValue(9), nullptr);
  const std::size_t boxes = Boxes().shown.size();
  Restart();
  EXPECT_EQ(Boxes().shown.size(), boxes) << "the close saved without a complaint";
  EXPECT_EQ(App().GetEnvironment()->Lookup("radiusBorder")->GetShort(), 9);
  EXPECT_TRUE(EndsWith(MenuItemText(kRecent1), "b.avi")) << MenuItemText(kRecent1);
  // The odd name was opened before b.avi and would stand here if it had been kept.
  EXPECT_FALSE(IsMenuItemEnabled(kRecent2));
  ASSERT_NE(ActiveDocument(), nullptr) << "the workspace kept the movie it can hold";
  EXPECT_EQ(ActiveDocument()->PathName(), b_);
}

TEST_F(RecentFilesJourney, APartOfTheCloseSaveThatFailsCostsTheOthersNothing) {
  ASSERT_NE(OpenThroughFileMenu(a_), nullptr);
  // A nested table whose name no profile section can carry: the settings
  // cannot be written.
  CSettingsTablePtr odd(CreateSettingsTable());
  odd->SetValueAndRelease("k", CreateShortValue(1), nullptr);
  App().GetEnvironment()->SetValueAndRelease("a]b", CreateTableValue(odd), nullptr);
  const std::size_t boxes = Boxes().shown.size();
  Restart();
  // Exactly one more box: the settings fail and are reported once, while the recent files, saved
  // at the same close, are still there after the start.
  EXPECT_EQ(Boxes().shown.size(), boxes + 1) << "the failed part is reported";
  EXPECT_TRUE(EndsWith(MenuItemText(kRecent1), "a.avi")) << MenuItemText(kRecent1);
}

TEST_F(RecentFilesJourney, AMovieOfTheWorkspaceReplacedByAFifoIsRefusedAtStart) {
  App().GetProfile().WriteInt(kPreferencesSection, "LoadMovieOnStartup", 1);
  ASSERT_NE(OpenThroughFileMenu(a_), nullptr);
  const std::size_t boxes = Boxes().shown.size();
  // The swap is made between the close, which saves a.avi in the workspace, and the start that
  // reads it back.
  Restart([&] {
    std::filesystem::remove(a_);
    // Opening a FIFO to read normally blocks until something opens it to write. Nothing here does,
    // so a start that simply opened the path would hang.
    ASSERT_EQ(::mkfifo(a_.c_str(), 0600), 0);
  });
  EXPECT_EQ(ActiveDocument(), nullptr);
  EXPECT_GT(Boxes().shown.size(), boxes) << "the failed open says why";
}

}  // namespace
}  // namespace mosaro::test
