// The selection operations on real in-memory movies: image, selection and
// mask layers over one movie, the real engine, scripted window services.
#include <gtest/gtest.h>

#include "actions/action.h"
#include "core/extent.h"
#include "core/interface_list.h"
#include "core/interfaces/key_track.h"
#include "core/named_object_registry.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/ui_services.h"
#include "model/avi_video_layer.h"
#include "model/edit_engine.h"
#include "model/movie_factory.h"
#include "model/object_instance.h"
#include "model/tests/movie_fixture.h"
#include "shapers/floater_op_helper.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_shaper.h"
#include "tests/support/recording_time_edit.h"
#include "tests/support/recording_undo_step.h"
#include "tests/support/scripted_ui.h"

namespace mosaro {
namespace {

using test::kFrame;
using test::kHeight;
using test::kWidth;
using test::PixelAt;
using test::Rgba;
using test::SolidPicture;

// Colour and alpha are handled as one set of channels, both when the image layer is set up and
// when a test reads a frame back.
constexpr std::uint16_t kImageAndAlpha = kChannelImage | kChannelAlpha;

// A document whose engine is the real one.
class EngineDocument final : public test::RecordingMovieDocument {
 public:
  EngineDocument() : RecordingMovieDocument("movie") {}
  IEditEngine* GetEditEngine() override { return real_engine; }
  // Not owned; the fixture's engine member keeps the object alive. GetEditEngine returns null
  // until this is set.
  IEditEngine* real_engine = nullptr;
};

// Builds a twelve-frame movie with image, selection and mask layers under a real engine. Only the
// host, the undo step and the window services are test doubles, so pixel and key changes can be
// read back from the movie itself.
class FloaterTest : public ::testing::Test {
 protected:
  // Members are initialized in declaration order, so the movie file factory is in place before the
  // movie and the engine are created.
  FloaterTest()
      : previous_factory_(SetMovieFileFactory(&MovieFileFactory())),
        movie(test::NewMovie(12)),
        document(NewComObject<EngineDocument>()),
        host(NewComObject<test::RecordingAppHost>()),
        registry(CreateNamedObjectRegistry()),
        image(CreateAviVideoLayer()),
        selection(CreateAviVideoLayer()),
        mask(CreateAviVideoLayer()),
        engine(CreateEditEngine()),
        ui_scope(&ui) {
    // Every frame's selection weights: 255 at (1, 1), 0 elsewhere.
    ComPtr<IPict> weights = CreateFilledMask(kWidth, kHeight, 0, nullptr, 0);
    ComPtr<IPictAccess> access;
    weights->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out());
    const std::uint8_t full = 255;
    access->WritePixel(&full, 1, 1);
    // Only (1, 1) is selected, so that pixel shows an effect and its neighbours show what was left
    // alone.
    for (int f = 0; f < 12; ++f) EXPECT_EQ(movie->ReplaceFrame(kChannelSelection, f * kFrame, weights), S_OK);
    document->host = host;
    host->settings.Reset(CreateSettingsTable());
    host->registry = registry;
    // By default actions are recorded and reported as done without being carried out. A test that
    // needs their effects replaces this function.
    host->execute = [this](IAction* action) {
      executed.push_back(action->GetId());
      parameters.push_back(ComPtr<ISettingsTable>::Share(action->GetParameters()));
      return kActionDone;
    };
    image->Init(movie, kImageAndAlpha, 1, document, true);
    selection->Init(movie, kChannelSelection, 2, document, false);
    mask->Init(movie, kChannelMask, 3, document, false);
    engine->Attach(document, image, selection, mask);
    // Comes before helper.Init, which receives the document and can find the engine only through
    // it.
    document->real_engine = engine.get();
    helper.Init(nullptr, document, nullptr, 0);
  }
  // The factory is process-wide, so the previous one is put back for the tests that follow.
  ~FloaterTest() override { SetMovieFileFactory(previous_factory_); }

