/*
 * Lays a story out in a frame and reports the result as a stream of items from story down to
 * glyph. Each setter drops the current layout, and the next EnumerateLayout has Format build a new
 * one. Format works through one paragraph at a time: HarfBuzz shapes each run, the glyphs are kept
 * in logical order while lines are broken, and each line is then put in visual order and given pen
 * positions. The story's default style and the paragraph style's characters hold the same values,
 * so the setter of either one updates the other.
 */
#include "platform/text/text_engine.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "platform/fonts/font_faces.h"

namespace mosaro {
namespace {

struct HbFontDeleter {
  void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
using HbFontPtr = std::unique_ptr<hb_font_t, HbFontDeleter>;

// One HarfBuzz font per font file and face index, scaled in font units
// (advances are scaled to the size afterwards, so one serves every size).
hb_font_t* ShapingFont(const OutlineFont& font) {
  // The cache is shared by all engines, so the lock covers both lookup and insertion. Entries are
  // not removed, so the returned pointer stays good after the lock is released, and callers must
  // not destroy it.
  static std::mutex mutex;
  static std::map<std::pair<std::string, int>, HbFontPtr> fonts;
  std::lock_guard lock(mutex);
  auto key = std::make_pair(font.FilePath(), font.FaceIndex());
  if (auto found = fonts.find(key); found != fonts.end()) return found->second.get();
  hb_blob_t* blob = hb_blob_create_from_file(font.FilePath().c_str());
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(font.FaceIndex()));
  // HarfBuzz objects count their references: the face holds the blob and the font holds the face.
  // Dropping the local references at once leaves the cached font as the owner of the chain.
  hb_blob_destroy(blob);
  HbFontPtr made(hb_font_create(face));
  hb_face_destroy(face);
  const int upem = static_cast<int>(hb_face_get_upem(hb_font_get_face(made.get())));
  hb_font_set_scale(made.get(), upem, upem);
  hb_font_t* result = made.get();
  fonts.emplace(std::move(key), std::move(made));
  return result;
}

// One shaped glyph with its spacing already applied to the advance. characters is 0 for a further
// glyph of the same cluster, which keeps the counts right and tells the line breaker where it must
// not cut.
struct Glyph {
  std::uint32_t glyph = 0;
  double advance = 0.0;
  double x_offset = 0.0, y_offset = 0.0;
  std::int32_t characters = 0;
  std::size_t cluster = 0;  // byte offset of its cluster
  std::size_t font = 0;  // index into Layout::fonts
  bool space = false;
  bool breakable = false;  // a space after which a line may break
  bool rtl = false;
};

// x runs parallel to glyphs. width leaves out the spaces at the line's end but includes what
// justification adds.
struct Line {
  std::size_t start = 0;  // byte offset of its first character
  double top = 0.0, bottom = 0.0, baseline = 0.0;
  double left = 0.0, width = 0.0;
  std::vector<Glyph> glyphs;  // visual order
  std::vector<double> x;      // each glyph's pen position
};

struct Paragraph {
  double top = 0.0, bottom = 0.0;
  std::vector<Line> lines;
};

// Writes breakable only when it returns true. U+00A0 is a space at which no line may break, while
// U+3000 allows a break. at must lie inside the text; substr shortens itself near the end, so the
// longer comparisons cannot read past it.
bool IsSpaceAt(std::string_view text, std::size_t at, bool* breakable) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c == ' ' || c == '\t') {
    *breakable = true;
    return true;
  }
  if (text.substr(at, 2) == "\xC2\xA0") {
    *breakable = false;
    return true;
  }
  if (text.substr(at, 3) == "\xE3\x80\x80") {
    *breakable = true;
    return true;
  }
  return false;
}

}  // namespace

// fonts and opened are filled together and share one index, which is what a glyph stores. An index
// survives the growth of the vectors, while a pointer taken during formatting might not.
struct TextEngine::Layout {
  std::vector<FontDescription> fonts;
  std::vector<std::shared_ptr<const OutlineFont>> opened;
  std::vector<Paragraph> paragraphs;
  double width = 0.0, height = 0.0;
  std::int32_t lines = 0;
  std::int32_t characters = 0;

