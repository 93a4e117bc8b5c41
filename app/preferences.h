#pragma once
// Preferences: program-wide values kept in the profile section
// "Preferences", read once at start-up and written back when the Preferences
// dialog is confirmed. The undo limits belong to the road of an action
// (CActionExecutor); the other values are held here for their users (the
// editing engine, the editors, the stroke renderer, the handle drawer).
//
// Limits are stored as a low and a high 16-bit word. A low word is written
// as the unsigned number it is (57344, never -8192) and read back by its low
// 16 bits, so a limit whose low word is above 32767 survives either form; a
// high word is written whole, also past 65535 (a limit of 4 GB or more), and
// read back whole when it is not negative. The limits' ranges are the
// machine's: memory up to a quarter of its RAM, disk up to the free space of
// the disk the spill file uses; a profile without them starts at 512 MB and
// 4 GB, or at those tops where the machine has less. Values read from a
// hand-edited profile are clamped to the ranges the dialog accepts, so that
// no owner ever sees a value it cannot use.

#include <cstdint>
#include <string_view>

#include "platform/profile/profile.h"

namespace mosaro {

class CActionExecutor;

inline constexpr std::string_view kPreferencesSection = "Preferences";

struct PreferenceValues {
  int include_sound_in_cut_copy_paste = 1;
  int load_movie_on_startup = 0;
  int show_key_color_dialog = 1;
  int drag_threshold = 4;
  int absolute_macro = 0;
  int antialias_level = 1;
  int handle_size = 2;  // 0 small, 1 medium, 2 large
};

// The dialog's ranges.
inline constexpr int kMinDragThreshold = 2, kMaxDragThreshold = 16;
inline constexpr int kMinAntialiasLevel = 0, kMaxAntialiasLevel = 3;
inline constexpr int kMaxHandleSize = 2;
inline constexpr std::uint32_t kMinMemoryUndoKb = 512;
inline constexpr std::uint32_t kMinDiskUndoMb = 4;
// The tops of the two limits on this machine, in the dialog's units.
struct UndoLimitTops {
  std::uint32_t memory_kb = 0;
  std::uint32_t disk_mb = 0;
};
UndoLimitTops MachineUndoLimitTops();

// The editing handles' size in pixels for a handle-size index: 3, 4 or 5.
int HandleSizePixels(int index);

// Sets the executor's undo limits and the movie stores' history memory
// limit (what lies beyond it is spilled to the disk) together.
void SetUndoLimits(CActionExecutor& executor, std::uint64_t memory, std::uint64_t disk);

// Reads the section: the undo limits (a limit without its keys starts at the
// machine's default, a missing word of one defaults to the current limit's
// word) are set through the executor, which enforces them at once; the other
// keys default to the values held.
void LoadPreferences(const Profile& profile, PreferenceValues& values, CActionExecutor& executor);

// What the Preferences dialog hands back on OK.
struct PreferenceChoices {
  PreferenceValues values;
  std::uint32_t memory_kb = 0;
  std::uint32_t disk_mb = 0;
};

// The dialog's start values from the owners.
PreferenceChoices CurrentPreferenceChoices(const PreferenceValues& values, const CActionExecutor& executor);

// OK of the Preferences dialog: sets the limits (message 60048 when either is
// lowered), stores the values and writes the whole section (and saves the
// profile).
void ApplyPreferences(const PreferenceChoices& choices, PreferenceValues& values, CActionExecutor& executor,
                      Profile& profile);

// Writes every key of the section from the choices.
void SavePreferences(Profile& profile, const PreferenceChoices& choices);

}  // namespace mosaro
