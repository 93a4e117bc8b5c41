#pragma once
// The movie-file layer: the one component through which every movie,
// animation or picture file is read and written (files/ implements it over the
// movie store of platform/movie). It answers two interfaces: IMovieLayer
// (frames, edit sessions, versions; its first) and IMovieFile (creating,
// opening, saving, channel streams, information entries, playback).
//
// Times are seconds (doubles); a movie is a run of frames of one duration.
// Channel masks are the bits below. Every operation answering HRESULT gives an
// OLE status; a failure of the movie store is a facility-14 status
// (0x800E0000 + code) with its text kept in LastPlayerError().

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/com_ptr.h"
#include "core/interfaces/avi_stream.h"
#include "core/interfaces/unknown.h"

namespace mosaro {

class IPict;
class IMovieDocument;

// Channel bits and the streams that hold them: image = a video stream with a
// name other than the three channel names below, audio = an audio stream,
// information = a text stream named kInformationChannelName, unknown = any
// other stream.
inline constexpr std::uint16_t kChannelImage = 0x0001;
inline constexpr std::uint16_t kChannelAudio = 0x0002;
inline constexpr std::uint16_t kChannelAlpha = 0x0004;
inline constexpr std::uint16_t kChannelSelection = 0x0008;
inline constexpr std::uint16_t kChannelMask = 0x0010;
inline constexpr std::uint16_t kChannelInformation = 0x0020;
inline constexpr std::uint16_t kChannelUnknown = 0x4000;
inline constexpr std::uint16_t kAllChannels = 0xFFFF;
// Image, alpha, selection and mask; of them the 8-bit grey ones.
inline constexpr std::uint16_t kVideoLikeChannels = 0x001D;
inline constexpr std::uint16_t kGreyChannels = 0x001C;

inline constexpr const char* kAlphaChannelName = "Alpha Channel";
inline constexpr const char* kSelectionChannelName = "Selection Channel";
inline constexpr const char* kMaskChannelName = "Mask Channel";
inline constexpr const char* kInformationChannelName = "Information Channel";

// Open modes (16 bits are used).
inline constexpr std::uint32_t kOpenModeCreate = 0x0020;
inline constexpr std::uint32_t kOpenModeDefault = 0x1000;

// SaveAs flags: 0x01 the store's own save mode, 0x02 save a copy (the movie
// stays on its file), 0x04 no warning about data the format cannot hold.
inline constexpr std::uint32_t kSaveCopy = 0x02;
inline constexpr std::uint32_t kSaveNoLossWarning = 0x04;

// Rectangles are (left, top, right, bottom) in frame pixels.
using MovieRect = AviRect;

// The movie store's last failure, kept for the error reporter: it shows the
// text for a facility-14 status whose code equals `code`.
struct PlayerError {
  std::uint16_t code = 0;
  std::string text;
};
inline PlayerError& LastPlayerError() {
  static PlayerError last;
  return last;
}

// Where playback shows its frames: implemented by the view that plays.
class IPlaybackSink {
 public:
  // The frame due now (image and alpha), to be drawn from the image rectangle
  // of the frame into the window rectangle. The sink keeps no reference.
  virtual void ShowPlaybackFrame(IPict* frame, const MovieRect& image, const MovieRect& window) = 0;

 protected:
  ~IPlaybackSink() = default;
};

// Frame access shared by every layer kind: the first ten operations of
// IMovieLayer.
class IFrameLayer : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("382632e1-1d7e-101b-8e02-fdfdfdfdfdfd");

  // The picture of the channels at time (clamped to the first and last
  // frame), cut to rect (null: the whole frame). Image (with alpha merged in
  // when asked and present) comes as a colour picture, a grey channel alone as
  // a matte picture; a grey channel the movie lacks reads as all 0. For audio
  // or information with a stream out parameter, *stream receives that
  // channel's stream (one reference) and the answer is S_FALSE. *picture is
  // null when no picture can be made.
  virtual HRESULT GetFramePicture(std::uint16_t channels, double time, const MovieRect* rect, IPict** picture,
                                  IAVIStream** stream) = 0;
  // One channel's frame as a packed DIB (header, palette, bits).
  virtual HRESULT GetFrameDib(std::uint16_t channel, double time, std::vector<std::uint8_t>* dib) = 0;
  // Seconds of the first video-like stream, else of the audio stream; 0 without.
  virtual double GetLength() = 0;
  // 1 when the movie has one of the channels and this layer shows it.
  virtual int HasChannels(std::uint16_t mask) = 0;
  // t in frame durations (at least 1.0); the rectangles are not used.
  virtual double GetFrameSpan(const MovieRect* first, const MovieRect* second, double t) = 0;
  virtual std::int32_t GetWidth() = 0;
  virtual std::int32_t GetHeight() = 0;
  // The bit count of the image frames (24 for colour, 8 for palette frames).
  virtual std::int32_t GetParameter7() = 0;
  // Always 0.0.
  virtual double GetStartTime() = 0;
  // Seconds per frame of the first video-like stream; 1/15 without one.
  virtual double GetFrameDuration() = 0;

