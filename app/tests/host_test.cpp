#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "actions/action.h"
#include "actions/undo_step.h"
#include "app/tests/app_fixture.h"
#include "core/interfaces/undo_item.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_shaper.h"
#include "tests/support/recording_view_site.h"

namespace mosaro::test {
namespace {

// Each new value is handed over together with its reference, as SetValueAndRelease takes that
// over, so nothing is left to release here.
ComPtr<ISettingsTable> TableOf(std::initializer_list<std::pair<const char*, std::int16_t>> entries) {
  ComPtr<ISettingsTable> table(CreateSettingsTable());
  for (const auto& [key, value] : entries) table->SetValueAndRelease(key, CreateShortValue(value), nullptr);
  return table;
}

// Returns -1 for a missing key, so tests must not store -1 as a real value. The value passed in
// has to exist and hold a table, since neither is checked.
std::int16_t ShortIn(ISettingValue* table_value, const char* key) {
  ISettingValue* entry = table_value->GetTable()->Lookup(key);
  return entry ? entry->GetShort() : -1;
}

class HostTest : public AppTest {
 protected:
  HostTest() {
    // The factory is added before Start, so the tool is known when the application comes up. Its
    // name matches the "shaper" setting below. The cast goes through IShaperInfo to settle which
    // IUnknown base is handed out.
    environment_.shaper_factories.push_back(
        [] { return static_cast<IUnknown*>(static_cast<IShaperInfo*>(NewComObject<RecordingShaper>("Rectangle"))); });
    EXPECT_TRUE(Start());
    env_ = app_.GetEnvironment();
    env_->SetValueAndRelease("ink", CreateStringValue("Color Ink"), nullptr);
    env_->SetValueAndRelease("shaper", CreateStringValue("Rectangle"), nullptr);
    env_->SetValueAndRelease("testColor", CreateShortValue(1), nullptr);
    // The global table has one entry per ink name. With "Color Ink" as the current ink, a look-up
    // of "inkSettings" finds intensity 5; the "Hue Ink" entry is there to show that other inks are
    // left alone.
    ISettingsTable* inks = app_.GetHost()->GetNestedGlobalTable("inkSettings");
    inks->SetValueAndRelease("Color Ink", CreateTableValue(TableOf({{"intensity", 5}}).get()), nullptr);
    inks->SetValueAndRelease("Hue Ink", CreateTableValue(TableOf({{"intensity", 2}}).get()), nullptr);
  }

  // Makes a view active whose document's engine has an active object with
  // these settings.
  void ActivateObject(ComPtr<ISettingsTable> settings) {
    // The object is switched on and given its settings before the view becomes active, so they are
    // complete when the application first looks at them.
    document_->engine->SetActiveObject(true);
    document_->engine->active_object->settings = std::move(settings);
    app_.SetActiveMovieView(view_.get());
  }

  // Sends the parameters as action 1. A null recorder runs the action without collecting undo
  // items.
  ActionStatus Run(ISettingsTable* parameters, IUndoStep* recorder) {
    ComPtr<IAction> action(CreateAction(1, nullptr, 0, parameters));
    return app_.GetActionHandler()->ExecuteAction(action.get(), recorder, nullptr);
  }

