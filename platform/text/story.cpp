/*
 * Keeps a story's text and its style runs in step and turns them into a checked byte block and
 * back. Text enters through Append, which cleans it first, or through Parse, which builds a
 * separate story and hands it over after its last check. The run lengths add up to the byte length
 * of the text; SplitAt cuts runs without changing that sum, and Merge afterwards restores the
 * shortest list. Range reads walk the runs with a running start offset, since a run stores its
 * length but not its position. Writer and Reader mirror each other field by field, so a change to
 * one side of the format needs the same change on the other.
 */
#include "platform/text/story.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/fonts/font_faces.h"

namespace mosaro {
namespace {

constexpr char kMagic[4] = {'M', 'T', 'X', 'S'};
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kMaxFaces = 256;
constexpr double kMaxSize = 10000.0;
constexpr double kMaxSpacing = 100.0;

// The length of the valid UTF-8 sequence at s[i], or 0.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The lead byte alone does not rule out overlong forms, surrogates or values past the Unicode
  // range. E0 80 80 would decode to 0, ED A0 80 to the surrogate 0xD800 and F4 90 80 80 to
  // 0x110000, so the decoded value is checked as well.
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n;
}

// Stricter than UTF-8 itself: a NUL is refused although it is a valid one-byte sequence.
// SanitizeUtf8 replaces NUL too, so text added by Append passes this check when it is read back.
bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = SequenceLength(s, i);
    if (n == 0 || s[i] == '\0') return false;
    i += n;
  }
  return true;
}

