// The text shaper's render: what it draws of a story at a time (type-on,
// scrolling, stretching, culling, outline mode), the masks against
// FreeType's, the story set-up from an object's settings and the scroll
// offsets.

#include "sprite_text/text_shaper.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <functional>

#include "actions/action.h"
#include "core/interfaces/extent.h"
#include "tests/support/scripted_ui.h"
#include "platform/fonts/font_faces.h"
#include "platform/fonts/outline_font.h"
#include "platform/profile/profile.h"
#include "platform/text/story.h"
#include "shapes/tests/shape_fixture.h"
#include "sprite_text/glyph_masks.h"
#include "sprite_text/text_setup.h"
#include "strokes/brush_stroke_renderer.h"

namespace mosaro::test {
namespace {

// An ink that keeps a copy of the mask it was given and where it went.
class CapturingInk final : public CComObject<IInkInstance> {
 public:
  HRESULT Apply(IPict*, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, IPict*,
                std::int32_t, std::int32_t, IPict* given, std::int32_t, std::int32_t, IPict*, std::int32_t,
                std::int32_t, std::int16_t) override {
    // Right and bottom are exclusive, as At, Total and InkColumns take them.
    rect = {x, y, x + width, y + height};
    // Dropped first, so that a call without a mask leaves none behind and At reads 0 instead of
    // values from an earlier render.
    mask.Reset();
    // A clone stays readable whatever becomes of the caller's picture after the call.
    if (given) given->Clone(mask.Out());
    ++applied;
    return S_OK;
  }
  HRESULT SetSettings(ISettingsTable*) override { return S_OK; }
  HRESULT Activate() override { return S_OK; }
  HRESULT Deactivate() override { return S_OK; }
  std::int32_t GetInfo(std::int16_t, InkInfo*) override { return 0; }

  // The mask's value at a frame point (0 outside it).
  int At(int fx, int fy) {
    // The tests come before the picture is opened: a null mask or a point on the right or bottom
    // edge reads as 0.
    if (!mask || fx < rect.left || fy < rect.top || fx >= rect.right || fy >= rect.bottom) return 0;
    ComPtr<IPictAccess> access;
    mask->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out());
    std::uint8_t v = 0;
    // The frame point becomes a mask point by taking off the rectangle's corner: with a left of
    // 10, frame column 12 is mask column 2.
    access->ReadRun(&v, fx - rect.left, fy - rect.top, 1);
    return v;
  }
  // Sums the values 0 to 255 over the whole rectangle, so 0 means that no ink was laid, and also
  // that there was no mask at all.
  long Total() {
    long sum = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
      for (int x = rect.left; x < rect.right; ++x) sum += At(x, y);
    return sum;
  }
  // The columns that hold ink.
  std::pair<int, int> InkColumns() {
    // These starting values give last < first when no column holds ink; callers must check for
    // that before they take a width from the pair.
    int first = 1 << 30, last = -1;
    for (int y = rect.top; y < rect.bottom; ++y)
      for (int x = rect.left; x < rect.right; ++x)
        if (At(x, y) > 127) first = std::min(first, x), last = std::max(last, x);
    return {first, last};
  }

  IntRect rect;
  ComPtr<IPict> mask;
  int applied = 0;
};

// Sets the face and the size only; weight, slant and the rest stay as TextStyle starts them.
TextStyle Sans(double size) {
  TextStyle s;
  s.face = FindFaceByName("Liberation Sans");
  s.size = size;
  return s;
}

// Gives the bytes that the "text" setting holds. The runs are joined with nothing between them, so
// a line break has to be part of a run's text.
std::vector<std::uint8_t> StoryOf(std::initializer_list<std::pair<const char*, double>> runs) {
  Story story;
  story.SetDefaultStyle(Sans(24.0));
  for (const auto& [text, size] : runs) story.Append(text, Sans(size));
  return story.Serialize();
}

class TextShaperTest : public ShapeTest {
 protected:
  // The ink is put in the host before a test renders, so each render's mask ends in the capture.
  // The kept glyph masks outlive a shaper, and clearing them stops one test's glyphs from changing
  // the renderer calls counted in the next.
  TextShaperTest() {
    host->current_ink = ComPtr<IInkInstance>::Share(capture.get());
    shaper = Kind(CreateTextShaper);
    SharedGlyphMasks().Clear();
  }
  // Puts the recording renderer back after a test that called UseProgramRenderer; otherwise later
  // tests that count calls through Masks() would find none.
  ~TextShaperTest() override { SetBrushStrokeRendererFactory(&RecordingRenderer::Make); }

