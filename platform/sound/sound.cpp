/*
 * Turns WAVE bytes into PCM samples and hands them to one backend: the installed one if set,
 * otherwise the default, which comes from the output module or is silent. Starting a sound goes
 * through Backend(), which may open the module; stopping, pausing and asking for progress go
 * through Playing(), which does not open it. The started counter ties a playback's number to the
 * sound started last, so calls with an older number have no effect. The module folder and the
 * application object must be in place before the first sound on the default backend, because the
 * module is tried only once.
 */
#include "platform/sound/sound.h"

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>

#include "core/optional_module.h"
#include "platform/sound/output_module.h"

namespace mosaro::sound {
namespace {

// Little-endian, built byte by byte, so p needs no alignment. Each byte is cast before its shift
// because a top byte of 128 or more, shifted by 24, does not fit an int.
std::uint32_t Read32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

class SilentBackend final : public SoundBackend {
 public:
  void Start(const PcmSound&, bool) override {}
  void Stop() override {}
};

SoundBackend* installed = nullptr;

std::filesystem::path module_folder;

// The output module's backend, made at the first sound: it lives as long as
// the application object (its sink must not outlast Qt). Without an
// application, the module or an output device, sounds are silent.
SoundBackend& DefaultBackend() {
  static SilentBackend silent;
  static SoundBackend* output = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    QCoreApplication* app = QCoreApplication::instance();
    const auto make = app && !module_folder.empty()
                          ? OpenModule<NewSoundOutput>(module_folder, kOutputModuleFile, kOutputModuleEntry,
                                                       "sounds are not played")
                          : nullptr;
    output = make ? make() : nullptr;
    if (output) {
      // Once this has run, output is null and tried stays true, so later calls get the silent
      // backend instead of a deleted one.
      QObject::connect(app, &QObject::destroyed, [] {
        delete output;
        output = nullptr;
      });
    }
  }
  if (output) return *output;
  return silent;
}

bool default_made = false;

// The backend sounds start on, made if need be.
SoundBackend& Backend() {
  if (installed) return *installed;
  default_made = true;
  return DefaultBackend();
}

// The backend that may be playing: none before the first sound (nothing to
// stop or follow, and no module to open for it).
SoundBackend* Playing() {
  if (installed) return installed;
  return default_made ? &DefaultBackend() : nullptr;
}

// Counts every start, so that a playback's sound is known as the one playing.
std::uint64_t started = 0;

}  // namespace

std::optional<PcmSound> ParseWave(std::span<const std::uint8_t> wave) {
  if (wave.size() < 12 || std::memcmp(wave.data(), "RIFF", 4) != 0 || std::memcmp(wave.data() + 8, "WAVE", 4) != 0)
    return std::nullopt;
  // The smaller of the real and the claimed length bounds the walk, so bytes after the RIFF chunk
  // are ignored.
  const std::size_t riff_end = std::min<std::size_t>(wave.size(), std::size_t{8} + Read32(wave.data() + 4));
  std::optional<PcmSound> sound;
  bool have_format = false;
  std::size_t at = 12;
  while (at + 8 <= riff_end) {
    const std::uint8_t* chunk = wave.data() + at;
    const std::uint32_t size = Read32(chunk + 4);
    // The loop condition keeps riff_end - at - 8 from going below 0, so this subtraction cannot
    // wrap, whatever size claims.
    if (size > riff_end - at - 8) return std::nullopt;
    const std::uint8_t* body = chunk + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || Read16(body) != 1) return std::nullopt;
      PcmSound format;
      format.channels = Read16(body + 2);
      const std::uint32_t rate = Read32(body + 4);
      const std::uint16_t block = Read16(body + 12);
      format.bits = Read16(body + 14);
      // The block size must equal channels * bits / 8, so 16-bit stereo needs 4. The rate limit
      // also lets the cast to int below keep the value.
      if (format.channels < 1 || format.channels > 2 || rate == 0 || rate > 384000 ||
          (format.bits != 8 && format.bits != 16) || block != format.channels * format.bits / 8)
        return std::nullopt;
      format.sample_rate = static_cast<int>(rate);
      sound = std::move(format);
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) return std::nullopt;
      const std::size_t block = static_cast<std::size_t>(sound->channels * sound->bits / 8);
      // Keeps whole blocks only: 10 bytes of 16-bit stereo give 10 - 10 % 4 = 8.
      sound->samples.assign(body, body + size - size % block);
      return sound;
    }
    // A chunk of odd size is followed by a pad byte that size does not count: a body of 3 bytes
    // advances by 8 + 3 + 1 = 12.
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

bool PlaySound(std::span<const std::uint8_t> wave, unsigned flags) {
  std::optional<PcmSound> sound = ParseWave(wave);
  // Refused bytes return before the counter and the backend are touched, so a playback going on
  // keeps its number.
  if (!sound) return false;
  ++started;
  Backend().Start(*sound, (flags & kSoundLoop) != 0);
  return true;
}

void StopSound() {
  if (SoundBackend* backend = Playing()) backend->Stop();
}

std::uint64_t PlayPcm(const PcmSound& sound) {
  Backend().Start(sound, false);
  return ++started;
}

void PauseSound(std::uint64_t sound, bool paused) {
  SoundBackend* backend = Playing();
  if (sound == started && backend) backend->Pause(paused);
}

void StopSound(std::uint64_t sound) {
  if (sound != started) return;
  // Moves the counter past this sound, so that its number matches nothing from here on.
  ++started;
  if (SoundBackend* backend = Playing()) backend->Stop();
}

std::optional<std::int64_t> SoundPlayed(std::uint64_t sound) {
  SoundBackend* backend = Playing();
  if (sound != started || !backend) return std::nullopt;
  return backend->Played();
}

// Swaps the pointer and nothing else: no sound is stopped and no backend deleted, so an installed
// backend stays its owner's and must live until it is replaced.
SoundBackend* SetSoundBackend(SoundBackend* backend) { return std::exchange(installed, backend); }

void SetSoundModuleFolder(const std::filesystem::path& folder) { module_folder = folder; }

std::uint64_t MonotonicMs() {
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point start = Clock::now();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace mosaro::sound
