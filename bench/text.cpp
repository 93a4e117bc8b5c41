// The text engine and the text shaper against Pango and cairo on the same
// story: 1,000 characters of words in six paragraphs, in runs of 12 to 36
// pixels of Liberation Sans, 480 pixels wide.
//
// text_layout: formatting the story and going through its layout (our text
// engine's lines and items) against Pango 1.50 laying out the same runs
// (unhinted, absolute pixel sizes) and going through its lines. Checked
// first: the same number of lines, starting at the same characters.
//
// text_render: the text mask of a text object over 100 frames of pixel
// scroll up in a 640 x 480 frame (the shaper's render, through an ink that
// keeps the mask) against cairo 1.16 drawing the Pango layout on an A8
// surface at the same offsets, clipped to the same box. Checked first: the
// same breaks, each line's ink box within 1 pixel on the still text, and the
// total ink of the 100 frames within 2 %.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/interfaces/ink.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/fonts/font_faces.h"
#include "platform/picture/picture.h"
#include "platform/text/text_engine.h"
#include "sprite_text/text_shaper.h"
#include "strokes/brush_stroke_renderer.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"

namespace mosaro {
namespace {

constexpr double kWidth = 480.0;
constexpr std::int32_t kFrameW = 640, kFrameH = 480, kFrames = 100;
constexpr int kBoxW = 480, kBoxH = 440;
// With the integer halves this gives 80 and 20, so the box spans x 80 to 560 and y 20 to 460
// inside the 640 x 480 frame.
constexpr double kBoxLeft = 320 - kBoxW / 2, kBoxTop = 240 - kBoxH / 2;

// A linear congruential step that wraps at 32 bits. The low 8 bits are dropped because they repeat
// with short periods (the lowest one merely alternates), and callers take small remainders of the
// result. The fixed seed in MakeStory makes each run build the same story.
std::uint32_t Next(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// The story: words of 2 to 9 letters, six paragraphs, runs of 15 to 60
// characters at sizes 12 .. 36.
Story MakeStory() {
  static const char* kWords[] = {"text",   "motion", "paint", "frame",   "light",  "shadow", "colour", "ink",
                                 "brush",  "stroke", "layer", "moving",  "still",  "title",  "scroll", "type",
                                 "letter", "word",   "line",  "quietly", "across", "over",   "under",  "in"};
  std::uint32_t state = 47;
  std::string text;
  for (int paragraph = 0; paragraph < 6; ++paragraph) {
    if (paragraph) text += '\n';
    // The paragraph ends aim at 166, 333, 500, 666, 833 and 1000 characters. The loop stops at the
    // first word that reaches or passes its mark, so a paragraph can run over by part of a word.
    const std::size_t end = (paragraph + 1) * 1000 / 6;
    bool first = true;
    while (text.size() < end) {
      if (!first) text += ' ';
      first = false;
      text += kWords[Next(state) % (sizeof kWords / sizeof *kWords)];
    }
  }
  // The last paragraph ends at 1000 or just beyond, so this only cuts, perhaps in the middle of a
  // word, and never pads with null characters.
  text.resize(1000);
  const double sizes[] = {12, 18, 24, 30, 36};
  TextStyle style;
  style.face = FindFaceByName("Liberation Sans");
  Story story;
  story.SetDefaultStyle(style);
  for (std::size_t at = 0; at < text.size();) {
    // The remainder is 0 to 45, which gives 15 to 60. The last run takes what is left and may be
    // shorter. Length and size draw from the same generator, so swapping these two draws would
    // change the story.
    const std::size_t length = std::min<std::size_t>(15 + Next(state) % 46, text.size() - at);
    style.size = sizes[Next(state) % 5];
    story.Append(std::string_view(text).substr(at, length), style);
    at += length;
  }
  return story;
}

// The two vectors run in parallel, one entry per line: the starts are compared with Pango's, the
// items give TextRender the lines' vertical positions.
struct OurLayout {
  std::vector<std::size_t> line_starts;
  std::vector<LayoutItem> lines;
};

OurLayout LayOut(const Story& story) {
  TextEngine engine;
  engine.SetStory(story);
  ParagraphStyle style = engine.GetParagraphStyleDefault();
  // Pango's layout gets no paragraph spacing either; any here would move the later lines away from
  // Pango's.
  style.paragraph_spacing = 0.0;
  engine.SetParagraphStyleDefault(style);
  StoryAttributes frame;
  // The insets of 10 on the left and right take the extra 20 away again, so lines break at 480 as
  // in PangoSide::Make. The top inset also shifts the lines' vertical positions, which is why
  // TextRender subtracts 10 from them.
  frame.width = kWidth + 20.0;
  frame.height = 1000.0;
  frame.inset_left = frame.inset_top = frame.inset_right = 10.0;
  engine.SetStoryAttributes(frame);
  OurLayout out;
  engine.EnumerateLayout([&](const LayoutItem& item) {
    if (item.kind == kItemLine) {
      out.line_starts.push_back(item.text_offset);
      out.lines.push_back(item);
    }
    return true;
  });
  return out;
}

// Pango's layout of the same runs.
struct PangoSide {
  // Members are initialised in this order, and the context needs the map. Each of the three
  // pointers is one owned reference that the destructor drops, so pass the object by reference; a
  // copy would drop them twice.
  PangoFontMap* map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  PangoAttrList* attributes = pango_attr_list_new();
  std::string text;

  explicit PangoSide(const Story& story) : text(story.Text()) {
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinted metrics would round the advances to whole pixels, and enough of these roundings along
    // a line move a break. Turning off rounded glyph positions below serves the same end.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    pango_context_set_round_glyph_positions(context, FALSE);
    cairo_font_options_destroy(options);
    // An attribute without explicit indices covers the whole text, so the family needs no range,
    // unlike the sizes.
    pango_attr_list_insert(attributes, pango_attr_family_new("Liberation Sans"));
    std::size_t at = 0;
    for (const StoryRun& run : story.Runs()) {
      // An absolute size is in device units, 12 pixels becoming 12 * 1024 = 12288. The plain size
      // attribute counts points, and 12 points at 96 dpi would come out as 16 pixels.
      PangoAttribute* size = pango_attr_size_new_absolute(static_cast<int>(run.style.size * PANGO_SCALE));
      // Pango indices are bytes, the end exclusive: runs of 20 and 30 become [0, 20) and [20, 50).
      // The story is plain ASCII, so bytes and characters coincide.
      size->start_index = static_cast<guint>(at);
      size->end_index = static_cast<guint>(at + run.length);
      // The list takes ownership of the attribute, so it must not be destroyed here.
      pango_attr_list_insert(attributes, size);
      at += run.length;
    }
  }
  ~PangoSide() {
    pango_attr_list_unref(attributes);
    g_object_unref(context);
    g_object_unref(map);
  }
  // The caller owns the layout and must unref it. Pango breaks lines only when they are first
  // asked for, so the real work happens in LineStarts or in drawing, not here.
  PangoLayout* Make() const {
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    pango_layout_set_attributes(layout, attributes);
    pango_layout_set_width(layout, static_cast<int>(kWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    return layout;
  }
  // Asking for the lines forces the layout. The list belongs to the layout and is not freed here,
  // so the layout must outlive the loop.
  static std::vector<std::size_t> LineStarts(PangoLayout* layout) {
    std::vector<std::size_t> starts;
    for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next)
      starts.push_back(static_cast<std::size_t>(static_cast<PangoLayoutLine*>(l->data)->start_index));
    return starts;
  }
};

int TextLayout(const Story& story, const PangoSide& pango) {
  const OurLayout ours = LayOut(story);
  PangoLayout* layout = pango.Make();
  const std::vector<std::size_t> theirs = PangoSide::LineStarts(layout);
  g_object_unref(layout);
  if (ours.line_starts != theirs) {
    // Finds the first line that differs. If one side merely has more lines, k stops at the shorter
    // length: starts {0, 40, 81} against {0, 40} give k = 2, reported as 81 against none.
    std::size_t k = 0;
    while (k < ours.line_starts.size() && k < theirs.size() && ours.line_starts[k] == theirs[k]) ++k;
    const auto at = [](const std::vector<std::size_t>& v, std::size_t i) {
      return i < v.size() ? std::to_string(v[i]) : std::string("none");
    };
    bench::ReportMismatch("text_layout", "lines: ours " + std::to_string(ours.line_starts.size()) + ", Pango " +
                                             std::to_string(theirs.size()) + "; line " + std::to_string(k) +
                                             " starts at " + at(ours.line_starts, k) + " against " + at(theirs, k));
    return 1;
  }
  // Adding up the line counts keeps the timed results in use, so the compiler cannot drop the
  // work. The total also yields the return value, 0 as long as some line was found.
  std::size_t sink = 0;
  // Our side builds a new engine on each call and Pango's a new layout; the story, the Pango
  // context and its attributes are made once and reused.
  const bench::PairedSeconds seconds = bench::TimePaired(
      [&] { sink += LayOut(story).line_starts.size(); },
      [&] {
        PangoLayout* made = pango.Make();
        sink += PangoSide::LineStarts(made).size();
        g_object_unref(made);
      });
  bench::ReportRatio("text_layout", seconds, 1, 1, "Pango 1.50 unhinted layout, same runs");
  return sink == 0;
}

// An ink that keeps a copy of each mask's values.
class MaskKeeper final : public CComObject<IInkInstance> {
 public:
  HRESULT Apply(IPict*, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, IPict*,
                std::int32_t, std::int32_t, IPict* mask, std::int32_t, std::int32_t, IPict*, std::int32_t,
                std::int32_t, std::int16_t) override {
    rect = {x, y, x + width, y + height};
    // The rectangle is recorded in either case; with keep off the copy is skipped, so the timed
    // renders do not pay for it.
    if (!keep || !mask) return S_OK;
    // Rows are packed without padding, so value (x, row) sits at row * width + x, the indexing
    // OurMask uses.
    values.assign(static_cast<std::size_t>(width) * height, 0);
    ComPtr<IPictAccess> access;
    mask->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out());
    for (std::int32_t row = 0; row < height; ++row)
      access->ReadRun(values.data() + static_cast<std::size_t>(row) * width, 0, row, width);
    return S_OK;
  }
  HRESULT SetSettings(ISettingsTable*) override { return S_OK; }
  HRESULT Activate() override { return S_OK; }
  HRESULT Deactivate() override { return S_OK; }
  std::int32_t GetInfo(std::int16_t, InkInfo*) override { return 0; }

  bool keep = true;
  IntRect rect;
  std::vector<std::uint8_t> values;
};

struct TextObject {
  ComPtr<test::RecordingMovieDocument> document{NewComObject<test::RecordingMovieDocument>("bench")};
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
  ComPtr<MaskKeeper> ink{NewComObject<MaskKeeper>()};
  ComPtr<IShaper> shaper;
  CSettingsTablePtr record{CreateSettingsTable()};
  ComPtr<test::RecordingObjectInstance> object{NewComObject<test::RecordingObjectInstance>()};

  TextObject(const Story& story, bool scroll) {
    document->engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>(kFrameW, kFrameH, kFrames, 0.1));
    document->host = host.get();
    host->current_ink = ComPtr<IInkInstance>::Share(ink.get());
    ComPtr<IUnknown> made(CreateTextShaper());
    shaper = QueryAs<IShaper>(made.get());
    QueryAs<IShaperEdit>(shaper.get())->SetHost(document, 1);
    // The settings span the whole movie: endTime is the start of the last frame, 99 * 0.1 = 9.9
    // seconds, not the movie's end at 10.0.
    auto set = [&](const char* key, ISettingValue* value) { record->SetValueAndRelease(key, value, nullptr); };
    set("timeMode", CreateShortValue(1));
    set("startTime", CreateDoubleValue(0.0));
    set("endTime", CreateDoubleValue((kFrames - 1) * 0.1));
    // The corners are relative to the centre, plus or minus 240 by 220; around the path point
    // (320, 240) they give the same box that CairoMask clips to.
    CPointListPtr corners(CreatePointList());
    for (RealPoint p : {RealPoint{-kBoxW / 2.0, -kBoxH / 2.0}, RealPoint{kBoxW / 2.0, -kBoxH / 2.0},
                        RealPoint{kBoxW / 2.0, kBoxH / 2.0}, RealPoint{-kBoxW / 2.0, kBoxH / 2.0}})
      corners->Append(p, 0.0, 0.0);
    set("points", CreatePointListValue(corners));
    CPointListPtr path(CreatePointList());
    // Both path points are the same, so the box stands still and only the text inside it scrolls.
    path->Append({320.0, 240.0}, 0.0, 0.0);
    path->Append({320.0, 240.0}, 0.0, 0.0);
    set("path", CreatePointListValue(path));
    set("text", CreateBlobValue(story.Serialize()));
    set("textWidth", CreateShortValue(kBoxW));
    set("textHeight", CreateShortValue(kBoxH));
    set("textParaSpacing", CreateDoubleValue(0.0));
    set("textJustification", CreateDoubleValue(0.0));
    set("textScroll", CreateShortValue(scroll ? 1 : 0));
    object->Init(record, 1, shaper, nullptr);
  }
  // Turns the frame number into a time at 0.1 seconds a frame. The returned stroke is released at
  // once, since the result is read from the ink.
  void Render(int frame) { ComPtr<IStroke>(shaper->Render(nullptr, object, frame * 0.1)); }
};

// Cairo's A8 mask of the layout with its top-left at (x, y), clipped to the box.
std::vector<std::uint8_t> CairoMask(cairo_surface_t* surface, PangoLayout* layout, double y_offset) {
  cairo_t* cr = cairo_create(surface);
  // The surface is reused for each frame, so the old ink must go first. This precedes the clip so
  // that the whole surface is erased, not just the box.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_rectangle(cr, kBoxLeft, kBoxTop, kBoxW, kBoxH);
  cairo_clip(cr);
  // The current point is the layout's top-left corner, and y grows downwards: an offset of -100
  // puts the top at 20 - 100 = -80, and the clip hides what lies above the box.
  cairo_move_to(cr, kBoxLeft, kBoxTop + y_offset);
  pango_cairo_show_layout(cr, layout);
  cairo_destroy(cr);
  // Cairo requires a flush before the pixels are read directly.
  cairo_surface_flush(surface);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kFrameW) * kFrameH);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Cairo may pad its rows, so the source advances by the stride while the copy is packed at 640
  // values a row.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kFrameH; ++y) std::copy_n(data + y * stride, kFrameW, out.data() + y * kFrameW);
  return out;
}

