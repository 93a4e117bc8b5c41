#pragma once
// The application's commands on whatever is edited in the active movie:
// Delete, Duplicate, Clear, Render, Float, Apply Ink, the frame and time
// modes, the keyframe and segment commands, Ping-Pong, Repeat, the macro
// commands, Load as Sprite, File > Close, context help and the preset
// commands (colours, tools, rotations, scales). Each builds an action, or a
// setting change, and hands it to the host; each has the update rule that
// enables, ticks or retitles its item.

#include <cstdint>
#include <functional>
#include <string>

#include "core/com_ptr.h"
#include "core/interfaces/command_target.h"

namespace mosaro {

class CWispApp;
class IMovieLayer;

namespace ui {
class CommandMap;
}

// Command ids.
inline constexpr CommandId kCommandDelete = 30007;
inline constexpr CommandId kCommandDuplicate = 30074;
inline constexpr CommandId kCommandClear = 30010;
inline constexpr CommandId kCommandRender = 30071;
inline constexpr CommandId kCommandFloat = 30073;
inline constexpr CommandId kCommandApplyInk = 30081;
inline constexpr CommandId kCommandFrameMode = 30052;
inline constexpr CommandId kCommandTimeMode = 40000;
inline constexpr CommandId kCommandReverseKeyframes = 32984;
inline constexpr CommandId kCommandKeyframesToFrame = 32985;
inline constexpr CommandId kCommandRenderContinue = 30072;
inline constexpr CommandId kCommandRenderUseLast = 32988;
inline constexpr CommandId kCommandShiftSegmentBack = 32831;
inline constexpr CommandId kCommandShiftSegmentForward = 32832;
inline constexpr CommandId kCommandWholeMovieSegment = 32829;
inline constexpr CommandId kCommandPingPong = 32989;
inline constexpr CommandId kCommandRepeat = 57640;
inline constexpr CommandId kCommandLoadSprite = 30083;
inline constexpr CommandId kCommandRecordMacro = 30102;
inline constexpr CommandId kCommandRunMacro = 33031;
inline constexpr CommandId kCommandRepeatMacro = 40001;
inline constexpr CommandId kCommandColorInterpolation = 30092;
// TempTest > Time-Mode Selection Options.
inline constexpr CommandId kCommandTimeModeSelectionOptions = 33092;
inline constexpr CommandId kCommandBackground = 33065;
inline constexpr CommandId kCommandColorOutput = 33070;
inline constexpr CommandId kCommandClose = 57602;
inline constexpr CommandId kCommandExit = 57665;
inline constexpr CommandId kCommandContextHelp = 57669;
inline constexpr CommandId kCommandRaiseException = 33076;

// The dialogs of other tiers that three Settings items open (Color
// Interpolation, Background Color, "256 Color Output"): each tier installs
// its runner at start-up; until then the item does nothing. The color-output
// runner answers true on OK.
void SetColorInterpolationRunner(std::function<void()> runner);
void SetBackgroundColorRunner(std::function<void()> runner);
void SetColorOutputRunner(std::function<bool()> runner);

// 0 without an active object, else its own "timeMode".
std::int16_t GetActiveObjectTimeMode(CWispApp& app);

// Loads a movie as the sprite: the path first when try_path_first is set
// (60059 when it does not open), then the Load Sprite prompt until a file
// opens (60054) or the user cancels (false, movie untouched). On success the
// opened movie replaces `movie` and "spriteName" is set to the path.
bool LoadSprite(CWispApp& app, const std::string& path, bool try_path_first, ComPtr<IMovieLayer>& movie);
// The sprite tool's loader: the file quietly when it opens, else LoadSprite
// with it first; when nothing loads the tool becomes "Rectangle".
void InstallSpriteLoader(CWispApp& app);

// Utilities > Record Macro, Run Macro and Repeat Macro...
void OnRecordMacro(CWispApp& app);
void OnRunMacro(CWispApp& app);
void OnRepeatMacro(CWispApp& app);

void AddApplicationCommands(ui::CommandMap& commands, CWispApp& app);

}  // namespace mosaro
