#pragma once
// The brush library: eight paint brushes, four airbrushes and eight
// gradients, the use-one-pixel-brush flag and the ten brush-profile presets.
// The application owns it (model/brush_library.h) and loads it from the
// profile after start-up; tools and windows reach it through IAppHost.
//
// Records are values: the library hands out copies or constant references
// that stay valid until the record is replaced, and a profile handed to a
// brush tip (LendProfile) stays valid for the library's life, so an undo or
// a dialog's Cancel never frees what another holds. Listeners hear of every
// change (a record, a set, the one-pixel flag).

#include <cstdint>
#include <functional>
#include <string>

#include "core/color.h"
#include "core/envelope_point_list.h"

namespace mosaro {

class ISettingsTable;
class IUndoStep;

enum BrushKind : std::int16_t {
  kBrushNone = -1,
  kBrushLine = 0,
  kBrushRectangle = 1,
  kBrushCircle = 2,
};

// One brush or airbrush. first: line length, rectangle width or circle size;
// second: line angle in degrees or rectangle height; profile: a circle's
// envelope (x 0 at the rim to 1 at the centre, y the strength).
struct BrushRecord {
  std::int16_t kind = kBrushNone;
  std::string name;
  std::int16_t first = 0;
  std::int16_t second = 0;
  CEnvelopePointList profile;
  // Changed in a dialog since the last snapshot, or installed from one.
  bool modified = false;
  friend bool operator==(const BrushRecord&, const BrushRecord&) = default;
};

// interpolation 1 is RGB, any other HLS; direction 1 runs the hue downward.
struct GradientRecord {
  RGBColor start{255, 255, 255};
  RGBColor end{0, 0, 0};
  std::uint16_t start_level = 255;
  std::uint16_t end_level = 255;
  std::int16_t interpolation = 1;
  std::int16_t direction = 0;
  friend bool operator==(const GradientRecord& a, const GradientRecord& b) {
    return a.start == b.start && a.end == b.end && a.start_level == b.start_level && a.end_level == b.end_level &&
           a.interpolation == b.interpolation && a.direction == b.direction;
  }
};

enum class BrushSet { kBrushes, kAirbrushes };

class IBrushLibrary {
 public:
  static constexpr int kBrushCount = 8;
  static constexpr int kAirbrushCount = 4;
  static constexpr int kGradientCount = 8;
  static constexpr int kPresetCount = 10;

  static constexpr int Count(BrushSet set) { return set == BrushSet::kBrushes ? kBrushCount : kAirbrushCount; }

  // i must lie in 0..Count(set) - 1 (held to it otherwise).
  virtual const BrushRecord& GetBrush(BrushSet set, int i) const = 0;
  // Replaces a record and writes its profile entry.
  virtual void SetBrush(BrushSet set, int i, const BrushRecord& record) = 0;
  virtual const GradientRecord& GetGradient(int i) const = 0;
  virtual void SetGradient(int i, const GradientRecord& record) = 0;
  // The profile of a record, valid for the library's life (for brush tips).
  virtual const CEnvelopePointList* LendProfile(BrushSet set, int i) = 0;

  virtual bool GetUseOnePixelBrush() const = 0;
  virtual void SetUseOnePixelBrush(bool on) = 0;

  // The brush-profile preset i (0..kPresetCount - 1): the profile's entry,
  // or with use_default the built-in one.
  virtual CEnvelopePointList LoadPreset(int i, bool use_default) const = 0;
  virtual void SavePreset(int i, const CEnvelopePointList& points) = 0;

  // Snapshot tables of a whole set (the form action 44 carries).
  virtual ISettingsTable* BuildSetTable(BrushSet set) const = 0;
  // Installs a snapshot: checked in full first; on a fault nothing changes
  // and why says what is wrong. Every record installed is marked modified;
  // the entries are written.
  virtual bool InstallSetTable(BrushSet set, ISettingsTable* table, std::string* why) = 0;

  // Drops the cached brush tip (with a step: undoably), through what the
  // program installed; nothing without it.
  virtual void InvalidateBrushTip(IUndoStep* step) = 0;

  // Called after every change; the id removes it.
  virtual int AddListener(std::function<void()> listener) = 0;
  virtual void RemoveListener(int id) = 0;

 protected:
  ~IBrushLibrary() = default;
};

}  // namespace mosaro