  // The index of the font of a style (the default face when the style's is
  // unknown), or -1 when no font opens.
  std::ptrdiff_t FontOf(const TextStyle& style) {
    FontDescription d{style.face, style.weight, style.italic, style.size};
    std::shared_ptr<const OutlineFont> font = OutlineFont::Open(d);
    if (!font) {
      d.face = DefaultFaceNumber();
      font = OutlineFont::Open(d);
    }
    if (!font) return -1;
    // Compares the description after the fallback, so two styles whose faces do not open share the
    // entry of the default face.
    for (std::size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i] == d) return static_cast<std::ptrdiff_t>(i);
    fonts.push_back(d);
    opened.push_back(font);
    return static_cast<std::ptrdiff_t>(fonts.size() - 1);
  }
};

TextEngine::TextEngine() {
  // SetStory changes just the italic bit of these flags, so the valid bits must be set once before
  // it is called.
  style_.characters.flags = kCharAllValid;
  Story empty;
  TextStyle d;
  d.face = DefaultFaceNumber();
  empty.SetDefaultStyle(d);
  SetStory(std::move(empty));
}
TextEngine::~TextEngine() = default;

bool TextEngine::SetStory(std::span<const std::uint8_t> bytes, std::string* error) {
  Story story;
  const bool ok = Story::Parse(bytes, &story, error);
  // A refused block leaves the engine with an empty story and not with the one it had before.
  SetStory(ok ? std::move(story) : Story());
  return ok;
}

void TextEngine::SetStory(Story story) {
  story_ = std::move(story);
  const TextStyle& d = story_.DefaultStyle();
  CharAttributes& c = style_.characters;
  c.face = static_cast<std::int16_t>(d.face);
  c.weight = static_cast<std::int16_t>(d.weight);
  c.size = d.size;
  c.spacing = d.spacing;
  // Replaces the italic value and keeps the valid bits as they are.
  c.flags = static_cast<std::uint16_t>((c.flags & ~kCharItalic) | (d.italic ? kCharItalic : 0));
  layout_.reset();
}

void TextEngine::SetParagraphStyleDefault(const ParagraphStyle& style) {
  style_ = style;
  const CharAttributes& c = style.characters;
  // A size of zero or less, as well as NaN, fails the comparison and becomes 24.
  story_.SetDefaultStyle({c.face, c.weight, c.size > 0.0 ? c.size : 24.0, c.spacing, c.Italic()});
  layout_.reset();
}

void TextEngine::SetStoryAttributes(const StoryAttributes& attributes) {
  attributes_ = attributes;
  layout_.reset();
}

StoryAttributes TextEngine::GetStoryAttributes() const {
  StoryAttributes a = attributes_;
  // Does not format by itself, so both counts are 0 until the story has been enumerated since the
  // last change.
  a.line_count = layout_ ? layout_->lines : 0;
  a.character_count = layout_ ? layout_->characters : 0;
  return a;
}

