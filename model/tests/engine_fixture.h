#pragma once
// An editing engine attached to a document double with three layers whose
// frame readers hand out real pictures, a host with settings, a shaper
// registry, a notifier, a time bar and views. Pictures at time t are 4 x 4
// colour pictures whose first pixel's red is the frame number (t x 10 for
// the default frame duration).

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/com_ptr.h"
#include "core/extent.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/pict.h"
#include "core/named_object_registry.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "model/edit_engine.h"
#include "platform/picture/picture.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_notifier.h"
#include "tests/support/recording_shaper.h"
#include "tests/support/recording_time_edit.h"
#include "tests/support/recording_view_site.h"

namespace mosaro::test {

// A 4 x 4 colour picture whose first pixel is (red, 0, 0, 255).
inline ComPtr<IPict> MakePicture(int red) {
  ComPtr<IPict> picture;
  CreatePicture(kPictKindColor, 4, 4, picture.Out());
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
  access->FillRect(0, 0, 1, 1, static_cast<std::uint8_t>(red), 0, 0, 255);
  return picture;
}

// The red of a picture's pixel.
inline int RedAt(IPict* picture, int x = 0, int y = 0) {
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out());
  std::uint8_t rgb[3] = {};
  access->GetRgb(x, y, rgb);
  return rgb[0];
}

// Marks a picture as drawn on: pixel (1, 0) becomes red 200.
inline void Draw(IPict* picture) {
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
  access->FillRect(1, 0, 1, 1, 200, 0, 0, 255);
}

struct EngineFixture {
  explicit EngineFixture(std::int32_t frames = 10, double d = 0.1)
      : document(NewComObject<RecordingMovieDocument>("movie", "", false)),
        host(NewComObject<RecordingAppHost>()),
        registry(CreateNamedObjectRegistry()),
        notifier(NewComObject<RecordingNotifier>()),
        time_bar(NewComObject<RecordingTimeBar>()),
        script(std::make_shared<ShaperScript>()),
        engine(CreateEditEngine()) {
    host->settings.Reset(CreateSettingsTable());
    host->registry = registry;
    host->notifier = notifier;
    host->time_bar = time_bar;
    document->host = host;
    for (int i = 0; i < 3; ++i) {
      layers[i].Reset(NewComObject<RecordingAviLayer>(4, 4, frames, d));
      layers[i]->number = static_cast<std::int16_t>(i + 1);
      readers[i].Reset(NewComObject<RecordingTimeEdit>());
      readers[i]->frame_at = [d](double t) { return MakePicture(static_cast<int>(std::lround(t / d))).Detach(); };
      layers[i]->frame_reader = readers[i];
    }
    engine->Attach(document, layers[0], layers[1], layers[2]);
    script->on_render = [](IPict* picture, double) {
      Draw(picture);
      return nullptr;
    };
    ComPtr<RecordingShaper> shaper(NewComObject<RecordingShaper>("Rectangle", nullptr, script));
    registry->Register(static_cast<IShaperInfo*>(shaper.get()));
    for (const char* kind : {"Flood Fill", "Floating Selection", "Edge Fill"}) {
      ComPtr<RecordingShaper> other(NewComObject<RecordingShaper>(kind, nullptr, script));
      registry->Register(static_cast<IShaperInfo*>(other.get()));
    }
  }

  // A view of the document at the time.
  RecordingViewSite& AddView(double time) {
    views.emplace_back(NewComObject<RecordingViewSite>(document.get(), time));
    document->views.push_back(views.back());
    return *views.back();
  }
  void SetSetting(const std::string& key, ISettingValue* value) {
    host->settings->SetValueAndRelease(key, value, nullptr);
  }
  // Parameters of a new object of the kind, in frame mode at the time.
  ComPtr<ISettingsTable> ObjectParameters(const std::string& kind, double time = 0.0) {
    ComPtr<ISettingsTable> table(CreateSettingsTable());
    table->SetValueAndRelease("shaper", CreateStringValue(kind), nullptr);
    table->SetValueAndRelease("timeMode", CreateShortValue(0), nullptr);
    table->SetValueAndRelease("time", CreateDoubleValue(time), nullptr);
    return table;
  }
  void CreateObject(const std::string& kind, IUndoStep* recorder = nullptr) {
    engine->CreateActiveObject(ObjectParameters(kind), recorder, nullptr);
  }

  ComPtr<RecordingMovieDocument> document;
  ComPtr<RecordingAppHost> host;
  ComPtr<INamedObjectRegistry> registry;
  ComPtr<RecordingNotifier> notifier;
  ComPtr<RecordingTimeBar> time_bar;
  std::shared_ptr<ShaperScript> script;
  ComPtr<RecordingAviLayer> layers[3];
  ComPtr<RecordingTimeEdit> readers[3];
  std::vector<ComPtr<RecordingViewSite>> views;
  ComPtr<CEditEngine> engine;
};

}  // namespace mosaro::test
