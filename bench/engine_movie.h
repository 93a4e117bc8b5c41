#pragma once
// A generated movie in a real edit engine, for the benchmarks that run a
// tool's action on it: the engine's image, selection and mask layers over a
// model movie, a document and a host whose settings the tool reads, and the
// stroke renderer installed while it lives. Frames come from OpenCV images.

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>

#include "actions/action.h"
#include "core/com_ptr.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/shaper.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "files/movie_file_layer.h"
#include "model/avi_video_layer.h"
#include "model/edit_engine.h"
#include "model/movie_factory.h"
#include "platform/picture/picture.h"
#include "strokes/brush_stroke_renderer.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"

namespace mosaro::bench {

// A colour picture of the 8-bit BGR image, opaque.
inline ComPtr<IPict> PictureOf(const cv::Mat& image) {
  const std::int32_t w = image.cols, h = image.rows;
  ComPtr<IPict> picture;
  CreatePicture(kPictKindColor, w, h, picture.Out());
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
  for (int y = 0; y < h; ++y) {
    std::uint8_t* out = access->GetRunPointerForWrite(0, y, w);
    const auto* in = image.ptr<std::uint8_t>(y);
    for (int x = 0; x < w; ++x) {
      out[4 * x] = in[3 * x];
      out[4 * x + 1] = in[3 * x + 1];
      out[4 * x + 2] = in[3 * x + 2];
      out[4 * x + 3] = 255;
    }
    access->EndRun();
  }
  return picture;
}

struct EngineMovie {
  // A white movie of the size, frame count and frame duration.
  EngineMovie(std::int32_t width, std::int32_t height, std::int32_t frames, double frame_duration) {
    previous = SetMovieFileFactory(&MovieFileFactory());
    CreateModelMovie(width, height, frame_duration, 255, 255, 255, 255, frames, movie.Out());
    host->settings.Reset(CreateSettingsTable());
    document->host = host;
    image->Init(movie, kChannelImage | kChannelAlpha, 1, document, false);
    selection->Init(movie, kChannelSelection, 2, document, false);
    mask->Init(movie, kChannelMask, 3, document, false);
    engine->Attach(document, image, selection, mask);
    document->real_engine = engine.get();
    InstallBrushStrokeRenderer({});
  }
  ~EngineMovie() {
    UninstallBrushStrokeRenderer();
    SetMovieFileFactory(previous);
  }
  EngineMovie(const EngineMovie&) = delete;
  EngineMovie& operator=(const EngineMovie&) = delete;

  void Set(const std::string& key, ISettingValue* value) { host->settings->SetValueAndRelease(key, value, nullptr); }
  // Action 2 (create the object) of a new shaper of the kind, with the
  // gesture's points; whether it was done.
  bool CreateObject(IUnknown* (*factory)(), IPointList* points) {
    CUnknownPtr shaper(factory());
    QueryAs<IShaperEdit>(shaper.get())->SetHost(document.get(), 0);
    ComPtr<ISettingsTable> parameters(CreateSettingsTable());
    parameters->SetValueAndRelease("points", CreatePointListValue(points), nullptr);
    ComPtr<IAction> action(CreateAction(2, document.get(), 0, parameters));
    return QueryAs<IActionHandler>(shaper.get())->ExecuteAction(action, nullptr, nullptr) == kActionDone;
  }

  IMovieFileFactory* previous = nullptr;
  ComPtr<IMovieLayer> movie;
  ComPtr<test::EngineMovieDocument> document{NewComObject<test::EngineMovieDocument>("movie")};
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
  ComPtr<IAviLayer> image{CreateAviVideoLayer()};
  ComPtr<IAviLayer> selection{CreateAviVideoLayer()};
  ComPtr<IAviLayer> mask{CreateAviVideoLayer()};
  ComPtr<CEditEngine> engine{CreateEditEngine()};
};

}  // namespace mosaro::bench
