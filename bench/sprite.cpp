// The sprite tool's render against pixman on the same input:
//
// sprite_trail: the sprite object's Render of a 100-sample path over 30
// frames of 640 x 480 (opaque noise): a time-mode object that stamps its
// whole path on every frame of its segment, each stamp a 64 x 64 RGBA
// sprite (a disc of colour ramps with a soft alpha edge, premultiplied)
// scaled 1.5 and turned 30 degrees about the stamp's point, through the
// "Color Ink" at intensity 255. Against pixman 0.42 compositing the same
// sprite with the same affine transform (each stamp's corners where ours
// puts them), bilinear filter, OVER the same frames at the same places.
// Both on one thread. Checked first: every channel within 2 on 99.9 % of
// the pixels of every frame.
#include <pixman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_support.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/movie_file.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "files/movie_file_layer.h"
#include "platform/imaging/filter.h"
#include "platform/picture/picture.h"
#include "platform/plugins/plugin_loader.h"
#include "shapers/ink_registry.h"
#include "shapers/tests/test_host.h"
#include "sprite_text/sprite_frames.h"
#include "sprite_text/sprite_shaper.h"
#include "strokes/brush_stroke_renderer.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"

namespace mosaro {
namespace {

constexpr std::int32_t kW = 640, kH = 480, kSprite = 64, kFrames = 30, kSamples = 100;
constexpr double kFrameDuration = 0.1, kScale = 1.5, kTurn = 3.14159265358979323846 / 6.0;

ComPtr<IPict> NewPicture(std::int32_t w, std::int32_t h) {
  ComPtr<IPict> picture;
  CreatePicture(kPictKindColor, w, h, picture.Out());
  return picture;
}

// Opaque noise.
ComPtr<IPict> Noise(std::uint32_t seed) {
  ComPtr<IPict> picture = NewPicture(kW, kH);
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
  std::uint32_t state = seed;
  for (std::int32_t y = 0; y < kH; ++y) {
    std::uint8_t* row = access->GetRunPointerForWrite(0, y, kW);
    for (std::int32_t x = 0; x < 4 * kW; ++x)
      row[x] = (x & 3) == 3 ? 255 : static_cast<std::uint8_t>(bench::NextRandom(state));
    access->EndRun();
  }
  return picture;
}

// The sprite: a disc of colour ramps whose alpha falls from 255 to 0 over
// its last four pixels, transparent outside, premultiplied.
ComPtr<IPict> Sprite() {
  ComPtr<IPict> picture = NewPicture(kSprite, kSprite);
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
  for (std::int32_t y = 0; y < kSprite; ++y) {
    std::uint8_t* row = access->GetRunPointerForWrite(0, y, kSprite);
    for (std::int32_t x = 0; x < kSprite; ++x) {
      const double r = std::hypot(x + 0.5 - kSprite / 2.0, y + 0.5 - kSprite / 2.0);
      const int a = static_cast<int>(std::clamp((30.0 - r) / 4.0, 0.0, 1.0) * 255.0 + 0.5);
      const int colour[3] = {40 + x * 3, 40 + y * 3, 230 - (x + y)};
      for (int c = 0; c < 3; ++c) row[4 * x + c] = static_cast<std::uint8_t>(colour[c] * a / 255);
      row[4 * x + 3] = static_cast<std::uint8_t>(a);
    }
    access->EndRun();
  }
  return picture;
}

// A one-frame sprite movie with an alpha channel, in memory.
ComPtr<IMovieLayer> SpriteMovie(IPict* sprite) {
  ComPtr<CMovieFileLayer> movie(NewComObject<CMovieFileLayer>());
  movie->CreateNew("AVIVideo", 0x1020, kSprite, kSprite, kFrameDuration, 0, 0, 0, 0, 1);
  movie->ReplaceFrame(kChannelImage | kChannelAlpha, 0.0, sprite);
  return ComPtr<IMovieLayer>::Share(static_cast<IMovieLayer*>(movie.get()));
}

CBrushStrokeRendererPtr MakeRenderer() { return NewBrushStrokeRenderer(); }

// The stamp's place as pixman takes it: the affine map from the frame's
// coordinates back into the sprite's, whose corners (0, 0), (w, 0) and
// (0, h) go where ours puts them: the corners transformed about the stamp's
// point, moved by the flooring of their top-left.
struct Placement {
  pixman_transform_t back;
  std::int32_t left, top, width, height;
};

Placement PlaceStamp(RealPoint point, RealPoint origin) {
  CPointListPtr corners(CreatePointList());
  corners->Append(origin, 0.0, 0.0);
  corners->Append(origin + RealPoint(kSprite, 0), 0.0, 0.0);
  corners->Append(origin + RealPoint(kSprite, kSprite), 0.0, 0.0);
  corners->Append(origin + RealPoint(0, kSprite), 0.0, 0.0);
  TransformPointList(*corners, {kScale, kScale}, 0.0, 0.0, kTurn, point, {double(kW), double(kH)});
  std::array<RealPoint, 4> c;
  double min_x = 1e300, min_y = 1e300, max_x = -1e300, max_y = -1e300;
  for (int i = 0; i < 4; ++i) {
    c[static_cast<std::size_t>(i)] = corners->GetPoint(i);
    min_x = std::min(min_x, c[static_cast<std::size_t>(i)].x);
    min_y = std::min(min_y, c[static_cast<std::size_t>(i)].y);
    max_x = std::max(max_x, c[static_cast<std::size_t>(i)].x);
    max_y = std::max(max_y, c[static_cast<std::size_t>(i)].y);
  }
  const RealPoint shift{min_x - std::floor(min_x), min_y - std::floor(min_y)};
  const RealPoint o = c[0] - shift, u = (c[1] - c[0]) * RealPoint(1.0 / kSprite, 1.0 / kSprite),
                  v = (c[3] - c[0]) * RealPoint(1.0 / kSprite, 1.0 / kSprite);
  // Forward: p = o + a u + b v; back: (a, b) = M^-1 (p - o).
  const double det = u.x * v.y - v.x * u.y;
  const double m[2][3] = {{v.y / det, -v.x / det, (v.x * o.y - v.y * o.x) / det},
                          {-u.y / det, u.x / det, (u.y * o.x - u.x * o.y) / det}};
  Placement place{};
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 3; ++k) place.back.matrix[r][k] = pixman_double_to_fixed(m[r][k]);
  place.back.matrix[2][0] = place.back.matrix[2][1] = 0;
  place.back.matrix[2][2] = pixman_fixed_1;
  place.left = static_cast<std::int32_t>(std::floor(min_x));
  place.top = static_cast<std::int32_t>(std::floor(min_y));
  place.width = static_cast<std::int32_t>(std::ceil(max_x)) - place.left + 1;
  place.height = static_cast<std::int32_t>(std::ceil(max_y)) - place.top + 1;
  return place;
}

int SpriteTrailBench(IInkInstance* color_ink, CInkRegistry* registry) {
  VxSetThreadCount(1);
  const BrushStrokeRendererFactory previous = SetBrushStrokeRendererFactory(&MakeRenderer);
  ComPtr<IPict> sprite = Sprite();
  ComPtr<IMovieLayer> movie = SpriteMovie(sprite.get());
  SetSpriteLoader([&](const std::string&, ComPtr<IMovieLayer>* out) {
    *out = movie.Clone();
    return true;
  });
  std::vector<ComPtr<IPict>> frames;
  for (int i = 0; i < kFrames; ++i) frames.push_back(Noise(300u + static_cast<std::uint32_t>(i)));

  // Ours: the sprite object in a document whose host holds the inks.
  ComPtr<test::RecordingMovieDocument> document(NewComObject<test::RecordingMovieDocument>("movie"));
  ComPtr<test::RecordingAppHost> host(NewComObject<test::RecordingAppHost>());
  document->engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>(kW, kH, kFrames, kFrameDuration));
  document->engine->time_mode = 1;
  document->host = host.get();
  host->ink_registry = registry;
  host->current_ink = ComPtr<IInkInstance>::Share(color_ink);
  ComPtr<IShaper> shaper = QueryAs<IShaper>(ComPtr<IUnknown>(CreateSpriteShaper()).get());
  QueryAs<IShaperEdit>(shaper.get())->SetHost(document.get(), 1);
  CSettingsTablePtr settings(CreateSettingsTable());
  const auto set = [&](const char* key, ISettingValue* value) { settings->SetValueAndRelease(key, value, nullptr); };
  set("timeMode", CreateShortValue(1));
  set("startTime", CreateDoubleValue(0.0));
  set("endTime", CreateDoubleValue((kFrames - 1) * kFrameDuration));
  set("time", CreateDoubleValue(0.0));
  set("spriteOverTime", CreateShortValue(0));
  set("spriteName", CreateStringValue("sprite"));
  set("spriteFirstFrame", CreateShortValue(1));
  CPointListPtr path(CreatePointList());
  for (int i = 0; i < kSamples; ++i)
    path->Append({320.0 + 270.0 * std::sin(i * 0.37) + 0.3, 240.0 + 190.0 * std::sin(i * 0.23) + 0.7}, i * 10.0, 1.0);
  set("path", CreatePointListValue(path));
  CPointListPtr points(CreatePointList());
  points->Append({kSprite / 2.0, kSprite / 2.0}, 0.0, 0.0);
  points->Append({kSprite / 2.0, kSprite / 2.0}, 0.0, 0.0);
  set("points", CreatePointListValue(points));
  set("xScale", CreateDoubleValue(kScale));
  set("yScale", CreateDoubleValue(kScale));
  set("zRotation", CreateDoubleValue(kTurn));
  CSettingsTablePtr ink_settings(CreateSettingsTable());
  ink_settings->SetValueAndRelease("intensity", CreateShortValue(255), nullptr);
  set("inkSettings", CreateTableValue(ink_settings.get()));
  document->engine->SetActiveObject(true);
  IObjectInstance* object = document->engine->active_object.get();
  object->Init(settings, 1, shaper.get(), document.get());

