/*
 * Turns resource text into tables of strings, menus, accelerators, dialogs and file paths, and
 * serves lookups from them. Tokenize splits one line, Line hands out its tokens with type checks,
 * and Parser steps through the lines and recognises END; ResourceSet::Parse chooses a block by its
 * first word and builds the entry. Fail may throw from any depth, which is why Parse fills a copy
 * and swaps it in at the very end. Later texts therefore add to what earlier ones defined.
 * Bitmaps, cursors and sounds are stored as paths, and their files are not opened until a Load
 * call.
 */
#include "platform/ui/resource_set.h"

#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <charconv>

#include "core/exceptions.h"

namespace mosaro::ui {
namespace {

struct StyleName {
  std::string_view name;
  std::uint32_t value;
};

// The low bits mean different things for different control classes, so values repeat: 0x1 is
// BS_DEFPUSHBUTTON, ES_CENTER and SBS_VERT alike. Nothing checks that a name suits the control it
// is used on. Some low values are numbered kinds and not separate flags: BS_DEFPUSHBUTTON |
// BS_CHECKBOX gives 0x3, which is BS_AUTOCHECKBOX. Names worth 0 are accepted and add nothing.
constexpr StyleName kStyles[] = {
    {"WS_POPUP", 0x80000000},     {"WS_CHILD", 0x40000000},     {"WS_VISIBLE", 0x10000000},
    {"WS_DISABLED", 0x08000000},  {"WS_CAPTION", 0x00C00000},   {"WS_BORDER", 0x00800000},
    {"WS_VSCROLL", 0x00200000},   {"WS_HSCROLL", 0x00100000},   {"WS_SYSMENU", 0x00080000},
    {"WS_GROUP", 0x00020000},     {"WS_TABSTOP", 0x00010000},   {"DS_SETFONT", 0x40},
    {"DS_MODALFRAME", 0x80},      {"BS_PUSHBUTTON", 0x0},       {"BS_DEFPUSHBUTTON", 0x1},
    {"BS_CHECKBOX", 0x2},         {"BS_AUTOCHECKBOX", 0x3},     {"BS_RADIOBUTTON", 0x4},
    {"BS_3STATE", 0x5},           {"BS_AUTO3STATE", 0x6},       {"BS_GROUPBOX", 0x7},
    {"BS_AUTORADIOBUTTON", 0x9},  {"BS_OWNERDRAW", 0xB},        {"BS_LEFTTEXT", 0x20},
    {"ES_LEFT", 0x0},             {"ES_CENTER", 0x1},           {"ES_RIGHT", 0x2},
    {"ES_MULTILINE", 0x4},        {"ES_PASSWORD", 0x20},        {"ES_AUTOHSCROLL", 0x80},
    {"ES_READONLY", 0x800},       {"SS_LEFT", 0x0},             {"SS_CENTER", 0x1},
    {"SS_RIGHT", 0x2},            {"SS_ICON", 0x3},             {"SS_BLACKRECT", 0x4},
    {"SS_GRAYRECT", 0x5},         {"SS_WHITERECT", 0x6},        {"SS_BLACKFRAME", 0x7},
    {"SS_GRAYFRAME", 0x8},        {"SS_WHITEFRAME", 0x9},       {"SS_SIMPLE", 0xB},
    {"SS_LEFTNOWORDWRAP", 0xC},   {"SS_NOPREFIX", 0x80},        {"CBS_SIMPLE", 0x1},
    {"CBS_DROPDOWN", 0x2},        {"CBS_DROPDOWNLIST", 0x3},    {"CBS_OWNERDRAWFIXED", 0x10},
    {"CBS_AUTOHSCROLL", 0x40},    {"CBS_SORT", 0x100},          {"CBS_HASSTRINGS", 0x200},
    {"LBS_NOTIFY", 0x1},          {"LBS_SORT", 0x2},            {"LBS_MULTIPLESEL", 0x8},
    {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_HASSTRINGS", 0x40},     {"LBS_EXTENDEDSEL", 0x800},
    {"SBS_HORZ", 0x0},            {"SBS_VERT", 0x1},
};

// For words and numbers text keeps the spelling from the file, which error messages quote; for
// quoted text it holds the content with its escapes resolved. The number field has a meaning for
// kNumber alone.
struct Token {
  enum Kind { kWord, kNumber, kText, kBar } kind;
  std::string text;
  long long number = 0;
};

// Being noreturn, it lets callers go on without a return or an else after a failed check.
[[noreturn]] void Fail(int line, const std::string& what) {
  throw CResourceException("resource line " + std::to_string(line) + ": " + what);
}

std::vector<Token> Tokenize(std::string_view s, int line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    // Skipping the carriage return lets files with CRLF line ends parse like the others.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      // A comment starts just where a new token could start: "#" within quotes is text, and in a
      // word such as a#b it is part of the word.
      break;
    } else if (c == '|') {
      tokens.push_back({Token::kBar, "|"});
      ++i;
    } else if (c == '"') {
      std::string text;
      ++i;
      for (;;) {
        // The tokenizer sees a single line, so a quoted text cannot run on into the next; a line
        // break in it is written \n.
        if (i >= s.size()) Fail(line, "unterminated text");
        char d = s[i++];
        if (d == '"') break;
        if (d == '\\') {
          if (i >= s.size()) Fail(line, "unterminated text");
          const char e = s[i++];
          switch (e) {
            case 'n': d = '\n'; break;
            case 't': d = '\t'; break;
            case '"': d = '"'; break;
            case '\\': d = '\\'; break;
            default: Fail(line, std::string("unknown escape \\") + e);
          }
        }
        text += d;
      }
      tokens.push_back({Token::kText, std::move(text)});
    } else {
      // A word also ends at a bar or a quote, so WS_GROUP|WS_TABSTOP without blanks still gives
      // three tokens.
      std::size_t j = i;
      while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r' && s[j] != '|' && s[j] != '"') ++j;
      std::string word(s.substr(i, j - i));
      i = j;
      const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
      // Whatever starts with a digit, or with a minus and a digit, must be a number as a whole:
      // "3rd" is an error, so an unquoted name cannot begin with a digit. A lone "-" counts as a
      // word.
      const bool digit = std::isdigit(static_cast<unsigned char>(word[0])) ||
                         (word[0] == '-' && word.size() > 1 && std::isdigit(static_cast<unsigned char>(word[1])));
      if (hex || digit) {
        long long v = 0;
        const char* b = word.data() + (hex ? 2 : 0);
        const char* e = word.data() + word.size();
        auto [p, ec] = std::from_chars(b, e, v, hex ? 16 : 10);
        // The range spans signed and unsigned 32-bit values, so that both negative positions and
        // styles such as 0x80000000 pass. The test p != e rejects characters left over after the
        // digits.
        if (ec != std::errc() || p != e || v > 0xFFFFFFFFLL || v < -0x80000000LL) Fail(line, "bad number " + word);
        tokens.push_back({Token::kNumber, word, v});
      } else {
        tokens.push_back({Token::kWord, std::move(word)});
      }
    }
  }
  return tokens;
}

// Reads the tokens of one line in order.
class Line {
 public:
  Line(std::vector<Token> tokens, int number) : tokens_(std::move(tokens)), number_(number) {}
  bool AtEnd() const { return next_ >= tokens_.size(); }
  int Number() const { return number_; }
  const Token& Peek() const {
    if (AtEnd()) Fail(number_, "line ends too early");
    return tokens_[next_];
  }
  int Int() {
    const Token& t = Take();
    if (t.kind != Token::kNumber) Fail(number_, "number expected, not " + t.text);
    // Tokenize has already checked the lower bound. Numbers above 0x7FFFFFFF are valid as styles
    // but would not fit an int.
    if (t.number > 0x7FFFFFFF) Fail(number_, "number too large: " + t.text);
    return static_cast<int>(t.number);
  }
  std::string Text() {
    const Token& t = Take();
    if (t.kind != Token::kText) Fail(number_, "quoted text expected, not " + t.text);
    return t.text;
  }
  std::string Id() {
    const Token& t = Take();
    // Numbers are brought to decimal form, so an id written 0x1E is stored as "30" and is found by
    // ResourceName(30).
    if (t.kind == Token::kNumber) return std::to_string(t.number);
    if (t.kind != Token::kWord) Fail(number_, "id expected");
    return t.text;
  }
  // Refuses just the bar; numbers and quoted texts pass too. Callers that expect a keyword compare
  // the result and report a mismatch themselves.
  std::string Word() {
    const Token& t = Take();
    if (t.kind == Token::kBar) Fail(number_, "word expected");
    return t.text;
  }
  // Style names and numbers joined by "|", up to the end of the line.
  std::uint32_t Styles() {
    // An empty rest of the line gives 0. DS_MODALFRAME | WS_POPUP gives 0x80 | 0x80000000 =
    // 0x80000080. As this reads to the end of the line, it has to be the last read on it.
    std::uint32_t style = 0;
    while (!AtEnd()) {
      const Token& t = Take();
      if (t.kind == Token::kNumber) {
        // A negative number wraps to its 32-bit pattern, so -1 sets all bits.
        style |= static_cast<std::uint32_t>(t.number);
      } else if (std::uint32_t v = 0; t.kind == Token::kWord && StyleByName(t.text, v)) {
        style |= v;
      } else {
        Fail(number_, "unknown style " + t.text);
      }
      if (!AtEnd() && Take().kind != Token::kBar) Fail(number_, "styles are joined by |");
    }
    return style;
  }
  void End() {
    if (!AtEnd()) Fail(number_, "unexpected " + tokens_[next_].text);
  }

