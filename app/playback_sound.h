#pragma once
// Movie playback's sound through the sound layer (platform/sound): the
// application installs it at start-up (files/playback_clock.h).

#include "files/playback_clock.h"

namespace mosaro {

PlaybackSound& SoundLayerPlayback();

}  // namespace mosaro
