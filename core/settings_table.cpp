/*
 * Keeps named setting values in a fixed order and lets each set or removal be undone. The entries
 * live in a vector that gives the order, while a hash index maps each key to its position there,
 * so Insert and Erase must renumber the index for the entries they shift. SetValue and RemoveValue
 * change the table first, then hand the recorder an item with the old value and position. Applying
 * that item calls Restore, which changes the table without recording.
 */
#include "core/settings_table.h"

#include <cassert>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/com_object.h"
#include "core/interfaces/undo_item.h"
#include "core/setting_value.h"
#include "core/string_list.h"

namespace mosaro {
namespace {

// Together with the index's transparent comparison, this lets Find look up a string_view without
// building a std::string.
struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
};

class CSettingsTable final : public CComObject<ISettingsTable> {
 public:
  void RemoveAll() override;
  ISettingValue* Lookup(std::string_view key) const override;
  void CopyFrom(ISettingsTable* source, IUndoStep* recorder, IStringList* keys) override;
  void SetValue(std::string_view key, ISettingValue* value, IUndoStep* recorder) override;
  void SetValueAndRelease(std::string_view key, ISettingValue* value, IUndoStep* recorder) override;
  void RemoveValue(std::string_view key, IUndoStep* recorder) override;
  int GetCount() const override { return static_cast<int>(entries_.size()); }
  IStringList* GetKeyList() const override;

  // Puts key back as it was: absent when value is null, else holding value,
  // in its place when present and at position (at most the end) when not.
  void Restore(std::string_view key, CSettingValuePtr value, std::size_t position);

 private:
  struct Entry {
    std::string key;
    CSettingValuePtr value;
  };

  std::optional<std::size_t> Find(std::string_view key) const;
  void Insert(std::size_t position, std::string_view key, CSettingValuePtr value);
  CSettingValuePtr Erase(std::size_t position);
  // Hands the recorder an item that puts key back to (previous, position).
  void Record(IUndoStep* recorder, std::string_view key, CSettingValuePtr previous, std::size_t position);

  std::vector<Entry> entries_;
  // Maps the key of entries_[i] to i for each entry; no key occurs twice.
  std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> index_;
};

class CSettingUndoItem final : public CComObject<IUndoItem> {
 public:
  CSettingUndoItem(CSettingsTable* table, std::string_view key, CSettingValuePtr previous, std::size_t position)
      : table_(ComPtr<ISettingsTable>::Share(table)), key_(key), previous_(std::move(previous)), position_(position) {}

  // Passes a clone of the holder and keeps previous_, so the item can be applied again.
  void Apply() override { Table()->Restore(key_, previous_.Clone(), position_); }
  std::uint32_t GetMemorySize(int) override { return 1; }
  std::uint32_t GetDiskSize(int) override { return 0; }

 private:
  // The cast holds because the constructor accepts only a CSettingsTable.
  CSettingsTable* Table() const { return static_cast<CSettingsTable*>(table_.get()); }

  // This reference keeps the table alive for as long as the undo item exists.
  CSettingsTablePtr table_;
  std::string key_;
  CSettingValuePtr previous_;  // null when the key had no entry
  std::size_t position_;       // where the key stood, or was to stand
};

void CSettingsTable::RemoveAll() {
  index_.clear();
  entries_.clear();
}

std::optional<std::size_t> CSettingsTable::Find(std::string_view key) const {
  const auto found = index_.find(key);
  if (found == index_.end()) return std::nullopt;
  return found->second;
}

// The pointer is borrowed: no reference is added for the caller. Null means the key is absent.
ISettingValue* CSettingsTable::Lookup(std::string_view key) const {
  const auto position = Find(key);
  return position ? entries_[*position].value.get() : nullptr;
}

// Merges rather than replaces: entries whose keys are not copied stay as they are. A null keys
// copies the whole source, in the source's order.
void CSettingsTable::CopyFrom(ISettingsTable* source, IUndoStep* recorder, IStringList* keys) {
  CStringListPtr all;
  if (!keys) {
    all.Reset(source->GetKeyList());
    keys = all.get();
  }
  for (int i = 0; i < keys->GetCount(); ++i) {
    const std::string& key = keys->GetAt(i);
    // A listed key that source lacks is skipped, not removed here. The clone's reference passes to
    // SetValueAndRelease, so this loop releases nothing.
    if (ISettingValue* value = source->Lookup(key)) SetValueAndRelease(key, value->Clone(), recorder);
  }
}

// The key must be absent and position at most the entry count. With a, b, c at 0, 1, 2, inserting
// x at 1 gives a 0, x 1, b 2, c 3.
void CSettingsTable::Insert(std::size_t position, std::string_view key, CSettingValuePtr value) {
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(position), Entry{std::string(key), std::move(value)});
  try {
    // If the index cannot take the key, the new entry is taken out again, so vector and index
    // still agree when the exception leaves.
    index_.emplace(std::string(key), position);
  } catch (...) {
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    throw;
  }
  for (std::size_t i = position + 1; i < entries_.size(); ++i) index_[entries_[i].key] = i;
}

