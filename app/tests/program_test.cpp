// The program's own start-up and shut-down on its real frame and splash
// window, over a fresh profile folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "core/interfaces/ink.h"

#include "app/app_frame.h"
#include "app/tests/app_fixture.h"
#include "platform/ui/document.h"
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
  environment_.program_path = std::filesystem::path(MOSARO_BINARY_DIR) / "app" / "mosaro";
  environment_.create_main_frame = [this] { return std::make_unique<CAppFrame>(app_); };
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ui_.shown.empty());
  EXPECT_FALSE(splash->IsOpen());
  ASSERT_NE(app_.GetMainFrame()->Window(), nullptr);
  EXPECT_TRUE(app_.GetMainFrame()->Window()->isVisible());
  EXPECT_EQ(app_.Templates().front()->MainFrame(), app_.GetMainFrame()->Window());
  // The inks built beside the program are registered.
  IInkRegistry* inks = app_.GetHost()->GetInkRegistry();
  ASSERT_NE(inks, nullptr);
  EXPECT_NE(inks->FindInk("Color Ink"), nullptr);
  EXPECT_NE(inks->FindInk("Sharpen Ink"), nullptr);

  app_.OnIdle(0, nullptr);
  EXPECT_FALSE(app_.RefreshFlag());
  // Closing the main window ends the main loop.
  QTimer::singleShot(0, app_.GetMainFrame()->Window(), &QWidget::close);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_EQ(app_.ExitInstance(), 0);
  EXPECT_EQ(app_.GetEnvironment(), nullptr);
  // The main window's layout went to the profile file as it closed.
  const Profile saved = Profile::Load(app_.ProfilePath());
  EXPECT_FALSE(saved.GetString("Window", "Main Frame Position").empty());
  EXPECT_FALSE(saved.GetString("Window", "Previous Screen Width").empty());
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
