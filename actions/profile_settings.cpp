#include "actions/profile_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/ascii_case.h"
#include "core/exceptions.h"
#include "core/settings_archive.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"

namespace mosaro {
namespace {

// The profile sections the program keeps for itself; no settings table may be
// written over one of them.
constexpr std::string_view kReservedSections[] = {
    "Environment Settings Table", "Command Logging", "Preferences", "Window", "Dialog Variables", "TimeBar",
    "Brushes", "Gradients", "Brush Envelopes", "Action Envelopes", "Artwork", "PlugIns", "Inks", "Colors",
    "Recent File List",
};

bool IsSeparator(char c) { return c == ',' || c == '\t'; }

// Tokens of a profile text, split at commas and tabs.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : rest_(text) {}

  // The next token, or none when only separators are left.
  std::optional<std::string_view> Next() {
    while (!rest_.empty() && IsSeparator(rest_.front())) rest_.remove_prefix(1);
    if (rest_.empty()) return std::nullopt;
    std::size_t end = 0;
    while (end < rest_.size() && !IsSeparator(rest_[end])) ++end;
    const auto token = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return token;
  }
  // Everything after the separator that ended the last token, or none when
  // that token ended the text.
  std::optional<std::string_view> Rest() const {
    if (rest_.empty()) return std::nullopt;
    return rest_.substr(1);
  }

 private:
  std::string_view rest_;
};

// Where the token's leading blanks (space, tab, line and page breaks) end.
std::size_t SkipBlanks(std::string_view token) {
  std::size_t i = 0;
  while (i < token.size() && (token[i] == ' ' || (token[i] >= '\t' && token[i] <= '\r'))) ++i;
  return i;
}

// The decimal prefix of a token like the C library's atoi: blanks and a sign
// first, digits up to the first other character; kept modulo 2^32.
std::uint32_t ParseInteger(std::string_view token) {
  std::size_t i = SkipBlanks(token);
  bool negative = false;
  if (i < token.size() && (token[i] == '-' || token[i] == '+')) negative = token[i++] == '-';
  std::uint32_t value = 0;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) value = value * 10 + (token[i] - '0');
  return negative ? 0u - value : value;
}