 private:
  // The returned reference stays good after the step forward, since tokens_ is not changed once
  // the line is built.
  const Token& Take() {
    const Token& t = Peek();
    ++next_;
    return t;
  }
  std::vector<Token> tokens_;
  std::size_t next_ = 0;
  int number_;
};

class Parser {
 public:
  explicit Parser(std::string_view text) {
    int number = 0;
    std::size_t start = 0;
    // The "<=" lets a last line without a line break, and an empty text, go through the loop once.
    // At the end start becomes size + 1, which stops it.
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      ++number;
      std::vector<Token> tokens = Tokenize(text.substr(start, end - start), number);
      // Blank and comment lines are dropped but still counted, so error messages match the file.
      // It also means that a stored line has at least one token, which EndOfBlock relies on when
      // it peeks.
      if (!tokens.empty()) lines_.emplace_back(std::move(tokens), number);
      start = end + 1;
    }
  }
  bool AtEnd() const { return next_ >= lines_.size(); }
  // The reference points into lines_, which does not change after construction, so a block's head
  // line can still be used while the lines below it are read. Running out of lines inside a block
  // means that its END is missing.
  Line& Next() {
    if (AtEnd()) Fail(lines_.empty() ? 0 : lines_.back().Number(), "END missing");
    return lines_[next_++];
  }
  // True (and consumed) when the next line is END.
  bool EndOfBlock() {
    Line& l = Next();
    if (l.Peek().kind == Token::kWord && l.Peek().text == "END") {
      l.Word();
      l.End();
      return true;
    }
    // Steps back so that the caller's Next() gets this same line. Peek() took no token from it, so
    // it is still unread.
    --next_;
    return false;
  }

