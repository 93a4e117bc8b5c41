// The selection outline, the region builder and the selection shapers, on
// real in-memory movies with the program's renderer.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "actions/action.h"
#include "core/exceptions.h"
#include "core/interface_list.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/shaper.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "core/ui_services.h"
#include "platform/ui/device_context.h"
#include "files/movie_file_layer.h"
#include "model/avi_video_layer.h"
#include "model/edit_engine.h"
#include "model/matte_filters.h"
#include "platform/imaging/filters.h"
#include "platform/picture/picture.h"
#include "shapers/brush_tip_picture.h"
#include "model/channel_frames.h"
#include "model/movie_factory.h"
#include "shapers/object_keys.h"
#include "shapes/fill_editor.h"
#include "shapes/fill_shapers.h"
#include "shapes/selection_builder.h"
#include "shapes/selection_outline.h"
#include "shapes/selection_shapers.h"
#include "strokes/brush_stroke_renderer.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_time_edit.h"
#include "tests/support/recording_undo_step.h"
#include "tests/support/recording_view_site.h"
#include "tests/support/scripted_ui.h"

namespace mosaro {
namespace {

constexpr double kFrame = 0.1;
constexpr std::uint16_t kImageAndAlpha = kChannelImage | kChannelAlpha;

using Rows = std::vector<std::string>;

// '#' for a set byte (255), '.' for 0, '+' for anything between.
Rows RowsOf(IPict* picture) {
  Rows rows;
  ComPtr<IPictAccess> access;
  EXPECT_EQ(picture->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out()), S_OK);
  for (std::int32_t y = 0; y < picture->GetHeight(); ++y) {
    const std::uint8_t* run = access->GetRunPointer(0, y, picture->GetWidth());
    std::string row;
    for (std::int32_t x = 0; x < picture->GetWidth(); ++x) row += run[x] == 255 ? '#' : run[x] == 0 ? '.' : '+';
    rows.push_back(row);
  }
  return rows;
}

// A matte picture from rows of '#' (255) and '.' (0).
ComPtr<IPict> MaskOf(const Rows& rows) {
  ComPtr<IPict> picture;
  EXPECT_EQ(CreatePicture(kPictKindMatte, static_cast<std::int32_t>(rows[0].size()),
                          static_cast<std::int32_t>(rows.size()), picture.Out()),
            S_OK);
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out());
  const std::uint8_t set = 255;
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x)
      if (rows[y][x] == '#') access->WritePixel(&set, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
  return picture;
}

struct Colour {
  std::uint8_t r, g, b, a;
};
const std::map<char, Colour>& Palette() {
  static const std::map<char, Colour> palette = {
      {'w', {255, 255, 255, 255}}, {'r', {200, 0, 0, 255}}, {'s', {205, 4, 0, 255}},  // s: near red
      {'b', {0, 0, 200, 255}},     {'k', {0, 0, 0, 255}},   {'h', {100, 100, 100, 128}}, {'t', {0, 0, 0, 0}}};
  return palette;
}

// A colour picture from rows of palette letters (premultiplied as given).
ComPtr<IPict> ImageOf(const Rows& rows) {
  ComPtr<IPict> picture;
  EXPECT_EQ(CreatePicture(kPictKindColor, static_cast<std::int32_t>(rows[0].size()),
                          static_cast<std::int32_t>(rows.size()), picture.Out()),
            S_OK);
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x) {
      const Colour c = Palette().at(rows[y][x]);
      const std::uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
      access->WritePixel(bytes, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    }
  return picture;
}

CPointListPtr PointsOf(std::initializer_list<RealPoint> points) {
  CPointListPtr list(CreatePointList());
  for (const RealPoint& p : points) list->Append(p, 0.0, 0.0);
  return list;
}

