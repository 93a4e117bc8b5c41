#pragma once
// A story: UTF-8 text whose paragraphs end at '\n', styled by runs of
// character attributes that cover it byte for byte. Positions are byte
// offsets into the text and always fall on character boundaries.
//
// The stored form (the "text" byte block of a text object), little-endian:
//   "MTXS", u16 version (1), u16 face count F (at most 256),
//   F x (u8 name length 1..255, the face's name in UTF-8),
//   the default style (of new text and of an empty story: a run without its
//   length), u32 text length, the text (valid UTF-8, no NUL),
//   u32 run count, runs x (u32 byte length > 0, u16 face index < F,
//   u16 weight 1..1000, f64 size (0, 10000], f64 spacing [0, 100], u16 flags:
//   bit 0 italic).
// Faces are kept by name, so a story moves between machines whose face
// numbers differ; a name this machine lacks reads as the default face. The
// runs' lengths must add up to the text's and the block must end with the
// last run; a block of more than kMaxStoryBytes, of a later version, or
// failing any of these checks is refused whole.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/text/text_records.h"

namespace mosaro {

inline constexpr std::size_t kMaxStoryBytes = 65535;

// The style of a run: every field known.
struct TextStyle {
  int face = 0;
  int weight = kWeightNormal;
  double size = 24.0;
  double spacing = 1.0;
  bool italic = false;

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct StoryRun {
  std::size_t length = 0;
  TextStyle style;

  friend bool operator==(const StoryRun&, const StoryRun&) = default;
};

class Story {
 public:
  Story() = default;

  const std::string& Text() const { return text_; }
  const std::vector<StoryRun>& Runs() const { return runs_; }
  bool Empty() const { return text_.empty(); }
  // The style of new text and of an empty story's one line.
  const TextStyle& DefaultStyle() const { return default_style_; }
  void SetDefaultStyle(const TextStyle& style) { default_style_ = style; }

  // Appends text in a style (invalid UTF-8 is replaced by U+FFFD).
  void Append(std::string_view text, const TextStyle& style);

  // The attributes of [begin, end): each field valid when every character
  // of the range has the same value. An empty range reads the character
  // before it (the first one at 0); an empty story reads fallback.
  CharAttributes GetAttributes(std::size_t begin, std::size_t end, const TextStyle& fallback) const;
  // Writes the fields of attributes whose valid bits are set over
  // [begin, end); the other fields stay.
  void SetAttributes(std::size_t begin, std::size_t end, const CharAttributes& attributes);
  // The smallest spacing over [begin, end), or -1.0 for an empty range.
  double MinimumSpacing(std::size_t begin, std::size_t end) const;

  // The stored form (callers refuse to keep one of more than
  // kMaxStoryBytes: Parse would not read it back).
  std::vector<std::uint8_t> Serialize() const;
  // Reads the stored form; false with a message (and *story untouched)
  // when the block is refused.
  static bool Parse(std::span<const std::uint8_t> bytes, Story* story, std::string* error);

  friend bool operator==(const Story&, const Story&) = default;

 private:
  void Merge();
  // Splits runs so that one starts at pos; the index of that run.
  std::size_t SplitAt(std::size_t pos);

  std::string text_;
  std::vector<StoryRun> runs_;
  TextStyle default_style_;
};

// Valid UTF-8 with U+FFFD for each byte that starts no valid sequence.
std::string SanitizeUtf8(std::string_view text);
// The number of code points in valid UTF-8.
std::size_t CountCodePoints(std::string_view text);

}  // namespace mosaro
