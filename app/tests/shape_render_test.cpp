// The shape kinds through a real document: each kind's create-object action
// paints its mask through the Color Ink on the frame, or on every frame of a
// segment, and one Undo takes it all back.

#include <gtest/gtest.h>

#include <vector>

#include "actions/action_ids.h"
#include "app/shaper_kinds.h"
#include "app/tests/movie_fixture.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/movie_file.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/picture/picture.h"
#include "shapers/brush_tip_picture.h"

namespace mosaro::test {
namespace {

using Pixels = std::vector<std::uint8_t>;

// Every point gets zeros for its two other values, as does the closing point that ExpectedMask
// appends.
CPointListPtr ListOf(std::initializer_list<RealPoint> points) {
  CPointListPtr list(CreatePointList());
  for (RealPoint p : points) list->Append(p, 0.0, 0.0);
  return list;
}

// A kind, the points its tool would record about the centre (8, 6), and
// the outline that shows on the frame.
struct ShapeCase {
  // Goes into the "shaper" setting and labels the case in failure messages.
  const char* kind;
  // Relative to the centre: Create passes them unchanged beside the centre (8, 6), while
  // ExpectedMask adds the centre itself.
  CPointListPtr points;
  // Chooses the expected mask: true fills the polygon, false strokes the outline with the brush
  // tip.
  bool filled;
  // Independent of filled: an outlined rectangle is closed but not filled, and its last side must
  // still be stroked.
  bool closed;
  bool curve;
  // Reaches the renderer only when filled is false, so the kOutlinePath that filled cases carry
  // has no effect.
  std::int32_t outline_mode;
  // The setting that makes the closed shape an outline, or null.
  const char* outline_key = nullptr;
  // Read only when outline_key is set. Zero is a real value there: it is what makes the polygon
  // and the ellipse outlines.
  std::int16_t outline_value = 0;
};

// The filled rectangle has to stay first, because AFilledRectangleColoursExactlyItsPixels takes
// Cases()[0]. The point lists are built anew on each call.
std::vector<ShapeCase> Cases() {
  // Opposite corners about the centre: with (8, 6) added they become (2, 2) and (14, 10). The
  // first is also the origin point that Create sends.
  const RealPoint a{-6, -4}, b{6, 4};
  std::vector<ShapeCase> cases;
  auto add = [&](const char* kind, CPointListPtr points, bool filled, bool closed, bool curve) {
    cases.push_back({kind, std::move(points), filled, closed, curve, kOutlinePath});
  };
  // Corners (5, 5) and (15, 11) on the frame.
  add("Rectangle", MakeRectanglePoints(-3, -1, 7, 5), true, true, false);
  add("LineSegment", MakeLinePoints(b, a), false, false, false);
  add("Polyline", ListOf({{-6, -4}, {0, 4}, {6, -4}}), false, false, false);
  add("Polygon", ListOf({{-6, -4}, {6, -4}, {0, 5}}), true, true, false);
  add("HermiteClosedCurve", ListOf({{-6, -4}, {6, -4}, {0, 5}}), true, true, true);
  add("HermiteCurve", ListOf({{-6, -4}, {0, 4}, {6, -4}}), false, false, true);
  add("Ellipse", MakeEllipsePoints(a, b, 240), true, true, false);
  add("RegularPolygon", MakeRegularPolygonPoints(a, b, 5, false), true, true, false);
  add("Star", MakeStarPoints(a, b, 5, 33, false), true, true, false);
  // Closed shapes stroked with the brush, the closing side included.
  auto outlined = [&](const char* kind, CPointListPtr points, const char* key, std::int16_t value,
                      std::int32_t mode) {
    cases.push_back({kind, std::move(points), false, true, false, mode, key, value});
  };
  outlined("Rectangle", MakeRectanglePoints(-3, -1, 7, 5), "rectangleOutlineMode", 1, kOutlinePath);
  outlined("Polygon", ListOf({{-6, -4}, {6, -4}, {0, 5}}), "polygonPaintStyle", 0, kOutlinePath);
  // The ellipse is the one case with another outline mode; the expected stroke must be rendered
  // with it to match what the tool paints.
  outlined("Ellipse", MakeEllipsePoints(a, b, 240), "ellipsePaintStyle", 0, kOutlinePathCapped);
  return cases;
}

// Each test paints with Create, reads the result with FramePixels and compares it with
// ExpectedMask, which renders the same geometry directly, without the document. Both sides depend
// on the antialias level and the brush set in the constructor, so those have to be in place before
// the first shape is made.
class ShapeRender : public DocumentTest {
 protected:
  ShapeRender()
      : DocumentTest([](StartupEnvironment& environment) {
          // The program's own inks, and every shape kind.
          environment.program_path = std::filesystem::path(MOSARO_BINARY_DIR) / "app" / "mosaro";
          environment.shaper_factories = ShaperPrototypeFactories();
        }) {
    // The level is read before it is changed, so that the destructor can put it back. At level 0 a
    // mask holds just 0 and 255, the two values ExpectPainted accepts.
    renderer_ = CreateBrushStrokeRenderer();
    level_ = renderer_->GetAntialiasLevel();
    renderer_->SetAntialiasLevel(0);
    // A hard 3 x 3 brush: outlines cover whole pixels or none.
    SetCurrentBrushSource([] { return BrushTipShape{kBrushTipRectangle, 3, 3, nullptr}; });
    // EXPECT rather than ASSERT, since a fatal gtest assertion returns from its function and can't
    // be used in a constructor. The 12 frames are those AllFrames reads.
    EXPECT_TRUE(Open(WriteNumberedMovie(files, "movie.avi", 12, true)));
  }
  ~ShapeRender() override { renderer_->SetAntialiasLevel(level_); }

