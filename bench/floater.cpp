// A floating selection laid onto frames, against pixman on the same input:
//
// floater_render: the floating selection's Render of a 320 x 240 picture
// (colour ramps with grain and a ramp of alpha, premultiplied) at scale 1.5 with rotations
// x 0.2, y 0.1, z 0.3 (radians) about the middle of 100 frames of 640 x 480
// (opaque noise), through an ink that lays the transformed picture OVER the
// frame, against pixman 0.42 compositing the same picture with the same
// projective transform (the picture's corners onto the same quadrilateral,
// placed where ours places it), bilinear filter, OVER the same frames. Both
// on one thread. Checked first: every channel within 2 on 99 % of the
// pixels of every frame.
#include <pixman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_support.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/imaging/filter.h"
#include "platform/picture/picture.h"
#include "shapers/floater_shaper.h"
#include "strokes/brush_stroke_renderer.h"
#include "tests/support/pass_through_ink.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_time_edit.h"

namespace mosaro {
namespace {

constexpr std::int32_t kW = 640, kH = 480, kPictureW = 320, kPictureH = 240, kFrames = 100;

// Opaque noise; with alpha, a picture: colour ramps with a little grain and
// a ramp of alpha across it, premultiplied.
ComPtr<IPict> Noise(std::int32_t w, std::int32_t h, std::uint32_t seed, bool alpha) {
  ComPtr<IPict> picture;
  CreatePicture(kPictKindColor, w, h, picture.Out());
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
  std::uint32_t state = seed;
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* row = access->GetRunPointerForWrite(0, y, w);
    for (std::int32_t x = 0; x < w; ++x) {
      const int a = alpha ? 55 + (x * 200) / w : 255;
      const int ramp[3] = {x * 223 / w, y * 223 / h, (x + y) * 223 / (w + h)};
      for (int c = 0; c < 3; ++c) {
        const int v = alpha ? ramp[c] + static_cast<int>(bench::NextRandom(state) % 32)
                            : static_cast<int>(bench::NextRandom(state) % 256);
        row[4 * x + c] = static_cast<std::uint8_t>(v * a / 255);
      }
      row[4 * x + 3] = static_cast<std::uint8_t>(a);
    }
    access->EndRun();
  }
  return picture;
}

CBrushStrokeRendererPtr MakeRenderer() { return NewBrushStrokeRenderer(); }

// The projective map of the rectangle (0, 0, w, h) onto the quadrilateral
// q (top-left, top-right, bottom-right, bottom-left), as a 3 x 3 matrix.
std::array<double, 9> RectangleToQuad(const std::array<RealPoint, 4>& q, double w, double h) {
  const double x0 = q[0].x, y0 = q[0].y, x1 = q[1].x, y1 = q[1].y, x2 = q[2].x, y2 = q[2].y, x3 = q[3].x,
               y3 = q[3].y;
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
  const double den = dx1 * dy2 - dx2 * dy1;
  const double g = (sx * dy2 - dx2 * sy) / den, k = (dx1 * sy - sx * dy1) / den;
  return {(x1 - x0 + g * x1) / w, (x3 - x0 + k * x3) / h, x0, (y1 - y0 + g * y1) / w, (y3 - y0 + k * y3) / h, y0,
          g / w, k / h, 1.0};
}

std::array<double, 9> Inverse(const std::array<double, 9>& m) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  std::array<double, 9> inv = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                               m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                               m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
  for (double& v : inv) v /= det;
  return inv;
}

