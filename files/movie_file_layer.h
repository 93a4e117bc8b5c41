#pragma once
// CMovieFileLayer: the movie-file layer component (IMovieLayer first, then
// IMovieFile; aggregatable) over a shared MovieFileRecord, and its factories.
//
// Times become samples of a stream by rounding t / (scale / rate) to the
// nearest sample, for reads, writes and span ends alike. Writes over a span put one shared frame buffer into every frame
// of the span. Playback runs on the caller's timer against the playback clock,
// which follows the movie's sound while a device plays it (playback_clock.h).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/com_object.h"
#include "core/interfaces/movie_file.h"
#include "files/playback_clock.h"
#include "platform/imaging/filter.h"

namespace mosaro {

struct MovieFileRecord;

class CMovieFileLayer : public CComAggObject<IMovieLayer, IMovieFile, IStoredColourFrames> {
 public:
  explicit CMovieFileLayer(IUnknown* outer = nullptr) : CComAggObject(outer) {}
  ~CMovieFileLayer() override;
  CMovieFileLayer(const CMovieFileLayer&) = delete;
  CMovieFileLayer& operator=(const CMovieFileLayer&) = delete;

  // IFrameLayer
  // The whole frame GetFramePicture gives for a set of channels with the
  // image, as a filter converting its rows as they are read; null where it
  // gives no such picture. Valid while the movie is not edited.
  VXFilterPtr ColorFrameFilter(std::uint16_t channels, double time);
  HRESULT GetFramePicture(std::uint16_t channels, double time, const MovieRect* rect, IPict** picture,
                          IAVIStream** stream) override;
  HRESULT GetFrameDib(std::uint16_t channel, double time, std::vector<std::uint8_t>* dib) override;
  // IStoredColourFrames
  HRESULT GetStoredColourRows(double time, StoredColourRows* rows) override;
  double GetLength() override;
  int HasChannels(std::uint16_t mask) override;
  double GetFrameSpan(const MovieRect* first, const MovieRect* second, double t) override;
  std::int32_t GetWidth() override;
  std::int32_t GetHeight() override;
  std::int32_t GetParameter7() override;
  double GetStartTime() override { return 0.0; }
  double GetFrameDuration() override;

  // IMovieLayer
  HRESULT SetFrameDuration(double duration) override;
  HRESULT InsertFrames(std::uint16_t channels, double time, IPict* picture, std::int32_t count) override;
  HRESULT DeleteFrames(std::uint16_t channels, double time, std::int32_t count) override;
  HRESULT ReplaceFrame(std::uint16_t channels, double time, IPict* picture) override;
  std::int32_t GetEditDepth() override;
  HRESULT BeginEdit() override;
  HRESULT EndEdit(std::int32_t* version) override;
  HRESULT AbortEdit() override;
  std::int64_t GetHistoryMemorySize() override;
  std::int64_t GetHistoryDiskSize() override;
  HRESULT RevertToVersion(std::int32_t version) override;
  std::int64_t GetVersionMemorySize(std::int32_t version, std::int32_t block_argument) override;
  std::int64_t GetVersionDiskSize(std::int32_t version, std::int32_t block_argument) override;
  std::int32_t GetHistoryLevels() override;
  std::int32_t GetVersion() override;
  HRESULT DropHistoryBefore(std::int32_t version) override;
  std::int32_t GetFrameCount() override;

  // IMovieFile
  HRESULT Create(const std::string& kind, std::uint32_t mode, std::int32_t width, std::int32_t height,
                 double frame_duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha,
                 std::int32_t frame_count) override;
  HRESULT CreateNew(const std::string& kind, std::uint32_t mode, std::int32_t width, std::int32_t height,
                    double frame_duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha,
                    std::int32_t frame_count) override;
  HRESULT Open(const std::string& path, std::int32_t extra, const std::string& kind, std::uint32_t mode,
               std::uint16_t channel_mask) override;
  HRESULT SaveAs(const std::string& path, std::uint32_t flags, std::uint16_t channel_mask,
                 IMovieDocument* document) override;
  std::int32_t GetParameter100() override;
  HRESULT ChooseCompression() override;
  int HasCompressionOptions() override;
  HRESULT Play(IPlaybackSink* sink, const MovieRect& image, const MovieRect& window) override;
  HRESULT StopPlaying() override;
  HRESULT PlaybackControl() override;
  std::int32_t QueryPlayback() override;
  HRESULT SetPlayFrom(double time) override;
  HRESULT SetPlayTo(double time) override;
  double GetPlayTime() override;
  HRESULT GetChannelStream(std::uint16_t channel, IAVIStream** stream) override;
  HRESULT WriteChannel(std::uint16_t channel, double time, double span, IUnknown* data, int insert) override;
  HRESULT CreateChannels(std::uint16_t mask, double time, double span, std::int32_t width, std::int32_t height,
                         std::uint32_t rate, std::uint32_t scale, std::uint8_t red, std::uint8_t green,
                         std::uint8_t blue, std::uint8_t fourth, int insert) override;
  HRESULT GetInfoEntry(double time, const std::string& key, char* buffer, std::int32_t size) override;
  HRESULT SetInfoEntry(double time, const std::string& key, const std::string& value) override;
  int IsModified() override;

