#pragma once
// The module that plays sounds through Qt Multimedia. The program opens it
// when it first plays a sound, so that a start that plays none does not load
// Qt Multimedia and the sound server's libraries it brings.

#include "platform/sound/sound.h"

namespace mosaro::sound {

// The module's file, in the program's module folder (SetSoundModuleFolder).
inline constexpr char kOutputModuleFile[] = "sound_output.so";
// Its one function: a backend playing through the default output device,
// made with new (the caller deletes it), or null when there is no device.
inline constexpr char kOutputModuleEntry[] = "MosaroNewSoundOutput";
using NewSoundOutput = SoundBackend* (*)();

}  // namespace mosaro::sound