  // Theirs: the same stamps of the same path, at the same places.
  std::vector<Placement> places;
  for (const SpriteStamp& stamp : SampleSpriteTrail(settings.get(), 0.0).stamps)
    places.push_back(PlaceStamp(stamp.point, {-kSprite / 2.0, -kSprite / 2.0}));
  std::vector<std::uint32_t> source = bench::Pixels(sprite.get());
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8b8g8r8, kSprite, kSprite, source.data(), kSprite * 4);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
  std::vector<std::vector<std::uint32_t>> theirs;
  std::vector<pixman_image_t*> targets;
  for (int i = 0; i < kFrames; ++i) {
    theirs.push_back(bench::Pixels(frames[static_cast<std::size_t>(i)].get()));
    targets.push_back(pixman_image_create_bits(PIXMAN_a8b8g8r8, kW, kH, theirs.back().data(), kW * 4));
  }

  auto ours = [&] {
    for (int i = 0; i < kFrames; ++i)
      ComPtr<IStroke> stroke(shaper->Render(frames[static_cast<std::size_t>(i)].get(), object, i * kFrameDuration));
  };
  auto ref = [&] {
    for (pixman_image_t* target : targets) {
      for (const Placement& place : places) {
        // The transform maps the placement's own coordinates: the source
        // origin goes with the destination's.
        pixman_transform_t back = place.back;
        pixman_image_set_transform(src, &back);
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, target, place.left, place.top, 0, 0, place.left,
                                 place.top, place.width, place.height);
      }
    }
  };

  int failures = 0;
  if (places.size() != kSamples) {
    bench::ReportMismatch("sprite_trail", std::to_string(places.size()) + " stamps, not " + std::to_string(kSamples));
    failures = 1;
  }
  ours();
  ref();
  for (int i = 0; i < kFrames && !failures; ++i) {
    const std::vector<std::uint32_t> mine = bench::Pixels(frames[static_cast<std::size_t>(i)].get());
    const std::vector<std::uint32_t>& their = theirs[static_cast<std::size_t>(i)];
    const std::size_t off = bench::PixelsDiffering(mine, their, 2);
    if (off * 1000 > mine.size()) {
      bench::ReportMismatch("sprite_trail", "frame " + std::to_string(i) + ": " + std::to_string(off) +
                                                " pixels differ by more than 2");
      failures = 1;
    } else if (i == 0) {
      bench::ReportNote("sprite_trail: " + std::to_string(off) + " of " + std::to_string(mine.size()) +
                        " pixels differ by more than 2 in frame 0");
    }
  }
  if (!failures) {
    // Laying the stamps again only covers more of each frame; the work is
    // the same.
    const bench::PairedSeconds seconds = bench::TimePaired(ours, ref);
    bench::ReportRatio("sprite_trail", seconds, 1, 1, "pixman 0.42 affine bilinear OVER per stamp");
  }
  for (pixman_image_t* target : targets) pixman_image_unref(target);
  pixman_image_unref(src);
  SetSpriteLoader(nullptr);
  SetBrushStrokeRendererFactory(previous);
  return failures;
}

}  // namespace
}  // namespace mosaro

int main() {
  using namespace mosaro;
  ComPtr<CInkRegistry> registry(CreateInkRegistry(std::make_shared<test::TestHost>()));
  bool loaded = true;
  LoadPlugins(registry.get(), std::string(MOSARO_BINARY_DIR) + "/lib/mosaro", "*.ink",
              [&](const std::string&) { loaded = false; });
  ComPtr<IInkInstance> ink(loaded ? registry->CreateInk("Color Ink") : nullptr);
  if (!ink) {
    bench::ReportMismatch("sprite_trail", "the Color Ink did not load");
    return 1;
  }
  return SpriteTrailBench(ink.get(), registry.get());
}
