// The movie document's commands on its movie and their update rules.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <cmath>

#include "app/tests/commands_fixture.h"
#include "core/interfaces/named_object_registry.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/object_instance.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "dialogs/key_color_dialog.h"
#include "platform/ui/dialog_builder.h"
#include "resources/program_resources.h"
#include "shapes/shape_kinds.h"

namespace mosaro::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The helpers reach into the open movie's engine, so a test calls OpenFrames before using them.
class DocumentCommands : public CommandsTest {
 protected:
  // Needs an active object. A missing or non-double setting gives NaN, which equals nothing:
  // comparisons with a number fail, and a test can use isnan to check that a key was not set.
  double Setting(const char* key) {
    ISettingValue* value = Engine()->GetActiveObject()->GetSettings()->Lookup(key);
    return value && value->GetType() == SettingType::kDouble ? value->GetDouble() : NAN;
  }
  std::string Text(int id) { return ProgramResources().Strings().Load(id); }
  // Puts a 4 by 4 selection rectangle at the frame's time, which is what the selection commands
  // look for.
  void KeySelection(int frame) {
    IKeyTrack::Cursor cursor = 0;
    Engine()->GetSelectionExtents()->SetRectAt(cursor, Engine()->FrameToTime(frame), {0, 0, 4, 4});
  }
};

TEST_F(DocumentCommands, TheMirrorsTurnTheObjectHalfATurnAndTwiceBringItBack) {
  OpenFrames(3);
  // An object of a real kind, whose shaper applies the turns to it.
  ComPtr<IUnknown> ellipse(CreateEllipseShaper());
  // Registered before the object is made, since MakeActiveObject refers to the kind by its name.
  app_.GetHost()->GetShaperRegistry()->Register(ellipse.get());
  MakeActiveObject(kFrameMode, "Ellipse");
  const double y = Setting("yRotation");
  Do(30079);  // horizontal mirror: about the Y axis
  EXPECT_DOUBLE_EQ(Setting("yRotation"), y + kPi);
  EXPECT_TRUE(std::isnan(Setting("xRotation"))) << "only the turned axis is set";
  Do(30079);
  // Two half turns may be stored as y + 2 pi or as y. The remainder folds whole turns to about 0,
  // and a value just short of a full turn gives a tiny negative number rather than nearly 2 pi.
  EXPECT_NEAR(std::remainder(Setting("yRotation") - y, 2 * kPi), 0.0, 1e-12);
  Do(30080);  // vertical mirror: about the X axis
  // The key was absent until now, so the turn counts a missing angle as 0.
  EXPECT_DOUBLE_EQ(Setting("xRotation"), kPi);
  Do(33069);
  EXPECT_DOUBLE_EQ(Setting("zRotation"), kPi / 2);
  // Clearing must leave real values behind: a key that was merely removed would read as NaN and
  // fail both loops.
  Do(33068);
  for (const char* key : {"xRotation", "yRotation", "zRotation"}) EXPECT_EQ(Setting(key), 0.0) << key;
  for (const char* key : {"xScale", "yScale"}) EXPECT_EQ(Setting(key), 1.0) << key;
}

TEST_F(DocumentCommands, GeometryWithoutAnObjectSaysSoAndExecutesNothing) {
  OpenFrames(3);
  for (CommandId id : {33069u, 30079u, 30080u, 33068u}) EXPECT_FALSE(Update(id).enabled) << id;
  // Drops what opening the movie recorded, so the emptiness check below concerns these two
  // commands alone.
  recorder->seen.clear();
  // The command runs although its update reports it disabled, so the handler has to check for an
  // object itself.
  Do(33069);
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text, "There is no active object.\nCanceling geometric operation.");
  Do(33068);
  EXPECT_TRUE(recorder->seen.empty());
  EXPECT_EQ(ui_.shown.size(), 1u) << "Clear Transformations is silent";
}

TEST_F(DocumentCommands, NumberPromptsProposeFromTheMovieAndRunTheirAction) {
  OpenFrames(30, 15);  // frame duration 0.0667 s
  Do(33037);
  ASSERT_EQ(ui_.number_requests.size(), 1u);
  // The second member of a request is the proposed value: one over the frame duration, 1 / 0.0667
  // = 15.
  EXPECT_EQ(ui_.number_requests[0].second, 15);
  EXPECT_EQ(ui_.number_requests[0].first.maximum, 100);
  Do(30108);
  EXPECT_EQ(ui_.number_requests[1].second, 30);
  // Ten times the current 30 frames.
  EXPECT_EQ(ui_.number_requests[1].first.maximum, 300);
  EXPECT_EQ(Text(ui_.number_requests[1].first.caption_id), "Stretch Time");

  ui_.number_answers.push_back(12);
  Do(30107);
  EXPECT_EQ(ui_.number_requests[2].first.maximum, 10000);
  EXPECT_EQ(Frames().size(), 12u);
  ui_.number_answers.push_back(5);
  Do(33037);
  // Five frames per second last 1 / 5 = 0.2 s each.
  EXPECT_NEAR(Engine()->GetFrameDuration(), 0.2, 1e-9);
  // An empty answer stands for Cancel; answers are queued before the command that takes them.
  ui_.number_answers.push_back(std::nullopt);
  Do(30108);
  EXPECT_EQ(Frames().size(), 12u) << "Cancel does nothing";
}

