#pragma once
// Movie playback's sound and clock.
//
// The window tier installs the PlaybackSound that plays through the sound
// layer at start-up; without one, and whenever no device plays the sound,
// playback is silent and timed by the system clock, with no message.
//
// The clock follows the sound while the device plays it: the movie time is
// the start plus what the device has played, so the frame shown is the one
// heard. Devices report in steps (a buffer at a time); between two reports
// the system clock fills in, at most kMostBetweenReports ahead of the last
// one. When the sound ends before the range, or the device stops answering,
// the system clock takes over from where the time stood. The time never goes
// back.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace mosaro {

// Interleaved PCM: 8-bit unsigned or 16-bit signed samples, one or two channels.
struct PlaybackPcm {
  int channels = 1;
  std::uint32_t rate = 0;
  int bits = 16;
  std::vector<std::uint8_t> samples;
};

class PlaybackSound {
 public:
  virtual ~PlaybackSound() = default;
  // Plays the sound once, replacing what plays; the answer names it below.
  virtual std::uint64_t Start(const PlaybackPcm& sound) = 0;
  virtual void Pause(std::uint64_t sound, bool paused) = 0;
  virtual void Stop(std::uint64_t sound) = 0;
  // Seconds of the sound that the device has played; nullopt when no device
  // plays it (none there, or another sound replaced it).
  virtual std::optional<double> Played(std::uint64_t sound) = 0;
};

// Installs the sound (null: none); returns the previous one.
PlaybackSound* SetPlaybackSound(PlaybackSound* sound);
PlaybackSound* GetPlaybackSound();

class PlaybackClock {
 public:
  static constexpr double kMostBetweenReports = 0.05;
  // Seconds of a monotonic clock; the default is the system's steady clock.
  using SystemClock = std::function<double()>;
  explicit PlaybackClock(SystemClock now = {});

  // Starts at movie time `start`. With a sound, it has started playing
  // `sound_seconds` of sound from there (the sound and its id).
  void Start(double start, PlaybackSound* sound = nullptr, std::uint64_t id = 0, double sound_seconds = 0.0);
  void Pause();
  void Resume();
  bool Paused() const { return paused_; }
  // The movie time now.
  double Now();

 private:
  // Goes on by the system clock from `time`.
  void FollowSystem(double time);

  SystemClock now_;
  PlaybackSound* sound_ = nullptr;
  std::uint64_t id_ = 0;
  double start_ = 0.0;
  double sound_seconds_ = 0.0;
  bool following_sound_ = false;
  double last_played_ = -1.0;
  double played_at_ = 0.0;
  double system_base_ = 0.0;  // system seconds when the system clock took over
  double time_base_ = 0.0;    // the movie time then
  bool paused_ = false;
  double last_ = 0.0;
};

}  // namespace mosaro
