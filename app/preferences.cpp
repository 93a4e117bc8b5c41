/*
 * Carries the preferences between the profile, the values held in memory and the executor's undo
 * limits. LoadPreferences reads and clamps the keys; ApplyPreferences puts the dialog's choices
 * into force and then writes them through SavePreferences. The limits change units on the way:
 * bytes in the executor, kilobytes or megabytes in the choices, a low and a high word in the
 * profile. Loading and applying both go through SetUndoLimits, which keeps the movie stores and
 * the executor in step.
 */
#include "app/preferences.h"

#include <algorithm>

#include "actions/action_executor.h"
#include "core/exception_reporter.h"
#include "platform/movie/movie_store.h"
#include "platform/movie/undo_limits.h"

namespace mosaro {
namespace {

constexpr unsigned kLowUndoResources = 60048;
constexpr std::uint64_t kKilobyte = 1024;
constexpr std::uint64_t kMegabyte = 1'048'576;

// A limit from its two words: the low word by its 16 bits, the high word
// whole (it passes 65535 from 4 GB on); a word that is missing is the
// current limit's. Without either word, the default.
std::uint64_t ReadLimit(const Profile& profile, std::string_view low_key, std::string_view high_key,
                        std::uint64_t current, std::uint64_t fallback) {
  // The default passed to GetInt doubles as the mark of a missing key; it lies far outside the
  // words written here, which run from 0 up.
  constexpr int kMissing = -2'000'000'000;
  const int low = profile.GetInt(kPreferencesSection, low_key, kMissing);
  const int high = profile.GetInt(kPreferencesSection, high_key, kMissing);
  if (low == kMissing && high == kMissing) return fallback;
  // The mask undoes a sign: -8192 gives 0xE000, which is 57344.
  const std::uint64_t low_word = low == kMissing ? current & 0xFFFF : static_cast<std::uint32_t>(low) & 0xFFFF;
  // A negative high word is cut to 16 bits, so -1 reads as 65535; 65536 is kept whole and makes 4
  // GB.
  const std::uint64_t high_word = high == kMissing ? current >> 16
                                  : high < 0       ? static_cast<std::uint32_t>(high) & 0xFFFF
                                                   : static_cast<std::uint64_t>(high);
  return low_word | high_word << 16;
}

int ReadFlag(const Profile& profile, std::string_view key, int current) {
  return profile.GetInt(kPreferencesSection, key, current) != 0 ? 1 : 0;
}

int ReadClamped(const Profile& profile, std::string_view key, int current, int low, int high) {
  return std::clamp(profile.GetInt(kPreferencesSection, key, current), low, high);
}

}  // namespace

void SetUndoLimits(CActionExecutor& executor, std::uint64_t memory, std::uint64_t disk) {
  // Frames of the undo history beyond the memory limit go to the disk,
  // where the disk limit counts them.
  movie::SetHistoryMemoryLimit(static_cast<std::int64_t>(memory));
  executor.SetUndoLimits(memory, disk);
}

// Division rounds down, so a top does not exceed the machine's range, and the cap keeps each
// number within a signed 32-bit int.
UndoLimitTops MachineUndoLimitTops() {
  const movie::UndoLimitRange range = movie::MachineUndoLimitRange();
  const auto clamp = [](std::uint64_t n) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0x7FFFFFFF)); };
  return {clamp(range.max_memory / kKilobyte), clamp(range.max_disk / kMegabyte)};
}

int HandleSizePixels(int index) { return 3 + std::clamp(index, 0, kMaxHandleSize); }