TEST_F(DocumentCommands, StretchTimeOffersTenTimesTheFramesUpToTenThousand) {
  OpenFrames(2000);
  Do(30108);
  ASSERT_EQ(ui_.number_requests.size(), 1u);
  // Ten times 2000 would be 20000, so the cap applies.
  EXPECT_EQ(ui_.number_requests[0].first.maximum, 10000);
  EXPECT_EQ(ui_.number_requests[0].second, 2000);
}

TEST_F(DocumentCommands, FadesNeedASegmentOfTwoFrames) {
  OpenFrames(4);
  // Both ends belong to the segment: 1 to 1 is a single frame, 1 to 2 is two.
  Segment(1, 1);
  EXPECT_FALSE(Update(33034).enabled);
  EXPECT_FALSE(Update(33035).enabled);
  Segment(1, 2);
  EXPECT_TRUE(Update(33034).enabled);
  EXPECT_TRUE(Update(33035).enabled);
}

TEST_F(DocumentCommands, SelectionFiltersAskTheirRadiusStoreItAndRunWithIt) {
  OpenFrames(4);
  for (CommandId id : {33102u, 33111u}) EXPECT_FALSE(Update(id).enabled) << "no selection keys";
  KeySelection(0);
  EXPECT_TRUE(Update(33111).enabled);
  EXPECT_EQ(Update(33111).text, "&Soft Edge Outward the selection in current frame...");
  EXPECT_EQ(Update(33102).text, "In&vert Selection in Frame\t` or ~");

  WatchActions();
  ui_.number_answers.push_back(7);
  Do(33111);
  ASSERT_EQ(ui_.number_requests.size(), 1u);
  // This refers into the request list, where a further prompt could move the elements, so it is
  // read before the next command that might ask.
  const NumberRequest& asked = ui_.number_requests[0].first;
  EXPECT_EQ(Text(asked.caption_id), "Soft Edge");
  EXPECT_EQ(Text(asked.label_id), "Enter width (in pixels) for soft edge (1-50):");
  EXPECT_EQ(asked.maximum, 50);
  CSettingValuePtr radius(app_.GetHost()->GetSettingValue("radiusSoftEdge"));
  ASSERT_TRUE(radius);
  EXPECT_EQ(radius->GetShort(), 7);
  ASSERT_FALSE(Watched().empty());
  // The answer 7 has to arrive twice: in the stored setting above and in the action's own
  // parameters.
  EXPECT_EQ(Watched().back()->GetId(), 49);
  EXPECT_EQ(Watched().back()->GetParameters()->Lookup("filterParam1")->GetShort(), 7);
  // Zero means that each wait begun by the command was also ended.
  EXPECT_EQ(ui_.wait_depth, 0);

  // Invert asks nothing; in time mode the segment's texts.
  Do(33102);
  EXPECT_EQ(ui_.number_requests.size(), 1u);
  EXPECT_EQ(Watched().back()->GetId(), 46);
  // The only key is at frame 0, inside 0 to 2 but outside the later segment 2 to 3.
  Segment(0, 2);
  EXPECT_EQ(Update(33108).text, "&Contract Selection in Segment...");
  EXPECT_TRUE(Update(33108).enabled);
  Segment(2, 3);
  EXPECT_FALSE(Update(33108).enabled) << "the keys lie outside the segment";
}

TEST_F(DocumentCommands, EditModesFollowTheObjectOrTheSelection) {
  OpenFrames(4);
  struct Case {
    bool object;
    bool selection_tool;
    bool key;
    bool modify_enabled;
    bool rotate_enabled;
  };
  // An object enables both modes whatever the tool. Without one, the selection tool with a key
  // enables rotating only, and the tool without a key enables neither.
  const Case cases[] = {{true, false, false, true, true},
                        {false, false, false, false, false},
                        {false, true, true, false, true},
                        {false, true, false, false, false}};
  ComPtr<RecordingShaper> marquee(NewComObject<RecordingShaper>("Marquee Selection"));
  app_.GetHost()->GetShaperRegistry()->Register(static_cast<IShaperInfo*>(marquee.get()));
  for (const Case& c : cases) {
    // Each case starts without object or keys; leftovers from the previous one could enable the
    // modes.
    Engine()->ClearActiveObject(nullptr, nullptr);
    Engine()->GetSelectionExtents()->RemoveAllKeys();
    if (c.object) MakeActiveObject(kFrameMode);
    app_.GetEnvironment()->SetValueAndRelease("shaper", CreateStringValue(c.selection_tool ? "Marquee Selection" : "Recorder"),
                                              nullptr);
    if (c.key) KeySelection(0);
    EXPECT_EQ(Update(30075).enabled, c.modify_enabled) << c.object << c.selection_tool << c.key;
    EXPECT_EQ(Update(30077).enabled, c.rotate_enabled) << c.object << c.selection_tool << c.key;
  }
  // The last case had no object, so one is made again to let the mode be chosen.
  Engine()->ClearActiveObject(nullptr, nullptr);
  MakeActiveObject(kFrameMode);
  Do(30077);
  EXPECT_EQ(doc.GetEditMode(), "rotate");
  EXPECT_TRUE(Update(30077).radio);
  EXPECT_FALSE(Update(30075).radio);
}

