#pragma once
// The airbrush's and the splatter's tests: the paintbrush's document, ink
// and clock, an airbrush tip of a flat round profile (every level 32
// inside the disc) and the airbrush's and the splatter's environment.

#include "strokes/airbrush_shaper.h"
#include "strokes/splatter_shaper.h"
#include "strokes/tests/paintbrush_fixture.h"
#include "strokes/tests/stroke_fixtures.h"

namespace mosaro::test {

class AirbrushTest : public PaintbrushTest {
 protected:
  AirbrushTest() {
    SetAirbrushTip(3);
    for (const char* prefix : {"airBrush", "splatter"}) {
      const std::string p = prefix;
      Environment((p + "SampleType").c_str(), CreateShortValue(2));
      Environment((p + "SampleDistance").c_str(), CreateShortValue(10));
      Environment((p + "SampleTime").c_str(), CreateShortValue(20));
      Environment((p + "PressureVariance").c_str(), CreateShortValue(0));
      Environment((p + "PressureSensitivity").c_str(), CreateShortValue(100));
      Environment((p + "ContinuousStroke").c_str(), CreateShortValue(0));
      Environment((p + "OverTime").c_str(), CreateShortValue(1));
    }
    Environment("splatterBrushSize", CreateShortValue(10));
    Environment("splatterBrushStyle", CreateShortValue(1));
  }
  ~AirbrushTest() override { SetCurrentAirbrushSource(nullptr); }

  static void SetAirbrushTip(std::int16_t size) {
    SetCurrentAirbrushSource([size] { return BrushTipShape{kBrushTipCircle, size, 0, &FlatProfile()}; });
  }

  ComPtr<IShaper> ShaperOf(IUnknown* made) {
    ComPtr<IUnknown> keep(made);
    ComPtr<IShaper> shaper = QueryAs<IShaper>(made);
    QueryAs<IShaperEdit>(shaper.get())->SetHost(document, 1);
    return shaper;
  }
  ComPtr<IShaper> NewAirbrush() { return ShaperOf(CreateAirbrushShaper()); }
  ComPtr<IShaper> NewSplatter() { return ShaperOf(CreateSplatterShaper()); }

  // An airbrush record (not continuous, over time, a trail of the whole
  // stroke) placed at centre.
  static CSettingsTablePtr AirbrushRecord(IPointList* stroke, RealPoint centre, bool time_mode = false,
                                          double start = 0.0, double end = 1.0, const char* prefix = "airBrush") {
    CSettingsTablePtr table = time_mode ? TimeModeTable(start, end) : FrameModeTable(0.0);
    const std::string p = prefix;
    Set(table, "stroke", CreatePointListValue(stroke));
    Set(table, "path", CreatePointListValue(Points({centre, centre})));
    Set(table, (p + "ContinuousStroke").c_str(), CreateShortValue(0));
    Set(table, (p + "OverTime").c_str(), CreateShortValue(1));
    Set(table, (p + "FullTrailLength").c_str(), CreateDoubleValue(1.0));
    Set(table, (p + "FadeInTrailFrac").c_str(), CreateDoubleValue(0.2));
    Set(table, (p + "FadeOutTrailFrac").c_str(), CreateDoubleValue(0.2));
    return table;
  }
};

}  // namespace mosaro::test
