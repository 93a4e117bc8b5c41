#pragma once
// Sound and timing in place of the platform's: one sound plays at a time.
// A sound is the whole image of a WAVE file (RIFF "WAVE" with a "fmt " chunk
// of PCM, 8 or 16 bits, 1 or 2 channels, and a "data" chunk); the bytes are
// copied, so the caller's buffer need not outlive the sound. Playback is
// always asynchronous: PlaySound returns at once and the sound plays on.
//
// Wave bytes are outside input: a chunk running past the end, a format other
// than PCM, a rate of 0 or over 384000, or a block size that does not match
// the channels and bits make no sound (PlaySound answers false and the
// sound already playing goes on).
//
// Movie playback follows the device: it asks how much of its sound the device
// has played (the bytes the audio sink has taken), so that frames keep in step
// with what is heard; without a device it times itself by the system clock.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace mosaro::sound {

// Flags of PlaySound, numbered as the callers pass them.
inline constexpr unsigned kSoundAsync = 0x0001;
inline constexpr unsigned kSoundLoop = 0x0008;

struct PcmSound {
  int channels = 1;
  int sample_rate = 0;
  int bits = 8;
  std::vector<std::uint8_t> samples;
};

// The PCM samples of a WAVE file, or nullopt when the bytes are not one.
std::optional<PcmSound> ParseWave(std::span<const std::uint8_t> wave);

// Where sounds go. Start replaces whatever plays.
class SoundBackend {
 public:
  virtual ~SoundBackend() = default;
  virtual void Start(const PcmSound& sound, bool loop) = 0;
  virtual void Stop() = 0;
  // Holds or goes on with the sound playing.
  virtual void Pause(bool) {}
  // Microseconds of the sound started last that the device has played;
  // nullopt when no device plays it (none there, the format refused, the
  // device failed). The silent backend plays nothing.
  virtual std::optional<std::int64_t> Played() const { return std::nullopt; }
};

// Plays the wave once, or looped until stopped or replaced (kSoundLoop);
// the sound playing stops first. False when the bytes are no sound.
bool PlaySound(std::span<const std::uint8_t> wave, unsigned flags);
// Stops the sound playing, if any.
void StopSound();

// The sound of movie playback: PCM played once, replacing what plays. The
// answer names this sound for the calls below, which do nothing (Played:
// nullopt) once another sound has replaced it or it was stopped.
std::uint64_t PlayPcm(const PcmSound& sound);
void PauseSound(std::uint64_t sound, bool paused);
void StopSound(std::uint64_t sound);
// Microseconds of the sound that the output device has played.
std::optional<std::int64_t> SoundPlayed(std::uint64_t sound);

// Installs a backend (null: the default one); returns the previous one
// (null for the default). The default plays through Qt's default output
// device, by the output module (output_module.h) opened at the first sound;
// it is silent when there is no device or no module folder, or the module
// cannot be opened.
SoundBackend* SetSoundBackend(SoundBackend* backend);
// The folder the output module is in (the program's module folder).
void SetSoundModuleFolder(const std::filesystem::path& folder);

// Milliseconds since the first call, never going back.
std::uint64_t MonotonicMs();

}  // namespace mosaro::sound
