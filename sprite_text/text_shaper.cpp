#include "sprite_text/text_shaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/exceptions.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/brush_tip.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/object_instance.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "core/ui_services.h"
#include "platform/fonts/outline_font.h"
#include "platform/picture/picture.h"
#include "platform/text/story.h"
#include "platform/text/text_engine.h"
#include "shapers/brush_tip_picture.h"
#include "shapers/object_keys.h"
#include "shapers/shaper_paint.h"
#include "sprite_text/text_setup.h"

namespace mosaro {
namespace {

constexpr std::int32_t kMaxGlyphPixels = 1024;
constexpr double kOriginTolerance = 1e-10;

IntRect FloorBounds(const IPointList& list) {
  double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
  double max_x = -min_x, max_y = -min_x;
  for (std::int32_t i = 0; i < list.GetCount(); ++i) {
    const RealPoint p = list.GetPoint(i);
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  static constexpr double kFar = 1 << 28;
  if (!(min_x <= max_x) || !(min_y <= max_y)) return {0, 0, 0, 0};
  auto held = [](double v) { return static_cast<std::int32_t>(std::floor(std::clamp(v, -kFar, kFar))); };
  return {held(min_x), held(min_y), held(max_x) + 1, held(max_y) + 1};
}

// Unites source (width x height) into target at (x, y), keeping the larger
// value; parts outside the target are left out.
void UniteMask(IPict& target, IPict& source, std::int32_t x, std::int32_t y) {
  const std::int32_t tw = target.GetWidth(), th = target.GetHeight();
  const std::int32_t sw = source.GetWidth(), sh = source.GetHeight();
  const std::int32_t x0 = std::max(0, x), x1 = std::min(tw, x + sw);
  if (x0 >= x1) return;
  ComPtr<IPictAccess> to, from;
  if (Failed(target.OpenAccess(kPictKindMatte, kPictAccessWrite, to.Out())) ||
      Failed(source.OpenAccess(kPictKindMatte, kPictAccessRead, from.Out())))
    return;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(x1 - x0)), add(row.size());
  for (std::int32_t sy = 0; sy < sh; ++sy) {
    const std::int32_t ty = y + sy;
    if (ty < 0 || ty >= th) continue;
    if (Failed(to->ReadRun(row.data(), x0, ty, x1 - x0)) || Failed(from->ReadRun(add.data(), x0 - x, sy, x1 - x0)))
      continue;
    for (std::size_t k = 0; k < row.size(); ++k) row[k] = std::max(row[k], add[k]);
    to->WriteRun(row.data(), x0, ty, x1 - x0);
  }
}

// Keeps of target what mask (of the same size) covers: each value scaled by
// the mask's.
void LimitMask(IPict& target, IPict& mask) {
  const std::int32_t w = target.GetWidth(), h = target.GetHeight();
  ComPtr<IPictAccess> to, by;
  if (Failed(target.OpenAccess(kPictKindMatte, kPictAccessWrite, to.Out())) ||
      Failed(mask.OpenAccess(kPictKindMatte, kPictAccessRead, by.Out())))
    return;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w)), limit(row.size());
  for (std::int32_t y = 0; y < h; ++y) {
    if (Failed(to->ReadRun(row.data(), 0, y, w)) || Failed(by->ReadRun(limit.data(), 0, y, w))) continue;
    for (std::size_t k = 0; k < row.size(); ++k) row[k] = static_cast<std::uint8_t>((row[k] * limit[k] + 127) / 255);
    to->WriteRun(row.data(), 0, y, w);
  }
}

double Nearest(double v) { return std::floor(v + 0.5); }

// Everything one render shares between its two layout passes.
struct RenderContext {
  CTextShaper* shaper = nullptr;
  IObjectInstance* object = nullptr;
  ISettingsTable* at = nullptr;
  double t = 0.0;
  IBrushStrokeRenderer* renderer = nullptr;
  IBrushTip* tip = nullptr;
  IPict* mask = nullptr;
  IntRect area;  // the text mask's rectangle in the frame
  std::int32_t n = 1, i = 1;
  StoryAttributes story;
  std::int64_t seen = 0;
  bool type_on = false, scroll = false, scroll_up = true, by_pixel = true;
  bool stretch_characters = true, stretch_spacings = true, start_out = true, end_out = true, outline = false;
  double measured_width = 0.0, measured_height = 0.0;
  double line_start = 0.0, paragraph_top = 0.0;
  std::vector<double> steps;
  std::int32_t scroll_offset = 0;
  std::shared_ptr<const OutlineFont> font;
  RealPoint scale{1.0, 1.0};
  RealPoint first_corner{0.0, 0.0};
};

