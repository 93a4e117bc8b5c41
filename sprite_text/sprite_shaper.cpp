/*
 * Draws a sprite object by stamping frames of its movie along the captured path, and supplies the
 * extent, outline and settings keys that belong to it. Render takes the stamps from
 * SampleSpriteTrail, the box and transform from the envelope, the frame numbers from
 * SpriteFrameCursor and the pictures from a movie that SpriteMovieOf keeps loaded, then paints
 * each stamp through an ink. When a single frame-mode stamp is duplicated, SpecialRender moves the
 * first frame and the time on and records where the stamp lies. That record is read back at the
 * next stamp to tell which way Ping-Pong is moving.
 */
#include "sprite_text/sprite_shaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "actions/action.h"
#include "actions/action_ids.h"
#include "actions/setting_commands.h"
#include "core/extent.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/pict.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "model/movie_factory.h"
#include "shapers/object_keys.h"
#include "shapers/path_outline_drawer.h"
#include "shapers/shaper_paint.h"
#include "sprite_text/sprite_frames.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kActionDuplicate = 16;
constexpr std::int16_t kNextFrame = 5;
// The renderer's smooth (bilinear) filter.
constexpr std::int32_t kFilterSmooth = 3;

// The loader lives in a function-local static, so it exists from first use whatever the order of
// static initialisation. It starts empty, which makes LoadSpriteMovie open files itself.
SpriteLoader& Loader() {
  static SpriteLoader loader;
  return loader;
}

// The settings' "inkSettings" with its "intensity" replaced.
void SetStampIntensity(ISettingsTable* record, std::int32_t intensity) {
  // The intensity is set in a fresh table, so an ink table still held by other settings is not
  // edited in place.
  CSettingsTablePtr ink(CreateSettingsTable());
  if (ISettingValue* given = record->Lookup("inkSettings"); given && given->GetType() == SettingType::kTable)
    ink->CopyFrom(given->GetTable(), nullptr, nullptr);
  ink->SetValueAndRelease("intensity", CreateShortValue(static_cast<std::int16_t>(intensity)), nullptr);
  record->SetValueAndRelease("inkSettings", CreateTableValue(ink.get()), nullptr);
}

std::int32_t IntensityOf(ISettingsTable* settings) {
  ISettingValue* ink = settings ? settings->Lookup("inkSettings") : nullptr;
  // Without an ink table the stamp is fully opaque.
  if (!ink || ink->GetType() != SettingType::kTable) return 255;
  return std::clamp<std::int32_t>(ShortIn(ink->GetTable(), "intensity", 255), 0, 255);
}

// The sprite's extent about its origin: left/top and right/bottom.
struct SpriteBox {
  // Distances to the left and above count as positive: before (10, 5) and after (20, 15) describe
  // a box from (-10, -5) to (20, 15), 30 by 20 pixels.
  RealPoint before{0.0, 0.0};
  RealPoint after{0.0, 0.0};
};
// The box may already be overwritten when this returns false for a coordinate that is not finite,
// so a caller may use it only on true.
bool BoxOf(ISettingsTable* settings, SpriteBox* box) {
  IPointList* points = PointListIn(settings, "points");
  if (!points || points->GetCount() < 2) return false;
  box->before = points->GetPoint(0);
  box->after = points->GetPoint(1);
  return std::isfinite(box->before.x) && std::isfinite(box->before.y) && std::isfinite(box->after.x) &&
         std::isfinite(box->after.y);
}

CPointListPtr Corners(const SpriteBox& box) {
  return MakeRectanglePoints(-box.before.x, -box.before.y, box.after.x, box.after.y);
}

// Scales other than 1 or rotations other than 0 (beyond 1e-10).
bool HasNonIdentityTransformOf(ISettingsTable* at) {
  return !NearlyEqual(DoubleIn(at, "xScale", 1.0), 1.0, kRealTolerance) ||
         !NearlyEqual(DoubleIn(at, "yScale", 1.0), 1.0, kRealTolerance) ||
         !NearlyEqual(DoubleIn(at, "xRotation"), 0.0, kRealTolerance) ||
         !NearlyEqual(DoubleIn(at, "yRotation"), 0.0, kRealTolerance) ||
         !NearlyEqual(DoubleIn(at, "zRotation"), 0.0, kRealTolerance);
}

