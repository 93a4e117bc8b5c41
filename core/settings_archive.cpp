/*
 * Writes settings tables to an archive and reads them back, calling itself for tables inside
 * tables. On storing, TableWriter walks the keys and writes each value by its tag; on loading,
 * ReadTable takes the entries in the same order and ReadValue builds each value through the
 * factories. The two switches over the tag must match field for field, because apart from the tag
 * nothing in the data marks where a value begins. Both directions count nesting from 0 at the
 * outermost table and apply the same limit, so a table refused for its depth on one side is
 * refused on the other.
 */
#include "core/settings_archive.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/interfaces/point_list.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/string_list.h"

namespace mosaro {
namespace {

// Being noreturn, it lets ReadValue end in a call to it without a return statement.
[[noreturn]] void Fail(int cause, const std::string& detail) { throw CArchiveException(cause, detail); }

class TableWriter {
 public:
  explicit TableWriter(CArchive& out) : out_(out) {}

  void Write(ISettingsTable* table) {
    if (!table) {
      out_.WriteWord(0);
      return;
    }
    // Only the tables now being written are searched. A table met among its own ancestors would
    // recurse without end, while one table used by two sibling entries is allowed and is written
    // out twice.
    if (std::ranges::find(open_, table) != open_.end()) Fail(CArchiveException::kGeneric, "a settings table contains itself");
    // The size of open_ is this table's level: 0 for the outermost. Level 32 is written, level 33
    // is refused.
    if (static_cast<int>(open_.size()) > kMaxSettingsNesting) {
      Fail(CArchiveException::kGeneric, "settings tables are nested too deeply");
    }
    // The count goes out as a WORD, where 65536 would be cut to 0 and its entries would be read as
    // whatever follows the table.
    if (table->GetCount() > 0xFFFF) Fail(CArchiveException::kGeneric, "a settings table has over 65535 entries");
    open_.push_back(table);
    CStringListPtr keys(table->GetKeyList());
    out_.WriteWord(1);
    out_.WriteWord(static_cast<std::uint16_t>(keys->GetCount()));
    for (int i = 0; i < keys->GetCount(); ++i) {
      out_.WriteString(keys->GetAt(i));
      WriteValue(table->Lookup(keys->GetAt(i)));
    }
    // Takes the table off the path again, so that a later sibling may hold it too.
    open_.pop_back();
  }

 private:
  void WriteValue(ISettingValue* value) {
    const SettingType type = value->GetType();
    out_.WriteWord(static_cast<std::uint16_t>(type));
    switch (type) {
      case SettingType::kShort:
        out_.WriteLong(value->GetShort());
        break;
      case SettingType::kDouble:
        out_.WriteDouble(value->GetDouble());
        break;
      case SettingType::kString: {
        const char* text = value->GetString();
        // The archive has no form for a null text, so after a round trip a null text comes back as
        // a non-null, empty one.
        out_.WriteString(text ? text : "");
        break;
      }
      case SettingType::kRgb: {
        const RGBColor c = value->GetRGB();
        for (std::uint8_t b : {c.red, c.green, c.blue}) out_.WriteByte(b);
        break;
      }
      case SettingType::kRgba: {
        const RGBAColor c = value->GetRGBA();
        for (std::uint8_t b : {c.red, c.green, c.blue, c.alpha}) out_.WriteByte(b);
        break;
      }
      case SettingType::kTable:
        Write(value->GetTable());
        break;
      case SettingType::kInterpolated:
        Write(value->GetInterpolated());
        break;
      case SettingType::kPointList: {
        IPointList* list = value->GetPointList();
        out_.WriteLong(list->GetCount());
        for (std::int32_t i = 0; i < list->GetCount(); ++i) {
          const RealPoint p = list->GetPoint(i);
          out_.WriteDouble(p.x);
          out_.WriteDouble(p.y);
          out_.WriteDouble(list->GetTime(i));
          out_.WriteDouble(list->GetPressure(i));
        }
        break;
      }
      case SettingType::kBlob: {
        const auto bytes = value->GetBlob();
        // A length of 40000 becomes -25536 as a signed short and is stored as the LONG 0xFFFF9C40;
        // the reader keeps the low 16 bits, 0x9C40, and has 40000 again. CreateBlobValue's limit
        // of 65535 means the first cast loses nothing.
        out_.WriteLong(static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes.size())));
        out_.WriteBytes(bytes);
        break;
      }
      case SettingType::kUnset:
        Fail(CArchiveException::kGeneric, "a setting value without a type cannot be written");
    }
  }

  CArchive& out_;
  // Holds plain pointers without references, used to detect cycles and to measure depth.
  std::vector<ISettingsTable*> open_;  // the tables being written, outermost first
};

// Declared ahead because the readers call each other in a ring: ReadTable, ReadValue,
// ReadNestedTable and ReadTable again. The nesting argument is the level of the table being read.
CSettingsTablePtr ReadTable(CArchive& in, int nesting);

