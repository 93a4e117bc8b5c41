// Action-envelope presets from a hand-edited profile: any value must load as
// a usable curve (the built-in one when it is not), and a usable curve must
// survive being written and read again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/profile/profile.h"
#include "shapers/envelope_presets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mosaro;
  const std::string value(reinterpret_cast<const char*>(data), size);
  const CEnvelopePointList parsed = ParseEnvelopeText(value);
  for (const CEnvelopePoint& p : parsed.Points()) parsed.Evaluate(p.x);

  Profile profile = Profile::Parse("[Action Envelopes]\nEnvelope2=" + value + "\n");
  const CEnvelopePointList loaded = LoadEnvelopePreset(profile, 2, false);
  if (!IsUsableEnvelope(loaded)) std::abort();
  for (double x : {-1.0, 0.0, 0.3, 1.0, 2.0}) loaded.Evaluate(x);
  SaveEnvelopePreset(profile, 2, loaded);
  const CEnvelopePointList again = LoadEnvelopePreset(profile, 2, false);
  if (again.GetCount() != loaded.GetCount()) std::abort();
  return 0;
}
