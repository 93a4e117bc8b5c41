/*
 * Moves the window layout between the profile and a FrameLayout, and computes default places.
 * RestoreLayout reads the stored screen size first, then reads everything else through a Reader
 * that answers empty text when the size differs, so each value drops to its fallback. SaveLayout
 * writes the same keys in the same text forms. LayoutPanels and PlacePropertyWindows fill in only
 * positions that are still unset, so they belong after a restore.
 */
#include "views/window_layout.h"

#include <charconv>

#include "platform/profile/profile.h"

namespace mosaro::views {
namespace {

constexpr char kWindow[] = "Window";
// Indexed by PanelIndex, so the order here and in the next table must follow that enum.
constexpr std::array<const char*, kPanelCount> kPanelPositionKeys{
    "Tool Box Position", "Color Palette Position", "Color Selector Position", "Environment Palette Position"};
constexpr std::array<const char*, kPanelCount> kPanelVisibleKeys{
    "Tool Box Visible", "Color Palette Visible", "Color Selector Visible", "Environment Palette Visible"};
// Indexed by DialogPosition; a key out of order would give one dialog another's place.
constexpr std::array<const char*, kDialogPositionCount> kDialogKeys{
    "Tool Properties Position",  "Ink Properties Position",    "Brushes Dialog Position",
    "Onionskin Dialog Position", "Colorpicker Dialog Position", "Gradients Dialog Position",
    "Progress Dialog Position",  "EditText Dialog Position",   "FilmStripPreferences Dialog Position",
    "Preferences Dialog Position"};

// Reads up to `count` comma-separated integers as a scanner would: blanks
// before each number are skipped, a sign is allowed, and reading stops at
// the first text that is not a number or a missing comma.
std::vector<long long> ScanNumbers(const std::string& text, std::size_t count) {
  // May return fewer than `count` numbers, so callers check the size. With a count of 2, "12, 34x"
  // gives 12 and 34, while "5,,7" gives only 5.
  std::vector<long long> out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (out.size() < count) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    // from_chars accepts a minus sign but not a plus, so the plus is skipped by hand.
    if (p < end && *p == '+') ++p;
    long long value = 0;
    const auto [next, error] = std::from_chars(p, end, value);
    // A number too large for long long also ends the scan here.
    if (error != std::errc()) break;
    out.push_back(value);
    p = next;
    if (out.size() == count) break;
    if (p >= end || *p != ',') break;
    ++p;
  }
  return out;
}

// Writes no blanks and no trailing comma, a form ScanNumbers reads back in full.
std::string Join(std::initializer_list<long long> values) {
  std::string out;
  for (long long v : values) {
    if (!out.empty()) out += ',';
    out += std::to_string(v);
  }
  return out;
}

// Keeps a reference to the profile, which must outlive it. The `valid` flag is the single switch
// that makes every read behave as if nothing were stored.
class Reader {
 public:
  Reader(const Profile& profile, bool valid) : profile_(profile), valid_(valid) {}
  // The text, or empty when absent (or the screen size changed).
  std::string Text(const char* section, const std::string& key) const {
    return valid_ ? profile_.GetString(section, key) : std::string();
  }
  int Int(const std::string& key, int fallback) const {
    // Text that does not start with a number gives the fallback, just like an absent key.
    const std::vector<long long> n = ScanNumbers(Text(kWindow, key), 1);
    return n.empty() ? fallback : static_cast<int>(n[0]);
  }
  QPoint Point(const std::string& key) const {
    const std::vector<long long> n = ScanNumbers(Text(kWindow, key), 2);
    // One coordinate alone is not enough: "120" reads as unset.
    return n.size() == 2 ? QPoint(static_cast<int>(n[0]), static_cast<int>(n[1])) : kUnsetPoint;
  }
  // The list from key0, key1 ...; the first absent key empties it.
  std::vector<std::string> List(const char* section, const std::string& prefix, int count, bool first_word) const {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
      std::string text = Text(section, prefix + std::to_string(i));
      // An entry with empty text counts as absent too, so a gap at index 3 of 8 discards the three
      // already read.
      if (text.empty()) return {};
      // Without a blank find_first_of answers npos, and substr then keeps the whole text.
      if (first_word) text = text.substr(0, text.find_first_of(" \t"));
      out.push_back(std::move(text));
    }
    return out;
  }
  bool Placement(const std::string& key, StoredPlacement& placement) const {
    // ReadWindowPlacement goes to the profile directly and not through Text, so the flag has to be
    // checked here as well.
    if (!valid_) {
      placement = {};
      return false;
    }
    return ReadWindowPlacement(profile_, key, placement);
  }

 private:
  const Profile& profile_;
  bool valid_;
};

}  // namespace