 protected:
  ~IFrameLayer() = default;
};

class IMovieLayer : public IFrameLayer {
 public:
  static constexpr Guid kIid = Guid::FromText("382632e2-1d7e-101b-8e02-fdfdfdfdfdfd");

  // Sets the duration of every video-like stream.
  virtual HRESULT SetFrameDuration(double duration) = 0;
  // Inserts count frames showing the picture at time into the channels
  // (creating the grey and information channels the movie lacks). Audio or an
  // invalid mask: 0x80000001.
  virtual HRESULT InsertFrames(std::uint16_t channels, double time, IPict* picture, std::int32_t count) = 0;
  // Removes count frames of the channels from time on.
  virtual HRESULT DeleteFrames(std::uint16_t channels, double time, std::int32_t count) = 0;
  // Overwrites one frame of the channels at time with the picture.
  virtual HRESULT ReplaceFrame(std::uint16_t channels, double time, IPict* picture) = 0;

  // Edit sessions nest; the outermost EndEdit commits one version (its number,
  // the version counter + 1, in *version), AbortEdit closes every level and
  // puts the movie back as it was at the outermost BeginEdit. While the depth
  // is not 0 an undo item must not drop its version.
  virtual std::int32_t GetEditDepth() = 0;
  virtual HRESULT BeginEdit() = 0;
  virtual HRESULT EndEdit(std::int32_t* version) = 0;
  virtual HRESULT AbortEdit() = 0;

  // Bytes kept for undo: in memory, and on disk (always 0: the store keeps
  // its history in memory).
  virtual std::int64_t GetHistoryMemorySize() = 0;
  virtual std::int64_t GetHistoryDiskSize() = 0;
  // Puts the movie back to the state before the session that made `version`
  // (a newer version than the current one: nothing to do, S_OK).
  virtual HRESULT RevertToVersion(std::int32_t version) = 0;
  // The bytes that reverting to exactly that version would free; 0 when the
  // history does not reach it.
  virtual std::int64_t GetVersionMemorySize(std::int32_t version, std::int32_t block_argument) = 0;
  virtual std::int64_t GetVersionDiskSize(std::int32_t version, std::int32_t block_argument) = 0;
  // Stored undo levels (committed sessions that can be reverted).
  virtual std::int32_t GetHistoryLevels() = 0;
  // The number of committed sessions so far.
  virtual std::int32_t GetVersion() = 0;
  // Drops the history that only a revert to `version` or older would need.
  virtual HRESULT DropHistoryBefore(std::int32_t version) = 0;
  // Frames of the first video-like stream.
  virtual std::int32_t GetFrameCount() = 0;

 protected:
  ~IMovieLayer() = default;
};