RealPoint FrameSizeOf(IEditEngine* engine) {
  if (!engine) return {0.0, 0.0};
  const FrameSize size = engine->GetFrameSize();
  return {double(size.width), double(size.height)};
}

}  // namespace

// The previous loader is handed back so that a caller can put it in place again; an empty one
// restores plain file opening.
SpriteLoader SetSpriteLoader(SpriteLoader loader) {
  SpriteLoader previous = std::move(Loader());
  Loader() = std::move(loader);
  return previous;
}

// The output is cleared first and set only after every check has passed, so a failure leaves it
// null. An exception from opening counts as a failed open, and a movie without an image channel or
// without a single frame is refused.
bool OpenSpriteFile(const std::string& name, ComPtr<IMovieLayer>* movie) {
  movie->Reset();
  std::error_code error;
  // A FIFO would block the open and a device never end.
  if (name.empty() || !std::filesystem::is_regular_file(name, error)) return false;
  ComPtr<IMovieLayer> opened;
  try {
    if (Failed(OpenModelMovie(name, "AVIVideo", kOpenModeDefault, kAllChannels, opened.Out())) || !opened)
      return false;
  } catch (const std::exception&) {
    return false;
  }
  if (!opened->HasChannels(kChannelImage) || SpriteFrameCount(opened.get()) < 1) return false;
  *movie = std::move(opened);
  return true;
}

bool LoadSpriteMovie(const std::string& name, ComPtr<IMovieLayer>* movie) {
  // A loader that reports success but hands over no movie counts as a failure, so callers may use
  // the movie after true.
  if (Loader()) return Loader()(name, movie) && *movie;
  return OpenSpriteFile(name, movie);
}

std::int32_t SpriteFrameCount(IMovieLayer* movie) {
  if (!movie) return 0;
  const double duration = movie->GetFrameDuration();
  // Written as a negation so that a duration that is not a number is refused along with zero and
  // negative ones.
  if (!(duration > 0.0)) return 0;
  // Rounding is needed because the quotient can fall just short: 0.3 / 0.1 is slightly below 3 in
  // doubles and would lose a frame if cut.
  return RoundToInt(movie->GetLength() / duration);
}

// The frame index is 0-based and turned into a movie time. Alpha is asked for only when the movie
// has it, and a failed read gives null, which Render answers by leaving out the stamp.
ComPtr<IPict> SpriteFramePicture(IMovieLayer* movie, std::int32_t frame) {
  ComPtr<IPict> picture;
  if (!movie) return picture;
  const std::uint16_t channels = kChannelImage | (movie->HasChannels(kChannelAlpha) ? kChannelAlpha : 0);
  if (Failed(movie->GetFramePicture(channels, frame * movie->GetFrameDuration(), nullptr, picture.Out(), nullptr)))
    picture.Reset();
  return picture;
}

// The comparison is exact, so two spellings of the same path count as different sprites.
bool IsSameSpriteName(const std::string& a, const std::string& b) { return a == b; }

// The reference passes to the caller, who has to release it.
IUnknown* CreateSpriteShaper() { return CShaper::NewShaper<CSpriteShaper>().Detach(); }

IUnknown* CSpriteShaper::CreateInstance() { return CreateSpriteShaper(); }

// Shared by the fixed and the environment keys, so a sprite setting added here reaches both lists.
#define MOSARO_SPRITE_KEYS                                                                                        \
  "spriteSampleType", "spriteSampleDistance", "spriteSampleTime", "spritePressureVariance",                       \
      "spritePressureVaryOpacity", "spriteContinuousStroke", "spriteOverTime", "spriteFullTrailLength",           \
      "spriteTrailFadeIn", "spriteFadeInTrailFrac", "spriteTrailFadeOut", "spriteFadeOutTrailFrac",               \
      "spriteAdvanceFrames", "spriteAdvance", "spriteName", "spriteBlueLast", "spriteUseKeyColor",                \
      "spriteKeyColor", "spriteUseCurrentInk", "spriteFirstFrame", "spriteLoopType"

// Render takes the box, the ink settings and the transform from the envelope at a given time,
// which is why these keys can change over the segment.
IStringList* CSpriteShaper::GetAnimatedKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"points", "color", "backgroundColor", "inkSettings", "xScale", "yScale", "xRotation",
                        "yRotation", "zRotation"});
}

