#pragma once
// The program's brush library (core/interfaces/brush_library.h) over the
// profile: sections "Brushes" ("Brush%d", "Airbrush%d"), "Gradients"
// ("Gradient%d") and "Brush Envelopes" ("Envelope%d"), entries as in
// model/brush_records.h. A missing or damaged entry gives the built-in
// record. Every change of a record writes its entry and saves the profile
// (a failed save is not reported: the profile is saved again at exit), so
// the profile follows the library through dialogs, undo and redo.
//
// Snapshots (action 44): a table with, for each record i of a set, keys
// "brush" + digit i + "Type" (short), "Name" (string) and by kind "Length"
// and "Angle", "Width" and "Height", or "Size" (shorts) and "Envelope" (a
// point list of (x, y) samples, time and pressure 0). Airbrush sets use the
// same "brush" prefix.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/interfaces/brush_library.h"

namespace mosaro {

class Profile;

class CBrushLibrary final : public IBrushLibrary {
 public:
  // The built-in records, no profile.
  CBrushLibrary();
  CBrushLibrary(const CBrushLibrary&) = delete;
  CBrushLibrary& operator=(const CBrushLibrary&) = delete;
  ~CBrushLibrary();

  // Reads every record from the profile (brushes 0 to 7, airbrushes 0 to
  // 3, gradients 0 to 7); later changes are written to it. The profile must
  // outlive the library or be detached with Load(nullptr).
  void Load(Profile* profile);
  void SetTipInvalidator(std::function<void(IUndoStep*)> invalidate) { invalidate_tip_ = std::move(invalidate); }

  const BrushRecord& GetBrush(BrushSet set, int i) const override;
  void SetBrush(BrushSet set, int i, const BrushRecord& record) override;
  const GradientRecord& GetGradient(int i) const override;
  void SetGradient(int i, const GradientRecord& record) override;
  const CEnvelopePointList* LendProfile(BrushSet set, int i) override;
  bool GetUseOnePixelBrush() const override { return one_pixel_; }
  void SetUseOnePixelBrush(bool on) override;
  CEnvelopePointList LoadPreset(int i, bool use_default) const override;
  void SavePreset(int i, const CEnvelopePointList& points) override;
  ISettingsTable* BuildSetTable(BrushSet set) const override;
  bool InstallSetTable(BrushSet set, ISettingsTable* table, std::string* why) override;
  void InvalidateBrushTip(IUndoStep* step) override;
  int AddListener(std::function<void()> listener) override;
  void RemoveListener(int id) override;

 private:
  using Record = std::shared_ptr<const BrushRecord>;
  std::vector<Record>& Set(BrushSet set) { return set == BrushSet::kBrushes ? brushes_ : airbrushes_; }
  const std::vector<Record>& Set(BrushSet set) const { return set == BrushSet::kBrushes ? brushes_ : airbrushes_; }
  void Store(BrushSet set, int i, BrushRecord record);
  void WriteBrush(BrushSet set, int i);
  void WriteGradient(int i);
  void SaveProfile();
  void Notify();

  std::vector<Record> brushes_;
  std::vector<Record> airbrushes_;
  // Records replaced since start: their profiles may still be in a tip's use.
  std::vector<Record> retired_;
  std::array<GradientRecord, kGradientCount> gradients_;
  bool one_pixel_ = false;
  Profile* profile_ = nullptr;
  std::function<void(IUndoStep*)> invalidate_tip_;
  std::map<int, std::function<void()>> listeners_;
  int next_listener_ = 1;
};

// The snapshot of a set of records (the form above); one reference.
ISettingsTable* BuildBrushSetTable(const std::vector<BrushRecord>& records);
// Reads a snapshot of count records, each checked in full (keys, types,
// kinds 0..2, ranges); nothing on a fault, with why naming it.
std::optional<std::vector<BrushRecord>> ReadBrushSetTable(ISettingsTable* table, int count, std::string* why);

}  // namespace mosaro