bool CollectTextLayout(const LayoutItem& item, RenderContext& c) {
  switch (item.kind) {
    case kItemStory:
      c.measured_width = item.right - item.left;
      c.measured_height = item.bottom - item.top;
      return !c.by_pixel;
    case kItemLine:
      if (c.scroll_up) c.steps.push_back(item.bottom);
      return true;
    case kItemGlyph:
    case kItemSpace:
      if (!c.scroll_up) c.steps.push_back(item.right);
      return true;
    default:
      return true;
  }
}

// The contours of a glyph in the renderer's contour code: each contour's start
// flagged by pressure 1, each quadratic piece as its start (time 1), control
// and end, and the start again to close it.
CPointListPtr GlyphContours(const GlyphOutline& outline) {
  CPointListPtr list(CreatePointList());
  for (const OutlineContour& contour : outline.contours) {
    const RealPoint start{contour.start.x, contour.start.y};
    list->Append(start, 0.0, 1.0);
    RealPoint last = start;
    for (const OutlineSegment& s : contour.segments) {
      const RealPoint to{s.to.x, s.to.y};
      if (s.quadratic) {
        list->Append(last, 1.0, 0.0);
        list->Append({s.control.x, s.control.y}, 0.0, 0.0);
        list->Append(to, 0.0, 0.0);
      } else {
        list->Append(to, 0.0, 0.0);
      }
      last = to;
    }
    list->Append(start, 0.0, 0.0);
  }
  return list;
}

void FillGlyphOutline(RenderContext& c, const LayoutItem& item) {
  GlyphOutline outline;
  if (!c.font->GetGlyphOutline(item.glyph, &outline) || outline.contours.empty()) return;

  RealPoint origin{c.first_corner.x - 10.0, c.first_corner.y - 10.0};
  if (c.scroll && c.scroll_up) origin.y += c.scroll_offset;
  if (c.scroll && !c.scroll_up) origin.x += c.scroll_offset;
  const double x_scale = DoubleIn(c.at, "xScale", 1.0), y_scale = DoubleIn(c.at, "yScale", 1.0);
  auto unscaled = [](double v, double k) { return std::fabs(k) < 1e-10 ? v : v / k; };
  origin.x += c.stretch_spacings ? item.left : c.line_start + unscaled(item.left - c.line_start, x_scale);
  origin.y += item.baseline + (c.stretch_spacings ? item.top : c.paragraph_top + unscaled(item.top - c.paragraph_top, y_scale));

  // Cull by the glyph's transformed box.
  CPointListPtr box(CreatePointList());
  box->Append({outline.left * c.scale.x + origin.x, outline.top * c.scale.y + origin.y}, 0.0, 0.0);
  box->Append({outline.right * c.scale.x + origin.x, outline.top * c.scale.y + origin.y}, 0.0, 0.0);
  box->Append({outline.right * c.scale.x + origin.x, outline.bottom * c.scale.y + origin.y}, 0.0, 0.0);
  box->Append({outline.left * c.scale.x + origin.x, outline.bottom * c.scale.y + origin.y}, 0.0, 0.0);
  c.shaper->BuildTransform(*box, c.object, c.at, c.t);
  const IntRect b = FloorBounds(*box);
  if (b.Width() > kMaxGlyphPixels || b.Height() > kMaxGlyphPixels) return;
  if (c.area.left >= b.right || c.area.right < b.left || c.area.top >= b.bottom || c.area.bottom < b.top) return;

  CPointListPtr list = GlyphContours(outline);
  list->Scale(c.scale);
  list->Offset(origin, 0.0, 0.0);
  c.shaper->BuildTransform(*list, c.object, c.at, c.t);
  if (list->GetCount() == 0) return;
  IntRect g = FloorBounds(*list);
  list->Offset({-double(g.left), -double(g.top)}, 0.0, 0.0);
  ComPtr<IPict> picture;
  if (c.outline && c.tip) {
    const BrushTipSize size = c.tip->GetSize();
    const std::int32_t hx = size.width / 2, hy = size.height / 2;
    g = {g.left - size.width + hx, g.top - size.height + hy, g.right + size.width + hx, g.bottom + size.height + hy};
    list->Offset({double(hx), double(hy)}, 0.0, 0.0);
    picture = c.renderer->RenderSplineOutline(*list, {g.Width() + 2, g.Height() + 2}, c.tip, kOutlineContours);
  } else {
    picture = c.renderer->RenderWindingMask(*list, g.Width() + 2, g.Height() + 2);
  }
  if (picture) UniteMask(*c.mask, *picture, g.left - c.area.left, g.top - c.area.top);
}

