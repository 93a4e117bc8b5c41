#pragma once
// A shaper for tests: answers IShaperInfo with a fixed kind name, and the
// render, edit and envelope interfaces through a script shared by the
// prototype and every instance it makes (each a new RecordingShaper of the
// same kind). Counts its live objects so that tests can see releases.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/point_list.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/shaper.h"

namespace mosaro::test {

struct ShaperScript {
  // The object's extent at a time (one reference), or null; without a
  // function every time has the rectangle (0, 0, 10, 10).
  std::function<IExtent*(double)> extent_at;
  // Runs inside each render; its answer is the render's.
  std::function<IStroke*(IPict*, double)> on_render;
  // The object's transformed points at a time (one reference); without a
  // function, the corners of its extent at that time.
  std::function<IPointList*(double)> points_at;
  // The object's position at a time; without a function, (5, 5).
  std::function<RealPoint(double)> position_at;
  // The environment keys every instance answers (empty until set).
  ComPtr<IStringList> environment_keys;
  // The other key lists (empty unless a test fills them).
  std::vector<std::string> animated_keys, fixed_keys, geometry_keys, edit_keys;
  // "render <time>", "host <number>", "clear host", "build",
  // "time mode <mode>", "set <key> <which>", "swap", "freeze <time>",
  // "continue".
  std::vector<std::string> events;
  int renders = 0;
  // The editor for an edit mode (one reference for the caller); without a
  // function there is none.
  std::function<IEditor*(const char* mode)> create_editor;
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
  IPointList* GetTransformedPoints(IObjectInstance* object, double time, IPointList* points) override;
  RealPoint ProgressAlongPath(IObjectInstance* object, double time, IPointList* path) override;
  IStringList* GetEnvironmentKeys() override;
  IStringList* GetAnimatedKeys() override { return Keys(animated_keys_, script->animated_keys); }
  IStringList* GetFixedKeys() override { return Keys(fixed_keys_, script->fixed_keys); }
  IStringList* GetGeometryKeys() override { return Keys(geometry_keys_, script->geometry_keys); }
  IStringList* GetEditKeys() override { return Keys(edit_keys_, script->edit_keys); }
  IExtent* ComputeBounds(IObjectInstance* object, double time) override { return GetExtent(object, time); }
  // A copy of the object's "points", or null.
  IPointList* GetPointsAt(IObjectInstance* object, double time) override;
  // GetTransformedPoints: no transform of its own.
  IPointList* MapPoints(IObjectInstance* object, double time, IPointList* points, RealPoint, double, double,
                        double) override {
    return GetTransformedPoints(object, time, points);
  }
  void DrawOutline(ui::DeviceContext&, IObjectInstance*, IMovieViewSite*, double, IPointList* points) override {
    script->events.push_back(points ? "outline points" : "outline");
  }
  IEditor* CreateEditor(const char* mode) override { return script->create_editor ? script->create_editor(mode) : nullptr; }
  void SetHost(IMovieDocument* document, std::int16_t object_number) override;
  void ClearHost() override { script->events.push_back("clear host"); }
  // A copy of the parameters.
  ISettingsTable* BuildObjectSettings(ISettingsTable* parameters) override;
  // Records the mode and stores it as the object's "timeMode".
  void ChangeTimeMode(IObjectInstance* object, std::int16_t mode, IUndoStep* recorder) override;
  // A copy of the object's whole table; GetValueAt a clone of its entry.
  ISettingsTable* GetSettingsAt(IObjectInstance* object, double time) override;
  ISettingValue* GetValueAt(const char* key, IObjectInstance* object, double time) override;
  // These record their event; SetKeyedValue also stores the value.
  void SetKeyedValue(IObjectInstance* object, const char* key, ISettingValue* value, IUndoStep* recorder,
                     std::int16_t which, double time) override;
  void SwapKeyframes(IObjectInstance*, IUndoStep*) override { script->events.push_back("swap"); }
  void SetKeyframesToTime(IObjectInstance*, double time, IUndoStep*) override;
  void ContinueKeyframes(IObjectInstance*, IUndoStep*) override { script->events.push_back("continue"); }

  std::shared_ptr<ShaperScript> script;

 private:
  // The list made from the script's keys on each call.
  IStringList* Keys(ComPtr<IStringList>& list, const std::vector<std::string>& keys);

  std::string kind_;
  int* live_;
  ComPtr<IStringList> animated_keys_, fixed_keys_, geometry_keys_, edit_keys_;
};

// A stroke that counts its flushes and records whether it was given a
// receiver. Its slices are scripted: each Step takes the next of `slices`
// (S_FALSE with an empty rectangle once they run out); a slice with
// `throws` set raises instead. Finish writes `finish_rect`.
class RecordingStroke : public CComObject<IStroke> {
 public:
  struct Slice {
    HRESULT status = S_OK;
    IntRect changed;
    bool throws = false;
  };

  HRESULT Step(IntRect* changed) override {
    ++steps;
    if (on_step) on_step();
    if (next_slice >= slices.size()) {
      if (changed) *changed = {};
      return S_FALSE;
    }
    const Slice& slice = slices[next_slice++];
    if (slice.throws) throw std::runtime_error("stroke failed");
    if (changed) *changed = slice.changed;
    return slice.status;
  }
  void Finish(IntRect* changed) override {
    ++finishes;
    if (changed) *changed = finish_rect;
  }
  void Flush(IUnknown* receiver) override { flushes.push_back(receiver); }
  std::int32_t GetResult() override { return result; }

  std::vector<Slice> slices;
  std::size_t next_slice = 0;
  std::function<void()> on_step;
  IntRect finish_rect;
  std::int32_t result = 0;
  int steps = 0;
  int finishes = 0;
  std::vector<IUnknown*> flushes;
};

}  // namespace mosaro::test