  // The create-object action of the kind's tool.
  ActionStatus Create(const ShapeCase& c) {
    CSettingsTablePtr p(CreateSettingsTable());
    auto set = [&](const char* key, ISettingValue* value) { p->SetValueAndRelease(key, value, nullptr); };
    set("shaper", CreateStringValue(c.kind));
    set("points", CreatePointListValue(c.points));
    set("center point x", CreateShortValue(8));
    set("center point y", CreateShortValue(6));
    set("origin point x", CreateShortValue(2));
    set("origin point y", CreateShortValue(2));
    set("frameDuration", CreateDoubleValue(0.1));
    // Unit scale and no rotation leave the points as they are, so ExpectedMask needs nothing but
    // an offset.
    for (const char* key : {"xScale", "yScale"}) set(key, CreateDoubleValue(1.0));
    for (const char* key : {"xRotation", "yRotation", "zRotation"}) set(key, CreateDoubleValue(0.0));
    set("path", CreatePointListValue(ListOf({{8, 6}, {8, 6}})));
    // Without a key the setting is left out altogether, and the tool works with its own default.
    if (c.outline_key) set(c.outline_key, CreateShortValue(c.outline_value));
    return Run(kActionCreateObject, p);
  }
  // What the shape covers on the frame, worked out from its geometry.
  Pixels ExpectedMask(const ShapeCase& c) {
    // Offset changes the list in place, so it works on a copy; the case's own points stay relative
    // to the centre. The polygon's (-6, -4), (6, -4), (0, 5) become (2, 2), (14, 2), (8, 11).
    CPointListPtr outline = c.points->CopyRange(0, -1);
    outline->Offset({8, 6}, 0.0, 0.0);
    // Curves are sampled before the outline is closed: SampleCurve is told of the closing by its
    // flag, and the first point appended afterwards is that of the sampled curve.
    if (c.curve) outline = SampleCurve(*outline, c.closed, 0.0, 0.0, 0.0, 16);
    if (c.closed) outline->Append(outline->GetPoint(0), 0.0, 0.0);
    ComPtr<IPict> mask = c.filled ? renderer_->RenderPolygonMask(*outline, kMovieWidth, kMovieHeight)
                                  : renderer_->RenderSplineOutline(*outline, {kMovieWidth, kMovieHeight},
                                                                   GetBrushTipPicture().get(), c.outline_mode);
    // One byte for each pixel, against four in FramePixels; ExpectPainted relies on this when it
    // pairs mask[i] with frame[4 * i].
    Pixels out(kMovieWidth * kMovieHeight);
    ComPtr<IPictAccess> access;
    ThrowIfFailed(mask->OpenAccess(mask->GetKind(), kPictAccessRead, access.Out()));
    for (int y = 0; y < kMovieHeight; ++y) ThrowIfFailed(access->ReadRun(&out[y * kMovieWidth], 0, y, kMovieWidth));
    return out;
  }
  // Frames lie 0.1 apart, so frame 10 is read at 1.0. The pixels come from the movie, which is why
  // the single-frame tests commit the image layer's cached frame before they call this.
  Pixels FramePixels(int frame) {
    ComPtr<IPict> picture;
    ThrowIfFailed(Movie()->GetFramePicture(kChannelImage, frame * 0.1, nullptr, picture.Out(), nullptr));
    Pixels out(kMovieWidth * kMovieHeight * 4);
    ComPtr<IPictAccess> access;
    ThrowIfFailed(picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out()));
    for (int y = 0; y < kMovieHeight; ++y)
      ThrowIfFailed(access->ReadRun(&out[y * kMovieWidth * 4], 0, y, kMovieWidth));
    return out;
  }
  std::vector<Pixels> AllFrames() {
    std::vector<Pixels> frames;
    for (int i = 0; i < 12; ++i) frames.push_back(FramePixels(i));
    return frames;
  }
  // The frame is the old one with the current colour (green) where the mask
  // covers it.
  static void ExpectPainted(const Pixels& frame, const Pixels& old, const Pixels& mask, const std::string& what) {
    // Wrong pixels are counted, not reported one by one, so a bad shape gives one failure instead
    // of hundreds.
    int covered = 0, wrong = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
      const std::uint8_t* now = &frame[4 * i];
      const std::uint8_t* was = &old[4 * i];
      if (mask[i] == 255) {
        ++covered;
        wrong += !(now[0] == 0 && now[1] == 255 && now[2] == 0);
      } else {
        // A value between 0 and 255 would mean a soft edge, for which neither comparison holds.
        // The ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(mask[i], 0) << what;
        wrong += !(now[0] == was[0] && now[1] == was[1] && now[2] == was[2]);
      }
    }
    // An empty mask would otherwise pass with an unchanged frame.
    EXPECT_GT(covered, 0) << what;
    EXPECT_EQ(wrong, 0) << what;
  }

