/*
 * Keeps the dialogs' starting values in one process-wide record that every getter and setter
 * reaches through Store. LoadDialogVariables overwrites the whole record from the profile, so it
 * belongs before any setter call whose value should last. Nothing here writes back to the profile.
 */
#include "app/dialog_variables.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace mosaro {
namespace {

constexpr int kDefaultSquareGrid = 0;
constexpr int kDefaultWidth = 320;
constexpr int kDefaultHeight = 240;
constexpr int kDefaultFrames = 10;
constexpr double kDefaultSpeed = 15.0;
constexpr int kDefaultRepeat = 20;

struct Variables {
  int square_grid = kDefaultSquareGrid;
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  int frames = kDefaultFrames;
  double speed = kDefaultSpeed;
  int repeat = kDefaultRepeat;
};

Variables& Store() {
  // Built on the first call with the defaults above, so the getters give usable values even before
  // loading.
  static Variables variables;
  return variables;
}

// The decimal number the text starts with after blanks, as the C library's
// conversion reads it in the C locale; 0.0 when there is none.
double LeadingNumber(std::string_view text) {
  // For " +12.5 fps" the blank and the plus are dropped, and parsing stops at the next blank with
  // 12.5.
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return 0.0;
  text.remove_prefix(start);
  // std::from_chars does not accept a leading plus, so it has to be removed first. It also ignores
  // the locale, so the decimal separator is always a point.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() ? value : 0.0;
}

}  // namespace

void LoadDialogVariables(const Profile& profile) {
  const auto read = [&](std::string_view key, int fallback) {
    return profile.GetInt(kDialogVariablesSection, key, fallback);
  };
  // The grid, size, frame count and speed are stored as read. Only the repeat count is limited: 0
  // becomes 1 and 80 becomes 50.
  SetSquareGrid(read("SquareGrid", kDefaultSquareGrid));
  SetNewMovieWidth(read("NewMovieWidth", kDefaultWidth));
  SetNewMovieHeight(read("NewMovieHeight", kDefaultHeight));
  SetNewMovieFrames(read("NewMovieFrames", kDefaultFrames));
  const std::string speed = profile.GetString(kDialogVariablesSection, "NewMovieSpeed");
  SetNewMovieSpeed(speed.empty() ? kDefaultSpeed : LeadingNumber(speed));
  // The Repeat Macro prompt offers 1 to 50 times.
  SetRepeatMacro(std::clamp(read("RepeatMacro", kDefaultRepeat), 1, 50));
}

int GetSquareGrid() { return Store().square_grid; }
void SetSquareGrid(int value) { Store().square_grid = value; }
int GetNewMovieWidth() { return Store().width; }
void SetNewMovieWidth(int value) { Store().width = value; }
int GetNewMovieHeight() { return Store().height; }
void SetNewMovieHeight(int value) { Store().height = value; }
int GetNewMovieFrames() { return Store().frames; }
void SetNewMovieFrames(int value) { Store().frames = value; }
double GetNewMovieSpeed() { return Store().speed; }
void SetNewMovieSpeed(double value) { Store().speed = value; }
int GetRepeatMacro() { return Store().repeat; }
void SetRepeatMacro(int value) { Store().repeat = value; }

}  // namespace mosaro