// The closed rectangle of a marquee gesture.
CPointListPtr Box(double l, double t, double r, double b) { return PointsOf({{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}); }

// ---------------------------------------------------------------------------
// The outline.

TEST(SelectionOutlineTest, FlagsBoundsAndPath) {
  struct Case {
    const char* name;
    Rows mask;
    IntRect bounds;
    std::vector<std::pair<IntPoint, std::uint8_t>> flags;
    std::int32_t path_points;
  };
  const Case cases[] = {
      {"one pixel", {"....", ".#..", "...."}, {1, 1, 2, 2}, {{{1, 1}, 15}, {{0, 1}, 0}}, 1},
      {"full mask outlines its border only",
       {"####", "####", "####"},
       {0, 0, 4, 3},
       {{{0, 0}, kEdgeTop | kEdgeLeft}, {{3, 2}, kEdgeRight | kEdgeBottom}, {{1, 1}, 0}, {{3, 1}, kEdgeRight}},
       10},
      {"empty", {"....", "...."}, {0, 0, 0, 0}, {{{0, 0}, 0}}, 0},
      {"bar", {"......", ".####.", "......"}, {1, 1, 5, 2}, {{{1, 1}, 13}, {{2, 1}, 5}, {{4, 1}, 7}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSelectionOutlinePtr outline = CreateSelectionOutline();
    outline->Build(MaskOf(c.mask).get());
    EXPECT_EQ(outline->GetBounds(), c.bounds);
    auto* concrete = static_cast<SelectionOutline*>(outline.get());
    for (const auto& [at, f] : c.flags) EXPECT_EQ(concrete->FlagsAt(at.x, at.y), f) << at.x << "," << at.y;
    CPointListPtr path = outline->GetOutlinePath();
    EXPECT_EQ(path->GetCount(), c.path_points);
    // Rows top to bottom, pixels left to right.
    for (std::int32_t i = 1; i < path->GetCount(); ++i) {
      const RealPoint a = path->GetPoint(i - 1), b = path->GetPoint(i);
      EXPECT_TRUE(a.y < b.y || (a.y == b.y && a.x < b.x));
    }
  }
}

// A view at a zoom with the image at a client position.
class ZoomedView final : public test::RecordingViewSite {
 public:
  ZoomedView(std::int16_t zoom, IntPoint origin) : zoom_(zoom), origin_(origin) {}
  std::int16_t GetZoom() override { return zoom_; }
  IntPoint ImageToCanvas(double x, double y) override {
    const double scale = std::pow(2.0, zoom_);
    return {origin_.x + static_cast<std::int32_t>(std::floor(x * scale)),
            origin_.y + static_cast<std::int32_t>(std::floor(y * scale))};
  }
  RealPoint ClientToImage(IntPoint p) override {
    const double scale = std::pow(2.0, zoom_);
    return {(p.x - origin_.x) / scale, (p.y - origin_.y) / scale};
  }
  void InvalidateExtent(IExtent* extent) override { invalidations.push_back(extent ? extent->GetRect() : IntRect{}); }
  std::vector<IntRect> invalidations;

 private:
  std::int16_t zoom_;
  IntPoint origin_;
};

// The client pixels of the context that are not the grey it was filled with.
std::vector<std::string> Drawn(const ui::MemoryDC& dc) {
  std::vector<std::string> rows;
  for (int y = 0; y < dc.Image().height(); ++y) {
    std::string row;
    for (int x = 0; x < dc.Image().width(); ++x) {
      const QRgb p = dc.Image().pixel(x, y) & 0xFFFFFF;
      row += p == 0x808080 ? '.' : p == 0xFFFFFF ? 'w' : p == 0 ? 'k' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// A context filled with grey.
struct GreyContext : ui::MemoryDC {
  GreyContext(int w, int h) : ui::MemoryDC(w, h) { FillSolidRect(QRect(0, 0, w, h), 0x808080); }
};

TEST(SelectionOutlineTest, EightStepsAfterDrawGiveDrawsPixelsAndEachStepMovesTheAnts) {
  const Rows mask = {"..........", ".########.", ".########.", ".########.", ".########.", ".........."};
  CSelectionOutlinePtr outline = CreateSelectionOutline();
  outline->Build(MaskOf(mask).get());
  ZoomedView view(0, {0, 0});
  GreyContext dc(10, 6);
  outline->Draw(&view, dc);
  const auto drawn = Drawn(dc);
  // Only the edge pixels changed, to white and black.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool edge = static_cast<SelectionOutline*>(outline.get())->FlagsAt(x, y) != 0;
      EXPECT_EQ(drawn[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != '.', edge) << x << "," << y;
    }
  // The ants' pattern: (x, y) white where bit 7 - x % 8 of row y % 8 is set.
  EXPECT_EQ(drawn[1][1], (kAntsPattern[1] >> 6) & 1 ? 'w' : 'k');
  outline->Step(&view, dc);
  const auto stepped = Drawn(dc);
  EXPECT_NE(stepped, drawn);
  // One step moves the pattern down a row.
  for (int x = 1; x < 9; ++x)
    EXPECT_EQ(stepped[4][static_cast<std::size_t>(x)], (kAntsPattern[3] >> (7 - x % 8)) & 1 ? 'w' : 'k') << x;
  for (int i = 1; i < 8; ++i) outline->Step(&view, dc);
  EXPECT_EQ(Drawn(dc), drawn);
  EXPECT_EQ(static_cast<SelectionOutline*>(outline.get())->Phase(), 0);
}

TEST(SelectionOutlineTest, ZoomTwoSidesAreFourPixelsAndZoomMinusOneSharesPixels) {
  {
    CSelectionOutlinePtr outline = CreateSelectionOutline();
    outline->Build(MaskOf({"...", ".#.", "..."}).get());
    ZoomedView view(2, {1, 0});
    GreyContext dc(14, 12);
    outline->Draw(&view, dc);
    const auto drawn = Drawn(dc);
    // The pixel's cell is client (5..8, 4..7): its four sides, four pixels each.
    int changed = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 14; ++x) {
        const bool inside = x >= 5 && x <= 8 && y >= 4 && y <= 7;
        const bool side = inside && (x == 5 || x == 8 || y == 4 || y == 7);
        EXPECT_EQ(drawn[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != '.', side) << x << "," << y;
        changed += side;
      }
    EXPECT_EQ(changed, 12);
  }
  {
    // Mask pixels 2 and 3 of the row share client pixel 1.
    CSelectionOutlinePtr outline = CreateSelectionOutline();
    outline->Build(MaskOf({"..##....", "........"}).get());
    ZoomedView view(-1, {0, 0});
    GreyContext dc(4, 2);
    outline->Draw(&view, dc);
    EXPECT_EQ(Drawn(dc)[0].substr(0, 3).find_first_not_of('.'), 1u);
    EXPECT_EQ(Drawn(dc)[0][0], '.');
    EXPECT_EQ(Drawn(dc)[0][2], '.');
  }
}

TEST(SelectionOutlineTest, EmptyMaskDrawsAndInvalidatesNothing) {
  CSelectionOutlinePtr outline = CreateSelectionOutline();
  outline->Build(MaskOf({"....", "...."}).get());
  ZoomedView view(0, {0, 0});
  GreyContext dc(4, 2);
  outline->Draw(&view, dc);
  outline->Step(&view, dc);
  outline->Invalidate(&view);
  EXPECT_EQ(Drawn(dc), (std::vector<std::string>{"....", "...."}));
  EXPECT_TRUE(view.invalidations.empty());
  EXPECT_EQ(outline->GetOutlinePath()->GetCount(), 0);

  outline->Build(MaskOf({"....", ".##."}).get());
  outline->Invalidate(&view);
  EXPECT_EQ(view.invalidations, (std::vector<IntRect>{{1, 1, 4, 3}}));
}

TEST(SelectionOutlineTest, HitTestAnswersTheFlagsUnderTheClientPoint) {
  CSelectionOutlinePtr outline = CreateSelectionOutline();
  outline->Build(MaskOf({".....", ".###.", ".###.", ".###.", "....."}).get());
  ZoomedView view(1, {10, 20});
  struct Case {
    IntPoint client;
    std::uint8_t flags;
  };
  for (const Case& c : {Case{{12, 22}, kEdgeTop | kEdgeLeft}, Case{{15, 25}, 0}, Case{{17, 23}, kEdgeTop | kEdgeRight},
                        Case{{11, 21}, 0}, Case{{12, 24}, kEdgeLeft}, Case{{0, 0}, 0}})
    EXPECT_EQ(outline->HitTest(&view, c.client), c.flags) << c.client.x << "," << c.client.y;
}

// ---------------------------------------------------------------------------
// The region builder over a real movie.

class SelectionBuilderTest : public ::testing::Test {
 protected:
  explicit SelectionBuilderTest(std::int32_t width = 12, std::int32_t height = 10, std::int32_t frames = 10)
      : width_(width), height_(height), frames_(frames) {
    InstallBrushStrokeRenderer({});
    EXPECT_EQ(movie->CreateNew("AVIVideo", 0x1020, width, height, kFrame, 255, 255, 255, 255, frames), S_OK);
    document->engine->time_edit = time_edit.get();
    document->host = host;
    host->settings.Reset(CreateSettingsTable());
    SetColour("backgroundColor", {255, 255, 255, 255});
    image->Init(movie, kImageAndAlpha, 1, document, false);
    selection->Init(movie, kChannelSelection, 2, document, false);
    mask->Init(movie, kChannelMask, 3, document, false);
    engine->Attach(document, image, selection, mask);
    engine_document->real_engine = engine.get();
    engine_document->host = host;
  }
  ~SelectionBuilderTest() override {
    SetTimeModeSelectionOptions({});
    UninstallBrushStrokeRenderer();
  }

  void SetShort(const std::string& key, std::int16_t v) { host->settings->SetValueAndRelease(key, CreateShortValue(v), nullptr); }
  void SetDouble(const std::string& key, double v) { host->settings->SetValueAndRelease(key, CreateDoubleValue(v), nullptr); }
  void SetColour(const std::string& key, RGBAColor c) {
    host->settings->SetValueAndRelease(key, CreateRGBAValue(c), nullptr);
  }
  void SetImage(int frame, const Rows& rows) {
    image->PutFrame(ImageOf(rows).get(), nullptr, frame * kFrame, nullptr, false);
  }
  void SetSelection(int frame, const Rows& rows) {
    selection->PutFrame(MaskOf(rows).get(), nullptr, frame * kFrame, nullptr, false);
  }
  ComPtr<IPict> SelectionFrame(int frame) {
    ComPtr<IPict> picture;
    EXPECT_EQ(movie->GetFramePicture(kChannelSelection, frame * kFrame, nullptr, picture.Out(), nullptr), S_OK);
    return picture;
  }
  Rows Selected(int frame = 0) { return RowsOf(SelectionFrame(frame).get()); }
  IntRect Key(int frame = 0) {
    IExtent* key = engine->GetSelectionExtents()->GetValueAt(frame * kFrame);
    return key ? key->GetRect() : IntRect{};
  }
  void Segment(int first, int last) {
    engine->SetTimeMode(kTimeMode, nullptr);
    engine->SetSegmentStart(first * kFrame, nullptr);
    engine->SetSegmentEnd(last * kFrame, nullptr);
  }

  // Runs a create-object action through a new shaper of the kind.
  ActionStatus Select(IUnknown* (*factory)(), IPointList* points, std::int16_t add_sub_rep = 0) {
    CUnknownPtr shaper(factory());
    auto edit = QueryAs<IShaperEdit>(shaper.get());
    auto handler = QueryAs<IActionHandler>(shaper.get());
    edit->SetHost(engine_document.get(), 0);
    ComPtr<ISettingsTable> parameters(CreateSettingsTable());
    if (points) parameters->SetValueAndRelease("points", CreatePointListValue(points), nullptr);
    parameters->SetValueAndRelease("addSubRep", CreateShortValue(add_sub_rep), nullptr);
    ComPtr<IAction> action(CreateAction(2, engine_document.get(), 0, parameters));
    const ActionStatus status = handler->ExecuteAction(action, step, calls);
    edit->ClearHost();
    return status;
  }

  std::int32_t width_, height_, frames_;
  ComPtr<CMovieFileLayer> movie{NewComObject<CMovieFileLayer>()};
  ComPtr<test::RecordingMovieDocument> document{NewComObject<test::RecordingMovieDocument>("movie")};
  ComPtr<test::EngineMovieDocument> engine_document{NewComObject<test::EngineMovieDocument>("movie")};
  ComPtr<test::RecordingTimeEdit> time_edit{NewComObject<test::RecordingTimeEdit>()};
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
  ComPtr<IAviLayer> image{CreateAviVideoLayer()};
  ComPtr<IAviLayer> selection{CreateAviVideoLayer()};
  ComPtr<IAviLayer> mask{CreateAviVideoLayer()};
  ComPtr<CEditEngine> engine{CreateEditEngine()};
  test::ScriptedUi ui;
  ScopedUi ui_scope{&ui};
  ComPtr<test::RecordingUndoStep> step{NewComObject<test::RecordingUndoStep>()};
  ComPtr<IInterfaceList> calls{CreateInterfaceList()};
};

const Rows kBlobs = {
    "wwwwwwwwwwww",  //
    "wrrrwwwwwwww",  //
    "wrrrwwwbbbww",  //
    "wrrrwwwbbbww",  //
    "wwwwwwwwwwww",  //
    "wwwwwwrrwwww",  //
    "wwwwwwrrwwww",  //
    "wwwwwwwwwwww",  //
    "wwwwwwwwwwww",  //
    "wwwwwwwwwwww",  //
};

TEST_F(SelectionBuilderTest, KindsAndSettingsGiveTheirMasks) {
  struct Case {
    const char* name;
    IUnknown* (*factory)();
    const char* prefix;
    std::int16_t slip, jump, compare;
    Rows image;
    std::vector<RealPoint> points;
    Rows expected;
  };
  const Rows ringed = {
      "wwwwwwwwwwww",  //
      "wrrrrrrrrrww",  //
      "wrwwrrrrrrww",  //
      "wrwwrrrwwrww",  //
      "wrrrrrrwwrww",  //
      "wrrrrrrrrrww",  //
      "wwwwwwwwwwww",  //
      "wwwwwwwwwwww",  //
      "wwwwwwwwwwww",  //
      "wwwwwwwwwwww",  //
  };
  const Case cases[] = {
      {"marquee with Key Out off selects the box with its outline, whatever the colours",
       CreateMarqueeShaper, "marquee", 0, 0, 0, kBlobs, {{2, 1}, {5, 1}, {5, 4}, {2, 4}, {2, 1}},
       {"............", "..####......", "..####......", "..####......", "..####......", "............",
        "............", "............", "............", "............"}},
      {"lasso with Key Out off selects the polygon",
       CreateLassoShaper, "lasso", 0, 0, 0, kBlobs, {{1, 1}, {7, 1}, {1, 7}, {1, 1}},
       {"............", ".#######....", ".######.....", ".#####......", ".####.......", ".###........",
        ".##.........", ".#..........", "............", "............"}},
      {"marquee keying out the background with Jump clears it everywhere inside the box",
       CreateMarqueeShaper, "marquee", 2, 1, 0, ringed, {{0, 0}, {11, 0}, {11, 6}, {0, 6}, {0, 0}},
       {"............", ".#########..", ".#..######..", ".#..###..#..", ".######..#..", ".#########..",
        "............", "............", "............", "............"}},
      {"without Jump only the background areas the outline touches go",
       CreateMarqueeShaper, "marquee", 2, 0, 0, ringed, {{0, 0}, {11, 0}, {11, 6}, {0, 6}, {0, 0}},
       {"............", ".#########..", ".#########..", ".#########..", ".#########..", ".#########..",
        "............", "............", "............", "............"}},
      {"wand at tolerance 0 selects the connected area of the clicked colour",
       CreateWandShaper, "wand", 1, 0, 0, kBlobs, {{2, 2}},
       {"............", ".###........", ".###........", ".###........", "............", "............",
        "............", "............", "............", "............"}},
      {"wand with Jump selects the colour everywhere", CreateWandShaper, "wand", 1, 1, 0, kBlobs, {{2, 2}},
       {"............", ".###........", ".###........", ".###........", "............", "......##....",
        "......##....", "............", "............", "............"}},
      {"wand expanding to the background selects what differs from it, connected",
       CreateWandShaper, "wand", 2, 0, 0,
       {"wwwwwwwwwwww", "wrrbbwwwwwww", "wrrbbwwwwwww", "wwwwwwwwwrrw", "wwwwwwwwwwww", "wwwwwwwwwwww",
        "wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww"},
       {{2, 1}},
       {"............", ".####.......", ".####.......", "............", "............", "............",
        "............", "............", "............", "............"}},
      {"slip 0 on the wand acts as 1", CreateWandShaper, "wand", 0, 0, 0, kBlobs, {{7, 5}},
       {"............", "............", "............", "............", "............", "......##....",
        "......##....", "............", "............", "............"}},
      {"alpha only compares alpha values",
       CreateWandShaper, "wand", 1, 1, 2,
       {"hhhhwwwwwwww", "hhhhwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwtttt", "wwwwwwwwwwww", "wwwwwwwwwwww",
        "wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww", "wwwwwwwwwwww"},
       {{9, 3}},
       {"............", "............", "............", "........####", "............", "............",
        "............", "............", "............", "............"}},
      {"a gesture outside the frame selects nothing", CreateWandShaper, "wand", 1, 1, 0, kBlobs, {{40, 40}},
       {"............", "............", "............", "............", "............", "............",
        "............", "............", "............", "............"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = c.prefix;
    SetShort(p + "Slip", c.slip);
    SetShort(p + "Jump", c.jump);
    SetShort(p + "HueAlphaRGB", c.compare);
    SetImage(0, c.image);
    CPointListPtr points(CreatePointList());
    for (const RealPoint& q : c.points) points->Append(q, 0.0, 0.0);
    ASSERT_EQ(Select(c.factory, points), kActionDone);
    EXPECT_EQ(Selected(), c.expected);
    const IntRect key = Key();
    IntRect expected_rect{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (c.expected[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#')
          expected_rect = {std::min(expected_rect.left, x), std::min(expected_rect.top, y),
                           std::max(expected_rect.right, x + 1), std::max(expected_rect.bottom, y + 1)};
    EXPECT_EQ(key, expected_rect.IsEmpty() ? IntRect{} : expected_rect);
  }
}

TEST_F(SelectionBuilderTest, ToleranceWidensTheMatch) {
  Rows image = kBlobs;
  image[2][2] = 's';  // within 2 % of the red
  SetImage(0, image);
  ASSERT_EQ(Select(CreateWandShaper, PointsOf({{1, 1}})), kActionDone);
  EXPECT_EQ(Selected()[2], ".#.#........");
  SetDouble("wandSlipTolerance", 2.0);
  ASSERT_EQ(Select(CreateWandShaper, PointsOf({{1, 1}})), kActionDone);
  EXPECT_EQ(Selected()[2], ".###........");
}

TEST_F(SelectionBuilderTest, FeatherThreeUsesFourAndFadesInwardOnly) {
  auto feathered = [&](double amount) {
    SetDouble("marqueeFeatherEdgeAmount", amount);
    EXPECT_EQ(Select(CreateMarqueeShaper, Box(1, 1, 10, 8)), kActionDone);
    return SelectionFrame(0);
  };
  ComPtr<IPict> three = feathered(3.0);
  ComPtr<IPict> four = feathered(4.0);
  ComPtr<IPict> six = feathered(6.0);
  const Rows rows = RowsOf(three.get());
  EXPECT_EQ(rows, RowsOf(four.get()));
  EXPECT_EQ(rows[0], "............");
  EXPECT_EQ(rows[9], "............");
  for (const std::string& row : rows) {
    EXPECT_EQ(row[0], '.');
    EXPECT_EQ(row[11], '.');
  }
  // The edge is softened, the band fades inward.
  EXPECT_EQ(rows[1][1], '.');
  EXPECT_EQ(rows[4][5], '+');
  ComPtr<IPictAccess> a, b;
  three->OpenAccess(kPictKindMatte, kPictAccessRead, a.Out());
  six->OpenAccess(kPictKindMatte, kPictAccessRead, b.Out());
  EXPECT_NE(*a->GetPixelPointer(3, 3), *b->GetPixelPointer(3, 3));
  // The hard mask's bounds make the key.
  EXPECT_EQ(Key(), (IntRect{1, 1, 11, 9}));
}

// A frame tall enough for the soft edge to be made in several bands, the
// bands run on a few threads.
class SoftEdgeBandsTest : public SelectionBuilderTest {
 protected:
  SoftEdgeBandsTest() : SelectionBuilderTest(70, 150, 1) { VxSetThreadCount(5); }
  ~SoftEdgeBandsTest() override { VxSetThreadCount(threads_); }

  std::vector<std::uint8_t> Bytes() {
    ComPtr<IPict> picture = SelectionFrame(0);
    ComPtr<IPictAccess> access;
    picture->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) access->ReadRun(bytes.data() + static_cast<std::size_t>(y) * width_, 0, y, width_);
    return bytes;
  }
  const int threads_ = VxThreadCount();
};

// The feathered selection is the hard one's box padded by F / 2 on each side
// with zeros, blurred, mapped inward and kept where the hard mask is set:
// made here in one piece, for boxes inside the frame and against its sides.
TEST_F(SoftEdgeBandsTest, BandsGiveTheWholeBoxsSoftEdge) {
  struct Case {
    const char* name;
    IUnknown* (*factory)();
    const char* prefix;
    std::vector<RealPoint> points;
    double feather;
  };
  const Case cases[] = {
      {"box inside", CreateMarqueeShaper, "marquee", {{6, 9}, {60, 9}, {60, 140}, {6, 140}, {6, 9}}, 6.0},
      {"triangle against the sides", CreateLassoShaper, "lasso", {{0, 0}, {69, 40}, {10, 149}, {0, 0}}, 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPointListPtr points(CreatePointList());
    for (const RealPoint& q : c.points) points->Append(q, 0.0, 0.0);
    SetDouble(std::string(c.prefix) + "FeatherEdgeAmount", 0.0);
    ASSERT_EQ(Select(c.factory, points.get()), kActionDone);
    const std::vector<std::uint8_t> hard = Bytes();
    SetDouble(std::string(c.prefix) + "FeatherEdgeAmount", c.feather);
    ASSERT_EQ(Select(c.factory, points.get()), kActionDone);
    const std::vector<std::uint8_t> got = Bytes();

    const IntRect b = points->GetBounds(0, -1, nullptr);
    const IntRect box = IntersectRect(IntRect{b.left, b.top, b.right + 1, b.bottom + 1}, IntRect{0, 0, width_, height_});
    const int f = static_cast<int>(c.feather), pad = f / 2;
    VXIMG padded(VXSIZE{box.Width() + f, box.Height() + f}, CSGRAY, kVxGray);
    for (int y = box.top; y < box.bottom; ++y)
      std::memcpy(padded.MutableRow(y - box.top + pad) + pad, hard.data() + static_cast<std::size_t>(y) * width_ + box.left,
                  static_cast<std::size_t>(box.Width()));
    const VXIMG soft(SoftMatteFilter(NEWVXFREAD(padded), static_cast<std::int16_t>(f), kVxLowPassBox << 16 | kSoftMatteInward));
    std::vector<std::uint8_t> expected(hard.size(), 0);
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
        if (hard[i]) expected[i] = soft.Row(y - box.top + pad)[x - box.left + pad];
      }
    EXPECT_EQ(got, expected);
    EXPECT_GT(std::count_if(got.begin(), got.end(), [](std::uint8_t v) { return v > 0 && v < 255; }), 400);
  }
}

TEST_F(SelectionBuilderTest, AFeatherFarBeyondTheFrameIsHeldToItsLargerSide) {
  SetDouble("marqueeFeatherEdgeAmount", 1e9);
  ASSERT_EQ(Select(CreateMarqueeShaper, Box(1, 1, 10, 8)), kActionDone);
  const Rows huge = Selected();
  SetDouble("marqueeFeatherEdgeAmount", 12.0);
  ASSERT_EQ(Select(CreateMarqueeShaper, Box(1, 1, 10, 8)), kActionDone);
  EXPECT_EQ(Selected(), huge);
  SetDouble("marqueeFeatherEdgeAmount", std::nan(""));
  ASSERT_EQ(Select(CreateMarqueeShaper, Box(1, 1, 10, 8)), kActionDone);
  EXPECT_EQ(Selected()[1], ".##########.");
}

TEST_F(SelectionBuilderTest, AddAndSubtractCombineWithTheSelection) {
  const Rows start = {"............", ".###........", ".###........", "............", "............", "............",
                      "............", "............", "............", "............"};
  ASSERT_EQ(Select(CreateMarqueeShaper, Box(1, 1, 3, 2)), kActionDone);
  ASSERT_EQ(Selected(), start);

  // Adding an empty mask (a gesture off the frame) changes nothing.
  ASSERT_EQ(Select(CreateMarqueeShaper, Box(40, 40, 50, 50), 1), kActionDone);
  EXPECT_EQ(Selected(), start);
  EXPECT_EQ(Key(), (IntRect{1, 1, 4, 3}));

  ASSERT_EQ(Select(CreateMarqueeShaper, Box(6, 5, 7, 6), 1), kActionDone);
  EXPECT_EQ(Selected()[5], "......##....");
  EXPECT_EQ(Selected()[1], ".###........");
  EXPECT_EQ(Key(), (IntRect{1, 1, 8, 7}));

  ASSERT_EQ(Select(CreateMarqueeShaper, Box(2, 0, 11, 9), 2), kActionDone);
  EXPECT_EQ(Selected()[1], ".#..........");
  EXPECT_EQ(Key(), (IntRect{1, 1, 2, 3}));

  // Subtracting everything empties it, and the key goes.
  ASSERT_EQ(Select(CreateMarqueeShaper, Box(0, 0, 11, 9), 2), kActionDone);
  EXPECT_EQ(Selected(), (Rows(10, "............")));
  EXPECT_EQ(engine->GetSelectionExtents()->GetKeyCount(), 0);
}

TEST_F(SelectionBuilderTest, OnlyTheFirst8000GesturePointsCount) {
  // Back and forth along row 2 for more than 8000 pixels, then down to row 8.
  CPointListPtr points(CreatePointList());
  for (int pass = 0; pass < 800; ++pass) points->Append(RealPoint{pass % 2 ? 0.0 : 11.0, 2.0}, 0.0, 0.0);
  points->Append(RealPoint{5.0, 8.0}, 0.0, 0.0);
  ASSERT_GT(points->Rasterize(0, -1, 1)->GetCount(), kMaxSelectionSeeds);
  ASSERT_EQ(Select(CreateLassoShaper, points), kActionDone);
  const Rows rows = Selected();
  EXPECT_EQ(rows[2], "############");
  for (int y = 3; y < 10; ++y) EXPECT_EQ(rows[static_cast<std::size_t>(y)], "............") << y;
}

TEST_F(SelectionBuilderTest, UndoRestoresFramesAndKeysTogether) {
  ASSERT_EQ(Select(CreateMarqueeShaper, Box(1, 1, 3, 2)), kActionDone);
  ASSERT_EQ(Key(), (IntRect{1, 1, 4, 3}));
  step->ApplyAll();
  EXPECT_EQ(Selected(), (Rows(10, "............")));
  EXPECT_EQ(engine->GetSelectionExtents()->GetKeyCount(), 0);
}

TEST_F(SelectionBuilderTest, ATenFrameSegmentGivesTenFramesAndKeysWithProgress) {
  Segment(0, 9);
  ASSERT_EQ(Select(CreateMarqueeShaper, Box(2, 2, 4, 4)), kActionDone);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Selected(i)[3], "..###.......") << i;
    EXPECT_EQ(Key(i), (IntRect{2, 2, 5, 5})) << i;
  }
  EXPECT_EQ(engine->GetSelectionExtents()->GetKeyCount(), 10);
  ASSERT_FALSE(ui.progress_updates.empty());
  EXPECT_EQ(ui.progress_updates.front(), (std::pair<int, int>{0, 10}));
  EXPECT_EQ(ui.progress_updates.back(), (std::pair<int, int>{9, 10}));
  step->ApplyAll();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Selected(i)[3], "............") << i;
  EXPECT_EQ(engine->GetSelectionExtents()->GetKeyCount(), 0);
}

TEST_F(SelectionBuilderTest, CancelAtFrameFourLeavesNothingChanged) {
  SetSelection(2, {"............", "............", "............", "#...........", "............", "............",
                   "............", "............", "............", "............"});
  Segment(0, 9);
  ui.cancel_progress_at = 5;  // the update before frame 4 (after the initial one)
  EXPECT_THROW(Select(CreateMarqueeShaper, Box(2, 2, 4, 4)), CUserException);
  for (int i = 0; i < 10; ++i) {
    const char* row = i == 2 ? "#..........." : "............";
    EXPECT_EQ(Selected(i)[3], row) << i;
    // What the layer's reader shows, too.
    ComPtr<IPict> shown(selection->GetFrameReader()->GetFrameAt(i * kFrame));
    EXPECT_EQ(RowsOf(shown.get())[3], row) << i;
  }
  EXPECT_EQ(engine->GetSelectionExtents()->GetKeyCount(), 0);
}

// Frames for segments longer than the frames the builder works on at once:
// a red run in row 3 from column 1, its length (1 to 10) changing from frame
// to frame.
int RunLength(int frame) { return 1 + frame * 7 % 10; }
Rows RunImage(int length) {
  Rows rows(10, "wwwwwwwwwwww");
  rows[3].replace(1, static_cast<std::size_t>(length), static_cast<std::size_t>(length), 'r');
  return rows;
}

// The runs clicked with the wand at their start.
class LongSegmentTest : public SelectionBuilderTest {
 protected:
  static constexpr int kFrames = 24;
  LongSegmentTest() : SelectionBuilderTest(12, 10, kFrames) {
    for (int f = 0; f < kFrames; ++f) SetImage(f, RunImage(RunLength(f)));
    Segment(0, kFrames - 1);
  }
  ~LongSegmentTest() override { VxSetThreadCount(threads_); }
  static int Length(int f) { return RunLength(f); }
  static std::string Run(int f) {
    std::string row(12, '.');
    row.replace(1, static_cast<std::size_t>(Length(f)), static_cast<std::size_t>(Length(f)), '#');
    return row;
  }
  ActionStatus Click() { return Select(CreateWandShaper, PointsOf({{1, 3}})); }

  const int threads_ = VxThreadCount();
};

TEST_F(LongSegmentTest, EachFrameGetsItsOwnRegionInOrderWhateverThePoolsSize) {
  for (int threads : {1, 2, 5}) {
    VxSetThreadCount(threads);
    ui.progress_updates.clear();
    ASSERT_EQ(Click(), kActionDone) << threads;
    for (int f = 0; f < kFrames; ++f) {
      const Rows rows = Selected(f);
      EXPECT_EQ(rows[3], Run(f)) << threads << " threads, frame " << f;
      EXPECT_EQ(std::count(rows.begin(), rows.end(), "............"), 9) << threads << " threads, frame " << f;
      EXPECT_EQ(Key(f), (IntRect{1, 3, 1 + Length(f), 4})) << threads << " threads, frame " << f;
    }
    // The window is shown at 0, then steps through the frames in order.
    std::vector<std::pair<int, int>> steps{{0, kFrames}};
    for (int f = 0; f < kFrames; ++f) steps.emplace_back(f, kFrames);
    EXPECT_EQ(ui.progress_updates, steps) << threads;
  }
}

TEST_F(LongSegmentTest, CancelMidwayLeavesNothingChanged) {
  for (int threads : {1, 5}) {
    VxSetThreadCount(threads);
    ui.progress_updates.clear();
    ui.cancel_progress_at = 14;
    EXPECT_THROW(Click(), CUserException) << threads;
    for (int f = 0; f < kFrames; ++f) {
      EXPECT_EQ(Selected(f)[3], "............") << threads << " threads, frame " << f;
      ComPtr<IPict> shown(selection->GetFrameReader()->GetFrameAt(f * kFrame));
      EXPECT_EQ(RowsOf(shown.get())[3], "............") << threads << " threads, frame " << f;
    }
    EXPECT_EQ(engine->GetSelectionExtents()->GetKeyCount(), 0) << threads;
  }
}

TEST_F(SelectionBuilderTest, OverlapTrackingFollowsAMovingSquare) {
  // A red square moving right by one pixel a frame; another red square apart.
  for (int f = 0; f < 3; ++f) {
    Rows rows(10, "wwwwwwwwwwww");
    for (int y = 2; y < 5; ++y)
      for (int x = 1 + f; x < 4 + f; ++x) rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = 'r';
    rows[8][10] = 'r';
    SetImage(f, rows);
  }
  Segment(0, 2);
  SetTimeModeSelectionOptions({1, 0, 0, 0, 4});
  ASSERT_EQ(Select(CreateWandShaper, PointsOf({{2, 3}})), kActionDone);
  for (int f = 0; f < 3; ++f) {
    std::string row(12, '.');
    for (int x = 1 + f; x < 4 + f; ++x) row[static_cast<std::size_t>(x)] = '#';
    EXPECT_EQ(Selected(f)[3], row) << f;
    EXPECT_EQ(Selected(f)[8], "............") << f;
    EXPECT_EQ(Key(f), (IntRect{1 + f, 2, 4 + f, 5})) << f;
  }
  // With the drag path the click stays at (2, 3), off the square by frame 2.
  SetTimeModeSelectionOptions({});
  ASSERT_EQ(Select(CreateWandShaper, PointsOf({{2, 3}})), kActionDone);
  EXPECT_EQ(Selected(2)[3], "............");
}

class ManyColoursTest : public SelectionBuilderTest {
 protected:
  ManyColoursTest() : SelectionBuilderTest(100, 100, 2) {}
};

TEST_F(ManyColoursTest, OverlapCollectsMoreThan8000ColoursIntoTheSeeds) {
  // A white border round 98 x 98 pixels of distinct colours, on both frames.
  ComPtr<IPict> picture;
  ASSERT_EQ(CreatePicture(kPictKindColor, 100, 100, picture.Out()), S_OK);
  {
    ComPtr<IPictAccess> access;
    picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
    access->FillRect(0, 0, 100, 100, 255, 255, 255, 255);
    for (int y = 1; y < 99; ++y)
      for (int x = 1; x < 99; ++x) {
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255};
        access->WritePixel(bytes, x, y);
      }
  }
  for (int f = 0; f < 2; ++f) image->PutFrame(picture.get(), nullptr, f * kFrame, nullptr, false);
  // The marquee on the border keys its white out: the 9604 colours remain,
  // and the second frame takes the regions of those colours under them.
  Segment(0, 1);
  SetTimeModeSelectionOptions({1, 0, 0, 0, 4});
  SetShort("marqueeSlip", 1);
  SetShort("marqueeJump", 1);
  ASSERT_EQ(Select(CreateMarqueeShaper, Box(0, 0, 99, 99)), kActionDone);
  for (int f = 0; f < 2; ++f) {
    const Rows rows = Selected(f);
    int set = 0;
    for (const std::string& row : rows) set += static_cast<int>(std::count(row.begin(), row.end(), '#'));
    EXPECT_EQ(set, 98 * 98) << f;
    EXPECT_EQ(Key(f), (IntRect{1, 1, 99, 99})) << f;
  }
}

TEST_F(SelectionBuilderTest, AnEdgeFillKeepsTheRegionsOutlineStrokedWithTheTip) {
  SetCurrentBrushSource([] { return BrushTipShape{kBrushTipRectangle, 1, 1, nullptr}; });
  SetImage(0, kBlobs);
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("points", CreatePointListValue(PointsOf({{2, 2}})), nullptr);
  ComPtr<IAction> action(CreateAction(2, engine_document.get(), 0, parameters));
  ASSERT_EQ(BuildSelectionMask(engine_document.get(), action, step, calls, "edgeFill"), kActionDone);
  const Rows rows = Selected();
  EXPECT_EQ(rows[1], ".###........");
  EXPECT_EQ(rows[2], ".#.#........");
  EXPECT_EQ(rows[3], ".###........");
  // The region's rectangle grown by half the tip and one pixel.
  EXPECT_EQ(Key(), (IntRect{0, 0, 5, 5}));
}

TEST_F(SelectionBuilderTest, DespeckleRemovesSpecksOverASegment) {
  Segment(0, 1);
  SetTimeModeSelectionOptions({0, 0, 0, 1, 1});
  ASSERT_EQ(Select(CreateMarqueeShaper, Box(1, 1, 1, 1)), kActionDone);
  EXPECT_EQ(Selected(0), (Rows(10, "............")));
  ASSERT_EQ(Select(CreateMarqueeShaper, Box(1, 1, 8, 7)), kActionDone);
  EXPECT_EQ(Selected(1)[4], ".########...");
}

// A picture that offers no image-engine image.
class OpaquePicture final : public CComObject<IPict> {
 public:
  explicit OpaquePicture(ComPtr<IPict> inner) : inner_(std::move(inner)) {}
  std::int32_t GetWidth() override { return inner_->GetWidth(); }
  std::int32_t GetHeight() override { return inner_->GetHeight(); }
  std::int32_t GetBytesPerPixel() override { return inner_->GetBytesPerPixel(); }
  std::int32_t HasAlpha() override { return inner_->HasAlpha(); }
  Guid GetKind() override { return inner_->GetKind(); }
  HRESULT OpenAccess(const Guid& id, std::int32_t mode, IPictAccess** out) override {
    return inner_->OpenAccess(id, mode, out);
  }
  HRESULT SetSize(std::int32_t w, std::int32_t h) override { return inner_->SetSize(w, h); }
  HRESULT CopyFrom(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, IPict* s, std::int32_t sx,
                   std::int32_t sy) override {
    return inner_->CopyFrom(x, y, w, h, s, sx, sy);
  }
  HRESULT Clone(IPict** out) override { return inner_->Clone(out); }
  HRESULT Crop(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, IPict** out) override {
    return inner_->Crop(x, y, w, h, out);
  }
  std::int32_t ClipRect(std::int32_t* x, std::int32_t* y, std::int32_t* w, std::int32_t* h) override {
    return inner_->ClipRect(x, y, w, h);
  }
  HRESULT GetImage(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t grey,
                   VXIMG* out) override {
    return inner_->GetImage(x, y, w, h, grey, out);
  }
  HRESULT CreateReadFilter(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t z,
                           std::unique_ptr<VXFILTER>* out) override {
    return inner_->CreateReadFilter(x, y, w, h, z, out);
  }
  HRESULT RenderFilter(std::unique_ptr<VXFILTER> f, std::int32_t x, std::int32_t y, std::int32_t flag) override {
    return inner_->RenderFilter(std::move(f), x, y, flag);
  }
  HRESULT Draw(DrawTarget& t, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t sx,
               std::int32_t sy, std::int32_t sw, std::int32_t sh) override {
    return inner_->Draw(t, x, y, w, h, sx, sy, sw, sh);
  }

 private:
  ComPtr<IPict> inner_;
};

TEST_F(SelectionBuilderTest, AFrameWithoutAnImageEndsInFailureWithNothingChanged) {
  // The image layer hands out frame 2 without its image-engine image.
  ComPtr<test::RecordingAviLayer> opaque_layer(NewComObject<test::RecordingAviLayer>(width_, height_, frames_, kFrame));
  ComPtr<test::RecordingTimeEdit> reader(NewComObject<test::RecordingTimeEdit>());
  reader->frame_at = [this](double t) -> IPict* {
    ComPtr<IPict> frame = ImageOf(kBlobs);
    if (std::lround(t / kFrame) == 2) return NewComObject<OpaquePicture>(std::move(frame));
    return frame.Detach();
  };
  opaque_layer->frame_reader = reader;
  engine->Attach(document, opaque_layer, selection, mask);
  Segment(0, 3);
  // The marquee goes frame by frame; the wand's frames are independent.
  EXPECT_EQ(Select(CreateMarqueeShaper, Box(2, 2, 4, 4)), kActionFailed);
  EXPECT_EQ(Select(CreateWandShaper, PointsOf({{1, 1}})), kActionFailed);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Selected(i)[3], "............") << i;
  EXPECT_EQ(engine->GetSelectionExtents()->GetKeyCount(), 0);
}

TEST(SoftEdgeTableTest, InwardAndOutwardEntries) {
  struct Case {
    std::int32_t mode;
    std::uint8_t in, out;
  };
  for (const Case& c : {Case{kSoftMatteOutward, 127, 255}, Case{kSoftMatteInward, 128, 22},
                        Case{kSoftMatteInward, 127, 0}, Case{kSoftMatteInward, 255, 255}}) {
    VXIMG flat(VXSIZE{2, 2}, CSGRAY, kVxGray);
    for (int y = 0; y < 2; ++y) std::memset(flat.MutableRow(y), c.in, 2);
    VXIMG out(SoftMatteFilter(NEWVXFREAD(flat), 0, kVxLowPassBox << 16 | c.mode));
    EXPECT_EQ(out.Row(1)[1], c.out) << c.mode << " " << int(c.in);
  }
}

// ---------------------------------------------------------------------------
// The shapers.

struct KindCase {
  IUnknown* (*factory)();
  const char* name;
  const char* prefix;
};
const KindCase kKinds[] = {{CreateMarqueeShaper, "Marquee Selection", "marquee"},
                           {CreateLassoShaper, "Lasso Selection", "lasso"},
                           {CreateWandShaper, "Wand Selection", "wand"},
                           {CreateSeparatorShaper, "Separator Selection", "separator"}};

std::vector<std::string> KeysOf(IStringList* list) {
  std::vector<std::string> keys;
  for (std::int32_t i = 0; i < list->GetCount(); ++i) keys.emplace_back(list->GetAt(i));
  return keys;
}

TEST(SelectionShaperTest, KeyListsByPrefixAndNoOtherEditor) {
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.name);
    CUnknownPtr shaper(k.factory());
    auto info = QueryAs<IShaperInfo>(shaper.get());
    ASSERT_TRUE(info);
    EXPECT_STREQ(info->GetKindName(), k.name);
    const std::string p = k.prefix;
    const std::vector<std::string> settings = {"selectionAddSubRep", p + "Slip", p + "Jump", p + "SlipTolerance",
                                               p + "HueAlphaRGB", p + "FeatherEdgeAmount"};
    std::vector<std::string> fixed = {"points"};
    fixed.insert(fixed.end(), settings.begin(), settings.end());
    EXPECT_EQ(KeysOf(info->GetFixedKeys()), fixed);
    EXPECT_EQ(KeysOf(info->GetEnvironmentKeys()), settings);
    EXPECT_TRUE(KeysOf(info->GetAnimatedKeys()).empty());
    EXPECT_EQ(KeysOf(info->GetGeometryKeys()), (std::vector<std::string>{"points"}));
    EXPECT_EQ(KeysOf(info->GetEditKeys()), (std::vector<std::string>{"points"}));
    CUnknownPtr other(info->CreateInstance());
    EXPECT_STREQ(QueryAs<IShaperInfo>(other.get())->GetKindName(), k.name);

    auto edit = QueryAs<IShaperEdit>(shaper.get());
    for (const char* mode : {"rotate", "stretch", "modify"}) EXPECT_EQ(edit->CreateEditor(mode), nullptr) << mode;

    auto render = QueryAs<IShaper>(shaper.get());
    EXPECT_EQ(render->Render(nullptr, nullptr, 0.0), nullptr);
    ComPtr<IExtent> extent(render->GetExtent(nullptr, 0.0));
    ASSERT_TRUE(extent);
    EXPECT_TRUE(extent->GetRect().IsEmpty());
    CPointListPtr points = PointsOf({{1, 2}});
    ComPtr<IPointList> same(render->GetTransformedPoints(nullptr, 0.0, points.get()));
    EXPECT_EQ(same.get(), points.get());
    EXPECT_EQ(render->GetPointsAt(nullptr, 0.0), nullptr);
  }
}

TEST_F(SelectionBuilderTest, AShaperWithoutAHostWorksForTheActionsDocument) {
  CUnknownPtr shaper(CreateMarqueeShaper());
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("points", CreatePointListValue(Box(1, 1, 2, 2)), nullptr);
  ComPtr<IAction> action(CreateAction(2, engine_document.get(), 0, parameters));
  EXPECT_EQ(QueryAs<IActionHandler>(shaper.get())->ExecuteAction(action, step, calls), kActionDone);
  EXPECT_EQ(Selected()[1], ".##.........");
  ComPtr<IAction> targetless(CreateAction(2, nullptr, 0, parameters));
  EXPECT_EQ(QueryAs<IActionHandler>(shaper.get())->ExecuteAction(targetless, step, calls), kActionNotHandled);
}

TEST_F(SelectionBuilderTest, OtherActionsAreNotHandledAndEraseAndDeleteReachTheHelper) {
  SetImage(0, kBlobs);
  ASSERT_EQ(Select(CreateMarqueeShaper, Box(1, 1, 3, 2)), kActionDone);
  auto run = [&](IUnknown* (*factory)(), std::uint16_t code) {
    CUnknownPtr shaper(factory());
    QueryAs<IShaperEdit>(shaper.get())->SetHost(engine_document.get(), 0);
    ComPtr<IAction> action(CreateAction(code, engine_document.get(), 0, nullptr));
    return QueryAs<IActionHandler>(shaper.get())->ExecuteAction(action, step, calls);
  };
  for (const KindCase& k : kKinds)
    for (std::uint16_t code : {1, 4, 5, 9, 19, 44}) EXPECT_EQ(run(k.factory, code), kActionNotHandled) << k.name << code;

  // Erase paints the selected pixels with the background colour; delete
  // erases and clears the selection.
  SetColour("backgroundColor", {0, 0, 200, 255});
  EXPECT_EQ(run(CreateWandShaper, 18), kActionDone);
  ComPtr<IPict> frame(image->GetFrameReader()->GetFrameAt(0.0));
  std::uint8_t rgb[3] = {};
  ComPtr<IPictAccess> access;
  frame->OpenAccess(kPictKindColor, kPictAccessRead, access.Out());
  access->GetRgb(2, 2, rgb);
  EXPECT_EQ(rgb[2], 200);
  EXPECT_NE(run(CreateSeparatorShaper, 3), kActionNotHandled);
  EXPECT_EQ(engine->GetSelectionExtents()->GetKeyCount(), 0);
}

// ---------------------------------------------------------------------------
// The fills: the mask floats as the engine's floating layer.

class FillTest : public SelectionBuilderTest {
 protected:
  explicit FillTest(std::int32_t frames = 10, std::int32_t width = 12, std::int32_t height = 10)
      : SelectionBuilderTest(width, height, frames), previous_factory(SetMovieFileFactory(&MovieFileFactory())) {}
  ~FillTest() override { SetMovieFileFactory(previous_factory); }

  // Runs a create-object action through a new fill shaper; the parameters
  // stay for a look afterwards.
  ActionStatus Fill(IUnknown* (*factory)(), std::initializer_list<RealPoint> points) {
    CUnknownPtr shaper(factory());
    auto edit = QueryAs<IShaperEdit>(shaper.get());
    edit->SetHost(engine_document.get(), 0);
    parameters.Reset(CreateSettingsTable());
    parameters->SetValueAndRelease("points", CreatePointListValue(PointsOf(points)), nullptr);
    ComPtr<IAction> action(CreateAction(2, engine_document.get(), 0, parameters));
    const ActionStatus status = QueryAs<IActionHandler>(shaper.get())->ExecuteAction(action, step, calls);
    edit->ClearHost();
    return status;
  }
  Rows Floating(int frame = 0) {
    IAviLayer* layer = engine->GetFloatingLayer();
    if (!layer) return {};
    ComPtr<IPict> picture(layer->GetFrameReader()->GetFrameAt(frame * kFrame));
    return picture ? RowsOf(picture.get()) : Rows{};
  }

  IMovieFileFactory* previous_factory;
  ComPtr<ISettingsTable> parameters;
};

const Rows kTouching = {
    "wwwwwwwwwwww",  //
    "wrrrbbwwwwww",  //
    "wrrrbbwwwwww",  //
    "wwwwwwwwrrww",  //
    "wwwwwwwwwwww",  //
    "wwwwwwwwwwww",  //
    "wwwwwwwwwwww",  //
    "wwwwwwwwwwww",  //
    "wwwwwwwwwwww",  //
    "wwwwwwwwwwww",  //
};

TEST_F(FillTest, TheFilledAreaFloatsCutToItsBoundsAboutItsCentre) {
  const struct {
    const char* name;
    std::int16_t slip, jump;
    IntRect rect;
    Rows floating;
  } cases[] = {
      {"the connected area of the colour", 1, 0, {1, 1, 4, 3}, {"###", "###"}},
      {"Jump: that colour anywhere", 1, 1, {1, 1, 10, 4}, {"###......", "###......", ".......##"}},
      {"Slip 2: what differs from the background, connected", 2, 0, {1, 1, 6, 3}, {"#####", "#####"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetImage(0, kTouching);
    SetShort("floodFillSlip", c.slip);
    SetShort("floodFillJump", c.jump);
    SetDouble("floodFillSlipTolerance", 0.0);
    engine->ClearFloatingLayer(nullptr);
    // Not handled: the document goes on to make the fill its active object.
    ASSERT_EQ(Fill(CreateFloodFillShaper, {{2, 1}}), kActionNotHandled);
    EXPECT_EQ(Floating(), c.floating);
    const double cx = c.rect.left + c.rect.Width() / 2, cy = c.rect.top + c.rect.Height() / 2;
    IPointList* path = PointListIn(parameters.get(), "path");
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->GetCount(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(path->GetPoint(i), (RealPoint{cx, cy}));
    EXPECT_EQ(ShortIn(parameters.get(), "floaterXRefOffset", -1), c.rect.Width() / 2);
    EXPECT_EQ(ShortIn(parameters.get(), "floaterYRefOffset", -1), c.rect.Height() / 2);
    EXPECT_EQ(ShortIn(parameters.get(), "floaterFirstFrame", -1), 0);
    EXPECT_EQ(ShortIn(parameters.get(), "floaterLoopType", -1), 3);
    // The frame itself and the selection are untouched.
    EXPECT_EQ(Selected(), Rows(10, "............"));
  }
  // The floating layer goes back with the step.
  step->ApplyAll();
  EXPECT_EQ(engine->GetFloatingLayer(), nullptr);
}

TEST_F(FillTest, ASegmentOfFiveFramesGivesFiveFramesWithTheKindsProgressTexts) {
  const struct {
    IUnknown* (*factory)();
    std::vector<std::string> texts;
  } cases[] = {
      {CreateFloodFillShaper, {"Creating flood fill...", "Calculating flood fill area."}},
      {CreateEdgeFillShaper, {"Creating edge fill...", "Calculating edge fill area."}},
  };
  SetCurrentBrushSource([] { return BrushTipShape{kBrushTipRectangle, 1, 1, nullptr}; });
  Segment(3, 7);
  for (const auto& c : cases) {
    ui.progress_texts.clear();
    engine_document->SetPendingProgressText(-1, -1);
    engine->ClearFloatingLayer(nullptr);
    ASSERT_EQ(Fill(c.factory, {{2, 1}}), kActionNotHandled);
    IAviLayer* layer = engine->GetFloatingLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(FrameCount(layer->GetLength(), layer->GetFrameDuration()), 5);
    ASSERT_GE(ui.progress_texts.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(ui.progress_texts.begin(), ui.progress_texts.begin() + 2), c.texts);
  }
}

TEST_F(FillTest, TheFloatingFramesCountFromTheSegmentsStart) {
  // Frames 3 and 4 hold the blobs, 5 to 7 are white.
  for (int f = 3; f < 5; ++f) SetImage(f, kTouching);
  Segment(3, 7);
  ASSERT_EQ(Fill(CreateFloodFillShaper, {{2, 1}}), kActionNotHandled);
  // The white frames have none of the first frame's red: their masks are
  // empty.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Floating(i)[1], i < 2 ? "###" : "...") << i;
}

TEST_F(FillTest, AFillEmptyOnEveryFrameMakesNothingAndSaysNothing) {
  SetImage(0, kTouching);
  SetShort("floodFillSlip", 2);  // the background's colour clicked
  ASSERT_EQ(Fill(CreateFloodFillShaper, {{8, 8}}), kActionFailed);
  EXPECT_EQ(GetActionErrorId(), kActionCancelledByUser);
  EXPECT_EQ(engine->GetFloatingLayer(), nullptr);
  EXPECT_EQ(step->ItemCount(), 0);
  EXPECT_EQ(PointListIn(parameters.get(), "path"), nullptr);
}

// The runs filled from their start on every frame.
class LongFillTest : public FillTest {
 protected:
  static constexpr int kFrames = 24;
  LongFillTest() : FillTest(kFrames) {
    for (int f = 0; f < kFrames; ++f) SetImage(f, RunImage(RunLength(f)));
    Segment(0, kFrames - 1);
    SetDouble("floodFillSlipTolerance", 0.0);
  }
  ~LongFillTest() override { VxSetThreadCount(threads_); }
  // The floating frame of a run: the runs' bounds are columns 1 to 10 of row 3.
  static Rows Floated(int length) {
    std::string row(10, '.');
    row.replace(0, static_cast<std::size_t>(length), static_cast<std::size_t>(length), '#');
    return {row};
  }

  const int threads_ = VxThreadCount();
};

TEST_F(LongFillTest, EachFrameFloatsItsOwnAreaInOrderWhateverThePoolsSize) {
  for (int threads : {1, 2, 5}) {
    VxSetThreadCount(threads);
    engine->ClearFloatingLayer(nullptr);
    ui.progress_updates.clear();
    ASSERT_EQ(Fill(CreateFloodFillShaper, {{1, 3}}), kActionNotHandled) << threads;
    for (int f = 0; f < kFrames; ++f)
      EXPECT_EQ(Floating(f), Floated(RunLength(f))) << threads << " threads, frame " << f;
    std::vector<std::pair<int, int>> steps{{0, kFrames}};
    for (int f = 0; f < kFrames; ++f) steps.emplace_back(f, kFrames);
    EXPECT_EQ(ui.progress_updates, steps) << threads;
  }
}

TEST_F(LongFillTest, AFrameTheLayerHoldsPendingIsFilledAsItIsHeld) {
  // An image layer that keeps what is put into it as its pending frame; it
  // holds a run of 3 on frame 9, whose frame in the movie has a run of 4.
  ComPtr<IAviLayer> pending_image(CreateAviVideoLayer());
  pending_image->Init(movie, kImageAndAlpha, 1, document, true);
  engine->Attach(document, pending_image, selection, mask);
  Segment(0, kFrames - 1);
  pending_image->PutFrame(ImageOf(RunImage(3)).get(), nullptr, 9 * kFrame, nullptr, true);
  ASSERT_EQ(RunLength(9), 4);
  ASSERT_EQ(Fill(CreateFloodFillShaper, {{1, 3}}), kActionNotHandled);
  for (int f = 0; f < kFrames; ++f)
    EXPECT_EQ(Floating(f), Floated(f == 9 ? 3 : RunLength(f))) << "frame " << f;
}

TEST_F(LongFillTest, CancelMidwayFloatsNothing) {
  for (int threads : {1, 5}) {
    VxSetThreadCount(threads);
    engine->ClearFloatingLayer(nullptr);
    ui.progress_updates.clear();
    ui.cancel_progress_at = 14;
    EXPECT_THROW(Fill(CreateFloodFillShaper, {{1, 3}}), CUserException) << threads;
    EXPECT_EQ(engine->GetFloatingLayer(), nullptr) << threads;
  }
}

// Frames of noisy colours around one (40, 180, 90), wider than a tile of
// the fill and an odd width, the clicked pixel on the right edge holding
// that colour on every frame.
class NoisyFillTest : public FillTest {
 protected:
  static constexpr int kFrames = 4, kWidth = 301, kHeight = 9;
  NoisyFillTest() : FillTest(kFrames, kWidth, kHeight) {
    for (int f = 0; f < kFrames; ++f) image->PutFrame(NoisyImage(f).get(), nullptr, f * kFrame, nullptr, false);
    Segment(0, kFrames - 1);
  }
  ~NoisyFillTest() override { VxSetThreadCount(threads_); }
  static ComPtr<IPict> NoisyImage(int frame) {
    ComPtr<IPict> picture;
    EXPECT_EQ(CreatePicture(kPictKindColor, kWidth, kHeight, picture.Out()), S_OK);
    ComPtr<IPictAccess> access;
    picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
    const int base[3] = {40, 180, 90};
    for (std::int32_t y = 0; y < kHeight; ++y)
      for (std::int32_t x = 0; x < kWidth; ++x) {
        std::uint8_t bytes[4] = {0, 0, 0, 255};
        for (int c = 0; c < 3; ++c) {
          // Offsets of -6 to 6: at, inside and just outside a box of 5.
          const auto h = static_cast<std::uint32_t>((x + 3 * frame) * 7919 + y * 104729 + c * 31337) * 2654435761u >> 16;
          const int offset = x == kWidth - 1 && y == 4 ? 0 : static_cast<int>(h % 13) - 6;
          bytes[c] = static_cast<std::uint8_t>(base[c] + (h % 5 == 0 ? offset : offset / 3));
        }
        access->WritePixel(bytes, x, y);
      }
    return picture;
  }
  std::vector<Rows> AllFloating() {
    std::vector<Rows> frames;
    for (int f = 0; f < kFrames; ++f) frames.push_back(Floating(f));
    return frames;
  }

  const int threads_ = VxThreadCount();
};

// The frames read where the movie holds them (a segment's independent
// frames) fill as the layer's pictures of them do, frame by frame (read so
// when the seed colours come from every frame; they are the same here): by
// colour and by hue, tolerance 0, a few steps and everything, on one thread
// and on several.
TEST_F(NoisyFillTest, FramesReadWhereTheMovieHoldsThemFillAsTheirPictures) {
  for (const std::int16_t compare : {0, 1})
    for (const double tolerance : {0.0, 2.0, 100.0}) {
      SCOPED_TRACE((compare ? "by hue, tolerance " : "by colour, tolerance ") + std::to_string(tolerance));
      SetShort("floodFillHueAlphaRGB", compare);
      SetDouble("floodFillSlipTolerance", tolerance);
      SetTimeModeSelectionOptions({0, 1, 0, 0, 4});
      engine->ClearFloatingLayer(nullptr);
      ASSERT_EQ(Fill(CreateFloodFillShaper, {{kWidth - 1, 4}}), kActionNotHandled);
      const std::vector<Rows> pictures = AllFloating();
      if (compare == 0 && tolerance == 2.0) {
        // Neither nothing nor everything.
        const Rows& first = pictures[0];
        EXPECT_GT(first[0].size(), 16u);
        EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](const std::string& r) { return r.find('.') != std::string::npos; }));
      }
      SetTimeModeSelectionOptions({});
      for (int threads : {1, 3}) {
        VxSetThreadCount(threads);
        engine->ClearFloatingLayer(nullptr);
        ASSERT_EQ(Fill(CreateFloodFillShaper, {{kWidth - 1, 4}}), kActionNotHandled) << threads;
        EXPECT_EQ(AllFloating(), pictures) << threads << " threads";
      }
    }
}

TEST(FillShaperTest, TheToolForModifyAndDefaultAndTheBasesEditModesForTheFloodFillOnly) {
  for (IUnknown* (*factory)() : {CreateFloodFillShaper, CreateEdgeFillShaper}) {
    CUnknownPtr shaper(factory());
    auto edit = QueryAs<IShaperEdit>(shaper.get());
    for (const char* mode : {"modify", "default", static_cast<const char*>(nullptr)}) {
      ComPtr<IEditor> editor(edit->CreateEditor(mode));
      EXPECT_NE(dynamic_cast<CFillEditor*>(editor.get()), nullptr);
    }
    ComPtr<IEditor> rotate(edit->CreateEditor("rotate"));
    if (factory == CreateEdgeFillShaper) {
      EXPECT_EQ(rotate, nullptr);
    } else {
      EXPECT_NE(rotate, nullptr);
      EXPECT_EQ(dynamic_cast<CFillEditor*>(rotate.get()), nullptr);
    }
  }
}

TEST(FillShaperTest, TheKindsShareTheirKeyListsButForTheirOwnRegionSettings) {
  CUnknownPtr flood(CreateFloodFillShaper()), edge(CreateEdgeFillShaper());
  auto f = QueryAs<IShaperInfo>(flood.get());
  auto e = QueryAs<IShaperInfo>(edge.get());
  ASSERT_TRUE(f && e);
  const std::vector<std::string> region = {"Slip", "Jump", "SlipTolerance", "HueAlphaRGB"};
  auto with = [&](const std::string& prefix, std::vector<std::string> before, std::vector<std::string> after) {
    for (const std::string& suffix : region) before.push_back(prefix + suffix);
    before.insert(before.end(), after.begin(), after.end());
    return before;
  };
  const std::vector<std::string> fixed_rest = {"path", "ink", "colorInterpolationHls", "colorInterpolationClockwise",
                                               "floaterFirstFrame", "floaterLoopType", "floaterXRefOffset",
                                               "floaterYRefOffset", "action envelope", "gradientType"};
  const std::vector<std::string> environment_rest = {
      "ink", "inkSettings", "color", "backgroundColor", "colorInterpolationHls", "colorInterpolationClockwise",
      "gradientLeft", "gradientRight", "gradientType", "action envelope"};
  for (auto [info, prefix] : {std::pair<IShaperInfo*, const char*>{f.get(), "floodFill"}, {e.get(), "edgeFill"}}) {
    SCOPED_TRACE(prefix);
    EXPECT_EQ(KeysOf(info->GetFixedKeys()), with(prefix, {"points"}, fixed_rest));
    EXPECT_EQ(KeysOf(info->GetEnvironmentKeys()), with(prefix, {}, environment_rest));
  }
  EXPECT_EQ(KeysOf(e->GetAnimatedKeys()), KeysOf(f->GetAnimatedKeys()));
  EXPECT_EQ(KeysOf(e->GetGeometryKeys()), KeysOf(f->GetGeometryKeys()));
  EXPECT_EQ(KeysOf(e->GetEditKeys()), KeysOf(f->GetEditKeys()));
}

}  // namespace
}  // namespace mosaro
