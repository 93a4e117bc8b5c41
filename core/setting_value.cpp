/*
 * Implements the typed setting value as a tag and a variant payload, both fixed when the value is
 * made. The factories at the end pair each tag with its payload type, and every getter goes
 * through one check of the tag before it touches the payload. Tables and point lists are shared
 * with the caller, not copied, while text and byte blocks are copied. Clone is the way to a value
 * whose table is separate from the original's.
 */
#include "core/setting_value.h"

#include <cassert>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/com_object.h"
#include "core/interfaces/point_list.h"
#include "core/settings_table.h"

namespace mosaro {
namespace {

// No method replaces the tag or the payload after construction. A held table or point list is
// still a live object: a change made to it through another reference shows in this value.
class CSettingValue final : public CComObject<ISettingValue> {
 public:
  using Text = std::optional<std::string>;
  using Blob = std::vector<std::uint8_t>;
  using Payload = std::variant<std::int16_t, double, Text, RGBColor, RGBAColor, CSettingsTablePtr, CPointListPtr, Blob>;

  CSettingValue(SettingType type, Payload payload) : type_(type), payload_(std::move(payload)) {}

  SettingType GetType() const override { return type_; }
  ISettingValue* Clone() const override;

  std::int16_t GetShort() const override { return Get<std::int16_t>(SettingType::kShort); }
  double GetDouble() const override { return Get<double>(SettingType::kDouble); }
  const char* GetString() const override {
    const Text& text = Get<Text>(SettingType::kString);
    // The pointer leads into the text held by this value, so it must not be used after the value
    // is released.
    return text ? text->c_str() : nullptr;
  }
  RGBColor GetRGB() const override { return Get<RGBColor>(SettingType::kRgb); }
  RGBAColor GetRGBA() const override { return Get<RGBAColor>(SettingType::kRgba); }
  ISettingsTable* GetTable() const override { return Get<CSettingsTablePtr>(SettingType::kTable).get(); }
  IPointList* GetPointList() const override { return Get<CPointListPtr>(SettingType::kPointList).get(); }
  ISettingsTable* GetInterpolated() const override {
    return Get<CSettingsTablePtr>(SettingType::kInterpolated).get();
  }
  std::span<const std::uint8_t> GetBlob() const override { return Get<Blob>(SettingType::kBlob); }

 private:
  // Reading under the wrong tag throws instead of converting, so a short cannot be read with
  // GetDouble. The std::get below succeeds as long as tag and payload type were paired correctly
  // at construction.
  template <class T>
  const T& Get(SettingType wanted) const {
    if (type_ != wanted) {
      throw CNotSupportedException("setting value of type " + std::to_string(static_cast<int>(type_)) +
                                   " read as type " + std::to_string(static_cast<int>(wanted)));
    }
    return std::get<T>(payload_);
  }

  // Kept beside the variant because the payload type does not settle the tag: kTable and
  // kInterpolated both hold a CSettingsTablePtr.
  SettingType type_;
  Payload payload_;
};

ISettingValue* MakeValue(SettingType type, CSettingValue::Payload payload) {
  return NewComObject<CSettingValue>(type, std::move(payload));
}

// A new table holding a clone of every entry of source, to any depth.
CSettingsTablePtr CloneTable(ISettingsTable* source) {
  CSettingsTablePtr copy(CreateSettingsTable());
  copy->CopyFrom(source, nullptr, nullptr);
  return copy;
}

ISettingValue* CSettingValue::Clone() const {
  switch (type_) {
    case SettingType::kShort:
      return CreateShortValue(GetShort());
    case SettingType::kDouble:
      return CreateDoubleValue(GetDouble());
    case SettingType::kString:
      // Copies the optional text itself, which keeps a null text null and keeps characters after
      // an embedded NUL; a copy made through GetString would stop at that NUL.
      return MakeValue(type_, std::get<Text>(payload_));
    case SettingType::kRgb:
      return CreateRGBValue(GetRGB());
    case SettingType::kRgba:
      return CreateRGBAValue(GetRGBA());
    case SettingType::kTable:
    case SettingType::kInterpolated:
      // Passing type_ on lets both kinds of table share this branch and keep their own tag in the
      // clone.
      return MakeValue(type_, CloneTable(std::get<CSettingsTablePtr>(payload_).get()));
    case SettingType::kPointList:
      return MakeValue(type_, GetPointList()->CopyRange(0, -1));
    case SettingType::kBlob:
      return CreateBlobValue(GetBlob());
    // No factory here makes a value with this tag; a value carrying it would clone to null.
    case SettingType::kUnset:
      break;
  }
  return nullptr;
}

}  // namespace

ISettingValue* CreateShortValue(std::int16_t value) { return MakeValue(SettingType::kShort, value); }

ISettingValue* CreateDoubleValue(double value) { return MakeValue(SettingType::kDouble, value); }

ISettingValue* CreateStringValue(const char* text) {
  return MakeValue(SettingType::kString, text ? CSettingValue::Text(text) : std::nullopt);
}

// The result is never a null text, unlike that of the pointer overload. A string literal picks the
// pointer overload, so a std::string_view has to be passed explicitly to come here.
ISettingValue* CreateStringValue(std::string_view text) {
  return MakeValue(SettingType::kString, CSettingValue::Text(std::string(text)));
}

ISettingValue* CreateRGBValue(RGBColor color) {
  return MakeValue(SettingType::kRgb, RGBColor(color.red, color.green, color.blue));
}

ISettingValue* CreateRGBAValue(RGBAColor color) { return MakeValue(SettingType::kRgba, color); }

// Share takes a reference of its own, so the caller keeps, and must still release, the one it had.
// The assert guards against null only in builds where asserts are on.
ISettingValue* CreateTableValue(ISettingsTable* table) {
  assert(table);
  return MakeValue(SettingType::kTable, CSettingsTablePtr::Share(table));
}

ISettingValue* CreatePointListValue(IPointList* list) {
  assert(list);
  return MakeValue(SettingType::kPointList, CPointListPtr::Share(list));
}

// The table is not searched for its two entries here; the archive reader checks for them before it
// calls this.
ISettingValue* CreateInterpolatedValue(ISettingsTable* table) {
  assert(table);
  return MakeValue(SettingType::kInterpolated, CSettingsTablePtr::Share(table));
}

ISettingValue* CreateBlobValue(std::span<const std::uint8_t> bytes) {
  // The archive stores a block's length in 16 bits, so 65535 bytes is the longest block that can
  // be read back; 65536 is refused here.
  if (bytes.size() > 0xFFFF) {
    throw CNotSupportedException("a byte block of " + std::to_string(bytes.size()) + " bytes is over 65535");
  }
  return MakeValue(SettingType::kBlob, CSettingValue::Blob(bytes.begin(), bytes.end()));
}

}  // namespace mosaro
