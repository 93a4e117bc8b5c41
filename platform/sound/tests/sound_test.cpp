/*
 * Tests the WAVE parser on bytes built in memory, then the play, pause and stop calls through
 * backends that write what reaches them into a log. MakeWave builds a file from a WaveSpec, whose
 * defaults describe a valid sound, so each case changes only the fields it is about. The tests
 * that install a backend from their own stack put the default back before they end, because the
 * installed pointer is shared by the whole process. One test runs on the default backend and
 * accepts either outcome, a device or none.
 */
#include "platform/sound/sound.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>
#include <string>

namespace mosaro::sound {
namespace {

// Low byte first, as ParseWave reads it; the casts drop higher bits.
void Put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutTag(std::vector<std::uint8_t>& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

struct WaveSpec {
  unsigned format_tag = 1;
  unsigned channels = 1;
  std::uint32_t rate = 11025;
  unsigned bits = 8;
  unsigned block = 0;  // 0: channels * bits / 8
  std::uint32_t data_bytes = 6;
  bool extra_chunk = false;
  // A value here changes only the size written in the data chunk's header, not the bytes that
  // follow, so a file can claim more than it holds.
  std::uint32_t claimed_data = 0;  // 0: data_bytes
};

// With the defaults the file is 12 + 24 + 8 + 6 = 50 bytes: the RIFF header, the format chunk, the
// data header and the data.
std::vector<std::uint8_t> MakeWave(const WaveSpec& s) {
  std::vector<std::uint8_t> b;
  PutTag(b, "RIFF");
  // The length is not known yet; this 0 is overwritten once all chunks are in place.
  Put32(b, 0);
  PutTag(b, "WAVE");
  if (s.extra_chunk) {
    PutTag(b, "LIST");
    Put32(b, 3);
    b.insert(b.end(), {'a', 'b', 'c', 0});  // odd size, padded
  }
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, s.format_tag);
  Put16(b, s.channels);
  Put32(b, s.rate);
  Put32(b, s.rate * s.channels * s.bits / 8);
  Put16(b, s.block ? s.block : s.channels * s.bits / 8);
  Put16(b, s.bits);
  PutTag(b, "data");
  Put32(b, s.claimed_data ? s.claimed_data : s.data_bytes);
  for (std::uint32_t i = 0; i < s.data_bytes; ++i) b.push_back(static_cast<std::uint8_t>(i + 1));
  // The RIFF size leaves out its own tag and size field, hence the 8: a file of 50 bytes says 42.
  const std::uint32_t riff = static_cast<std::uint32_t>(b.size() - 8);
  std::memcpy(b.data() + 4, &riff, 4);
  return b;
}

TEST(ParseWave, ReadsPcmAndRefusesWhatIsNotASound) {
  struct Case {
    const char* name;
    WaveSpec spec;
    bool ok;
    std::size_t bytes;
  };
  // A block of 0 is worked out from the channels and bits, so the 24-bit and three-channel cases
  // carry a matching block size of 3 and are refused for their bits or channels alone. The
  // wrong-block case is 8-bit mono, which needs 1 and says 3.
  const Case cases[] = {
      {"8-bit mono", {}, true, 6},
      {"16-bit stereo drops a partial block", {.channels = 2, .bits = 16, .data_bytes = 10}, true, 8},
      {"a chunk before the format, odd size", {.extra_chunk = true}, true, 6},
      {"not PCM", {.format_tag = 3}, false, 0},
      {"rate 0", {.rate = 0}, false, 0},
      {"rate too high", {.rate = 400000}, false, 0},
      {"24 bits", {.bits = 24}, false, 0},
      {"three channels", {.channels = 3}, false, 0},
      {"block size wrong", {.block = 3}, false, 0},
      {"data runs past the end", {.claimed_data = 4000}, false, 0},
  };
  for (const Case& c : cases) {
    const auto sound = ParseWave(MakeWave(c.spec));
    EXPECT_EQ(sound.has_value(), c.ok) << c.name;
    if (sound) {
      EXPECT_EQ(sound->samples.size(), c.bytes) << c.name;
    }
  }
  // An empty span must be turned away by the length check, before any byte is compared.
  EXPECT_FALSE(ParseWave({}).has_value());
  const std::string text = "RIFF\x04\0\0\0AVI ";
  EXPECT_FALSE(ParseWave({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}).has_value());
}

TEST(ParseWave, EveryTruncationIsRefusedOrShorter) {
  const auto wave = MakeWave({.data_bytes = 40});
  // The whole file is 12 + 24 + 8 + 40 = 84 bytes. Cut to 80, it leaves 80 - 36 - 8 = 36 bytes for
  // a data chunk that still claims 40, so the parser refuses it.
  for (std::size_t n = 0; n < wave.size(); ++n) {
    const auto sound = ParseWave({wave.data(), n});
    if (sound) {
      EXPECT_LT(sound->samples.size(), 40u) << n;
    }
  }
}

class RecordingBackend final : public SoundBackend {
 public:
  void Start(const PcmSound& sound, bool loop) override {
    log += loop ? "loop " : "once ";
    log += std::to_string(sound.samples.size()) + ";";
  }
  void Stop() override { log += "stop;"; }
  std::string log;
};

TEST(PlaySound, StartsOnceOrLoopedAndIgnoresBadBytes) {
  RecordingBackend backend;
  SetSoundBackend(&backend);
  EXPECT_TRUE(PlaySound(MakeWave({}), kSoundAsync));
  EXPECT_TRUE(PlaySound(MakeWave({.data_bytes = 4}), kSoundAsync | kSoundLoop));
  // Refused bytes must neither start nor stop anything, so the log below shows no entry between
  // the loop and the stop.
  EXPECT_FALSE(PlaySound(MakeWave({.format_tag = 2}), kSoundAsync));
  StopSound();
  EXPECT_EQ(backend.log, "once 6;loop 4;stop;");
  // Checks that the former backend is handed back, and uninstalls it before it goes out of scope.
  EXPECT_EQ(SetSoundBackend(nullptr), &backend);
}

// A device that has played what the test says.
class PlayingBackend final : public SoundBackend {
 public:
  void Start(const PcmSound& sound, bool) override {
    log += "start " + std::to_string(sound.samples.size()) + ";";
    played = 0;
  }
  void Stop() override { log += "stop;"; }
  void Pause(bool paused) override { log += paused ? "pause;" : "resume;"; }
  std::optional<std::int64_t> Played() const override { return played; }
  std::string log;
  std::int64_t played = 0;
};

TEST(PlayPcm, ThePlaybackSoundIsFollowedUntilAnotherReplacesIt) {
  PlayingBackend backend;
  SetSoundBackend(&backend);
  PcmSound pcm;
  pcm.sample_rate = 8000;
  // 800 samples at 8000 a second last 100 ms, so the 25000 microseconds set below stand for a
  // quarter of the sound.
  pcm.samples.assign(800, 128);
  const std::uint64_t first = PlayPcm(pcm);
  backend.played = 25000;
  EXPECT_EQ(SoundPlayed(first), 25000);
  PauseSound(first, true);
  PauseSound(first, false);
  // Another sound (a click of the About box, say) replaces it: the playback's
  // calls no longer reach the device.
  EXPECT_TRUE(PlaySound(MakeWave({}), kSoundAsync));
  // The backend itself would answer 0 here, since Start reset it; nullopt shows that the old
  // number was turned away before the backend was asked.
  EXPECT_EQ(SoundPlayed(first), std::nullopt);
  PauseSound(first, true);
  // Must not stop the click that replaced the playback; the log below has no stop between its
  // start and the next.
  StopSound(first);
  const std::uint64_t second = PlayPcm(pcm);
  EXPECT_NE(second, first);
  StopSound(second);
  // The backend still has a count to give, so the nullopt comes from StopSound having retired the
  // number.
  EXPECT_EQ(SoundPlayed(second), std::nullopt);
  EXPECT_EQ(backend.log, "start 800;pause;resume;start 6;start 800;stop;");
  SetSoundBackend(nullptr);
}

TEST(PlaySound, TheDefaultBackendAnswersWithOrWithoutADevice) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  // 2000 bytes at 11025 a second last about 181 ms; looping keeps the sound going until it is
  // stopped.
  EXPECT_TRUE(PlaySound(MakeWave({.data_bytes = 2000}), kSoundAsync | kSoundLoop));
  StopSound();
  // A second stop with nothing playing must do no harm.
  StopSound();
  PcmSound pcm;
  pcm.sample_rate = 8000;
  pcm.samples.assign(800, 128);
  const std::uint64_t sound = PlayPcm(pcm);
  // A device counts from 0; without one nothing plays.
  const std::optional<std::int64_t> played = SoundPlayed(sound);
  if (played) {
    EXPECT_GE(*played, 0);
  }
  PauseSound(sound, true);
  StopSound(sound);
}

TEST(MonotonicMs, NeverGoesBack) {
  std::uint64_t last = MonotonicMs();
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t now = MonotonicMs();
    // Equal values are expected, as many calls fall within the same millisecond.
    EXPECT_GE(now, last);
    last = now;
  }
}

}  // namespace
}  // namespace mosaro::sound
