#pragma once
// The main window's layout from one run to the next, kept in the profile:
// where the main window, its panels and dialogs were, which panels showed,
// the recent inks and the colour rows; and the default places used when
// nothing valid is stored.
//
// Every value is read as absent when the screen size differs from the one
// stored with it ("Previous Screen Width", "Previous Screen Height"): the
// panels, property windows and main window then take their default places.
//
// Texts (section "Window" unless stated):
//   placements  "flags,show,minX,minY,maxX,maxY,left,top,right,bottom"; valid
//               only when all ten numbers are read (flags 2: restore to
//               maximised)
//   points      "x,y"; x <= -1000 means unset, absent gives (-1000, -1000)
//   flags       "1" or "0"
//   lists       section "Inks" keys "MRU0".."MRU4"; section "Colors" keys
//               "ColorPaletteRow0".."7" and "EnvironmentColorPaletteRow0".."1";
//               the first absent key empties its whole list. A colour row
//               keeps only its first blank-delimited word.
// Values are written without line breaks.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>
#include <string>
#include <vector>

namespace mosaro {
class Profile;
}

namespace mosaro::views {

inline constexpr int kUnsetCoordinate = -1000;
inline constexpr QPoint kUnsetPoint{kUnsetCoordinate, kUnsetCoordinate};
inline bool IsUnset(QPoint p) { return p.x() <= kUnsetCoordinate; }

// A stored window placement, with platform-style edges (right and bottom
// exclusive). An invalid placement has length 0.
struct StoredPlacement {
  static constexpr unsigned kRestoreToMaximized = 2;
  unsigned length = 0;
  unsigned flags = 0;
  unsigned show_command = 0;
  QPoint minimized;
  QPoint maximized;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Valid() const { return length != 0; }
  QRect Normal() const { return QRect(left, top, right - left, bottom - top); }
  bool operator==(const StoredPlacement&) const = default;
};

enum PanelIndex : int { kToolBoxPanel, kColorPalettePanel, kColorSelectorPanel, kEnvironmentPanel, kPanelCount };

// The ten remembered dialog positions, in the order they are written.
enum DialogPosition : int {
  kToolPropertiesPosition, kInkPropertiesPosition, kBrushesDialogPosition, kOnionskinDialogPosition,
  kColorpickerDialogPosition, kGradientsDialogPosition, kProgressDialogPosition, kEditTextDialogPosition,
  kFilmStripPreferencesDialogPosition, kPreferencesDialogPosition, kDialogPositionCount,
};

struct FrameLayout {
  QSize previous_screen;
  StoredPlacement main;
  StoredPlacement browser;
  std::array<QPoint, kPanelCount> panels{kUnsetPoint, kUnsetPoint, kUnsetPoint, kUnsetPoint};
  std::array<int, kPanelCount> panel_visible{1, 0, 1, 1};
  int time_bar_visible = 1;
  int browser_visible = 1;  // -1: no browser at the last save
  int browser_columns = -1;
  int tool_properties_exist = 0;
  int ink_properties_exist = 0;
  std::vector<std::string> recent_inks;
  std::vector<std::string> color_rows;
  std::vector<std::string> environment_rows;
  std::array<QPoint, kDialogPositionCount> dialogs;

  FrameLayout() { dialogs.fill(kUnsetPoint); }
};

// What exists at save time: a panel that does not exist keeps its stored
// position; without a browser its placement is not written.
struct LayoutOwners {
  std::array<bool, kPanelCount> panel_exists{};
  bool browser_exists = false;
};

// Reads the layout; `screen` is the current screen size.
FrameLayout RestoreLayout(const Profile& profile, QSize screen);
// Writes the layout with `screen` as the previous screen size.
void SaveLayout(Profile& profile, const FrameLayout& layout, const LayoutOwners& owners, QSize screen);

bool ReadWindowPlacement(const Profile& profile, const std::string& key, StoredPlacement& placement);
void WriteWindowPlacement(Profile& profile, const std::string& key, const StoredPlacement& placement);

// The main window's rectangle when no placement is stored: exactly 640 x 480
// gives (0, 0, 640, 481); 800 x 600 and 1024 x 768 start right of the paint
// control panel (`panel_width`) and reach the screen's edges; any other
// screen is inset by an eighth of its sides.
QRect DefaultMainFrameRect(QSize screen, int panel_width);

// The screen classes of the default places.
enum class ScreenClass { kSmall, kMedium, kLarge };
ScreenClass ClassOfScreen(QSize screen);

// Default places of the panels whose position is unset, by screen class.
// `sizes` are the panels' window sizes, `free_top` the top of the main
// window's free client area in screen coordinates, `caption` the caption
// height; answers the positions with the unset ones filled in.
std::array<QPoint, kPanelCount> LayoutPanels(QSize screen, const std::array<QPoint, kPanelCount>& positions,
                                             const std::array<QSize, kPanelCount>& sizes, int free_top, int caption);
// Default positions of the Tool Properties and Ink Properties windows when
// unset; `page_width` is the pixel width of the Line tool's properties page
// (0 when unknown).
void PlacePropertyWindows(QSize screen, int free_top, int caption, int page_width, QPoint& tool, QPoint& ink);

}  // namespace mosaro::views
