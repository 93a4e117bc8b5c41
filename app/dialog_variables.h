#pragma once
// Dialog variables: program-wide values that dialogs start from, kept in
// memory for the run and loaded at start-up from the profile section
// "Dialog Variables". Before loading, and for a missing key, each has its
// default: "SquareGrid" 0, "NewMovieWidth" 320, "NewMovieHeight" 240,
// "NewMovieFrames" 10, "NewMovieSpeed" 15.0, "RepeatMacro" 20 (held to
// 1..50, the range of the Repeat Macro prompt).

#include <string_view>

#include "platform/profile/profile.h"

namespace mosaro {

inline constexpr std::string_view kDialogVariablesSection = "Dialog Variables";

// Reads the six keys in the order above and stores each through its setter.
// "NewMovieSpeed" is a text: empty or missing gives 15.0, any other text the
// decimal number it starts with (C locale; 0.0 when it starts with none).
void LoadDialogVariables(const Profile& profile);

int GetSquareGrid();
void SetSquareGrid(int value);
int GetNewMovieWidth();
void SetNewMovieWidth(int value);
int GetNewMovieHeight();
void SetNewMovieHeight(int value);
int GetNewMovieFrames();
void SetNewMovieFrames(int value);
double GetNewMovieSpeed();
void SetNewMovieSpeed(double value);
int GetRepeatMacro();
void SetRepeatMacro(int value);

}  // namespace mosaro