  // For tests that read pixel values. Tests that count calls through Masks() must stay with the
  // recording renderer.
  static void UseProgramRenderer() {
    SetBrushStrokeRendererFactory(&NewBrushStrokeRenderer);
    NewBrushStrokeRenderer()->SetAntialiasLevel(3);
  }
  // A text object of a w x h box centred at (cx, cy), in frame mode or over
  // frames 0 .. frames - 1.
  CSettingsTablePtr Object(const std::vector<std::uint8_t>& story, int w, int h, int frames = 0, int cx = 160,
                           int cy = 120) {
    // Frames lie 0.1 apart and the last one is at (frames - 1) * 0.1: ten frames run from 0.0 to
    // 0.9, so frame n is drawn at t = n * 0.1.
    CSettingsTablePtr table = frames > 0 ? TimeModeTable(0.0, (frames - 1) * 0.1) : FrameModeTable(0.0);
    // The corners are relative to the centre, which the path gives: a 200 x 80 box at (160, 120)
    // covers x 60 to 260 and y 80 to 160.
    Set(table, "points", CreatePointListValue(Points({{-w / 2.0, -h / 2.0}, {w / 2.0, -h / 2.0}, {w / 2.0, h / 2.0},
                                                      {-w / 2.0, h / 2.0}})));
    // Both path points are the same, so the object itself stays put and any movement seen in a
    // test comes from the scrolling.
    Set(table, "path", CreatePointListValue(Points({{double(cx), double(cy)}, {double(cx), double(cy)}})));
    Set(table, "text", CreateBlobValue(story));
    // The text's own width and height are settings apart from the rectangle's points; a test can
    // change one and keep the other.
    Set(table, "textWidth", CreateShortValue(static_cast<std::int16_t>(w)));
    Set(table, "textHeight", CreateShortValue(static_cast<std::int16_t>(h)));
    return table;
  }
  void Draw(ISettingsTable* table, double t = 0.0) {
    auto object = ObjectOf(shaper, table);
    // The stroke is let go at once: the tests look only at what reached the ink or the recorded
    // calls.
    ComPtr<IStroke>(shaper->Render(nullptr, object, t));
  }
  // The mask the ink was last given and where it lay in the frame (drawn
  // without a target, the ink is given the mask's own rectangle at 0, 0: the
  // mask lies at the object's extent).
  struct Taken {
    IntRect rect;
    std::vector<std::uint8_t> values;
    // Reads in frame coordinates with 0 outside, so that masks of different size and place can be
    // compared point by point.
    int At(int x, int y) const {
      if (x < rect.left || y < rect.top || x >= rect.right || y >= rect.bottom) return 0;
      return values[static_cast<std::size_t>(y - rect.top) * rect.Width() + (x - rect.left)];
    }
    // Compares the rectangle as well as the values: the same picture one pixel further on is not
    // equal.
    friend bool operator==(const Taken&, const Taken&) = default;
  };
  // Call it straight after Draw with the same table. The values come from the last render but the
  // place from the table's extent, so another table would put the mask in the wrong spot.
  Taken Take(ISettingsTable* table) {
    ComPtr<IExtent> extent(shaper->GetExtent(ObjectOf(shaper, table), 0.0));
    const IntRect r = capture->rect;
    const IntPoint at{extent->GetRect().left, extent->GetRect().top};
    Taken taken{{r.left + at.x, r.top + at.y, r.right + at.x, r.bottom + at.y}, {}};
    // Row by row from the top, the order in which Taken::At indexes the values.
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) taken.values.push_back(static_cast<std::uint8_t>(capture->At(x, y)));
    return taken;
  }
  // Counts the glyphs rasterised, filled or outlined, and leaves out the "polygon" calls of the
  // box. A glyph whose mask was kept makes no call, so tests clear the kept masks before they
  // count.
  int GlyphMasks() {
    int n = 0;
    for (const MaskCall& call : Masks()) n += call.op == "winding" || call.op == "outline";
    return n;
  }

  ComPtr<CapturingInk> capture{NewComObject<CapturingInk>()};
  ComPtr<IShaper> shaper;
};

