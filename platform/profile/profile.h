#pragma once
// Private-profile files: the program's settings file of sections and keys.
//
// Text form (what Load reads and Text writes), one item per line:
//   [Section]      a section header: the name is the text between '[' and the
//                  first ']', trimmed; a line without ']' is not a header
//   key=value      an entry of the current section: key before the first '=',
//                  value after it, both trimmed of blanks (spaces, tabs, CR)
//   anything else  comments (';'), blank lines and stray text: kept as they
//                  are when the file is rewritten, never read as entries
// Lines end with LF when written; CR LF is read as well. Lines before the first
// header belong to no section and are kept as they are.
//
// Section and key names compare without regard to ASCII case. When a name
// occurs twice, the first section, and the first key within it, is the one
// read and written; deleting a key or a section removes every occurrence, so a
// duplicate never comes back. New sections are added at the end of the file
// after a blank line, new keys at the end of their section.
//
// A value is the whole rest of its line: commas and inner spaces survive.
// Names and values are stored trimmed, so what is read after a Save and a new
// Load equals what was read before. Nothing written may break the line
// structure: a name or value holding a line break (CR, LF) or a NUL, a section
// name holding ']', a key holding '=' or starting with '[' or ';', and an empty
// name raise CNotSupportedException and change nothing.
//
// Changes stay in memory until Save, which replaces the file as a whole
// through the program's save routine (platform/save: the mode, owner and a
// symbolic link are kept), holding an advisory lock on the file meanwhile, so
// that saves of two processes run one after the other.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mosaro {

class Profile {
 public:
  // An empty profile that saves to path.
  explicit Profile(std::filesystem::path path);

  // Reads the file at path. A missing file is an empty profile; a file that
  // exists but cannot be read raises CFileException, so that a later Save
  // never writes over settings it could not see.
  static Profile Load(const std::filesystem::path& path);
  // Builds a profile from file text (the path is where Save writes).
  static Profile Parse(std::string_view text, std::filesystem::path path = {});

  // The value of the key, or fallback when the section or key is absent. An
  // entry with an empty value reads as the empty text.
  std::string GetString(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
  // The value as a decimal integer: optional blanks and sign, then the digits
  // up to the first non-digit (0 when there are none), clamped to the range of
  // int; fallback when the section or key is absent.
  int GetInt(std::string_view section, std::string_view key, int fallback) const;
  // Whether the section exists (it may hold no entries).
  bool HasSection(std::string_view section) const;

  // Whether WriteString takes the value and a later read gives it back
  // unchanged: one line, no NUL, no leading or trailing blanks.
  static bool HoldsValue(std::string_view value);

  // Adds or replaces the entry; creates the section when it is absent.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // The value in decimal (C locale).
  void WriteInt(std::string_view section, std::string_view key, int value);
  // Removes every entry of that key from every section of that name.
  void DeleteKey(std::string_view section, std::string_view key);
  // Removes every section of that name with its entries and lines.
  void DeleteSection(std::string_view section);
  // Empties the section where it stands: its entries and other lines go (the
  // blank lines that end it stay), later sections of that name are removed.
  // Nothing happens when it is absent.
  void ClearSection(std::string_view section);

  // The file text as Save writes it.
  std::string Text() const;
  // Writes Text to the path, creating its folder when needed; raises
  // CFileException when the file cannot be written (the old file then stays)
  // and kSharingViolation when another save holds the file for more than 2 s.
  void Save() const;

  const std::filesystem::path& Path() const { return path_; }

 private:
  struct Line {
    std::string key;  // empty for a line that is not an entry
    std::string text;  // the value of an entry, the raw text of another line
  };
  struct Section {
    std::string name;  // empty for the lines before the first header
    std::vector<Line> lines;
  };

  static bool IsBlank(const Line& line);
  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);
  const std::string* FindValue(std::string_view section, std::string_view key) const;

  std::filesystem::path path_;
  std::vector<Section> sections_;
};

// The folder of the program's settings: $MOSARO_CONFIG_DIR when set, else
// "mosaro" in the user's config folder (core/user_folders.h).
std::filesystem::path ConfigDirectory();
// The program's profile file: "MOSARO.INI" in ConfigDirectory().
std::filesystem::path ProfilePath();

}  // namespace mosaro
