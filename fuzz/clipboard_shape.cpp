// Shapes pasted from the clipboard ("Wisplet Shape"): any bytes must either
// become the active object or fail with the shape message, leaving no object
// and nothing recorded.
#include <cstdint>
#include <cstdlib>
#include <map>

#include "actions/action.h"
#include "core/com_ptr.h"
#include "core/exceptions.h"
#include "core/named_object_registry.h"
#include "core/settings_table.h"
#include "model/clipboard_formats.h"
#include "model/edit_engine.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_shaper.h"
#include "tests/support/recording_undo_step.h"

namespace {

using namespace mosaro;

// Offers a copy of the input under the shape format alone and says it comes from another process,
// so the paste has only these bytes to work from.
class ShapeData final : public DataObject {
 public:
  ShapeData(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}
  bool HasFormat(ClipFormat format) const override { return format == ShapeClipFormat(); }
  std::optional<ClipBytes> GetData(ClipFormat format) const override {
    if (format != ShapeClipFormat()) return std::nullopt;
    return bytes_;
  }
  bool IsFromThisProcess() const override { return false; }

 private:
  ClipBytes bytes_;
};

struct World {
  World() {
    host->settings.Reset(CreateSettingsTable());
    host->registry = registry;
    document->host = host;
    for (const char* kind : {"Rectangle", "Floating Selection"}) {
      ComPtr<test::RecordingShaper> shaper(NewComObject<test::RecordingShaper>(kind));
      registry->Register(static_cast<IShaperInfo*>(shaper.get()));
    }
    for (auto& layer : layers) layer.Reset(NewComObject<test::RecordingAviLayer>(64, 48, 10, 0.1));
    engine->Attach(document, layers[0], layers[1], layers[2]);
  }
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
  ComPtr<INamedObjectRegistry> registry{CreateNamedObjectRegistry()};
  ComPtr<test::RecordingMovieDocument> document{NewComObject<test::RecordingMovieDocument>("fuzz")};
  ComPtr<test::RecordingAviLayer> layers[3];
  ComPtr<CEditEngine> engine{CreateEditEngine()};
};

}  // namespace

// The world is built once and serves every input, so each run has to end without an active object
// or it would disturb the next. The undo step is new each time, which lets its item count speak
// for this paste alone. No exception is caught here, so one that escapes the paste ends the run as
// a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  ShapeData shape(data, size);
  ComPtr<test::RecordingUndoStep> step(NewComObject<test::RecordingUndoStep>());
  // Cleared so that an id of 60070 below must come from this paste and not from an earlier input.
  SetActionErrorId(0);
  const ActionStatus status = world.engine->PasteAsFloatingSelection(nullptr, nullptr, step, world.document, shape);
  if (status == kActionDone) {
    if (!world.engine->GetActiveObject()) std::abort();
    // Applying the recorded step has to take the pasted object away again, which the last check
    // confirms.
    step->ApplyAll();
  } else if (status != kActionFailed || GetActionErrorId() != 60070 || world.engine->GetActiveObject() ||
             step->ItemCount() != 0) {
    std::abort();
  }
  if (world.engine->GetActiveObject()) std::abort();
  return 0;
}