TEST_F(DocumentCommands, BothKeyframesIsChosenInsideTheSegmentOnly) {
  OpenFrames(6);
  EXPECT_FALSE(Update(32972).enabled) << "frame mode";
  Segment(1, 4);
  // Frame 2 lies within the segment 1 to 4; frame 5, set later, lies past its end.
  Engine()->SetCurrentTime(Engine()->FrameToTime(2), nullptr);
  Do(32972);
  EXPECT_TRUE(Update(32972).enabled);
  EXPECT_TRUE(Update(32972).radio);
  Engine()->SetCurrentTime(Engine()->FrameToTime(5), nullptr);
  EXPECT_FALSE(Update(32972).enabled);
}

TEST_F(DocumentCommands, ChannelItemsNeedTheirChannelAndSelectAllSaysWhatItCovers) {
  OpenFrames(3);
  EXPECT_FALSE(Update(30099).enabled) << "no mask";
  EXPECT_FALSE(Update(30096).enabled);
  EXPECT_FALSE(Update(30111).enabled) << "no selection";
  EXPECT_FALSE(Update(30014).enabled) << "no alpha";
  EXPECT_TRUE(Update(30117).enabled) << "Invert Mask has no rule";
  EXPECT_EQ(Update(30011).text, "Select all of t&he frame\tCtrl+A");
  EXPECT_EQ(Update(30016).text, "De&select frame\tCtrl+D");
  Segment(0, 1);
  EXPECT_EQ(Update(30011).text, "Select all of t&he segment\tCtrl+A");
  WatchActions();
  for (CommandId id : {30111u, 33109u, 30117u, 30016u}) Do(id);
  std::vector<std::uint16_t> ids;
  for (IAction* action : Watched()) ids.push_back(action->GetId());
  // Stops the test on a mismatch, since the lines below index into the list. The first two
  // commands share action 31 and differ only in invertMask, 0 against 1.
  ASSERT_EQ(ids, (std::vector<std::uint16_t>{31, 31, 38, 40}));
  EXPECT_EQ(Watched()[0]->GetParameters()->Lookup("invertMask")->GetShort(), 0);
  EXPECT_EQ(Watched()[1]->GetParameters()->Lookup("invertMask")->GetShort(), 1);
  EXPECT_FALSE(Update(33090).enabled) << "files are written uncompressed";
}

TEST_F(DocumentCommands, KeyColorBuildsTheKeyingActionFromTheDialog) {
  OpenFrames(3);
  const std::int16_t number = MakeActiveObject(kFrameMode)->GetNumber();
  // Do blocks while the modal dialog is open, so the answer has to come from a timer running in
  // the dialog's event loop. It is started beforehand and repeats until the dialog is there.
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  bool answered = false;
  QObject::connect(timer, &QTimer::timeout, timer, [timer, &answered] {
    auto* dialog = dynamic_cast<dialogs::KeyColorDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    // Stopped before the clicks so that no further tick answers again, and deleted later because
    // this code runs from the timer's own signal.
    timer->stop();
    timer->deleteLater();
    answered = true;
    // The radio button comes first, as OK ends the dialog.
    qobject_cast<QAbstractButton*>(ui::FindControl(dialog, dialogs::kKeyRgbRadio))->click();
    qobject_cast<QAbstractButton*>(ui::FindControl(dialog, ui::kIdOkButton))->click();
  });
  timer->start();
  WatchActions();
  Do(33071);
  // Without an answered dialog there may be no action to index below.
  ASSERT_TRUE(answered);
  ASSERT_EQ(Watched().size(), 1u);
  EXPECT_EQ(Watched()[0]->GetId(), 56);
  EXPECT_EQ(Watched()[0]->GetArgument(), number);
  for (const char* key : {"chromaKeyIndex", "chromaKeyRed", "chromaKeyGreen", "chromaKeyBlue", "chromaKeyTolerance",
                          "chromaKeySoftEdge"}) {
    ISettingValue* value = Watched()[0]->GetParameters()->Lookup(key);
    ASSERT_TRUE(value) << key;
    EXPECT_EQ(value->GetType(), SettingType::kShort) << key;
  }
}

}  // namespace
}  // namespace mosaro::test