bool ReadWindowPlacement(const Profile& profile, const std::string& key, StoredPlacement& placement) {
  const std::vector<long long> n = ScanNumbers(profile.GetString(kWindow, key), 10);
  // Cleared before the size check, so a failed read leaves an invalid placement and not the
  // caller's old values.
  placement = {};
  if (n.size() != 10) return false;
  const auto i = [&n](int k) { return static_cast<int>(n[k]); };
  // The length is not part of the stored text; setting it to a nonzero value is what makes Valid()
  // answer true.
  placement.length = 22;
  placement.flags = static_cast<unsigned>(n[0]);
  placement.show_command = static_cast<unsigned>(n[1]);
  placement.minimized = {i(2), i(3)};
  placement.maximized = {i(4), i(5)};
  placement.left = i(6);
  placement.top = i(7);
  placement.right = i(8);
  placement.bottom = i(9);
  return true;
}

// The order of the ten numbers must match the indexes used in ReadWindowPlacement. The length is
// left out.
void WriteWindowPlacement(Profile& profile, const std::string& key, const StoredPlacement& p) {
  profile.WriteString(kWindow, key,
                      Join({p.flags, p.show_command, p.minimized.x(), p.minimized.y(), p.maximized.x(),
                            p.maximized.y(), p.left, p.top, p.right, p.bottom}));
}

FrameLayout RestoreLayout(const Profile& profile, QSize screen) {
  FrameLayout layout;
  // The stored size must be read without the screen check, because that check depends on it. A
  // profile without a size gives 0 x 0, which matches no real screen, so the defaults apply.
  const Reader any(profile, true);
  layout.previous_screen = QSize(any.Int("Previous Screen Width", 0), any.Int("Previous Screen Height", 0));
  const Reader r(profile, layout.previous_screen == screen);
  r.Placement("Main Frame Position", layout.main);
  r.Placement("File Browser Position", layout.browser);
  for (int i = 0; i < kPanelCount; ++i) {
    layout.panels[i] = r.Point(kPanelPositionKeys[i]);
    // The fallback is the value the FrameLayout was built with: the colour palette starts hidden,
    // the other three panels shown.
    layout.panel_visible[i] = r.Int(kPanelVisibleKeys[i], layout.panel_visible[i]);
  }
  layout.time_bar_visible = r.Int("Time Bar Visible", 1);
  layout.browser_visible = r.Int("File Browser Visible", 1);
  layout.browser_columns = r.Int("File Browser Columns", -1);
  layout.recent_inks = r.List("Inks", "MRU", 5, false);
  layout.color_rows = r.List("Colors", "ColorPaletteRow", 8, true);
  layout.environment_rows = r.List("Colors", "EnvironmentColorPaletteRow", 2, true);
  layout.tool_properties_exist = r.Int("Tool Properties Exist", 0);
  layout.ink_properties_exist = r.Int("Ink Properties Exist", 0);
  for (int i = 0; i < kDialogPositionCount; ++i) layout.dialogs[i] = r.Point(kDialogKeys[i]);
  return layout;
}

void SaveLayout(Profile& profile, const FrameLayout& layout, const LayoutOwners& owners, QSize screen) {
  profile.WriteInt(kWindow, "Previous Screen Width", screen.width());
  profile.WriteInt(kWindow, "Previous Screen Height", screen.height());
  for (int i = 0; i < kPanelCount; ++i) {
    if (owners.panel_exists[i])
      profile.WriteString(kWindow, kPanelPositionKeys[i], Join({layout.panels[i].x(), layout.panels[i].y()}));
  }
  for (int i : {kColorSelectorPanel, kToolBoxPanel, kColorPalettePanel, kEnvironmentPanel})
    profile.WriteInt(kWindow, kPanelVisibleKeys[i], layout.panel_visible[i] ? 1 : 0);
  profile.WriteInt(kWindow, "Time Bar Visible", layout.time_bar_visible ? 1 : 0);
  // The comparison with 1 turns the -1 that stands for no browser into 0; a plain truth test would
  // store it as visible.
  profile.WriteInt(kWindow, "File Browser Visible", layout.browser_visible == 1 ? 1 : 0);
  profile.WriteInt(kWindow, "File Browser Columns", owners.browser_exists ? layout.browser_columns : -1);
  if (owners.browser_exists) WriteWindowPlacement(profile, "File Browser Position", layout.browser);
  WriteWindowPlacement(profile, "Main Frame Position", layout.main);
  // Stops at the five keys RestoreLayout reads. A shorter list leaves the later keys untouched.
  for (std::size_t i = 0; i < layout.recent_inks.size() && i < 5; ++i)
    profile.WriteString("Inks", "MRU" + std::to_string(i), layout.recent_inks[i]);
  for (std::size_t i = 0; i < layout.color_rows.size() && i < 8; ++i)
    profile.WriteString("Colors", "ColorPaletteRow" + std::to_string(i), layout.color_rows[i]);
  for (std::size_t i = 0; i < layout.environment_rows.size() && i < 2; ++i)
    profile.WriteString("Colors", "EnvironmentColorPaletteRow" + std::to_string(i), layout.environment_rows[i]);
  profile.WriteInt(kWindow, "Tool Properties Exist", layout.tool_properties_exist ? 1 : 0);
  profile.WriteInt(kWindow, "Ink Properties Exist", layout.ink_properties_exist ? 1 : 0);
  // Unset positions are written too, as "-1000,-1000", and read back as unset.
  for (int i = 0; i < kDialogPositionCount; ++i)
    profile.WriteString(kWindow, kDialogKeys[i], Join({layout.dialogs[i].x(), layout.dialogs[i].y()}));
}

