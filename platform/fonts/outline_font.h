#pragma once
// Outline fonts opened at a size, over FreeType and fontconfig.
//
// A font is asked for by face number (font_faces.h), weight (400 normal, 700
// bold; anything from 600 counts as bold), italic and size. Sizes are em
// pixels: a 24-pixel font has an em of 24 pixels, at any resolution. The
// family's file closest to the weight and slant is chosen through
// fontconfig; when it is lighter than asked (a family without a bold) the
// outlines are emboldened by size / 24 pixels on each axis and the advances
// grow by that much, and when it is upright but italic was asked they are
// slanted by 0.2 (x += 0.2 y). Outlines are read unhinted.
//
// Glyph outlines are in pixels with y pointing down from the glyph's origin
// on the baseline. Each contour starts at a point and continues with lines
// and quadratic pieces; cubic pieces (CFF fonts) are split into quadratics
// until each piece lies within 1/64 pixel of its cubic, so every outline is
// lines and quadratics only. A contour closes back to its start.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mosaro {

struct FontDescription {
  int face = 0;
  int weight = 400;
  bool italic = false;
  double size = 24.0;

  friend bool operator==(const FontDescription&, const FontDescription&) = default;
};

struct OutlinePoint {
  double x = 0.0, y = 0.0;
};

struct OutlineSegment {
  bool quadratic = false;
  OutlinePoint control;  // quadratic pieces only
  OutlinePoint to;
};

struct OutlineContour {
  OutlinePoint start;
  std::vector<OutlineSegment> segments;
};

struct GlyphOutline {
  std::vector<OutlineContour> contours;
  // The control box of every point (pixels, y down); empty when there are
  // no contours (a space).
  double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
};

class OutlineFont {
 public:
  // The font of the description, or null when the face number is unknown or
  // the size is not a positive number of at most 10000 pixels.
  static std::shared_ptr<const OutlineFont> Open(const FontDescription& description);
  ~OutlineFont();
  OutlineFont(const OutlineFont&) = delete;
  OutlineFont& operator=(const OutlineFont&) = delete;

  const FontDescription& Description() const { return description_; }
  // The font file and its face index within it (for shaping).
  const std::string& FilePath() const { return path_; }
  int FaceIndex() const { return index_; }
  // Font units to the em; the shaper scales by Size() / UnitsPerEm().
  int UnitsPerEm() const { return units_per_em_; }
  double Size() const { return description_.size; }
  // Ascent above and descent below the baseline (both positive, pixels).
  double Ascent() const { return ascent_; }
  double Descent() const { return descent_; }
  // Whether the face has scalable outlines.
  bool HasOutlines() const { return outlines_; }
  // Pixels added to every advance by synthetic bold (0 without it).
  double ExtraAdvance() const { return extra_advance_; }
  bool SyntheticBold() const { return synthetic_bold_; }
  bool SyntheticOblique() const { return synthetic_oblique_; }

  // The outline of a glyph index; false when the glyph cannot be loaded.
  // Glyph 0 is the face's missing-glyph shape.
  bool GetGlyphOutline(std::uint32_t glyph, GlyphOutline* out) const;

 private:
  struct Handle;
  OutlineFont() = default;

  FontDescription description_;
  std::string path_;
  int index_ = 0;
  int units_per_em_ = 1000;
  double ascent_ = 0.0, descent_ = 0.0, extra_advance_ = 0.0;
  bool outlines_ = false, synthetic_bold_ = false, synthetic_oblique_ = false;
  std::unique_ptr<Handle> handle_;
};

}  // namespace mosaro