bool DrawTextLayoutItem(const LayoutItem& item, RenderContext& c) {
  switch (item.kind) {
    case kItemParagraph:
      c.paragraph_top = item.top;
      return true;
    case kItemLineStart:
      c.line_start = item.left;
      return true;
    case kItemFont:
      c.font = item.font ? OutlineFont::Open(*item.font) : nullptr;
      return true;
    case kItemGlyph: {
      c.seen += item.characters;
      if (c.type_on) {
        const std::int64_t total = c.story.character_count;
        const std::int64_t visible = (total * c.i + c.n - 1) / c.n;
        if (c.seen > visible) return false;
      }
      if (c.font && c.font->HasOutlines()) FillGlyphOutline(c, item);
      return true;
    }
    default:
      return true;
  }
}

}  // namespace

double ComputePixelScrollOffset(double measured, double frame, std::int32_t n, std::int32_t i, bool start_out,
                                bool end_out) {
  if (n <= 1) return 0.0;
  double distance = measured - frame;
  if (start_out) distance += frame;
  if (end_out) distance += frame;
  const double progress = double(i - 1) / double(n - 1) * distance;
  return (start_out ? frame : 0.0) - progress;
}

double ComputeStepScrollOffset(double frame, std::int32_t n, std::int32_t i, const std::vector<double>& steps,
                               bool start_out, bool end_out) {
  if (n <= 1 || steps.empty()) return 0.0;
  const double f = double(i - 1) / double(n - 1);
  const auto c = static_cast<std::int64_t>(steps.size());
  if (!(start_out && end_out)) {
    const auto k = std::clamp<std::int64_t>(static_cast<std::int64_t>(Nearest(double(c - 1) * f)), 0, c - 1);
    const double pos = steps[static_cast<std::size_t>(k)];
    return start_out ? frame - pos : -pos;
  }
  const double mean = (steps.back() - steps.front()) / double(c);
  if (!(std::fabs(mean) > 0.0) || !std::isfinite(frame / mean)) return frame - steps.front();
  const auto k = static_cast<std::int64_t>(Nearest((frame / mean + double(c)) * f));
  const std::int64_t x = k - c + 1;
  const double pos = x <= 0 ? steps[static_cast<std::size_t>(std::max<std::int64_t>(k, 0))] : double(x) * mean + steps.back();
  return frame - pos;
}

IUnknown* CreateTextShaper() { return CShaper::NewShaper<CTextShaper>().Detach(); }

IUnknown* CTextShaper::CreateInstance() { return CreateTextShaper(); }