// Render reads the path and the sprite settings it uses straight from the object, so they hold one
// value for the whole segment.
IStringList* CSpriteShaper::GetFixedKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"path", "ink", "colorInterpolationHls", "colorInterpolationClockwise", MOSARO_SPRITE_KEYS,
                        "action envelope"});
}

IStringList* CSpriteShaper::GetEnvironmentKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"ink", "inkSettings", "color", "backgroundColor", "colorInterpolationHls",
                        "colorInterpolationClockwise", MOSARO_SPRITE_KEYS, "action envelope"});
}

IStringList* CSpriteShaper::GetGeometryKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"points", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "path"});
}

// The geometry keys with the sprite's name added.
IStringList* CSpriteShaper::GetEditKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"points", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "path", "spriteName"});
}

#undef MOSARO_SPRITE_KEYS

// The movie and its name are dropped together, because SpriteMovieOf takes a matching name as
// proof that the movie belongs to it.
void CSpriteShaper::ClearHost() {
  CShaper::ClearHost();
  movie_.Reset();
  movie_name_.clear();
}

IEditor* CSpriteShaper::CreateEditor(const char* edit_mode) {
  if (!edit_mode || std::strcmp(edit_mode, "default") == 0) return MakeSpriteTool(this);
  return CShaper::CreateEditor(edit_mode);
}

// Keeps one movie, the last one loaded. The returned pointer is borrowed and lasts until another
// name is asked for or the host is cleared. A failed load is not remembered, so the next call
// tries again; a loaded movie is not read again while its name stays the same.
IMovieLayer* CSpriteShaper::SpriteMovieOf(ISettingsTable* settings) {
  const std::string name = TextIn(settings, "spriteName");
  if (movie_ && movie_name_ == name) return movie_.get();
  movie_.Reset();
  movie_name_.clear();
  ComPtr<IMovieLayer> loaded;
  if (!LoadSpriteMovie(name, &loaded)) return nullptr;
  movie_ = std::move(loaded);
  movie_name_ = name;
  return movie_.get();
}

