/*
 * Draws a floating object by taking one frame of the engine's floating layer, scaling and turning
 * it, placing it on the object's path and laying it through the ink. Render asks FrameAt for the
 * frame, and FloaterFrameIndex applies the loop type. GetPointsAt gives the picture's corners
 * before any transform, relative to the reference point, and GetExtent bounds the transformed
 * outline. Without a usable layer nothing is drawn and there is no extent.
 */
#include "shapers/floater_shaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/exceptions.h"
#include "core/extent.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/time_edit.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "shapers/object_keys.h"
#include "shapers/shaper_paint.h"

namespace mosaro {
namespace {

// The renderer's smooth (bilinear) filter.
constexpr std::int32_t kFilterSmooth = 3;

// The floating layer when it can be read: it has a positive frame duration.
IAviLayer* UsableFloatingLayer(IEditEngine* engine) {
  // The negated comparison also refuses a duration that is not a number; FrameAt divides by it.
  IAviLayer* layer = engine ? engine->GetFloatingLayer() : nullptr;
  if (!layer || !(layer->GetFrameDuration() > 0.0)) return nullptr;
  return layer;
}

// The reference point's offset from the picture's top-left.
RealPoint ReferenceOrigin(ISettingsTable* s) {
  return {-double(ShortIn(s, "floaterXRefOffset")), -double(ShortIn(s, "floaterYRefOffset"))};
}

}  // namespace

std::int32_t FloaterFrameIndex(std::int32_t first, std::int32_t last, std::int16_t loop_type, bool frame_mode,
                               std::int32_t k, std::int32_t n) {
  // last is settled before first is clamped to it, so a layer with no frames gives 0 and a first
  // frame beyond the end gives the last one.
  last = std::max(last, 0);
  first = std::clamp(first, 0, last);
  if (frame_mode) return first;
  n = std::max(n, 1);
  const std::int32_t span = last - first;
  switch (loop_type) {
    case 1: {
      // Plays forward and back. From 0 to 3 the cycle is seven long, 0, 1, 2, 3, 2, 1, 0, so the
      // first frame shows twice in a row where cycles meet.
      const std::int32_t r = k % (2 * span + 1);
      return r <= span ? first + r : 2 * last - first - r;
    }
    case 2:
      // Spreads the frames over the object's n frames: four over eight give 0, 0, 1, 1, 2, 2, 3,
      // 3. The product is 64-bit so that long clips do not overflow, and k below n keeps the
      // result at or before last.
      return first + static_cast<std::int32_t>((std::int64_t{span + 1} * k) / n);
    case 3:
      return span <= k ? last : first + k;
    default:
      // Wraps to frame 0 and not to first: first 2 and last 4 give 2, 3, 4, 0, 1, 2.
      return (first + k) % (last + 1);
  }
}

IUnknown* CreateFloaterShaper() { return CShaper::NewShaper<CFloaterShaper>().Detach(); }

IUnknown* CFloaterShaper::CreateInstance() { return CreateFloaterShaper(); }

// The animated and fixed lists together hold the same keys as the environment and geometry lists,
// split another way, so a new key belongs in one list of each pair.
IStringList* CFloaterShaper::GetAnimatedKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"color", "backgroundColor", "inkSettings", "xScale", "yScale", "xRotation", "yRotation",
                        "zRotation", "gradientLeft", "gradientRight"});
}

IStringList* CFloaterShaper::GetFixedKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"path", "ink", "colorInterpolationHls", "colorInterpolationClockwise", "floaterName",
                        "floaterFirstFrame", "floaterLoopType", "floaterXRefOffset", "floaterYRefOffset",
                        "action envelope", "previousShaper", "gradientType"});
}

IStringList* CFloaterShaper::GetEnvironmentKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"ink", "inkSettings", "color", "backgroundColor", "colorInterpolationHls",
                        "colorInterpolationClockwise", "gradientLeft", "gradientRight", "gradientType",
                        "action envelope"});
}

IStringList* CFloaterShaper::GetGeometryKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"xScale", "yScale", "xRotation", "yRotation", "zRotation", "path", "floaterXRefOffset",
                        "floaterYRefOffset", "floaterName", "floaterFirstFrame", "floaterLoopType", "previousShaper"});
}

IStringList* CFloaterShaper::GetEditKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"points", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "path", "floaterName",
                        "floaterXRefOffset", "floaterYRefOffset", "floaterFirstFrame", "floaterLoopType"});
}