  // The record this layer holds (null until opened or created).
  MovieFileRecord* Record() const { return record_; }

 protected:
  // IMovieLayer's own id, its base's and IUnknown give IMovieLayer; IMovieFile's
  // id gives IMovieFile.
  HRESULT InternalQueryInterface(const Guid& iid, void** out) override;

 private:
  struct Playback {
    IPlaybackSink* sink = nullptr;
    MovieRect image;
    MovieRect window;
    // The range in milliseconds plus one, as SetPlayFrom and SetPlayTo hold it.
    std::int32_t from_ms = 0;
    std::int32_t to_ms = 0;
    bool playing = false;
    double start_time = 0.0;
    double current = 0.0;
    PlaybackClock clock;
    // The sound playing with the frames (0: none).
    std::uint64_t sound = 0;
  };

  // Takes the record (one more user) and lets the previous one go.
  void TakeRecord(MovieFileRecord* record, std::uint32_t mode, std::uint16_t channel_mask);
  // The record, or a store error when the layer is closed.
  MovieFileRecord& Held();
  void Recount();
  // The channels of the movie this layer shows.
  std::uint16_t ShownChannels();
  // The time a frame is read at: `time` held within the movie's frames.
  double WithinMovie(double time);
  // Writing data (a picture or a stream) over [time, time + span).
  void WriteSpan(std::uint16_t channels, double time, double span, IUnknown* data, bool insert);
  void WritePicture(std::uint16_t channel, double time, double span, IPict* picture, bool insert);
  // Writes the picture into both the image and the alpha stream when the
  // movie has both and they have one frame size; false (nothing written)
  // when it has not.
  bool WriteImageAndAlpha(double time, double span, IPict* picture, bool insert);
  void WriteStream(std::uint16_t channel, double time, double span, IAVIStream* stream, bool insert);
  // Adds the grey and information channels of the mask that the movie lacks
  // as constant streams over its length; answers the bits added.
  std::uint16_t CreateMissingChannels(std::uint16_t mask);
  // The picture of a grey channel's frame at a time, or of the image with alpha.
  ComPtr<IPict> ReadPicture(std::uint16_t channels, double time, const MovieRect& rect);
  double PlaybackTimeNow();
  // Where the play range ends, in seconds.
  double PlaybackEnd();
  // Starts the movie's sound from the playback's start to the end of its
  // range; the seconds of sound started (0 without sound or a device).
  double StartPlaybackSound(double end);
  void StopPlaybackSound();
  // The frame rectangle of the first video-like stream, else the size given
  // at creation.
  MovieRect FrameRect() const;

  MovieFileRecord* record_ = nullptr;
  // The stream views handed out by GetChannelStream, kept for the layer's life.
  std::vector<std::pair<std::uint32_t, ComPtr<IAVIStream>>> stream_views_;
  std::uint32_t open_mode_ = kOpenModeDefault;
  std::uint16_t channel_mask_ = 0;
  Playback playback_;
};

// Factories: the IMovieLayer of a new layer with one reference, or a failure
// status and null. The channel mask is the set of channels the layer shows.
HRESULT OpenMovieFileEx(const std::string& path, std::int32_t extra, const std::string& kind, std::uint32_t mode,
                        std::uint16_t channel_mask, IMovieLayer** layer);
HRESULT OpenMovieFile(const std::string& path, const std::string& kind, std::uint32_t mode,
                      std::uint16_t channel_mask, IMovieLayer** layer);
HRESULT CreateMovieFile(const std::string& kind, std::uint32_t mode, std::int32_t width, std::int32_t height,
                        double frame_duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                        std::uint8_t alpha, std::int32_t frame_count, IMovieLayer** layer);
// The layer's ColorFrameFilter when it is a movie file layer, else null.
VXFilterPtr MovieColorFrameFilter(IMovieLayer* layer, std::uint16_t channels, double time);
// Tells once per open movie, in a message box, that another program changed
// the file its frames are read from; answers how many were told. The
// application calls it when idle.
int TellChangedMovieFiles();

// The factories above as the interface the folders below files/ are handed.
IMovieFileFactory& MovieFileFactory();

}  // namespace mosaro
