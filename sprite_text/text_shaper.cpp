/*
 * Renders a text object by formatting its story, placing the glyphs in a matte mask and painting
 * that mask through the ink. Render evaluates the settings, gets a TextPlacement (reused while
 * story and layout settings match), and works out the frame's scroll offset and the number of
 * visible characters. DrawGlyph then sends each glyph down one of two paths: a cached mask when
 * the object is merely translated, or transformed contours otherwise. Both unite into the rows
 * held by RenderContext, which stay usable only while the mask's write access is open. The mask is
 * finally limited to the object's rectangle.
 */
#include "sprite_text/text_shaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

#include "core/exceptions.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/brush_tip.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/object_instance.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/real_math.h"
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
#include "sprite_text/glyph_masks.h"
#include "sprite_text/text_setup.h"

namespace mosaro {
namespace {

// A glyph whose bounds are wider or higher than this is left out altogether, which bounds the
// pictures made for single glyphs.
constexpr std::int32_t kMaxGlyphPixels = 1024;
// Added before flooring the first corner, so a coordinate that rounding left just under a whole
// pixel does not drop to the pixel before.
constexpr double kOriginTolerance = 1e-10;

bool NearZero(RealPoint p) { return NearlyEqual(p.x, 0.0, kRealTolerance) && NearlyEqual(p.y, 0.0, kRealTolerance); }

// The pixel holding a coordinate, held within 2^28.
std::int32_t PixelOf(double v) {
  // The limit keeps the cast defined and leaves room in 32 bits for the additions and differences
  // made with the result.
  static constexpr double kFar = 1 << 28;
  return static_cast<std::int32_t>(std::floor(std::clamp(v, -kFar, kFar)));
}

// Keeps of target what mask (of the same size) covers: each value scaled by
// the mask's.
void LimitMask(IPict& target, IPict& mask) {
  const std::int32_t w = target.GetWidth(), h = target.GetHeight();
  ComPtr<IPictAccess> to, by;
  // If either picture cannot be opened, the target stays unlimited; below, a row that cannot be
  // read is likewise left as it is.
  if (Failed(target.OpenAccess(kPictKindMatte, kPictAccessWrite, to.Out())) ||
      Failed(mask.OpenAccess(kPictKindMatte, kPictAccessRead, by.Out())))
    return;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w)), limit(row.size());
  for (std::int32_t y = 0; y < h; ++y) {
    if (Failed(to->ReadRun(row.data(), 0, y, w)) || Failed(by->ReadRun(limit.data(), 0, y, w))) continue;
    // Adding 127 rounds to the nearest value: 200 under 128 gives 25727 / 255 = 100. A limit of
    // 255 returns the value unchanged and a limit of 0 clears it.
    for (std::size_t k = 0; k < row.size(); ++k) row[k] = static_cast<std::uint8_t>((row[k] * limit[k] + 127) / 255);
    to->WriteRun(row.data(), 0, y, w);
  }
}

// The rectangle of four corners lying on whole pixels with axis-parallel
// sides (in either order round), if they are one. Its polygon mask is 255
// inside and 0 outside at every antialias level, so limiting by it is
// clearing what lies outside.
std::optional<IntRect> WholePixelRectangle(const IPointList& box) {
  if (box.GetCount() != 4) return std::nullopt;
  RealPoint p[4];
  for (std::int32_t k = 0; k < 4; ++k) {
    p[k] = box.GetPoint(k);
    // The comparisons are written negated so that a NaN fails them too. The range also makes the
    // casts to 32 bits below exact.
    if (!(std::fabs(p[k].x) < (1 << 28)) || !(std::fabs(p[k].y) < (1 << 28)) || p[k].x != std::floor(p[k].x) ||
        p[k].y != std::floor(p[k].y))
      return std::nullopt;
  }
  // The first side may run across or down, depending on the order round the rectangle.
  const bool across_first = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
  const bool down_first = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
  if (!across_first && !down_first) return std::nullopt;
  // Corners 0 and 2 are opposite in both orders, and sorting them handles a mirrored rectangle.
  const auto x = std::minmax(p[0].x, p[2].x), y = std::minmax(p[0].y, p[2].y);
  return IntRect{static_cast<std::int32_t>(x.first), static_cast<std::int32_t>(y.first),
                 static_cast<std::int32_t>(x.second), static_cast<std::int32_t>(y.second)};
}