// Returns null when a needed part is missing or no stamp gets painted. The sprite box is taken
// once, at t, and serves every stamp, while scale, rotation and ink settings may differ from stamp
// to stamp.
IStroke* CSpriteShaper::Render(IPict* picture, IObjectInstance* object, double t) {
  ISettingsTable* s = object->GetSettings();
  const SpriteTrail trail = SampleSpriteTrail(s, t);
  CSettingsTablePtr at(GetEnvelope()->GetSettingsAt(object, t));
  SpriteBox box;
  if (trail.stamps.empty() || !at || !BoxOf(at.get(), &box)) return nullptr;
  IMovieLayer* movie = SpriteMovieOf(s);
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
  if (!movie || !renderer) return nullptr;

  IMovieDocument* document = GetHostDocument();
  IAppHost* host = document ? document->GetHost() : nullptr;
  ComPtr<IInkInstance> ink;
  // The object either follows the host's current ink or is painted with the plain colour ink.
  if (host && ShortIn(s, "spriteUseCurrentInk") != 0) {
    ink.Reset(host->GetCurrentInk());
  } else if (host && host->GetInkRegistry()) {
    ink.Reset(host->GetInkRegistry()->CreateInk("Color Ink"));
  }
  if (!ink) return nullptr;

  // The sprite frame of the first stamp: in time mode over the segment, the
  // frames the stamp lies into it.
  IEditEngine* engine = GetHostEngine();
  const std::int32_t n = SpriteFrameCount(movie);
  // Outside the time case k stays 0 and m is the number of stamps, so Stretch spreads the sprite
  // over the stroke: ten frames on five stamps show 0, 2, 4, 6 and 8.
  std::int32_t k = 0, m = static_cast<std::int32_t>(trail.stamps.size());
  if (engine && engine->GetTimeMode() != 0 && IsSpriteOverTime(s)) {
    const std::int32_t start = engine->TimeToFrame(DoubleIn(s, "startTime"));
    // With the segment on frames 10 to 29 and the first stamp on frame 14, k is 4 and m is 20. As
    // the tail moves on, k grows with it, so a stamp tends to keep its picture from one movie
    // frame to the next.
    k = engine->TimeToFrame(trail.stamps.front().time) - start;
    m = engine->TimeToFrame(DoubleIn(s, "endTime")) - start + 1;
  }
  SpriteFrameCursor frames(n, ShortIn(s, "spriteFirstFrame"), ShortIn(s, "spriteLoopType"),
                           ShortIn(s, "spriteAdvance") != 0, k, m);
  const bool vary = ShortIn(s, "spritePressureVaryOpacity") == 1;
  const std::int32_t variance = ShortIn(s, "spritePressureVariance");
  const bool follow = IsSpriteOverTime(s);
  const IntRect area = DrawingArea(*this, picture);
  const RealPoint frame_size = FrameSizeOf(engine);
  // Stamps that show the same sprite frame share one picture, so a looping sprite is read once per
  // frame in a render.
  std::map<std::int32_t, ComPtr<IPict>> pictures;
  ComPtr<IStroke> result;
  for (std::size_t i = 0; i < trail.stamps.size(); ++i) {
    // The cursor moves before any of the skips below, so a stamp that is left out still uses up
    // its frame and the later ones keep theirs.
    if (i > 0) frames.Next(static_cast<std::int32_t>(i));
    const SpriteStamp& stamp = trail.stamps[i];
    // A path of one sample or a segment of no length can hand over a pen-up as its only stamp.
    if (stamp.pressure < 0.0) continue;
    // Over time the stamp follows the object's animated settings.
    CSettingsTablePtr own;
    ISettingsTable* settings = at.get();
    // A stamp at t itself already has its settings in at, which saves an envelope lookup. own
    // keeps the other table alive for as long as settings points to it.
    if (follow && !NearlyEqual(stamp.time, t, kRealTolerance)) {
      own.Reset(GetEnvelope()->GetSettingsAt(object, stamp.time));
      if (own) settings = own.get();
    }
    std::int32_t intensity = IntensityOf(settings);
    // Pressure comes first and the fade scales its result: 200 at half pressure with variance 80
    // becomes 125, and halfway through a fade zone 63. A stamp that ends at 0 is skipped before
    // the costly picture work.
    if (vary) intensity = PressureIntensity(stamp.pressure, variance, intensity);
    intensity = FadedIntensity(trail, stamp.time, intensity);
    if (intensity == 0) continue;

    ComPtr<IPict>& frame = pictures[frames.ReadFrame()];
    if (!frame) frame = SpriteFramePicture(movie, frames.ReadFrame());
    if (!frame) continue;
    // The origin goes in as the box's top-left relative to the path point and is read after the
    // call as the top-left of the finished image.
    RealPoint origin = -box.before;
    ComPtr<IPict> image = renderer->RenderPerspectiveImage(
        frame.get(), 0, 0, frame->GetWidth(), frame->GetHeight(), false, origin, kFilterSmooth,
        {DoubleIn(settings, "xScale", 1.0), DoubleIn(settings, "yScale", 1.0)}, DoubleIn(settings, "xRotation"),
        DoubleIn(settings, "yRotation"), DoubleIn(settings, "zRotation"), stamp.point, frame_size);
    if (!image) continue;
    const IntPoint corner = origin.FloorToPoint();
    const IntRect placement{corner.x, corner.y, corner.x + image->GetWidth(), corner.y + image->GetHeight()};
    // Stamps wholly outside the drawing area are dropped before their settings are copied and
    // painted.
    if (IntersectRect(placement, area).IsEmpty()) continue;
    // Several stamps may share the same settings table, so the intensity and time of this one go
    // into a copy.
    CSettingsTablePtr record(CreateSettingsTable());
    record->CopyFrom(settings, nullptr, nullptr);
    SetStampIntensity(record.get(), intensity);
    record->SetValueAndRelease("time", CreateDoubleValue(t), nullptr);
    // Each stamp hands back a new reference to the same ink (the stroke):
    // the assignment gives up the one before (Reset would keep both).
    result = ComPtr<IStroke>(PaintThroughInk(*this, ink.get(), picture, record.get(), placement, image.get(), t,
                                             kInkApplyOwnColours));
  }
  // The caller receives the reference to the last stamp's stroke, or null when every stamp was
  // skipped.
  return result.Detach();
}