void LoadPreferences(const Profile& profile, PreferenceValues& values, CActionExecutor& executor) {
  std::uint64_t memory = 0;
  std::uint64_t disk = 0;
  executor.GetUndoLimits(memory, disk);
  const UndoLimitTops tops = MachineUndoLimitTops();
  std::uint64_t default_memory = 0, default_disk = 0;
  // The defaults are worked out from the rounded tops, the same ceiling the clamps below use.
  movie::DefaultUndoLimits({tops.memory_kb * kKilobyte, tops.disk_mb * kMegabyte}, default_memory, default_disk);
  memory = std::clamp(ReadLimit(profile, "MemUndoLimitLoWord", "MemUndoLimitHiWord", memory, default_memory),
                      kMinMemoryUndoKb * kKilobyte, tops.memory_kb * kKilobyte);
  disk = std::clamp(ReadLimit(profile, "DiskUndoLimitLoWord", "DiskUndoLimitHiWord", disk, default_disk),
                    kMinDiskUndoMb * kMegabyte, tops.disk_mb * kMegabyte);
  SetUndoLimits(executor, memory, disk);

  values.include_sound_in_cut_copy_paste =
      ReadFlag(profile, "IncludeSoundInCutCopyPaste", values.include_sound_in_cut_copy_paste);
  values.load_movie_on_startup = ReadFlag(profile, "LoadMovieOnStartup", values.load_movie_on_startup);
  values.show_key_color_dialog = ReadFlag(profile, "ShowKeyColorDialog", values.show_key_color_dialog);
  values.drag_threshold =
      ReadClamped(profile, "DragThreshold", values.drag_threshold, kMinDragThreshold, kMaxDragThreshold);
  values.absolute_macro = ReadFlag(profile, "AbsoluteMacro", values.absolute_macro);
  values.antialias_level =
      ReadClamped(profile, "AntialiasLevel", values.antialias_level, kMinAntialiasLevel, kMaxAntialiasLevel);
  values.handle_size = ReadClamped(profile, "HandleSize", values.handle_size, 0, kMaxHandleSize);
}

PreferenceChoices CurrentPreferenceChoices(const PreferenceValues& values, const CActionExecutor& executor) {
  std::uint64_t memory = 0;
  std::uint64_t disk = 0;
  executor.GetUndoLimits(memory, disk);
  // Division drops a part unit: a disk limit of 4.5 MB is offered as 4.
  return {values, static_cast<std::uint32_t>(memory / kKilobyte), static_cast<std::uint32_t>(disk / kMegabyte)};
}

void ApplyPreferences(const PreferenceChoices& choices, PreferenceValues& values, CActionExecutor& executor,
                      Profile& profile) {
  std::uint64_t old_memory = 0;
  std::uint64_t old_disk = 0;
  // The old limits have to be read before SetUndoLimits replaces them, or nothing could count as
  // lowered.
  executor.GetUndoLimits(old_memory, old_disk);
  const std::uint64_t memory = choices.memory_kb * kKilobyte;
  const std::uint64_t disk = choices.disk_mb * kMegabyte;
  SetUndoLimits(executor, memory, disk);
  if (memory < old_memory || disk < old_disk) ShowResourceMessage(kLowUndoResources);
  values = choices.values;
  // Relative macros are not offered: the Absolute choice is the one stored.
  values.absolute_macro = 1;
  // Passing values rather than choices.values writes the absolute_macro set just above.
  // SavePreferences only fills in the keys, so Save has to follow.
  SavePreferences(profile, {values, choices.memory_kb, choices.disk_mb});
  profile.Save();
}

void SavePreferences(Profile& profile, const PreferenceChoices& choices) {
  // WriteInt is given an int, so a larger value is held at 2147483647; a disk limit of 134217728
  // MB would make a high word one above that.
  const auto write = [&](std::string_view key, std::uint64_t value) {
    profile.WriteInt(kPreferencesSection, key, static_cast<int>(std::min<std::uint64_t>(value, 0x7FFFFFFF)));
  };
  // The high word counts units of 65536 bytes, or 64 KB. For 600 KB, which is 614400 bytes, the
  // high word is 9 and the low word the remaining 24576.
  write("MemUndoLimitLoWord", (choices.memory_kb * kKilobyte) & 0xFFFF);
  write("MemUndoLimitHiWord", choices.memory_kb / 64);
  // A megabyte is exactly 16 such units, so the low word is 0 and 4 MB is stored as 64. The
  // product is taken in 64 bits because it can pass 32.
  write("DiskUndoLimitLoWord", 0);
  write("DiskUndoLimitHiWord", std::uint64_t{choices.disk_mb} * 16);
  const PreferenceValues& v = choices.values;
  write("IncludeSoundInCutCopyPaste", v.include_sound_in_cut_copy_paste);
  write("LoadMovieOnStartup", v.load_movie_on_startup);
  write("ShowKeyColorDialog", v.show_key_color_dialog);
  write("DragThreshold", v.drag_threshold);
  write("AbsoluteMacro", v.absolute_macro);
  write("AntialiasLevel", v.antialias_level);
  write("HandleSize", v.handle_size);
}

}  // namespace mosaro