// Halves go upward: 2.5 gives 3 and -2.5 gives -2.
double Nearest(double v) { return std::floor(v + 0.5); }

}  // namespace

// A story formatted as the render draws it, kept by the shaper while the
// story and the settings it was formatted from stay the same (a scroll or a
// type-on draws the same layout on every frame).
struct CTextShaper::TextPlacement {
  // The settings a layout is formatted by.
  struct Settings {
    // These are compared exactly, so a setting that is animated or changed by any amount leads to
    // a new layout. A new setting that affects formatting has to be added here, or a stale layout
    // would be reused.
    double kerning = 1.0, justification = 0.0, leading = 1.0, paragraph_spacing = 0.0;
    std::int16_t alignment = 0;
    StoryAttributes frame;
    friend bool operator==(const Settings&, const Settings&) = default;
  };
  struct Glyph {
    std::size_t font = 0;  // in fonts; null there: not drawn
    std::uint32_t glyph = 0;
    std::int64_t seen = 0;  // the characters of the story up to and with this glyph
    // Positions are in the story's frame. DrawGlyph adds baseline to top, so it is a distance
    // below the top and not a coordinate of its own.
    double left = 0.0, top = 0.0, baseline = 0.0;
    // The fixed points from which unstretched spacing is measured, across and down.
    double line_start = 0.0, paragraph_top = 0.0;
    // A glyph without contours is still listed, because its characters count towards the type-on.
    bool drawable = false;  // its outline has contours
    // Relative to the glyph's origin, before any scale or transform.
    double box_left = 0.0, box_top = 0.0, box_right = 0.0, box_bottom = 0.0;  // the outline's control box
  };

  // What the layout was formatted from.
  std::vector<std::uint8_t> story;
  Settings settings;

  StoryAttributes formatted;  // the frame with the counts of the formatting
  double measured_width = 0.0, measured_height = 0.0;
  // Stops for the stepwise scroll. The leading 0 makes the list nonempty and lets the scroll begin
  // at the story's start.
  std::vector<double> line_steps{0.0}, character_steps{0.0};  // 0, then each line's bottom or character's right
  std::vector<std::shared_ptr<const OutlineFont>> fonts;
  std::vector<Glyph> glyphs;

  bool Matches(std::span<const std::uint8_t> other, const Settings& other_settings) const {
    // The four-iterator form of equal compares the lengths as well, so a story that merely begins
    // like the stored one does not match.
    return std::equal(story.begin(), story.end(), other.begin(), other.end()) && settings == other_settings;
  }
  // The layout of the stored story; null when it is damaged.
  static std::shared_ptr<const TextPlacement> Make(std::span<const std::uint8_t> stored, const Settings& settings);
};

