// The program's own start-up and shut-down on its real frame and splash
// window, over a fresh profile folder.

#include <gtest/gtest.h>

#include <QApplication>

#include "app/app_frame.h"
#include "app/tests/app_fixture.h"
#include "platform/ui/frames.h"
#include "platform/ui/splash_window.h"

namespace mosaro::test {
namespace {

class ProgramTest : public AppTest {};

TEST_F(ProgramTest, StartsOnTheRealFrameAndShutsDownCleanly) {
  ComPtr<ui::SplashWindow> splash(NewComObject<ui::SplashWindow>("Mosaro Studio"));
  EXPECT_TRUE(splash->IsOpen());
  environment_.splash = splash.get();
  environment_.memory = ReadMemoryFigures();
  environment_.create_main_frame = [] { return std::make_unique<CAppFrame>(); };
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ui_.shown.empty());
  EXPECT_FALSE(splash->IsOpen());
  ASSERT_NE(app_.GetMainFrame()->Window(), nullptr);
  EXPECT_TRUE(app_.GetMainFrame()->Window()->isVisible());
  EXPECT_EQ(app_.Templates().front()->MainFrame(), app_.GetMainFrame()->Window());
  QApplication::processEvents();
  app_.OnIdle(0, nullptr);
  EXPECT_FALSE(app_.RefreshFlag());
  EXPECT_EQ(app_.ExitInstance(), 0);
  EXPECT_EQ(app_.GetEnvironment(), nullptr);
}

TEST(SplashWindowTest, ShowsEachStatusAndClosesOnce) {
  ComPtr<ui::SplashWindow> splash(NewComObject<ui::SplashWindow>("Mosaro Studio"));
  splash->ShowSplashStatus("Initializing...");
  EXPECT_EQ(splash->StatusText(), "Initializing...");
  splash->ShowSplashStatus("");
  EXPECT_EQ(splash->StatusText(), "");
  splash->CloseSplash();
  EXPECT_FALSE(splash->IsOpen());
  splash->ShowSplashStatus("Registering inks...");
  splash->CloseSplash();
  EXPECT_EQ(splash->StatusText(), "");
}

}  // namespace
}  // namespace mosaro::test
