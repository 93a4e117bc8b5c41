/*
 * Checks the text engine's layout and the story's range reads and stored form. The engine tests
 * load a story into a frame of known size, collect the items the engine enumerates and compare
 * their positions with font metrics or with a plainer layout of the same text. The story tests use
 * offsets and byte positions worked out by hand from one small sample. Counts of lines and
 * characters exist only after an enumeration, so tests that read them enumerate first.
 */
#include "platform/text/text_engine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/fonts/font_faces.h"

namespace mosaro {
namespace {

// FindFaceByName gives a negative number for a name it does not find; the fixture's SetUp checks
// for that before a layout test runs.
TextStyle Sans(double size = 24.0) {
  TextStyle s;
  s.face = FindFaceByName("Liberation Sans");
  s.size = size;
  return s;
}

// The insets are added to the size, so the engine has exactly the given width for text: 400
// becomes 420, less 10 on the left and 10 on the right. Text therefore runs from x = 10 to x = 10
// + width.
StoryAttributes Frame(double width, double height = 200.0) {
  StoryAttributes a;
  a.width = width + 20.0;
  a.height = height + 10.0;
  a.inset_left = 10.0;
  a.inset_top = 10.0;
  a.inset_right = 10.0;
  return a;
}

// The items are copies, but their font pointers lead into the engine's current layout. Such a
// pointer may be followed only until the next call that changes the story, the style or the frame.
std::vector<LayoutItem> Items(TextEngine& engine) {
  std::vector<LayoutItem> items;
  engine.EnumerateLayout([&](const LayoutItem& item) {
    items.push_back(item);
    return true;
  });
  return items;
}

std::vector<LayoutItem> OfKind(const std::vector<LayoutItem>& items, std::int32_t kind) {
  std::vector<LayoutItem> out;
  for (const LayoutItem& i : items)
    if (i.kind == kind) out.push_back(i);
  return out;
}

class TextEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(Sans().face, 0) << "Liberation Sans is installed by scripts/setup"; }
  // Keeps the alignment, justification and leading of an earlier SetStyle, because loading a story
  // replaces just the character part of the paragraph style. The overall spacing goes back to 1.0,
  // the default of a new story.
  void Load(std::string_view text, double width, TextStyle style = Sans()) {
    Story story;
    story.Append(text, style);
    engine_.SetStory(story);
    engine_.SetStoryAttributes(Frame(width));
  }
  // Starts from the current style so that fields not named here survive. The spacing set here
  // multiplies the spacing of each run.
  void SetStyle(std::int16_t alignment, double justification, double leading = 1.0, double spacing = 1.0) {
    ParagraphStyle style = engine_.GetParagraphStyleDefault();
    style.alignment = alignment;
    style.justification = justification;
    style.leading = leading;
    style.characters.spacing = spacing;
    engine_.SetParagraphStyleDefault(style);
  }
  TextEngine engine_;
};