IStringList* CTextShaper::GetAnimatedKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"points", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "color", "inkSettings",
                        "brushSettings", "center point x", "center point y", "origin point x", "origin point y",
                        "gradientLeft", "gradientRight"});
}
IStringList* CTextShaper::GetFixedKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"ink", "colorInterpolationHls", "colorInterpolationClockwise", "brush", "path",
                        "textOutlineMode", "text", "textWidth", "textHeight", "textFace", "textSize", "textAlign",
                        "textJustification", "textLineLeading", "textKerning", "textParaSpacing", "textScroll",
                        "textScrollUp", "textScrollByPixel", "textScrollStartOut", "textScrollEndOut", "textTypeOn",
                        "textStretchCharacters", "textStretchSpacings", "action envelope", "gradientType"});
}
IStringList* CTextShaper::GetEnvironmentKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"ink", "brush", "inkSettings", "brushSettings", "color", "backgroundColor",
                        "colorInterpolationHls", "colorInterpolationClockwise", "textWidth", "textHeight", "textFace",
                        "textSize", "textAlign", "textJustification", "textLineLeading", "textKerning",
                        "textParaSpacing", "textScroll", "textScrollUp", "textScrollByPixel", "textScrollStartOut",
                        "textScrollEndOut", "textTypeOn", "textOutlineMode", "textStretchCharacters",
                        "textStretchSpacings", "gradientLeft", "gradientRight", "gradientType", "action envelope"});
}
IStringList* CTextShaper::GetGeometryKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"points", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "path", "text",
                        "textWidth", "textHeight", "textFace", "textSize", "textAlign", "textJustification",
                        "textLineLeading", "textKerning", "textParaSpacing", "textScroll", "textScrollUp",
                        "textScrollByPixel", "textScrollStartOut", "textScrollEndOut", "textTypeOn",
                        "textOutlineMode", "textStretchCharacters", "textStretchSpacings", "center point x",
                        "center point y", "origin point x", "origin point y"});
}
IStringList* CTextShaper::GetEditKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"points", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "path",
                        "center point x", "center point y", "origin point x", "origin point y"});
}

bool CTextShaper::UsesBrush(IObjectInstance* object) {
  return ShortIn(object ? object->GetSettings() : nullptr, "textOutlineMode") != 0;
}

IEditor* CTextShaper::CreateEditor(const char* edit_mode) {
  if (!edit_mode || std::strcmp(edit_mode, "default") == 0 || std::strcmp(edit_mode, "modify") == 0)
    return CreateTextEditor();
  return CShaper::CreateEditor(edit_mode);
}

ActionStatus CTextShaper::DispatchAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  constexpr std::uint16_t kActionChangeSettings = 1, kActionCreateObject = 2;
  const std::uint16_t id = action->GetId();
  if (id != kActionChangeSettings && id != kActionCreateObject) return kActionNotHandled;
  // A story from a macro or the clipboard is read before it is kept.
  ISettingsTable* parameters = action->GetParameters();
  if (ISettingValue* text = parameters ? parameters->Lookup("text") : nullptr) {
    Story story;
    std::string error = "The text of this object is damaged.";
    if (text->GetType() != SettingType::kBlob || !Story::Parse(text->GetBlob(), &story, &error)) {
      Ui().MessageBox(error, "Text", kMbOk | kMbIconExclamation);
      return kActionFailed;
    }
  }
  if (id != kActionChangeSettings) return kActionNotHandled;
  return SpreadPointsEdit(action, recorder, call_list);
}

