#pragma once
// What the record targets share: the settings table the archive reader makes
// of the input, and for the drawing kinds a 64 x 64 movie whose ink checks
// every painted rectangle and mask, on which an object of a kind is measured
// and rendered.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/com_object.h"
#include "core/exceptions.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/point_list.h"
#include "core/interfaces/shaper.h"
#include "core/settings_archive.h"
#include "core/settings_table.h"
#include "platform/picture/picture.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"

namespace mosaro::fuzz {

inline constexpr std::int32_t kFrame = 64;

// The table of the input, or null when the archive reader refuses it.
inline CSettingsTablePtr ReadRecord(const std::uint8_t* data, std::size_t size) {
  CSettingsTablePtr table;
  try {
    CArchive in(std::span(data, size));
    SerializeSettingsTable(table, in);
  } catch (const CArchiveException&) {
    return nullptr;
  }
  return table;
}

// Paints nothing; stops the run when a rectangle or mask leaves the frame.
class BoundedInk final : public CComObject<IInkInstance> {
 public:
  HRESULT Apply(IPict* target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, IPict*,
                std::int32_t, std::int32_t, IPict* mask, std::int32_t, std::int32_t, IPict*, std::int32_t,
                std::int32_t, std::int16_t) override {
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > target->GetWidth() ||
        y + height > target->GetHeight() || target->GetWidth() > kFrame || target->GetHeight() > kFrame ||
        !mask || mask->GetWidth() != width || mask->GetHeight() != height)
      std::abort();
    return S_OK;
  }
  HRESULT SetSettings(ISettingsTable*) override { return S_OK; }
  HRESULT Activate() override { return S_OK; }
  HRESULT Deactivate() override { return S_OK; }
  std::int32_t GetInfo(std::int16_t, InkInfo*) override { return 0; }
};

// A document of one kFrame x kFrame movie whose host's current ink is a
// BoundedInk, and a frame picture to render onto.
struct BoundedMovie {
  ComPtr<test::RecordingMovieDocument> document;
  ComPtr<test::RecordingAppHost> host;
  ComPtr<IPict> frame;

  // False when the frame picture cannot be made.
  bool Make() {
    document.Reset(NewComObject<test::RecordingMovieDocument>("movie"));
    document->engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>(kFrame, kFrame, 10, 0.1));
    host.Reset(NewComObject<test::RecordingAppHost>());
    host->current_ink.Reset(NewComObject<BoundedInk>());
    document->host = host.get();
    return !Failed(CreatePicture(kPictKindColor, kFrame, kFrame, frame.Out()));
  }

  // An object of the kind the factory makes, from a copy of the table,
  // measured and rendered (onto the frame and on its own) at 0, 0.5 and 1;
  // with points, its visible samples are asked for too. The framework's own
  // exceptions (a clear message) are allowed.
  void Exercise(IUnknown* (*factory)(), ISettingsTable* table, bool points) {
    ComPtr<IUnknown> made(factory());
    ComPtr<IShaper> shaper = QueryAs<IShaper>(made.get());
    QueryAs<IShaperEdit>(shaper.get())->SetHost(document, 1);
    CSettingsTablePtr copy(CreateSettingsTable());
    copy->CopyFrom(table, nullptr, nullptr);
    ComPtr<test::RecordingObjectInstance> object(NewComObject<test::RecordingObjectInstance>());
    object->Init(copy, 1, shaper, document);
    for (double t : {0.0, 0.5, 1.0}) {
      try {
        ComPtr<IExtent> extent(shaper->GetExtent(object, t));
        ComPtr<IPointList> samples(points ? shaper->GetPointsAt(object, t) : nullptr);
        ComPtr<IStroke> onto(shaper->Render(frame, object, t));
        ComPtr<IStroke> own(shaper->Render(nullptr, object, t));
      } catch (const CException&) {
      }
    }
  }
};

}  // namespace mosaro::fuzz