// Covers the box at every captured sample, pen-ups included, and not just the part of the trail
// that shows at t. Scale and rotation are those at t.
IExtent* CSpriteShaper::GetExtent(IObjectInstance* object, double t) {
  if (IsOutsideObjectTime(object, t)) return nullptr;
  ISettingsTable* s = object->GetSettings();
  CSettingsTablePtr at(GetEnvelope()->GetSettingsAt(object, t));
  SpriteBox box;
  IPointList* path = PointListIn(s, "path");
  if (!at || !BoxOf(at.get(), &box) || !path || path->GetCount() == 0) return nullptr;
  const RealPoint scale{DoubleIn(at.get(), "xScale", 1.0), DoubleIn(at.get(), "yScale", 1.0)};
  const RealPoint frame_size = FrameSizeOf(GetHostEngine());
  IntRect bounds{};
  bool any = false;
  for (std::int32_t i = 0; i < path->GetCount(); ++i) {
    // The corners are built anew for each sample because the transform changes the list in place.
    CPointListPtr corners = Corners(box);
    TransformPointList(*corners, scale, DoubleIn(at.get(), "xRotation"), DoubleIn(at.get(), "yRotation"),
                       DoubleIn(at.get(), "zRotation"), path->GetPoint(i), frame_size);
    const IntRect r = corners->GetBoundsOutline(0, -1)->GetBounds();
    // One pixel more right and below for the bilinear edge.
    const IntRect grown{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
    // The flag keeps the zeroed starting rectangle out of the union, which could otherwise stretch
    // the bounds to the image origin.
    bounds = any ? UnionRect(bounds, grown) : grown;
    any = true;
  }
  return CreateExtent(bounds);
}

// Gives the box about its own origin, without scale, rotation or place on the path. The caller
// takes over the list.
IPointList* CSpriteShaper::GetPointsAt(IObjectInstance* object, double t) {
  CSettingsTablePtr at(GetEnvelope()->GetSettingsAt(object, t));
  SpriteBox box;
  if (!at || !BoxOf(at.get(), &box)) return nullptr;
  return Corners(box).Detach();
}

// The position comes from the object's own path, so the list passed in is ignored.
RealPoint CSpriteShaper::ProgressAlongPath(IObjectInstance* object, double t, IPointList*) {
  return SpritePathPointAt(object->GetSettings(), t);
}

// Points handed in are drawn alone, as an open line. Otherwise the outline shows the path of the
// stamps visible at t and the sprite's box as a closed shape.
void CSpriteShaper::DrawOutline(ui::DeviceContext& dc, IObjectInstance* object, IMovieViewSite* view, double t,
                                IPointList* points) {
  if (points) {
    PathOutlineDrawer().DrawOutline(dc, view, points, false);
    return;
  }
  const SpriteTrail trail = SampleSpriteTrail(object->GetSettings(), t);
  CPointListPtr path(CreatePointList());
  for (const SpriteStamp& stamp : trail.stamps) path->Append(stamp.point, 0.0, stamp.pressure);
  PathOutlineDrawer drawer;
  // A single stamp has no line to draw, so only the box marks it.
  if (path->GetCount() > 1) drawer.DrawOutline(dc, view, path.get(), false);
  CPointListPtr box(GetTransformedPoints(object, t, nullptr));
  if (box) drawer.DrawOutline(dc, view, box.get(), true);
}

// SpecialRender sends its first-frame change with this key in it. Declining it here keeps the
// change away from the object being edited, as it is meant for the environment; the key's presence
// decides, not its value.
ActionStatus CSpriteShaper::ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  if (action->GetId() == kActionChangeSettings && action->GetParameters()->Lookup("spriteSetInEnvironment"))
    return kActionNotHandled;
  return CShaper::ExecuteAction(action, recorder, call_list);
}

ActionStatus CSpriteShaper::DispatchAction(IAction* action, IUndoStep* recorder, IInterfaceList*) {
  if (action->GetId() != kActionDuplicate) return kActionNotHandled;
  return SpecialRender(action, recorder);
}

