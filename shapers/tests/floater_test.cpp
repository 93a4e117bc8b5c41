/*
 * Checks how a floating selection is turned into a picture, a set of points and an on-screen
 * outline. The frame arithmetic is tested first as a plain function. The first fixture then joins
 * a recording document, layer, reader and ink to a real shaper, so a render can be followed from
 * the frame number asked of the reader to the rectangle handed to the ink. A second fixture builds
 * on it with a view, a memory device context and a dragger to drive the editor. Both fixtures
 * replace process-wide hooks when constructed and put them back when destroyed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/extent.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/extent.h"
#include "core/point_list.h"
#include "platform/picture/picture.h"
#include "platform/ui/device_context.h"
#include "shapers/editor.h"
#include "shapers/floater_editor.h"
#include "shapers/floater_shaper.h"
#include "shapers/object_keys.h"
#include "shapers/shaper_paint.h"
#include "shapers/tests/shaper_fixture.h"
#include "strokes/brush_stroke_renderer.h"
#include "tests/support/pass_through_ink.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_time_edit.h"
#include "tests/support/recording_view_site.h"

namespace mosaro {
namespace {

using test::Points;
using test::Set;

// The layers and the frame reader share this duration: the reader divides a time by it to get the
// frame number back, so the two have to agree.
constexpr double kFrame = 0.1;

// The arguments are first frame 1, last frame 3, loop type, frame mode off, step k and a segment
// of ten. Type 0 runs on and wraps through frame 0, as (1 + k) % 4. Type 1 goes up to the last
// frame and back, showing frame 1 twice where two rounds meet. Type 2 stretches frames 1 to 3 over
// the segment: k = 4 gives 1 + 4 * 3 / 10 = 2, and k = 7 gives 3. Type 3 stops on the last frame.
// The unknown type 7 behaves as type 0.
TEST(FloaterFrames, EachLoopTypeFillsASegmentOfTenFramesFromFourFrames) {
  const struct {
    std::int16_t loop_type;
    std::vector<int> frames;
  } cases[] = {{0, {1, 2, 3, 0, 1, 2, 3, 0, 1, 2}},
               {1, {1, 2, 3, 2, 1, 1, 2, 3, 2, 1}},
               {2, {1, 1, 1, 1, 2, 2, 2, 3, 3, 3}},
               {3, {1, 2, 3, 3, 3, 3, 3, 3, 3, 3}},
               {7, {1, 2, 3, 0, 1, 2, 3, 0, 1, 2}}};
  for (const auto& c : cases) {
    std::vector<int> got;
    // Steps count from the start of the segment, so k = 0 must give the first frame, 1, in every
    // case.
    for (int k = 0; k < 10; ++k) got.push_back(FloaterFrameIndex(1, 3, c.loop_type, false, k, 10));
    EXPECT_EQ(got, c.frames) << c.loop_type;
  }
}

// Out-of-range input is clamped and never reported, so a caller can use the result as a frame
// index unless the movie is empty, where the answer is still 0.
TEST(FloaterFrames, TheFirstFrameIsHeldToTheMovieAndEveryFrameStaysInIt) {
  for (std::int16_t loop_type = 0; loop_type <= 3; ++loop_type) {
    for (int k = 0; k < 10; ++k) {
      // Frame mode shows the first frame; a first frame past the last is the last.
      EXPECT_EQ(FloaterFrameIndex(2, 3, loop_type, true, k, 10), 2);
      // First frame 5 of a movie ending at 3 becomes 3. Type 0 still wraps from there, giving 3,
      // 0, 1, 2, while the other types have just the range 3 to 3 to move in.
      EXPECT_EQ(FloaterFrameIndex(5, 3, loop_type, false, k, 10), loop_type == 0 ? (3 + k) % 4 : 3) << loop_type;
      // A single frame, and a movie with no frame at all.
      EXPECT_EQ(FloaterFrameIndex(0, 0, loop_type, false, k, 10), 0);
      // A last frame of -1 stands for a movie without frames; the result is 0 and not -1.
      EXPECT_EQ(FloaterFrameIndex(0, -1, loop_type, false, k, 10), 0);
      // The lower bound holds in frame mode as well, where the first frame is returned without any
      // looping: -4 becomes 0.
      EXPECT_EQ(FloaterFrameIndex(-4, 3, loop_type, true, k, 10), 0);
    }
    // A segment that ends before it starts counts one frame.
    EXPECT_EQ(FloaterFrameIndex(1, 3, loop_type, false, 0, -5), 1);
  }
}

// A frame of the floating movie: each pixel tells its place and its frame.
ComPtr<IPict> FramePicture(std::int32_t w, std::int32_t h, int frame) {
  ComPtr<IPict> picture;
  EXPECT_EQ(CreatePicture(kPictKindColor, w, h, picture.Out()), S_OK);
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      // The fourth byte is 255 throughout, so even the corner pixel of frame 0, whose other bytes
      // are 0, differs from a cleared target. The products wrap at 256, which for the frame byte
      // starts at frame 6 (300 becomes 44).
      const std::uint8_t value[4] = {std::uint8_t(x * 7), std::uint8_t(y * 11), std::uint8_t(frame * 50), 255};
      access->WritePixel(value, x, y);
    }
  }
  return picture;
}

// Packs the four bytes with the first one lowest, so a whole pixel compares as one number. Pixel
// (1, 1) of frame 0 holds 7, 11, 0, 255 and reads as 0xFF000B07.
std::uint32_t PixelOf(IPict* picture, std::int32_t x, std::int32_t y) {
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out());
  const std::uint8_t* p = access->GetPixelPointer(x, y);
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Targets start with all four bytes 0, so a nonzero pixel after a render shows that something was
// painted there.
ComPtr<IPict> ClearPicture(std::int32_t w, std::int32_t h) {
  ComPtr<IPict> picture;
  CreatePicture(kPictKindColor, w, h, picture.Out());
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
  access->FillRect(0, 0, w, h, 0, 0, 0, 0);
  return picture;
}

CBrushStrokeRendererPtr MakeRenderer() { return NewBrushStrokeRenderer(); }

// The fixture holds one document with one floating layer and one shaper. A test may call SetLayer
// again for another size or length, then MakeObject, then change single settings before rendering,
// because the shaper reads the object's settings table at render time.
class FloatingSelectionTest : public ::testing::Test {
 protected:
  FloatingSelectionTest() {
    // The factory is shared by the whole process, so the former one is kept and restored in the
    // destructor; otherwise later tests would run with this one.
    previous_ = SetBrushStrokeRendererFactory(&MakeRenderer);
    document->engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>(320, 240, 10, kFrame));
    document->host = host.get();
    host->current_ink = ComPtr<IInkInstance>::Share(static_cast<IInkInstance*>(ink.get()));
    reader->frame_at = [this](double time) -> IPict* {
      // Rounding is needed because a quotient of such times can fall just short of a whole number:
      // 0.3 / 0.1 is slightly under 3 in doubles, and a plain cast would record frame 2.
      const int frame = static_cast<int>(std::lround(time / kFrame));
      frames_read.push_back(frame);
      // Size is read from the current layer at the time of the call, so a later SetLayer needs no
      // new reader. Detach hands the picture's reference to the caller, as a raw pointer return
      // requires.
      return FramePicture(layer->width, layer->height, frame).Detach();
    };
    SetLayer(20, 10, 1);
    shaper = QueryAs<IShaper>(ComPtr<IUnknown>(CreateFloaterShaper()).get());
    QueryAs<IShaperEdit>(shaper.get())->SetHost(document.get(), 1);
  }
  ~FloatingSelectionTest() override { SetBrushStrokeRendererFactory(previous_); }

  // Replaces the layer in both the fixture and the engine and ties it to the shared reader, so
  // frames of the new layer are recorded in frames_read too. A duration of 0 can be given to test
  // a movie that has no usable timing.
  void SetLayer(std::int32_t w, std::int32_t h, std::int32_t frames, double duration = kFrame) {
    layer.Reset(NewComObject<test::RecordingAviLayer>(w, h, frames, duration));
    layer->frame_reader = reader.get();
    document->engine->floating_layer = ComPtr<IAviLayer>::Share(layer.get());
  }
  // The active object: a floating selection at the position with its
  // reference offsets, in frame mode at time 0.
  IObjectInstance* MakeObject(RealPoint position, std::int16_t x_offset, std::int16_t y_offset,
                              RealPoint scale = {1, 1}) {
    settings = test::FrameModeTable(0.0);
    Set(settings, "shaper", CreateStringValue("Floating Selection"));
    // The path has two equal points, a stroke that does not move, so the position is the same
    // wherever on the path it is read.
    Set(settings, "path", CreatePointListValue(Points({position, position})));
    Set(settings, "xScale", CreateDoubleValue(scale.x));
    Set(settings, "yScale", CreateDoubleValue(scale.y));
    Set(settings, "floaterXRefOffset", CreateShortValue(x_offset));
    Set(settings, "floaterYRefOffset", CreateShortValue(y_offset));
    Set(settings, "floaterFirstFrame", CreateShortValue(0));
    // These defaults hold the movie at its last frame, which for the one-frame layer of the
    // constructor is frame 0.
    Set(settings, "floaterLoopType", CreateShortValue(3));
    document->engine->SetActiveObject(true);
    // The object keeps using this same table, which is what lets tests alter entries after the
    // call. The returned pointer is borrowed from the engine and must not be released.
    document->engine->active_object->Init(settings, 1, shaper.get(), document.get());
    return document->engine->active_object.get();
  }
  // Passes on the shaper's stroke with its reference, so callers wrap the result in a ComPtr. It
  // is null when nothing was drawn.
  IStroke* Render(IPict* target, double t = 0.0) {
    return shaper->Render(target, document->engine->active_object.get(), t);
  }

  // Declared first and therefore released last, after the shaper that was given it as its host.
  ComPtr<test::RecordingMovieDocument> document{NewComObject<test::RecordingMovieDocument>("doc", "", true)};
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
  ComPtr<test::PassThroughInk> ink{NewComObject<test::PassThroughInk>()};
  ComPtr<test::RecordingTimeEdit> reader{NewComObject<test::RecordingTimeEdit>()};
  ComPtr<test::RecordingAviLayer> layer;
  ComPtr<IShaper> shaper;
  CSettingsTablePtr settings;
  std::vector<int> frames_read;

 private:
  BrushStrokeRendererFactory previous_ = nullptr;
};

TEST_F(FloatingSelectionTest, OverASegmentTheFramesFollowTheLoopTypeAndFrameModeShowsTheFirst) {
  SetLayer(20, 10, 4);
  MakeObject({50, 40}, 10, 5);
  Set(settings, "floaterFirstFrame", CreateShortValue(1));
  Set(settings, "floaterLoopType", CreateShortValue(1));
  Set(settings, "timeMode", CreateShortValue(1));
  Set(settings, "startTime", CreateDoubleValue(0.0));
  // The end time is the start of the tenth frame, and that frame still belongs to the segment: 0.0
  // to 0.9 in steps of 0.1 makes ten frames.
  Set(settings, "endTime", CreateDoubleValue(0.9));
  ComPtr<IPict> target = ClearPicture(100, 80);
  for (int k = 0; k < 10; ++k) ComPtr<IStroke> stroke(Render(target.get(), k * kFrame));
  EXPECT_EQ(frames_read, (std::vector<int>{1, 2, 3, 2, 1, 1, 2, 3, 2, 1}));
  // Cleared so that the next check sees just the one read made in frame mode.
  frames_read.clear();
  Set(settings, "timeMode", CreateShortValue(0));
  Set(settings, "time", CreateDoubleValue(0.4));
  ComPtr<IStroke> stroke(Render(target.get(), 0.4));
  EXPECT_EQ(frames_read, std::vector<int>{1});
}

TEST_F(FloatingSelectionTest, AnUntransformedRenderIsTheFrameWithItsReferencePointOnThePath) {
  MakeObject({50.5, 40.7}, 10, 5);
  ComPtr<IPict> target = ClearPicture(100, 80);
  ComPtr<IStroke> stroke(Render(target.get()));
  ASSERT_NE(stroke, nullptr);
  // The top-left at the position minus the offsets, floored: (40, 35).
  ComPtr<IPict> frame = FramePicture(20, 10, 0);
  for (std::int32_t y = 0; y < 80; ++y) {
    for (std::int32_t x = 0; x < 100; ++x) {
      // The far edges are exclusive: 20 by 10 pixels from (40, 35) reach x = 59 and y = 44.
      // Outside them the target has to keep its zeros.
      const bool inside = x >= 40 && x < 60 && y >= 35 && y < 45;
      ASSERT_EQ(PixelOf(target.get(), x, y), inside ? PixelOf(frame.get(), x - 40, y - 35) : 0u) << x << "," << y;
    }
  }
  ASSERT_EQ(ink->calls.size(), 1u);
  EXPECT_EQ(ink->calls[0].rect, (IntRect{40, 35, 60, 45}));
  EXPECT_EQ(ink->calls[0].frame_at, IntPoint(40, 35));
  EXPECT_TRUE(ink->calls[0].had_settings);
  // A colour frame goes to the ink as a picture with its own colours.
  EXPECT_EQ(ink->calls[0].flag, kInkApplyOwnColours);
  // The ink was given the settings for the one application only.
  EXPECT_EQ(ink->settings, nullptr);

  // Without a target the ink paints a cleared picture of the placement's size.
  ComPtr<IStroke> own(Render(nullptr));
  // The rectangle now starts at (0, 0) of the new picture, while the frame point passed to the ink
  // stays at the place in the document.
  ASSERT_EQ(ink->calls.size(), 2u);
  EXPECT_EQ(ink->calls[1].rect, (IntRect{0, 0, 20, 10}));
  EXPECT_EQ(ink->calls[1].frame_at, IntPoint(40, 35));
}

// The offsets 20 and 15 are half of 40 by 30, so the picture turns and grows about its own centre.
TEST_F(FloatingSelectionTest, AFrameTurnedAndScaledCoversItsTransformedCorners) {
  SetLayer(40, 30, 1);
  IObjectInstance* object = MakeObject({100, 90}, 20, 15, {1.5, 1.5});
  Set(settings, "zRotation", CreateDoubleValue(0.3));
  ComPtr<IPict> target = ClearPicture(320, 240);
  ComPtr<IStroke> stroke(Render(target.get()));
  ASSERT_EQ(ink->calls.size(), 1u);
  ComPtr<IExtent> extent(shaper->GetExtent(object, 0.0));
  const IntRect painted = ink->calls[0].rect, bounds = extent->GetRect();
  // The painted rectangle and the extent come from separate calls and are both whole numbers, so
  // one pixel of difference is allowed on each side.
  EXPECT_LE(std::abs(painted.left - bounds.left), 1);
  EXPECT_LE(std::abs(painted.top - bounds.top), 1);
  EXPECT_LE(std::abs(painted.right - bounds.right), 1);
  EXPECT_LE(std::abs(painted.bottom - bounds.bottom), 1);
  // The centre of the picture lands on the position.
  EXPECT_NE(PixelOf(target.get(), 100, 90), 0u);
  // Scaled to 60 by 45, the picture reaches at most 37.5 pixels from its centre at (100, 90) at
  // any angle, so this point must stay clear.
  EXPECT_EQ(PixelOf(target.get(), 10, 10), 0u);
}

TEST_F(FloatingSelectionTest, AFrameTooLargeForTheRendererDrawsNothing) {
  // A scale of 200 turns the 20 by 10 frame into 4000 by 2000 pixels. The render gives up with a
  // null stroke before the ink is called.
  MakeObject({50, 40}, 10, 5, {200, 200});
  ComPtr<IPict> target = ClearPicture(100, 80);
  EXPECT_EQ(Render(target.get()), nullptr);
  EXPECT_TRUE(ink->calls.empty());
}

// A missing layer and a frame duration of 0 are treated alike: no stroke, no extent, and a point
// list that exists but is empty, so callers of GetPointsAt can count without a null check.
TEST_F(FloatingSelectionTest, WithoutAFloatingLayerOrWithoutAFrameDurationThereIsNothing) {
  for (bool has_layer : {false, true}) {
    if (has_layer) {
      SetLayer(20, 10, 4, 0.0);
    } else {
      document->engine->floating_layer.Reset();
    }
    IObjectInstance* object = MakeObject({50, 40}, 10, 5);
    ComPtr<IPict> target = ClearPicture(100, 80);
    EXPECT_EQ(Render(target.get()), nullptr) << has_layer;
    CPointListPtr points(shaper->GetPointsAt(object, 0.0));
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->GetCount(), 0);
    EXPECT_EQ(ComPtr<IExtent>(shaper->GetExtent(object, 0.0)), nullptr);
  }
  // Checked after both rounds: neither case may get as far as asking for a frame.
  EXPECT_TRUE(frames_read.empty());
  EXPECT_TRUE(ink->calls.empty());
}

TEST_F(FloatingSelectionTest, ThePointsAreThePictureAboutItsReferencePointAndTheExtentTheirPlace) {
  SetLayer(100, 60, 1);
  IObjectInstance* object = MakeObject({100, 80}, 50, 30);
  // The time 5.0 lies outside the object's own time of 0 and the points still come, unlike the
  // extent, which is null at 0.5.
  CPointListPtr points(shaper->GetPointsAt(object, 5.0));
  ASSERT_EQ(points->GetCount(), 4);
  // The corners run from the top left by way of the top right, relative to the reference point: 0
  // - 50 and 0 - 30 for the first. Adding the position (100, 80) gives the extent's left and top
  // of 50.
  const RealPoint corners[] = {{-50, -30}, {50, -30}, {50, 30}, {-50, 30}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(points->GetPoint(i), corners[i]) << i;
  ComPtr<IExtent> extent(shaper->GetExtent(object, 0.0));
  ASSERT_NE(extent, nullptr);
  EXPECT_EQ(extent->GetRect(), (IntRect{50, 50, 150, 110}));
  // No cache is kept in the object, and outside its time there is none.
  EXPECT_EQ(settings->Lookup("extent"), nullptr);
  EXPECT_EQ(ComPtr<IExtent>(shaper->GetExtent(object, 0.5)), nullptr);
}

// Names are matched with their case, so "Default" makes no editor although "default" does. A null
// name counts as the default, and "modify" is refused.
TEST_F(FloatingSelectionTest, TheDefaultToolIsTheFloaterEditorAndTheEditModesAreTheBases) {
  const struct {
    const char* name;
    bool made;
    bool floater;
  } cases[] = {{nullptr, true, true},       {"default", true, true},      {"modify", false, false},
               {"rotate", true, false},     {"edit path", true, false},   {"center point", true, false},
               {"Default", false, false}};
  for (const auto& c : cases) {
    ComPtr<IEditor> editor(QueryAs<IShaperEdit>(shaper.get())->CreateEditor(c.name));
    const char* name = c.name ? c.name : "null";
    EXPECT_EQ(editor != nullptr, c.made) << name;
    EXPECT_EQ(dynamic_cast<CFloaterEditor*>(editor.get()) != nullptr, c.floater) << name;
  }
}

// The editor.

class TimedView final : public test::RecordingViewSite {
 public:
  void StartEditorTimer(std::int32_t ms) override { timers.push_back(ms); }
  void StopEditorTimer() override { ++stops; }
  void InvalidateExtent(IExtent* extent) override { extents.push_back(extent->GetRect()); }
  std::vector<std::int32_t> timers;
  int stops = 0;
  std::vector<IntRect> extents;
};

// Returning false reports that nothing was dropped, which makes the editor take up its edit again
// after the drag.
class RecordingDragger final : public ShapeDragger {
 public:
  bool DragActiveObject(const ShapeDrag& drag) override {
    drags.push_back(drag);
    return false;
  }
  std::vector<ShapeDrag> drags;
};

class FloatingSelectionEditorTest : public FloatingSelectionTest {
 protected:
  FloatingSelectionEditorTest() {
    view->document = document.get();
    view->dc = &dc;
    // The dragger is installed as a bare pointer to a member, so the destructor has to take it out
    // before the member goes away.
    SetShapeDragger(&dragger);
    // With the 20 by 10 layer this puts the selection at (90, 75) to (110, 85), the rectangle the
    // editor tests count on.
    MakeObject({100, 80}, 10, 5);
  }
  ~FloatingSelectionEditorTest() override { SetShapeDragger(nullptr); }
  ComPtr<CFloaterEditor> Begin() {
    ComPtr<CFloaterEditor> editor(static_cast<CFloaterEditor*>(CreateFloaterEditor()));
    editor->BeginEdit(view.get());
    return editor;
  }

  ui::MemoryDC dc{320, 240};
  ComPtr<TimedView> view{NewComObject<TimedView>()};
  RecordingDragger dragger;
};

// The rounds end the edit after 0 to 3 ticks, with the outline shown after an even number and
// hidden after an odd one. EndEdit must leave the untouched image from both states, so it has to
// know what is on screen at that moment.
TEST_F(FloatingSelectionEditorTest, TheOutlineBlinksOnTheTimerAndTheEndTakesOffWhatIsShown) {
  const QImage clean = dc.Image().copy();
  for (int ticks : {0, 1, 2, 3}) {
    ComPtr<CFloaterEditor> editor = Begin();
    ASSERT_NE(editor->Outline(), nullptr);
    EXPECT_EQ(editor->Outline()->GetPoint(0), RealPoint(90, 75));
    // The selection and its centre cross are asked to be painted.
    ASSERT_FALSE(view->extents.empty());
    // The area asked for is the selection widened by 2 pixels on each side: 90 - 2 = 88 and 110 +
    // 2 = 112.
    EXPECT_EQ(view->extents.back(), (IntRect{88, 73, 112, 87}));
    editor->Draw(dc);
    const QImage shown = dc.Image().copy();
    EXPECT_NE(shown, clean);
    EXPECT_EQ(view->timers.back(), CFloaterEditor::kBlinkMilliseconds);
    for (int i = 1; i <= ticks; ++i) {
      editor->OnTimer();
      EXPECT_EQ(editor->IsOutlineShown(), i % 2 == 0);
      // Two ticks must bring back exactly the pixels of the first Draw, or traces would pile up
      // while the outline blinks.
      if (i % 2 == 0) EXPECT_EQ(dc.Image(), shown) << ticks;
      else EXPECT_NE(dc.Image(), shown) << ticks;
    }
    // Compared as a difference, because the view and its counters are shared by all rounds.
    const int stops = view->stops;
    editor->EndEdit(1);
    EXPECT_EQ(view->stops, stops + 1);
    EXPECT_EQ(dc.Image(), clean) << ticks;
  }
  // The timer starts at the first Draw of an edit only.
  const std::size_t started = view->timers.size();
  ComPtr<CFloaterEditor> editor = Begin();
  editor->Draw(dc);
  editor->Draw(dc);
  EXPECT_EQ(view->timers.size(), started + 1);
  editor->Draw(dc);
  editor->EndEdit(0);
}

// Neither a left press outside nor a right press inside starts a drag. The left press inside does,
// and with Alt held the place no longer matters.
TEST_F(FloatingSelectionEditorTest, APressInsideDragsTheSelectionOutOfTheViewAndOutsideOnlyWithAlt) {
  ComPtr<CFloaterEditor> editor = Begin();
  editor->Draw(dc);
  editor->OnButtonDown({30, 30}, kKeyLeftButton, 0, 1.0);
  editor->OnButtonDown({100, 80}, kKeyRightButton, 0, 1.0);
  EXPECT_TRUE(dragger.drags.empty());
  editor->OnButtonDown({100, 80}, kKeyLeftButton, 0, 1.0);
  ASSERT_EQ(dragger.drags.size(), 1u);
  EXPECT_EQ(dragger.drags[0].image_rect, (IntRect{90, 75, 110, 85}));
  // Nothing was dropped: the edit began again.
  ASSERT_NE(editor->Outline(), nullptr);
  editor->SetModifierKeys(kModifierAlt);
  editor->OnButtonDown({30, 30}, kKeyLeftButton, 0, 1.0);
  EXPECT_EQ(dragger.drags.size(), 2u);
  editor->EndEdit(1);
}

TEST_F(FloatingSelectionEditorTest, WithoutAFloatingSelectionThereIsNothingToShowOrDrag) {
  // The fixture has already made an object, so it is taken away before the edit begins. Alt is
  // held later so that the missing selection, not the place of the press, is what prevents the
  // drag.
  document->engine->SetActiveObject(false);
  ComPtr<CFloaterEditor> editor = Begin();
  const QImage clean = dc.Image().copy();
  editor->Draw(dc);
  editor->OnTimer();
  editor->SetModifierKeys(kModifierAlt);
  editor->OnButtonDown({100, 80}, kKeyLeftButton, 0, 1.0);
  editor->EndEdit(1);
  EXPECT_EQ(dc.Image(), clean);
  EXPECT_TRUE(view->timers.empty());
  EXPECT_TRUE(dragger.drags.empty());
}

}  // namespace
}  // namespace mosaro
