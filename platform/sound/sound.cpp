#include "platform/sound/sound.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>

namespace mosaro::sound {
namespace {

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

// Plays from a buffer of its own; a looped sound starts again from the
// buffer's beginning each time the sink runs dry.
class QtBackend final : public SoundBackend {
 public:
  explicit QtBackend(QAudioDevice device) : device_(std::move(device)) {}
  ~QtBackend() override { Stop(); }

  void Start(const PcmSound& sound, bool loop) override {
    Stop();
    QAudioFormat format;
    format.setSampleRate(sound.sample_rate);
    format.setChannelCount(sound.channels);
    format.setSampleFormat(sound.bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    if (!device_.isFormatSupported(format)) return;
    bytes_ = QByteArray(reinterpret_cast<const char*>(sound.samples.data()),
                        static_cast<qsizetype>(sound.samples.size()));
    buffer_ = std::make_unique<QBuffer>(&bytes_);
    buffer_->open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(device_, format);
    if (loop) {
      QObject::connect(sink_.get(), &QAudioSink::stateChanged, sink_.get(), [this](QAudio::State state) {
        if (state != QAudio::IdleState || !sink_) return;
        buffer_->seek(0);
        sink_->start(buffer_.get());
      });
    }
    sink_->start(buffer_.get());
  }

  void Pause(bool paused) override {
    if (!sink_) return;
    if (paused) {
      sink_->suspend();
    } else {
      sink_->resume();
    }
  }

  std::optional<std::int64_t> Played() const override {
    if (!sink_ || (sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError)) return std::nullopt;
    return sink_->processedUSecs();
  }

  void Stop() override {
    if (sink_) {
      sink_->disconnect();
      sink_->stop();
    }
    sink_.reset();
    buffer_.reset();
  }

 private:
  QAudioDevice device_;
  QByteArray bytes_;
  std::unique_ptr<QBuffer> buffer_;
  std::unique_ptr<QAudioSink> sink_;
};

SoundBackend* installed = nullptr;

// The Qt backend lives as long as the application object: its sink must not
// outlast Qt. Without an application or an output device, sounds are silent.
SoundBackend& DefaultBackend() {
  static SilentBackend silent;
  static QtBackend* qt = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QAudioDevice device = QMediaDevices::defaultAudioOutput();
      if (!device.isNull()) {
        qt = new QtBackend(device);
        QObject::connect(app, &QObject::destroyed, [] {
          delete qt;
          qt = nullptr;
        });
      }
    }
  }
  if (qt) return *qt;
  return silent;
}

SoundBackend& Backend() { return installed ? *installed : DefaultBackend(); }

// Counts every start, so that a playback's sound is known as the one playing.
std::uint64_t started = 0;

}  // namespace

std::optional<PcmSound> ParseWave(std::span<const std::uint8_t> wave) {
  if (wave.size() < 12 || std::memcmp(wave.data(), "RIFF", 4) != 0 || std::memcmp(wave.data() + 8, "WAVE", 4) != 0)
    return std::nullopt;
  const std::size_t riff_end = std::min<std::size_t>(wave.size(), std::size_t{8} + Read32(wave.data() + 4));
  std::optional<PcmSound> sound;
  bool have_format = false;
  std::size_t at = 12;
  while (at + 8 <= riff_end) {
    const std::uint8_t* chunk = wave.data() + at;
    const std::uint32_t size = Read32(chunk + 4);
    if (size > riff_end - at - 8) return std::nullopt;
    const std::uint8_t* body = chunk + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || Read16(body) != 1) return std::nullopt;
      PcmSound format;
      format.channels = Read16(body + 2);
      const std::uint32_t rate = Read32(body + 4);
      const std::uint16_t block = Read16(body + 12);
      format.bits = Read16(body + 14);
      if (format.channels < 1 || format.channels > 2 || rate == 0 || rate > 384000 ||
          (format.bits != 8 && format.bits != 16) || block != format.channels * format.bits / 8)
        return std::nullopt;
      format.sample_rate = static_cast<int>(rate);
      sound = std::move(format);
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) return std::nullopt;
      const std::size_t block = static_cast<std::size_t>(sound->channels * sound->bits / 8);
      sound->samples.assign(body, body + size - size % block);
      return sound;
    }
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

bool PlaySound(std::span<const std::uint8_t> wave, unsigned flags) {
  std::optional<PcmSound> sound = ParseWave(wave);
  if (!sound) return false;
  ++started;
  Backend().Start(*sound, (flags & kSoundLoop) != 0);
  return true;
}

void StopSound() { Backend().Stop(); }

std::uint64_t PlayPcm(const PcmSound& sound) {
  Backend().Start(sound, false);
  return ++started;
}

void PauseSound(std::uint64_t sound, bool paused) {
  if (sound == started) Backend().Pause(paused);
}

void StopSound(std::uint64_t sound) {
  if (sound != started) return;
  ++started;
  Backend().Stop();
}

std::optional<std::int64_t> SoundPlayed(std::uint64_t sound) {
  if (sound != started) return std::nullopt;
  return Backend().Played();
}

SoundBackend* SetSoundBackend(SoundBackend* backend) { return std::exchange(installed, backend); }

std::uint64_t MonotonicMs() {
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point start = Clock::now();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace mosaro::sound