class IMovieFile : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("382632e3-1d7e-101b-8e02-fdfdfdfdfdfd");

  // Opens a new, untitled and empty movie of that kind ("AVIVideo").
  virtual HRESULT Create(const std::string& kind, std::uint32_t mode, std::int32_t width, std::int32_t height,
                         double frame_duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                         std::uint8_t alpha, std::int32_t frame_count) = 0;
  // A new untitled movie of frame_count frames: an image stream of the colour
  // and an "Alpha Channel" stream of the alpha value.
  virtual HRESULT CreateNew(const std::string& kind, std::uint32_t mode, std::int32_t width, std::int32_t height,
                            double frame_duration, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                            std::uint8_t alpha, std::int32_t frame_count) = 0;
  // Opens a file (two layers on one path share the open movie). The channel
  // mask is the set of channels this layer shows (kAllChannels for all).
  virtual HRESULT Open(const std::string& path, std::int32_t extra, const std::string& kind, std::uint32_t mode,
                       std::uint16_t channel_mask) = 0;
  // Writes the channels of the mask to path (flags above) through the file
  // handler of its extension (files/movie_save.h; ".msk", a mask file, is an
  // AVI file): a format that cannot hold every stream warns first, one of at
  // most 8 bits a pixel reduces the image first; E_ABORT when the user
  // cancels either. A mask that leaves no stream to write answers E_NOTIMPL.
  // The movie keeps every stream.
  virtual HRESULT SaveAs(const std::string& path, std::uint32_t flags, std::uint16_t channel_mask,
                         IMovieDocument* document) = 0;
  // The number of streams of the movie.
  virtual std::int32_t GetParameter100() = 0;
  // The compression of the video streams written to files. Files are written
  // uncompressed, so there is nothing to choose: S_OK, and 0 options.
  virtual HRESULT ChooseCompression() = 0;
  virtual int HasCompressionOptions() = 0;

  // Playback on the caller's timer: Play starts the clock, QueryPlayback
  // (called on each tick) shows the frame due into the sink and answers 1
  // while playing, 0 once the range has ended. A range is played by
  // StopPlaying, SetPlayFrom, SetPlayTo, Play; GetPlayTime tells where it stood.
  virtual HRESULT Play(IPlaybackSink* sink, const MovieRect& image, const MovieRect& window) = 0;
  virtual HRESULT StopPlaying() = 0;
  // Pauses a playing movie or resumes a paused one.
  virtual HRESULT PlaybackControl() = 0;
  virtual std::int32_t QueryPlayback() = 0;
  virtual HRESULT SetPlayFrom(double time) = 0;
  virtual HRESULT SetPlayTo(double time) = 0;
  virtual double GetPlayTime() = 0;

  // The channel's stream (no reference added: valid while the layer lives);
  // S_FALSE and null when the movie lacks it.
  virtual HRESULT GetChannelStream(std::uint16_t channel, IAVIStream** stream) = 0;
  // Writes data (a picture, or a stream whose samples are copied) into one
  // channel over [time, time + span), inserting or overwriting.
  virtual HRESULT WriteChannel(std::uint16_t channel, double time, double span, IUnknown* data, int insert) = 0;
  // (Re)creates the channels over [time, time + span) as constant streams of
  // the fill (blue, green, red for the image; the fourth byte for the grey
  // channels). Size, rate and scale come from the channel's own stream or the
  // image stream when there is one.
  virtual HRESULT CreateChannels(std::uint16_t mask, double time, double span, std::int32_t width,
                                 std::int32_t height, std::uint32_t rate, std::uint32_t scale, std::uint8_t red,
                                 std::uint8_t green, std::uint8_t blue, std::uint8_t fourth, int insert) = 0;
  // The information entry `key` of the frame at time into buffer (size bytes
  // with the terminating zero); "" when absent. Too small: kAviErrBufferTooSmall.
  virtual HRESULT GetInfoEntry(double time, const std::string& key, char* buffer, std::int32_t size) = 0;
  // Sets the entry of the frame at time; an empty value removes it.
  virtual HRESULT SetInfoEntry(double time, const std::string& key, const std::string& value) = 0;
  // Non-zero when the movie has changes not yet saved.
  virtual int IsModified() = 0;

 protected:
  ~IMovieFile() = default;
};

// An image frame's colour bytes where the movie holds them: blue, green, red
// a pixel, row y (top-down) at top + y x stride (negative for a frame stored
// bottom-up), kept alive by hold.
struct StoredColourRows {
  const std::uint8_t* top = nullptr;
  std::ptrdiff_t stride = 0;
  std::int32_t width = 0, height = 0;
  std::shared_ptr<const void> hold;
};

// The colour frames of a movie-file layer as they are held, for readers that
// test colours without making a picture of them. The colour bytes of
// GetFramePicture's picture for the image channel (whatever alpha it merges
// in) are these, in red, green, blue order.
class IStoredColourFrames : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("5b7d20c4-93e1-4f6a-8d2c-1e0f7a64b3d9");

  // The image frame at time (clamped as GetFramePicture clamps it): S_OK
  // with *rows set when the movie holds it as 24-bit rows of the movie's
  // size; S_FALSE (rows cleared) when it holds it otherwise or has none, or
  // a failure status.
  virtual HRESULT GetStoredColourRows(double time, StoredColourRows* rows) = 0;

 protected:
  ~IStoredColourFrames() = default;
};

using CMovieLayerPtr = ComPtr<IMovieLayer>;
using CMovieFilePtr = ComPtr<IMovieFile>;

// The layer's factories, for the folders below files/ (the movie model makes
// its in-memory movies through them); the application hands them the
// implementation that files/ provides. Each gives the IMovieLayer with one
// reference in *layer, or a failure status and null.
class IMovieFileFactory {
 public:
  virtual HRESULT OpenMovieFile(const std::string& path, const std::string& kind, std::uint32_t mode,
                                std::uint16_t channel_mask, IMovieLayer** layer) = 0;
  virtual HRESULT CreateMovieFile(const std::string& kind, std::uint32_t mode, std::int32_t width,
                                  std::int32_t height, double frame_duration, std::uint8_t red, std::uint8_t green,
                                  std::uint8_t blue, std::uint8_t alpha, std::int32_t frame_count,
                                  IMovieLayer** layer) = 0;

 protected:
  ~IMovieFileFactory() = default;
};

}  // namespace mosaro
