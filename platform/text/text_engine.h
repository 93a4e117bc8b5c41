#pragma once
// The text engine: a story formatted into lines inside a story frame, and
// the layout handed out as items in reading order.
//
// Formatting. Each run of a paragraph is shaped by HarfBuzz in its font
// (kerning and the scripts' own shaping, unhinted); every advance is then
// multiplied by the run's spacing and by the paragraph style's spacing (the
// track kerning), and grows by the synthetic bold's extra width. Lines break
// after spaces; a word wider than the line breaks between clusters. The line
// width is the frame's width minus the left and right insets; a story in
// kStoryOneLine mode does not wrap. A line's height is leading x (ascent +
// descent) of its largest font, its baseline leading x ascent below its top.
// Paragraphs after the first start paragraph_spacing pixels lower. A line
// that is not the last of its paragraph spreads justification x its slack
// over its inner spaces; what slack is left places the line by the
// alignment. Spaces at a line's end hang past it.
//
// Items (coordinates in pixels, y down, the frame's top-left at (0, 0); the
// text starts at (inset_left, inset_top)):
//   1 the story: the measured text (left, top at the insets; right and
//     bottom by its widest line and its height), first;
//   2 a paragraph: its top is the paragraph's top;
//   3 a line: its box;
//   4 the line's start: its left is where the line's text begins;
//  10 the face number of the runs that follow (face);
//  13 a run in a new font (font);
//   5 a glyph to draw, 6 a space: the cell (left to right = its advance, top
//     and bottom the line's), baseline = the distance from the cell's top to
//     the glyph's baseline, glyph = the font's glyph index, characters = the
//     characters of its cluster (0 for the cluster's further glyphs);
//     text_offset (kinds 3 to 6) says where in the story the line or cluster
//     begins.
// Kinds 10 and 13 come before the first glyph of a line whose font differs
// from the last one given. The story's character count is the sum of its
// kind-5 items' characters.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/fonts/outline_font.h"
#include "platform/text/story.h"
#include "platform/text/text_records.h"

namespace mosaro {

enum LayoutItemKind : std::int32_t {
  kItemStory = 1,
  kItemParagraph = 2,
  kItemLine = 3,
  kItemLineStart = 4,
  kItemGlyph = 5,
  kItemSpace = 6,
  kItemFace = 10,
  kItemFont = 13,
};

struct LayoutItem {
  std::int32_t kind = 0;
  double baseline = 0.0;
  double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
  std::uint32_t glyph = 0;
  std::int32_t characters = 0;
  std::int32_t face = 0;
  const FontDescription* font = nullptr;
  // Kinds 3 and 4: the story's byte offset of the line's first character;
  // kinds 5 and 6: of the cluster's.
  std::size_t text_offset = 0;
};

class TextEngine {
 public:
  TextEngine();
  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  // Sets the story from its stored form; false with a message (the story
  // then is empty).
  bool SetStory(std::span<const std::uint8_t> bytes, std::string* error);
  void SetStory(Story story);
  const Story& GetStory() const { return story_; }

  ParagraphStyle GetParagraphStyleDefault() const { return style_; }
  void SetParagraphStyleDefault(const ParagraphStyle& style);
  // The frame; line_count and character_count are the engine's own.
  void SetStoryAttributes(const StoryAttributes& attributes);
  // The frame with the counts of the last Format.
  StoryAttributes GetStoryAttributes() const;

  void Format();
  // Calls visit once per item in reading order until it answers false
  // (formats first when the story or its settings changed).
  void EnumerateLayout(const std::function<bool(const LayoutItem&)>& visit);

 private:
  struct Layout;

  Story story_;
  ParagraphStyle style_;
  StoryAttributes attributes_;
  std::unique_ptr<Layout> layout_;
};

}  // namespace mosaro
