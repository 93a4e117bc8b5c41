/*
 * Checks how the engine handles its active object, floating layer, mask flag and extents, using
 * EngineFixture's recording doubles in place of real shapers, layers and views. Objects are made
 * from a parameter table whose "shaper" name is looked up in the fixture's registry; the shaper
 * script then logs what the engine asked for, and the time bar logs announced time ranges. Changes
 * are recorded into a RecordingUndoStep, whose ApplyAll must bring back the earlier state. The
 * fixture is built anew in each test, but the sound flag is static and is put back by hand.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "core/exceptions.h"
#include "core/interface_list.h"
#include "core/interfaces/shaper.h"
#include "core/interfaces/undo.h"
#include "model/engine_undo_items.h"
#include "model/tests/engine_fixture.h"
#include "tests/support/recording_undo_step.h"

namespace mosaro {
namespace {

using test::EngineFixture;
using test::RecordingAviLayer;
using test::RecordingUndoStep;

// A setting of the table: absent, or a short value.
using Flag = std::optional<std::int16_t>;

// An empty flag leaves the setting out of the table, which is a different case from a stored 0.
// The layer is an index into the fixture's layers.
struct InkTargetCase {
  const char* name;
  const char* tool;
  Flag sprite_uses_ink;
  Flag use_mask;
  Flag use_selection;
  int layer;  // 0 image, 1 selection, 2 mask
};

void PrintTo(const InkTargetCase& c, std::ostream* out) { *out << c.name; }

class InkTargetTest : public testing::TestWithParam<InkTargetCase> {};

TEST_P(InkTargetTest, PicksTheLayerInksPaintInto) {
  const InkTargetCase& c = GetParam();
  EngineFixture movie;
  movie.SetSetting("shaper", CreateStringValue(c.tool));
  if (c.sprite_uses_ink) movie.SetSetting("spriteUseCurrentInk", CreateShortValue(*c.sprite_uses_ink));
  ComPtr<ISettingsTable> ink(CreateSettingsTable());
  if (c.use_mask) ink->SetValueAndRelease("useMaskLayer", CreateShortValue(*c.use_mask), nullptr);
  if (c.use_selection) ink->SetValueAndRelease("useSelectionLayer", CreateShortValue(*c.use_selection), nullptr);
  // The mask and selection flags sit in a table of their own, stored as one value under
  // "inkSettings", while the sprite flag is a setting of the host itself.
  movie.SetSetting("inkSettings", CreateTableValue(ink));
  EXPECT_EQ(movie.engine->ChooseInkTargetLayer(), movie.layers[c.layer].get());
  // The fixture numbers its layers from 1, so index 2, the mask, is reported as 3. With no active
  // object the layer is the sole target.
  EXPECT_EQ(movie.engine->GetEditTargetNumbers(), (std::vector<std::int16_t>{static_cast<std::int16_t>(c.layer + 1)}));
}

// The mask flag is looked at before the selection flag, and the image is the fallback. The
// "Sprite" tool ignores both flags unless spriteUseCurrentInk is present and nonzero. The
// lower-case "sprite" is not that tool, so its 0 has no effect and the mask flag gives layer 2.
INSTANTIATE_TEST_SUITE_P(Settings, InkTargetTest,
                         testing::Values(InkTargetCase{"plain_ink", "Rectangle", {}, {}, {}, 0},
                                         InkTargetCase{"mask_ink", "Rectangle", {}, 1, {}, 2},
                                         InkTargetCase{"selection_ink", "Rectangle", {}, {}, 1, 1},
                                         InkTargetCase{"mask_wins_over_selection", "Rectangle", {}, 1, 1, 2},
                                         InkTargetCase{"zero_flags", "Rectangle", {}, 0, 0, 0},
                                         InkTargetCase{"sprite_without_current_ink", "Sprite", 0, 1, {}, 0},
                                         InkTargetCase{"sprite_setting_missing", "Sprite", {}, 1, {}, 0},
                                         InkTargetCase{"sprite_with_current_ink", "Sprite", 1, 1, {}, 2},
                                         InkTargetCase{"sprite_with_current_selection_ink", "Sprite", 1, {}, 1, 1},
                                         InkTargetCase{"names_compare_case", "sprite", 0, 1, {}, 2}),
                         [](const testing::TestParamInfo<InkTargetCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(EngineObjects, WithoutAnActiveObject) {
  EngineFixture movie;
  // With a view present, the null extents below are due to the missing object and not to a lack of
  // times to ask about.
  movie.AddView(0.3);
  CEditEngine& e = *movie.engine;
  EXPECT_EQ(e.GetEditTargetCount(), 1);
  EXPECT_EQ(e.GetEditTargetNumbers().size(), 1u);
  EXPECT_EQ(e.GetActiveObjectExtents(), nullptr);
  EXPECT_EQ(e.GetActiveObjectNumber(), 0);
  EXPECT_EQ(e.GetActiveShaper(), nullptr);
  EXPECT_EQ(e.PeekActiveObject(), nullptr);
}

TEST(EngineObjects, CreatingMakesANumberedObjectHostedByItsShaper) {
  EngineFixture movie;
  movie.AddView(0.2);
  ComPtr<IInterfaceList> calls(CreateInterfaceList());
  movie.engine->CreateActiveObject(movie.ObjectParameters("Rectangle", 0.2), nullptr, calls);
  CEditEngine& e = *movie.engine;
  ASSERT_NE(e.GetActiveObject(), nullptr);
  EXPECT_EQ(e.GetActiveObjectNumber(), 1);  // the first number of this engine
  EXPECT_EQ(e.GetEditTargetCount(), 2);
  // One entry is the image layer's number and the other the object's. Both happen to be 1, so this
  // doesn't show their order.
  EXPECT_EQ(e.GetEditTargetNumbers(), (std::vector<std::int16_t>{1, 1}));
  EXPECT_EQ(e.GetActiveObjectShaper(), e.GetActiveObject()->GetShaper());
  // The object is built first and gets its host afterwards, together with its number.
  EXPECT_EQ(movie.script->events, (std::vector<std::string>{"build", "host 1"}));
  // The companion heard where the object is, with an undo call.
  EXPECT_EQ(calls->GetCount(), 1);
  EXPECT_TRUE(calls->GetFlag());
}

TEST(EngineObjects, AnUnregisteredShaperFailsWithAMessageAndChangesNothing) {
  EngineFixture movie;
  ComPtr<RecordingUndoStep> step(NewComObject<RecordingUndoStep>());
  // Written out instead of EXPECT_THROW because the message is checked too: it must quote the name
  // of the shaper that wasn't found.
  try {
    movie.engine->CreateActiveObject(movie.ObjectParameters("Pasted Gadget"), step, nullptr);
    FAIL() << "no exception";
  } catch (const CNotSupportedException& e) {
    EXPECT_NE(std::string(e.what()).find("\"Pasted Gadget\""), std::string::npos);
  }
  EXPECT_EQ(movie.engine->GetActiveObject(), nullptr);
  EXPECT_EQ(step->ItemCount(), 0);
  // The lookup has to come before the number is drawn; otherwise the failed attempt would leave a
  // gap and this would return 2.
  EXPECT_EQ(movie.engine->NewObjectNumber(), 1);  // no number was used up
  EXPECT_TRUE(movie.script->events.empty());
}

TEST(EngineObjects, CreateIsUndoneAndItsItemAppliesOnce) {
  EngineFixture movie;
  ComPtr<RecordingUndoStep> step(NewComObject<RecordingUndoStep>());
  movie.CreateObject("Rectangle", step);
  ASSERT_EQ(step->ItemCount(), 1);
  // The item is applied directly instead of through the step, so that the test can apply it a
  // second time.
  ComPtr<IUndoItem> item = step->items.front().Clone();
  item->Apply();
  EXPECT_EQ(movie.engine->GetActiveObject(), nullptr);
  movie.CreateObject("Rectangle");
  // Were the item to act again, it would remove an object it didn't create.
  item->Apply();  // applied before: the new object stays
  EXPECT_NE(movie.engine->GetActiveObject(), nullptr);
}

TEST(EngineObjects, ClearingAFloodFillTakesTheFloatingLayerWithIt) {
  EngineFixture movie;
  ComPtr<RecordingAviLayer> floating(NewComObject<RecordingAviLayer>(320, 240, 1, 0.1));
  movie.engine->SetFloatingLayer(floating, nullptr);
  movie.CreateObject("Flood Fill");
  // Kept only to compare addresses after the undo, so it needs no reference of its own.
  IObjectInstance* object = movie.engine->GetActiveObject();
  ComPtr<RecordingUndoStep> step(NewComObject<RecordingUndoStep>());
  movie.engine->ClearActiveObject(step, nullptr);
  EXPECT_EQ(movie.engine->GetActiveObject(), nullptr);
  EXPECT_EQ(movie.engine->GetFloatingLayer(), nullptr);
  // Clearing this kind records two items, one for the object and one for the floating layer, so
  // both return in the same undo.
  ASSERT_EQ(step->ItemCount(), 2);
  // Newest first: the floating layer's item was added after the object's.
  EXPECT_NE(dynamic_cast<CFloatingLayerUndo*>(step->items[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<CActiveObjectUndo*>(step->items[1].get()), nullptr);
  EXPECT_EQ(movie.script->events.back(), "clear host");
  step->ApplyAll();
  // The same instance returns rather than a rebuilt one, which means the undo item kept it alive
  // in between.
  EXPECT_EQ(movie.engine->GetActiveObject(), object);
  EXPECT_EQ(movie.engine->GetFloatingLayer(), floating.get());
}

TEST(EngineObjects, ClearingAnotherKindLeavesTheFloatingLayer) {
  EngineFixture movie;
  ComPtr<RecordingAviLayer> floating(NewComObject<RecordingAviLayer>());
  movie.engine->SetFloatingLayer(floating, nullptr);
  movie.CreateObject("Rectangle");
  ComPtr<RecordingUndoStep> step(NewComObject<RecordingUndoStep>());
  movie.engine->ClearActiveObject(step, nullptr);
  // One item, for the object alone: "Rectangle" has no claim on the floating layer.
  EXPECT_EQ(step->ItemCount(), 1);
  EXPECT_EQ(movie.engine->GetFloatingLayer(), floating.get());
}

TEST(EngineObjects, ClearingWithACallListAnnouncesTheObjectsTimes) {
  EngineFixture movie;
  movie.AddView(0.0);
  auto params = movie.ObjectParameters("Rectangle");
  // Replaces the frame mode that ObjectParameters sets, so the object spans startTime to endTime.
  // Its "time" of 0.0 stays in the table but isn't what gets announced.
  params->SetValueAndRelease("timeMode", CreateShortValue(1), nullptr);
  params->SetValueAndRelease("startTime", CreateDoubleValue(0.2), nullptr);
  params->SetValueAndRelease("endTime", CreateDoubleValue(0.6), nullptr);
  movie.engine->CreateActiveObject(params, nullptr, nullptr);
  ComPtr<IInterfaceList> calls(CreateInterfaceList());
  // No recorder is passed, which shows that the announcement doesn't depend on undo being
  // recorded.
  movie.engine->ClearActiveObject(nullptr, calls);
  EXPECT_EQ(movie.time_bar->events.back(), "changed 0.200 0.600");
  EXPECT_EQ(calls->GetCount(), 1);
}

TEST(EngineObjects, AFloatingLayerOverAPresentOneIsGivenBackByUndo) {
  EngineFixture movie;
  ComPtr<RecordingAviLayer> first(NewComObject<RecordingAviLayer>());
  ComPtr<RecordingAviLayer> second(NewComObject<RecordingAviLayer>());
  movie.engine->SetFloatingLayer(first, nullptr);
  ComPtr<RecordingUndoStep> step(NewComObject<RecordingUndoStep>());
  movie.engine->SetFloatingLayer(second, step);
  EXPECT_EQ(movie.engine->GetFloatingLayer(), second.get());
  // The undo has to restore the layer that was there, not merely clear the slot.
  step->ApplyAll();
  EXPECT_EQ(movie.engine->GetFloatingLayer(), first.get());
}

TEST(EngineObjects, FloatingLayerUndoSizes) {
  EngineFixture movie;
  ComPtr<RecordingAviLayer> layer(NewComObject<RecordingAviLayer>(320, 240, 1, 0.1));
  ComPtr<CFloatingLayerUndo> with(NewComObject<CFloatingLayerUndo>(movie.engine.get(), layer.get()));
  // 320 x 240 is 76800, and the item reports 24 more than that for this one-frame layer. An item
  // that holds no layer counts as 0.
  EXPECT_EQ(with->GetMemorySize(0), 76824u);
  EXPECT_EQ(with->GetDiskSize(0), 0u);
  ComPtr<CFloatingLayerUndo> without(NewComObject<CFloatingLayerUndo>(movie.engine.get(), nullptr));
  EXPECT_EQ(without->GetMemorySize(0), 0u);
}

TEST(EngineObjects, TwoViewsAtOneTimeGiveOneKeyAtTwoTimesTwo) {
  EngineFixture movie;
  movie.AddView(0.3);
  // 5e-11 apart counts as the same time, so the two views must share one key instead of giving two
  // nearly equal ones.
  movie.AddView(0.3 + 5e-11);
  movie.CreateObject("Rectangle");
  // The caller owns the returned track: ComPtr takes over the reference without adding one, just
  // as it does with NewComObject.
  ComPtr<IKeyTrack> one(movie.engine->GetActiveObjectExtents());
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->GetKeyCount(), 1);
  // Changing the view is enough, because the extents are worked out again from the views' times on
  // each call.
  movie.views[1]->time = 0.5;
  ComPtr<IKeyTrack> two(movie.engine->GetActiveObjectExtents());
  EXPECT_EQ(two->GetKeyTimes(), (std::vector<double>{0.3, 0.5}));
  EXPECT_EQ(two->GetValueAt(0.5)->GetRect(), (IntRect{0, 0, 10, 10}));
  // An object that exists at neither time has no extents.
  movie.script->extent_at = [](double) -> IExtent* { return nullptr; };
  EXPECT_EQ(movie.engine->GetActiveObjectExtents(), nullptr);
}

TEST(EngineObjects, MaskFlagAndSelectionExtentsAreUndone) {
  EngineFixture movie;
  movie.AddView(0.0);
  movie.CreateObject("Rectangle");
  ComPtr<RecordingUndoStep> step(NewComObject<RecordingUndoStep>());
  ComPtr<IInterfaceList> calls(CreateInterfaceList());
  // Made on the first request and then kept, so the next call returns the same track. The engine
  // holds it, and the raw pointer here carries no reference to release.
  IKeyTrack* made = movie.engine->GetSelectionExtents();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(movie.engine->GetSelectionExtents(), made);
  movie.engine->SetMaskOn(1, calls, step);
  // The mask flag concerns the whole movie, so the announced range runs from 0 to 10 x 0.1 = 1.0.
  EXPECT_EQ(movie.time_bar->events.back(), "changed 0.000 1.000");
  movie.engine->SetSelectionExtents(nullptr, step);
  // Dropping the selection extents must not touch the mask flag set just before.
  EXPECT_EQ(movie.engine->GetMaskOn(), 1);
  step->ApplyAll();
  EXPECT_EQ(movie.engine->GetMaskOn(), 0);
  EXPECT_EQ(movie.engine->GetSelectionExtents(), made);
}

TEST(EngineObjects, IncludeSoundIsSharedByEveryEngine) {
  EXPECT_EQ(CEditEngine::GetIncludeSoundInCutCopyPaste(), 1);
  CEditEngine::SetIncludeSoundInCutCopyPaste(0);
  EXPECT_EQ(CEditEngine::GetIncludeSoundInCutCopyPaste(), 0);
  // The flag outlives this test, so it is set back to its starting value. The checks above are
  // EXPECTs, which don't end the test on failure, so this line is still reached.
  CEditEngine::SetIncludeSoundInCutCopyPaste(1);
}

TEST(EngineObjects, AttachedInterfaceIsKept) {
  EngineFixture movie;
  ComPtr<RecordingAviLayer> held(NewComObject<RecordingAviLayer>());
  movie.engine->SetAttachedInterface(held);
  // One reference is the test's and the other the engine's, so the object stays alive for as long
  // as the engine keeps it.
  EXPECT_EQ(held->RefCountForTesting(), 2);
  // The two casts name the IUnknown reached through IAviLayer. An object with several interfaces
  // can have more than one IUnknown base at different addresses, so the path matters in a pointer
  // comparison.
  EXPECT_EQ(movie.engine->GetAttachedInterface(), static_cast<IUnknown*>(static_cast<IAviLayer*>(held.get())));
}

}  // namespace
}  // namespace mosaro