  // Stores the selection rectangle as a key at the frame's time. The helper finds selections
  // through these keys, while the weights are already present in all twelve frames.
  void Key(int frame, IntRect rect) {
    IKeyTrack::Cursor cursor = 0;
    engine->GetSelectionExtents()->SetRectAt(cursor, frame * kFrame, rect);
  }
  // Both ends are frame numbers and both belong to the range: Segment(0, 10) covers eleven frames.
  void Segment(int first, int last) {
    engine->SetTimeMode(kTimeMode, nullptr);
    engine->SetSegmentStart(first * kFrame, nullptr);
    engine->SetSegmentEnd(last * kFrame, nullptr);
  }
  // Calls the helper directly and not through the host, so the code passed here does not appear in
  // executed; only actions the helper itself issues do.
  ActionStatus Run(std::uint16_t code, ISettingsTable* table = nullptr) {
    CActionPtr action(CreateAction(code, document, 0, table));
    return helper.HandleAction(action, step, calls);
  }
  // Reads from the movie, not from a layer. If no picture comes back the expectation fails and a
  // default colour is returned, so the test continues without using a null pointer.
  Rgba ImageAt(int frame, int x = 1, int y = 1) {
    ComPtr<IPict> picture;
    EXPECT_EQ(movie->GetFramePicture(kImageAndAlpha, frame * kFrame, nullptr, picture.Out(), nullptr), S_OK);
    return picture ? PixelAt(picture, x, y) : Rgba{};
  }
  // Gives the selection weight at (1, 1): 255 as set up, 0 once the selection is cleared.
  std::uint8_t SelectionAt(int frame) {
    ComPtr<IPict> picture;
    EXPECT_EQ(movie->GetFramePicture(kChannelSelection, frame * kFrame, nullptr, picture.Out(), nullptr), S_OK);
    return picture ? PixelAt(picture, 1, 1)[0] : 0;
  }
  // Takes the colour with straight alpha; erasing writes it premultiplied.
  void Background(RGBAColor colour) {
    host->settings->SetValueAndRelease("backgroundColor", CreateRGBAValue(colour), nullptr);
  }

