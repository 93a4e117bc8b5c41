/*
 * Gives paintbrush tests a small world in which strokes really get painted and recorded. The tool
 * or shaper under test reaches the ink and the renderer through the recording document, host and
 * factory; the ink changes pixels and notes where, the renderer wrapper notes its stamping, and
 * the host stores actions without running them. The clock, brush source, renderer factory and
 * stamp log are process-wide, so the fixture sets them up on construction and only one may be
 * alive at a time.
 */
#pragma once
// The paintbrush's tests: a document on a grey frame with an ink that
// darkens what the mask covers (from the source picture when one is given),
// the program's renderer, a renderer that records the stamping, a view of
// the document and a host that keeps the actions it is asked to execute.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/com_object.h"
#include "core/interfaces/action.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/shaper.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/picture/picture.h"
#include "shapers/brush_tip_picture.h"
#include "shapers/tests/shaper_fixture.h"
#include "strokes/brush_stroke_renderer.h"
#include "strokes/paintbrush_editor.h"
#include "strokes/paintbrush_shaper.h"
#include "strokes/stamp_cache.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_time_edit.h"
#include "tests/support/recording_view_site.h"

namespace mosaro::test {

// Pixels become darker by half the mask's value, starting from the source
// (the frame before the stroke) when given; it also answers IStroke.
class DarkeningInk final : public CComObject<IInkInstance, IStroke> {
 public:
  HRESULT Apply(IPict* target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, IPict* source,
                std::int32_t sx, std::int32_t sy, IPict* mask, std::int32_t mx, std::int32_t my, IPict*, std::int32_t,
                std::int32_t, std::int16_t) override {
    // Counted before the failure check, so a failing call is included here but adds no rectangle.
    ++applied;
    if (fail) return E_FAIL;
    // Where in the frame: the source's place when painting from one.
    const std::int32_t fx = source ? sx : x, fy = source ? sy : y;
    rects.push_back({fx, fy, fx + width, fy + height});
    // Holding a reference lets a test read the painted pixels after the stroke has let go of the
    // picture.
    last_target = ComPtr<IPict>::Share(target);
    ComPtr<IPictAccess> out, in, m;
    if (Failed(target->OpenAccess(kPictKindColor, kPictAccessWrite, out.Out()))) return E_FAIL;
    if (source && Failed(source->OpenAccess(kPictKindColor, kPictAccessRead, in.Out()))) return E_FAIL;
    if (Failed(mask->OpenAccess(kPictKindMatte, kPictAccessRead, m.Out()))) return E_FAIL;
    for (std::int32_t j = 0; j < height; ++j)
      for (std::int32_t i = 0; i < width; ++i) {
        // Only the target's bounds are checked here; the caller must pass a mask and source that
        // hold the remaining pixels.
        if (x + i < 0 || y + j < 0 || x + i >= target->GetWidth() || y + j >= target->GetHeight()) continue;
        // Read from the source when there is one, so painting a place again starts from the
        // undarkened pixel. Without a source the target's own pixel is darkened further.
        std::uint8_t p[4];
        (in ? in : out)->ReadRun(p, (in ? sx : x) + i, (in ? sy : y) + j, 1);
        const std::uint8_t cover = *m->GetPixelPointer(mx + i, my + j);
        // The divisor is twice 255: full cover takes 200 to 200 - 200 * 255 / 510 = 100, and cover
        // 128 takes it to 150. The fourth byte is written back as it was read.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] - p[c] * cover / 510);
        out->WriteRun(p, x + i, y + j, 1);
      }
    return S_OK;
  }
  HRESULT SetSettings(ISettingsTable* table) override {
    // A null table leaves the previous one in place. The table is held by reference, not copied.
    if (table) last_settings = ComPtr<ISettingsTable>::Share(table);
    return S_OK;
  }
  HRESULT Activate() override { return S_OK; }
  HRESULT Deactivate() override { return S_OK; }
  std::int32_t GetInfo(std::int16_t, InkInfo*) override { return 0; }
  HRESULT Step(IntRect*) override { return S_FALSE; }
  // Lets a test compare the number of finished paintings with applied.
  void Finish(IntRect*) override { ++finished; }
  void Flush(IUnknown*) override {}
  std::int32_t GetResult() override { return 0; }

