/*
 * Computes the movie time afresh on each call to Now() from a pair of bases, system seconds and
 * movie time. Start, Resume and the end or loss of the sound set a new pair through FollowSystem.
 * last_ carries the time across these changes and is the answer while paused.
 */
#include "files/playback_clock.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace mosaro {

namespace {

PlaybackSound*& Installed() {
  static PlaybackSound* sound = nullptr;
  return sound;
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A sound that reached this close to its end has ended.
constexpr double kEndSlack = 0.001;

}  // namespace

PlaybackSound* SetPlaybackSound(PlaybackSound* sound) { return std::exchange(Installed(), sound); }

PlaybackSound* GetPlaybackSound() { return Installed(); }

PlaybackClock::PlaybackClock(SystemClock now) : now_(now ? std::move(now) : SystemClock(SteadySeconds)) {}

void PlaybackClock::Start(double start, PlaybackSound* sound, std::uint64_t id, double sound_seconds) {
  start_ = start;
  last_ = start;
  paused_ = false;
  sound_ = sound;
  id_ = id;
  sound_seconds_ = sound_seconds;
  last_played_ = -1.0;
  following_sound_ = sound != nullptr && sound_seconds > 0.0;
  FollowSystem(start);
  played_at_ = system_base_;
}

void PlaybackClock::FollowSystem(double time) {
  system_base_ = now_();
  time_base_ = time;
}

void PlaybackClock::Pause() {
  if (paused_) return;
  // Must run before paused_ is set, or Now() would return the older last_.
  last_ = Now();
  paused_ = true;
  if (following_sound_) sound_->Pause(id_, true);
}

void PlaybackClock::Resume() {
  if (!paused_) return;
  paused_ = false;
  FollowSystem(last_);
  // Without this the length of the pause would count as time since the last report.
  played_at_ = system_base_;
  if (following_sound_) sound_->Pause(id_, false);
}

double PlaybackClock::Now() {
  if (paused_) return last_;
  const double system = now_();
  double time = time_base_ + (system - system_base_);
  if (following_sound_) {
    const std::optional<double> played = sound_->Played(id_);
    if (!played) {
      following_sound_ = false;
      FollowSystem(last_);
      time = last_;
    } else {
      if (*played != last_played_) {
        last_played_ = *played;
        played_at_ = system;
      }
      // With start 10 and 2.0 played, a report 0.03 seconds old gives 12.03; one 0.2 seconds old
      // is capped at 12.05.
      time = start_ + *played + std::min(system - played_at_, kMostBetweenReports);
      if (*played >= sound_seconds_ - kEndSlack) {
        following_sound_ = false;
        // The last report can lie behind a time already given out, so the system clock starts from
        // the later one.
        time = std::max(time, last_);
        FollowSystem(time);
      }
    }
  }
  last_ = std::max(last_, time);
  return last_;
}

}  // namespace mosaro