 private:
  std::vector<Line> lines_;
  std::size_t next_ = 0;
};

// Expects the head line to have been read already, and consumes everything up to and including the
// matching END. A POPUP calls this again for its own items, so the inner call takes the inner END
// and the outer loop carries on after it.
std::vector<MenuItem> ParseMenuItems(Parser& p) {
  std::vector<MenuItem> items;
  while (!p.EndOfBlock()) {
    Line& l = p.Next();
    const std::string kind = l.Word();
    MenuItem item;
    if (kind == "POPUP") {
      item.kind = MenuItem::kPopup;
      item.text = l.Text();
      l.End();
      item.items = ParseMenuItems(p);
    } else if (kind == "SEPARATOR") {
      item.kind = MenuItem::kSeparator;
      l.End();
    } else if (kind == "MENUITEM") {
      item.id = l.Int();
      item.text = l.Text();
      // Flags are separated by blanks, not bars, and may come in any order.
      while (!l.AtEnd()) {
        const std::string flag = l.Word();
        if (flag == "CHECKED") {
          item.checked = true;
        } else if (flag == "GRAYED") {
          item.grayed = true;
        } else {
          Fail(l.Number(), "unknown menu flag " + flag);
        }
      }
    } else {
      Fail(l.Number(), "POPUP, MENUITEM, SEPARATOR or END expected, not " + kind);
    }
    items.push_back(std::move(item));
  }
  return items;
}

