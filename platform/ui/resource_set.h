#pragma once
// The program's resources as data: a string table, menus, accelerator
// tables, dialog templates, and bitmaps, cursors and sounds kept as files.
// They are written in a plain text form of our own, one entry per line:
//
//   # a comment, to the end of the line
//   STRINGTABLE
//     57345 "For Help, press F1."
//   END
//   MENU 30
//     POPUP "&File"
//       MENUITEM 57600 "&New\tCtrl+N"
//       SEPARATOR
//     END
//   END
//   ACCELERATORS 30
//     57600 "Ctrl+N"                  # a key sequence in Qt's portable text
//   END
//   DIALOG 105 0 0 160 60 "Working" DS_MODALFRAME | WS_POPUP
//     FONT 8 "MS Sans Serif"
//     CONTROL 2 Button 55 40 50 14 "Cancel" BS_PUSHBUTTON | WS_TABSTOP
//   END
//   BITMAP 200 "tools.png"
//   CURSOR 300 "brush.png" 7 7          # hot spot x, y
//   SOUND 400 "click.wav"
//
// Ids of menus, dialogs, bitmaps, cursors and sounds are numbers or names
// (page templates are named); string ids are numbers. Texts are quoted with
// the escapes \n \t \" \\. Positions and sizes of dialogs and controls are
// dialog units; styles are the platform's style names or numbers joined by
// "|". File names are relative to the folder the resource text came from.
// A malformed line or an id defined twice raises CResourceException naming
// the line; nothing of that text is kept then.

#include <QCursor>
#include <QImage>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog_template.h"

namespace mosaro::ui {

class StringTable {
 public:
  // The string, or nullopt when there is none of that id.
  std::optional<std::string> Find(int id) const;
  // The string; CResourceException when there is none.
  std::string Load(int id) const;
  void Set(int id, std::string text) { strings_[id] = std::move(text); }
  bool Has(int id) const { return strings_.contains(id); }

 private:
  std::map<int, std::string> strings_;
};

struct MenuItem {
  enum Kind { kCommand, kSeparator, kPopup } kind = kCommand;
  int id = 0;
  std::string text;
  bool checked = false;
  bool grayed = false;
  std::vector<MenuItem> items;  // of a pop-up
};

struct MenuTemplate {
  std::vector<MenuItem> items;  // the bar's pop-ups, or one menu's items
};

struct Accelerator {
  int id;
  std::string keys;
};

struct FileResource {
  std::string path;  // absolute, or a Qt resource path
  int hot_x = 0;
  int hot_y = 0;
};

class ResourceSet {
 public:
  // Reads a resource text; `folder` is where its file names are found.
  void Parse(std::string_view text, const std::string& folder);
  // Reads a resource file (a Qt resource path such as ":/mosaro/x.rc" too).
  void ParseFile(const std::string& path);

  const StringTable& Strings() const { return strings_; }
  const MenuTemplate* FindMenu(std::string_view id) const;
  const std::vector<Accelerator>* FindAccelerators(std::string_view id) const;
  const DialogTemplate* FindDialog(std::string_view id) const;
  std::vector<std::string> DialogIds() const;  // every dialog's id, in id order
  // CResourceException when missing or unreadable.
  const DialogTemplate& Dialog(std::string_view id) const;
  QImage LoadBitmap(std::string_view id) const;
  QCursor LoadCursor(std::string_view id) const;
  std::vector<std::uint8_t> LoadSound(std::string_view id) const;

 private:
  const FileResource& File(const std::map<std::string, FileResource, std::less<>>& table, std::string_view id,
                           const char* kind) const;

  StringTable strings_;
  std::map<std::string, MenuTemplate, std::less<>> menus_;
  std::map<std::string, std::vector<Accelerator>, std::less<>> accelerators_;
  std::map<std::string, DialogTemplate, std::less<>> dialogs_;
  std::map<std::string, FileResource, std::less<>> bitmaps_;
  std::map<std::string, FileResource, std::less<>> cursors_;
  std::map<std::string, FileResource, std::less<>> sounds_;
};

// Resource ids as text: a number's decimal form.
inline std::string ResourceName(int id) { return std::to_string(id); }

}  // namespace mosaro::ui
