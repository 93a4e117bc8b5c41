/*
 * Computes the steps of the hidden credits without drawing or playing anything: each function
 * returns what its caller is to show. AboutTick depends on the tick alone, while SearchTick and
 * RollTick carry their progress in a variable the caller owns and must pass back unchanged.
 * SquaredDistance, usually from PrizeTarget's point, gives the distance SearchTick judges.
 */
#include "app/credits.h"

#include <algorithm>

namespace mosaro::credits {

std::string_view SoundName(Sound sound) {
  switch (sound) {
    case Sound::kTitle: return "TITLE.WAV";
    case Sound::kBurnLooped: return "BURN.WAV";
    case Sound::kRepair: return "REPAIR.WAV";
    case Sound::kClose: return "CLOSE.WAV";
    case Sound::kWarm: return "WARM.WAV";
    case Sound::kCold: return "COLD.WAV";
    case Sound::kBingo: return "BINGO.WAV";
    case Sound::kOpen: return "OPEN.WAV";
    case Sound::kNone:
    case Sound::kStop: break;
  }
  return {};
}

AboutStep AboutTick(int tick) {
  AboutStep step;
  if (tick < 0) return step;
  if (tick <= 19) {
    step.where = AboutStep::kLogo;
    // Each picture holds for two ticks: 0, 0, 1, 1, then again.
    step.frame = (tick / 2) % 2;
  } else if (tick <= 23) {
    if (tick == 20) step.sound = Sound::kBurnLooped;
    step.where = AboutStep::kLogo;
    // Ticks 20 to 23 show frames 2 to 5, while the looped sound runs until tick 24 stops it.
    step.frame = tick - 18;
  } else if (tick == 24) {
    step.sound = Sound::kStop;
  } else if (tick <= 49) {
  } else if (tick == 50) {
    step.open_second_clip = true;
    step.timer_ms = 50;
  } else if (tick <= 82) {
    step.where = AboutStep::kHome;
    step.draw_panel = true;
    if (tick <= 70) {
      // Ticks 51 to 70 make 20 moves left, and ticks 85 to 104 make 20 moves right, which bring
      // the panel back.
      step.panel_move = -1;
      step.frame = 0;
    } else if (tick == 71) {
      step.timer_ms = 600;
      step.frame = 1;
      step.sound = Sound::kRepair;
    } else {
      // Frame 2 holds for ticks 72 to 80, then 1 and 0 play the change backwards.
      step.frame = tick <= 80 ? 2 : tick == 81 ? 1 : 0;
    }
  } else if (tick == 83) {
    step.black_home = true;
    step.draw_panel = true;
  } else if (tick == 84) {
    step.close_clip = true;
    step.timer_ms = 50;
  } else if (tick <= 104) {
    step.panel_move = 1;
    step.draw_side = true;
    step.draw_panel = true;
  } else {
    step.end = true;
  }
  return step;
}

IntRect AboutPanel(const IntRect& window, int clip_width, int clip_height) {
  const std::int32_t top = (window.top + window.bottom) / 2;
  const std::int32_t left = window.left + 3 * (window.right - window.left) / 8;
  return {left, top, left + clip_width, top + clip_height};
}

// Zero when the panel ends left of home; a panel ending at 120 with home at 100 gives 20.
int HomeCut(const IntRect& panel, const IntRect& home) { return std::max(0, panel.right - home.left); }

// The products are formed in 64 bits so they cannot overflow before the division. A client area of
// 960 by 600 gives (840, 450).
IntPoint PrizeTarget(std::int32_t client_right, std::int32_t client_bottom) {
  return {static_cast<std::int32_t>(std::int64_t{client_right} * 21 / 24),
          static_cast<std::int32_t>(std::int64_t{client_bottom} * 3 / 4)};
}

std::int64_t SquaredDistance(IntPoint cursor, IntPoint target) {
  const std::int64_t dx = std::int64_t{cursor.x} - target.x;
  const std::int64_t dy = std::int64_t{cursor.y} - target.y;
  return dx * dx + dy * dy;
}

// The limits are squared pixels: 3 means at most one pixel off on each axis, and 400 is 20 pixels
// away, where the search starts afresh. From last = -1, distances 100, 64, 81, 81 give close,
// warm, cold and silence.
SearchResult SearchTick(std::int64_t d, std::int64_t& last) {
  SearchResult result;
  if (d <= 3) {
    result.sound = Sound::kBingo;
    result.found = true;
    last = d;
  } else if (d >= 400) {
    last = -1;
  } else if (d != last) {
    result.sound = last == -1 ? Sound::kClose : d > last ? Sound::kCold : Sound::kWarm;
    last = d;
  }
  return result;
}

// The test is exact, so the slide has to land on that row: home.top 200 and a panel 50 high need
// top 150.
bool OpeningDone(const IntRect& panel, const IntRect& home) {
  return panel.top == home.top - panel.Height();
}

bool OnPrize(IntPoint cursor, const IntRect& home) {
  // Four tenths of the height, rounded to nearest: 48 gives 19, 49 gives 20.
  const std::int64_t r = (4 * std::int64_t{home.Height()} + 5) / 10;
  const std::int64_t cx = home.left + home.Width() / 2;
  const std::int64_t cy = home.top + home.Height() / 2;
  return std::abs(cursor.x - cx) <= r && std::abs(cursor.y - cy) <= r;
}

std::vector<RollBlit> RollTick(RollState& state, std::int32_t height, IntPoint origin) {
  std::vector<RollBlit> blits;
  if (height <= 0) return blits;
  std::int32_t& y = state.offset;
  if (!state.wrapped) {
    // First pass: the bitmap rises from the bottom edge, and offset counts the rows of the area it
    // has entered.
    const std::int32_t rows = std::min(y, kCreditsHeight);
    if (rows > 0) blits.push_back({0, rows, origin.x, origin.y + height - y});
    y += 2;
    if (y > height) {
      // At height 400, offset 400 draws at the top; the next value, 402, becomes 2, now counting
      // rows scrolled off the top.
      y -= height;
      state.wrapped = true;
    }
    return blits;
  }
  if (y < kCreditsHeight) blits.push_back({y, kCreditsHeight - y, origin.x, origin.y});
  // The following copy starts at height - y and the first ends at kCreditsHeight - y, so in a
  // shorter area they would overlap.
  if (height > kCreditsHeight) {
    const std::int32_t rows = y < kCreditsHeight ? y : kCreditsHeight;
    if (rows > 0) blits.push_back({0, rows, origin.x, origin.y + height - y});
  }
  y = (y + 2) % height;
  return blits;
}

const std::vector<std::vector<std::string_view>>& CreditsGroups() {
  static const std::vector<std::vector<std::string_view>> groups = {
      {"Mosaro Studio for Linux"},
      {"Movie model and undo", "Frames, layers and keyframes", "Channels, masks and selections", "Movie files",
       "Image engine", "Picture library", "Windowing layer", "Palettes and controls", "Dialogs and property pages",
       "Paint strokes", "Shapes and fills", "Sprites and text", "Inks and plug-ins"},
      {"were written for it"},
      {"Built with C++20 and Qt 6", "FreeType, HarfBuzz and FFmpeg"},
      {"Pictures, clips and sounds", "were made for it", "by its developers"},
      {"Thank you for finding this."},
  };
  return groups;
}

// Two pixels are added only while the sum stays within 13: text 11 high advances 13, text 12 high
// advances 12.
std::int32_t NextLinePosition(std::int32_t position, std::int32_t text_height) {
  return position + (text_height + 2 > 13 ? text_height : text_height + 2);
}

}  // namespace mosaro::credits