// The caller has already taken the word DIALOG from the head line. The reads below follow the
// order of the fields in the text, so changing one order means changing the other.
DialogTemplate ParseDialog(Line& head, Parser& p) {
  DialogTemplate d;
  d.name = head.Id();
  d.x = head.Int();
  d.y = head.Int();
  d.width = head.Int();
  d.height = head.Int();
  d.caption = head.Text();
  d.style = head.Styles();
  while (!p.EndOfBlock()) {
    Line& l = p.Next();
    const std::string kind = l.Word();
    // FONT is optional: without it the template keeps its initial font values, and with several
    // the last one counts.
    if (kind == "FONT") {
      d.font_size = l.Int();
      d.font_face = l.Text();
      l.End();
    } else if (kind == "CONTROL") {
      ControlTemplate c;
      c.id = l.Int();
      // Quoting the class name allows one that contains blanks.
      c.class_name = l.Peek().kind == Token::kText ? l.Text() : l.Word();
      c.x = l.Int();
      c.y = l.Int();
      c.width = l.Int();
      c.height = l.Int();
      c.text = l.Text();
      c.style = l.Styles();
      // Controls keep the order of the text, and a repeated control id is not an error.
      d.controls.push_back(std::move(c));
    } else {
      Fail(l.Number(), "FONT, CONTROL or END expected, not " + kind);
    }
  }
  return d;
}

template <class Map, class Value>
void Define(Map& map, const std::string& id, Value value, int line, const char* kind) {
  // emplace leaves an existing entry alone and reports it. The map starts as a copy of the current
  // set, so an id from an earlier text counts as a duplicate too.
  if (!map.emplace(id, std::move(value)).second) Fail(line, std::string(kind) + " " + id + " defined twice");
}

}  // namespace

// The match is exact and case-sensitive. On a miss value is left untouched.
bool StyleByName(std::string_view name, std::uint32_t& value) {
  for (const StyleName& s : kStyles) {
    if (s.name == name) {
      value = s.value;
      return true;
    }
  }
  return false;
}

std::optional<std::string> StringTable::Find(int id) const {
  auto it = strings_.find(id);
  if (it == strings_.end()) return std::nullopt;
  return it->second;
}

std::string StringTable::Load(int id) const {
  auto it = strings_.find(id);
  if (it == strings_.end()) throw CResourceException("no string " + std::to_string(id));
  return it->second;
}

// Adds to the entries already present, so parsing the same definitions twice into one set fails on
// the first repeated id. Each call copies all tables first.
void ResourceSet::Parse(std::string_view text, const std::string& folder) {
  ResourceSet next = *this;  // nothing is kept of a text that fails
  Parser p(text);
  auto file = [&](Line& l, bool hot_spot) {
    // The folder is put in front of the name as it stands: ":/mosaro" and "tools.png" give
    // ":/mosaro/tools.png". Whether the file exists shows when it is loaded.
    FileResource f{folder + "/" + l.Text()};
    if (hot_spot) {
      f.hot_x = l.Int();
      f.hot_y = l.Int();
    }
    l.End();
    return f;
  };
  while (!p.AtEnd()) {
    Line& l = p.Next();
    const std::string kind = l.Word();
    if (kind == "STRINGTABLE") {
      l.End();
      while (!p.EndOfBlock()) {
        Line& s = p.Next();
        const int id = s.Int();
        std::string value = s.Text();
        s.End();
        // Set would silently overwrite, so the check comes first. A text may hold several string
        // tables, but they share one range of ids.
        if (next.strings_.Has(id)) Fail(s.Number(), "string " + std::to_string(id) + " defined twice");
        next.strings_.Set(id, std::move(value));
      }
    } else if (kind == "MENU") {
      const std::string id = l.Id();
      l.End();
      // Line l still refers to the MENU line after the items are read, so a duplicate is reported
      // at the head of the block and not at its END.
      Define(next.menus_, id, MenuTemplate{ParseMenuItems(p)}, l.Number(), "menu");
    } else if (kind == "ACCELERATORS") {
      const std::string id = l.Id();
      l.End();
      std::vector<Accelerator> table;
      while (!p.EndOfBlock()) {
        Line& a = p.Next();
        const int cmd = a.Int();
        table.push_back({cmd, a.Text()});
        a.End();
      }
      Define(next.accelerators_, id, std::move(table), l.Number(), "accelerator table");
    } else if (kind == "DIALOG") {
      DialogTemplate d = ParseDialog(l, p);
      // A copy is needed: moving d into Define empties d.name, and a reference to it would no
      // longer hold the id.
      const std::string id = d.name;
      Define(next.dialogs_, id, std::move(d), l.Number(), "dialog");
    } else if (kind == "BITMAP" || kind == "SOUND" || kind == "CURSOR") {
      const std::string id = l.Id();
      // Bound by reference, so that Define inserts into next and not into a temporary. The three
      // kinds have separate tables, so a bitmap and a sound may both be 200.
      auto& table = kind == "BITMAP" ? next.bitmaps_ : kind == "SOUND" ? next.sounds_ : next.cursors_;
      Define(table, id, file(l, kind == "CURSOR"), l.Number(), kind.c_str());
    } else {
      Fail(l.Number(), "unknown resource kind " + kind);
    }
  }
  *this = std::move(next);
}

