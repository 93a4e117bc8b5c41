/*
 * Checks that playback time follows what the sound device has played, falls back to the system
 * clock when there is no device position, and holds during a pause. The clock tests drive
 * PlaybackClock by hand: a captured `system` variable is its time source and FakeSound its device,
 * so no real time passes. The movie tests put FakeSound in with SetPlaybackSound, play a movie
 * through IMovieFile and read the frame shown from its red byte. Both kinds move `heard` first and
 * then ask for the time or the playback state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/interfaces/pict.h"
#include "files/movie_file_layer.h"
#include "files/playback_clock.h"
#include "movie_test_support.h"
#include "platform/movie/avi_writer.h"
#include "platform/movie/wave.h"

namespace mosaro {
namespace {

constexpr double kFrame = 1.0 / 15.0;

// A device whose position the test moves: what it has played (heard) runs at
// `speed` times the system clock and is reported a buffer at a time.
class FakeSound final : public PlaybackSound {
 public:
  std::uint64_t Start(const PlaybackPcm& pcm) override {
    started.push_back(pcm);
    log += "start;";
    return ++id;
  }
  void Pause(std::uint64_t sound, bool paused) override { log += std::string(paused ? "pause " : "resume ") + std::to_string(sound) + ";"; }
  void Stop(std::uint64_t sound) override { log += "stop " + std::to_string(sound) + ";"; }
  // Rounds what was heard down to whole reports and caps it at the sound's length: heard = 0.05
  // with report = 0.02 gives 0.04. Only the sound started last has a position; an older id, or a
  // device that is gone, gives nullopt.
  std::optional<double> Played(std::uint64_t sound) override {
    if (gone || sound != id) return std::nullopt;
    return std::min(std::floor(heard / report) * report, length);
  }
  std::vector<PlaybackPcm> started;
  std::string log;
  std::uint64_t id = 0;
  double heard = 0.0;
  double report = 0.02;
  double length = 1e9;
  bool gone = false;
};

TEST(PlaybackClock, FollowsTheDeviceWithinAFrameOverTenSeconds) {
  struct Case {
    double speed;  // of the device against the system clock
    double report;
  };
  // Without correction a device at 0.95 speed would be 0.5 s away from the system clock after 10
  // s, far over the 0.067 s of one frame, so the clock has to keep following the reports. The
  // reports themselves lag by up to 0.045 s here, which still fits within a frame.
  for (const Case c : {Case{0.98, 0.02}, Case{1.02, 0.01}, Case{1.0, 0.045}, Case{0.95, 0.03}}) {
    SCOPED_TRACE(std::to_string(c.speed) + " " + std::to_string(c.report));
    double system = 100.0;
    FakeSound sound;
    sound.report = c.report;
    PlaybackClock clock([&] { return system; });
    const std::uint64_t id = sound.Start({});
    clock.Start(2.0, &sound, id, 60.0);
    double worst = 0.0, last = 0.0;
    for (int step = 0; step <= 2000; ++step) {  // 10 s in steps of 5 ms
      system = 100.0 + step * 0.005;
      sound.heard = (system - 100.0) * c.speed;
      const double t = clock.Now();
      // Time may stand still while the clock corrects itself, but it must not run backwards.
      EXPECT_GE(t, last);
      last = t;
      // The comparison is with what was really heard, not with the rounded position that the clock
      // gets from Played.
      worst = std::max(worst, std::abs(t - (2.0 + sound.heard)));
    }
    EXPECT_LT(worst, kFrame);
  }
}

TEST(PlaybackClock, GoesOnByTheSystemClockWhenTheSoundEndsOrTheDeviceGoes) {
  double system = 0.0;
  FakeSound sound;
  PlaybackClock clock([&] { return system; });
  clock.Start(1.0, &sound, sound.Start({}), 0.5);
  // Played stops at 0.5 from here on, although `heard` keeps growing with the system time.
  sound.length = 0.5;
  for (; system < 2.0; system += 0.01) {
    sound.heard = system;
    clock.Now();
  }
  // The sound ended at 0.5 s; the frames went on from there by the system clock.
  EXPECT_NEAR(clock.Now(), 1.0 + 2.0, 0.06);

  PlaybackClock other([&] { return system; });
  // The clock reads this variable by reference, so it goes back to zero before the second clock
  // starts.
  system = 0.0;
  other.Start(0.0, &sound, sound.Start({}), 60.0);
  // The cap of 0.5 from the first half is lifted before the clock is first asked for the time.
  sound.length = 1e9;
  for (; system < 1.0; system += 0.01) {
    sound.heard = system;
    other.Now();
  }
  sound.gone = true;
  // The first call after the loss must carry on from about the time already reached; the second
  // must then add exactly the 0.5 s of system time.
  const double stood = other.Now();
  EXPECT_NEAR(stood, 1.0, 0.06);
  system += 0.5;
  EXPECT_NEAR(other.Now(), stood + 0.5, 1e-9);

  // Without a sound: the system clock alone.
  PlaybackClock silent([&] { return system; });
  const double from = system;
  silent.Start(3.0);
  system += 0.25;
  EXPECT_NEAR(silent.Now(), 3.25, 1e-9);
  EXPECT_NEAR(system - from, 0.25, 1e-9);
}

TEST(PlaybackClock, APauseHoldsTheTimeAndTheSound) {
  double system = 0.0;
  FakeSound sound;
  PlaybackClock clock([&] { return system; });
  const std::uint64_t id = sound.Start({});
  clock.Start(0.0, &sound, id, 60.0);
  system = sound.heard = 0.4;
  const double before = clock.Now();
  clock.Pause();
  // The system clock runs on for 4.6 s while `heard` stays at 0.4, and none of that may count.
  // After the resume both advance by 0.2 s, so the time is near 0.6.
  system = 5.0;  // the device holds too
  EXPECT_EQ(clock.Now(), before);
  clock.Resume();
  system = 5.2;
  sound.heard = 0.6;
  EXPECT_NEAR(clock.Now(), 0.6, kFrame);
  EXPECT_EQ(sound.log, "start;pause 1;resume 1;");
}

// A movie of frames 0..count-1 (red = frame number) and a second of 16-bit
// stereo sound at 8000 samples a second, opened from an AVI file.
CMovieLayerPtr MovieWithSound(const test::TempDir& dir, std::uint32_t frames, movie::Bytes* pcm) {
  movie::MovieStore store;
  AviStreamInfo video;
  video.type = kStreamTypeVideo;
  video.handler = kHandlerDib;
  video.rate = 15;
  video.scale = 1;
  video.frame = {0, 0, 4, 2};
  store.AddStream(video, movie::MakeDibFormat(4, 2, 24));
  std::vector<movie::Piece> pieces;
  for (std::uint32_t f = 0; f < frames; ++f) {
    movie::Bytes bits(movie::DibImageSize(4, 2, 24), 0);
    // Pixels are stored blue, green, red, so red is every third byte from offset 2. A row of 4
    // pixels takes 12 bytes, already a multiple of 4, so no padding upsets the step.
    for (std::size_t i = 2; i < bits.size(); i += 3) bits[i] = static_cast<std::uint8_t>(f);
    pieces.push_back(movie::WholePiece(std::make_shared<const movie::Bytes>(std::move(bits))));
  }
  store.Insert(0, 0, std::move(pieces));
  AviStreamInfo audio;
  audio.type = kStreamTypeAudio;
  audio.rate = 8000;
  audio.scale = 1;
  // One sample covers both channels: 2 channels of 2 bytes.
  audio.sample_size = 4;
  store.AddStream(audio, movie::PcmWaveFormat(2, 8000, 16));
  pcm->resize(8000 * 4);
  for (std::size_t i = 0; i < pcm->size(); ++i) (*pcm)[i] = static_cast<std::uint8_t>(i * 7);
  movie::Piece run = movie::WholePiece(std::make_shared<const movie::Bytes>(*pcm));
  // The whole second is one buffer, so the piece has to be told that it holds 8000 samples.
  run.count = 8000;
  store.Insert(1, 0, {run});
  const std::string path = dir / "sound.avi";
  const int streams[] = {0, 1};
  movie::WriteAviFile(store, streams, path);
  CMovieLayerPtr layer;
  EXPECT_EQ(OpenMovieFile(path, "AVIVideo", kOpenModeDefault, kAllChannels, layer.Out()), S_OK);
  return layer;
}

// Keeps the first byte of the last frame shown, which is the frame number in movies from
// MovieWithSound; -1 means nothing was shown yet.
class Shown : public IPlaybackSink {
 public:
  void ShowPlaybackFrame(IPict* frame, const MovieRect&, const MovieRect&) override {
    red = test::PictureBytes(frame)[0];
  }
  int red = -1;
};

TEST(MoviePlayback, PlaysTheRangeWithItsSoundAndShowsTheFrameHeard) {
  test::TempDir dir;
  movie::Bytes pcm;
  CMovieLayerPtr layer = MovieWithSound(dir, 15, &pcm);
  ASSERT_TRUE(layer);
  FakeSound sound;
  sound.report = 0.001;
  // The sound replaced is kept and put back at the end, since this one is local to the test.
  PlaybackSound* previous = SetPlaybackSound(&sound);
  CMovieFilePtr file = test::FileOf(layer);
  Shown shown;
  ASSERT_EQ(file->StopPlaying(), S_OK);
  ASSERT_EQ(file->SetPlayFrom(3 * kFrame), S_OK);
  // The end frame is played in full: the range runs from 3/15 s to 9/15 s, which at 8000 samples a
  // second is 1600 to 4800.
  ASSERT_EQ(file->SetPlayTo(8 * kFrame), S_OK);
  ASSERT_EQ(file->Play(&shown, MovieRect{0, 0, 4, 2}, MovieRect{0, 0, 4, 2}), S_OK);
  // The sound of frames 3 to 8: samples [1600, 4800).
  ASSERT_EQ(sound.started.size(), 1u);
  const PlaybackPcm& started = sound.started[0];
  EXPECT_EQ(started.rate, 8000u);
  EXPECT_EQ(started.channels, 2);
  EXPECT_EQ(started.bits, 16);
  EXPECT_EQ(started.samples.size(), 3200u * 4);
  EXPECT_TRUE(started.samples == movie::Bytes(pcm.begin() + 1600 * 4, pcm.begin() + 4800 * 4));
  EXPECT_EQ(shown.red, 3);
  // The frame shown is the one the device has reached, whatever the system clock says.
  sound.heard = 2.1 * kFrame;  // well inside frame 5, even with the system clock filling in
  EXPECT_EQ(file->QueryPlayback(), 1);
  EXPECT_EQ(shown.red, 5);
  // The play time is the start of the frame shown, not the 5.1 frames that the device has reached.
  EXPECT_NEAR(file->GetPlayTime(), 5 * kFrame, 1e-9);
  ASSERT_EQ(file->PlaybackControl(), S_OK);  // pause
  ASSERT_EQ(file->PlaybackControl(), S_OK);  // go on
  ASSERT_EQ(file->StopPlaying(), S_OK);
  EXPECT_EQ(sound.log, "start;pause 1;resume 1;stop 1;");
  SetPlaybackSound(previous);
}

TEST(MoviePlayback, AMovieWithoutSoundStartsNone) {
  FakeSound sound;
  PlaybackSound* previous = SetPlaybackSound(&sound);
  CMovieLayerPtr layer = test::NewMovie(4, 2, kFrame, 3);
  CMovieFilePtr file = test::FileOf(layer);
  Shown shown;
  ASSERT_EQ(file->Play(&shown, MovieRect{0, 0, 4, 2}, MovieRect{0, 0, 4, 2}), S_OK);
  EXPECT_TRUE(sound.started.empty());
  EXPECT_EQ(file->QueryPlayback(), 1);
  ASSERT_EQ(file->StopPlaying(), S_OK);
  // An empty log shows that no pause or stop was sent to the device either.
  EXPECT_EQ(sound.log, "");
  SetPlaybackSound(previous);
}

}  // namespace
}  // namespace mosaro