// Builds the new layout apart from layout_ and puts it in place at the very end. Odd style values
// are replaced up front, so the arithmetic below need not expect NaN from them.
void TextEngine::Format() {
  auto layout = std::make_unique<Layout>();
  const std::string& text = story_.Text();
  const auto& runs = story_.Runs();
  const CharAttributes& base = style_.characters;
  TextStyle fallback;
  fallback.face = base.face;
  fallback.weight = base.weight;
  fallback.size = base.size > 0.0 ? base.size : 24.0;
  fallback.italic = base.Italic();
  const double track = std::isfinite(base.spacing) && base.spacing >= 0.0 ? base.spacing : 1.0;
  const double leading = std::isfinite(style_.leading) && style_.leading >= 0.0 ? style_.leading : 1.0;
  const double justification = std::clamp(std::isfinite(style_.justification) ? style_.justification : 0.0, 0.0, 1.0);
  const double paragraph_gap = std::isfinite(style_.paragraph_spacing) ? style_.paragraph_spacing : 0.0;
  // Can be negative when the insets exceed the width. The slack is then held at 0 and each wrapped
  // line still takes at least one glyph, so the loop moves on.
  const double avail = attributes_.width - attributes_.inset_left - attributes_.inset_right;
  const bool wrap = attributes_.mode != kStoryOneLine;

  // The style at a byte position (the last run for the end of the text).
  auto style_at = [&](std::size_t pos) {
    std::size_t start = 0;
    for (const StoryRun& run : runs) {
      if (pos < start + run.length) return run.style;
      start += run.length;
    }
    return runs.empty() ? fallback : runs.back().style;
  };

  hb_buffer_t* buffer = hb_buffer_create();
  double y = attributes_.inset_top;
  std::size_t para_begin = 0;
  // Runs once more than there are newlines: "a\n" gives the paragraph "a" and an empty one after
  // it, and an empty story gives one empty paragraph.
  while (true) {
    const std::size_t newline = text.find('\n', para_begin);
    const std::size_t para_end = newline == std::string::npos ? text.size() : newline;

    // Shape the paragraph run by run, in logical order.
    std::vector<Glyph> glyphs;
    std::size_t run_start = 0;
    for (const StoryRun& run : runs) {
      // The part of the run inside this paragraph. A run over bytes 12 to 17 that starts with the
      // newline at 12 gives nothing to the paragraph ending there and bytes 13 to 17 to the next.
      const std::size_t b = std::max(run_start, para_begin), e = std::min(run_start + run.length, para_end);
      run_start += run.length;
      if (b >= e) continue;
      const std::ptrdiff_t font_index = layout->FontOf(run.style);
      if (font_index < 0) continue;
      const OutlineFont& font = *layout->opened[static_cast<std::size_t>(font_index)];
      hb_buffer_clear_contents(buffer);
      // HarfBuzz gets the whole text and the range to shape, so it sees the characters around the
      // range. The clusters it returns are then byte offsets into the whole text, which the code
      // below relies on.
      hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(b),
                         static_cast<int>(e - b));
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(ShapingFont(font), buffer, nullptr, 0);
      unsigned count = 0;
      const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
      const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
      const bool rtl = HB_DIRECTION_IS_BACKWARD(hb_buffer_get_direction(buffer));
      // Positions come in font units: with 2048 units per em, an advance of 1024 at size 24
      // becomes 12.
      const double scale = font.Size() / font.UnitsPerEm();
      const double factor = std::clamp(run.style.spacing, 0.0, 100.0) * track;
      std::vector<Glyph> piece(count);
      std::vector<std::size_t> clusters(count);
      for (unsigned k = 0; k < count; ++k) {
        // HarfBuzz returns right-to-left text in visual order, so it is read from the back. Lines
        // have to be broken in reading order.
        const unsigned i = rtl ? count - 1 - k : k;  // logical order
        Glyph& g = piece[k];
        g.glyph = info[i].codepoint;
        g.advance = pos[i].x_advance * scale * factor;
        // Marks without an advance stay at zero, or they would push away the glyph after the
        // letter they sit on.
        if (pos[i].x_advance != 0) g.advance += font.ExtraAdvance();
        g.x_offset = pos[i].x_offset * scale;
        g.y_offset = pos[i].y_offset * scale;
        g.font = static_cast<std::size_t>(font_index);
        g.rtl = rtl;
        g.cluster = info[i].cluster;
        clusters[k] = info[i].cluster;
      }
      for (unsigned k = 0; k < count; ++k) {
        const bool continues = k > 0 && clusters[k] == clusters[k - 1];
        // A cluster ends where the next larger one begins, or at the end of the range. For "e", a
        // combining acute and U+4E00 the clusters are 0 and 3, so the first glyph covers bytes 0
        // to 2 and counts two characters.
        std::size_t next = e;
        for (unsigned m = k + 1; m < count; ++m)
          if (clusters[m] > clusters[k]) {
            next = clusters[m];
            break;
          }
        const std::size_t at = std::min(clusters[k], e - 1);
        piece[k].characters =
            continues ? 0 : static_cast<std::int32_t>(CountCodePoints(std::string_view(text).substr(at, next - at)));
        // The text and not the glyph number decides what a space is, as glyph numbers differ
        // between fonts.
        piece[k].space = IsSpaceAt(text, at, &piece[k].breakable);
      }
      glyphs.insert(glyphs.end(), piece.begin(), piece.end());
    }

    // Break the paragraph into lines.
    Paragraph paragraph;
    if (!layout->paragraphs.empty()) y += paragraph_gap;
    paragraph.top = y;
    std::size_t i = 0;
    // Tests at the end so that a paragraph without glyphs still gets one line.
    do {
      std::size_t end = glyphs.size();
      double x = 0.0;
      std::size_t last_break = 0;
      for (std::size_t j = i; j < glyphs.size(); ++j) {
        const Glyph& g = glyphs[j];
        // Spaces do not cause a break, so they may hang over the edge, and j > i lets even a glyph
        // that is too wide stand alone. With room for 50 and advances of 10, "ab cd ef" reaches 60
        // after the second space; "e" does not fit, and the line ends before it with a width of
        // 50.
        if (wrap && !g.space && j > i && x + g.advance > avail) {
          if (last_break > i) {
            end = last_break;
          } else {
            // With no break point the line is cut before the glyph that did not fit, then moved
            // back to the start of its cluster so that a letter keeps its marks. At least one
            // glyph remains.
            end = j;
            while (end > i + 1 && glyphs[end].characters == 0) --end;
          }
          break;
        }
        x += g.advance;
        // Marks a break after the last of several spaces, so the next line does not start with
        // one.
        if (g.breakable && (j + 1 == glyphs.size() || !glyphs[j + 1].space)) last_break = j + 1;
      }
      const bool last_line = end == glyphs.size();
      std::size_t text_end = end;
      while (text_end > i && glyphs[text_end - 1].space) --text_end;

      Line line;
      double ascent = 0.0, descent = 0.0, natural = 0.0;
      int inner_spaces = 0;
      for (std::size_t j = i; j < end; ++j) {
        // Spaces at the end count for the height but not for the width.
        const OutlineFont& f = *layout->opened[glyphs[j].font];
        ascent = std::max(ascent, f.Ascent());
        descent = std::max(descent, f.Descent());
        if (j < text_end) {
          natural += glyphs[j].advance;
          if (glyphs[j].space) ++inner_spaces;
        }
      }
      // The line breaker takes at least one glyph whenever there is one, so this case means a
      // paragraph without glyphs.
      if (end == i) {
        // An empty paragraph takes the height of its style.
        const std::ptrdiff_t f = layout->FontOf(style_at(para_begin));
        if (f >= 0) {
          ascent = layout->opened[static_cast<std::size_t>(f)]->Ascent();
          descent = layout->opened[static_cast<std::size_t>(f)]->Descent();
        }
      }
      // With 200 available, a natural width of 160, four inner spaces and justification 0.5, the
      // slack is 40, the spread 20 and each space gets 5. The other 20 is left for alignment, so a
      // centred line moves right by 10.
      const double slack = std::max(0.0, avail - natural);
      const double spread = !last_line && inner_spaces > 0 ? justification * slack : 0.0;
      const double per_space = inner_spaces > 0 ? spread / inner_spaces : 0.0;
      const double left_over = slack - spread;
      double offset = 0.0;
      if (style_.alignment == kAlignCentre) offset = left_over / 2.0;
      if (style_.alignment == kAlignRight) offset = left_over;

      line.start = i < glyphs.size() ? glyphs[i].cluster : para_begin;
      line.top = y;
      line.bottom = y + leading * (ascent + descent);
      // Leading also scales the ascent, so extra leading moves the baseline down within the line.
      line.baseline = y + leading * ascent;
      line.left = attributes_.inset_left + offset;
      line.width = natural + spread;
      // Visual order: each right-to-left piece reversed in place.
      std::vector<Glyph> visual(glyphs.begin() + static_cast<std::ptrdiff_t>(i),
                                glyphs.begin() + static_cast<std::ptrdiff_t>(end));
      for (std::size_t a = 0; a < visual.size();) {
        std::size_t b = a + 1;
        while (b < visual.size() && visual[b].rtl == visual[a].rtl && visual[b].font == visual[a].font) ++b;
        if (visual[a].rtl) std::reverse(visual.begin() + static_cast<std::ptrdiff_t>(a),
                                        visual.begin() + static_cast<std::ptrdiff_t>(b));
        a = b;
      }
      double pen = line.left;
      const std::size_t inner_count = text_end - i;
      std::size_t logical_index = 0;
      for (const Glyph& g : visual) {
        line.x.push_back(pen);
        pen += g.advance;
        // The share is added to the pen and not to the advance, so it moves the glyphs that follow
        // while the space's own cell keeps its width.
        if (g.space && logical_index < inner_count) pen += per_space;
        ++logical_index;
      }
      line.glyphs = std::move(visual);
      layout->width = std::max(layout->width, natural + spread);
      // The next line starts at the bottom of this one; the gap between paragraphs is added before
      // a paragraph's first line.
      y = line.bottom;
      paragraph.lines.push_back(std::move(line));
      ++layout->lines;
      i = end;
    } while (i < glyphs.size());
    paragraph.bottom = y;
    layout->paragraphs.push_back(std::move(paragraph));
    if (newline == std::string::npos) break;
    para_begin = newline + 1;
  }
  hb_buffer_destroy(buffer);
  layout->height = y - attributes_.inset_top;
  // Newlines were never shaped and spaces are passed over, so "Hello world" counts 10.
  for (const Paragraph& p : layout->paragraphs)
    for (const Line& l : p.lines)
      for (const Glyph& g : l.glyphs)
        if (!g.space) layout->characters += g.characters;
  layout_ = std::move(layout);
}