TEST_F(TextEngineTest, AStoryGivesItsItemsInReadingOrderFromTheTopLeftInset) {
  Load("Hello world", 400.0);
  const std::vector<LayoutItem> items = Items(engine_);
  std::vector<std::int32_t> kinds;
  for (const LayoutItem& i : items) kinds.push_back(i.kind);
  // The numbers are written out to pin the values of the item kinds: story, paragraph, line, line
  // start, face and font, then five glyphs, a space (6) and five glyphs.
  const std::vector<std::int32_t> expected{1, 2, 3, 4, 10, 13, 5, 5, 5, 5, 5, 6, 5, 5, 5, 5, 5};
  EXPECT_EQ(kinds, expected);

  // Opens the font the engine should have chosen, so the expected heights come from its metrics
  // and not from fixed numbers.
  auto font = OutlineFont::Open({Sans().face, 400, false, 24.0});
  ASSERT_TRUE(font);
  const double line_height = font->Ascent() + font->Descent();
  const LayoutItem& story = items[0];
  EXPECT_DOUBLE_EQ(story.left, 10.0);
  EXPECT_DOUBLE_EQ(story.top, 10.0);
  EXPECT_NEAR(story.bottom - story.top, line_height, 1e-9);
  const std::vector<LayoutItem> glyphs = OfKind(items, kItemGlyph);
  EXPECT_DOUBLE_EQ(glyphs.front().left, 10.0);
  // An item's baseline is measured from the top of its line, so the top inset of 10 does not
  // appear here.
  EXPECT_NEAR(glyphs.front().baseline, font->Ascent(), 1e-9);
  // Cells follow each other; the story ends where the last one does.
  for (std::size_t k = 6; k + 1 < items.size(); ++k) EXPECT_NEAR(items[k].right, items[k + 1].left, 1e-9);
  EXPECT_NEAR(story.right, items.back().right, 1e-9);
  EXPECT_EQ(items[4].face, Sans().face);
  ASSERT_NE(items[5].font, nullptr);
  EXPECT_EQ(items[5].font->size, 24.0);
  const StoryAttributes counted = engine_.GetStoryAttributes();
  EXPECT_EQ(counted.line_count, 1);
  // The ten letters count and the space does not.
  EXPECT_EQ(counted.character_count, 10);
}

TEST_F(TextEngineTest, ACombinedClusterCountsItsCharactersAndAMissingCharacterStillTakesACell) {
  // "e" + combining acute composes into one glyph of two characters; U+4E00
  // is not in the face and shapes to the missing glyph (0).
  Load("e\xCC\x81\xE4\xB8\x80", 400.0);
  const std::vector<LayoutItem> glyphs = OfKind(Items(engine_), kItemGlyph);
  // Six bytes hold three code points, and these make two glyphs. The accent's character is counted
  // with the glyph of its cluster.
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].characters, 2);
  EXPECT_EQ(glyphs[1].characters, 1);
  EXPECT_EQ(glyphs[1].glyph, 0u);
  EXPECT_GT(glyphs[1].right - glyphs[1].left, 0.0);
  EXPECT_EQ(engine_.GetStoryAttributes().character_count, 3);
}

TEST_F(TextEngineTest, LinesBreakAtSpacesAndALongWordBreaksBetweenCharacters) {
  Load("one two three four five six seven", 120.0);
  const std::vector<LayoutItem> items = Items(engine_);
  const std::vector<LayoutItem> lines = OfKind(items, kItemLine);
  ASSERT_GT(lines.size(), 1u);
  EXPECT_EQ(engine_.GetStoryAttributes().line_count, static_cast<std::int32_t>(lines.size()));
  // Spaces at the end of a line may hang past the edge, but they are not part of the line's width,
  // so the bound holds for every line.
  for (const LayoutItem& line : lines) EXPECT_LE(line.right, 10.0 + 120.0 + 1e-9);
  for (std::size_t k = 1; k < lines.size(); ++k) EXPECT_DOUBLE_EQ(lines[k].top, lines[k - 1].bottom);
  // Lines start where their words do.
  const std::string text = "one two three four five six seven";
  for (const LayoutItem& line : lines) {
    ASSERT_LT(line.text_offset, text.size());
    EXPECT_TRUE(line.text_offset == 0 || text[line.text_offset - 1] == ' ') << line.text_offset;
  }
  // Each line but the first begins with a word, never a space.
  for (std::size_t k = 0; k + 1 < items.size(); ++k) {
    if (items[k].kind != kItemLineStart) continue;
    // A change of font may be announced between the line start and the first cell, so those items
    // are passed over.
    std::size_t next = k + 1;
    while (items[next].kind == kItemFace || items[next].kind == kItemFont) ++next;
    EXPECT_EQ(items[next].kind, kItemGlyph);
  }

  // Without a space there is no break point, so a line ends before the first glyph that does not
  // fit.
  Load("abcdefghijklmnopqrstuvwxyz", 60.0);
  const std::vector<LayoutItem> pieces = OfKind(Items(engine_), kItemLine);
  ASSERT_GT(pieces.size(), 2u);
  for (const LayoutItem& line : pieces) EXPECT_LE(line.right - line.left, 60.0 + 1e-9);

  // One-line mode never wraps.
  StoryAttributes one = Frame(60.0);
  // The width is still 60, so a single line shows that the mode and not the room decides.
  one.mode = kStoryOneLine;
  engine_.SetStoryAttributes(one);
  EXPECT_EQ(OfKind(Items(engine_), kItemLine).size(), 1u);
}

