#pragma once
// Setting values, settings tables and string lists.
//
// A SettingValue holds one typed value; a SettingsTable is the system's record
// of named values (environment settings, action parameters, a shaper's
// captured settings); a StringList carries lists of texts such as key lists.
// Texts are UTF-8. Every object here is reference counted; an operation that
// answers an object "without AddRef" lends it for as long as its owner keeps it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/color.h"
#include "core/interfaces/unknown.h"

namespace mosaro {

class IPointList;
class ISettingsTable;
class IStringList;
class IUndoStep;

// The tag of a setting value; the numbers are those of the archive and profile
// forms.
enum class SettingType : std::uint16_t {
  kShort = 0,
  kDouble = 1,
  kString = 2,
  kRgb = 3,
  kRgba = 4,
  kTable = 5,
  kPointList = 6,
  // A table holding "start" and "end": a value that differs between the two
  // keyframes of a segment.
  kInterpolated = 7,
  kBlob = 8,
  // A value under construction; no factory hands one out.
  kUnset = 666,
};

class ISettingValue : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("29680a40-2250-101b-98a9-04021c007002");

  virtual SettingType GetType() const = 0;
  // A new, independent value of the same tag (one reference for the caller):
  // texts, blocks, point lists and tables are copied, tables to any depth. Null
  // for a value without a tag.
  virtual ISettingValue* Clone() const = 0;

  // Each getter is for its own tag only; asked of a value of another tag it
  // raises CNotSupportedException.
  virtual std::int16_t GetShort() const = 0;
  virtual double GetDouble() const = 0;
  // The text, owned by the value; null for a value made from a null text.
  virtual const char* GetString() const = 0;
  virtual RGBColor GetRGB() const = 0;
  virtual RGBAColor GetRGBA() const = 0;
  // The held table, point list or start/end table, without AddRef.
  virtual ISettingsTable* GetTable() const = 0;
  virtual IPointList* GetPointList() const = 0;
  virtual ISettingsTable* GetInterpolated() const = 0;
  // The block's bytes, owned by the value; at most 65535 of them.
  virtual std::span<const std::uint8_t> GetBlob() const = 0;

 protected:
  ~ISettingValue() = default;
};

// Keys are compared exactly (case matters) and kept in insertion order: the
// key list, the archive and the profile follow it; a replaced key keeps its
// place. Changes given a recorder (an undo step, or null for none) leave an
// undo item that puts the key back as it was, in its place.
class ISettingsTable : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("7c4c7020-2250-101b-98a9-04021c007002");

  // Releases every value and empties the table (records nothing).
  virtual void RemoveAll() = 0;
  // The value under key, or null; without AddRef.
  virtual ISettingValue* Lookup(std::string_view key) const = 0;
  // Stores a clone of each source value under its key, through SetValue with
  // the recorder: the keys of the list, or every key of the source when keys
  // is null. Keys the source lacks are skipped.
  virtual void CopyFrom(ISettingsTable* source, IUndoStep* recorder, IStringList* keys) = 0;
  // Stores value (AddRef'd; never null) under key, replacing the entry in its
  // place or adding one at the end. Storing the value a key already holds is
  // safe.
  virtual void SetValue(std::string_view key, ISettingValue* value, IUndoStep* recorder) = 0;
  // SetValue, then releases the caller's reference: the way to store a
  // freshly made value.
  virtual void SetValueAndRelease(std::string_view key, ISettingValue* value, IUndoStep* recorder) = 0;
  // Removes key; nothing happens to the table when it is absent.
  virtual void RemoveValue(std::string_view key, IUndoStep* recorder) = 0;
  virtual int GetCount() const = 0;
  // A new list (one reference for the caller) of every key, in table order.
  virtual IStringList* GetKeyList() const = 0;

 protected:
  ~ISettingsTable() = default;
};

class IStringList : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("6ad10900-2250-101b-98a9-04021c007002");

  virtual int GetCount() const = 0;
  // The text at index 0 to count - 1, owned by the list.
  virtual const std::string& GetAt(int index) const = 0;
  // Appends a copy of the text and returns its index.
  virtual int Add(std::string_view text) = 0;
  // Whether a text equal to the given one is in the list.
  virtual bool Contains(std::string_view text) const = 0;

 protected:
  ~IStringList() = default;
};

}  // namespace mosaro
