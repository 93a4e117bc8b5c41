#pragma once
// The three records the text engine exchanges with its callers: character
// attributes, the paragraph style and the story attributes. A caller that
// writes attributes fills only the fields it changes and sets only their
// valid bits; one that reads them finds a valid bit clear where the range
// read mixes values.

#include <cstdint>

namespace mosaro {

// CharAttributes::flags.
inline constexpr std::uint16_t kCharItalic = 1u << 0;
inline constexpr std::uint16_t kCharFaceValid = 1u << 4;
inline constexpr std::uint16_t kCharWeightValid = 1u << 5;
inline constexpr std::uint16_t kCharSizeValid = 1u << 6;
inline constexpr std::uint16_t kCharSpacingValid = 1u << 7;
inline constexpr std::uint16_t kCharItalicValid = 1u << 10;
inline constexpr std::uint16_t kCharAllValid =
    kCharFaceValid | kCharWeightValid | kCharSizeValid | kCharSpacingValid | kCharItalicValid;

inline constexpr std::int16_t kWeightNormal = 400;
inline constexpr std::int16_t kWeightBold = 700;

struct CharAttributes {
  std::int16_t face = 0;              // the font library's face number
  std::int16_t weight = kWeightNormal;
  double size = 0.0;                  // em pixels
  double spacing = 1.0;               // advance factor (1.0 = normal)
  double reserved20 = 0.0;
  std::int32_t reserved28 = 0;
  std::uint16_t flags = 0;
  std::uint16_t reserved34 = 0;

  bool Italic() const { return (flags & kCharItalic) != 0; }
  bool Has(std::uint16_t valid) const { return (flags & valid) != 0; }
};

inline constexpr std::int16_t kAlignLeft = 0;
inline constexpr std::int16_t kAlignCentre = 1;
inline constexpr std::int16_t kAlignRight = 2;

struct ParagraphStyle {
  // The character attributes of new text; their spacing is also the track
  // kerning of the whole story (it multiplies every character's own).
  CharAttributes characters;
  std::int16_t alignment = kAlignLeft;
  double justification = 0.0;  // the fraction of a line's slack spread over its spaces
  double leading = 1.0;        // line height = leading x (ascent + descent)
  double reserved54[4] = {0.0, 0.0, 0.0, 0.0};
  double paragraph_spacing = 0.0;  // pixels added above every paragraph but the first
};

// StoryAttributes::mode.
inline constexpr std::uint16_t kStoryWrapLines = 1;  // lines break at the frame's width
inline constexpr std::uint16_t kStoryOneLine = 2;    // every paragraph is one line

struct StoryAttributes {
  double width = 0.0;   // the story frame
  double height = 0.0;
  // Insets of the text within the frame: left, bottom, top, right.
  double inset_left = 0.0, inset_bottom = 0.0, inset_top = 0.0, inset_right = 0.0;
  std::uint16_t mode = kStoryWrapLines;
  std::uint16_t options = 0;
  std::uint16_t reserved52 = 0;
  // Returned by the engine after formatting: the lines and the drawn
  // characters of the story.
  std::int32_t line_count = 0;
  std::int32_t character_count = 0;

  friend bool operator==(const StoryAttributes&, const StoryAttributes&) = default;
};

}  // namespace mosaro