TEST_F(TextShaperTest, TypeOnShowsTheCeilingOfItsShareOfTheCharactersOnEachFrame) {
  // Twenty-five different letters, so none can be served by the mask of another.
  const auto story = StoryOf({{"abcdefghijklmnopqrstuvwxy", 12.0}});
  // The ceiling of 25 * (frame + 1) / 10: frame 0 gives 2.5 and shows 3, frame 1 gives exactly 5,
  // frame 2 gives 7.5 and shows 8, and frame 9 shows all 25.
  const int expected[10] = {3, 5, 8, 10, 13, 15, 18, 20, 23, 25};
  CSettingsTablePtr table = Object(story, 300, 60, 10);
  Set(table, "textTypeOn", CreateShortValue(1));
  for (int frame = 0; frame < 10; ++frame) {
    // Every glyph rasterised anew, so that the renderer's calls count them.
    SharedGlyphMasks().Clear();
    // The recorded calls pile up over renders, so each frame starts from an empty list.
    Masks().clear();
    Draw(table, frame * 0.1);
    EXPECT_EQ(GlyphMasks(), expected[frame]) << "frame " << frame;
  }
  // An action of one frame shows everything.
  CSettingsTablePtr still = Object(story, 300, 60);
  Set(still, "textTypeOn", CreateShortValue(1));
  SharedGlyphMasks().Clear();
  Masks().clear();
  Draw(still);
  EXPECT_EQ(GlyphMasks(), 25);
}

TEST_F(TextShaperTest, AGlyphWiderThan1024PixelsIsSkippedAndTheCharactersAfterItAreDrawn) {
  // In this face a W is a little narrower than its size: at 1000 it stays under the limit, at 1500
  // it is over. Both i's are counted, so 3 is the W with the two i's and 2 is the i's alone.
  struct Case {
    double big;
    int drawn;
  } cases[] = {{1000.0, 3}, {1500.0, 2}};
  for (const Case& c : cases) {
    Story story;
    story.SetDefaultStyle(Sans(12.0));
    story.Append("W", Sans(c.big));
    story.Append("\nii", Sans(12.0));
    CSettingsTablePtr table = Object(story.Serialize(), 200, 60);
    // Lines almost without height keep the second one in the box.
    Set(table, "textLineLeading", CreateDoubleValue(0.01));
    SharedGlyphMasks().Clear();
    Masks().clear();
    Draw(table);
    EXPECT_EQ(GlyphMasks(), c.drawn) << c.big;
  }
}

TEST_F(TextShaperTest, OutlineModeGrowsEachGlyphPictureAndTheRectangleByTheTip) {
  SetTip(5);
  const auto story = StoryOf({{"o", 30.0}});
  CSettingsTablePtr table = Object(story, 100, 50);
  // Off whole pixels, so that the rectangle is filled as a polygon.
  Set(table, "path", CreatePointListValue(Points({{160.5, 120.25}, {160.5, 120.25}})));
  Masks().clear();
  Draw(table);
  // One call for the single glyph and one for the box, in that order; the indexes below depend on
  // it.
  ASSERT_EQ(Masks().size(), 2u);
  EXPECT_EQ(Masks()[0].op, "winding");
  EXPECT_EQ(Masks()[1].op, "polygon");
  const IntPoint filled = Masks()[0].size;
  const IntRect plain = Masks()[1].points->GetBounds();

  Set(table, "textOutlineMode", CreateShortValue(1));
  // The kept glyph masks are not cleared here, so the call expected below also shows that the
  // filled mask is not reused for the outline.
  Masks().clear();
  Draw(table);
  ASSERT_EQ(Masks().size(), 2u);
  EXPECT_EQ(Masks()[0].op, "outline");
  EXPECT_EQ(Masks()[0].mode, kOutlineContours);
  // The tip of 5 is added on each side, 10 in each direction.
  EXPECT_EQ(Masks()[0].size, (IntPoint{filled.x + 10, filled.y + 10}));
  const IntRect grown = Masks()[1].points->GetBounds();
  // The rectangle grows by half the tip, rounded down, on each side: 5 / 2 is 2, so 4 in each
  // direction.
  EXPECT_EQ(grown.Width(), plain.Width() + 4);
  EXPECT_EQ(grown.Height(), plain.Height() + 4);
}