TEST_F(TextEngineTest, AlignmentPlacesTheSlackAndJustificationSpreadsItsShareOverInnerSpaces) {
  const double width = 200.0;
  Load("alpha beta gamma delta epsilon zeta eta theta", width);
  struct Case {
    std::int16_t alignment;
    double justification;
    double first_line_right_gap;  // width + 10 - right of the first line, as a fraction of its slack
  } cases[] = {
      {kAlignLeft, 0.0, 1.0}, {kAlignRight, 0.0, 0.0}, {kAlignCentre, 0.0, 0.5}, {kAlignLeft, 1.0, 0.0},
      {kAlignLeft, 0.5, 0.5}, {kAlignRight, 0.5, 0.0},
  };
  // Measures the natural widths first. Lines are broken by natural widths too, so the number of
  // lines must stay the same in every case below.
  SetStyle(kAlignLeft, 0.0);
  const std::vector<LayoutItem> natural_lines = OfKind(Items(engine_), kItemLine);
  ASSERT_GE(natural_lines.size(), 2u);
  const double slack = width - (natural_lines[0].right - natural_lines[0].left);
  const double last_natural = natural_lines.back().right - natural_lines.back().left;
  // With hardly any slack the cases would give nearly the same gap and prove nothing.
  ASSERT_GT(slack, 1.0);
  for (const Case& c : cases) {
    SetStyle(c.alignment, c.justification);
    const std::vector<LayoutItem> lines = OfKind(Items(engine_), kItemLine);
    ASSERT_EQ(lines.size(), natural_lines.size());
    // With a slack of 40, justification 0.5 on the left widens the line by 20 and leaves a gap of
    // 20, which is the fraction 0.5. Aligned right, the remaining 20 moves to the left side and
    // the gap is 0.
    EXPECT_NEAR(10.0 + width - lines[0].right, c.first_line_right_gap * slack, 1e-6)
        << c.alignment << " " << c.justification;
    // The last line of the paragraph is never justified.
    EXPECT_NEAR(lines.back().right - lines.back().left, last_natural, 1e-6);
  }
}

TEST_F(TextEngineTest, LeadingSpacingAndParagraphsMoveTheCells) {
  Load("ab\ncd", 400.0);
  const std::vector<LayoutItem> plain = OfKind(Items(engine_), kItemGlyph);
  ASSERT_EQ(plain.size(), 4u);
  // The newline makes no glyph, so index 2 is "c", the first glyph of the second paragraph, and
  // the difference is one line height.
  const double line = plain[2].top - plain[0].top;

  SetStyle(kAlignLeft, 0.0, 1.5, 2.0);
  // Reads the style back before changing it, or the leading and spacing just set would be lost.
  ParagraphStyle style = engine_.GetParagraphStyleDefault();
  style.paragraph_spacing = 7.0;
  engine_.SetParagraphStyleDefault(style);
  const std::vector<LayoutItem> spaced = OfKind(Items(engine_), kItemGlyph);
  // Leading scales the line height and paragraph spacing is added unscaled: a line of 20 would
  // give 30 + 7 = 37.
  EXPECT_NEAR(spaced[2].top - spaced[0].top, 1.5 * line + 7.0, 1e-9);
  EXPECT_NEAR(spaced[0].right - spaced[0].left, 2.0 * (plain[0].right - plain[0].left), 1e-9);
  EXPECT_EQ(OfKind(Items(engine_), kItemParagraph).size(), 2u);
}