// Stops as soon as visit returns false. The items point into the layout, so visit must not call a
// setter of this engine, and a kept font pointer ends with the next change.
void TextEngine::EnumerateLayout(const std::function<bool(const LayoutItem&)>& visit) {
  if (!layout_) Format();
  const Layout& layout = *layout_;
  LayoutItem story;
  story.kind = kItemStory;
  story.left = attributes_.inset_left;
  story.top = attributes_.inset_top;
  story.right = story.left + layout.width;
  story.bottom = story.top + layout.height;
  if (!visit(story)) return;
  // No glyph has index -1, so the first one announces its face and font. The value carries over
  // lines and paragraphs, and an unchanged font is not announced again.
  std::ptrdiff_t current_font = -1;
  for (const Paragraph& p : layout.paragraphs) {
    LayoutItem para;
    para.kind = kItemParagraph;
    para.left = attributes_.inset_left;
    para.right = attributes_.width - attributes_.inset_right;
    para.top = p.top;
    para.bottom = p.bottom;
    if (!visit(para)) return;
    for (const Line& line : p.lines) {
      LayoutItem box;
      box.kind = kItemLine;
      box.left = line.left;
      box.right = line.left + line.width;
      box.top = line.top;
      box.bottom = line.bottom;
      box.text_offset = line.start;
      if (!visit(box)) return;
      box.kind = kItemLineStart;
      if (!visit(box)) return;
      for (std::size_t k = 0; k < line.glyphs.size(); ++k) {
        const Glyph& g = line.glyphs[k];
        if (static_cast<std::ptrdiff_t>(g.font) != current_font) {
          current_font = static_cast<std::ptrdiff_t>(g.font);
          LayoutItem face;
          face.kind = kItemFace;
          face.face = layout.fonts[g.font].face;
          if (!visit(face)) return;
          LayoutItem font;
          font.kind = kItemFont;
          font.face = face.face;
          font.font = &layout.fonts[g.font];
          if (!visit(font)) return;
        }
        LayoutItem item;
        item.kind = g.space ? kItemSpace : kItemGlyph;
        item.left = line.x[k] + g.x_offset;
        item.right = item.left + g.advance;
        item.top = line.top;
        item.bottom = line.bottom;
        // Measured from the item's top. HarfBuzz offsets point up while y grows downwards here, so
        // the offset is subtracted.
        item.baseline = line.baseline - line.top - g.y_offset;
        item.glyph = g.glyph;
        item.characters = g.characters;
        item.face = layout.fonts[g.font].face;
        item.font = &layout.fonts[g.font];
        item.text_offset = g.cluster;
        if (!visit(item)) return;
      }
    }
  }
}

}  // namespace mosaro