// Builds each wider number from the narrower writers, low part first, so the bytes come out
// little-endian whatever the host's order: U16(0x0102) writes 02 01. Take moves the buffer out and
// is meant as the last call.
class Writer {
 public:
  void Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  void U8(std::uint8_t v) { out_.push_back(v); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void F64(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    U32(static_cast<std::uint32_t>(bits));
    U32(static_cast<std::uint32_t>(bits >> 32));
  }
  std::vector<std::uint8_t> Take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
};

// Walks a borrowed span, which must outlive the reader. Each read checks what is left before it
// moves at_, so at_ stays within the span and Left cannot wrap below zero.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Left() const { return bytes_.size() - at_; }
  bool Bytes(std::size_t n, std::string* out) {
    if (Left() < n) return false;
    out->assign(reinterpret_cast<const char*>(bytes_.data() + at_), n);
    at_ += n;
    return true;
  }
  bool U8(std::uint8_t* v) {
    if (Left() < 1) return false;
    *v = bytes_[at_++];
    return true;
  }
  bool U16(std::uint16_t* v) {
    if (Left() < 2) return false;
    *v = static_cast<std::uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool U32(std::uint32_t* v) {
    std::uint16_t lo = 0, hi = 0;
    // The whole size is checked before the first half is read, so a short block does not lose two
    // bytes to a failed read.
    if (Left() < 4 || !U16(&lo) || !U16(&hi)) return false;
    *v = lo | (std::uint32_t{hi} << 16);
    return true;
  }
  bool F64(double* v) {
    std::uint32_t lo = 0, hi = 0;
    if (Left() < 8 || !U32(&lo) || !U32(&hi)) return false;
    *v = std::bit_cast<double>(lo | (std::uint64_t{hi} << 32));
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Returns false in every case so that a caller can report and leave in one statement. A null error
// drops the message.
bool Refuse(std::string* error, const char* why) {
  if (error) *error = std::string("The text of this object is damaged: ") + why + ".";
  return false;
}

}  // namespace

std::string SanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = SequenceLength(text, i);
    if (n == 0 || text[i] == '\0') {
      out += "\xEF\xBF\xBD";
      // Going on by a single byte keeps valid characters that follow a broken sequence: E4 B8 41
      // gives two replacement characters and then "A". Each replacement is three bytes long, so
      // the result can outgrow the input.
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

// Counts the bytes that are not continuation bytes, one for each character. The six bytes of
// "w\xC3\xB6rld" give 5.
std::size_t CountCodePoints(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void Story::Append(std::string_view text, const TextStyle& style) {
  const std::string clean = SanitizeUtf8(text);
  if (clean.empty()) return;
  text_ += clean;
  // The run takes the length of the cleaned text, as replacements can make it differ from the
  // argument's. Merge then joins the run to the one before it if their styles are equal.
  runs_.push_back({clean.size(), style});
  Merge();
}

// Drops empty runs and joins equal neighbours. Equality of stories compares run lists, so without
// this step two stories that look the same could compare unequal.
void Story::Merge() {
  std::vector<StoryRun> merged;
  for (const StoryRun& run : runs_) {
    if (run.length == 0) continue;
    if (!merged.empty() && merged.back().style == run.style)
      merged.back().length += run.length;
    else
      merged.push_back(run);
  }
  runs_ = std::move(merged);
}

// With runs of 6 and 6 bytes, position 8 cuts the second into 2 and 4 and returns index 2. A
// position already on a run's start cuts nothing, and the end of the text gives runs_.size(),
// which serves as an end index. An insertion shifts the indexes of the runs behind it.
std::size_t Story::SplitAt(std::size_t pos) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    if (pos == start) return i;
    if (pos < start + runs_[i].length) {
      StoryRun tail = runs_[i];
      tail.length = start + runs_[i].length - pos;
      runs_[i].length = pos - start;
      runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
      return i + 1;
    }
    start += runs_[i].length;
  }
  return runs_.size();
}

CharAttributes Story::GetAttributes(std::size_t begin, std::size_t end, const TextStyle& fallback) const {
  end = std::min(end, text_.size());
  begin = std::min(begin, end);
  if (begin == end && !text_.empty()) {
    // The character before an insertion point (the first at the start).
    if (begin == 0) {
      // One byte is enough even when the first character is longer, because the range is used only
      // to find the run it touches.
      end = 1;
    } else {
      end = begin;
      begin = end - 1;
      while (begin > 0 && (static_cast<unsigned char>(text_[begin]) & 0xC0) == 0x80) --begin;
    }
  }
  std::vector<TextStyle> styles;
  std::size_t start = 0;
  for (const StoryRun& run : runs_) {
    const std::size_t stop = start + run.length;
    if (stop > begin && start < end) styles.push_back(run.style);
    start = stop;
  }
  if (styles.empty()) styles.push_back(fallback);
  // The values come from the first run touched, also for a field whose valid bit is cleared below.
  // Callers must look at the valid bit before they use a value.
  const TextStyle& first = styles.front();
  CharAttributes a;
  a.face = static_cast<std::int16_t>(first.face);
  a.weight = static_cast<std::int16_t>(first.weight);
  a.size = first.size;
  a.spacing = first.spacing;
  a.flags = kCharAllValid | (first.italic ? kCharItalic : 0);
  for (const TextStyle& s : styles) {
    if (s.face != first.face) a.flags &= ~kCharFaceValid;
    if (s.weight != first.weight) a.flags &= ~kCharWeightValid;
    if (s.size != first.size) a.flags &= ~kCharSizeValid;
    if (s.spacing != first.spacing) a.flags &= ~kCharSpacingValid;
    // Italic has a value bit of its own among the flags, so both bits go when the runs disagree.
    if (s.italic != first.italic) a.flags &= ~(kCharItalicValid | kCharItalic);
  }
  return a;
}

void Story::SetAttributes(std::size_t begin, std::size_t end, const CharAttributes& attributes) {
  end = std::min(end, text_.size());
  if (begin >= end) return;
  // The start must be split before the end. A split at end inserts behind first and leaves that
  // index right, while the opposite order could shift last by one.
  const std::size_t first = SplitAt(begin);
  const std::size_t last = SplitAt(end);
  for (std::size_t i = first; i < last; ++i) {
    TextStyle& s = runs_[i].style;
    if (attributes.Has(kCharFaceValid)) s.face = attributes.face;
    if (attributes.Has(kCharWeightValid)) s.weight = attributes.weight;
    if (attributes.Has(kCharSizeValid)) s.size = attributes.size;
    if (attributes.Has(kCharSpacingValid)) s.spacing = attributes.spacing;
    if (attributes.Has(kCharItalicValid)) s.italic = attributes.Italic();
  }
  Merge();
}

double Story::MinimumSpacing(std::size_t begin, std::size_t end) const {
  // The negative start value means that no run has been met yet, which works because stored
  // spacings are zero or more.
  double smallest = -1.0;
  std::size_t start = 0;
  for (const StoryRun& run : runs_) {
    const std::size_t stop = start + run.length;
    if (stop > begin && start < end && (smallest < 0.0 || run.style.spacing < smallest)) smallest = run.style.spacing;
    start = stop;
  }
  return smallest;
}

std::vector<std::uint8_t> Story::Serialize() const {
  std::vector<std::string> faces;
  std::map<int, std::uint16_t> index_of;
  auto add_face = [&](int face) {
    // A face gets one table entry however many runs use it. Once the table is full, further faces
    // get no entry and write_style stores index 0 for them.
    if (index_of.count(face) || faces.size() >= kMaxFaces) return;
    std::string name;
    if (!GetFaceName(face, &name) && !GetFaceName(DefaultFaceNumber(), &name)) name = "Arial";
    if (name.size() > 255) name.resize(255);
    index_of[face] = static_cast<std::uint16_t>(faces.size());
    faces.push_back(name);
  };
  // The default style goes first, so index 0 names its face and the table is not empty even for a
  // story without runs.
  add_face(default_style_.face);
  for (const StoryRun& run : runs_) add_face(run.style.face);
  auto write_style = [&](Writer& w, const TextStyle& style) {
    const auto face = index_of.find(style.face);
    w.U16(face == index_of.end() ? 0 : face->second);
    // Parse refuses weights outside 1 to 1000, so they are clamped here. A style takes 22 bytes: 2
    // + 2 + 8 + 8 + 2.
    w.U16(static_cast<std::uint16_t>(std::clamp(style.weight, 1, 1000)));
    w.F64(style.size);
    w.F64(style.spacing);
    w.U16(style.italic ? 1 : 0);
  };
  Writer w;
  w.Bytes(kMagic, 4);
  w.U16(kVersion);
  w.U16(static_cast<std::uint16_t>(faces.size()));
  for (const std::string& name : faces) {
    w.U8(static_cast<std::uint8_t>(name.size()));
    w.Bytes(name.data(), name.size());
  }
  write_style(w, default_style_);
  w.U32(static_cast<std::uint32_t>(text_.size()));
  w.Bytes(text_.data(), text_.size());
  w.U32(static_cast<std::uint32_t>(runs_.size()));
  for (const StoryRun& run : runs_) {
    w.U32(static_cast<std::uint32_t>(run.length));
    write_style(w, run.style);
  }
  return w.Take();
}

bool Story::Parse(std::span<const std::uint8_t> bytes, Story* story, std::string* error) {
  if (bytes.size() > kMaxStoryBytes) return Refuse(error, "it is longer than 65,535 bytes");
  Reader r(bytes);
  std::string magic;
  std::uint16_t version = 0, face_count = 0;
  if (!r.Bytes(4, &magic) || std::memcmp(magic.data(), kMagic, 4) != 0) return Refuse(error, "it is not a story");
  if (!r.U16(&version)) return Refuse(error, "it ends early");
  if (version == 0 || version > kVersion) return Refuse(error, "it was stored by a later version of the program");
  if (!r.U16(&face_count)) return Refuse(error, "it ends early");
  if (face_count > kMaxFaces) return Refuse(error, "it names too many faces");
  std::vector<int> faces;
  for (std::uint16_t i = 0; i < face_count; ++i) {
    std::uint8_t length = 0;
    std::string name;
    if (!r.U8(&length) || !r.Bytes(length, &name)) return Refuse(error, "it ends early");
    if (length == 0 || !IsValidUtf8(name)) return Refuse(error, "a face name is not valid");
    // Each stored name is turned into this machine's face number here, and styles then refer to
    // the list by index. Names that are not found still take a place in it, or the later indexes
    // would be off.
    const int face = FindFaceByName(name);
    faces.push_back(face >= 0 ? face : DefaultFaceNumber());
  }
  // A style: face index, weight, size, spacing, flags.
  auto read_style = [&](TextStyle* style) -> const char* {
    std::uint16_t face = 0, weight = 0, flags = 0;
    if (!r.U16(&face) || !r.U16(&weight) || !r.F64(&style->size) || !r.F64(&style->spacing) || !r.U16(&flags))
      return "it ends early";
    if (face >= faces.size()) return "a style names no face";
    if (weight < 1 || weight > 1000) return "a style's weight is wrong";
    // Written as a negated range test so that NaN fails too, since every comparison with NaN is
    // false. The spacing test below works the same way.
    if (!(style->size > 0.0 && style->size <= kMaxSize)) return "a style's size is wrong";
    if (!(style->spacing >= 0.0 && style->spacing <= kMaxSpacing)) return "a style's spacing is wrong";
    style->face = faces[face];
    style->weight = weight;
    style->italic = (flags & 1) != 0;
    return nullptr;
  };
  Story read;
  if (const char* why = read_style(&read.default_style_)) return Refuse(error, why);
  std::uint32_t text_length = 0;
  // The length is compared with what is left before any text is copied, so a damaged length cannot
  // ask for more bytes than the block has.
  if (!r.U32(&text_length) || text_length > r.Left() || !r.Bytes(text_length, &read.text_))
    return Refuse(error, "it ends early");
  if (!IsValidUtf8(read.text_)) return Refuse(error, "its characters are not valid");
  std::uint32_t run_count = 0;
  if (!r.U32(&run_count)) return Refuse(error, "it ends early");
  // Each run takes 26 bytes and at least one character.
  if (run_count > r.Left() / 26 || run_count > text_length) return Refuse(error, "its run count is wrong");
  std::size_t covered = 0;
  for (std::uint32_t i = 0; i < run_count; ++i) {
    std::uint32_t length = 0;
    TextStyle style;
    if (!r.U32(&length)) return Refuse(error, "it ends early");
    if (const char* why = read_style(&style)) return Refuse(error, why);
    // covered stays at or below text_length, so the subtraction cannot wrap. Adding the length to
    // covered first would need its own overflow check.
    if (length == 0 || length > text_length - covered) return Refuse(error, "a run's length is wrong");
    // A run must begin and end on character boundaries.
    const std::size_t stop = covered + length;
    if (stop < read.text_.size() && (static_cast<unsigned char>(read.text_[stop]) & 0xC0) == 0x80)
      return Refuse(error, "a run splits a character");
    read.runs_.push_back({length, style});
    covered = stop;
  }
  if (covered != text_length) return Refuse(error, "its runs do not cover the text");
  if (r.Left() != 0) return Refuse(error, "it has bytes after its end");
  // Two stored names that this machine lacks both become the default face, which can leave
  // neighbouring runs equal. Merging brings them to the form that Append and SetAttributes keep.
  read.Merge();
  *story = std::move(read);
  return true;
}

}  // namespace mosaro