std::shared_ptr<const CTextShaper::TextPlacement> CTextShaper::TextPlacement::Make(std::span<const std::uint8_t> stored,
                                                                                  const Settings& settings) {
  TextEngine engine;
  // A story the engine rejects ends here, and Render then draws nothing.
  if (!engine.SetStory(stored, nullptr)) return nullptr;
  auto p = std::make_shared<TextPlacement>();
  p->story.assign(stored.begin(), stored.end());
  p->settings = settings;

  // Read after SetStory and changed only where the settings speak, so the remaining character
  // attributes, the size among them, stay as the engine gives them.
  ParagraphStyle style = engine.GetParagraphStyleDefault();
  style.characters.spacing = settings.kerning;
  style.alignment = settings.alignment;
  style.justification = settings.justification;
  style.leading = settings.leading;
  style.paragraph_spacing = settings.paragraph_spacing * style.characters.size * style.leading;
  engine.SetParagraphStyleDefault(style);
  engine.SetStoryAttributes(settings.frame);
  // Formatting has to follow the style and frame, and come before the attributes and the layout
  // are read.
  engine.Format();
  p->formatted = engine.GetStoryAttributes();

  // Carried from one item to the next: the callback relies on a paragraph, line start or font
  // being reported before the glyphs it applies to.
  double line_start = 0.0, paragraph_top = 0.0;
  std::int64_t seen = 0;
  engine.EnumerateLayout([&](const LayoutItem& item) {
    switch (item.kind) {
      case kItemStory:
        p->measured_width = item.right - item.left;
        p->measured_height = item.bottom - item.top;
        break;
      case kItemParagraph:
        paragraph_top = item.top;
        break;
      case kItemLine:
        p->line_steps.push_back(item.bottom);
        break;
      case kItemLineStart:
        line_start = item.left;
        break;
      case kItemFont:
        // A null is stored for a font that cannot be had, so that glyph indices keep pointing at
        // the font reported last.
        p->fonts.push_back(item.font ? OutlineFont::Open(*item.font) : nullptr);
        break;
      case kItemSpace:
        // A space adds a stop for scrolling across but no glyph to draw.
        p->character_steps.push_back(item.right);
        break;
      case kItemGlyph: {
        p->character_steps.push_back(item.right);
        // Counted before it is stored, so the total includes this glyph; one standing for several
        // characters counts for them all.
        seen += item.characters;
        Glyph g;
        // With no font reported yet the index is 0 in an empty list, which the range check in
        // Render turns into "not drawn".
        g.font = p->fonts.empty() ? 0 : p->fonts.size() - 1;
        g.glyph = item.glyph;
        g.seen = seen;
        g.left = item.left;
        g.top = item.top;
        g.baseline = item.baseline;
        g.line_start = line_start;
        g.paragraph_top = paragraph_top;
        const OutlineFont* font = p->fonts.empty() ? nullptr : p->fonts.back().get();
        GlyphOutline outline;
        // The outline is read here for its box alone. It is fetched again when drawn, which keeps
        // the stored layout small.
        if (font && font->HasOutlines() && font->GetGlyphOutline(item.glyph, &outline) && !outline.contours.empty()) {
          g.drawable = true;
          g.box_left = outline.left;
          g.box_top = outline.top;
          g.box_right = outline.right;
          g.box_bottom = outline.bottom;
        }
        p->glyphs.push_back(g);
        break;
      }
      default:
        break;
    }
    return true;
  });
  return p;
}