TEST_F(TextShaperTest, ADamagedStoryDrawsNothing) {
  std::vector<std::uint8_t> story = StoryOf({{"Hello", 24.0}});
  // The story is cut short by three bytes, so its end is missing while its start is still in
  // order.
  story.erase(story.end() - 3, story.end());
  Draw(Object(story, 200, 80));
  EXPECT_EQ(capture->applied, 0);
  EXPECT_EQ(GlyphMasks(), 0);
}

TEST_F(TextShaperTest, AnActionCarryingADamagedStoryFailsWithAMessage) {
  ScriptedUi ui;
  ScopedUi scoped(&ui);
  std::vector<std::uint8_t> damaged = StoryOf({{"Hello", 24.0}});
  // The length and all other bytes stay as they were, so the refusal rests on this byte alone.
  damaged[4] = 9;  // a later version
  // A damaged story fails under both ids. The sound story under id 2 comes back as not handled,
  // without a message, so the handler only steps in to refuse.
  struct Case {
    std::uint16_t id;
    std::vector<std::uint8_t> story;
    ActionStatus status;
  } cases[] = {{2, damaged, kActionFailed},
               {1, damaged, kActionFailed},
               {2, StoryOf({{"Hello", 24.0}}), kActionNotHandled}};
  for (const Case& c : cases) {
    // Emptied for each case, so that the count below is of this action's messages alone.
    ui.shown.clear();
    CSettingsTablePtr parameters(CreateSettingsTable());
    Set(parameters, "text", CreateBlobValue(c.story));
    ComPtr<IAction> action(CreateAction(c.id, nullptr, 0, parameters));
    EXPECT_EQ(QueryAs<IActionHandler>(shaper.get())->ExecuteAction(action, nullptr, nullptr), c.status) << c.id;
    EXPECT_EQ(ui.shown.size(), c.status == kActionFailed ? 1u : 0u);
  }
}

TEST_F(TextShaperTest, WithoutStretchedCharactersAGlyphKeepsItsWidthUnderTheObjectsScale) {
  UseProgramRenderer();
  const auto story = StoryOf({{"H", 40.0}});
  // The first case must be the unscaled one, as its measured width is the measure for the others:
  // stretched at scale 2 the glyph is twice as wide, unstretched it keeps the natural width.
  struct Case {
    double x_scale;
    std::int16_t stretch;
    double width_factor;
  } cases[] = {{1.0, 1, 1.0}, {2.0, 1, 2.0}, {2.0, 0, 1.0}};
  int natural = 0;
  for (const Case& c : cases) {
    CSettingsTablePtr table = Object(story, 60, 60);
    Set(table, "xScale", CreateDoubleValue(c.x_scale));
    Set(table, "textStretchCharacters", CreateShortValue(c.stretch));
    Draw(table);
    const auto [first, last] = capture->InkColumns();
    // Stops when nothing was drawn; the start values of InkColumns would otherwise give a
    // meaningless width.
    ASSERT_GE(last, first);
    if (natural == 0) natural = last - first + 1;
    EXPECT_NEAR(last - first + 1, natural * c.width_factor, 2.0) << c.x_scale << " " << c.stretch;
  }
}

TEST_F(TextShaperTest, PixelScrollUpStartsBelowTheBoxAndEndsAboveIt) {
  UseProgramRenderer();
  const auto story = StoryOf({{"Scroll", 24.0}});
  CSettingsTablePtr table = Object(story, 200, 80, 10);
  Set(table, "textScroll", CreateShortValue(1));
  Draw(table, 0.0);
  EXPECT_EQ(capture->Total(), 0) << "first frame: moved down by the frame height";
  Draw(table, 0.9);
  EXPECT_EQ(capture->Total(), 0) << "last frame: moved up by the text's height";
  // A frame in between must show ink, or the two empty ones would also pass for a shaper that
  // draws nothing.
  Draw(table, 0.5);
  EXPECT_GT(capture->Total(), 0);
}