QRect DefaultMainFrameRect(QSize screen, int panel_width) {
  const int w = screen.width();
  const int h = screen.height();
  if (w == 640 && h == 480) return QRect(0, 0, 640, 481);
  if ((w == 800 && h == 600) || (w == 1024 && h == 768)) return QRect(panel_width, 0, w - panel_width, h);
  // Dividing before doubling keeps opposite margins equal: a width of 1366 gives 170 on each side
  // and 1026 between.
  return QRect(w / 8, h / 8, w - 2 * (w / 8), h - 2 * (h / 8));
}

// Small needs both sides below the limits, while large needs only one side to reach its own. So
// 800 x 480 is medium, and 640 x 768 is large.
ScreenClass ClassOfScreen(QSize screen) {
  if (screen.width() < 800 && screen.height() < 600) return ScreenClass::kSmall;
  if (screen.width() >= 1024 || screen.height() >= 768) return ScreenClass::kLarge;
  return ScreenClass::kMedium;
}

std::array<QPoint, kPanelCount> LayoutPanels(QSize screen, const std::array<QPoint, kPanelCount>& positions,
                                             const std::array<QSize, kPanelCount>& sizes, int free_top, int caption) {
  std::array<QPoint, kPanelCount> out = positions;
  // Leaves a panel that already has a position alone. The running y below still advances by that
  // panel's height, so the default places of the others do not depend on which panels were stored.
  const auto place = [&](int panel, QPoint at) {
    if (IsUnset(out[panel])) out[panel] = at;
  };
  // Small screens get two columns: tool box and environment at the left edge, selector and palette
  // starting where the selector's right edge meets x = 640.
  if (ClassOfScreen(screen) == ScreenClass::kSmall) {
    int y = free_top - caption;
    place(kToolBoxPanel, {0, y});
    y += sizes[kToolBoxPanel].height();
    place(kEnvironmentPanel, {0, y});
    const int x = 640 - sizes[kColorSelectorPanel].width();
    y = free_top - caption;
    place(kColorSelectorPanel, {x, y});
    y += sizes[kColorSelectorPanel].height();
    place(kColorPalettePanel, {x, y});
    return out;
  }
  const bool medium = ClassOfScreen(screen) == ScreenClass::kMedium;
  int y = 0;
  for (int panel : {kToolBoxPanel, kEnvironmentPanel, kColorSelectorPanel, kColorPalettePanel}) {
    const QSize size = sizes[panel];
    // Only the last panel of the single column can move away. On 800 x 600 with y at 500, a
    // palette 130 high would end at 630, so it goes near the right edge instead.
    if (panel == kColorPalettePanel && medium && y + size.height() > screen.height()) {
      place(panel, {screen.width() - size.width() - 2, free_top + 2});
    } else {
      place(panel, {0, y});
    }
    y += size.height();
  }
  return out;
}

// On a large screen 1024 wide, with caption 20, free_top 100 and page_width 300, the tool window
// goes to (724, 80) and the ink window to (684, 100).
void PlacePropertyWindows(QSize screen, int free_top, int caption, int page_width, QPoint& tool, QPoint& ink) {
  const int c = caption;
  const ScreenClass kind = ClassOfScreen(screen);
  QPoint at;
  switch (kind) {
    case ScreenClass::kSmall: at = {340, c / 2}; break;
    case ScreenClass::kMedium: at = c >= 25 ? QPoint(410, c / 2) : QPoint(495, free_top - 6 * c); break;
    case ScreenClass::kLarge: at = c >= 25 ? QPoint(650, free_top - 3 * c) : QPoint(727, free_top - c); break;
  }
  // A known page width replaces only x, so that a page of that width ends at the right screen
  // edge; y stays as chosen by class.
  if (page_width != 0) at.setX(screen.width() - page_width);
  if (IsUnset(tool)) tool = at;
  // The offset starts from the default place, not from a stored tool position, so a moved tool
  // window does not shift the ink window.
  if (IsUnset(ink)) ink = kind == ScreenClass::kSmall ? QPoint(at.x() - c, at.y() + c) : QPoint(at.x() - 2 * c, at.y() + c);
}

}  // namespace mosaro::views