namespace {

// Everything one render shares between its glyphs.
struct RenderContext {
  // The pointers are borrowed from Render's arguments and locals and must not outlive that call.
  CTextShaper* shaper = nullptr;
  IObjectInstance* object = nullptr;
  ISettingsTable* at = nullptr;
  double t = 0.0;
  IBrushStrokeRenderer* renderer = nullptr;
  IBrushTip* tip = nullptr;
  IntRect area;  // the text mask's rectangle in the frame
  // One pointer per row of area, indexed from its top; invalid once the write access is released.
  std::vector<std::uint8_t*> rows;  // the text mask's rows
  bool scroll = false, scroll_up = true, stretch_spacings = true, outline = false;
  std::int32_t scroll_offset = 0;
  // Applied to the contours before the object's transform. It is 1 / x_scale and 1 / y_scale when
  // the characters must not stretch, so that the two cancel.
  RealPoint scale{1.0, 1.0};
  double x_scale = 1.0, y_scale = 1.0;
  // The first corner of the object's points on whole pixels, in the object's plane.
  RealPoint first_corner{0.0, 0.0};
  // The object's transform is a translation by position (no scale or
  // rotation), and the glyphs are not scaled against it: each glyph is then
  // its mask at its sub-pixel phase, kept in the glyph cache.
  bool translation = false;
  RealPoint position{0.0, 0.0};
};

// Unites the mask, its pixel (0, 0) at (x, y) of the text mask, keeping the
// larger value; what falls outside is left out.
void UniteMask(RenderContext& c, const GlyphMask& mask, std::int32_t x, std::int32_t y) {
  const std::int32_t w = c.area.Width(), h = c.area.Height();
  // Clips to the text mask. At x = -3 the copy starts in column 0 of the target and column 3 of
  // the glyph.
  const std::int32_t x0 = std::max(0, x), x1 = std::min(w, x + mask.width);
  if (x0 >= x1) return;
  const std::int32_t y0 = std::max(0, y), y1 = std::min(h, y + mask.height);
  for (std::int32_t ty = y0; ty < y1; ++ty) {
    std::uint8_t* to = c.rows[static_cast<std::size_t>(ty)] + x0;
    const std::uint8_t* from =
        mask.values.data() + static_cast<std::size_t>(ty - y) * static_cast<std::size_t>(mask.width) + (x0 - x);
    // The larger value wins, so where neighbouring glyphs overlap neither erases the other and the
    // result does not depend on the drawing order.
    for (std::int32_t k = 0; k < x1 - x0; ++k) to[k] = std::max(to[k], from[k]);
  }
}

// The glyph through the object's whole transform: its contours placed at
// origin, transformed and filled or stroked.
void DrawTransformedGlyph(RenderContext& c, const OutlineFont& font, const CTextShaper::TextPlacement::Glyph& glyph,
                          RealPoint origin) {
  // Cull by the glyph's transformed box.
  CPointListPtr box(CreatePointList());
  // All four corners are transformed, because under a rotation two opposite ones would not bound
  // the glyph. This avoids building contours for glyphs outside the area.
  box->Append({glyph.box_left * c.scale.x + origin.x, glyph.box_top * c.scale.y + origin.y}, 0.0, 0.0);
  box->Append({glyph.box_right * c.scale.x + origin.x, glyph.box_top * c.scale.y + origin.y}, 0.0, 0.0);
  box->Append({glyph.box_right * c.scale.x + origin.x, glyph.box_bottom * c.scale.y + origin.y}, 0.0, 0.0);
  box->Append({glyph.box_left * c.scale.x + origin.x, glyph.box_bottom * c.scale.y + origin.y}, 0.0, 0.0);
  c.shaper->BuildTransform(*box, c.object, c.at, c.t);
  const IntRect b = FloorBounds(*box);
  if (b.Width() > kMaxGlyphPixels || b.Height() > kMaxGlyphPixels) return;
  if (c.area.left >= b.right || c.area.right < b.left || c.area.top >= b.bottom || c.area.bottom < b.top) return;

  GlyphOutline outline;
  if (!font.GetGlyphOutline(glyph.glyph, &outline)) return;
  CPointListPtr list = GlyphContours(outline);
  // Scaling comes before the offset, otherwise the glyph's place would be scaled along with its
  // shape.
  list->Scale(c.scale);
  list->Offset(origin, 0.0, 0.0);
  c.shaper->BuildTransform(*list, c.object, c.at, c.t);
  if (list->GetCount() == 0) return;
  // The bounds are taken after the transform, and the contours are then moved into a small picture
  // of their own; g remembers where that picture belongs in the frame.
  IntRect g = FloorBounds(*list);
  list->Offset({-double(g.left), -double(g.top)}, 0.0, 0.0);
  ComPtr<IPict> picture;
  if (c.outline && c.tip) {
    const BrushTipSize size = c.tip->GetSize();
    const std::int32_t hx = size.width / 2, hy = size.height / 2;
    // A stroke reaches beyond the contours, so the picture grows by the tip's size at both ends. A
    // 40 pixel wide glyph with a tip 5 wide gets 50, plus the 2 spare pixels asked for below.
    g = {g.left - size.width + hx, g.top - size.height + hy, g.right + size.width + hx, g.bottom + size.height + hy};
    list->Offset({double(hx), double(hy)}, 0.0, 0.0);
    picture = c.renderer->RenderSplineOutline(*list, {g.Width() + 2, g.Height() + 2}, c.tip, kOutlineContours);
  } else {
    picture = c.renderer->RenderWindingMask(*list, g.Width() + 2, g.Height() + 2);
  }
  if (!picture) return;
  // The mask's left and top are in frame coordinates, so subtracting the area's corner gives its
  // place in the text mask.
  if (std::shared_ptr<const GlyphMask> mask = TrimmedMask(*picture, g.left, g.top))
    UniteMask(c, *mask, mask->left - c.area.left, mask->top - c.area.top);
}

// The glyph moved by the translation: its cached mask at its phase.
void DrawTranslatedGlyph(RenderContext& c, const OutlineFont& font, const CTextShaper::TextPlacement::Glyph& glyph,
                         RealPoint origin) {
  // The glyph's points go where the transform takes them: by the origin,
  // then by the position (offsets of nearly nothing are not made).
  RealPoint at = NearZero(origin) ? RealPoint{0.0, 0.0} : origin;
  const bool moved = !NearZero(c.position);
  auto placed = [&](double v, double by) { return moved ? v + by : v; };
  // The added 1 makes the right and bottom edges exclusive, so the pixel holding the last point is
  // still counted.
  const IntRect b{PixelOf(placed(glyph.box_left + origin.x, c.position.x)),
                  PixelOf(placed(glyph.box_top + origin.y, c.position.y)),
                  PixelOf(placed(glyph.box_right + origin.x, c.position.x)) + 1,
                  PixelOf(placed(glyph.box_bottom + origin.y, c.position.y)) + 1};
  if (b.Width() > kMaxGlyphPixels || b.Height() > kMaxGlyphPixels) return;
  if (c.area.left >= b.right || c.area.right < b.left || c.area.top >= b.bottom || c.area.bottom < b.top) return;

  at = {placed(at.x, c.position.x), placed(at.y, c.position.y)};
  // Flooring keeps the phase from 0 up to 1 on both sides of zero: 12.25 gives pixel 12 and phase
  // 0.25, while -0.25 gives pixel -1 and phase 0.75.
  const IntPoint pixel{PixelOf(at.x), PixelOf(at.y)};
  const RealPoint phase{at.x - pixel.x, at.y - pixel.y};
  GlyphMaskCache& cache = SharedGlyphMasks();
  // The whole-pixel position is not part of the key, so the same glyph at the same phase is shared
  // wherever it stands, which is what makes a scroll by whole pixels cheap.
  const GlyphMaskKey key = MakeGlyphMaskKey(font, glyph.glyph, phase, *c.renderer);
  std::shared_ptr<const GlyphMask> mask = cache.Find(key);
  if (!mask) {
    GlyphOutline outline;
    if (!font.GetGlyphOutline(glyph.glyph, &outline)) return;
    mask = RenderGlyphMask(*c.renderer, outline, phase);
    // A failed rendering is not put in the cache, so the next draw tries again.
    if (!mask) return;
    cache.Insert(key, mask);
  }
  // Here the mask's left and top are relative to the glyph's pixel, which is why the pixel is
  // added, unlike in the transformed path.
  UniteMask(c, *mask, pixel.x + mask->left - c.area.left, pixel.y + mask->top - c.area.top);
}

void DrawGlyph(RenderContext& c, const OutlineFont& font, const CTextShaper::TextPlacement::Glyph& glyph) {
  // The story frame has insets of 10 at the left and top (see TextStoryAttributes). Taking them
  // off puts the first line's text at the object's corner.
  RealPoint origin{c.first_corner.x - 10.0, c.first_corner.y - 10.0};
  // The offset is applied along one axis only, before the object's transform, so a rotated text
  // scrolls along its own sides.
  if (c.scroll && c.scroll_up) origin.y += c.scroll_offset;
  if (c.scroll && !c.scroll_up) origin.x += c.scroll_offset;
  // A scale of almost zero is left out of the division and the distance stays as it is.
  auto unscaled = [](double v, double k) { return std::fabs(k) < 1e-10 ? v : v / k; };
  // With unstretched spacing only the distance from the line start is divided. At x_scale 2, a
  // line start of 10 and a left of 50 give 10 + 40 / 2 = 30, and the transform doubles the 20 back
  // to 40.
  origin.x += c.stretch_spacings ? glyph.left : glyph.line_start + unscaled(glyph.left - glyph.line_start, c.x_scale);
  // Downwards the fixed point is the paragraph's top. The baseline distance is added undivided in
  // both cases.
  origin.y += glyph.baseline + (c.stretch_spacings ? glyph.top
                                                   : glyph.paragraph_top +
                                                         unscaled(glyph.top - glyph.paragraph_top, c.y_scale));
  if (c.translation)
    DrawTranslatedGlyph(c, font, glyph, origin);
  else
    DrawTransformedGlyph(c, font, glyph, origin);
}

}  // namespace