TEST_F(TextShaperTest, SteppedScrollUpInAndOutStartsStillAndEndsMinusTheLastLinesBottom) {
  UseProgramRenderer();
  const auto story = StoryOf({{"one\ntwo\nthree", 20.0}});
  // The same story and box without scrolling gives the amount of ink that the first scrolled frame
  // must match.
  CSettingsTablePtr still = Object(story, 200, 120);
  Draw(still);
  const long whole = capture->Total();
  ASSERT_GT(whole, 0);

  CSettingsTablePtr table = Object(story, 200, 120, 10);
  Set(table, "textScroll", CreateShortValue(1));
  Set(table, "textScrollByPixel", CreateShortValue(0));
  Set(table, "textScrollStartOut", CreateShortValue(0));
  Draw(table, 0.0);
  // Equal sums show that no line is cut off or missing at the start; the place of the ink is not
  // compared.
  EXPECT_EQ(capture->Total(), whole);
  Draw(table, 0.9);
  EXPECT_EQ(capture->Total(), 0);
}

// The program's glyph masks against FreeType's own rendering of the same
// outline at the same place.
TEST_F(TextShaperTest, GlyphMasksMatchFreeTypesCoverageWithinOneLevelOnAverage) {
  UseProgramRenderer();
  const double size = 60.0;
  const std::int32_t face_number = Sans(size).face;
  auto font = OutlineFont::Open({face_number, 400, false, size});
  ASSERT_TRUE(font);
  for (const char* letter : {"g", "&", "O"}) {
    CSettingsTablePtr table = Object(StoryOf({{letter, size}}), 100, 90, 0, 150, 100);
    Draw(table);
    ASSERT_TRUE(capture->mask) << letter;
    // Without a target the mask lies at the extent.
    ComPtr<IExtent> extent(shaper->GetExtent(ObjectOf(shaper, table), 0.0));
    // The drawn mask starts at 0, 0, so a point (x, y) inside this area is the same pixel in the
    // capture and in FreeType's bitmap.
    const IntRect area = extent->GetRect();
    ASSERT_EQ(area.Width(), capture->rect.Width());

    // FreeType: the glyph's origin is the box's top-left plus the ascent.
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, font->FilePath().c_str(), font->FaceIndex(), &face), 0);
    // The size is in 64ths of a point, and at 72 dots per inch a point is a pixel: 60 becomes
    // 3840.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size * 64), 72, 72);
    // Hinting would move the outline's points and an embedded bitmap would replace it; either
    // would spoil the comparison with the plain scaled outline.
    ASSERT_EQ(FT_Load_Char(face, static_cast<unsigned char>(letter[0]), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    // The 100 x 90 box centred at (150, 100) has its corner at (100, 55); the baseline lies the
    // ascent below that.
    const double ox = 150 - 50, oy = 100 - 45 + font->Ascent();
    std::vector<unsigned char> pixels(static_cast<std::size_t>(area.Width() * area.Height()));
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(area.Height());
    bitmap.width = static_cast<unsigned>(area.Width());
    bitmap.pitch = area.Width();  // the first row is the top one
    bitmap.buffer = pixels.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    // FreeType's y axis points up from the bitmap's bottom, so the baseline is measured from
    // area.bottom, while x is measured from the left. Both are in 64ths of a pixel.
    FT_Outline_Translate(&face->glyph->outline, static_cast<FT_Pos>(std::lround((ox - area.left) * 64)),
                         static_cast<FT_Pos>(std::lround((area.bottom - oy) * 64)));
    ASSERT_EQ(FT_Outline_Get_Bitmap(library, &face->glyph->outline, &bitmap), 0);
    long ours = 0, theirs = 0, count = 0, apart = 0;
    for (int y = 0; y < area.Height(); ++y)
      for (int x = 0; x < area.Width(); ++x) {
        const int a = capture->At(x, y), b = pixels[static_cast<std::size_t>(y * area.Width() + x)];
        ours += a;
        theirs += b;
        apart += std::abs(a - b);
        ++count;
      }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    // Two blank pictures would agree perfectly, so FreeType's must hold ink.
    ASSERT_GT(theirs, 0) << letter;
    // Differences of opposite sign cancel here, so this checks the total coverage; a glyph in the
    // wrong place could still pass.
    EXPECT_LE(std::fabs(double(ours - theirs) / count), 1.0) << letter << " " << ours << " " << theirs;
    // Placed alike: the pixels differ by little on average, not only in sum.
    EXPECT_LE(double(apart) / count, 1.0) << letter;
  }
}