// Ours in frame coordinates (the mask covers the extent within the frame).
std::vector<std::uint8_t> OurMask(const MaskKeeper& ink) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kFrameW) * kFrameH, 0);
  const int w = ink.rect.Width(), h = ink.rect.Height();
  const int left = static_cast<int>(kBoxLeft), top = static_cast<int>(kBoxTop);
  // Mask value (3, 2) lands at column 83 of row 22, index 22 * 640 + 83 = 14163. An ink that has
  // kept nothing gives a blank frame.
  for (int y = 0; y < h && !ink.values.empty(); ++y)
    for (int x = 0; x < w; ++x)
      if (top + y < kFrameH && left + x < kFrameW)
        out[static_cast<std::size_t>(top + y) * kFrameW + left + x] = ink.values[static_cast<std::size_t>(y) * w + x];
  return out;
}

// The edges are inclusive. The starting values mean no ink: any pixel replaces them, two blank
// boxes compare as equal, and a blank one against an inked one differs by far more than 1.
struct InkBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
// Looks at rows y0 up to but not including y1, cut to the frame. Values of 64 or less are ignored,
// so faint antialiased edges do not stretch the box.
InkBox BoxIn(const std::vector<std::uint8_t>& mask, int y0, int y1) {
  InkBox b;
  for (int y = std::max(0, y0); y < std::min(kFrameH, y1); ++y)
    for (int x = 0; x < kFrameW; ++x)
      if (mask[static_cast<std::size_t>(y) * kFrameW + x] > 64)
        b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
  return b;
}