double ParseReal(std::string_view token) {
  std::size_t i = SkipBlanks(token);
  if (i < token.size() && token[i] == '+') ++i;
  double value = 0.0;
  const auto result = std::from_chars(token.data() + i, token.data() + token.size(), value);
  return result.ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

std::uint8_t Channel(std::string_view token) { return static_cast<std::uint8_t>(ParseInteger(token)); }

// The value of a tag 0 to 4 from the tokens after the tag; null when a token
// is missing.
CSettingValuePtr ParseValue(SettingType tag, Tokens& tokens) {
  if (tag == SettingType::kString) {
    const auto text = tokens.Rest();
    return text ? CSettingValuePtr(CreateStringValue(*text)) : nullptr;
  }
  const int channels = tag == SettingType::kRgb ? 3 : tag == SettingType::kRgba ? 4 : 1;
  std::string_view parts[4];
  for (int i = 0; i < channels; ++i) {
    const auto token = tokens.Next();
    if (!token) return nullptr;
    parts[i] = *token;
  }
  switch (tag) {
    case SettingType::kShort:
      return CSettingValuePtr(CreateShortValue(static_cast<std::int16_t>(ParseInteger(parts[0]))));
    case SettingType::kDouble:
      return CSettingValuePtr(CreateDoubleValue(ParseReal(parts[0])));
    case SettingType::kRgb:
      return CSettingValuePtr(CreateRGBValue(RGBColor(Channel(parts[0]), Channel(parts[1]), Channel(parts[2]))));
    default:
      return CSettingValuePtr(
          CreateRGBAValue(RGBAColor(Channel(parts[0]), Channel(parts[1]), Channel(parts[2]), Channel(parts[3]))));
  }
}

bool IsPlainTag(std::uint32_t tag) { return tag <= static_cast<std::uint32_t>(SettingType::kRgba); }

template <class Number>
std::string Decimal(Number value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string FixedSix(double value) {
  // A finite double has at most 309 integer digits.
  char buffer[330];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

class TableWriter {
 public:
  explicit TableWriter(Profile& profile) : profile_(profile) {}

  // The value's text; a table value's section is written by WriteNested.
  static std::string Text(ISettingValue* value, std::string_view key) {
    const SettingType type = value->GetType();
    std::string text = Decimal(static_cast<int>(type)) + ',';
    switch (type) {
      case SettingType::kShort:
        return text + Decimal(value->GetShort());
      case SettingType::kDouble:
        return text + FixedSix(value->GetDouble());
      case SettingType::kString: {
        const std::string_view s = value->GetString() ? value->GetString() : "";
        return text.append(s.substr(0, s.find_first_of("\r\n")));
      }
      case SettingType::kRgb: {
        const RGBColor c = value->GetRGB();
        return text + Decimal(+c.red) + ',' + Decimal(+c.green) + ',' + Decimal(+c.blue);
      }
      case SettingType::kRgba: {
        const RGBAColor c = value->GetRGBA();
        return text + Decimal(+c.red) + ',' + Decimal(+c.green) + ',' + Decimal(+c.blue) + ',' + Decimal(+c.alpha);
      }
      case SettingType::kTable:
        return text.append(key);
      default:
        return text;
    }
  }

  // Writes the section of a table value, named after its key.
  void WriteNested(ISettingValue* value, std::string_view key) {
    if (value->GetType() == SettingType::kTable) Write(value->GetTable(), key);
  }

  // Writes table into section as numbered entries.
  void Write(ISettingsTable* table, std::string_view section) {
    if (IsReservedSection(section)) {
      throw CNotSupportedException("\"" + std::string(section) + "\" is one of the program's own profile sections");
    }
    if (std::ranges::find(open_, table) != open_.end()) {
      throw CNotSupportedException("the settings table \"" + std::string(section) + "\" contains itself");
    }
    if (static_cast<int>(open_.size()) > kMaxSettingsNesting) {
      throw CNotSupportedException("settings tables are nested too deeply at \"" + std::string(section) + "\"");
    }
    WriteEntries(table, section, [](int i, const std::string& key) { return std::optional(Entry{Decimal(i), key + ','}); });
  }

  // Writes the entries of table as key = text into section (the top-level
  // form), except the entry named except.
  void WriteKeyed(ISettingsTable* table, std::string_view section, std::string_view except) {
    WriteEntries(table, section, [&](int, const std::string& key) {
      return key == except ? std::nullopt : std::optional(Entry{key, {}});
    });
  }

 private:
  // The profile entry of table entry i: its name and what leads its text.
  struct Entry {
    std::string name;
    std::string prefix;
  };

  // entry_of(i, key) gives the profile entry of table entry i, or none to
  // leave it out.
  template <class EntryOf>
  void WriteEntries(ISettingsTable* table, std::string_view section, EntryOf entry_of) {
    open_.push_back(table);
    profile_.ClearSection(section);
    CStringListPtr keys(table->GetKeyList());
    for (int i = 0; i < keys->GetCount(); ++i) {
      const std::string& key = keys->GetAt(i);
      const std::optional<Entry> entry = entry_of(i, key);
      if (!entry) continue;
      ISettingValue* value = table->Lookup(key);
      profile_.WriteString(section, entry->name, entry->prefix + Text(value, key));
      WriteNested(value, key);
    }
    open_.pop_back();
  }

  Profile& profile_;
  std::vector<ISettingsTable*> open_;  // the tables being written, outermost first
};

class TableReader {
 public:
  explicit TableReader(const Profile& profile) : profile_(profile) {}

  bool Read(ISettingsTable* table, std::string_view section, int nesting) {
    read_.emplace_back(section);
    for (int i = 0;; ++i) {
      const std::string text = profile_.GetString(section, Decimal(i));
      if (text.empty()) return i > 0;
      Tokens tokens(text);
      const auto key = tokens.Next();
      const auto tag_token = key ? tokens.Next() : std::nullopt;
      if (!tag_token) return false;
      const std::uint32_t tag = ParseInteger(*tag_token);
      if (IsPlainTag(tag)) {
        CSettingValuePtr value = ParseValue(static_cast<SettingType>(tag), tokens);
        if (!value) return false;
        if (*key == "shaper" && value->GetType() == SettingType::kString &&
            std::string_view(value->GetString()) == "Floating Selection") {
          value.Reset(CreateStringValue("Marquee Selection"));
        }
        table->SetValue(*key, value, nullptr);
      } else if (tag == static_cast<std::uint32_t>(SettingType::kTable)) {
        const auto name = tokens.Next();
        if (!name) return false;
        if (!MayRead(*name, nesting + 1)) continue;
        CSettingsTablePtr nested(CreateSettingsTable());
        table->SetValueAndRelease(*key, CreateTableValue(nested), nullptr);
        Read(nested, *name, nesting + 1);
      }
    }
  }

  bool MayRead(std::string_view section, int nesting) const {
    return nesting <= kMaxSettingsNesting && !IsReservedSection(section) &&
           std::ranges::none_of(read_, [&](const std::string& s) { return EqualsIgnoringAsciiCase(s, section); });
  }

 private:
  const Profile& profile_;
  std::vector<std::string> read_;  // every section read so far
};

}  // namespace

bool IsReservedSection(std::string_view section) {
  return std::ranges::any_of(kReservedSections, [&](std::string_view s) { return EqualsIgnoringAsciiCase(s, section); });
}

ISettingValue* ReadProfileValue(const Profile& profile, std::string_view section, std::string_view key,
                                SettingType tag) {
  const std::string text = profile.GetString(section, key);
  if (text.empty()) return nullptr;
  Tokens tokens(text);
  const auto tag_token = tokens.Next();
  if (!tag_token || ParseInteger(*tag_token) != static_cast<std::uint32_t>(tag) ||
      !IsPlainTag(static_cast<std::uint32_t>(tag))) {
    return nullptr;
  }
  return ParseValue(tag, tokens).Detach();
}

std::string FormatProfileValue(Profile& profile, ISettingValue* value, std::string_view key) {
  Profile staged = profile;
  TableWriter(staged).WriteNested(value, key);
  profile = std::move(staged);
  return TableWriter::Text(value, key);
}

void WriteProfileTable(Profile& profile, ISettingsTable* table, std::string_view section) {
  Profile staged = profile;
  TableWriter(staged).Write(table, section);
  profile = std::move(staged);
}

void WriteProfileSettings(Profile& profile, ISettingsTable* table, std::string_view section,
                          std::string_view except) {
  Profile staged = profile;
  TableWriter(staged).WriteKeyed(table, section, except);
  profile = std::move(staged);
}

bool ReadProfileTable(const Profile& profile, ISettingsTable* table, std::string_view section) {
  TableReader reader(profile);
  return reader.MayRead(section, 0) && reader.Read(table, section, 0);
}

}  // namespace mosaro
