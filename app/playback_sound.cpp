/*
 * Fits the sound layer to PlaybackSound: Start hands over the PCM data, and the number it answers
 * is what Pause, Stop and Played take to name that sound.
 */
#include "app/playback_sound.h"

#include "platform/sound/sound.h"

namespace mosaro {

namespace {

class SoundLayerSound final : public PlaybackSound {
 public:
  std::uint64_t Start(const PlaybackPcm& pcm) override {
    sound::PcmSound sound;
    sound.channels = pcm.channels;
    sound.sample_rate = static_cast<int>(pcm.rate);
    sound.bits = pcm.bits;
    sound.samples = pcm.samples;
    return sound::PlayPcm(sound);
  }
  void Pause(std::uint64_t sound, bool paused) override { sound::PauseSound(sound, paused); }
  void Stop(std::uint64_t sound) override { sound::StopSound(sound); }
  // Microseconds become seconds, 1500000 giving 1.5; a missing position stays nullopt rather than
  // turning into 0.
  std::optional<double> Played(std::uint64_t sound) override {
    const std::optional<std::int64_t> us = sound::SoundPlayed(sound);
    if (!us) return std::nullopt;
    return static_cast<double>(*us) * 1e-6;
  }
};

}  // namespace

PlaybackSound& SoundLayerPlayback() {
  static SoundLayerSound sound;
  return sound;
}

}  // namespace mosaro
