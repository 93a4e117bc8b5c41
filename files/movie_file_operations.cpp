// The file-level operations of the movie-file layer: creating, opening and
// saving movies, channel streams, information entries and playback.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "core/interfaces/pict.h"
#include "core/ui_services.h"
#include "core/waiting_work.h"
#include "files/blank_avi_stream.h"
#include "files/channel_streams.h"
#include "files/info_entries.h"
#include "files/movie_file_layer.h"
#include "files/movie_file_record.h"
#include "files/player_errors.h"
#include "platform/movie/file_handlers.h"
#include "platform/movie/clamped_cast.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/store_stream.h"

namespace mosaro {

namespace {

using movie::MovieError;

// Milliseconds of a time, as the play range holds them.
std::int32_t Milliseconds(double t) { return movie::ClampedCast<std::int32_t>(t * 1000.0 + 0.5); }

// The frame duration in millionths of a second, rounded to the nearest: 1/15 s gives 66667.
std::uint32_t ScaleOf(double frame_duration) {
  return movie::ClampedCast<std::uint32_t>(frame_duration * 1000000.0 + 0.5);
}

}  // namespace

// Makes an untitled movie without streams: the colours and the frame count are ignored here, and
// only CreateNew uses them. The size and duration go into the record, for use until an image
// stream exists.
HRESULT CMovieFileLayer::Create(const std::string& kind, std::uint32_t mode, std::int32_t width, std::int32_t height,
                                double frame_duration, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                                std::int32_t) {
  return GuardedCall([&] {
    MovieFileRecord* record = AddMovieFileRecord();
    record->kind = kind;
    // The record gets no name, so the name-form bits are taken out of its mode.
    record->open_mode = (mode & ~kNameFormBits) | kOpenModeCreate;
    record->width = width;
    record->height = height;
    // A duration of zero or less leaves the record's default of 1/15 s in place.
    if (frame_duration > 0) record->frame_duration = frame_duration;
    TakeRecord(record, record->open_mode, kAllChannels);
    return S_OK;
  });
}

// Creates the movie, then writes a blank image and a blank alpha stream within one edit. A failure
// after BeginEdit aborts that edit, but the layer still holds the new record, because Create ran
// before the edit began.
HRESULT CMovieFileLayer::CreateNew(const std::string& kind, std::uint32_t mode, std::int32_t width,
                                   std::int32_t height, double frame_duration, std::uint8_t red, std::uint8_t green,
                                   std::uint8_t blue, std::uint8_t alpha, std::int32_t frame_count) {
  HRESULT status = Create(kind, mode, width, height, frame_duration, red, green, blue, alpha, frame_count);
  if (Failed(status)) return status;
  status = BeginEdit();
  if (Failed(status)) return status;
  status = GuardedCall([&] {
    BlankStreamSpec spec;
    spec.name = kNewImageStreamName;
    spec.frame_count = frame_count;
    spec.bit_count = 24;
    spec.width = width;
    spec.height = height;
    spec.scale = ScaleOf(frame_duration);
    spec.red = red;
    spec.green = green;
    spec.blue = blue;
    // Computed from the rounded scale rather than from frame_duration, so the span covers the
    // frames the blank stream holds.
    const double span = static_cast<double>(frame_count) * spec.scale / spec.rate;
    ComPtr<IAVIStream> image(CreateBlankAviStream(spec));
    WriteSpan(kChannelImage, 0.0, span, image, true);
    // The same spec is reused: size, scale and frame count stay as they were, so the alpha frames
    // line up one to one with the image frames.
    spec.name = kAlphaChannelName;
    spec.bit_count = 8;
    spec.fourth = alpha;
    spec.disabled = true;
    ComPtr<IAVIStream> alpha_stream(CreateBlankAviStream(spec));
    WriteSpan(kChannelAlpha, 0.0, span, alpha_stream, true);
    return S_OK;
  });
  // The edit is closed only when both writes succeeded; a failing EndEdit also leads to AbortEdit
  // below.
  if (Succeeded(status)) status = EndEdit(nullptr);
  if (Failed(status)) {
    AbortEdit();
    return status;
  }
  // Taken after the edit has ended, so that IsModified does not report the blank frames as unsaved
  // changes.
  Held().saved_changes = Held().store->ChangeCount();
  return status;
}

// Joins the record already open under the same name and name form, or reads the file and adds a
// record for it. A record is added only after the reading has succeeded, so a failed or cancelled
// opening leaves neither a half-filled record in the list nor a change to the one this layer
// holds.
HRESULT CMovieFileLayer::Open(const std::string& path, std::int32_t extra, const std::string& kind,
                              std::uint32_t mode, std::uint16_t channel_mask) {
  return GuardedCall([&] {
    // Only plain paths are made canonical, so that two spellings of one file find one record.
    // Names of the special forms are compared as given.
    const std::string name = (mode & kNameFormBits) == 0 && !path.empty() ? CanonicalMoviePath(path) : path;
    // An empty name is never looked up, since every untitled movie has an empty name and would
    // otherwise be joined to another one.
    MovieFileRecord* record = name.empty() ? nullptr : FindMovieFileRecord(name, mode);
    if (record) {
      // The new opener's mode replaces the record's, and of the old bits only the default and
      // create bits are carried over. The default bit is then dropped when either mode is exactly
      // the create mode.
      std::uint32_t joined = mode | (record->open_mode & (kOpenModeDefault | kOpenModeCreate));
      if (mode == kOpenModeCreate || record->open_mode == kOpenModeCreate) joined &= ~kOpenModeDefault;
      record->open_mode = joined;
    } else {
      // The open and first reads run where a file that does not answer (a
      // hung network mount) leaves the windows alive and can be given up.
      struct Opened {
        movie::AviCut cut;
        std::shared_ptr<const movie::FileSource> source;
        std::shared_ptr<movie::MovieStore> store;
      };
      // The work copies the name and fills an Opened of its own, so it refers to none of this
      // call's variables. An empty result means that the user gave up waiting.
      std::optional<Opened> opened = RunWhileWaiting(
          [name] {
            Opened o;
            o.store = std::make_shared<movie::MovieStore>(movie::ReadMovieFile(name, &o.cut, {}, &o.source));
            return o;
          },
          "Working", "Opening " + name);
      if (!opened) throw MovieError(movie::kErrorCancelled, "The opening of " + name + " was cancelled.");
      const movie::AviCut& cut = opened->cut;
      std::shared_ptr<const movie::FileSource> source = std::move(opened->source);
      std::shared_ptr<movie::MovieStore> store = std::move(opened->store);
      // A file cut short still opens with the frames that could be read; the user is only told.
      if (cut.cut) {
        Ui().MessageBox("The movie file " + name + " is cut short: " + std::to_string(cut.frames_read) + " of its " +
                            std::to_string(cut.frames_claimed) + " frames could be read.",
                        {}, kMbOk | kMbIconExclamation);
      }
      // The use count is still 0 here; TakeRecord below makes this layer its first user.
      record = AddMovieFileRecord();
      record->cut_short = cut.cut;
      record->frames_read = cut.frames_read;
      record->frames_claimed = cut.frames_claimed;
      record->name = name;
      record->extra = extra;
      record->kind = kind;
      record->open_mode = mode;
      record->store = std::move(store);
      record->source = std::move(source);
      record->channels = CountChannels(*record->store);
      // The starting point for IsModified: a movie just read counts as unchanged.
      record->saved_changes = record->store->ChangeCount();
    }
    TakeRecord(record, mode, channel_mask);
    return S_OK;
  });
}

int TellChangedMovieFiles() {
  int told = 0;
  ForEachMovieFileRecord([&](MovieFileRecord& record) {
    if (!record.source || record.change_told || !record.source->Check()) return;
    // Set before the box is shown, so that a further call made while the box is up does not tell
    // of the same movie again.
    record.change_told = true;
    ++told;
    Ui().MessageBox("The movie file " + record.name +
                        " was changed by another program. The frames already shown and every edit stay; frames "
                        "not read before cannot be read now. Save the movie under a new name to keep it.",
                    {}, kMbOk | kMbIconExclamation);
  });
  return told;
}

std::int32_t CMovieFileLayer::GetParameter100() { return record_ ? record_->store->StreamCount() : 0; }

// Succeeds without asking anything, in keeping with HasCompressionOptions, which reports none.
HRESULT CMovieFileLayer::ChooseCompression() { return S_OK; }

int CMovieFileLayer::HasCompressionOptions() { return 0; }

// ---- Playback ----

HRESULT CMovieFileLayer::Play(IPlaybackSink* sink, const MovieRect& image, const MovieRect& window) {
  return GuardedCall([&] {
    if (!HasChannels(kChannelImage)) throw MovieError(movie::kErrorNoStream, "The movie has no frames to play.");
    // An earlier playback may still have its sound running. It has to stop before
    // StartPlaybackSound stores a new handle, or nothing could stop the old one any more.
    StopPlaybackSound();
    playback_.sink = sink;
    playback_.image = image;
    playback_.window = window;
    // The range start is held as milliseconds plus one, so 0 means that none was set: 2.5 s is
    // held as 2501 and gives 2.5 again.
    playback_.start_time = playback_.from_ms > 0 ? (playback_.from_ms - 1) * 0.001 : 0.0;
    playback_.current = playback_.start_time;
    playback_.playing = true;
    // The movie plays with its sound when it has one (and a device plays it).
    const double sound_seconds = HasChannels(kChannelAudio) ? StartPlaybackSound(PlaybackEnd()) : 0.0;
    playback_.clock.Start(playback_.start_time, playback_.sound ? GetPlaybackSound() : nullptr, playback_.sound,
                          sound_seconds);
    // Shows the first frame at once instead of waiting for the caller's timer. When the start lies
    // at or past the end, this call also ends the playback.
    QueryPlayback();
    return S_OK;
  });
}

// Gathers the sound between the playback's start and the end into one buffer and hands it to the
// sound layer. Each return of 0 leaves playback_.sound at 0, and the movie then plays silently on
// the clock alone.
double CMovieFileLayer::StartPlaybackSound(double end) {
  PlaybackSound* sound = GetPlaybackSound();
  MovieFileRecord& record = Held();
  const int index = FindChannelStream(*record.store, kChannelAudio);
  if (!sound || index < 0) return 0.0;
  const movie::StoreStream& stream = record.store->Stream(index);
  const movie::Bytes& format = *stream.format;
  // Reads a little-endian 16-bit field of the wave format: 0 is the format tag (1 for PCM), 2 the
  // channels, 4 and 6 the halves of the sample rate, 14 the bits per sample. It checks no bounds,
  // so the size test must stay first in the condition below.
  const auto u16 = [&](std::size_t at) { return static_cast<int>(format[at] | format[at + 1] << 8); };
  // The sound layer plays plain 8 and 16-bit samples of one or two channels.
  if (format.size() < 16 || u16(0) != 1 || (u16(14) != 8 && u16(14) != 16) || u16(2) < 1 || u16(2) > 2 ||
      stream.info.sample_size != static_cast<std::uint32_t>(u16(2) * u16(14) / 8)) {
    return 0.0;
  }
  // Both ends round to the nearest sample and the last one is excluded: at 22050 samples a second,
  // 0.5 s to 2 s gives samples 11025 to 44099.
  const double per_sample = SampleDuration(stream.info);
  const auto first = movie::ClampedCast<std::uint32_t>(playback_.start_time / per_sample + 0.5);
  const auto last = movie::ClampedCast<std::uint32_t>(end / per_sample + 0.5);
  // Nothing to play when the range rounds to no samples or the sound is over before the playback
  // starts.
  if (last <= first || first >= stream.info.length) return 0.0;
  PlaybackPcm pcm;
  pcm.channels = u16(2);
  pcm.bits = u16(14);
  pcm.rate = static_cast<std::uint32_t>(u16(4)) | static_cast<std::uint32_t>(u16(6)) << 16;
  for (const movie::Piece& p : record.store->CopySamples(index, first, last - first)) {
    if (const movie::SharedData bytes = p.Load()) {
      pcm.samples.insert(pcm.samples.end(), bytes.get(), bytes.get() + p.size);
    } else {
      // A piece whose data cannot be loaded becomes silence of the same size, so the sound after
      // it stays in time with the frames. Silence is 0x80 in unsigned 8-bit samples and 0 in
      // signed 16-bit ones.
      pcm.samples.insert(pcm.samples.end(), p.size, pcm.bits == 8 ? 0x80 : 0);
    }
  }
  if (pcm.samples.empty() || pcm.rate == 0) return 0.0;
  playback_.sound = sound->Start(pcm);
  // Counted from the bytes gathered, not from the range asked for: 176400 bytes at 4 bytes a
  // sample and 44100 samples a second make 1 s.
  return static_cast<double>(pcm.samples.size() / stream.info.sample_size) / pcm.rate;
}

void CMovieFileLayer::StopPlaybackSound() {
  if (playback_.sound == 0) return;
  if (PlaybackSound* sound = GetPlaybackSound()) sound->Stop(playback_.sound);
  playback_.sound = 0;
}

HRESULT CMovieFileLayer::StopPlaying() {
  // The clock is read before the sound stops, because it may be following that sound. GetPlayTime
  // answers from this saved position afterwards.
  if (playback_.playing) playback_.current = PlaybackTimeNow();
  StopPlaybackSound();
  playback_.playing = false;
  playback_.sink = nullptr;
  return S_OK;
}

// Switches between paused and running. A paused playback still counts as playing, so QueryPlayback
// goes on answering 1.
HRESULT CMovieFileLayer::PlaybackControl() {
  if (!playback_.playing) return S_OK;
  if (playback_.clock.Paused()) {
    playback_.clock.Resume();
  } else {
    playback_.clock.Pause();
    playback_.current = playback_.clock.Now();
  }
  return S_OK;
}

double CMovieFileLayer::PlaybackTimeNow() { return playback_.clock.Now(); }

double CMovieFileLayer::PlaybackEnd() {
  // A range that reaches past the movie ("to the end") ends with the movie;
  // one given in milliseconds ends where its last frame ends.
  const double length = GetLength();
  if (playback_.to_ms <= 0) return length;
  const double d = GetFrameDuration();
  // The frame that starts at the given time is still played: with frames of 0.1 s, an end of 1.0 s
  // is held as 1001 and gives round(1.1 / 0.1) = 11 frames, so 1.1 s.
  return std::min(d * std::round(((playback_.to_ms - 1) * 0.001 + d) / d), length);
}

// One tick of the caller's timer: shows the frame due now and answers 1, or ends the playback and
// answers 0. The frame follows from the clock and not from a counter, so late ticks skip frames
// instead of slowing the movie down.
std::int32_t CMovieFileLayer::QueryPlayback() {
  if (!playback_.playing) return 0;
  const double end = PlaybackEnd();
  const double now = PlaybackTimeNow();
  if (now >= end) {
    // The position rests on the start of the last frame, since the end itself lies outside the
    // range: 1.1 s with frames of 0.1 s gives 1.0 s. It never falls before the playback's start.
    playback_.current = std::max(playback_.start_time, end - GetFrameDuration());
    playback_.playing = false;
    StopPlaybackSound();
    return 0;
  }
  playback_.current = now;
  if (playback_.sink) {
    IPict* frame = nullptr;
    const auto channels = static_cast<std::uint16_t>(kChannelImage | (HasChannels(kChannelAlpha) ? kChannelAlpha : 0));
    // The frame showing now is the one that started last.
    const double d = GetFrameDuration();
    // The small addition makes up for division errors at a frame's start: 0.3 / 0.1 comes out just
    // under 3 and would otherwise show frame 2.
    const double shown = d * std::floor(now / d + 1e-6);
    // A frame that cannot be read is passed over and the playback goes on.
    if (Succeeded(GetFramePicture(channels, shown, nullptr, &frame, nullptr)) && frame) {
      ComPtr<IPict> held(frame);
      playback_.sink->ShowPlaybackFrame(held, playback_.image, playback_.window);
    }
  }
  return 1;
}

HRESULT CMovieFileLayer::SetPlayFrom(double time) {
  playback_.from_ms = Milliseconds(time) + 1;
  return S_OK;
}

// Time 0 is held as 1 and ends the range after the first frame, while an untouched 0 means the
// movie's end.
HRESULT CMovieFileLayer::SetPlayTo(double time) {
  playback_.to_ms = Milliseconds(time) + 1;
  return S_OK;
}

// The start of the frame at the playback's position, found with the same rounding down as in
// QueryPlayback, so both name the same frame.
double CMovieFileLayer::GetPlayTime() {
  const double d = GetFrameDuration();
  const double t = playback_.playing ? PlaybackTimeNow() : playback_.current;
  return d * std::floor(t / d + 1e-6);
}

// ---- Channel streams ----

HRESULT CMovieFileLayer::GetChannelStream(std::uint16_t channel, IAVIStream** stream) {
  *stream = nullptr;
  // Each stream gets one view, found again by the stream's id on later calls and kept alive by
  // stream_views_. A channel the movie lacks gives S_FALSE and a null stream.
  return GuardedCall([&] {
    MovieFileRecord& record = Held();
    const int index = FindChannelStream(*record.store, channel);
    if (index < 0) return S_FALSE;
    const std::uint32_t id = record.store->Stream(index).id;
    for (const auto& [view_id, view] : stream_views_) {
      if (view_id == id) {
        *stream = view;
        return S_OK;
      }
    }
    stream_views_.emplace_back(id, ComPtr<IAVIStream>(movie::CreateStoreStream(record.store, id)));
    *stream = stream_views_.back().second;
    return S_OK;
  });
}

HRESULT CMovieFileLayer::WriteChannel(std::uint16_t channel, double time, double span, IUnknown* data, int insert) {
  // Exactly one channel bit is accepted; an empty mask is refused just as several bits are.
  if (std::popcount(channel) != 1) return E_NOTIMPL;
  return GuardedCall([&] {
    // A stream brings its own channel; a picture needs the channel made first.
    if (QueryAs<IPict>(data)) CreateMissingChannels(channel);
    WriteSpan(channel, time, span, data, insert != 0);
    return S_OK;
  });
}

// Writes constant frames over the span into each channel of the mask. It stops at the first
// channel that fails, and those written before it stay, as no edit is opened or aborted here.
HRESULT CMovieFileLayer::CreateChannels(std::uint16_t mask, double time, double span, std::int32_t width,
                                        std::int32_t height, std::uint32_t rate, std::uint32_t scale,
                                        std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t fourth,
                                        int insert) {
  if ((mask & kChannelAudio) != 0) return E_NOTIMPL;
  struct Channel {
    std::uint16_t bit;
    const char* name;
    std::uint16_t bit_count;
  };
  // The image comes first, so that the channels after it can take their frame size and rate from
  // the stream just written.
  for (const Channel& c : {Channel{kChannelImage, kNewImageStreamName, 24}, Channel{kChannelAlpha, kAlphaChannelName, 8},
                           Channel{kChannelSelection, kSelectionChannelName, 8}, Channel{kChannelMask, kMaskChannelName, 8},
                           Channel{kChannelInformation, kInformationChannelName, 0}}) {
    if ((mask & c.bit) == 0) continue;
    const HRESULT status = GuardedCall([&] {
      // A channel made here already spans the movie: it is overwritten, not
      // inserted into, so that it keeps the movie's length.
      const bool made = c.bit != kChannelImage && CreateMissingChannels(c.bit) != 0;
      BlankStreamSpec spec;
      spec.name = c.name;
      spec.bit_count = c.bit_count;
      spec.width = width;
      spec.height = height;
      spec.rate = rate;
      spec.scale = scale;
      // The channel's own stream or the image's, when there is one, overrides the caller's size
      // and rate, so that the new frames match those already in the movie.
      const int found = FindChannelStream(*Held().store, static_cast<std::uint16_t>(c.bit | kChannelImage));
      if (found >= 0) {
        const AviStreamInfo& info = Held().store->Stream(found).info;
        spec.width = info.frame.right - info.frame.left;
        spec.height = info.frame.bottom - info.frame.top;
        spec.rate = info.rate;
        spec.scale = info.scale;
      }
      // The caller's rate and scale get this far only when no stream was found; either one at 0
      // would spoil the division below.
      if (spec.rate == 0 || spec.scale == 0) throw MovieError(movie::kErrorBadRange, "A channel needs a frame rate.");
      // The frames that fill the span, to the nearest: rate 30, scale 2 and 3 s give 45.
      spec.frame_count = movie::ClampedCast<std::int32_t>(static_cast<double>(spec.rate) / spec.scale * span + 0.5);
      spec.red = red;
      spec.green = green;
      spec.blue = blue;
      spec.fourth = fourth;
      spec.disabled = c.bit != kChannelImage;
      ComPtr<IAVIStream> blank(CreateBlankAviStream(spec));
      WriteSpan(c.bit, time, span, blank, insert != 0 && !made);
      return S_OK;
    });
    if (Failed(status)) return status;
  }
  return S_OK;
}

// ---- Information entries ----

HRESULT CMovieFileLayer::GetInfoEntry(double time, const std::string& key, char* buffer, std::int32_t size) {
  // Without room for a terminator not even an empty text can be stored. Past this point the buffer
  // holds a valid text on each return; a missing channel or key gives an empty one with S_OK.
  if (size <= 0) return kAviErrBufferTooSmall;
  buffer[0] = '\0';
  return GuardedCall([&] {
    const movie::MovieStore& store = *Held().store;
    const int index = FindChannelStream(store, kChannelInformation);
    if (index < 0 || ChannelOfStream(store.Stream(index).info) != kChannelInformation) return S_OK;
    // Rounds to the nearest frame, unlike playback, which rounds down: 0.26 s with frames of 0.1 s
    // is frame 3 here.
    const auto frame = movie::ClampedCast<std::uint32_t>(time / GetFrameDuration() + 0.5);
    auto sample = store.Sample(index, frame);
    auto value = FindInfoEntry({reinterpret_cast<const char*>(sample.data()), sample.size()}, key);
    if (!value) return S_OK;
    // The terminator needs a byte too, so a value of 10 characters takes a size of at least 11. On
    // failure the buffer keeps the empty text.
    if (value->size() + 1 > static_cast<std::size_t>(size)) return kAviErrBufferTooSmall;
    std::memcpy(buffer, value->c_str(), value->size() + 1);
    return S_OK;
  });
}

HRESULT CMovieFileLayer::SetInfoEntry(double time, const std::string& key, const std::string& value) {
  return GuardedCall([&] {
    // The channel must exist before its index is looked up below.
    CreateMissingChannels(kChannelInformation);
    movie::MovieStore& store = *Held().store;
    const int index = FindChannelStream(store, kChannelInformation);
    const auto frame = movie::ClampedCast<std::uint32_t>(time / GetFrameDuration() + 0.5);
    // A frame past the channel's last sample has no text to edit, so the entry goes into a sample
    // holding a bare line end.
    const bool inside = frame < store.SampleCount(index);
    auto old = store.Sample(index, frame);
    const std::string_view sample = inside ? std::string_view(reinterpret_cast<const char*>(old.data()), old.size())
                                           : std::string_view("\r\n");
    auto rewritten = SetInfoEntryInSample(sample, key, value);
    // No rewritten text means nothing to store, and the sample is left as it is.
    if (!rewritten) return S_OK;
    auto bytes = std::make_shared<const movie::Bytes>(rewritten->begin(), rewritten->end());
    // The new text goes into a buffer of its own and replaces this one frame's sample, so frames
    // that shared the old buffer keep their text.
    store.Overwrite(index, frame, {movie::WholePiece(std::move(bytes))});
    return S_OK;
  });
}

int CMovieFileLayer::IsModified() {
  return record_ && record_->store->ChangeCount() != record_->saved_changes ? 1 : 0;
}

}  // namespace mosaro