double ComputePixelScrollOffset(double measured, double frame, std::int32_t n, std::int32_t i, bool start_out,
                                bool end_out) {
  // A single frame has no progress to divide by, so the text stays in place.
  if (n <= 1) return 0.0;
  // With 300 measured in a frame of 100 and both ends out, the distance is 400: over five frames
  // the offset starts at 100, is -100 at the third and ends at -300, with the text just gone. With
  // neither end out it runs from 0 to -200, where the text's end meets the frame's.
  double distance = measured - frame;
  if (start_out) distance += frame;
  if (end_out) distance += frame;
  const double progress = double(i - 1) / double(n - 1) * distance;
  return (start_out ? frame : 0.0) - progress;
}

double ComputeStepScrollOffset(double frame, std::int32_t n, std::int32_t i, const std::vector<double>& steps,
                               bool start_out, bool end_out) {
  // Without steps there is nothing to stop at, and back() below would be undefined.
  if (n <= 1 || steps.empty()) return 0.0;
  const double f = double(i - 1) / double(n - 1);
  const auto c = static_cast<std::int64_t>(steps.size());
  // Unless both ends are out, the scroll moves through the given steps alone. Steps {0, 20, 40,
  // 60} halfway give index Nearest(1.5) = 2 and position 40, so the offset is -40, or 60 when
  // starting outside a frame of 100.
  if (!(start_out && end_out)) {
    const auto k = std::clamp<std::int64_t>(static_cast<std::int64_t>(Nearest(double(c - 1) * f)), 0, c - 1);
    const double pos = steps[static_cast<std::size_t>(k)];
    return start_out ? frame - pos : -pos;
  }
  // Going out at both ends needs stops past the last one, which are made up at the mean step. For
  // the same steps the mean is 60 / 4 = 15.
  const double mean = (steps.back() - steps.front()) / double(c);
  // With no usable mean, as for a single step, the text waits at the frame's far edge instead of
  // dividing by zero.
  if (!(std::fabs(mean) > 0.0) || !std::isfinite(frame / mean)) return frame - steps.front();
  // Continuing with a frame of 100, there are 100 / 15 + 4, about 10.7, steps to cover. A quarter
  // through, k is 3 and x is 0, so the last real step 60 gives the offset 40. At the end k is 11
  // and x is 8, so the position is 8 * 15 + 60 = 180 and the offset -80.
  const auto k = static_cast<std::int64_t>(Nearest((frame / mean + double(c)) * f));
  const std::int64_t x = k - c + 1;
  const double pos = x <= 0 ? steps[static_cast<std::size_t>(std::max<std::int64_t>(k, 0))] : double(x) * mean + steps.back();
  return frame - pos;
}

