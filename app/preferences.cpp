#include "app/preferences.h"

#include <algorithm>

#include "actions/action_executor.h"
#include "core/exception_reporter.h"
#include "platform/movie/movie_store.h"

namespace mosaro {
namespace {

constexpr unsigned kLowUndoResources = 60048;
constexpr std::uint32_t kKilobyte = 1024;
constexpr std::uint32_t kMegabyte = 1'048'576;

std::uint32_t ReadLimit(const Profile& profile, std::string_view low_key, std::string_view high_key,
                        std::uint32_t current) {
  const auto word = [&](std::string_view key, std::uint32_t fallback) {
    return static_cast<std::uint32_t>(profile.GetInt(kPreferencesSection, key, static_cast<int>(fallback))) & 0xFFFF;
  };
  return word(low_key, current & 0xFFFF) | word(high_key, current >> 16) << 16;
}

int ReadFlag(const Profile& profile, std::string_view key, int current) {
  return profile.GetInt(kPreferencesSection, key, current) != 0 ? 1 : 0;
}

int ReadClamped(const Profile& profile, std::string_view key, int current, int low, int high) {
  return std::clamp(profile.GetInt(kPreferencesSection, key, current), low, high);
}

}  // namespace

void SetUndoLimits(CActionExecutor& executor, std::uint32_t memory, std::uint32_t disk) {
  // Frames of the undo history beyond the memory limit go to the disk,
  // where the disk limit counts them.
  movie::SetHistoryMemoryLimit(memory);
  executor.SetUndoLimits(memory, disk);
}

int HandleSizePixels(int index) { return 3 + std::clamp(index, 0, kMaxHandleSize); }

void LoadPreferences(const Profile& profile, PreferenceValues& values, CActionExecutor& executor) {
  std::uint32_t memory = 0;
  std::uint32_t disk = 0;
  executor.GetUndoLimits(memory, disk);
  memory = std::clamp(ReadLimit(profile, "MemUndoLimitLoWord", "MemUndoLimitHiWord", memory),
                      kMinMemoryUndoKb * kKilobyte, kMaxMemoryUndoKb * kKilobyte);
  disk = std::clamp(ReadLimit(profile, "DiskUndoLimitLoWord", "DiskUndoLimitHiWord", disk),
                    kMinDiskUndoMb * kMegabyte, kMaxDiskUndoMb * kMegabyte);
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
  std::uint32_t memory = 0;
  std::uint32_t disk = 0;
  executor.GetUndoLimits(memory, disk);
  return {values, memory / kKilobyte, disk / kMegabyte};
}

void ApplyPreferences(const PreferenceChoices& choices, PreferenceValues& values, CActionExecutor& executor,
                      Profile& profile) {
  std::uint32_t old_memory = 0;
  std::uint32_t old_disk = 0;
  executor.GetUndoLimits(old_memory, old_disk);
  const std::uint32_t memory = choices.memory_kb * kKilobyte;
  const std::uint32_t disk = choices.disk_mb * kMegabyte;
  SetUndoLimits(executor, memory, disk);
  if (memory < old_memory || disk < old_disk) ShowResourceMessage(kLowUndoResources);
  values = choices.values;
  // Relative macros are not offered: the Absolute choice is the one stored.
  values.absolute_macro = 1;
  SavePreferences(profile, {values, choices.memory_kb, choices.disk_mb});
  profile.Save();
}

void SavePreferences(Profile& profile, const PreferenceChoices& choices) {
  const auto write = [&](std::string_view key, std::uint32_t value) {
    profile.WriteInt(kPreferencesSection, key, static_cast<int>(value));
  };
  write("MemUndoLimitLoWord", (choices.memory_kb * kKilobyte) & 0xFFFF);
  write("MemUndoLimitHiWord", choices.memory_kb / 64);
  write("DiskUndoLimitLoWord", 0);
  write("DiskUndoLimitHiWord", choices.disk_mb * 16);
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