IStroke* CTextShaper::Render(IPict* picture, IObjectInstance* object, double t) {
  CSettingsTablePtr animated(GetEnvelope()->GetSettingsAt(object, t));
  if (!animated) return nullptr;
  // The story and its layout keys are fixed over the action: the object's
  // own, under what the envelope evaluated at t.
  CSettingsTablePtr at(CreateSettingsTable());
  at->CopyFrom(object->GetSettings(), nullptr, GetFixedKeys());
  at->CopyFrom(animated, nullptr, nullptr);
  ComPtr<IExtent> extent(GetExtent(object, t));
  IPointList* corners = PointListIn(at, "points");
  ISettingValue* text = at->Lookup("text");
  if (!extent || !corners || corners->GetCount() < 1 || !text || text->GetType() != SettingType::kBlob)
    return nullptr;
  const IntRect whole = extent->GetRect();
  const IntRect area = IntersectRect(whole, DrawingArea(*this, picture));
  if (area.IsEmpty() || area.Width() > kMaxMaskWidth || area.Height() > kMaxMaskHeight) return nullptr;
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
  if (!renderer) return nullptr;

  TextEngine engine;
  if (!engine.SetStory(text->GetBlob(), nullptr)) return nullptr;
  ParagraphStyle style = engine.GetParagraphStyleDefault();
  style.characters.spacing = DoubleIn(at, "textKerning", 1.0);
  style.alignment = ShortIn(at, "textAlign");
  style.justification = DoubleIn(at, "textJustification");
  style.leading = DoubleIn(at, "textLineLeading", 1.0);
  style.paragraph_spacing = DoubleIn(at, "textParaSpacing") * style.characters.size * style.leading;
  engine.SetParagraphStyleDefault(style);
  SetTextStoryAttributes(engine, at);
  engine.Format();

  ComPtr<IPict> mask;
  if (Failed(CreatePicture(kPictKindMatte, area.Width(), area.Height(), mask.Out()))) throw CMemoryException();
  ISettingsTable* own = object->GetSettings();
  RenderContext c;
  c.shaper = this;
  c.object = object;
  c.at = at.get();
  c.t = t;
  c.renderer = renderer.get();
  c.mask = mask.get();
  c.area = area;
  if (IEditEngine* edit = GetHostEngine(); edit && ShortIn(own, "timeMode") != 0) {
    const std::int32_t first = edit->TimeToFrame(DoubleIn(own, "startTime"));
    c.n = std::max(1, edit->TimeToFrame(DoubleIn(own, "endTime")) - first + 1);
    c.i = std::clamp(edit->TimeToFrame(t) - first + 1, 1, c.n);
  }
  c.story = engine.GetStoryAttributes();
  c.type_on = ShortIn(own, "textTypeOn") != 0;
  c.scroll = ShortIn(own, "textScroll") != 0;
  c.scroll_up = ShortIn(own, "textScrollUp", 1) != 0;
  c.by_pixel = ShortIn(own, "textScrollByPixel", 1) != 0;
  c.stretch_characters = ShortIn(own, "textStretchCharacters", 1) != 0;
  c.stretch_spacings = ShortIn(own, "textStretchSpacings", 1) != 0;
  c.start_out = ShortIn(own, "textScrollStartOut", 1) != 0;
  c.end_out = ShortIn(own, "textScrollEndOut", 1) != 0;
  c.outline = ShortIn(own, "textOutlineMode") != 0;
  ComPtr<IBrushTip> tip = c.outline ? GetBrushTipPicture() : ComPtr<IBrushTip>();
  c.tip = tip.get();
  const double x_scale = DoubleIn(at, "xScale", 1.0), y_scale = DoubleIn(at, "yScale", 1.0);
  if (!c.stretch_characters)
    c.scale = {std::fabs(x_scale) < 1e-10 ? 1.0 : 1.0 / x_scale, std::fabs(y_scale) < 1e-10 ? 1.0 : 1.0 / y_scale};
  const RealPoint corner = corners->GetPoint(0);
  c.first_corner = {std::floor(corner.x + kOriginTolerance), std::floor(corner.y + kOriginTolerance)};

  if (c.scroll) {
    c.steps.push_back(0.0);
    engine.EnumerateLayout([&](const LayoutItem& item) { return CollectTextLayout(item, c); });
    const double frame = c.scroll_up ? c.story.height : c.story.width;
    const double measured = c.scroll_up ? c.measured_height : c.measured_width;
    const double offset = c.by_pixel ? ComputePixelScrollOffset(measured, frame, c.n, c.i, c.start_out, c.end_out)
                                     : ComputeStepScrollOffset(frame, c.n, c.i, c.steps, c.start_out, c.end_out);
    c.scroll_offset = static_cast<std::int32_t>(std::clamp(std::trunc(offset), -1e9, 1e9));
  }
  engine.EnumerateLayout([&](const LayoutItem& item) { return DrawTextLayoutItem(item, c); });

  // The rectangle, grown by half the tip when outlined, limits the text.
  CPointListPtr box = corners->CopyRange(0, 4);
  if (c.outline && c.tip && box->GetCount() == 4) {
    const BrushTipSize size = c.tip->GetSize();
    const double hx = size.width / 2, hy = size.height / 2;
    const double dx[4] = {-hx, hx, hx, -hx}, dy[4] = {-hy, -hy, hy, hy};
    for (std::int32_t k = 0; k < 4; ++k) box->SetAt(k, box->GetPoint(k) + RealPoint{dx[k], dy[k]}, 0.0, 0.0);
  }
  BuildTransform(*box, object, at, t);
  box->Offset({-double(area.left), -double(area.top)}, 0.0, 0.0);
  ComPtr<IPict> box_mask = renderer->RenderPolygonMask(*box, area.Width(), area.Height());
  if (!box_mask) return nullptr;
  LimitMask(*mask, *box_mask);

  at->SetValueAndRelease("time", CreateDoubleValue(t), nullptr);
  return PaintThroughInk(*this, picture, at, area, mask.get(), t);
}

}  // namespace mosaro