// The shaper keeps its last layout and the glyphs' masks between renders:
// after each change the render is the one a new shaper makes with no mask
// kept.
TEST_F(TextShaperTest, AKeptLayoutFollowsEachChangeOfTheStoryAndItsSettings) {
  UseProgramRenderer();
  const auto story = StoryOf({{"Kept lines of text that wrap inside the box\nand a second paragraph", 18.0}});
  // Each value is made by a function when its case is reached, not when the table of cases is
  // built.
  struct Case {
    const char* key;
    std::function<ISettingValue*()> value;
  } cases[] = {
      {"text", [] { return CreateBlobValue(StoryOf({{"Another story in its place", 20.0}})); }},
      {"textAlign", [] { return CreateShortValue(2); }},
      {"textWidth", [] { return CreateShortValue(150); }},
      {"textKerning", [] { return CreateDoubleValue(1.5); }},
      {"textLineLeading", [] { return CreateDoubleValue(1.6); }},
      {"textParaSpacing", [] { return CreateDoubleValue(1.0); }},
      {"textJustification", [] { return CreateDoubleValue(1.0); }},
  };
  // The shaper made at the end of one case goes on into the next, so the first draw there must
  // also replace a layout kept from other settings.
  for (const Case& c : cases) {
    CSettingsTablePtr table = Object(story, 200, 100);
    Draw(table);
    const Taken before = Take(table);
    Draw(table);
    EXPECT_EQ(Take(table), before) << c.key << ": drawn again from what was kept";
    Set(table, c.key, c.value());
    Draw(table);
    const Taken kept = Take(table);
    // The change must show in the picture; if it did not, a stale layout would pass the comparison
    // below unnoticed.
    EXPECT_NE(kept, before) << c.key;

    // Both stores have to go: a new shaper has no layout yet, but would still find the glyph masks
    // kept by the old one.
    SharedGlyphMasks().Clear();
    shaper = Kind(CreateTextShaper);
    Draw(table);
    EXPECT_EQ(Take(table), kept) << c.key;
  }
}

// A rectangle on whole pixels limits the text by clearing what lies outside
// it, which is what its polygon mask does.
TEST_F(TextShaperTest, ARectangleOnWholePixelsLimitsTheTextAsItsPolygonMaskWould) {
  UseProgramRenderer();
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
  // At each antialiasing level a polygon on whole pixels has no partly covered pixel: columns 2 to
  // 6 and rows 1 to 4 are 255 and the rest 0. Clearing outside the rectangle therefore gives the
  // same result as its mask.
  for (std::int16_t level = 0; level <= 3; ++level) {
    renderer->SetAntialiasLevel(level);
    ComPtr<IPict> box = renderer->RenderPolygonMask(*Points({{2, 1}, {7, 1}, {7, 5}, {2, 5}}), 10, 8);
    ComPtr<IPictAccess> access;
    box->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out());
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 10; ++x)
        EXPECT_EQ(*access->GetPixelPointer(x, y), x >= 2 && x < 7 && y >= 1 && y < 5 ? 255 : 0) << level;
  }
  renderer->SetAntialiasLevel(3);

  // The text of a small box against the same text in a box holding it all.
  const auto story = StoryOf({{"jumping glyphs over several lines of text", 20.0}});
  struct Case {
    std::int16_t outline;
    int grown;  // half the tip
  } cases[] = {{0, 0}, {1, 2}};
  SetTip(5);
  for (const Case& c : cases) {
    // Narrower than the text's own width: its lines run past the right side.
    CSettingsTablePtr small = Object(story, 100, 40);
    // Around (160, 120) this box covers x 110 to 190 and y 100 to 140. The large one below has the
    // same top-left corner, so its text starts at the same place.
    Set(small, "points", CreatePointListValue(Points({{-50, -20}, {30, -20}, {30, 20}, {-50, 20}})));
    // Both objects get the same text width, so their lines break alike and can be compared pixel
    // by pixel.
    Set(small, "textWidth", CreateShortValue(200));
    CSettingsTablePtr large = Object(story, 100, 40);
    Set(large, "textWidth", CreateShortValue(200));
    Set(large, "points", CreatePointListValue(Points({{-50, -20}, {250, -20}, {250, 100}, {-50, 100}})));
    Set(small, "textOutlineMode", CreateShortValue(c.outline));
    Set(large, "textOutlineMode", CreateShortValue(c.outline));
    Draw(large);
    const Taken all = Take(large);
    Draw(small);
    const Taken limited = Take(small);
    // The small box in frame coordinates, widened by half the tip on each side in outline mode:
    // 108 to 192 and 98 to 142.
    const IntRect box{110 - c.grown, 100 - c.grown, 190 + c.grown, 140 + c.grown};
    long cleared = 0, right = 0;
    for (int y = all.rect.top; y < all.rect.bottom; ++y)
      for (int x = all.rect.left; x < all.rect.right; ++x) {
        const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
        ASSERT_EQ(limited.At(x, y), inside ? all.At(x, y) : 0) << x << " " << y << " outline " << c.outline;
        // Ink of the full text that lies outside the box but within the small mask's own
        // rectangle. Such a pixel had to be cleared; one beyond the mask would be 0 in any case.
        const bool cut = !inside && all.At(x, y) > 0 && x >= limited.rect.left && x < limited.rect.right &&
                         y >= limited.rect.top && y < limited.rect.bottom;
        cleared += cut;
        right += cut && x >= box.right && y >= box.top && y < box.bottom;
      }
    long ink = 0;
    for (std::uint8_t v : limited.values) ink += v;
    // Without this an empty small mask could satisfy the checks wherever the full text has no ink.
    EXPECT_GT(ink, 0);
    if (c.outline) {
      EXPECT_GT(cleared, 0) << "the mask reaches past the rectangle";
      EXPECT_GT(right, 0) << "on the right too " << limited.rect.left << " " << limited.rect.top << " " << limited.rect.right << " " << limited.rect.bottom << " all " << all.rect.left << " " << all.rect.right;
    }
  }
}