  CBrushStrokeRendererPtr renderer_;
  std::int16_t level_ = 0;
};

// Checks against plain numbers instead of ExpectedMask, so a mistake shared by the renderer and
// the tool would show here.
TEST_F(ShapeRender, AFilledRectangleColoursExactlyItsPixels) {
  const Pixels old = FramePixels(0);
  ASSERT_EQ(Create(Cases()[0]), kActionDone);
  Engine()->GetImageLayer()->CommitCachedFrame(0.0, nullptr);
  const Pixels now = FramePixels(0);
  for (int y = 0; y < kMovieHeight; ++y) {
    for (int x = 0; x < kMovieWidth; ++x) {
      // The far edges are exclusive: columns 5 to 14 and rows 5 to 10 are painted, 10 x 6 = 60
      // pixels, though the corners are (5, 5) and (15, 11).
      const bool inside = x >= 5 && x < 15 && y >= 5 && y < 11;
      const std::uint8_t* p = &now[4 * (y * kMovieWidth + x)];
      if (inside) {
        EXPECT_TRUE(p[0] == 0 && p[1] == 255 && p[2] == 0) << x << "," << y;
      } else {
        EXPECT_TRUE(p[0] == old[4 * (y * kMovieWidth + x)] && p[2] == 77) << x << "," << y;
      }
    }
  }
}

TEST_F(ShapeRender, EveryKindPaintsItsMaskOnTheFrameAndUndoTakesItBack) {
  // Taken once for all kinds, which works because each pass ends with its Undo and has to restore
  // exactly these pixels.
  const std::vector<Pixels> before = AllFrames();
  for (const ShapeCase& c : Cases()) {
    ASSERT_EQ(Create(c), kActionDone) << c.kind;
    Engine()->GetImageLayer()->CommitCachedFrame(0.0, nullptr);
    ExpectPainted(FramePixels(0), before[0], ExpectedMask(c), c.kind);
    // Frame 1 stands for the neighbours: in frame mode a shape must not spill onto the next frame.
    EXPECT_EQ(FramePixels(1), before[1]) << c.kind;
    ASSERT_EQ(app_.Undo(), kActionDone) << c.kind;
    EXPECT_EQ(AllFrames(), before) << c.kind;
  }
}