// Leaves the render itself to the document (the duplicate's own render of
// the active object), so it answers "not handled" once its settings are made.
// The shaper the document asks may be a fresh one of the current kind: the
// action's document stands in for a host.
ActionStatus CSpriteShaper::SpecialRender(IAction* action, IUndoStep* recorder) {
  IMovieDocument* document = GetHostDocument() ? GetHostDocument() : action->GetTarget();
  IEditEngine* engine = document ? document->GetEditEngine() : nullptr;
  IAppHost* host = document ? document->GetHost() : nullptr;
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  // An object can only come from an engine, so the engine needs no test of its own after this one.
  // Time mode is left out: the steps below serve stamps placed frame by frame.
  if (!host || !object || engine->GetTimeMode() != 0) return kActionNotHandled;
  ISettingsTable* s = object->GetSettings();
  IPointList* path = PointListIn(s, "path");
  // Applies only to a single click placement marked for it; a dragged path with more samples goes
  // the ordinary way.
  if (ShortIn(s, "spriteSpecialRender") == 0 || !path || path->GetCount() != 1) return kActionNotHandled;

  const std::string name = TextIn(s, "spriteName");
  ISettingsTable* records = document->GetDocumentSettings();
  ISettingValue* last = records ? records->Lookup("spriteTool") : nullptr;
  ISettingsTable* record = last && last->GetType() == SettingType::kTable ? last->GetTable() : nullptr;
  // The first frame the stamp was drawn with: the environment's.
  CSettingValuePtr current(host->GetSettingValue("spriteFirstFrame"));
  // If the environment has no short value under this key, the object's own first frame is used.
  const std::int16_t first =
      current && current->GetType() == SettingType::kShort ? current->GetShort() : ShortIn(s, "spriteFirstFrame");
  if (ShortIn(s, "spriteAdvance") == 1) {
    // A previous stamp of the same sprite one frame higher means Ping-Pong is on its way down: a
    // recorded 4 with a current 3 leads to 2, while a recorded 2 leads to 4. This must read the
    // old record before it is replaced below.
    const bool down = record && IsSameSpriteName(TextIn(record, "spriteName"), name) &&
                      ShortIn(record, "spriteFirstFrame") == std::max<std::int16_t>(first, 1) + 1;
    const std::int16_t next =
        NextSpriteFirstFrame(first, SpriteFrameCount(SpriteMovieOf(s)), ShortIn(s, "spriteLoopType"), down);
    CSettingsTablePtr change(CreateSettingsTable());
    change->SetValueAndRelease("spriteFirstFrame", CreateShortValue(next), nullptr);
    change->SetValueAndRelease("spriteSetInEnvironment", CreateShortValue(1), nullptr);
    ComPtr<IAction> set(CreateAction(kActionChangeSettings, document, 0, change.get()));
    // A failure ends the work here, before the time is moved or a new record is written.
    if (host->Execute(set.get()) == kActionFailed) return kActionFailed;
  }
  if (ShortIn(s, "spriteAdvanceFrames") == 1) {
    // The movie moves on by one frame, so the next stamp lands on the following one.
    if (ChangeTime(document, engine->GetCurrentTime() + engine->GetFrameDuration(), kNextFrame) == kActionFailed)
      return kActionFailed;
  }
  if (!records) return kActionNotHandled;
  CSettingsTablePtr at(GetEnvelope()->GetSettingsAt(object, DoubleIn(s, "time")));
  SpriteBox box;
  // The point minus the box's left and top distances is the stamp's corner only while nothing is
  // scaled or rotated. A point at (100, 80) with before (10, 5) gives (90, 75).
  if (!HasNonIdentityTransformOf(at.get()) && BoxOf(at ? at.get() : s, &box)) {
    const RealPoint place = path->GetPoint(0) - box.before;
    CSettingsTablePtr tool(CreateSettingsTable());
    tool->SetValueAndRelease("spriteLastPosX", CreateShortValue(FloorTo<std::int16_t>(place.x)), nullptr);
    tool->SetValueAndRelease("spriteLastPosY", CreateShortValue(FloorTo<std::int16_t>(place.y)), nullptr);
    // Stores the frame this stamp was drawn with, not the next one, since the direction test
    // compares the two. A 0 is stored as 1 to match that test.
    tool->SetValueAndRelease("spriteFirstFrame", CreateShortValue(std::max<std::int16_t>(first, 1)), nullptr);
    tool->SetValueAndRelease("spriteName", CreateStringValue(name), nullptr);
    records->SetValueAndRelease("spriteTool", CreateTableValue(tool.get()), recorder);
  } else if (last) {
    // A transformed stamp has no simple corner to record, so the old record goes, as it would
    // describe an earlier stamp. The recorder is passed along here as it is when a record is
    // written.
    records->RemoveValue("spriteTool", recorder);
  }
  return kActionNotHandled;
}

}  // namespace mosaro