// The story set-up from an object's settings.

TEST(TextSetupTest, ANewStoryTakesTheDialogsDefaultsOrTheArialFace) {
  const Profile empty(std::filesystem::path{});
  const StoryDefaults d = ReadStoryDefaults(empty);
  EXPECT_EQ(d.weight, 400);
  EXPECT_FALSE(d.italic);
  EXPECT_EQ(d.size, 24.0);
  EXPECT_EQ(d.face, FindFaceByName("Arial"));

  Profile stored = Profile::Parse("[Dialog Variables]\nStoryFontFace=30000\nStoryWeight=700\nStoryFontSize=36\n");
  const StoryDefaults kept = ReadStoryDefaults(stored);
  // The unknown face falls back alone: the weight and size stored beside it are still taken.
  EXPECT_EQ(kept.face, FindFaceByName("Arial")) << "an unknown stored face";
  EXPECT_EQ(kept.weight, 700);
  EXPECT_EQ(kept.size, 36.0);

  CSettingsTablePtr settings(CreateSettingsTable());
  Set(settings, "textSize", CreateDoubleValue(30.0));
  Set(settings, "textWidth", CreateShortValue(100));
  Set(settings, "textHeight", CreateShortValue(50));
  Set(settings, "textParaSpacing", CreateDoubleValue(0.5));
  Set(settings, "textLineLeading", CreateDoubleValue(2.0));
  TextEngine engine;
  SetTextDefaults(engine, settings, kept);
  const ParagraphStyle style = engine.GetParagraphStyleDefault();
  EXPECT_EQ(style.characters.weight, 700) << "no \"text\": a new story";
  EXPECT_EQ(style.characters.size, 36.0);
  // The spacing is a share of the line: 0.5 * 36 * 2.0 leading gives 36. It follows the stored
  // size, not the "textSize" of 30.
  EXPECT_DOUBLE_EQ(style.paragraph_spacing, 0.5 * 36.0 * 2.0);
  // With a "text" present the object's own settings count: the size becomes 30 and the weight 400,
  // though the stored defaults passed in are unchanged.
  Set(settings, "text", CreateBlobValue(StoryOf({{"x", 12.0}})));
  SetTextDefaults(engine, settings, kept);
  EXPECT_EQ(engine.GetParagraphStyleDefault().characters.weight, 400);
  EXPECT_EQ(engine.GetParagraphStyleDefault().characters.size, 30.0);
}

