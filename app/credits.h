#pragma once
// The arithmetic of the About box's hidden credits, apart from any window:
// the About animation's tick schedule, the hot-and-cold search of the
// Gradients dialog, the prize compartment and the credits roll. The windows
// that show them are in about_dialog.h and credits_window.h.
//
// Coordinates are client pixels of the window in use, 32-bit: a target
// worked out in 16 bits overflowed past 1560 pixels.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/int_rect.h"

namespace mosaro::credits {

// Window timer ids.
inline constexpr int kAboutTimer = 8330;
inline constexpr int kSearchTimer = 8332;
inline constexpr int kOpeningTimer = 8333;
inline constexpr int kOpenTimer = 8334;
inline constexpr int kClosingTimer = 8335;
inline constexpr int kRollTimer = 8335;

inline constexpr int kCreditsWidth = 288;
inline constexpr int kCreditsHeight = 311;

enum class HuntState : std::int16_t { kNever = 0, kStopped = 1, kSearching = 2, kOpening = 3, kOpen = 4, kTaken = 5 };

enum class Sound { kNone, kTitle, kBurnLooped, kStop, kRepair, kClose, kWarm, kCold, kBingo, kOpen };
// The resource name of a sound ("" for kNone and kStop).
std::string_view SoundName(Sound sound);

// One tick of the About animation (the tick counts from 0).
struct AboutStep {
  enum Where { kNowhere, kLogo, kHome };
  Where where = kNowhere;  // where a frame of the open clip is drawn
  int frame = 0;
  Sound sound = Sound::kNone;  // started (or stopped) before the frame
  int timer_ms = 0;            // the timer's new period; 0 keeps it
  bool open_second_clip = false;  // close the first, open the second, save the pictures
  int panel_move = 0;             // -1 left, +1 right by panel width / 20
  bool draw_side = false;         // the side picture at the side
  bool draw_panel = false;        // then the panel picture at the panel
  bool black_home = false;
  bool close_clip = false;
  bool end = false;  // the timer is killed
};
AboutStep AboutTick(int tick);

// The first clip's rectangle and the panel of the second: from the About
// box's window rectangle, panel top = (top + bottom) / 2, panel left = left
// + 3 x width / 8, size the clip's.
IntRect AboutPanel(const IntRect& window, int clip_width, int clip_height);
// A frame drawn at home with the cut: panel.right - home.left.
int HomeCut(const IntRect& panel, const IntRect& home);

// The search target in the Gradients dialog's client area.
IntPoint PrizeTarget(std::int32_t client_right, std::int32_t client_bottom);

// One search tick at squared distance d; last is the last distance (-1:
// none) and is updated.
struct SearchResult {
  Sound sound = Sound::kNone;
  bool found = false;  // within 3: with the left button down the compartment opens
};
SearchResult SearchTick(std::int64_t d, std::int64_t& last);
std::int64_t SquaredDistance(IntPoint cursor, IntPoint target);

// The compartment has slid up by its full height.
bool OpeningDone(const IntRect& panel, const IntRect& home);
// The cursor is on the prize: within (4 x home height + 5) / 10 of home's
// centre on both axes.
bool OnPrize(IntPoint cursor, const IntRect& home);

// The credits roll. H is the work area's height; (X, Y) its top-left.
struct RollState {
  std::int32_t offset = 0;
  bool wrapped = false;
};
struct RollBlit {
  std::int32_t source_top;  // first row of the credits bitmap
  std::int32_t rows;
  std::int32_t x;
  std::int32_t y;
};
// The copies of one roll tick, advancing the state. With no height the roll
// waits (no copy, no change): the step divides by the height.
std::vector<RollBlit> RollTick(RollState& state, std::int32_t height, IntPoint origin);

// The 21 credits lines in their six groups (1, 13, 1, 2, 3 and 1 lines).
const std::vector<std::vector<std::string_view>>& CreditsGroups();
// The line position after a line of that text height.
std::int32_t NextLinePosition(std::int32_t position, std::int32_t text_height);
inline constexpr int kGroupGap = 5;

}  // namespace mosaro::credits