TEST_F(TextEngineTest, AnEmptyStoryHasOneEmptyLineOfTheDefaultStyle) {
  engine_.SetStory(Story());
  engine_.SetStoryAttributes(Frame(100.0));
  const std::vector<LayoutItem> items = Items(engine_);
  // Story, paragraph, line and line start. Face and font are announced by the first cell, and here
  // there is none.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_GT(items[0].bottom, items[0].top);
  EXPECT_EQ(engine_.GetStoryAttributes().character_count, 0);
}

TEST_F(TextEngineTest, EnumerationStopsWhenTheVisitorSaysSo) {
  Load("Hello", 400.0);
  int seen = 0;
  // The visitor returns false on its third call, and a fourth call would raise the count to 4.
  engine_.EnumerateLayout([&](const LayoutItem&) { return ++seen < 3; });
  EXPECT_EQ(seen, 3);
}

// Story attributes of ranges.

TEST(StoryTest, ARangeReadClearsTheValidBitOfEachFieldThatMixes) {
  TextStyle plain = Sans();
  TextStyle bold = plain;
  bold.weight = kWeightBold;
  TextStyle big_italic = plain;
  big_italic.size = 36.0;
  big_italic.italic = true;
  Story story;
  // The text takes bytes 0 to 5 plain, 6 to 10 bold and 11 big italic, which gives the ranges
  // below their edges.
  story.Append("Hello ", plain);
  story.Append("world", bold);
  story.Append("!", big_italic);
  struct Case {
    std::size_t begin, end;
    std::uint16_t valid;
    std::int16_t weight;
  } cases[] = {
      {0, 5, kCharAllValid, kWeightNormal},
      {6, 11, kCharAllValid, kWeightBold},
      {0, 11, kCharAllValid & ~kCharWeightValid, kWeightNormal},
      {6, 12, kCharFaceValid | kCharSpacingValid, kWeightBold},
      {8, 8, kCharAllValid, kWeightBold},  // an insertion point reads the character before it
      {0, 0, kCharAllValid, kWeightNormal},
  };
  for (const Case& c : cases) {
    const CharAttributes a = story.GetAttributes(c.begin, c.end, plain);
    // The mask leaves out the italic value bit, which is not a valid bit.
    EXPECT_EQ(a.flags & kCharAllValid, c.valid) << c.begin << ".." << c.end;
    if (a.Has(kCharWeightValid)) {
      EXPECT_EQ(a.weight, c.weight);
    }
  }

  CharAttributes all_bold;
  all_bold.weight = kWeightBold;
  all_bold.flags = kCharWeightValid;
  story.SetAttributes(0, 12, all_bold);
  const CharAttributes after = story.GetAttributes(0, 12, plain);
  EXPECT_TRUE(after.Has(kCharWeightValid));
  EXPECT_EQ(after.weight, kWeightBold);
  EXPECT_FALSE(after.Has(kCharSizeValid));  // sizes were not written
  // "Hello " and "world" now share a style and become one run of 11 bytes. The "!" keeps its size
  // and slant and stays apart.
  EXPECT_EQ(story.Runs().size(), 2u);       // equal neighbours merged
  EXPECT_DOUBLE_EQ(story.MinimumSpacing(0, 12), 1.0);
}

// The stored form.

Story Sample() {
  // The runs take 6, 6 and 5 bytes, since the accented letter takes two. They differ in weight,
  // spacing, size, slant and face, and 0.15 has no exact binary form, so a loss of precision would
  // show.
  TextStyle bold = Sans();
  bold.weight = kWeightBold;
  bold.spacing = 0.15;
  TextStyle serif = Sans(36.0);
  serif.face = FindFaceByName("Liberation Serif");
  serif.italic = true;
  Story story;
  story.SetDefaultStyle(Sans());
  story.Append("Hello ", Sans());
  story.Append("w\xC3\xB6rld", bold);
  story.Append("\nnext", serif);
  return story;
}