void ResourceSet::ParseFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) throw CResourceException("cannot read resources " + path);
  const QByteArray bytes = f.readAll();
  // The view points into bytes, which lives until Parse returns; what Parse keeps are strings of
  // its own. The file's own folder becomes the base for the names in it.
  Parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
        QFileInfo(f.fileName()).path().toStdString());
}

// The maps compare with std::less<>, so a string_view is looked up without building a string. The
// pointer leads into the map itself: a later successful Parse replaces the tables, and pointers
// obtained before it must not be used any more.
template <class Map>
const typename Map::mapped_type* FindIn(const Map& map, std::string_view id) {
  auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
}

const MenuTemplate* ResourceSet::FindMenu(std::string_view id) const { return FindIn(menus_, id); }

const std::vector<Accelerator>* ResourceSet::FindAccelerators(std::string_view id) const {
  return FindIn(accelerators_, id);
}

const DialogTemplate* ResourceSet::FindDialog(std::string_view id) const { return FindIn(dialogs_, id); }

std::vector<std::string> ResourceSet::DialogIds() const {
  std::vector<std::string> ids;
  // Ids are ordered as text, not by value: "105" comes before "30".
  for (const auto& [id, dialog] : dialogs_) ids.push_back(id);
  return ids;
}

const DialogTemplate& ResourceSet::Dialog(std::string_view id) const {
  const DialogTemplate* d = FindDialog(id);
  if (!d) throw CResourceException("no dialog " + std::string(id));
  return *d;
}

// Shared lookup of the three Load methods; kind merely words the error message.
const FileResource& ResourceSet::File(const std::map<std::string, FileResource, std::less<>>& table,
                                      std::string_view id, const char* kind) const {
  const FileResource* f = FindIn(table, id);
  if (!f) throw CResourceException(std::string("no ") + kind + " " + std::string(id));
  return *f;
}

QImage ResourceSet::LoadBitmap(std::string_view id) const {
  const FileResource& f = File(bitmaps_, id, "bitmap");
  // Read from the file on each call, as nothing is cached here; a caller that draws often should
  // keep the image.
  QImage image(QString::fromStdString(f.path));
  if (image.isNull()) throw CResourceException("cannot read bitmap " + f.path);
  return image;
}

QCursor ResourceSet::LoadCursor(std::string_view id) const {
  const FileResource& f = File(cursors_, id, "cursor");
  QPixmap pixmap(QString::fromStdString(f.path));
  if (pixmap.isNull()) throw CResourceException("cannot read cursor " + f.path);
  // The hot spot is in pixels from the top left corner. Qt takes the middle of the pixmap for a
  // negative value.
  return QCursor(pixmap, f.hot_x, f.hot_y);
}

std::vector<std::uint8_t> ResourceSet::LoadSound(std::string_view id) const {
  const FileResource& f = File(sounds_, id, "sound");
  QFile file(QString::fromStdString(f.path));
  if (!file.open(QIODevice::ReadOnly)) throw CResourceException("cannot read sound " + f.path);
  const QByteArray bytes = file.readAll();
  // The file's bytes as they are, header included; decoding is left to the caller.
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace mosaro::ui
