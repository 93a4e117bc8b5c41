#pragma once
// The shapes' tests: a host document on a frame of a given size with a
// recording ink, a mask-renderer double that records what it was asked to
// draw, objects of a kind from a record, and a square brush tip.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/ink.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/picture/picture.h"
#include "shapers/brush_tip_picture.h"
#include "shapers/tests/shaper_fixture.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_time_edit.h"

namespace mosaro::test {

// What the renderer double was asked: the operation, the points, the mask
// size and the outline mode.
struct MaskCall {
  std::string op;
  CPointListPtr points;
  IntPoint size;
  std::int32_t mode = -1;
};

// Answers every mask with an all-covered picture of the asked size.
class RecordingRenderer final : public CComObject<IBrushStrokeRenderer> {
 public:
  static std::vector<MaskCall>& Calls() {
    static std::vector<MaskCall> calls;
    return calls;
  }
  static CBrushStrokeRendererPtr Make() { return CBrushStrokeRendererPtr(NewComObject<RecordingRenderer>()); }

  ComPtr<IPict> RenderPolygonMask(const IPointList& path, std::int32_t width, std::int32_t height) override {
    return Note("polygon", path, {width, height}, -1);
  }
  ComPtr<IPict> RenderSplineMask(const IPointList& contours, std::int32_t width, std::int32_t height) override {
    return Note("spline", contours, {width, height}, -1);
  }
  ComPtr<IPict> RenderWindingMask(const IPointList& contours, std::int32_t width, std::int32_t height) override {
    return Note("winding", contours, {width, height}, -1);
  }
  void StampAlongPath(IPict*, const IntRect&, const IPointList& points, IBrushTip*) override {
    Note("stamp", points, {}, -1);
  }
  void StampSegment(IPict*, const IntRect&, const IPointList&, bool, bool, IBrushTip*, std::int32_t, std::int32_t,
                    std::int32_t, double, double) override {}
  ComPtr<IPict> RenderSplineOutline(const IPointList& points, IntPoint size, IBrushTip*, std::int32_t mode) override {
    return Note("outline", points, size, mode);
  }
  ComPtr<IPict> CreateMaskPicture(IntPoint size) override { return Picture(size); }
  void RenderPath(IPict*, const IPointList&, IBrushTip*, std::int32_t, std::int32_t, bool) override {}
  void RenderContoursToPicture(IPict*, const IPointList&, std::int32_t, std::int32_t) override {}
  void RenderPolygonToPicture(IPict*, const IPointList&, std::int32_t, std::int32_t) override {}
  ComPtr<IPict> RenderPerspectiveImage(IPict*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, bool,
                                       RealPoint&, std::int32_t, RealPoint, double, double, double, RealPoint,
                                       RealPoint) override {
    return nullptr;
  }
  ComPtr<IPict> RenderSelectionPolygon(const IPointList& points, std::int32_t width, std::int32_t height) override {
    return Note("selection polygon", points, {width, height}, -1);
  }
  void SetAntialiasLevel(std::int16_t) override {}
  std::int16_t GetAntialiasLevel() override { return 0; }

 private:
  static ComPtr<IPict> Picture(IntPoint size) {
    ComPtr<IPict> picture;
    if (size.x <= 0 || size.y <= 0 || Failed(CreatePicture(kPictKindMatte, size.x, size.y, picture.Out())))
      return nullptr;
    return picture;
  }
  ComPtr<IPict> Note(const char* op, const IPointList& points, IntPoint size, std::int32_t mode) {
    Calls().push_back({op, points.CopyRange(0, -1), size, mode});
    return Picture(size);
  }
};

// What the ink was given at each application.
struct InkCall {
  ComPtr<IPict> target;
  IntRect rect;
  IntPoint mask_size;
  IntPoint mask_at;
  IPict* mask_frame;
  IntPoint frame_at;
  bool had_settings;
  double time;
};

class RecordingInk final : public CComObject<IInkInstance> {
 public:
  HRESULT Apply(IPict* target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, IPict*,
                std::int32_t, std::int32_t, IPict* mask, std::int32_t mask_x, std::int32_t mask_y, IPict* mask_frame,
                std::int32_t frame_x, std::int32_t frame_y, std::int16_t) override {
    ISettingValue* time = settings ? settings->Lookup("time") : nullptr;
    calls.push_back({ComPtr<IPict>::Share(target), {x, y, x + width, y + height},
                     mask ? IntPoint(mask->GetWidth(), mask->GetHeight()) : IntPoint(), {mask_x, mask_y}, mask_frame,
                     {frame_x, frame_y},
                     settings != nullptr, time ? time->GetDouble() : -1.0});
    return S_OK;
  }
  HRESULT SetSettings(ISettingsTable* table) override {
    settings = ComPtr<ISettingsTable>::Share(table);
    return S_OK;
  }
  HRESULT Activate() override { return S_OK; }
  HRESULT Deactivate() override { return S_OK; }
  std::int32_t GetInfo(std::int16_t, InkInfo*) override { return 0; }