int TextRender(const Story& story, const PangoSide& pango) {
  PangoLayout* layout = pango.Make();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kFrameW, kFrameH);
  // The offsets of the pixel scroll up, both ends out, as the shaper takes them.
  const OurLayout lines = LayOut(story);
  // The bottom of the last line less the top inset is the height of the text. The story must have
  // at least one line.
  const double measured = lines.lines.back().bottom - 10.0;
  std::vector<double> offsets;
  // Steps count from 1 but are stored from 0, so frame 0 uses the offset of step 1. Truncation
  // goes towards zero: -12.7 becomes -12, where floor would give -13.
  for (int i = 1; i <= kFrames; ++i)
    offsets.push_back(std::trunc(ComputePixelScrollOffset(measured, kBoxH + 10.0, kFrames, i, true, true)));

  // The still text: each line's ink box.
  TextObject still(story, false);
  still.Render(0);
  const std::vector<std::uint8_t> ours_still = OurMask(*still.ink);
  const std::vector<std::uint8_t> theirs_still = CairoMask(surface, layout, 0.0);
  for (const LayoutItem& line : lines.lines) {
    // Takes the layout's inset off and adds the box's top: a line from 10 to 24 covers frame rows
    // 20 to 33.
    const int y0 = static_cast<int>(kBoxTop + line.top - 10.0), y1 = static_cast<int>(kBoxTop + line.bottom - 10.0);
    // Lines that reach below 460 are cut by the box, so the comparison ends at the first of them.
    if (y1 > kBoxTop + kBoxH) break;
    const InkBox a = BoxIn(ours_still, y0, y1), b = BoxIn(theirs_still, y0, y1);
    if (std::abs(a.left - b.left) > 1 || std::abs(a.right - b.right) > 1 || std::abs(a.top - b.top) > 1 ||
        std::abs(a.bottom - b.bottom) > 1) {
      bench::ReportMismatch("text_render", "a line's ink box differs by more than 1 pixel at y " + std::to_string(y0));
      return 1;
    }
  }
  TextObject scrolling(story, true);
  // A full box adds up to 480 * 440 * 255 = 53,856,000 a frame, so 100 frames can exceed 32 bits;
  // the totals count on a 64-bit long.
  long ours_ink = 0, theirs_ink = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    scrolling.Render(frame);
    long a = 0, b = 0;
    for (std::uint8_t v : OurMask(*scrolling.ink)) a += v;
    for (std::uint8_t v : CairoMask(surface, layout, offsets[static_cast<std::size_t>(frame)])) b += v;
    ours_ink += a;
    theirs_ink += b;
  }
  // The zero test comes first to keep the division valid, and it also rejects a reference that
  // drew nothing. Totals of 1,030,000 against 1,000,000 differ by 3 % and fail.
  if (theirs_ink == 0 || std::fabs(double(ours_ink - theirs_ink) / theirs_ink) > 0.02) {
    bench::ReportMismatch("text_render", "total ink " + std::to_string(ours_ink) + " against " + std::to_string(theirs_ink));
    return 1;
  }
  // The checks are over, so the masks need no longer be kept; this must stay ahead of the timing.
  scrolling.ink->keep = false;
  bench::PairedOptions options;
  options.min_rounds = 5;
  const bench::PairedSeconds seconds = bench::TimePaired(
      [&] {
        for (int frame = 0; frame < kFrames; ++frame) scrolling.Render(frame);
      },
      [&] {
        for (int frame = 0; frame < kFrames; ++frame) CairoMask(surface, layout, offsets[static_cast<std::size_t>(frame)]);
      },
      options);
  bench::ReportRatio("text_render", seconds, 1, 1, "cairo 1.16 A8 showing the Pango layout");
  cairo_surface_destroy(surface);
  g_object_unref(layout);
  return 0;
}

}  // namespace
}  // namespace mosaro

// The story and the Pango side are built once and shared by both benchmarks. The second runs even
// if the first reports a mismatch, and any failure makes the exit status 1.
int main() {
  mosaro::InstallBrushStrokeRenderer([] { return std::int16_t{1}; });
  const mosaro::Story story = mosaro::MakeStory();
  const mosaro::PangoSide pango(story);
  int failures = mosaro::TextLayout(story, pango);
  failures += mosaro::TextRender(story, pango);
  return failures ? 1 : 0;
}
