// Sounds through Qt Multimedia's default output device (output_module.h).

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/sound/output_module.h"

namespace mosaro::sound {
namespace {

// Plays from a buffer of its own; a looped sound starts again from the
// buffer's beginning each time the sink runs dry.
class QtBackend final : public SoundBackend {
 public:
  explicit QtBackend(QAudioDevice device) : device_(std::move(device)) {}
  ~QtBackend() override { Stop(); }

  void Start(const PcmSound& sound, bool loop) override {
    // Releases the old sink and buffer before bytes_ is overwritten below. A format refused
    // afterwards leaves no sink, so Played answers nullopt.
    Stop();
    QAudioFormat format;
    format.setSampleRate(sound.sample_rate);
    format.setChannelCount(sound.channels);
    format.setSampleFormat(sound.bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    if (!device_.isFormatSupported(format)) return;
    bytes_ = QByteArray(reinterpret_cast<const char*>(sound.samples.data()),
                        static_cast<qsizetype>(sound.samples.size()));
    // QBuffer keeps a pointer to bytes_ rather than a copy, so bytes_ must not change while
    // buffer_ exists.
    buffer_ = std::make_unique<QBuffer>(&bytes_);
    buffer_->open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(device_, format);
    if (loop) {
      // The sink is also the context object, so the connection ends with it. A sound that is not
      // looped gets no handler and stays idle at its end.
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
      // Disconnecting comes first, so that the state change caused by stop() cannot reach the
      // looping handler.
      sink_->disconnect();
      sink_->stop();
    }
    // The sink reads from the buffer, so it goes first.
    sink_.reset();
    buffer_.reset();
  }

 private:
  QAudioDevice device_;
  QByteArray bytes_;
  std::unique_ptr<QBuffer> buffer_;
  std::unique_ptr<QAudioSink> sink_;
};

}  // namespace
}  // namespace mosaro::sound

extern "C" __attribute__((visibility("default"))) mosaro::sound::SoundBackend* MosaroNewSoundOutput() {
  QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return nullptr;
  return new mosaro::sound::QtBackend(std::move(device));
}
// The entry is looked up by name and carries no type, so this check stops the build if its
// signature drifts from the pointer type it is called through.
static_assert(std::is_same_v<decltype(&MosaroNewSoundOutput), mosaro::sound::NewSoundOutput>);