TEST(StoryTest, TheStoredFormReadsBackTheSameStory) {
  const Story story = Sample();
  const std::vector<std::uint8_t> bytes = story.Serialize();
  Story read;
  std::string error;
  ASSERT_TRUE(Story::Parse(bytes, &read, &error)) << error;
  EXPECT_EQ(read, story);
  // Writing the story again must give the same bytes, which also covers the order of the face
  // table.
  EXPECT_EQ(read.Serialize(), bytes);
}

TEST(StoryTest, EveryTruncationAndEveryDamagedCountIsRefusedAndLeavesTheStory) {
  const std::vector<std::uint8_t> bytes = Sample().Serialize();
  const Story kept = Sample();
  // Each shorter length must fail, including those that end exactly between two fields, and the
  // target must still equal the kept story.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    Story story = kept;
    std::string error;
    EXPECT_FALSE(Story::Parse(std::span(bytes.data(), n), &story, &error)) << n;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(story, kept);
  }
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  Story story;
  // Passes no error string, so this also covers a refusal without a message.
  EXPECT_FALSE(Story::Parse(longer, &story, nullptr));

  // Offsets of the sample's fields: header 8, faces, then the text.
  const std::size_t faces_end = 8 + 1 + std::string("Liberation Sans").size() + 1 + std::string("Liberation Serif").size();
  // The faces end at 8 + 1 + 15 + 1 + 16 = 41 and the default style takes 22 bytes, so the text
  // length is at 63. Its 4 bytes and the 17 of text put the run count at 84 and the first run at
  // 88.
  const std::size_t text_length_at = faces_end + 22;
  const std::size_t run_count_at = text_length_at + 4 + 17;
  const std::size_t first_run = run_count_at + 4;
  // Each value breaks one check. Nine runs exceed the 78 / 26 = 3 that fit, and 0x20 in the
  // weight's high byte makes 400 into 0x2090, or 8336. A number's last byte holds its sign, so
  // 0xFF and 0xC0 there make a size or spacing negative.
  struct Damage {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  } damages[] = {
      {"magic", 0, 'X'},
      {"version", 4, 2},
      {"face count", 6, 9},
      {"text length", text_length_at, 200},
      {"run count", run_count_at, 9},
      {"run length", first_run, 99},
      {"face index", first_run + 4, 7},
      {"weight", first_run + 7, 0x20},
      {"size", first_run + 15, 0xFF},
      {"spacing", first_run + 23, 0xC0},
      {"utf-8", text_length_at + 4 + 7, 0xFF},
      {"default size", faces_end + 11, 0xFF},
  };
  for (const Damage& d : damages) {
    std::vector<std::uint8_t> bad = bytes;
    bad[d.at] = d.value;
    std::string error;
    EXPECT_FALSE(Story::Parse(bad, &story, &error)) << d.what;
  }
}

TEST(StoryTest, AFaceThisMachineLacksReadsAsTheDefaultFace) {
  std::vector<std::uint8_t> bytes = Sample().Serialize();
  // Rename "Liberation Serif" to a name no machine has, keeping its length.
  const std::string from = "Liberation Serif", to = "Qqqqqqqqqq Qqqqq";
  auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  // Without this check a missing name would make the copy below write past the end.
  ASSERT_NE(at, bytes.end());
  std::copy(to.begin(), to.end(), at);
  Story story;
  ASSERT_TRUE(Story::Parse(bytes, &story, nullptr));
  // The last run used the renamed face. The name keeps its length, so every offset after it still
  // holds and just the lookup fails.
  EXPECT_EQ(story.Runs().back().style.face, DefaultFaceNumber());
}

}  // namespace
}  // namespace mosaro