void FloaterRender() {
  VxSetThreadCount(1);
  const BrushStrokeRendererFactory previous = SetBrushStrokeRendererFactory(&MakeRenderer);
  ComPtr<IPict> picture = Noise(kPictureW, kPictureH, 5u, true);
  std::vector<ComPtr<IPict>> originals, frames;
  for (int i = 0; i < kFrames; ++i) {
    originals.push_back(Noise(kW, kH, 100u + static_cast<std::uint32_t>(i), false));
    ComPtr<IPict> copy;
    originals.back()->Clone(copy.Out());
    frames.push_back(std::move(copy));
  }

  // Ours: a floating selection object over the engine's floating layer.
  ComPtr<test::RecordingMovieDocument> document(NewComObject<test::RecordingMovieDocument>("movie"));
  ComPtr<test::RecordingAppHost> host(NewComObject<test::RecordingAppHost>());
  ComPtr<test::PassThroughInk> ink(NewComObject<test::PassThroughInk>());
  ComPtr<test::RecordingTimeEdit> reader(NewComObject<test::RecordingTimeEdit>());
  reader->frame_at = [&](double) { return picture.AddRef(); };
  document->engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>(kW, kH, kFrames, 0.1));
  ComPtr<test::RecordingAviLayer> layer(NewComObject<test::RecordingAviLayer>(kPictureW, kPictureH, 1, 0.1));
  layer->frame_reader = reader.get();
  document->engine->floating_layer = ComPtr<IAviLayer>::Share(layer.get());
  document->host = host.get();
  host->current_ink = ComPtr<IInkInstance>::Share(static_cast<IInkInstance*>(ink.get()));
  ComPtr<IShaper> shaper = QueryAs<IShaper>(ComPtr<IUnknown>(CreateFloaterShaper()).get());
  QueryAs<IShaperEdit>(shaper.get())->SetHost(document.get(), 1);
  CSettingsTablePtr settings(CreateSettingsTable());
  const auto set = [&](const char* key, ISettingValue* value) { settings->SetValueAndRelease(key, value, nullptr); };
  set("timeMode", CreateShortValue(0));
  set("time", CreateDoubleValue(0.0));
  CPointListPtr path(CreatePointList());
  path->Append({kW / 2.0, kH / 2.0}, 0.0, 0.0);
  path->Append({kW / 2.0, kH / 2.0}, 1.0, 0.0);
  set("path", CreatePointListValue(path));
  set("xScale", CreateDoubleValue(1.5));
  set("yScale", CreateDoubleValue(1.5));
  set("xRotation", CreateDoubleValue(0.2));
  set("yRotation", CreateDoubleValue(0.1));
  set("zRotation", CreateDoubleValue(0.3));
  set("floaterXRefOffset", CreateShortValue(kPictureW / 2));
  set("floaterYRefOffset", CreateShortValue(kPictureH / 2));
  document->engine->SetActiveObject(true);
  IObjectInstance* object = document->engine->active_object.get();
  object->Init(settings, 1, shaper.get(), document.get());

  // Theirs: the picture's corners onto the same quadrilateral, moved as ours
  // is by the flooring of its top-left.
  CPointListPtr corners(shaper->GetTransformedPoints(object, 0.0, nullptr));
  std::array<RealPoint, 4> quad;
  double min_x = 1e300, min_y = 1e300;
  for (int i = 0; i < 4; ++i) {
    quad[static_cast<std::size_t>(i)] = corners->GetPoint(i);
    min_x = std::min(min_x, quad[static_cast<std::size_t>(i)].x);
    min_y = std::min(min_y, quad[static_cast<std::size_t>(i)].y);
  }
  const RealPoint shift{min_x - std::floor(min_x + 1e-10), min_y - std::floor(min_y + 1e-10)};
  for (RealPoint& p : quad) p = p - shift;
  std::array<double, 9> back = Inverse(RectangleToQuad(quad, kPictureW, kPictureH));
  // A projective matrix means the same at any scale: 64 times the matrix
  // with w = 1 at the origin keeps the perspective terms precise in 16.16
  // fixed point while the products (the source coordinates times w) stay
  // below pixman's 32768.
  pixman_transform_t transform;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) transform.matrix[r][c] = pixman_double_to_fixed(back[3 * r + c] * 64.0 / back[8]);

  std::vector<std::uint32_t> source = bench::Pixels(picture);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8b8g8r8, kPictureW, kPictureH, source.data(), kPictureW * 4);
  pixman_image_set_transform(src, &transform);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
  std::vector<std::vector<std::uint32_t>> theirs;
  std::vector<pixman_image_t*> targets;
  for (int i = 0; i < kFrames; ++i) {
    theirs.push_back(bench::Pixels(originals[static_cast<std::size_t>(i)]));
    targets.push_back(pixman_image_create_bits(PIXMAN_a8b8g8r8, kW, kH, theirs.back().data(), kW * 4));
  }
  // The region the picture can touch.
  const IntRect box = corners->GetBounds();
  auto ours = [&] {
    for (int i = 0; i < kFrames; ++i) ComPtr<IStroke> stroke(shaper->Render(frames[static_cast<std::size_t>(i)], object, 0.0));
  };
  auto ref = [&] {
    for (pixman_image_t* target : targets)
      // The transform maps the frame's own coordinates: the source origin
      // goes with the destination's.
      pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, target, box.left - 1, box.top - 1, 0, 0, box.left - 1,
                               box.top - 1, box.Width() + 2, box.Height() + 2);
  };

  ours();
  ref();

  for (int i = 0; i < kFrames; ++i) {
    const std::vector<std::uint32_t> mine = bench::Pixels(frames[static_cast<std::size_t>(i)]);
    const std::vector<std::uint32_t>& their = theirs[static_cast<std::size_t>(i)];
    const std::size_t off = bench::PixelsDiffering(mine, their, 2);
    if (off * 100 > mine.size()) {
      bench::ReportMismatch("floater_render", "frame " + std::to_string(i) + ": " + std::to_string(off) +
                                                  " pixels differ by more than 2");
      return;
    }
    if (i == 0) bench::ReportNote("floater_render: " + std::to_string(off) + " of " + std::to_string(mine.size()) +
                                  " pixels differ by more than 2 in frame 0");
  }
  // Laying the picture again only darkens what it covers; the work is the same.
  const bench::PairedSeconds seconds = bench::TimePaired(ours, ref);
  bench::ReportRatio("floater_render", seconds, 1, 1, "pixman projective bilinear OVER");
  for (pixman_image_t* target : targets) pixman_image_unref(target);
  pixman_image_unref(src);
  SetBrushStrokeRendererFactory(previous);
}

}  // namespace
}  // namespace mosaro

int main() {
  mosaro::FloaterRender();
  return 0;
}