// The reference is detached, so the caller owns it and has to release it.
IUnknown* CreateTextShaper() { return CShaper::NewShaper<CTextShaper>().Detach(); }

IUnknown* CTextShaper::CreateInstance() { return CreateTextShaper(); }

IStringList* CTextShaper::GetAnimatedKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"points", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "color", "inkSettings",
                        "brushSettings", "center point x", "center point y", "origin point x", "origin point y",
                        "gradientLeft", "gradientRight"});
}
// Render copies these from the object's own settings before laying the evaluated ones over them. A
// layout key missing here would reach the render only if the envelope supplied it.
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
// Holds what can change the text's shape or place, so the colour, ink and gradient keys are
// absent.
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

// Follows the same key that makes Render fetch a brush tip: filled text needs none.
bool CTextShaper::UsesBrush(IObjectInstance* object) {
  return ShortIn(object ? object->GetSettings() : nullptr, "textOutlineMode") != 0;
}

IEditor* CTextShaper::CreateEditor(const char* edit_mode) {
  // A null mode is tested first, since strcmp must not be given one. Other modes go to the base
  // class.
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
  // The test runs for both actions before anything is changed, so a damaged story leaves the
  // object as it was. An action without "text", such as a resize, passes.
  if (ISettingValue* text = parameters ? parameters->Lookup("text") : nullptr) {
    Story story;
    std::string error = "The text of this object is damaged.";
    if (text->GetType() != SettingType::kBlob || !Story::Parse(text->GetBlob(), &story, &error)) {
      Ui().MessageBox(error, "Text", kMbOk | kMbIconExclamation);
      return kActionFailed;
    }
  }
  // A creation is reported as not handled even after its story passed, which leaves the creating
  // itself to the caller.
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
  // The mask covers only the part of the text's extent that can be drawn, which saves memory and
  // lets glyphs outside be skipped.
  const IntRect area = IntersectRect(whole, DrawingArea(*this, picture));
  if (area.IsEmpty() || area.Width() > kMaxMaskWidth || area.Height() > kMaxMaskHeight) return nullptr;
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
  if (!renderer) return nullptr;

  TextPlacement::Settings settings;
  settings.kerning = DoubleIn(at, "textKerning", 1.0);
  settings.alignment = ShortIn(at, "textAlign");
  settings.justification = DoubleIn(at, "textJustification");
  settings.leading = DoubleIn(at, "textLineLeading", 1.0);
  settings.paragraph_spacing = DoubleIn(at, "textParaSpacing");
  settings.frame = TextStoryAttributes(at);
  std::shared_ptr<const TextPlacement> placement;
  {
    // The lock covers just the exchange of the pointer. Formatting runs outside it, so two renders
    // may format the same story at once and the later one is kept; a render still using the old
    // layout holds its own reference.
    std::lock_guard lock(placement_mutex_);
    if (placement_ && placement_->Matches(text->GetBlob(), settings)) placement = placement_;
  }
  if (!placement) {
    placement = TextPlacement::Make(text->GetBlob(), settings);
    if (!placement) return nullptr;
    std::lock_guard lock(placement_mutex_);
    placement_ = placement;
  }

  ComPtr<IPict> mask;
  if (Failed(CreatePicture(kPictKindMatte, area.Width(), area.Height(), mask.Out()))) throw CMemoryException();
  ComPtr<IPictAccess> access;
  ThrowIfFailed(mask->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out()));
  ISettingsTable* own = object->GetSettings();
  RenderContext c;
  c.shaper = this;
  c.object = object;
  c.at = at.get();
  c.t = t;
  c.renderer = renderer.get();
  c.area = area;
  c.rows.resize(static_cast<std::size_t>(area.Height()));
  for (std::int32_t y = 0; y < area.Height(); ++y) {
    c.rows[static_cast<std::size_t>(y)] = access->GetRunPointerForWrite(0, y, area.Width());
    // UniteMask writes through these pointers without testing them, so a missing row has to stop
    // the render here.
    if (!c.rows[static_cast<std::size_t>(y)]) throw CMemoryException();
  }
  // Frame i of n within the object's time, counted from 1. A start at frame 10 and an end at 19
  // give n = 10, and frame 14 gives i = 5. Without an engine or a "timeMode", both stay 1: no
  // scroll offset, and the whole text visible.
  std::int32_t n = 1, i = 1;
  if (IEditEngine* edit = GetHostEngine(); edit && ShortIn(own, "timeMode") != 0) {
    const std::int32_t first = edit->TimeToFrame(DoubleIn(own, "startTime"));
    n = std::max(1, edit->TimeToFrame(DoubleIn(own, "endTime")) - first + 1);
    i = std::clamp(edit->TimeToFrame(t) - first + 1, 1, n);
  }
  const StoryAttributes& story = placement->formatted;
  const bool type_on = ShortIn(own, "textTypeOn") != 0;
  c.scroll = ShortIn(own, "textScroll") != 0;
  c.scroll_up = ShortIn(own, "textScrollUp", 1) != 0;
  const bool by_pixel = ShortIn(own, "textScrollByPixel", 1) != 0;
  const bool stretch_characters = ShortIn(own, "textStretchCharacters", 1) != 0;
  c.stretch_spacings = ShortIn(own, "textStretchSpacings", 1) != 0;
  const bool start_out = ShortIn(own, "textScrollStartOut", 1) != 0;
  const bool end_out = ShortIn(own, "textScrollEndOut", 1) != 0;
  c.outline = ShortIn(own, "textOutlineMode") != 0;
  ComPtr<IBrushTip> tip = c.outline ? GetBrushTipPicture() : ComPtr<IBrushTip>();
  c.tip = tip.get();
  c.x_scale = DoubleIn(at, "xScale", 1.0);
  c.y_scale = DoubleIn(at, "yScale", 1.0);
  // The reciprocal cancels the object's scale for the contours; a scale of almost zero falls back
  // to 1 to avoid the division.
  if (!stretch_characters)
    c.scale = {std::fabs(c.x_scale) < 1e-10 ? 1.0 : 1.0 / c.x_scale, std::fabs(c.y_scale) < 1e-10 ? 1.0 : 1.0 / c.y_scale};
  const RealPoint corner = corners->GetPoint(0);
  // The corner 9.99999999995 becomes 10 and not 9. Whole-pixel corners keep the glyph phases
  // steady from frame to frame.
  c.first_corner = {std::floor(corner.x + kOriginTolerance), std::floor(corner.y + kOriginTolerance)};
  auto one = [](double v) { return NearlyEqual(v, 1.0, kRealTolerance); };
  auto none = [](double v) { return NearlyEqual(v, 0.0, kRealTolerance); };
  // Any outline, scale or rotation rules out the cached masks, since those hold filled glyphs at
  // their natural size and differ by phase alone.
  c.translation = !c.outline && one(c.scale.x) && one(c.scale.y) && one(c.x_scale) && one(c.y_scale) &&
                  none(DoubleIn(at, "xRotation")) && none(DoubleIn(at, "yRotation")) &&
                  none(DoubleIn(at, "zRotation"));
  if (c.translation) c.position = GetPositionOnPath(object, t);

  if (c.scroll) {
    const double frame = c.scroll_up ? story.height : story.width;
    const double measured = c.scroll_up ? placement->measured_height : placement->measured_width;
    const double offset =
        by_pixel ? ComputePixelScrollOffset(measured, frame, n, i, start_out, end_out)
                 : ComputeStepScrollOffset(frame, n, i, c.scroll_up ? placement->line_steps : placement->character_steps,
                                           start_out, end_out);
    // Cut towards zero, so -10.7 scrolls by -10. The clamp keeps the cast within 32 bits.
    c.scroll_offset = static_cast<std::int32_t>(std::clamp(std::trunc(offset), -1e9, 1e9));
  }
  // The share of characters shown, rounded up: of 25 characters over 10 frames the first shows (25
  // + 9) / 10 = 3 and the last all 25. The product is formed in 64 bits so that a long story
  // cannot overflow it.
  const std::int64_t visible = (std::int64_t{story.character_count} * i + n - 1) / n;
  for (const TextPlacement::Glyph& glyph : placement->glyphs) {
    // The counts grow along the list, so the first glyph beyond the limit ends the loop. A glyph
    // for several characters appears once all of them are due.
    if (type_on && glyph.seen > visible) break;
    const OutlineFont* font = glyph.font < placement->fonts.size() ? placement->fonts[glyph.font].get() : nullptr;
    if (glyph.drawable && font) DrawGlyph(c, *font, glyph);
  }

  // The rectangle, grown by half the tip when outlined, limits the text.
  CPointListPtr box = corners->CopyRange(0, 4);
  if (c.outline && c.tip && box->GetCount() == 4) {
    const BrushTipSize size = c.tip->GetSize();
    const double hx = size.width / 2, hy = size.height / 2;
    // Corner 0 moves left and up, then the others follow clockwise, so the corners are taken to be
    // in that order.
    const double dx[4] = {-hx, hx, hx, -hx}, dy[4] = {-hy, -hy, hy, hy};
    for (std::int32_t k = 0; k < 4; ++k) box->SetAt(k, box->GetPoint(k) + RealPoint{dx[k], dy[k]}, 0.0, 0.0);
  }
  // The growth was added before the transform, so it is scaled and rotated together with the
  // rectangle.
  BuildTransform(*box, object, at, t);
  box->Offset({-double(area.left), -double(area.top)}, 0.0, 0.0);
  // An upright rectangle on whole pixels needs no second mask: clearing the rows and row ends
  // outside it gives the same result.
  if (const std::optional<IntRect> rect = WholePixelRectangle(*box)) {
    const IntRect keep = IntersectRect(*rect, {0, 0, area.Width(), area.Height()});
    for (std::int32_t y = 0; y < area.Height(); ++y) {
      std::uint8_t* row = c.rows[static_cast<std::size_t>(y)];
      if (y < keep.top || y >= keep.bottom) {
        std::fill_n(row, area.Width(), std::uint8_t{0});
        continue;
      }
      std::fill(row, row + keep.left, std::uint8_t{0});
      std::fill(row + keep.right, row + area.Width(), std::uint8_t{0});
    }
    // Closes the write access before the mask is painted; the row pointers in c must not be used
    // from here on.
    access.Reset();
  } else {
    // Released first because LimitMask opens the mask for writing itself.
    access.Reset();
    ComPtr<IPict> box_mask = renderer->RenderPolygonMask(*box, area.Width(), area.Height());
    if (!box_mask) return nullptr;
    LimitMask(*mask, *box_mask);
  }

  // The paint step receives this table, so the time being rendered is put in it beside the
  // evaluated settings.
  at->SetValueAndRelease("time", CreateDoubleValue(t), nullptr);
  return PaintThroughInk(*this, picture, at, area, mask.get(), t);
}

}  // namespace mosaro
