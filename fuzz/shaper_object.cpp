// Drawn objects from outside (a pasted shape, a macro, a file): any table that
// the archive reader accepts must be evaluated, measured, placed on its path
// and converted between frame and time mode by the shaper framework without a
// crash; the framework's own exceptions (a clear message) are allowed.
#include <cstdint>

#include "core/com_object.h"
#include "core/exceptions.h"
#include "core/interfaces/extent.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "shapers/shaper.h"
#include "tests/support/recording_document.h"

#include "shaper_records.h"

namespace {

using namespace mosaro;

// A shape kind that draws nothing of its own and only supplies key lists and a kind name, so what
// runs is CShaper's shared code. The fixed and environment keys are one list; the animated,
// geometry and edit keys are another.
class FuzzKind final : public CShaper {
 public:
  explicit FuzzKind(EnvelopeKind kind = EnvelopeKind::kPlain) : CShaper(kind) {}
  const char* GetKindName() override { return "Fuzz"; }
  // Passes on this object's envelope kind; the constructor's default would turn a kKeepsPath
  // shaper into a kPlain one.
  IUnknown* CreateInstance() override { return NewShaper<FuzzKind>(envelope_kind()).Detach(); }
  IStringList* GetAnimatedKeys() override {
    static ComPtr<IStringList> keys;
    return KeyList(keys, {"points", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "color",
                          "inkSettings", "brushSettings", "count"});
  }
  IStringList* GetFixedKeys() override {
    static ComPtr<IStringList> keys;
    return KeyList(keys, {"path", "ink", "action envelope", "colorInterpolationHls", "colorInterpolationClockwise"});
  }
  IStringList* GetEnvironmentKeys() override { return GetFixedKeys(); }
  IStringList* GetGeometryKeys() override { return GetAnimatedKeys(); }
  IStringList* GetEditKeys() override { return GetAnimatedKeys(); }
  bool UsesBrush(IObjectInstance*) override { return true; }
};

// The shaper must be a CShaper, since the cast to reach its envelope is unchecked. Queries run
// before the edits, so they see the record as it was read.
void Exercise(IShaper* shaper, ISettingsTable* table) {
  IActionEnvelope* envelope = static_cast<CShaper*>(shaper)->GetEnvelope();
  ComPtr<test::RecordingObjectInstance> object(NewComObject<test::RecordingObjectInstance>());
  // The last argument is the document: this object has none, unlike those BoundedMovie makes.
  object->Init(table, 1, shaper, nullptr);
  for (double t : {-1.0, 0.0, 0.5, 1.0, 2.5}) {
    CSettingsTablePtr at(envelope->GetSettingsAt(object, t));
    ComPtr<ISettingValue> value(envelope->GetValueAt("color", object, t));
    ComPtr<IExtent> extent(shaper->GetExtent(object, t));
    ComPtr<IExtent> bounds(shaper->ComputeBounds(object, t));
    shaper->ProgressAlongPath(object, t, nullptr);
    ComPtr<IPointList> points(shaper->GetTransformedPoints(object, t, nullptr));
  }
  CSettingsTablePtr keyed(envelope->BuildObjectSettings(table));
  ComPtr<ISettingValue> scale(CreateDoubleValue(2.0));
  // The edits build on each other: each works on the keyframes the previous one left.
  for (std::int16_t which : {1, 2, 3}) envelope->SetKeyedValue(object, "xScale", scale, nullptr, which, 0.5);
  envelope->SwapKeyframes(object, nullptr);
  envelope->SetKeyframesToTime(object, 0.25, nullptr);
  envelope->ContinueKeyframes(object, nullptr);
  // There and back, so the return to mode 0 converts what the change to mode 1 produced.
  envelope->ChangeTimeMode(object, 1, nullptr);
  envelope->ChangeTimeMode(object, 0, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CSettingsTablePtr table = fuzz::ReadRecord(data, size);
  if (!table) return 0;
  for (auto kind : {CShaper::EnvelopeKind::kPlain, CShaper::EnvelopeKind::kKeepsPath}) {
    // A new table for each envelope kind, so the second pass does not start from the one the first
    // pass edited.
    CSettingsTablePtr copy(CreateSettingsTable());
    copy->CopyFrom(table, nullptr, nullptr);
    ComPtr<IShaper> shaper = CShaper::NewShaper<FuzzKind>(kind);
    // Caught inside the loop: an exception under kPlain skips the rest of that pass, but
    // kKeepsPath still runs.
    try {
      Exercise(shaper, copy);
    } catch (const CException&) {
    }
  }
  return 0;
}
