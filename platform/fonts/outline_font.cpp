/*
 * Opens font files through fontconfig and FreeType and turns their glyphs into contours of lines
 * and quadratic curves. Open validates the request, looks in a cache shared by all callers and, on
 * a miss, has MatchFile choose a file, then derives the metrics and synthetic styles.
 * GetGlyphOutline loads a glyph, applies those styles and lets FreeType feed the pieces to
 * Collector through four callbacks, after which Bound computes the box. Both methods hold the same
 * mutex while they use the caches and the FreeType face.
 */
#include "platform/fonts/outline_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/fonts/font_faces.h"

namespace mosaro {

struct OutlineFont::Handle {
  FT_Face face = nullptr;
  mutable std::map<std::uint32_t, GlyphOutline> outlines;
  // Glyphs that failed to load, so that they are not tried again. Only the presence of a key
  // counts; the value is not read.
  mutable std::map<std::uint32_t, bool> missing;
  ~Handle() {
    if (face) FT_Done_Face(face);
  }
};

namespace {

constexpr double kMaxFontSize = 10000.0;
constexpr double kObliqueSlant = 0.2;
constexpr std::size_t kCachedFonts = 64;
constexpr std::size_t kCachedOutlines = 4096;

// Initialised once. A failure leaves null for the rest of the run, and Open then returns null for
// fonts not in its cache.
FT_Library Library() {
  static FT_Library library = [] {
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0) made = nullptr;
    return made;
  }();
  return library;
}

struct Match {
  std::string path;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
};

bool MatchFile(const std::string& family, int weight, bool italic, Match* match) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  // Both substitutions must precede FcFontMatch, which expects a pattern with the configured rules
  // and defaults filled in.
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!found) return false;
  FcChar8* file = nullptr;
  const bool ok = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    // The path is copied because the string belongs to found, which is destroyed below. Properties
    // that found lacks keep the defaults of Match.
    match->path = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(found, FC_INDEX, 0, &match->index);
    FcPatternGetInteger(found, FC_WEIGHT, 0, &match->weight);
    FcPatternGetInteger(found, FC_SLANT, 0, &match->slant);
  }
  FcPatternDestroy(found);
  return ok;
}

// FreeType gives 1/64 pixels with y up, so (96, 128) becomes (1.5, -2.0).
OutlinePoint FromFixed(const FT_Vector& v) { return {v.x / 64.0, -v.y / 64.0}; }
OutlinePoint Mid(OutlinePoint a, OutlinePoint b) { return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}; }

// Collects FT_Outline_Decompose's calls into contours.
struct Collector {
  GlyphOutline* out;
  // The pen position. CubicTo needs it as the start of its curve, since FreeType passes only the
  // controls and the end.
  OutlinePoint last;

  OutlineContour& Current() { return out->contours.back(); }