// The nested table of a tag 5 or 7 entry, which must be there.
CSettingsTablePtr ReadNestedTable(CArchive& in, int nesting) {
  // Checked before any of the nested table is read, so hostile or damaged data cannot drive the
  // recursion past the limit.
  if (nesting > kMaxSettingsNesting) Fail(CArchiveException::kInvalidFormat, "settings tables are nested too deeply");
  CSettingsTablePtr table = ReadTable(in, nesting);
  if (!table) Fail(CArchiveException::kInvalidFormat, "a nested settings table is missing");
  return table;
}

CSettingValuePtr ReadValue(CArchive& in, std::uint16_t tag, int nesting) {
  switch (static_cast<SettingType>(tag)) {
    case SettingType::kShort:
      return CSettingValuePtr(CreateShortValue(static_cast<std::int16_t>(in.ReadLong())));
    case SettingType::kDouble:
      return CSettingValuePtr(CreateDoubleValue(in.ReadDouble()));
    case SettingType::kString:
      return CSettingValuePtr(CreateStringValue(std::string_view(in.ReadString())));
    case SettingType::kRgb: {
      const auto b = in.ReadBytes(3);
      return CSettingValuePtr(CreateRGBValue(RGBColor(b[0], b[1], b[2])));
    }
    case SettingType::kRgba: {
      const auto b = in.ReadBytes(4);
      return CSettingValuePtr(CreateRGBAValue(RGBAColor(b[0], b[1], b[2], b[3])));
    }
    case SettingType::kTable:
      // The value takes its own reference to the table; the temporary holder then drops the first
      // one, leaving the value as owner.
      return CSettingValuePtr(CreateTableValue(ReadNestedTable(in, nesting + 1)));
    case SettingType::kInterpolated: {
      CSettingsTablePtr pair = ReadNestedTable(in, nesting + 1);
      // Both entries are required at load time, so a table lacking either never becomes an
      // interpolated value.
      if (!pair->Lookup("start") || !pair->Lookup("end")) {
        Fail(CArchiveException::kInvalidFormat, "a start/end setting lacks its start or end");
      }
      return CSettingValuePtr(CreateInterpolatedValue(pair));
    }
    case SettingType::kPointList: {
      const std::int32_t count = in.ReadLong();
      if (count < 0 || count > kPointListMaxSamples) {
        Fail(CArchiveException::kInvalidFormat, "a point list of " + std::to_string(count) + " samples");
      }
      // Each sample is four DOUBLEs of 8 bytes, 32 in all, so 100 samples need 3200 bytes. Testing
      // this first refuses a false count before a list is built.
      if (static_cast<std::size_t>(count) * 32 > in.Remaining()) {
        Fail(CArchiveException::kEndOfFile, "the archive ends inside a point list");
      }
      CPointListPtr list(CreatePointList());
      for (std::int32_t i = 0; i < count; ++i) {
        // The reads are separate statements because C++ does not fix the order in which function
        // arguments are evaluated. Only the pressure, the last field, is read inside the call.
        const double x = in.ReadDouble();
        const double y = in.ReadDouble();
        const double time = in.ReadDouble();
        list->Append(RealPoint(x, y), time, in.ReadDouble());
      }
      return CSettingValuePtr(CreatePointListValue(list));
    }
    case SettingType::kBlob: {
      const auto length = static_cast<std::uint16_t>(in.ReadLong());
      return CSettingValuePtr(CreateBlobValue(in.ReadBytes(length)));
    }
    case SettingType::kUnset:
      break;
  }
  // Reached for the unset tag and for any number that matches no case.
  Fail(CArchiveException::kInvalidFormat, "unknown setting type " + std::to_string(tag));
}

CSettingsTablePtr ReadTable(CArchive& in, int nesting) {
  // Null means that no table was stored. A table without entries is different: it has a present
  // word of 1 and a count of 0, and gives an empty table.
  if (in.ReadWord() == 0) return nullptr;
  CSettingsTablePtr table(CreateSettingsTable());
  const std::uint16_t count = in.ReadWord();
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::string key = in.ReadString();
    const std::uint16_t tag = in.ReadWord();
    table->SetValue(key, ReadValue(in, tag, nesting), nullptr);
  }
  return table;
}

}  // namespace

void SerializeSettingsTable(CSettingsTablePtr& table, CArchive& archive) {
  if (archive.IsLoading()) {
    // The assignment happens only once the whole block has been read, so a load that throws leaves
    // the caller's holder with the table it had.
    table = ReadTable(archive, 0);
    return;
  }
  // Written aside first, so that a refused table adds nothing.
  CArchive block;
  TableWriter(block).Write(table.get());
  archive.WriteBytes(block.Data());
}

}  // namespace mosaro
