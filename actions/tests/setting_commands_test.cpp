// The setting-change commands: what each executes (or why it does not), and
// the menu ticks.
#include "actions/setting_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "actions/action.h"
#include "core/interfaces/command_target.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/scripted_ui.h"

namespace mosaro {
namespace {

using test::RecordingAppHost;
using test::RecordingMovieDocument;

// Parameters as text: key=<tag letter><value>, entries joined by ';'.
std::string Describe(ISettingsTable* table) {
  std::ostringstream out;
  // Entries appear in the order of the key list, so the expected strings below also fix the order
  // in which a command sets its parameters.
  CStringListPtr keys(table->GetKeyList());
  for (int i = 0; i < keys->GetCount(); ++i) {
    if (i) out << ';';
    ISettingValue* v = table->Lookup(keys->GetAt(i));
    out << keys->GetAt(i) << '=';
    switch (v->GetType()) {
      case SettingType::kShort:
        out << 's' << v->GetShort();
        break;
      case SettingType::kDouble:
        out << 'd' << v->GetDouble();
        break;
      case SettingType::kString:
        out << 't' << v->GetString();
        break;
      case SettingType::kRgb: {
        const RGBColor c = v->GetRGB();
        // The unary plus turns the byte channels into int; without it the stream would print them
        // as characters.
        out << "rgb" << +c.red << ',' << +c.green << ',' << +c.blue;
        break;
      }
      case SettingType::kRgba: {
        const RGBAColor c = v->GetRGBA();
        out << "rgba" << +c.red << ',' << +c.green << ',' << +c.blue << ',' << +c.alpha;
        break;
      }
      case SettingType::kTable:
        // Nested tables are described by the same function inside braces, so one string comparison
        // covers a whole tree.
        out << '{' << Describe(v->GetTable()) << '}';
        break;
      default:
        // Types without a case show as a question mark, which makes an unexpected parameter fail
        // the comparison instead of disappearing.
        out << '?';
        break;
    }
  }
  return out.str();
}

class TestInk : public CComObject<IInkInstance> {
 public:
  // The log is held by reference and shared with the fixture, so ink calls and executed actions
  // end up in one sequence. It has to outlive the ink.
  TestInk(std::string name, std::vector<std::string>& events, float scale = 0.0f)
      : name_(std::move(name)), events_(events), scale_(scale) {}
  HRESULT Apply(IPict*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, IPict*, std::int32_t, std::int32_t,
                IPict*, std::int32_t, std::int32_t, IPict*, std::int32_t, std::int32_t, std::int16_t) override {
    return S_OK;
  }
  HRESULT SetSettings(ISettingsTable*) override { return S_OK; }
  HRESULT Activate() override {
    events_.push_back("activate " + name_);
    return S_OK;
  }
  HRESULT Deactivate() override {
    events_.push_back("deactivate " + name_);
    return S_OK;
  }
  std::int32_t GetInfo(std::int16_t code, InkInfo* out) override {
    // Only code 6 is answered, and only when a scale was given. Returning 0 leaves the output
    // untouched and tells the caller there is no range, which sends it to its default scaling.
    if (code != 6 || scale_ == 0.0f) return 0;
    out->minimum = 0;
    out->maximum = 100;
    out->scale = scale_;
    return 1;
  }

 private:
  std::string name_;
  std::vector<std::string>& events_;
  float scale_;
};

class SettingCommandsTest : public ::testing::Test {
 protected:
  SettingCommandsTest()
      : host_(NewComObject<RecordingAppHost>()), doc_(NewComObject<RecordingMovieDocument>("a.avi", "/m/a.avi")) {
    doc_->host = host_.get();
    host_->settings.Reset(CreateSettingsTable());
    Setting("shaper", CreateStringValue("Rectangle"));
    Setting("brush", CreateShortValue(0));
    Setting("airbrush", CreateShortValue(0));
    Setting("xScale", CreateDoubleValue(1.5));
    Setting("yScale", CreateDoubleValue(2.0));
    Setting("paintSampleTime", CreateShortValue(20));
    CSettingsTablePtr ink(CreateSettingsTable());
    ink->SetValueAndRelease("intensity", CreateShortValue(10), nullptr);
    ink->SetValueAndRelease("mode", CreateShortValue(2), nullptr);
    Setting("inkSettings", CreateTableValue(ink));
    // By default the host only records. The action is kept through a shared pointer so that its
    // target and parameters can still be examined after the command has returned.
    host_->execute = [this](IAction* action) {
      executed_.push_back(CActionPtr::Share(action));
      events_.push_back("execute " + std::to_string(action->GetId()));
      // This status differs from plain success, so a test can tell that a command passes on the
      // host's own answer.
      return kActionDoneNoLimitCheck;
    };
  }
  void Setting(std::string_view key, ISettingValue* value) { host_->settings->SetValueAndRelease(key, value, nullptr); }
  // An active movie view on doc_, its engine with an active object (7).
  void ActivateDocument() {
    host_->active_document = doc_.get();
    // Setting commands carry the active object's number as their argument, hence the 7 in many
    // expected results. Commands such as time or scope changes must give 0 despite it.
    doc_->engine->SetActiveObject(true);
  }