  void Cubic(OutlinePoint p0, OutlinePoint c1, OutlinePoint c2, OutlinePoint p3, int depth) {
    // The error of the single quadratic with control (3 (c1 + c2) - p0 - p3) / 4
    // is at most sqrt(3) / 36 of |p3 - 3 c2 + 3 c1 - p0|.
    const double ex = p3.x - 3.0 * c2.x + 3.0 * c1.x - p0.x, ey = p3.y - 3.0 * c2.y + 3.0 * c1.y - p0.y;
    const double error = std::sqrt(3.0) / 36.0 * std::hypot(ex, ey);
    // Each halving divides the error by 8: 0.5 falls to 0.0625, then to about 0.008, which gives
    // four quadratics. The depth limit ends the recursion in any case.
    if (error <= 1.0 / 64.0 || depth >= 16) {
      const OutlinePoint q{(3.0 * (c1.x + c2.x) - p0.x - p3.x) / 4.0, (3.0 * (c1.y + c2.y) - p0.y - p3.y) / 4.0};
      Current().segments.push_back({true, q, p3});
      return;
    }
    // Splits the curve at its middle by repeated midpoints; m lies on the curve and joins the
    // halves. The first half is emitted first to keep the segments in path order.
    const OutlinePoint a = Mid(p0, c1), b = Mid(c1, c2), c = Mid(c2, p3);
    const OutlinePoint ab = Mid(a, b), bc = Mid(b, c), m = Mid(ab, bc);
    Cubic(p0, a, ab, m, depth + 1);
    Cubic(m, bc, c, p3, depth + 1);
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  auto* c = static_cast<Collector*>(user);
  c->out->contours.push_back({FromFixed(*to), {}});
  c->last = FromFixed(*to);
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  auto* c = static_cast<Collector*>(user);
  // A nonzero return stops FT_Outline_Decompose, and GetGlyphOutline then records the glyph as
  // missing. It also keeps Current() from being called with no contour.
  if (c->out->contours.empty()) return 1;
  c->last = FromFixed(*to);
  c->Current().segments.push_back({false, {}, c->last});
  return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* c = static_cast<Collector*>(user);
  if (c->out->contours.empty()) return 1;
  c->last = FromFixed(*to);
  c->Current().segments.push_back({true, FromFixed(*control), c->last});
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* c = static_cast<Collector*>(user);
  if (c->out->contours.empty()) return 1;
  const OutlinePoint p0 = c->last;
  c->last = FromFixed(*to);
  c->Cubic(p0, FromFixed(*c1), FromFixed(*c2), c->last, 0);
  return 0;
}

// The first point seeds the box; starting from the zero defaults would stretch it to the origin.
// Control points count too, so the box contains the curves but may be larger than they are.
void Bound(GlyphOutline& g) {
  bool any = false;
  auto add = [&](OutlinePoint p) {
    if (!any) {
      g.left = g.right = p.x;
      g.top = g.bottom = p.y;
      any = true;
      return;
    }
    g.left = std::min(g.left, p.x);
    g.right = std::max(g.right, p.x);
    g.top = std::min(g.top, p.y);
    g.bottom = std::max(g.bottom, p.y);
  };
  for (const OutlineContour& contour : g.contours) {
    add(contour.start);
    for (const OutlineSegment& s : contour.segments) {
      if (s.quadratic) add(s.control);
      add(s.to);
    }
  }
}

std::mutex& CacheMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

// Defined here because destroying the unique_ptr needs the complete Handle.
OutlineFont::~OutlineFont() = default;

std::shared_ptr<const OutlineFont> OutlineFont::Open(const FontDescription& description) {
  // Written as negated comparisons so that NaN is refused as well.
  if (!(description.size > 0.0) || !(description.size <= kMaxFontSize)) return nullptr;
  std::string family;
  if (!GetFaceName(description.face, &family)) return nullptr;

  std::lock_guard lock(CacheMutex());
  using Key = std::tuple<int, int, bool, double>;
  static std::map<Key, std::shared_ptr<const OutlineFont>> cache;
  // Weights fold into two classes, so 600 and 900 share one font, whose Description() keeps the
  // weight first asked for.
  const Key key{description.face, description.weight >= 600 ? 700 : 400, description.italic, description.size};
  if (auto found = cache.find(key); found != cache.end()) return found->second;

  FT_Library library = Library();
  Match match;
  if (!library || !MatchFile(family, description.weight, description.italic, &match)) return nullptr;
  std::shared_ptr<OutlineFont> font(new OutlineFont());
  font->handle_ = std::make_unique<Handle>();
  if (FT_New_Face(library, match.path.c_str(), match.index, &font->handle_->face) != 0) {
    font->handle_->face = nullptr;
    return nullptr;
  }
  FT_Face face = font->handle_->face;
  font->description_ = description;
  font->path_ = match.path;
  font->index_ = match.index;
  font->outlines_ = FT_IS_SCALABLE(face);
  font->units_per_em_ = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  // At 72 dots per inch a point is a pixel, so size 24 is passed as 24 * 64 = 1536.
  if (font->outlines_) FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(description.size * 64.0)), 72, 72);
  const double scale = description.size / font->units_per_em_;
  font->ascent_ = face->ascender * scale;
  // FreeType's descender is negative below the baseline: -512 of 2048 units at size 24 gives 6
  // pixels.
  font->descent_ = -face->descender * scale;
  font->synthetic_bold_ = description.weight >= 600 && match.weight < FC_WEIGHT_DEMIBOLD;
  font->synthetic_oblique_ = description.italic && match.slant == FC_SLANT_ROMAN;
  if (font->synthetic_bold_) font->extra_advance_ = description.size / 24.0;

  // Clearing drops only the cache's own references; fonts that callers still hold stay alive.
  if (cache.size() >= kCachedFonts) cache.clear();
  cache.emplace(key, font);
  return font;
}

bool OutlineFont::GetGlyphOutline(std::uint32_t glyph, GlyphOutline* out) const {
  std::lock_guard lock(CacheMutex());
  if (auto found = handle_->outlines.find(glyph); found != handle_->outlines.end()) {
    *out = found->second;
    return true;
  }
  if (handle_->missing.count(glyph)) return false;
  FT_Face face = handle_->face;
  if (!outlines_ || FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    handle_->missing[glyph] = true;
    return false;
  }
  // This outline lives in the face's glyph slot, which the next load overwrites, so the lock must
  // last until it is decomposed.
  FT_Outline* outline = &face->glyph->outline;
  if (synthetic_bold_) {
    const FT_Pos strength = static_cast<FT_Pos>(std::lround(extra_advance_ * 64.0));
    FT_Outline_EmboldenXY(outline, strength, strength);
  }
  if (synthetic_oblique_) {
    // In 16.16 fixed point and with y still up: a point 10 pixels above the baseline moves 2
    // pixels right.
    FT_Matrix shear{0x10000, static_cast<FT_Fixed>(kObliqueSlant * 0x10000), 0, 0x10000};
    FT_Outline_Transform(outline, &shear);
  }
  GlyphOutline result;
  Collector collector{&result, {}};
  FT_Outline_Funcs funcs{};
  funcs.move_to = MoveTo;
  funcs.line_to = LineTo;
  funcs.conic_to = ConicTo;
  funcs.cubic_to = CubicTo;
  if (FT_Outline_Decompose(outline, &funcs, &collector) != 0) {
    handle_->missing[glyph] = true;
    return false;
  }
  Bound(result);
  if (handle_->outlines.size() >= kCachedOutlines) handle_->outlines.clear();
  // The cache takes its copy before result is moved out to the caller.
  handle_->outlines.emplace(glyph, result);
  *out = std::move(result);
  return true;
}

}  // namespace mosaro
