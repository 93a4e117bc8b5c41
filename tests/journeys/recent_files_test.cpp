// The File menu's recently used files: opened movies enter the list, a pick
// opens one again, the list outlives a restart, and a file that is gone
// leaves it.

#include <filesystem>

#include "app/movie_doc.h"
#include "tests/journeys/journey.h"

namespace mosaro::test {
namespace {

constexpr CommandId kRecent1 = 57616, kRecent2 = 57617, kFileClose = 57602;

class RecentFilesJourney : public Journey {
 protected:
  RecentFilesJourney() {
    App().Preferences().show_key_color_dialog = 0;
    a_ = MakeMovie("a.avi");
    b_ = MakeMovie("b.avi");
  }
  std::string MakeMovie(const std::string& name) {
    return MakeFile(name, "ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=10 -frames:v 3 -c:v rawvideo "
                          "-pix_fmt bgr24 {}");
  }
  static bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
  void CloseAll() {
    while (ActiveDocument()) ASSERT_TRUE(PickMenuItem(kFileClose));
  }
  std::string a_, b_;
};

TEST_F(RecentFilesJourney, OpenedMoviesComeBackFromTheFileMenu) {
  EXPECT_EQ(MenuItemText(kRecent1), "Recent File");
  EXPECT_FALSE(IsMenuItemEnabled(kRecent1));

  ASSERT_NE(OpenThroughFileMenu(a_), nullptr);
  ASSERT_NE(OpenThroughFileMenu(b_), nullptr);
  const std::string first = MenuItemText(kRecent1), second = MenuItemText(kRecent2);
  EXPECT_TRUE(first.starts_with("&1 ") && EndsWith(first, "b.avi")) << first;
  EXPECT_TRUE(second.starts_with("&2 ") && EndsWith(second, "a.avi")) << second;
  EXPECT_FALSE(IsMenuItemEnabled(kRecent2 + 1));

  CloseAll();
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
  const std::size_t boxes = Boxes().shown.size();
  ASSERT_TRUE(PickMenuItem(kRecent1));
  EXPECT_EQ(ActiveDocument(), nullptr);
  EXPECT_GT(Boxes().shown.size(), boxes) << "the failed open says why";
  EXPECT_TRUE(EndsWith(MenuItemText(kRecent1), "a.avi"));
  EXPECT_FALSE(IsMenuItemEnabled(kRecent2));
}

}  // namespace
}  // namespace mosaro::test