CSettingValuePtr CSettingsTable::Erase(std::size_t position) {
  CSettingValuePtr value = std::move(entries_[position].value);
  // The index goes first because the key is read from the entry that the next line destroys.
  index_.erase(index_.find(std::string_view(entries_[position].key)));
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
  // Erasing position 1 of four moves the entries at 2 and 3 to 1 and 2.
  for (std::size_t i = position; i < entries_.size(); ++i) index_.find(std::string_view(entries_[i].key))->second = i;
  return value;
}

void CSettingsTable::Record(IUndoStep* recorder, std::string_view key, CSettingValuePtr previous,
                            std::size_t position) {
  // The local holder drops the factory's reference on return, even if AddItem throws.
  ComPtr<IUndoItem> item(NewComObject<CSettingUndoItem>(this, key, std::move(previous), position));
  recorder->AddItem(item.get());
}

void CSettingsTable::SetValue(std::string_view key, ISettingValue* value, IUndoStep* recorder) {
  assert(value);
  // The new value is held before the old one is let go, so storing the value
  // a key already holds is safe.
  CSettingValuePtr added = CSettingValuePtr::Share(value);
  CSettingValuePtr previous;
  // A new key goes to the end. Its item carries a null previous value, so undoing it erases the
  // key.
  std::size_t position = entries_.size();
  if (const auto found = Find(key)) {
    position = *found;
    previous = std::exchange(entries_[position].value, std::move(added));
  } else {
    Insert(position, key, std::move(added));
  }
  if (recorder) Record(recorder, key, std::move(previous), position);
}

void CSettingsTable::SetValueAndRelease(std::string_view key, ISettingValue* value, IUndoStep* recorder) {
  // Adopting first means the caller's reference is released on return and also when SetValue
  // throws.
  CSettingValuePtr adopted(value);
  SetValue(key, value, recorder);
}

void CSettingsTable::RemoveValue(std::string_view key, IUndoStep* recorder) {
  CSettingValuePtr removed;
  std::size_t position = entries_.size();
  if (const auto found = Find(key)) {
    position = *found;
    removed = Erase(position);
  }
  // An absent key still records an item; its null value makes Restore leave the key absent.
  if (recorder) Record(recorder, key, std::move(removed), position);
}

IStringList* CSettingsTable::GetKeyList() const {
  CStringListPtr keys(CreateStringList());
  for (const Entry& entry : entries_) keys->Add(entry.key);
  return keys.Detach();
}

void CSettingsTable::Restore(std::string_view key, CSettingValuePtr value, std::size_t position) {
  const auto found = Find(key);
  if (!value) {
    if (found) Erase(*found);
  } else if (found) {
    entries_[*found].value = std::move(value);
  } else {
    // The position is limited because a vector cannot insert past its end: position 5 with 3
    // entries becomes 3.
    Insert(std::min(position, entries_.size()), key, std::move(value));
  }
}

}  // namespace

ISettingsTable* CreateSettingsTable() { return NewComObject<CSettingsTable>(); }

}  // namespace mosaro