std::int32_t CFloaterShaper::FrameAt(IObjectInstance* object, double t) const {
  IEditEngine* engine = GetHostEngine();
  IAviLayer* layer = UsableFloatingLayer(engine);
  if (!layer) return -1;
  ISettingsTable* s = object->GetSettings();
  // The length is rounded to whole frames, then turned into an index: 2 seconds at 0.1 per frame
  // are 20 frames, so last is 19.
  const std::int32_t last = static_cast<std::int32_t>(layer->GetLength() / layer->GetFrameDuration() + 0.5) - 1;
  const std::int32_t start = engine->TimeToFrame(DoubleIn(s, "startTime"));
  const std::int32_t k = engine->TimeToFrame(t) - start;
  const std::int32_t n = engine->TimeToFrame(DoubleIn(s, "endTime")) - start + 1;
  // Time mode 0 holds the object on its first frame, whatever the loop type.
  return FloaterFrameIndex(ShortIn(s, "floaterFirstFrame"), last, ShortIn(s, "floaterLoopType"),
                           ShortIn(s, "timeMode") == 0, k, n);
}

IStroke* CFloaterShaper::Render(IPict* target, IObjectInstance* object, double t) {
  IEditEngine* engine = GetHostEngine();
  IAviLayer* layer = UsableFloatingLayer(engine);
  ITimeEdit* reader = layer ? layer->GetFrameReader() : nullptr;
  if (!reader) return nullptr;
  ISettingsTable* s = object->GetSettings();

  // The settings at t as the active object's shaper keys them.
  IActionEnvelope* envelope = GetEnvelope();
  ComPtr<IActionEnvelope> active;
  // An active shaper must supply the envelope, and one that cannot is an error; with no active
  // shaper this shaper's own envelope is used.
  if (IShaper* shaper = engine->GetActiveShaper()) {
    active = QueryAs<IActionEnvelope>(shaper);
    if (!active) ThrowIfFailed(E_NOINTERFACE);
    envelope = active.get();
  }
  CSettingsTablePtr at(envelope->GetSettingsAt(object, t));
  if (!at) return nullptr;

  // The frame number times the layer's frame duration gives a time within the layer, which is not
  // the object's t.
  ComPtr<IPict> frame(reader->GetFrameAt(FrameAt(object, t) * layer->GetFrameDuration()));
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
  if (!frame || !renderer) return nullptr;
  RealPoint origin = ReferenceOrigin(s);
  const FrameSize frame_size = engine->GetFrameSize();
  ComPtr<IPict> image = renderer->RenderPerspectiveImage(
      frame.get(), 0, 0, frame->GetWidth(), frame->GetHeight(), false, origin, kFilterSmooth,
      {DoubleIn(at.get(), "xScale", 1.0), DoubleIn(at.get(), "yScale", 1.0)}, DoubleIn(at.get(), "xRotation"),
      DoubleIn(at.get(), "yRotation"), DoubleIn(at.get(), "zRotation"), ProgressAlongPath(object, t, nullptr),
      {double(frame_size.width), double(frame_size.height)});
  if (!image) return nullptr;
  // The size comes from the rendered image and not from the source frame, because scaling and
  // rotation change it.
  const IntPoint corner = origin.FloorToPoint();
  const IntRect placement{corner.x, corner.y, corner.x + image->GetWidth(), corner.y + image->GetHeight()};
  // A colour frame is a picture the ink lays with its own colours; a matte
  // (a fill's mask) is the ink's coverage.
  const std::int16_t flag = image->GetBytesPerPixel() == 4 ? kInkApplyOwnColours : kInkApplyCoverage;
  at->SetValueAndRelease("time", CreateDoubleValue(t), nullptr);
  return PaintThroughInk(*this, target, at.get(), placement, image.get(), t, flag);
}

IPointList* CFloaterShaper::GetPointsAt(IObjectInstance* object, double) {
  CPointListPtr points(CreatePointList());
  IAviLayer* layer = UsableFloatingLayer(GetHostEngine());
  if (!layer) return points.Detach();
  const RealPoint o = ReferenceOrigin(object->GetSettings());
  const double w = layer->GetWidth(), h = layer->GetHeight();
  // Clockwise from the top-left, with y down: a 100 by 60 picture with offsets 50 and 30 gives
  // (-50, -30), (50, -30), (50, 30), (-50, 30).
  for (RealPoint p : {o, o + RealPoint(w, 0), o + RealPoint(w, h), o + RealPoint(0, h)}) points->Append(p, 0.0, 0.0);
  return points.Detach();
}

// Null outside the object's time or without a layer; CFloaterEditor::BeginEdit relies on that to
// show no outline. Otherwise the caller owns the new extent.
IExtent* CFloaterShaper::GetExtent(IObjectInstance* object, double t) {
  if (IsOutsideObjectTime(object, t)) return nullptr;
  if (!UsableFloatingLayer(GetHostEngine())) return nullptr;
  CPointListPtr points(GetTransformedPoints(object, t, nullptr));
  if (!points) return nullptr;
  return CreateExtent(points->GetBounds());
}

IEditor* CFloaterShaper::CreateEditor(const char* edit_mode) {
  if (!edit_mode || std::strcmp(edit_mode, "default") == 0) return CreateFloaterEditor();
  return CShaper::CreateEditor(edit_mode);
}

}  // namespace mosaro