  ComPtr<ISettingsTable> settings;
  std::vector<InkCall> calls;
};

// An engine whose mask can be switched on; its frame is the given picture.
class MaskedEngine final : public RecordingEditEngine {
 public:
  IAviLayer* GetMaskLayer() override { return mask_layer.get(); }
  std::int16_t GetMaskOn() override { return mask_on; }
  std::int16_t mask_on = 0;
  ComPtr<RecordingAviLayer> mask_layer{NewComObject<RecordingAviLayer>()};
  ComPtr<RecordingTimeEdit> mask_reader{NewComObject<RecordingTimeEdit>()};
};

// A shape of a kind hosted by a document on a width x height frame, drawing
// with the recording renderer (or the program's, when the test installs it).
class ShapeTest : public ::testing::Test {
 public:
  // The current brush: a size x size square.
  static void SetTip(std::int16_t size) {
    SetCurrentBrushSource([size] { return BrushTipShape{kBrushTipRectangle, size, size, nullptr}; });
  }

 protected:
  explicit ShapeTest(std::int32_t width = 320, std::int32_t height = 240) {
    RecordingRenderer::Calls().clear();
    previous_ = SetBrushStrokeRendererFactory(&RecordingRenderer::Make);
    engine->image_layer.Reset(NewComObject<RecordingAviLayer>(width, height, 10, 0.1));
    engine->mask_layer->frame_reader = engine->mask_reader.get();
    document->engine = ComPtr<RecordingEditEngine>::Share(engine.get());
    document->host = host.get();
    host->current_ink = ComPtr<IInkInstance>::Share(ink.get());
    SetTip(1);
  }
  ~ShapeTest() override {
    SetBrushStrokeRendererFactory(previous_);
    SetCurrentBrushSource(nullptr);
  }

  // A new shaper of the kind (a factory of the kind table) on the document.
  ComPtr<IShaper> Kind(IUnknown* (*factory)()) {
    ComPtr<IUnknown> made(factory());
    ComPtr<IShaper> shaper = QueryAs<IShaper>(made.get());
    QueryAs<IShaperEdit>(shaper.get())->SetHost(document, 1);
    return shaper;
  }
  // A frame-mode record at time 0 of the points placed at the centre.
  static CSettingsTablePtr Record(std::initializer_list<RealPoint> points, RealPoint centre = {0, 0}) {
    CSettingsTablePtr table = FrameModeTable(0.0);
    Set(table, "points", CreatePointListValue(Points(points)));
    Set(table, "path", CreatePointListValue(Points({centre, centre})));
    return table;
  }
  static std::vector<MaskCall>& Masks() { return RecordingRenderer::Calls(); }

  ComPtr<MaskedEngine> engine{NewComObject<MaskedEngine>()};
  ComPtr<RecordingMovieDocument> document{NewComObject<RecordingMovieDocument>("movie")};
  ComPtr<RecordingAppHost> host{NewComObject<RecordingAppHost>()};
  ComPtr<RecordingInk> ink{NewComObject<RecordingInk>()};

 private:
  BrushStrokeRendererFactory previous_ = nullptr;
};

// The samples of a list.
inline std::vector<RealPoint> SamplesOf(const IPointList& list) {
  std::vector<RealPoint> out;
  for (std::int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.GetPoint(i));
  return out;
}

}  // namespace mosaro::test