TEST(TextSetupTest, ScrollingAcrossAddsTenToTheHeightAndSetsTheSecondInset) {
  // An up of -1 means that the key is left out of the settings. Only scrolling that is on and not
  // upward gives one line and the extra inset.
  struct Case {
    std::int16_t scroll, up;
    double height, bottom_inset;
    std::uint16_t mode;
  } cases[] = {{0, 1, 60.0, 0.0, kStoryWrapLines},
               {1, 1, 60.0, 0.0, kStoryWrapLines},
               {0, 0, 60.0, 0.0, kStoryWrapLines},
               {1, 0, 70.0, 10.0, kStoryOneLine},
               // No direction stored: up, as the render's own flags take it.
               {1, -1, 60.0, 0.0, kStoryWrapLines}};
  for (const Case& c : cases) {
    CSettingsTablePtr settings(CreateSettingsTable());
    Set(settings, "textWidth", CreateShortValue(100));
    Set(settings, "textHeight", CreateShortValue(50));
    Set(settings, "textScroll", CreateShortValue(c.scroll));
    if (c.up >= 0) Set(settings, "textScrollUp", CreateShortValue(c.up));
    TextEngine engine;
    SetTextStoryAttributes(engine, settings);
    const StoryAttributes a = engine.GetStoryAttributes();
    // The width of 100 gets 10 on each side. The height of 50 gets 10 at the top, making 60, and
    // 10 more at the bottom only when scrolling across, making 70.
    EXPECT_EQ(a.width, 120.0);
    EXPECT_EQ(a.height, c.height);
    EXPECT_EQ(a.inset_bottom, c.bottom_inset);
    EXPECT_EQ(a.mode, c.mode);
    EXPECT_EQ(a.inset_left, 10.0);
    EXPECT_EQ(a.inset_top, 10.0);
  }
}

// Scroll offsets.

TEST(TextScrollTest, PixelOffsetsRunFromTheStartToTheEndPosition) {
  // The text is 50 high in a frame of 90, and frames count from 1 to 10. Starting out is a full
  // frame height down, 90; ending out is the text's height up, -50; ending in rests the text on
  // the bottom, 90 - 50 = 40.
  struct Case {
    bool start_out, end_out;
    double first, last;
  } cases[] = {{true, true, 90.0, -50.0}, {false, true, 0.0, -50.0}, {true, false, 90.0, 40.0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ComputePixelScrollOffset(50.0, 90.0, 10, 1, c.start_out, c.end_out), c.first);
    EXPECT_DOUBLE_EQ(ComputePixelScrollOffset(50.0, 90.0, 10, 10, c.start_out, c.end_out), c.last);
  }
  // With a single frame there is no way to travel, and the offset is 0 even though both ends are
  // out.
  EXPECT_EQ(ComputePixelScrollOffset(50.0, 90.0, 1, 1, true, true), 0.0);
}

TEST(TextScrollTest, SteppedOffsetsJumpFromStepToStepAndAMeanStepOfZeroStaysAtTheStart) {
  const std::vector<double> lines{0.0, 30.0, 60.0};
  EXPECT_EQ(ComputeStepScrollOffset(90.0, 10, 1, lines, false, true), 0.0);
  // Ending out without starting out, the last frame moves up by the last entry, 60.
  EXPECT_EQ(ComputeStepScrollOffset(90.0, 10, 10, lines, false, true), -60.0);
  EXPECT_EQ(ComputeStepScrollOffset(90.0, 10, 1, lines, true, false), 90.0);
  // Starting out, the entries are taken off the frame height: 90 - 60 = 30.
  EXPECT_EQ(ComputeStepScrollOffset(90.0, 10, 10, lines, true, false), 30.0);
  // Both out: past the last entry by the mean step (20) until the text left.
  EXPECT_EQ(ComputeStepScrollOffset(90.0, 10, 1, lines, true, true), 90.0);
  // The mean step is (60 - 0) / 3 = 20, divided by the number of entries and not of gaps. Six such
  // steps past the last entry make 180, and 90 - 180 = -90.
  EXPECT_EQ(ComputeStepScrollOffset(90.0, 10, 10, lines, true, true), 90.0 - (6 * 20.0 + 60.0));
  // All entries equal: the mean step is 0.
  for (const std::vector<double>& flat : {std::vector<double>{0.0}, std::vector<double>{5.0, 5.0, 5.0}})
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(ComputeStepScrollOffset(90.0, 10, i, flat, true, true), 90.0 - flat[0]);
}

}  // namespace
}  // namespace mosaro::test