  ComPtr<RecordingAppHost> host_;
  ComPtr<RecordingMovieDocument> doc_;
  std::vector<CActionPtr> executed_;
  std::vector<std::string> events_;
};

using Command = std::function<ActionStatus(IAppHost*, IMovieDocument*)>;

// Builds a list as a table with its single entry under the key "0", so that the old and new brush
// lists differ only in that number.
CSettingsTablePtr List(std::int16_t entry) {
  CSettingsTablePtr list(CreateSettingsTable());
  list->SetValueAndRelease("0", CreateShortValue(entry), nullptr);
  return list;
}

TEST_F(SettingCommandsTest, EachCommandExecutesItsActionOrReturnsTwo) {
  // Both lists must outlive the case table, because the airbrush case captures them by reference.
  const CSettingsTablePtr old_list = List(1);
  const CSettingsTablePtr new_list = List(2);
  // Cases that must not execute stop after the flag and leave the rest at its defaults, which are
  // then not compared.
  const struct {
    const char* name;
    bool active_document;
    Command command;
    bool executed;
    std::uint16_t id = 0;
    bool targets_document = false;
    std::int16_t argument = 0;
    std::string params = {};
  } cases[] = {
      {"time mode change", true, [](IAppHost* h, IMovieDocument*) { return ChangeTimeMode(h, 1); }, true, 7, true, 0,
       "timeMode=s1"},
      {"time mode already set", true, [](IAppHost* h, IMovieDocument*) { return ChangeTimeMode(h, 0); }, false},
      {"time mode without document", false, [](IAppHost* h, IMovieDocument*) { return ChangeTimeMode(h, 1); }, false},
      {"scope, even the current one", true, [](IAppHost* h, IMovieDocument*) { return ChangeScope(h, 0); }, true, 58,
       true, 0, "scope=s0"},
      {"scope without document", false, [](IAppHost* h, IMovieDocument*) { return ChangeScope(h, 3); }, false},
      {"edit mode", true, [](IAppHost* h, IMovieDocument*) { return ChangeEditMode(h, "rotate"); }, true, 59, true, 0,
       "editMode=trotate"},
      {"edit mode without document", false, [](IAppHost* h, IMovieDocument*) { return ChangeEditMode(h, "modify"); },
       false},
      {"alter segment", true, [](IAppHost* h, IMovieDocument*) { return ChangeAlterSegment(h, 9, 1); }, true, 9, true,
       0, "alterSegment=s1"},
      {"alter segment without document", false,
       [](IAppHost* h, IMovieDocument*) { return ChangeAlterSegment(h, 3, 0); }, true, 3, false, 0, "alterSegment=s0"},
      {"colour on the active object", true,
       [](IAppHost* h, IMovieDocument*) {
         // With a document and an active object, the change is aimed at that object: the document
         // is the target and 7 the argument.
         return ChangeColor(h, {1, 2, 3});
       },
       true, 1, true, 7, "color=rgb1,2,3"},
      {"colour without document", false,
       [](IAppHost* h, IMovieDocument*) {
         // Without a document a colour change still executes, with a null target and argument 0.
         // Time mode, scope and edit mode refuse in the same situation.
         return ChangeColor(h, {1, 2, 3});
       },
       true, 1, false, 0, "color=rgb1,2,3"},
      {"background colour", true,
       [](IAppHost* h, IMovieDocument*) {
         // The background colour carries alpha and so travels as RGBA, but it uses the same action
         // id 1 as the plain colour.
         return ChangeBackgroundColor(h, {4, 5, 6, 7});
       },
       true, 1, true, 7, "backgroundColor=rgba4,5,6,7"},
      {"the current shaper", true, [](IAppHost* h, IMovieDocument*) { return ChangeShaper(h, "Rectangle"); }, false},
      {"a shaper differing in case", true, [](IAppHost* h, IMovieDocument*) { return ChangeShaper(h, "rectangle"); },
       true, 14, true, 7, "shaper=trectangle"},
      {"brushes with nothing to say", true,
       [](IAppHost* h, IMovieDocument*) { return ChangeBrushes(h, false, -1, nullptr, nullptr); }, true, 44, true, 7,
       ""},
      {"the current brush", true,
       [](IAppHost* h, IMovieDocument*) { return ChangeBrushes(h, false, 0, nullptr, nullptr); }, true, 44, true, 7,
       ""},
      {"another brush", true, [](IAppHost* h, IMovieDocument*) { return ChangeBrushes(h, false, 2, nullptr, nullptr); },
       true, 44, true, 7, "brush=s2"},
      {"airbrush lists", true,
       [&](IAppHost* h, IMovieDocument*) { return ChangeBrushes(h, true, 3, old_list, new_list); }, true, 44, true, 7,
       "airbrush=s3;oldAirbrushes={0=s1};airbrushes={0=s2}"},
      {"one-pixel brush", false, [](IAppHost* h, IMovieDocument*) { return ChangeOnePixelBrush(h, 1); }, true, 44,
       false, 0, "useOnePixelBrush=s1"},
      {"ink", true, [](IAppHost* h, IMovieDocument*) { return ChangeInk(h, "Darken Ink"); }, true, 1, true, 7,
       "ink=tDarken Ink"},
      {"real setting", true, [](IAppHost* h, IMovieDocument*) { return ChangeRealSetting(h, "xScale", 2.5); }, true, 1,
       true, 7, "xScale=d2.5"},
      {"int setting", true, [](IAppHost* h, IMovieDocument*) { return ChangeIntSetting(h, "starPoints", 6); }, true, 1,
       true, 7, "starPoints=s6"},
      {"two int settings", true,
       [](IAppHost* h, IMovieDocument*) { return ChangeTwoIntSettings(h, "gridX", 4, "gridY", -5); }, true, 1, true, 7,
       "gridX=s4;gridY=s-5"},
      {"time, argument 0 even with an active object", true,
       [](IAppHost*, IMovieDocument* d) { return ChangeTime(d, 0.5, 6); }, true, 5, true, 0,
       "time=d0.5;timeChangeType=s6"},
      {"segment on a document that is not active", false,
       [](IAppHost*, IMovieDocument* d) { return ChangeSegment(d, 0.2, 0.8); }, true, 6, true, 0,
       "startTime=d0.2;endTime=d0.8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is shared by all cases, so earlier actions, the active document and the active
    // object are cleared before each one. Otherwise a case without a document would inherit the 7
    // from the case before it.
    executed_.clear();
    host_->active_document = nullptr;
    doc_->engine->SetActiveObject(false);
    if (c.active_document) ActivateDocument();
    const ActionStatus status = c.command(host_.get(), doc_.get());
    if (!c.executed) {
      // A refusal has to show in both ways: the failed status, and no action reaching the host.
      EXPECT_EQ(status, kActionFailed);
      EXPECT_TRUE(executed_.empty());
      continue;
    }
    EXPECT_EQ(status, kActionDoneNoLimitCheck);
    ASSERT_EQ(executed_.size(), 1u);
    IAction* action = executed_[0];
    EXPECT_EQ(action->GetId(), c.id);
    // Time and segment commands take their document directly. The segment case therefore targets
    // doc_ although nothing is active, while the others go by the host's active document.
    EXPECT_EQ(action->GetTarget(), c.targets_document ? doc_.get() : nullptr);
    EXPECT_EQ(action->GetArgument(), c.argument);
    // An empty expected string means a table without entries, not a missing one. Choosing brush 0
    // while 0 is current gives such a table: the action still executes, but the unchanged brush is
    // left out.
    EXPECT_EQ(Describe(action->GetParameters()), c.params);
  }
}

TEST_F(SettingCommandsTest, InkIntensityCarriesTheWholeInkTableWithTheNewIntensity) {
  const struct {
    std::int16_t percent;
    float ink_scale;  // 0: the ink gives no range
    std::int16_t intensity;
  } cases[] = {{100, 0.0f, 255}, {50, 0.0f, 127}, {10, 0.0f, 25}, {0, 0.0f, 0}, {50, 1.0f, 50}, {30, 0.5f, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    executed_.clear();
    // A new ink per case carries that case's scale, so no range is left over from the one before.
    host_->current_ink.Reset(NewComObject<TestInk>("Color Ink", events_, c.ink_scale));
    EXPECT_EQ(ChangeInkIntensity(host_, c.percent), kActionDoneNoLimitCheck);
    ASSERT_EQ(executed_.size(), 1u);
    // The mode entry must be there too, since the action carries the complete ink table and not
    // just the changed intensity.
    EXPECT_EQ(Describe(executed_[0]->GetParameters()),
              "inkSettings={intensity=s" + std::to_string(c.intensity) + ";mode=s2}");
  }
  // The host's own table is left as it was.
  EXPECT_EQ(host_->settings->Lookup("inkSettings")->GetTable()->Lookup("intensity")->GetShort(), 10);
}

TEST_F(SettingCommandsTest, InkIntensityWithoutAnyInkUsesTheDefaultScale) {
  // With neither an ink table nor a current ink, the command has to start a table of its own. It
  // holds only the intensity, and 100 percent becomes 255.
  host_->settings->RemoveValue("inkSettings", nullptr);
  ChangeInkIntensity(host_, 100);
  ASSERT_EQ(executed_.size(), 1u);
  EXPECT_EQ(Describe(executed_[0]->GetParameters()), "inkSettings={intensity=s255}");
}

TEST_F(SettingCommandsTest, ChangeInkLeavesTheOldInkAndChoosesTheNewOneAroundTheAction) {
  test::ScriptedUi ui;
  // The script stands in as the user interface for this test, so that rebuilds of the ink
  // properties can be counted.
  ScopedUi scoped(&ui);
  host_->current_ink.Reset(NewComObject<TestInk>("Color Ink", events_));
  host_->execute = [this](IAction* action) {
    events_.push_back("execute " + std::to_string(action->GetId()));
    // The current ink is exchanged while the action runs. The command must look it up again
    // afterwards, or it would activate the ink it has just deactivated.
    host_->current_ink.Reset(NewComObject<TestInk>("Darken Ink", events_));
    // Failure is returned on purpose: the new ink is still activated and the properties are still
    // rebuilt, and the caller still gets the failed status.
    return kActionFailed;
  };
  EXPECT_EQ(ChangeInk(host_, "Darken Ink"), kActionFailed);
  // The old ink has to be left before the action and the new one entered after it; swapping either
  // step would change this sequence.
  EXPECT_EQ(events_, (std::vector<std::string>{"deactivate Color Ink", "execute 1", "activate Darken Ink"}));
  EXPECT_EQ(ui.ink_properties_rebuilds, 1);
}

class TickUpdate : public CommandUpdate {
 public:
  TickUpdate() : CommandUpdate(33001) {}
  void Enable(bool) override {}
  void SetCheck(int state) override { check = state; }
  void SetRadio(bool) override {}
  void SetText(const std::string&) override {}
  // Starting at -1 separates "SetCheck was not called" from an explicit 0, which the unticked
  // cases require.
  int check = -1;
};

TEST_F(SettingCommandsTest, RealSettingTicks) {
  const struct {
    const char* name;
    std::function<int(IAppHost*, CommandUpdate&)> test;
    int check;
  } cases[] = {
      {"equal within 1e-10",
       [](IAppHost* h, CommandUpdate& u) { return UpdateCheckForRealSetting(h, "xScale", 1.5 + 1e-11, u); }, 1},
      {"different", [](IAppHost* h, CommandUpdate& u) { return UpdateCheckForRealSetting(h, "xScale", 1.6, u); }, 0},
      {"no such setting", [](IAppHost* h, CommandUpdate& u) { return UpdateCheckForRealSetting(h, "zScale", 0.0, u); },
       0},
      {"both equal",
       [](IAppHost* h, CommandUpdate& u) { return UpdateCheckForTwoRealSettings(h, "xScale", 1.5, "yScale", 2.0, u); },
       1},
      {"second differs",
       [](IAppHost* h, CommandUpdate& u) { return UpdateCheckForTwoRealSettings(h, "xScale", 1.5, "yScale", 2.5, u); },
       0},
      {"second missing",
       [](IAppHost* h, CommandUpdate& u) { return UpdateCheckForTwoRealSettings(h, "xScale", 1.5, "zScale", 0.0, u); },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TickUpdate update;
    // The handler reports 1 whether or not the tick is set, so the result says the update was
    // handled and only check holds the outcome.
    EXPECT_EQ(c.test(host_, update), 1);
    // A missing setting must give 0 even when compared with 0.0, so absence is not read as the
    // number zero. With two settings, both have to exist and match.
    EXPECT_EQ(update.check, c.check);
  }
}

}  // namespace
}  // namespace mosaro