  ISettingsTable* env_ = nullptr;
  // The view is built from the document, so the document has to be declared first.
  ComPtr<RecordingMovieDocument> document_{NewComObject<RecordingMovieDocument>("a.avi")};
  ComPtr<RecordingViewSite> view_{NewComObject<RecordingViewSite>(document_.get())};
};

// An object's value replaces the environment's, as testColor goes from 1 to 9, but an object
// cannot introduce a setting: objectOnly stays null because the environment does not have it. If
// the object says nothing about inkSettings, the current ink's entry is used.
TEST_F(HostTest, SettingLookUpTable) {
  IAppHost* host = app_.GetHost();
  struct Case {
    const char* name;
    bool active_object;
    std::int16_t expected;  // the short, or a table's "intensity" / "x"; -1 for null
  };
  const Case cases[] = {
      {"testColor", false, 1},   {"testColor", true, 9},         {"inkSettings", false, 5},
      {"inkSettings", true, 5},  {"brushSettings", false, -1},   {"brushSettings", true, 3},
      {"objectOnly", true, -1},  {"missing", false, -1},
  };
  ComPtr<ISettingsTable> object_settings(TableOf({{"testColor", 9}, {"objectOnly", 4}}));
  object_settings->SetValueAndRelease("brushSettings", CreateTableValue(TableOf({{"x", 3}}).get()), nullptr);
  for (const Case& c : cases) {
    if (c.active_object) {
      // ActivateObject moves its argument away, so it gets a clone and the original remains for
      // the later cases.
      ActivateObject(object_settings.Clone());
    } else {
      app_.SetActiveMovieView(nullptr);
    }
    ComPtr<ISettingValue> value(host->GetSettingValue(c.name));
    const std::string name = c.name;
    // This case needs its own branch: its -1 does not stand for null, as brushSettings without an
    // object gives a table with no entries.
    if (name == "brushSettings" && !c.active_object) {
      ASSERT_TRUE(value) << c.name;
      EXPECT_EQ(value->GetTable()->GetCount(), 0) << "a new empty table";
    } else if (c.expected < 0) {
      EXPECT_FALSE(value) << c.name;
    } else if (value->GetType() == SettingType::kTable) {
      EXPECT_EQ(ShortIn(value.get(), name == "inkSettings" ? "intensity" : "x"), c.expected) << c.name;
    } else {
      EXPECT_EQ(value->GetShort(), c.expected) << c.name << " " << c.active_object;
    }
  }
}

// The same setting is read before and after an object becomes active, giving 1 and then 9. The
// object has no ink settings, so those still come from the current ink.
TEST_F(HostTest, TheCurrentToolsValueOfASetting) {
  ComPtr<ISettingValue> plain(app_.GetCurrentSettingValue("testColor", 0.0));
  EXPECT_EQ(plain->GetShort(), 1);
  ActivateObject(TableOf({{"testColor", 9}}));
  ComPtr<ISettingValue> object(app_.GetCurrentSettingValue("testColor", 0.0));
  EXPECT_EQ(object->GetShort(), 9);
  ComPtr<ISettingValue> ink(app_.GetCurrentSettingValue("inkSettings", 0.0));
  EXPECT_EQ(ShortIn(ink.get(), "intensity"), 5);
  EXPECT_FALSE(app_.GetCurrentSettingValue("missing", 0.0));
}

// Changing a returned table must leave the host's own one alone, so the intensity stays 5 after 99
// is written to the copy. GetSettingObject gives the stored value itself, which is why it serves
// for the comparison. Even the empty brush table is made anew for each call.
TEST_F(HostTest, ALookUpHandsBackACopy) {
  IAppHost* host = app_.GetHost();
  ComPtr<ISettingValue> ink(host->GetSettingValue("inkSettings"));
  ink->GetTable()->SetValueAndRelease("intensity", CreateShortValue(99), nullptr);
  EXPECT_EQ(ShortIn(host->GetSettingObject("inkSettings"), "intensity"), 5);
  ComPtr<ISettingValue> color(host->GetSettingValue("testColor"));
  EXPECT_NE(color.get(), host->GetSettingObject("testColor"));
  ComPtr<ISettingValue> first(host->GetSettingValue("brushSettings"));
  ComPtr<ISettingValue> second(host->GetSettingValue("brushSettings"));
  EXPECT_NE(first->GetTable(), second->GetTable());
}

// The built table follows the single look-ups: the object's colour wins, the ink comes from the
// current ink, and the brush entry is present but empty. A key that is found nowhere gets no
// entry.
TEST_F(HostTest, InkAndBrushSettingsOfTheBuiltTable) {
  ComPtr<IStringList> keys(CreateStringList());
  for (const char* key : {"testColor", "inkSettings", "brushSettings", "missing"}) keys->Add(key);
  ActivateObject(TableOf({{"testColor", 9}}));
  ComPtr<ISettingsTable> table(app_.GetHost()->BuildInkBrushSettings(keys.get()));
  EXPECT_EQ(table->Lookup("testColor")->GetShort(), 9);
  EXPECT_EQ(ShortIn(table->Lookup("inkSettings"), "intensity"), 5);
  EXPECT_EQ(table->Lookup("brushSettings")->GetTable()->GetCount(), 0);
  EXPECT_FALSE(table->Lookup("missing"));
}

TEST_F(HostTest, TheOverrideTableGoesWithTheActiveObject) {
  ActivateObject(TableOf({{"testColor", 9}}));
  ASSERT_NE(app_.GetOverrideTable(), nullptr);
  document_->engine->SetActiveObject(false);
  // The override table is brought up to date by this refresh after the object has gone. From then
  // on a look-up gives the environment's 1 again.
  app_.RefreshAfterAction();
  EXPECT_EQ(app_.GetOverrideTable(), nullptr);
  ComPtr<ISettingValue> color(app_.GetHost()->GetSettingValue("testColor"));
  EXPECT_EQ(color->GetShort(), 1);
}

// When inkSettings is the only parameter, it is taken as the settings of the current ink. Only the
// "Color Ink" entry goes from 5 to 7, and the "Hue Ink" entry keeps its 2.
TEST_F(HostTest, InkSettingsAloneReplaceTheCurrentInksEntryAndUndo) {
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("inkSettings", CreateTableValue(TableOf({{"intensity", 7}}).get()), nullptr);
  CUndoStepPtr step(CreateUndoStep());
  ASSERT_EQ(Run(parameters.get(), step.get()), kActionDone);

  ISettingsTable* inks = app_.GetHost()->GetNestedGlobalTable("inkSettings");
  EXPECT_EQ(ShortIn(inks->Lookup("Color Ink"), "intensity"), 7);
  EXPECT_EQ(ShortIn(inks->Lookup("Hue Ink"), "intensity"), 2);
  // The environment's entry is the global table of all inks, not the new one.
  EXPECT_EQ(env_->Lookup("inkSettings")->GetTable(), inks);

  while (ComPtr<IUndoItem> item{step->RemoveFirstItem()}) item->Apply();
  EXPECT_EQ(ShortIn(inks->Lookup("Color Ink"), "intensity"), 5);
}

// A second key turns off the special handling of inkSettings. The table of one ink then takes the
// place of the environment's whole entry, so "Hue Ink" can no longer be found through it.
TEST_F(HostTest, InkSettingsWithAnotherKeyAreStoredWhole) {
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("inkSettings", CreateTableValue(TableOf({{"intensity", 7}}).get()), nullptr);
  parameters->SetValueAndRelease("testColor", CreateShortValue(4), nullptr);
  ASSERT_EQ(Run(parameters.get(), nullptr), kActionDone);
  EXPECT_EQ(env_->Lookup("testColor")->GetShort(), 4);
  EXPECT_EQ(ShortIn(env_->Lookup("inkSettings"), "intensity"), 7);
  EXPECT_FALSE(env_->Lookup("inkSettings")->GetTable()->Lookup("Hue Ink"));
}

// An unknown action code gives kActionNotHandled and not kActionFailed, so a caller can tell an
// action that was not meant for this handler from one that went wrong.
TEST_F(HostTest, ChangeToolStoresTheShaperAndOtherCodesAreNotHandled) {
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("shaper", CreateStringValue("Ellipse"), nullptr);
  ComPtr<IAction> tool(CreateAction(14, nullptr, 0, parameters.get()));
  EXPECT_EQ(app_.GetActionHandler()->ExecuteAction(tool.get(), nullptr, nullptr), kActionDone);
  EXPECT_STREQ(env_->Lookup("shaper")->GetString(), "Ellipse");
  ComPtr<IAction> other(CreateAction(250, nullptr, 0, parameters.get()));
  EXPECT_EQ(app_.GetActionHandler()->ExecuteAction(other.get(), nullptr, nullptr), kActionNotHandled);
}

TEST_F(HostTest, ChangingTheToolAsksAboutAFloatingObjectFirst) {
  ActivateObject(TableOf({{"testColor", 9}}));
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("shaper", CreateStringValue("Ellipse"), nullptr);
  ComPtr<IAction> tool(CreateAction(14, nullptr, 0, parameters.get()));
  // The empty answer stands for a prompt closed without a choice. The action then fails and the
  // tool setting keeps its old value.
  ui_.choice_answers.push_back(std::nullopt);
  EXPECT_EQ(app_.GetActionHandler()->ExecuteAction(tool.get(), nullptr, nullptr), kActionFailed);
  EXPECT_EQ(ui_.choices_shown, (std::vector<std::pair<int, int>>{{339, 0}}));
  EXPECT_STREQ(env_->Lookup("shaper")->GetString(), "Rectangle");

  document_->engine->SetActiveObject(false);
  EXPECT_EQ(app_.GetActionHandler()->ExecuteAction(tool.get(), nullptr, nullptr), kActionDone);
  // Still one prompt in all: with no floating object there is nothing to ask about, and the same
  // action now goes through.
  EXPECT_EQ(ui_.choices_shown.size(), 1u);
  EXPECT_STREQ(env_->Lookup("shaper")->GetString(), "Ellipse");
}

TEST_F(HostTest, TheApplicationsPromptsAndFloatReplayAreInForce) {
  EXPECT_EQ(&RecordablePrompts(), &app_.Prompts());
  // The casts turn the object's address into that of the interface before comparing, since a base
  // class may lie at a different address within the object.
  EXPECT_EQ(app_.GetSelectionPrompt(), static_cast<ISelectionPrompt*>(&app_.Prompts()));
  EXPECT_EQ(app_.GetFloatReplay(), static_cast<IFloatReplay*>(&app_.FloatReplay()));
  EXPECT_FALSE(app_.IsReplaying());
}

TEST_F(HostTest, EveryCurrentShaperIsANewOne) {
  // Both tools are held at the same time. If the first were released early, the second could be
  // given the same address and the comparison would mean nothing.
  ComPtr<IUnknown> first(app_.GetHost()->GetCurrentShaper());
  ComPtr<IUnknown> second(app_.GetHost()->GetCurrentShaper());
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(first.get(), second.get());
}

// At most two boxes appear between idle passes, and the false result says that the third was held
// back. An idle pass starts the count again, which keeps a fault that repeats on every message
// from flooding the user.
TEST_F(HostTest, ThreeExceptionsBeforeAnIdlePassShowTwoBoxes) {
  const auto error = std::make_exception_ptr(std::runtime_error("boom"));
  EXPECT_TRUE(app_.ProcessWndProcException(error));
  EXPECT_TRUE(app_.ProcessWndProcException(error));
  EXPECT_FALSE(app_.ProcessWndProcException(error));
  EXPECT_EQ(ui_.shown.size(), 2u);
  app_.OnIdle(0, nullptr);
  EXPECT_TRUE(app_.ProcessWndProcException(error));
  EXPECT_EQ(ui_.shown.size(), 3u);
}

TEST_F(HostTest, IdleRefreshesThePanelsOnceAndRunsTheLibrarysWork) {
  frame_events_.clear();
  int library_runs = 0;
  bool library_wants_more = true;
  const auto library = [&] {
    ++library_runs;
    return library_wants_more;
  };
  // The pass with count 0 refreshes the panels, and the result is true because the library asks
  // for more time.
  EXPECT_TRUE(app_.OnIdle(0, library));
  EXPECT_THAT(frame_events_, ::testing::ElementsAre("refresh panels", "return activation"));
  library_wants_more = false;
  EXPECT_FALSE(app_.OnIdle(1, library));
  // The library said at count 1 that it was done, so this pass does not call it and the number of
  // runs stays at 2.
  EXPECT_FALSE(app_.OnIdle(2, library));
  EXPECT_EQ(library_runs, 2);
  EXPECT_THAT(frame_events_, ::testing::ElementsAre("refresh panels", "return activation"));
}

// The host does not hand out the action handler's interface, and a failed query sets the pointer
// to null. The two bare Release calls have no matching references; the host must survive them,
// because its life is tied to the application and not to its count.
TEST_F(HostTest, TheHostAnswersItsOwnIdsAndOutlivesItsCount) {
  IAppHost* host = app_.GetHost();
  ComPtr<IAppHost> same;
  ASSERT_EQ(host->QueryInterface(IAppHost::kIid, same.OutVoid()), S_OK);
  EXPECT_EQ(same.get(), host);
  void* handler = nullptr;
  EXPECT_EQ(host->QueryInterface(IActionHandler::kIid, &handler), E_NOINTERFACE);
  EXPECT_EQ(handler, nullptr);
  same.Release();
  host->Release();
  host->Release();
  EXPECT_EQ(app_.GetHost(), host);

  ComPtr<ISettingsTable> kept(CreateSettingsTable());
  host->SetHostInterface(kept.get());
  EXPECT_EQ(host->GetHostInterface(), kept.get());
  // The interface is cleared again before the local table goes away at the end of the test.
  host->SetHostInterface(nullptr);
  EXPECT_EQ(host->GetHostInterface(), nullptr);
}

}  // namespace
}  // namespace mosaro::test
