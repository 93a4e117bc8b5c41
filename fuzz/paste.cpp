// Paste from outside: the first byte says which format the rest is offered
// as (0 AVI data, 1 a packed DIB, 2 "Wisplet Shape"); the engine of a small
// in-memory movie pastes it. Bad data must fail with a message or raise an
// exception the reporter shows, and leave the movie and the engine as they
// were once the action's undo step is applied.
#include <cstdint>
#include <cstdlib>

#include "actions/action.h"
#include "core/com_ptr.h"
#include "core/exceptions.h"
#include "core/named_object_registry.h"
#include "core/settings_table.h"
#include "files/movie_file_layer.h"
#include "model/avi_video_layer.h"
#include "model/clipboard_formats.h"
#include "model/edit_engine.h"
#include "model/movie_factory.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_shaper.h"
#include "tests/support/recording_time_edit.h"
#include "tests/support/recording_undo_step.h"
#include "tests/support/test_data_object.h"

namespace {

using namespace mosaro;

constexpr std::uint16_t kImageAndAlpha = kChannelImage | kChannelAlpha;

struct World {
  World() {
    SetMovieFileFactory(&MovieFileFactory());
    movie->CreateNew("AVIVideo", 0x1020, 16, 12, 0.1, 10, 20, 30, 255, 4);
    host->settings.Reset(CreateSettingsTable());
    host->registry = registry;
    host->execute = [](IAction*) { return kActionDone; };
    document->host = host;
    document->engine->time_edit = time_edit;
    ComPtr<test::RecordingShaper> shaper(NewComObject<test::RecordingShaper>("Rectangle"));
    registry->Register(static_cast<IShaperInfo*>(shaper.get()));
    image->Init(movie, kImageAndAlpha, 1, document, true);
    selection->Init(movie, kChannelSelection, 2, document, false);
    mask->Init(movie, kChannelMask, 3, document, false);
    engine->Attach(document, image, selection, mask);
  }
  ComPtr<CMovieFileLayer> movie{NewComObject<CMovieFileLayer>()};
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
  ComPtr<INamedObjectRegistry> registry{CreateNamedObjectRegistry()};
  ComPtr<test::RecordingMovieDocument> document{NewComObject<test::RecordingMovieDocument>("fuzz")};
  ComPtr<test::RecordingTimeEdit> time_edit{NewComObject<test::RecordingTimeEdit>()};
  ComPtr<IAviLayer> image{CreateAviVideoLayer()};
  ComPtr<IAviLayer> selection{CreateAviVideoLayer()};
  ComPtr<IAviLayer> mask{CreateAviVideoLayer()};
  ComPtr<CEditEngine> engine{CreateEditEngine()};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  if (size < 1) return 0;
  const ClipBytes bytes(data + 1, data + size);
  ComPtr<test::RecordingUndoStep> step(NewComObject<test::RecordingUndoStep>());
  const std::int32_t frames = world.movie->GetFrameCount();
  try {
    if (data[0] % 3 == 0) {
      DataOffer offer;
      offer.Set(kCfRiff, bytes);
      Clipboard().SetData(std::move(offer));
      world.engine->PasteAviFromClipboard(nullptr, step);
    } else {
      test::TestDataObject offered;
      offered.formats[data[0] % 3 == 1 ? kCfDib : ShapeClipFormat()] = bytes;
      world.engine->PasteAsFloatingSelection(nullptr, nullptr, step, world.document, offered);
    }
  } catch (const CException&) {
  }
  step->ApplyAll();
  if (world.movie->GetFrameCount() != frames || world.engine->GetActiveObject() || world.engine->GetFloatingLayer())
    std::abort();
  return 0;
}
