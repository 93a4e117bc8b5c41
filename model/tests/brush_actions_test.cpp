#include "model/brush_actions.h"

#include <gtest/gtest.h>

#include "actions/action.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "model/brush_library.h"
#include "model/brush_records.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_undo_step.h"
#include "tests/support/scripted_ui.h"

namespace mosaro {
namespace {

class BrushActionTest : public testing::Test {
 protected:
  BrushActionTest() {
    // Brush 2 and airbrush 0 are the starting selection, so a test that expects no change looks
    // for 2.
    host->settings.Reset(CreateSettingsTable());
    host->settings->SetValueAndRelease("brush", CreateShortValue(2), nullptr);
    host->settings->SetValueAndRelease("airbrush", CreateShortValue(0), nullptr);
    // The nested action 1 sets what it carries.
    host->execute = [this](IAction* action) {
      // The tables are kept so that a test can examine them after the run is over.
      nested.push_back(ComPtr<ISettingsTable>::Share(action->GetParameters()));
      EXPECT_EQ(action->GetId(), 1);
      host->settings->CopyFrom(action->GetParameters(), nullptr, nullptr);
      return kActionDone;
    };
    // Records whether the tip was dropped with an undo step at hand: true while the action runs,
    // false during undo.
    library.SetTipInvalidator([this](IUndoStep* s) { tip_drops.push_back(s != nullptr); });
    library.AddListener([this] { ++heard; });
  }

  // Wraps the parameters in a new action on each call, while library, host and step live as long
  // as the test. Running the same table twice therefore acts on the state the first run left,
  // which is how redo is tested.
  ActionStatus Run(ISettingsTable* params) {
    ComPtr<IAction> action(CreateAction(44, nullptr, 0, params));
    return ExecuteBrushesAction(action.get(), step.get(), host.get(), library);
  }
  CSettingsTablePtr Params() { return CSettingsTablePtr(CreateSettingsTable()); }
  std::int16_t Setting(const char* key) { return host->settings->Lookup(key)->GetShort(); }
  // A set whose brush 3 grew by one.
  CSettingsTablePtr Grown() {
    // Built from the library's present state, where brush 3 has size 32. The library itself stays
    // untouched until the table is installed.
    CSettingsTablePtr grown(library.BuildSetTable(BrushSet::kBrushes));
    grown->SetValueAndRelease("brush3Size", CreateShortValue(33), nullptr);
    return grown;
  }

  test::ScriptedUi ui;
  ScopedUi scoped{&ui};
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
  ComPtr<test::RecordingUndoStep> step{NewComObject<test::RecordingUndoStep>()};
  CBrushLibrary library;
  std::vector<ComPtr<ISettingsTable>> nested;
  std::vector<bool> tip_drops;
  int heard = 0;
};

TEST_F(BrushActionTest, AnIndexAloneRunsOnlyTheNestedChange) {
  CSettingsTablePtr p = Params();
  p->SetValueAndRelease("brush", CreateShortValue(5), nullptr);
  EXPECT_EQ(Run(p.get()), kActionDone);
  ASSERT_EQ(nested.size(), 1u);
  // The nested action gets a table with the index and nothing else.
  EXPECT_EQ(nested[0]->GetCount(), 1);
  EXPECT_EQ(nested[0]->Lookup("brush")->GetShort(), 5);
  EXPECT_EQ(Setting("brush"), 5);
  EXPECT_EQ(step->ItemCount(), 0) << "its undo is the nested action's own";
  EXPECT_EQ(tip_drops, (std::vector<bool>{true}));
  // Choosing another brush alters the settings and not the library, so its listeners stay silent.
  EXPECT_EQ(heard, 0);
  // The same index again changes nothing.
  EXPECT_EQ(Run(p.get()), kActionDone);
  EXPECT_EQ(nested.size(), 1u);
  // An airbrush index goes under its own key.
  CSettingsTablePtr air = Params();
  air->SetValueAndRelease("airbrush", CreateShortValue(3), nullptr);
  EXPECT_EQ(Run(air.get()), kActionDone);
  EXPECT_EQ(Setting("airbrush"), 3);
}

TEST_F(BrushActionTest, AnEditUndoesAndRedoes) {
  // Taken before the run, because the action needs the old set next to the new one.
  CSettingsTablePtr before(library.BuildSetTable(BrushSet::kBrushes));
  CSettingsTablePtr p = Params();
  p->SetValueAndRelease("oldBrushes", CreateTableValue(before.get()), nullptr);
  // The table from Grown() is a temporary released at the end of this statement, so the value has
  // to keep it alive or copy it for the run below.
  p->SetValueAndRelease("brushes", CreateTableValue(Grown().get()), nullptr);
  EXPECT_EQ(Run(p.get()), kActionDone);
  EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, 3).first, 33);
  ASSERT_EQ(nested.size(), 1u) << "the same index still runs the nested change";
  // The parameters name no index, so the nested change carries the current one, 2. An index given
  // alone and equal to the current one is skipped instead.
  EXPECT_EQ(nested[0]->Lookup("brush")->GetShort(), 2);
  EXPECT_EQ(step->ItemCount(), 1);
  EXPECT_GT(step->items.front()->GetMemorySize(0), 400u) << "the undo limits count the snapshot's bytes";
  EXPECT_EQ(heard, 1);
  // Undo: the old set again, every record new and marked modified, the tip
  // dropped.
  step->ApplyAll();
  EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, 3).first, 32);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(library.GetBrush(BrushSet::kBrushes, i).modified);
  // The second entry is false because undo drops the tip without a step.
  EXPECT_EQ(tip_drops, (std::vector<bool>{true, false}));
  EXPECT_EQ(heard, 2);
  // Redo runs the action again.
  EXPECT_EQ(Run(p.get()), kActionDone);
  EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, 3).first, 33);
}

