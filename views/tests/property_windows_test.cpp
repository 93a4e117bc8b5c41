// The main frame's Tool Properties and Ink Properties windows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <map>

#include "core/com_object.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/plugins/abi/ink_abi.h"
#include "platform/profile/profile.h"
#include "platform/ui/document.h"
#include "tests/support/recording_app.h"
#include "views/main_frame.h"

namespace mosaro::views {
namespace {

// Tool pages made by number, recording what was asked.
struct Pages {
  Pages() {
    // The callbacks capture this object, so it has to be declared before the frame in a test and
    // thus outlive it. The previous hooks are kept and put back by the destructor, so one test
    // does not affect the next.
    old = SetToolPropertiesHooks({[this](CMainFrame& frame, int page) -> QWidget* {
                                    made.push_back(page);
                                    // Recorded above before the refusal, so a test can tell a page
                                    // that was asked for and refused from one never requested.
                                    if (page == refused) return nullptr;
                                    auto* w = new QWidget(&frame, Qt::Tool);
                                    w->setObjectName(QString::number(page));
                                    w->resize(120, 90);
                                    const QPoint at = frame.GetToolPropertiesPosition();
                                    // A coordinate below -999 marks a position that was never set,
                                    // and the page then goes to a fixed place of its own.
                                    w->move(at.x() < -999 ? QPoint(30, 40) : at);
                                    return w;
                                  },
                                  [this] { return current; }});
  }
  ~Pages() { SetToolPropertiesHooks(old); }
  std::vector<int> made;
  // Page number to refuse; -1 matches none of the pages the tests use.
  int refused = -1;
  // Answer of the second hook, the page of the current tool; 0 means that the tool has none.
  int current = 0;
  ToolPropertiesHooks old;
};

// The frame is built from the profile, so the profile is declared first and destroyed last.
struct Frame {
  Profile profile = Profile::Parse("");
  CMainFrame frame{profile};
  Frame() { frame.Create(); }
};

TEST(ToolProperties, AToolChangeReplacesThePageAtItsPlaceWithoutActivatingIt) {
  Pages pages;
  Frame f;
  // Page 0 stands for no page: with nothing open it succeeds without asking the hook for a window.
  EXPECT_TRUE(f.frame.ShowToolPropertiesPage(0, false));
  EXPECT_EQ(f.frame.GetToolPropertiesWindow(), nullptr);
  EXPECT_TRUE(pages.made.empty());

  ASSERT_TRUE(f.frame.ShowToolPropertiesPage(128, true));
  // A QPointer turns null when its widget is deleted, which is how the test later sees that the
  // old page is gone.
  QPointer<QWidget> first = f.frame.GetToolPropertiesWindow();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  first->move(200, 150);

  // The same page again makes nothing.
  EXPECT_TRUE(f.frame.ShowToolPropertiesPage(128, false));
  EXPECT_EQ(pages.made, std::vector<int>{128});

  // Another page number replaces the window. The place the user moved the first one to, (200,
  // 150), is taken over as the stored position and passed on to the new page.
  ASSERT_TRUE(f.frame.ShowToolPropertiesPage(140, false));
  QApplication::processEvents();
  QWidget* second = f.frame.GetToolPropertiesWindow();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(first) << "the old page goes";
  EXPECT_EQ(f.frame.GetToolPropertiesPage(), 140);
  EXPECT_EQ(f.frame.GetToolPropertiesPosition(), QPoint(200, 150));
  EXPECT_EQ(second->pos(), QPoint(200, 150));
  EXPECT_TRUE(second->isVisible());
  // A change of tool must not take the focus from the movie, so the new page is marked to show
  // without activation.
  EXPECT_TRUE(second->testAttribute(Qt::WA_ShowWithoutActivating));

  // Page 0 closes an open window.
  EXPECT_TRUE(f.frame.ShowToolPropertiesPage(0, false));
  EXPECT_EQ(f.frame.GetToolPropertiesWindow(), nullptr);
}

TEST(ToolProperties, RefusalsLeaveNoWindow) {
  Pages pages;
  Frame f;
  pages.refused = 126;
  EXPECT_FALSE(f.frame.ShowToolPropertiesPage(126, true));
  EXPECT_EQ(f.frame.GetToolPropertiesWindow(), nullptr);
  // The floating selection's page wants a floating layer in the active movie.
  EXPECT_FALSE(f.frame.ShowToolPropertiesPage(193, true));
  // Only 126 reached the hook; 193 was turned down before any page was made, because no movie with
  // a floating layer is active.
  EXPECT_EQ(pages.made, std::vector<int>{126});
  EXPECT_EQ(f.frame.GetToolPropertiesWindow(), nullptr);
}

TEST(ToolProperties, CtrlTOpensTheCurrentToolsPageAndClosesItKeepingItsPlace) {
  Pages pages;
  Frame f;
  // No page for the tool: nothing.
  f.frame.OnCmdMsg(30085, CommandCode::kCommand, nullptr);
  EXPECT_EQ(f.frame.GetToolPropertiesWindow(), nullptr);

  pages.current = 133;
  f.frame.OnCmdMsg(30085, CommandCode::kCommand, nullptr);
  QPointer<QWidget> window = f.frame.GetToolPropertiesWindow();
  ASSERT_TRUE(window);
  // Opened by the user's own command, so the window may take the activation, unlike one that
  // follows a tool change.
  EXPECT_FALSE(window->testAttribute(Qt::WA_ShowWithoutActivating));
  window->move(321, 123);
  // The same command closes the window when it is open, after its position has been read back, so
  // the place survives the window.
  f.frame.OnCmdMsg(30085, CommandCode::kCommand, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(f.frame.GetToolPropertiesWindow(), nullptr);
  EXPECT_FALSE(window);
  EXPECT_EQ(f.frame.GetToolPropertiesPosition(), QPoint(321, 123));
}

// An ink instance whose property page records its calls and shows a window
// through the frame, as the plug-in site does.
class PagedInk final : public CComObject<IInkInstance, IInk, IPluginPropertyPage> {
 public:
  PagedInk(CMainFrame& frame, std::string name, std::vector<std::string>& log)
      : frame_(frame), name_(std::move(name)), log_(log) {}
  HRESULT Apply(IPict*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, IPict*, std::int32_t, std::int32_t,
                IPict*, std::int32_t, std::int32_t, IPict*, std::int32_t, std::int32_t, std::int16_t) override {
    return S_OK;
  }
  HRESULT SetSettings(ISettingsTable*) override { return S_OK; }
  HRESULT Activate() override { return S_OK; }
  HRESULT Deactivate() override { return S_OK; }
  std::int32_t GetInfo(std::int16_t, InkInfo*) override { return 0; }
  const std::string& GetName() override { return name_; }
  IInkInstance* Clone() override { return nullptr; }
  // Logs the activate flag, which is how the tests see whether the frame asked for an active
  // window, and then registers a new tool window with the frame under that same flag.
  HRESULT ShowPage(void* parent, std::int16_t activate) noexcept override {
    log_.push_back("show " + name_ + " " + std::to_string(activate));
    auto* page = new QWidget(static_cast<QWidget*>(parent), Qt::Tool);
    frame_.SetInkPropertiesWindow(page, activate != 0);
    return S_OK;
  }
  // Closing goes through the frame too, so the frame drops its window in the same step that the
  // page is told to close.
  HRESULT ClosePage() noexcept override {
    log_.push_back("close " + name_);
    frame_.CloseInkProperties();
    return S_OK;
  }
  HRESULT RefreshPage() noexcept override {
    log_.push_back("refresh " + name_);
    return S_OK;
  }

 private:
  CMainFrame& frame_;
  std::string name_;
  std::vector<std::string>& log_;
};

TEST(InkProperties, AnotherInkRebuildsTheWindowAtIdleKeepingItsActiveState) {
  Frame f;
  f.frame.show();
  ComPtr<test::RecordingAppHost> host(NewComObject<test::RecordingAppHost>());
  host->settings = ComPtr<ISettingsTable>(CreateSettingsTable());
  // The settings table holds the name of the chosen ink and the host holds the ink itself. The two
  // are set together here and in the loop below so that they agree.
  host->settings->SetValueAndRelease("ink", CreateStringValue("Color Ink"), nullptr);
  std::vector<std::string> log;
  host->current_ink = ComPtr<IInkInstance>(NewComObject<PagedInk>(f.frame, "Color Ink", log));
  f.frame.SetHost(host.get());

  f.frame.OnCmdMsg(30086, CommandCode::kCommand, nullptr);
  ASSERT_NE(f.frame.GetInkPropertiesWindow(), nullptr);
  EXPECT_EQ(f.frame.GetCurrentInkName(), "Color Ink");
  // With the ink unchanged, the idle update only refreshes the page and does not build the window
  // again.
  f.frame.UpdateInkProperties();
  EXPECT_EQ(log, (std::vector<std::string>{"show Color Ink 1", "refresh Color Ink"})) << "opened by the user: active";

  // Goes through Color Ink to Darken Ink with the main frame active, then Darken Ink to Hue Ink
  // with the ink window active. The new window is shown with the state the old one had, 0 and then
  // 1.
  for (const bool active : {false, true}) {
    SCOPED_TRACE(active);
    log.clear();
    QWidget* window = f.frame.GetInkPropertiesWindow();
    if (active) {
      window->activateWindow();
      // Sets the active window within Qt directly, so the result does not hang on the window
      // system granting the request.
      QApplication::setActiveWindow(window);
    } else {
      QApplication::setActiveWindow(&f.frame);
    }
    const std::string next = active ? "Hue Ink" : "Darken Ink";
    // Read before the update, because the update replaces the name with that of the new ink.
    const std::string old = f.frame.GetCurrentInkName();
    host->settings->SetValueAndRelease("ink", CreateStringValue(next), nullptr);
    host->current_ink = ComPtr<IInkInstance>(NewComObject<PagedInk>(f.frame, next, log));
    f.frame.UpdateInkProperties();
    // The order is fixed: the old ink closes its page before the new one shows its own, and the
    // refresh comes last.
    EXPECT_EQ(log, (std::vector<std::string>{"close " + old, "show " + next + " " + (active ? "1" : "0"),
                                             "refresh " + next}));
    EXPECT_EQ(f.frame.GetCurrentInkName(), next);
    ASSERT_NE(f.frame.GetInkPropertiesWindow(), nullptr);
  }

  // Ctrl+P again closes it; idle then leaves it closed.
  log.clear();
  f.frame.OnCmdMsg(30086, CommandCode::kCommand, nullptr);
  f.frame.UpdateInkProperties();
  EXPECT_EQ(f.frame.GetInkPropertiesWindow(), nullptr);
  EXPECT_EQ(log, std::vector<std::string>{"close Hue Ink"});
  // The host is declared after the frame and is released before it, so the frame must stop using
  // the pointer first.
  f.frame.SetHost(nullptr);
}

}  // namespace
}  // namespace mosaro::views
