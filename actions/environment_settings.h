#pragma once
// The environment settings: the current value of every tool and colour
// setting, one table that the application owns. At start-up every setting is
// registered with its type and default and then overridden from the profile
// section "Environment Settings Table"; when the main window closes the table
// is written back (the text forms are those of profile_settings.h).
//
// The operations take what they reach through the application: its
// environment table and its profile file.

#include <string_view>

#include "core/interfaces/settings.h"
#include "platform/profile/profile.h"

namespace mosaro {

inline constexpr std::string_view kEnvironmentSection = "Environment Settings Table";

// Registers every environment setting, in the order of the program's table of
// defaults, each through RegisterEnvironmentSetting; right after
// "colorInterpolationClockwise" come "brushSettings" (RegisterBrushSettings)
// and "inkSettings" (LoadInkSettings). "textFace" defaults to the face number
// of "Arial" (0 when there is no such face).
void RegisterDefaultSettings(ISettingsTable* environment, const Profile& profile);

// Stores under key the profile's value of that type, or else the default
// (whose reference this takes over), without recording undo.
void RegisterEnvironmentSetting(ISettingsTable* environment, const Profile& profile, std::string_view key,
                                ISettingValue* default_value);

// Stores "brushSettings": a table holding "Point", an empty table. It is never
// read from or written to the profile.
void RegisterBrushSettings(ISettingsTable* environment);

// Puts "inkSettings" in its place in the table (a table of one settings table
// per ink, keyed by ink name, made before the inks register; an empty one when
// there is none yet) and reads each ink's table from the profile section named
// after the ink.
void LoadInkSettings(ISettingsTable* environment, const Profile& profile);

// Writes every setting except "brushSettings" to the section, emptying it
// first (nested tables to their own sections), and saves the profile. A table
// the profile cannot hold (see profile_settings.h) raises
// CNotSupportedException and leaves the profile as it was.
void SaveEnvironmentSettings(ISettingsTable* environment, Profile& profile);

}  // namespace mosaro