TEST_F(BrushActionTest, OnePixelBrushAndItsUndoNotify) {
  CSettingsTablePtr p = Params();
  // This switch touches no index, so no nested action runs, yet the step still receives an item
  // that turns it off again.
  p->SetValueAndRelease("useOnePixelBrush", CreateShortValue(1), nullptr);
  EXPECT_EQ(Run(p.get()), kActionDone);
  EXPECT_TRUE(library.GetUseOnePixelBrush());
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(nested.empty());
  step->ApplyAll();
  EXPECT_FALSE(library.GetUseOnePixelBrush());
  EXPECT_EQ(heard, 2);
}

TEST_F(BrushActionTest, FaultyParametersChangeNothing) {
  CSettingsTablePtr before(library.BuildSetTable(BrushSet::kBrushes));
  // Both damaged tables also contain the valid new size for brush 3, so a set installed only in
  // part would show 33 where the loop expects 32.
  CSettingsTablePtr broken = Grown();
  broken->RemoveValue("brush5Angle", nullptr);
  CSettingsTablePtr mistyped = Grown();
  mistyped->SetValueAndRelease("brush0Name", CreateShortValue(1), nullptr);
  struct Case {
    const char* name;
    std::function<void(ISettingsTable*)> fill;
  };
  const Case cases[] = {
      {"a missing key",
       [&](ISettingsTable* p) {
         p->SetValueAndRelease("oldBrushes", CreateTableValue(before.get()), nullptr);
         p->SetValueAndRelease("brushes", CreateTableValue(broken.get()), nullptr);
       }},
      {"a wrong tag",
       [&](ISettingsTable* p) {
         p->SetValueAndRelease("oldBrushes", CreateTableValue(before.get()), nullptr);
         p->SetValueAndRelease("brushes", CreateTableValue(mistyped.get()), nullptr);
       }},
      {"a new set without the old",
       [&](ISettingsTable* p) { p->SetValueAndRelease("brushes", CreateTableValue(Grown().get()), nullptr); }},
      {"a set that is not a table",
       [&](ISettingsTable* p) {
         p->SetValueAndRelease("oldBrushes", CreateTableValue(before.get()), nullptr);
         p->SetValueAndRelease("brushes", CreateShortValue(3), nullptr);
       }},
      {"an index outside the set", [&](ISettingsTable* p) { p->SetValueAndRelease("brush", CreateShortValue(8), nullptr); }},
      {"an airbrush index outside", [&](ISettingsTable* p) { p->SetValueAndRelease("airbrush", CreateShortValue(-1), nullptr); }},
  };
  // The cases share one library, step and host, so the checks against zero and empty hold for
  // every case so far. Only the shown messages are cleared, because each failure has to report
  // exactly one.
  for (const Case& k : cases) {
    CSettingsTablePtr p = Params();
    k.fill(p.get());
    ui.shown.clear();
    EXPECT_EQ(Run(p.get()), kActionFailed) << k.name;
    EXPECT_EQ(ui.shown.size(), 1u) << k.name;
    EXPECT_EQ(library.GetBrush(BrushSet::kBrushes, 3).first, 32) << k.name;
    EXPECT_EQ(step->ItemCount(), 0) << k.name;
    EXPECT_TRUE(nested.empty()) << k.name;
    EXPECT_TRUE(tip_drops.empty()) << k.name;
    EXPECT_EQ(heard, 0) << k.name;
    // The selection is still the fixture's 2: an index is checked against its set before the
    // nested action runs. With eight brushes the last valid index is 7, so 8 is refused.
    EXPECT_EQ(Setting("brush"), 2) << k.name;
  }
}

}  // namespace
}  // namespace mosaro