  int applied = 0;
  int finished = 0;
  // While set, Apply returns E_FAIL before it touches a pixel.
  bool fail = false;
  // The painted rectangles in frame pixels and the last target.
  std::vector<IntRect> rects;
  ComPtr<IPict> last_target;
  ComPtr<ISettingsTable> last_settings;
};

// What StampSegment was asked, over the program's renderer.
struct StampCall {
  // The order here is not that of StampSegment's parameters, which puts kind after first and
  // count. The recorder fills the struct by position, so a changed order would still compile and
  // mix up the numbers.
  std::int32_t kind, first, count;
  double start, end;
  IntRect clip;
};
inline std::vector<StampCall>& StampCalls() {
  // Being in an inline function, this is one list for the whole test program. It outlives each
  // fixture, whose constructor empties it.
  static std::vector<StampCall> calls;
  return calls;
}
// Passes its work on to a real renderer, so pixels come out as in the program. The log lies
// outside the object because the factory makes recorders that a test has no pointer to.
class StampRecorder final : public CComObject<IBrushStrokeRenderer> {
 public:
  static CBrushStrokeRendererPtr Make() { return CBrushStrokeRendererPtr(NewComObject<StampRecorder>()); }
  ComPtr<IPict> RenderPolygonMask(const IPointList& p, std::int32_t w, std::int32_t h) override {
    return real->RenderPolygonMask(p, w, h);
  }
  ComPtr<IPict> RenderSplineMask(const IPointList& p, std::int32_t w, std::int32_t h) override {
    return real->RenderSplineMask(p, w, h);
  }
  ComPtr<IPict> RenderWindingMask(const IPointList& p, std::int32_t w, std::int32_t h) override {
    return real->RenderWindingMask(p, w, h);
  }
  void StampAlongPath(IPict* t, const IntRect& c, const IPointList& p, IBrushTip* tip) override {
    real->StampAlongPath(t, c, p, tip);
  }
  void StampSegment(IPict* target, const IntRect& clip, const IPointList& points, bool intensity, bool size,
                    IBrushTip* tip, std::int32_t first, std::int32_t count, std::int32_t kind, double start,
                    double end) override {
    // Logged before the call goes on, so it is kept even if the renderer throws. The intensity and
    // size flags are not recorded.
    StampCalls().push_back({kind, first, count, start, end, clip});
    real->StampSegment(target, clip, points, intensity, size, tip, first, count, kind, start, end);
  }
  ComPtr<IPict> RenderSplineOutline(const IPointList& p, IntPoint s, IBrushTip* tip, std::int32_t m) override {
    return real->RenderSplineOutline(p, s, tip, m);
  }
  ComPtr<IPict> CreateMaskPicture(IntPoint size) override { return real->CreateMaskPicture(size); }
  void RenderPath(IPict* t, const IPointList& p, IBrushTip* tip, std::int32_t w, std::int32_t h, bool c) override {
    real->RenderPath(t, p, tip, w, h, c);
  }
  void RenderContoursToPicture(IPict* t, const IPointList& p, std::int32_t w, std::int32_t h) override {
    real->RenderContoursToPicture(t, p, w, h);
  }
  void RenderPolygonToPicture(IPict* t, const IPointList& p, std::int32_t w, std::int32_t h) override {
    real->RenderPolygonToPicture(t, p, w, h);
  }
  ComPtr<IPict> RenderPerspectiveImage(IPict* s, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                       bool plain, RealPoint& o, std::int32_t f, RealPoint sc, double a, double b,
                                       double c, RealPoint off, RealPoint fs) override {
    return real->RenderPerspectiveImage(s, x, y, w, h, plain, o, f, sc, a, b, c, off, fs);
  }
  ComPtr<IPict> RenderSelectionPolygon(const IPointList& p, std::int32_t w, std::int32_t h) override {
    return real->RenderSelectionPolygon(p, w, h);
  }
  void SetAntialiasLevel(std::int16_t level) override { real->SetAntialiasLevel(level); }
  std::int16_t GetAntialiasLevel() override { return real->GetAntialiasLevel(); }

  CBrushStrokeRendererPtr real = NewBrushStrokeRenderer();
};

// A 64 x 48 frame of grey 200, the current brush a size x size square, the
// program's renderer recording its stamping.
class PaintbrushTest : public ::testing::Test {
 protected:
  PaintbrushTest() {
    StampCalls().clear();
    // Drops the path prepared for an earlier stroke, so this test does not start with it.
    ReleasePreparedStrokePath();
    SetStampCacheMaker(&StrokesStampCacheMaker());
    // The factory in force before is kept, and the destructor puts it back.
    previous_ = SetBrushStrokeRendererFactory(&StampRecorder::Make);
    // A 64 x 48 layer of 11 frames, 0.1 seconds each, the same size as the frame made below.
    engine->image_layer.Reset(NewComObject<RecordingAviLayer>(64, 48, 11, 0.1));
    engine->time_edit = time_edit.get();
    // Gives the same picture for any time. The caller gets its own clone, so painting on it does
    // not reach frame; frame is looked up at the call, which is why it may be created further
    // down.
    time_edit->frame_at = [this](double) {
      IPict* copy = nullptr;
      frame->Clone(&copy);
      return copy;
    };
    document->engine = ComPtr<RecordingEditEngine>::Share(engine.get());
    document->host = host.get();
    host->current_ink = ComPtr<IInkInstance>::Share(ink.get());
    host->settings.Reset(CreateSettingsTable());
    // The action is kept and reported as done but not carried out, so the document and the active
    // object stay as they were.
    host->execute = [this](IAction* action) {
      actions.push_back(ComPtr<IAction>::Share(action));
      return kActionDone;
    };
    SetSquareTip(1);
    // Defaults for a plain stroke: sampling by event, a distance of 4 pixels, an interval of 20 ms
    // and no pressure remapping. Tests change single values before the press.
    Environment("paintSampleType", CreateShortValue(0));
    Environment("paintSampleDistance", CreateShortValue(4));
    Environment("paintSampleTime", CreateShortValue(20));
    Environment("paintPressureVariance", CreateShortValue(0));
    Environment("paintPressureSensitivity", CreateShortValue(100));
    Environment("paintContinuousStroke", CreateShortValue(1));
    Environment("paintOverTime", CreateShortValue(1));
    // Reads the member at each call, so adding to clock is all a test needs to let time pass.
    SetPaintbrushClock([this] { return clock; });
    // EXPECT because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(CreatePicture(kPictKindColor, 64, 48, frame.Out()), S_OK);
    Fill(frame.get(), 200);
  }
  ~PaintbrushTest() override {
    // The installed clock captures this fixture, so it must go before the fixture does.
    SetPaintbrushClock(nullptr);
    SetBrushStrokeRendererFactory(previous_);
    SetCurrentBrushSource(nullptr);
    ReleasePreparedStrokePath();
  }