  IMovieFileFactory* previous_factory_;
  ComPtr<test::RecordingMovieFileLayer> movie;
  ComPtr<EngineDocument> document;
  ComPtr<test::RecordingAppHost> host;
  ComPtr<INamedObjectRegistry> registry;
  ComPtr<IAviLayer> image, selection, mask;
  ComPtr<CEditEngine> engine;
  test::ScriptedUi ui;
  // Declared after ui so that it is destroyed first, while the services it refers to still exist.
  ScopedUi ui_scope;
  // Collects what an operation records for undo; ApplyAll plays it back into the movie and the
  // engine.
  ComPtr<test::RecordingUndoStep> step{NewComObject<test::RecordingUndoStep>()};
  ComPtr<IInterfaceList> calls{CreateInterfaceList()};
  std::vector<std::uint16_t> executed;
  std::vector<ComPtr<ISettingsTable>> parameters;
  CFloaterOpHelper helper;
};

TEST_F(FloaterTest, FloatingNeedsASelectionInTheRangeAndAnAnswer) {
  // There is no key yet, so the float is not handled at all, which differs from the failure after
  // Cancel.
  EXPECT_EQ(Run(17), kActionNotHandled);
  // A key outside the segment asks; Cancel fails the float.
  Segment(2, 4);
  Key(3, {0, 0, 4, 4});
  Key(8, {0, 0, 4, 4});
  // An empty answer stands for Cancel. The list of actions must stay empty, so the question comes
  // before anything is deleted.
  ui.choice_answers.push_back(std::nullopt);
  EXPECT_EQ(Run(17), kActionFailed);
  EXPECT_TRUE(executed.empty());
}

TEST_F(FloaterTest, AFloatDeletesChangesTheToolAndMakesTheFloaterCentredOnTheSelection) {
  engine->SetCurrentTime(2 * kFrame, nullptr);
  Key(2, {3, 1, 44, 5});  // 41 wide, 4 high
  host->settings->SetValueAndRelease("shaper", CreateStringValue("Marquee Selection"), nullptr);
  EXPECT_EQ(Run(17), kActionDone);
  // The order is delete (3), tool change (14), then the new floater (2).
  EXPECT_EQ(executed, (std::vector<std::uint16_t>{3, 14, 2}));
  EXPECT_STREQ(parameters[1]->Lookup("shaper")->GetString(), "Floating Selection");
  ISettingsTable* bag = parameters[2];
  EXPECT_STREQ(bag->Lookup("previousShaper")->GetString(), "Marquee Selection");
  // Half the size in whole pixels: 41 / 2 gives 20 and 4 / 2 gives 2. Added to the corner (3, 1)
  // this puts the path at (23, 3).
  EXPECT_EQ(bag->Lookup("floaterXRefOffset")->GetShort(), 20);
  EXPECT_EQ(bag->Lookup("floaterYRefOffset")->GetShort(), 2);
  IPointList* path = bag->Lookup("path")->GetPointList();
  ASSERT_EQ(path->GetCount(), 2);
  EXPECT_EQ(path->GetPoint(0), RealPoint(23, 3));
  EXPECT_EQ(path->GetPoint(1), RealPoint(23, 3));
  EXPECT_DOUBLE_EQ(bag->Lookup("xScale")->GetDouble(), 1.0);
  EXPECT_NE(engine->GetFloatingLayer(), nullptr);

  // Duplicate leaves the pixels: no delete; an offset moves the centre by
  // whole pixels toward zero.
  executed.clear();
  parameters.clear();
  CSettingsTablePtr offsets(CreateSettingsTable());
  offsets->SetValueAndRelease("floatOffsetByX", CreateDoubleValue(2.7), nullptr);
  offsets->SetValueAndRelease("floatOffsetByY", CreateDoubleValue(-2.7), nullptr);
  // The selection is still there because the host only recorded the delete. The offsets 2.7 and
  // -2.7 are cut to 2 and -2, so (23, 3) becomes (25, 1); rounding down would give y = 0.
  EXPECT_EQ(Run(16, offsets), kActionDone);
  EXPECT_EQ(executed, (std::vector<std::uint16_t>{14, 2}));
  EXPECT_EQ(parameters[1]->Lookup("path")->GetPointList()->GetPoint(0), RealPoint(25, 1));
}

// With an object active (a pasted selection while the marquee is the tool),
// delete, duplicate and float are left to the document, which renders or
// drops the object; erase still takes the selected pixels.
TEST_F(FloaterTest, WhileAnObjectIsActiveDeleteDuplicateAndFloatAreTheObjects) {
  Key(0, {0, 0, 4, 4});
  CSettingsTablePtr table(CreateSettingsTable());
  ComPtr<IObjectInstance> object(CreateObjectInstance());
  // The object needs no shaper here, since being the active one is enough to make the helper step
  // back.
  object->Init(table, 1, nullptr, document);
  engine->SetActiveObject(object);
  const Rgba before = ImageAt(0);
  for (std::uint16_t code : {3, 16, 17}) EXPECT_EQ(Run(code), kActionNotHandled) << code;
  EXPECT_TRUE(executed.empty());
  EXPECT_EQ(engine->GetFloatingLayer(), nullptr);
  EXPECT_EQ(ImageAt(0), before);
  EXPECT_EQ(SelectionAt(0), 255);
  EXPECT_EQ(Run(18), kActionDone);
}

TEST_F(FloaterTest, EraseBlendsTheBackgroundThroughTheSelectionFrameByFrame) {
  Segment(0, 10);  // ten frame durations: eleven frames
  // Frame 11 gets a key as well, so it can stay unchanged only because it lies outside the
  // segment.
  for (int f = 0; f <= 11; ++f) Key(f, {0, 0, kWidth, kHeight});
  Background({200, 100, 50, 128});
  const Rgba untouched = ImageAt(11);
  const Rgba beside = ImageAt(4, 2, 2);
  EXPECT_EQ(Run(18), kActionDone);
  RGBAColor premultiplied{200, 100, 50, 128};
  // At full weight the background replaces the pixel. With alpha 128 the colour 200, 100, 50 is
  // stored as roughly 100, 50, 25.
  premultiplied.Premultiply();
  for (int f = 0; f <= 10; ++f) {
    EXPECT_EQ(ImageAt(f), (Rgba{premultiplied.red, premultiplied.green, premultiplied.blue, 128})) << f;
  }
  EXPECT_EQ(ImageAt(11), untouched);
  EXPECT_EQ(ImageAt(4, 2, 2), beside);  // weight 0
  ASSERT_FALSE(ui.progress_updates.empty());
  // The last update must report all eleven frames, so a count taken from the ten durations would
  // fail.
  EXPECT_EQ(ui.progress_updates.back(), (std::pair<int, int>{11, 11}));
  EXPECT_EQ(ui.progress_texts.front(), "Deleting selection...");
  // Undone with the recorder, frame by frame.
  step->ApplyAll();
  EXPECT_EQ(ImageAt(3), test::FrameColour(3));
}

TEST_F(FloaterTest, OneFrameNoWindowAndATransparentBackgroundErasesToZero) {
  engine->SetCurrentTime(5 * kFrame, nullptr);
  // No segment is set, so only the current frame is erased. The rectangle is larger than the
  // picture on all sides and has to be cut to it before pixels are touched.
  Key(5, {-3, -3, 100, 100});  // clipped to the frame
  Background({90, 80, 70, 0});
  EXPECT_EQ(Run(18), kActionDone);
  // Premultiplying with alpha 0 turns 90, 80, 70 into zeros, so no trace of the background colour
  // may remain.
  EXPECT_EQ(ImageAt(5), (Rgba{0, 0, 0, 0}));
  EXPECT_TRUE(ui.progress_updates.empty());
}

TEST_F(FloaterTest, ACancelledEraseLeavesTheMovieAsItWas) {
  Segment(0, 9);
  for (int f = 0; f <= 9; ++f) Key(f, {0, 0, kWidth, kHeight});
  // Cancelling leaves the operation by an exception, when earlier frames may already have been
  // changed. The undo record must therefore be complete enough to restore them.
  ui.cancel_progress_at = 3;
  EXPECT_THROW(Run(18), CUserException);
  step->ApplyAll();  // the road's roll-back
  for (int f = 0; f <= 9; ++f) EXPECT_EQ(ImageAt(f), test::FrameColour(f)) << f;
}

TEST_F(FloaterTest, ClearingBlanksTheChannelAndDropsTheKeysInRange) {
  for (int f : {1, 3, 4, 7}) Key(f, {0, 0, 2, 2});
  // Both ends are included: frames 3 and 5 are blanked and the keys at 3 and 4 go, while frame 2
  // and the keys at 1 and 7 stay.
  helper.ClearSelection(step, calls, 3 * kFrame, 5 * kFrame);
  EXPECT_EQ(SelectionAt(3), 0);
  EXPECT_EQ(SelectionAt(5), 0);
  EXPECT_EQ(SelectionAt(2), 255);
  std::vector<int> kept;
  for (double t : engine->GetSelectionExtents()->GetKeyTimes()) kept.push_back(engine->TimeToFrame(t));
  EXPECT_EQ(kept, (std::vector<int>{1, 7}));
  EXPECT_GT(calls->GetCount(), 0);
  step->ApplyAll();
  EXPECT_EQ(SelectionAt(4), 255);
  // Undo has to bring back both halves, the weights in the movie and the two removed keys.
  EXPECT_EQ(engine->GetSelectionExtents()->GetKeyCount(), 4);
}

TEST_F(FloaterTest, EraseThenUndoThenFloatTheSegmentsSelection) {
  // The selection tool's road: delete runs the erase through the host and
  // clears the selection; the helper answers both.
  host->execute = [this](IAction* action) {
    executed.push_back(action->GetId());
    parameters.push_back(ComPtr<ISettingsTable>::Share(action->GetParameters()));
    // Only delete (3) and erase (18) are really carried out; the tool change and the new floater
    // are just recorded.
    if (action->GetId() != 3 && action->GetId() != 18) return kActionDone;
    // A second helper answers the nested action while the outer one is still inside its own
    // HandleAction.
    CFloaterOpHelper inner;
    inner.Init(nullptr, document, nullptr, 0);
    return inner.HandleAction(action, step, calls);
  };
  Segment(2, 5);
  for (int f = 2; f <= 5; ++f) Key(f, {1, 1, 5, 4});
  Background({0, 0, 255, 255});
  const Rgba before = ImageAt(3);
  EXPECT_EQ(Run(18), kActionDone);
  EXPECT_EQ(ImageAt(3), (Rgba{0, 0, 255, 255}));
  // Restores the pixels first, so that the float afterwards starts from the original frames.
  step->ApplyAll();
  EXPECT_EQ(ImageAt(3), before);

  EXPECT_EQ(Run(17), kActionDone);
  // The first Run(18) bypassed the host, so the 18 listed here is the erase issued by the float's
  // delete.
  EXPECT_EQ(executed, (std::vector<std::uint16_t>{3, 18, 14, 2}));
  ISettingsTable* bag = parameters.back();
  // The rectangle is 4 wide and 3 high, giving halves of 2 and 1, and from the corner (1, 1) a
  // path point of (3, 2).
  EXPECT_EQ(bag->Lookup("floaterXRefOffset")->GetShort(), 2);
  EXPECT_EQ(bag->Lookup("floaterYRefOffset")->GetShort(), 1);
  EXPECT_EQ(bag->Lookup("path")->GetPointList()->GetPoint(0), RealPoint(3, 2));
  // The delete also clears the selection, so no key may be left in the segment.
  EXPECT_FALSE(engine->GetSelectionExtents()->HasKeysInRange(2 * kFrame, 5 * kFrame));
  // The float took the pixels out of the frames.
  EXPECT_EQ(ImageAt(3), (Rgba{0, 0, 255, 255}));
}

TEST(FilledMaskTest, FillsThePictureAndTheClippedRectangle) {
  // Cut to the 4 by 3 picture, this covers x 0 to 1 and y 1 to 2. So (1, 2) gets 99, while (2, 2)
  // lies on the excluded right edge and (0, 0) above the top, and both keep 7.
  const IntRect rect{-2, 1, 2, 10};
  ComPtr<IPict> mask = CreateFilledMask(4, 3, 7, &rect, 99);
  EXPECT_EQ(mask->GetKind(), kPictKindMask);
  EXPECT_EQ(PixelAt(mask, 0, 0)[0], 7);
  EXPECT_EQ(PixelAt(mask, 1, 2)[0], 99);
  EXPECT_EQ(PixelAt(mask, 2, 2)[0], 7);
}

}  // namespace
}  // namespace mosaro