TEST_F(ShapeRender, OverASegmentEveryKindPaintsEachOfItsElevenFrames) {
  RunShort(kActionChangeTimeMode, "timeMode", 1);
  CSettingsTablePtr segment(CreateSettingsTable());
  // At 0.1 a frame, 0.0 to 1.0 takes in both ends: frames 0 to 10, eleven in all. Frame 11, at
  // 1.1, lies outside and must stay as it was.
  segment->SetValueAndRelease("startTime", CreateDoubleValue(0.0), nullptr);
  segment->SetValueAndRelease("endTime", CreateDoubleValue(1.0), nullptr);
  ASSERT_EQ(Run(kActionChangeSegment, segment), kActionDone);
  const std::vector<Pixels> before = AllFrames();
  for (const ShapeCase& c : Cases()) {
    ASSERT_EQ(Create(c), kActionDone) << c.kind;
    // Over a segment, creating the shape leaves it as an active object, and the separate render
    // action paints it. That makes two history steps, unlike frame mode.
    ASSERT_TRUE(Engine()->GetActiveObject()) << c.kind;
    ASSERT_EQ(Run(kActionRenderObject), kActionDone) << c.kind;
    const Pixels mask = ExpectedMask(c);
    for (int i = 0; i <= 10; ++i) ExpectPainted(FramePixels(i), before[i], mask, c.kind + std::to_string(i));
    EXPECT_EQ(FramePixels(11), before[11]) << c.kind;
    // The render, then the object it made.
    ASSERT_EQ(app_.Undo(), kActionDone) << c.kind;
    ASSERT_EQ(app_.Undo(), kActionDone) << c.kind;
    EXPECT_FALSE(Engine()->GetActiveObject()) << c.kind;
    EXPECT_EQ(AllFrames(), before) << c.kind;
  }
}

// Every stamp of a sprite paints through one ink, which the render hands back
// as its stroke: once the stroke is finished nothing keeps the ink, nor the
// ink registry each ink instance holds.
TEST_F(ShapeRender, ASpriteOfSeveralStampsLetsGoOfItsInk) {
  const std::string sprite = WriteColourMovie(files, "sprite.avi", {{250, 0, 0, 255}, {0, 0, 250, 255}});
  IInkRegistry* registry = app_.GetHost()->GetInkRegistry();
  // Release returns the count that is left, so an AddRef and Release pair reads the current count
  // without changing it.
  const auto references = [registry] {
    registry->AddRef();
    return registry->Release();
  };
  const auto before = references();
  const Pixels old = FramePixels(0);
  CSettingsTablePtr p(CreateSettingsTable());
  auto set = [&](const char* key, ISettingValue* value) { p->SetValueAndRelease(key, value, nullptr); };
  set("shaper", CreateStringValue("Sprite"));
  set("spriteName", CreateStringValue(sprite));
  set("points", CreatePointListValue(ListOf({{8, 6}, {8, 6}})));
  CPointListPtr path(CreatePointList());
  // Three stamps, at x = 3, 7 and 11 on row 6; a path of one point would not show whether stamps
  // sharing an ink release it.
  for (int i = 0; i < 3; ++i) path->Append({3.0 + 4 * i, 6.0}, 0.05 * i, 1.0);
  set("path", CreatePointListValue(path));
  for (const char* key : {"origin point x", "center point x"}) set(key, CreateShortValue(8));
  for (const char* key : {"origin point y", "center point y"}) set(key, CreateShortValue(6));
  set("frameDuration", CreateDoubleValue(0.1));
  for (const char* key : {"xScale", "yScale"}) set(key, CreateDoubleValue(1.0));
  for (const char* key : {"xRotation", "yRotation", "zRotation"}) set(key, CreateDoubleValue(0.0));
  ASSERT_EQ(Run(kActionCreateObject, p), kActionDone);
  Engine()->GetImageLayer()->CommitCachedFrame(0.0, nullptr);
  // Shows that the sprite did paint; otherwise the count below could match simply because no ink
  // was ever made.
  EXPECT_NE(FramePixels(0), old);
  EXPECT_EQ(references(), before);
}

}  // namespace
}  // namespace mosaro::test
