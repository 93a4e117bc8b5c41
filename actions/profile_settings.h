#pragma once
// The profile text of setting values, and settings tables kept in profile
// sections.
//
// The text of one value is its tag in decimal, a comma, then by tag:
//   0  the short in decimal              0,20
//   1  the double with six decimals      1,0.200000
//   2  the text, the rest of the line    2,/films/a,b.avi
//   3  red,green,blue in decimal         3,0,255,0
//   4  red,green,blue,alpha              4,255,255,255,255
//   5  the entry's own key; the table goes to the section of that name
//   6, 7, 8  nothing more                7,
// Numbers are written and read in the C locale. A text holding a line break is
// written up to it, since a profile value is one line.
//
// A table in a section has one entry per table entry, named "0", "1", ... in
// the table's key order, each the key, a comma and the value's text, for
// example "0=paintSampleTime,0,20"; a table inside it gets a section of its
// own. Writing a table empties its section first, so no stale entry comes back.
//
// Reading splits a text into tokens at commas and tabs (a run of them counts
// as one): the tag, then the value's tokens. Integers read like the decimal
// prefix of the token (blanks and a sign allowed, 0 without digits) and keep
// their low 16 bits (shorts) or 8 bits (colour channels); a real that is not a
// finite decimal number reads as 0.0. A text is the rest of the line after the
// tag and the separator that ends it, so commas and tabs in it survive; it may
// be empty.
//
// Nested tables are limited to kMaxSettingsNesting levels, and none may use a
// section of the program's own ("Environment Settings Table", "Preferences",
// "Window", "Inks", "Recent File List" ... see IsReservedSection). Writing
// refuses such a table, a table that contains itself and too deep a nesting
// with CNotSupportedException, and then leaves the profile as it was. Reading
// skips an entry that names such a section, a section already read in the
// same read, or one nested too deeply.

#include <string>
#include <string_view>

#include "core/interfaces/settings.h"
#include "platform/profile/profile.h"

namespace mosaro {

// Whether the section name (any case) is one of the program's own sections.
bool IsReservedSection(std::string_view section);

// The value under key in the section, read as the given tag: a new value (one
// reference for the caller), or null when the entry is absent or empty, its
// tag differs, a token is missing, or the tag is not 0 to 4.
ISettingValue* ReadProfileValue(const Profile& profile, std::string_view section, std::string_view key,
                                SettingType tag);

// The text of value under key; a table value also writes its section (named
// key) into the profile.
std::string FormatProfileValue(Profile& profile, ISettingValue* value, std::string_view key);

// Writes the table into the section, emptying it first.
void WriteProfileTable(Profile& profile, ISettingsTable* table, std::string_view section);

// Writes every entry of the table but the one named except into the section
// as key = value text (the form of the environment's own section), emptying
// the section first; nested tables go to their own sections as above.
void WriteProfileSettings(Profile& profile, ISettingsTable* table, std::string_view section,
                          std::string_view except);

// Reads the section's entries "0", "1", ... into the table until the first
// absent or empty one: tags 0 to 4 as values, tag 5 as a new table read from
// the section its text names, higher tags skipped. A read value replaces the
// entry of its key; the table's other entries stay. Under the key "shaper" the
// text "Floating Selection" is read as "Marquee Selection". A missing token
// ends the read with false, keeping the entries read before it. True when the
// section had at least one entry; false at once for a reserved section.
bool ReadProfileTable(const Profile& profile, ISettingsTable* table, std::string_view section);

}  // namespace mosaro