  static void Fill(IPict* picture, std::uint8_t grey) {
    ComPtr<IPictAccess> access;
    picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
    access->FillRect(0, 0, picture->GetWidth(), picture->GetHeight(), grey, grey, grey, 255);
  }
  // One channel is enough: Fill writes equal channels and the ink darkens all three alike.
  static std::uint8_t Grey(IPict* picture, std::int32_t x, std::int32_t y) {
    ComPtr<IPictAccess> access;
    picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out());
    std::uint8_t p[4];
    access->ReadRun(p, x, y, 1);
    return p[0];
  }
  static void SetSquareTip(std::int16_t size) {
    // The size is captured by value because the source is called long after this function returns.
    // The tip picture is invalidated afterwards, so that one made for the old size is not used
    // again.
    SetCurrentBrushSource([size] { return BrushTipShape{kBrushTipRectangle, size, size, nullptr}; });
    InvalidateBrushTipPicture(nullptr);
  }
  // Takes over the value's reference, so callers pass a newly created value and do not release it.
  void Environment(const char* key, ISettingValue* value) { host->settings->SetValueAndRelease(key, value, nullptr); }

  // A paintbrush shaper on the document.
  ComPtr<IShaper> Shaper() {
    ComPtr<IUnknown> made(CreatePaintbrushShaper());
    ComPtr<IShaper> shaper = QueryAs<IShaper>(made.get());
    // The host is set before the shaper is handed out, so it can reach the document's engine and
    // ink when it renders.
    QueryAs<IShaperEdit>(shaper.get())->SetHost(document, 1);
    return shaper;
  }
  // An object of the stroke placed at centre, in frame mode at time 0 or in
  // time mode over start..end.
  static CSettingsTablePtr StrokeRecord(IPointList* stroke, RealPoint centre, bool time_mode = false,
                                        double start = 0.0, double end = 1.0) {
    // The stroke's points are relative to centre: a sample at (-20, 0) with centre (30, 20)
    // appears at (10, 20) in the frame. The path holds the centre twice, as in a record made by
    // the editor, so the object stays in place.
    CSettingsTablePtr table = time_mode ? TimeModeTable(start, end) : FrameModeTable(0.0);
    Set(table, "stroke", CreatePointListValue(stroke));
    Set(table, "path", CreatePointListValue(Points({centre, centre})));
    Set(table, "paintContinuousStroke", CreateShortValue(1));
    Set(table, "paintOverTime", CreateShortValue(1));
    Set(table, "paintFullTrailLength", CreateDoubleValue(1.0));
    return table;
  }
  // Samples i = 0..n-1 along a row, 10 ms apart.
  static CPointListPtr Row(std::int32_t n, double x0, double dx, double pressure = 1.0) {
    CPointListPtr list(CreatePointList());
    // Row(3, 5, 2) gives x = 5, 7 and 9 at 0, 10 and 20 ms, with y at 0.
    for (std::int32_t i = 0; i < n; ++i) list->Append({x0 + i * dx, 0.0}, 10.0 * i, pressure);
    return list;
  }

  // The constructor links these doubles partly by plain pointers, so they are held here for the
  // whole test.
  ComPtr<RecordingEditEngine> engine{NewComObject<RecordingEditEngine>()};
  ComPtr<RecordingTimeEdit> time_edit{NewComObject<RecordingTimeEdit>()};
  ComPtr<RecordingMovieDocument> document{NewComObject<RecordingMovieDocument>("movie")};
  ComPtr<RecordingAppHost> host{NewComObject<RecordingAppHost>()};
  ComPtr<DarkeningInk> ink{NewComObject<DarkeningInk>()};
  ComPtr<IPict> frame;
  std::vector<ComPtr<IAction>> actions;
  // In milliseconds; it moves only when a test adds to it.
  std::uint32_t clock = 1000;

 private:
  BrushStrokeRendererFactory previous_ = nullptr;
};

}  // namespace mosaro::test
