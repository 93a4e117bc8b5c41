/*
 * Checks that the movie tool bar's buttons show something visible, whichever picture source is
 * present. Pictures come from a theme folder first, then from the program's own folder, and a
 * drawn letter face stands in when both lack one. The two folders are shared state set through
 * free functions, so each test points them where it needs and the fixture puts them back. Bars are
 * filled after the folders are set, and their actions are then compared with what the picture
 * lookup yields.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <algorithm>
#include <QImage>
#include <QTemporaryDir>

#include "platform/ui/command_items.h"
#include "resources/pictures.h"
#include "resources/program_resources.h"
#include "views/tool_bars.h"

namespace mosaro::views {
namespace {

// Whether the pixmap has any pixel that is not fully transparent.
bool HasInk(const QPixmap& pixmap) {
  // The conversion guarantees an alpha channel to read whatever format the pixmap had. A null
  // pixmap gives an image of height 0, so the answer is false.
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) != 0) return true;
    }
  }
  return false;
}

class ToolBarPicturesTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test early, so changed folders don't leak into the next
  // test.
  ~ToolBarPicturesTest() override {
    SetPictureThemeFolder("/usr/share/icons");
    SetOwnPictureFolder(":/mosaro/pictures");
  }
};

TEST_F(ToolBarPicturesTest, EveryMovieButtonHasAThemePictureAtEachSize) {
  SetPictureThemeFolder("/usr/share/icons");
  for (CommandId id : MovieToolBarIds()) {
    if (id == WispToolBar::kSeparator) continue;
    SCOPED_TRACE(id);
    const QIcon icon = CommandPicture(id);
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 24, 32}) EXPECT_TRUE(HasInk(icon.pixmap(size, size))) << size;
  }
  WispToolBar bar("Movie", nullptr, nullptr);
  bar.SetButtons(MovieToolBarIds(), ProgramResources().Strings());
  for (QAction* action : bar.actions()) {
    if (action->isSeparator()) continue;
    // The id is read back from the action, and the ASSERT guards the dereference below.
    const std::optional<CommandId> id = ui::CommandIdOf(action);
    ASSERT_TRUE(id);
    EXPECT_EQ(action->icon().name(), CommandPicture(*id).name()) << *id;
  }
}

// Without the theme the buttons show our own pictures; with neither, each
// keeps a visible letter face and each picture is told once.
TEST_F(ToolBarPicturesTest, WithoutTheThemeOurPicturesAndWithoutThoseLetterFaces) {
  QTemporaryDir empty;
  // The subfolder is not created, so lookups in it find nothing.
  SetPictureThemeFolder(empty.path() + "/none");
  {
    WispToolBar bar("Movie", nullptr, nullptr);
    bar.SetButtons(MovieToolBarIds(), ProgramResources().Strings());
    for (QAction* action : bar.actions()) {
      if (action->isSeparator()) continue;
      const std::optional<CommandId> id = ui::CommandIdOf(action);
      ASSERT_TRUE(id);
      EXPECT_EQ(action->icon().name().toStdString(), FindPictureRow(PictureKind::kButton, static_cast<int>(*id))->own);
    }
  }
  SetOwnPictureFolder(empty.path() + "/none");
  std::vector<std::string> told;
  SetMissingPictureReporter([&told](const std::string& line) { told.push_back(line); });
  WispToolBar bar("Movie", nullptr, nullptr);
  bar.SetButtons(MovieToolBarIds(), ProgramResources().Strings());
  // A second bar asks for the same pictures again. Without the once-only rule the count below
  // would double.
  WispToolBar again("Movie", nullptr, nullptr);
  again.SetButtons(MovieToolBarIds(), ProgramResources().Strings());
  // The reporter holds a reference to the local list, so it is removed before that list goes away.
  SetMissingPictureReporter(nullptr);
  SetOwnPictureFolder(":/mosaro/pictures");
  const auto buttons = std::count_if(MovieToolBarIds().begin(), MovieToolBarIds().end(),
                                     [](CommandId id) { return id != WispToolBar::kSeparator; });
  // Once for each picture, however often it is asked for.
  EXPECT_EQ(static_cast<long>(told.size()), buttons);
  EXPECT_EQ(told.front().rfind("Picture \"edit-cut\" found neither", 0), 0u) << told.front();
  int seen = 0;
  for (QAction* action : bar.actions()) {
    if (action->isSeparator()) continue;
    ++seen;
    EXPECT_TRUE(action->icon().name().isEmpty());
    EXPECT_TRUE(HasInk(action->icon().pixmap(24, 18))) << action->toolTip().toStdString();
  }
  EXPECT_EQ(seen, buttons);
}

}  // namespace
}  // namespace mosaro::views
