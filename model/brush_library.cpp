/*
 * Keeps the brushes, airbrushes and gradients in memory and mirrors them to a profile when one is
 * attached. The constructor fills in the built-in records, and Load replaces them with what the
 * profile's entries parse to. A later change of a record runs through the same order: store, write
 * the entry, save, notify the listeners. Brush records are never edited in place but replaced by
 * new shared ones, so pointers lent out earlier stay valid. BuildBrushSetTable and
 * ReadBrushSetTable turn a set into a settings table and back, and InstallSetTable uses the latter
 * to check a whole set before it changes the first record.
 */
#include "model/brush_library.h"

#include <algorithm>

#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "model/brush_records.h"
#include "platform/profile/profile.h"

namespace mosaro {
namespace {

constexpr std::string_view kBrushesSection = "Brushes";
constexpr std::string_view kGradientsSection = "Gradients";
constexpr std::string_view kPresetsSection = "Brush Envelopes";

std::string Key(BrushSet set, int i) { return (set == BrushSet::kBrushes ? "Brush" : "Airbrush") + std::to_string(i); }

// The index becomes a single character, so only 0 to 9 give a digit: Field(3, "Type") is
// "brush3Type". BuildBrushSetTable stops at ten records for this reason.
std::string Field(int i, std::string_view word) { return "brush" + std::string(1, static_cast<char>('0' + i)) + std::string(word); }

BrushRecord Default(BrushSet set, int i) { return set == BrushSet::kBrushes ? DefaultBrush(i) : DefaultAirbrush(i); }

// Indexes from callers are pulled into range instead of refused: with eight records, -1 means 0
// and 12 means 7. The count must be at least 1.
int Held(int i, int count) { return std::clamp(i, 0, count - 1); }

}  // namespace

CBrushLibrary::CBrushLibrary() {
  for (int i = 0; i < kBrushCount; ++i) brushes_.push_back(std::make_shared<const BrushRecord>(DefaultBrush(i)));
  for (int i = 0; i < kAirbrushCount; ++i)
    airbrushes_.push_back(std::make_shared<const BrushRecord>(DefaultAirbrush(i)));
  for (int i = 0; i < kGradientCount; ++i) gradients_[static_cast<std::size_t>(i)] = DefaultGradient(i);
}

CBrushLibrary::~CBrushLibrary() = default;

void CBrushLibrary::Load(Profile* profile) {
  // Null detaches the profile: the records stay as they are, and later changes remain in memory
  // only.
  profile_ = profile;
  if (!profile_) return;
  for (BrushSet set : {BrushSet::kBrushes, BrushSet::kAirbrushes}) {
    for (int i = 0; i < Count(set); ++i) {
      const BrushRecord fallback = Default(set, i);
      // The default is passed in the entry's own text form, so a missing entry takes the same
      // parsing path as a stored one.
      const std::string text = profile_->GetString(kBrushesSection, Key(set, i), FormatBrushEntry(fallback));
      std::optional<BrushRecord> read = ParseBrushEntry(text);
      // An airbrush is always a circle.
      if (read && set == BrushSet::kAirbrushes && read->kind != kBrushCircle) read.reset();
      // Store alone is used here, not SetBrush, so loading writes nothing back. The listeners hear
      // of it once, after the last gradient.
      Store(set, i, read ? *read : fallback);
    }
  }
  for (int i = 0; i < kGradientCount; ++i) {
    const GradientRecord fallback = DefaultGradient(i);
    const std::string text =
        profile_->GetString(kGradientsSection, "Gradient" + std::to_string(i), FormatGradientEntry(fallback));
    gradients_[static_cast<std::size_t>(i)] = ParseGradientEntry(text).value_or(fallback);
  }
  Notify();
}

const BrushRecord& CBrushLibrary::GetBrush(BrushSet set, int i) const {
  return *Set(set)[static_cast<std::size_t>(Held(i, Count(set)))];
}

// The record comes by value, so a caller may pass a reference to the very slot being replaced.
void CBrushLibrary::Store(BrushSet set, int i, BrushRecord record) {
  Record& slot = Set(set)[static_cast<std::size_t>(Held(i, Count(set)))];
  // The old record is parked rather than freed, because GetBrush and LendProfile hand out
  // references and pointers into it. The parked records live as long as the library.
  if (slot) retired_.push_back(std::move(slot));
  slot = std::make_shared<const BrushRecord>(std::move(record));
}

void CBrushLibrary::SetBrush(BrushSet set, int i, const BrushRecord& record) {
  i = Held(i, Count(set));
  Store(set, i, record);
  // WriteBrush formats what the slot now holds, so it has to come after Store.
  WriteBrush(set, i);
  SaveProfile();
  Notify();
}

const GradientRecord& CBrushLibrary::GetGradient(int i) const {
  return gradients_[static_cast<std::size_t>(Held(i, kGradientCount))];
}

void CBrushLibrary::SetGradient(int i, const GradientRecord& record) {
  i = Held(i, kGradientCount);
  // Gradients are overwritten in place, so a reference from GetGradient shows the new values from
  // here on, unlike one from GetBrush.
  gradients_[static_cast<std::size_t>(i)] = record;
  WriteGradient(i);
  SaveProfile();
  Notify();
}

// The caller borrows the profile and does not own it. It keeps showing the record as it was at the
// time of the call, even after the slot is replaced.
const CEnvelopePointList* CBrushLibrary::LendProfile(BrushSet set, int i) {
  return &Set(set)[static_cast<std::size_t>(Held(i, Count(set)))]->profile;
}

void CBrushLibrary::SetUseOnePixelBrush(bool on) {
  one_pixel_ = on;
  Notify();
}

// Presets are not held in memory: each call reads the profile again. Without a profile, or when
// the default is asked for, the built-in curve is the answer; a damaged entry falls back to it
// too.
CEnvelopePointList CBrushLibrary::LoadPreset(int i, bool use_default) const {
  i = Held(i, kPresetCount);
  const CEnvelopePointList fallback = DefaultPreset(i);
  if (use_default || !profile_) return fallback;
  const std::string text =
      profile_->GetString(kPresetsSection, "Envelope" + std::to_string(i), FormatPresetEntry(fallback));
  return ParsePresetEntry(text).value_or(fallback);
}

// Without a profile there is nowhere to keep a preset, so the call does nothing. Listeners are not
// told of presets.
void CBrushLibrary::SavePreset(int i, const CEnvelopePointList& points) {
  if (!profile_) return;
  profile_->WriteString(kPresetsSection, "Envelope" + std::to_string(Held(i, kPresetCount)), FormatPresetEntry(points));
  SaveProfile();
}

ISettingsTable* CBrushLibrary::BuildSetTable(BrushSet set) const {
  std::vector<BrushRecord> records;
  for (const Record& r : Set(set)) records.push_back(*r);
  return BuildBrushSetTable(records);
}

bool CBrushLibrary::InstallSetTable(BrushSet set, ISettingsTable* table, std::string* why) {
  // The whole table is read before the first Store, so a fault in the last record leaves the first
  // ones unchanged as well.
  std::optional<std::vector<BrushRecord>> records = ReadBrushSetTable(table, Count(set), why);
  if (!records) return false;
  for (int i = 0; i < Count(set); ++i) {
    BrushRecord r = std::move((*records)[static_cast<std::size_t>(i)]);
    // Snapshots do not carry this mark, so every installed record gets it, on undo too.
    r.modified = true;
    Store(set, i, std::move(r));
    WriteBrush(set, i);
  }
  // One save and one notification serve the whole set: eight brushes make eight entry writes but a
  // single Save.
  SaveProfile();
  Notify();
  return true;
}

void CBrushLibrary::InvalidateBrushTip(IUndoStep* step) {
  if (invalidate_tip_) invalidate_tip_(step);
}

int CBrushLibrary::AddListener(std::function<void()> listener) {
  listeners_[next_listener_] = std::move(listener);
  // Returns the number the listener was just stored under, then moves on. Numbers are not reused,
  // so removing an old one a second time cannot hit a newer listener.
  return next_listener_++;
}

void CBrushLibrary::RemoveListener(int id) { listeners_.erase(id); }

void CBrushLibrary::WriteBrush(BrushSet set, int i) {
  if (profile_) profile_->WriteString(kBrushesSection, Key(set, i), FormatBrushEntry(GetBrush(set, i)));
}

void CBrushLibrary::WriteGradient(int i) {
  if (profile_)
    profile_->WriteString(kGradientsSection, "Gradient" + std::to_string(i), FormatGradientEntry(GetGradient(i)));
}

void CBrushLibrary::SaveProfile() {
  if (!profile_) return;
  // The exception ends here so that callers still reach Notify: the change in memory stands even
  // if the save failed.
  try {
    profile_->Save();
  } catch (...) {
    // Saved again when the program closes.
  }
}

void CBrushLibrary::Notify() {
  // A listener may remove itself: walk a copy.
  const auto listeners = listeners_;
  // Because the walk uses the copy, a listener removed by an earlier one in the same round is
  // still called once more.
  for (const auto& [id, listener] : listeners) listener();
}

ISettingsTable* BuildBrushSetTable(const std::vector<BrushRecord>& records) {
  CSettingsTablePtr table(CreateSettingsTable());
  // The built-in "Line" brush in slot 4 becomes brush4Type, brush4Name "Line", brush4Length 12 and
  // brush4Angle 90. Which size keys exist depends on the kind, and ReadBrushSetTable expects the
  // same choice.
  for (std::size_t n = 0; n < records.size() && n < 10; ++n) {
    const int i = static_cast<int>(n);
    const BrushRecord& r = records[n];
    table->SetValueAndRelease(Field(i, "Type"), CreateShortValue(r.kind), nullptr);
    table->SetValueAndRelease(Field(i, "Name"), CreateStringValue(r.name), nullptr);
    switch (r.kind) {
      case kBrushLine:
        table->SetValueAndRelease(Field(i, "Length"), CreateShortValue(r.first), nullptr);
        table->SetValueAndRelease(Field(i, "Angle"), CreateShortValue(r.second), nullptr);
        break;
      case kBrushRectangle:
        table->SetValueAndRelease(Field(i, "Width"), CreateShortValue(r.first), nullptr);
        table->SetValueAndRelease(Field(i, "Height"), CreateShortValue(r.second), nullptr);
        break;
      case kBrushCircle: {
        table->SetValueAndRelease(Field(i, "Size"), CreateShortValue(r.first), nullptr);
        CPointListPtr points = r.profile.ToPointList();
        table->SetValueAndRelease(Field(i, "Envelope"), CreatePointListValue(points.get()), nullptr);
        break;
      }
      default:
        break;
    }
  }
  return table.Detach();
}

std::optional<std::vector<BrushRecord>> ReadBrushSetTable(ISettingsTable* table, int count, std::string* why) {
  std::string scratch;
  std::string& reason = why ? *why : scratch;
  if (!table) {
    reason = "no brush set";
    return std::nullopt;
  }
  // Looks up one field of record i. A missing key or a wrong type gives null with the reason
  // filled in, so the callers below just return.
  const auto value = [&](int i, std::string_view word, SettingType type) -> ISettingValue* {
    ISettingValue* v = table->Lookup(Field(i, word));
    if (!v) {
      reason = Field(i, word) + " is missing";
      return nullptr;
    }
    if (v->GetType() != type) {
      reason = Field(i, word) + " has the wrong type";
      return nullptr;
    }
    return v;
  };
  std::vector<BrushRecord> records;
  for (int i = 0; i < count; ++i) {
    BrushRecord r;
    ISettingValue* type = value(i, "Type", SettingType::kShort);
    ISettingValue* name = value(i, "Name", SettingType::kString);
    if (!type || !name) return std::nullopt;
    r.kind = type->GetShort();
    // Names pass through the same cleaning as profile entries, so a snapshot cannot bring in a
    // comma that would split the entry WriteBrush makes of it. A null string counts as an empty
    // name.
    r.name = CleanBrushName(name->GetString() ? name->GetString() : "");
    // The kind chooses the keys to read. A second word means a line or a rectangle; a first word
    // alone means a circle, which has an envelope instead; none at all means an unknown kind.
    const char* words[2] = {nullptr, nullptr};
    if (r.kind == kBrushLine) words[0] = "Length", words[1] = "Angle";
    if (r.kind == kBrushRectangle) words[0] = "Width", words[1] = "Height";
    if (r.kind == kBrushCircle) words[0] = "Size";
    if (!words[0]) {
      reason = Field(i, "Type") + " is not a brush kind";
      return std::nullopt;
    }
    ISettingValue* first = value(i, words[0], SettingType::kShort);
    if (!first) return std::nullopt;
    r.first = first->GetShort();
    if (words[1]) {
      ISettingValue* second = value(i, words[1], SettingType::kShort);
      if (!second) return std::nullopt;
      r.second = second->GetShort();
    } else {
      ISettingValue* envelope = value(i, "Envelope", SettingType::kPointList);
      if (!envelope || !envelope->GetPointList()) return std::nullopt;
      r.profile.FromPointList(*envelope->GetPointList());
    }
    // The fields have the right types by now; this tests their values with the rule that profile
    // entries also pass.
    if (!IsSoundBrush(r)) {
      reason = "brush " + std::to_string(i) + " has values outside the brush ranges";
      return std::nullopt;
    }
    records.push_back(std::move(r));
  }
  return records;
}

}  // namespace mosaro
