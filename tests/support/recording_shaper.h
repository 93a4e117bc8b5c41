#pragma once
// A shaper for tests: answers IShaperInfo with a fixed kind name, and the
// render, edit and envelope interfaces through a script shared by the
// prototype and every instance it makes (each a new RecordingShaper of the
// same kind). Counts its live objects so that tests can see releases.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/interfaces/shaper.h"

namespace mosaro::test {

struct ShaperScript {
  // The object's extent at a time (one reference), or null; without a
  // function every time has the rectangle (0, 0, 10, 10).
  std::function<IExtent*(double)> extent_at;
  // Runs inside each render; its answer is the render's.
  std::function<IStroke*(IPict*, double)> on_render;
  // "render <time>", "host <number>", "clear host", "build".
  std::vector<std::string> events;
  int renders = 0;
};

class RecordingShaper : public CComObject<IShaperInfo, IShaper, IShaperEdit, IActionEnvelope> {
 public:
  explicit RecordingShaper(std::string kind, int* live = nullptr,
                           std::shared_ptr<ShaperScript> script = std::make_shared<ShaperScript>());
  ~RecordingShaper() override;

  const char* GetKindName() override { return kind_.c_str(); }
  IUnknown* CreateInstance() override;
  IStroke* Render(IPict* picture, IObjectInstance* object, double time) override;
  IExtent* GetExtent(IObjectInstance* object, double time) override;
  void SetHost(IMovieDocument* document, std::int16_t object_number) override;
  void ClearHost() override { script->events.push_back("clear host"); }
  // A copy of the parameters.
  ISettingsTable* BuildObjectSettings(ISettingsTable* parameters) override;

  std::shared_ptr<ShaperScript> script;

 private:
  std::string kind_;
  int* live_;
};

// A stroke that counts its flushes and records whether it was given a receiver.
class RecordingStroke : public CComObject<IStroke> {
 public:
  void Flush(IUnknown* receiver) override { flushes.push_back(receiver); }
  std::vector<IUnknown*> flushes;
};

}  // namespace mosaro::test
