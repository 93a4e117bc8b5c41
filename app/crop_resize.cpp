#include "app/crop_resize.h"

#include <algorithm>
#include <vector>

#include "core/exceptions.h"
#include "core/extent.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/pict.h"
#include "core/message_table.h"
#include "core/exception_reporter.h"
#include "core/ui_services.h"
#include "files/movie_file_layer.h"
#include "model/avi_channel_streams.h"
#include "model/key_track.h"
#include "model/movie_factory.h"
#include "platform/imaging/filter.h"
#include "platform/imaging/filters.h"
#include "platform/picture/picture.h"

namespace mosaro {
namespace {

constexpr unsigned kCropCaption = 101, kCropLine = 102;
constexpr unsigned kResizeCaption = 60046, kResizeLine = 60047;
constexpr unsigned kImageEngineError = 122;
constexpr unsigned kCroppedTitle = 120, kResizedTitle = 121;

std::int32_t Clamp(std::int32_t v, std::int32_t low, std::int32_t high) { return std::max(low, std::min(v, high)); }

// A progress window over the movie's frames; Cancel raises the silent
// exception.
class FrameProgress {
 public:
  FrameProgress(unsigned caption, unsigned line, std::int32_t total) : reporter_(Ui().CreateProgress()), total_(total) {
    const std::string caption_text(LoadMessageText(caption)), line_text(LoadMessageText(line));
    reporter_->Update(0, total_, &caption_text, &line_text);
    reporter_->Show();
  }
  void Step(std::int32_t done) {
    if (!reporter_->Update(done, total_)) throw CUserException("cancelled");
  }

 private:
  std::unique_ptr<ProgressReporter> reporter_;
  std::int32_t total_;
};

// Runs the edit on the new movie inside one session: abandoned when
// anything throws.
template <typename Edit>
void EditNewMovie(IMovieLayer* movie, Edit&& edit) {
  ThrowIfFailed(movie->BeginEdit());
  try {
    edit();
  } catch (...) {
    movie->AbortEdit();
    throw;
  }
  ThrowIfFailed(movie->EndEdit(nullptr));
}

ComPtr<IMovieLayer> NewMovieLike(IMovieLayer* source, std::int32_t width, std::int32_t height) {
  ComPtr<IMovieLayer> movie;
  ThrowIfFailed(CreateModelMovie(width, height, source->GetFrameDuration(), 0, 0, 0, 255, 1, movie.Out()));
  return movie;
}

ComPtr<IMovieFile> FileOf(IMovieLayer* layer) {
  ComPtr<IMovieFile> file;
  ThrowIfFailed(layer->QueryInterface(IMovieFile::kIid, reinterpret_cast<void**>(file.Out())));
  return file;
}

// The source's sound stream (no reference added) and its information.
IAVIStream* AudioStream(IMovieLayer* source, AviStreamInfo& info) {
  IAVIStream* sound = nullptr;
  ThrowIfFailed(FileOf(source)->GetChannelStream(kChannelAudio, &sound));
  if (!sound) ThrowIfFailed(E_FAIL);
  ThrowIfFailed(sound->Info(&info));
  if (info.rate == 0 || info.scale == 0) ThrowIfFailed(kAviErrBadFormat);
  return sound;
}

ComPtr<IPict> FramePicture(IMovieLayer* source, std::uint16_t channels, double time, const MovieRect* rect) {
  ComPtr<IPict> picture;
  ThrowIfFailed(source->GetFramePicture(channels, time, rect, picture.Out(), nullptr));
  if (!picture) ThrowIfFailed(E_FAIL);
  return picture;
}

std::string CountedTitle(unsigned id, int& counter) {
  ++counter;
  return std::string(LoadMessageText(id)) + std::to_string(counter);
}

int cropped_count = 0;
int resized_count = 0;

}  // namespace

CropValues CropStartValues(IEditEngine& engine) {
  CropValues v;
  std::int32_t first = engine.TimeToFrame(engine.GetSegmentStart());
  std::int32_t count = engine.TimeToFrame(engine.GetSegmentEnd()) - first + 1;
  v.width = engine.GetFrameWidth();
  v.height = engine.GetFrameHeight();
  IKeyTrack* extents = engine.GetSelectionExtents();
  if (extents && extents->GetKeyCount() > 0) {
    ComPtr<IExtent> area(extents->GetExtentInRange(engine.GetSegmentStart(), engine.GetSegmentEnd()));
    if (area && area->Width() != 0 && area->Height() != 0) {
      const IntRect r = area->GetRect();
      v = {r.left, r.top, r.Width(), r.Height(), 1, 1};
      first = engine.TimeToFrame(extents->GetFirstKeyTime());
      count = engine.TimeToFrame(extents->GetLastKeyTime()) - first + 1;
    }
  }
  v.start = first + 1;
  v.duration = count;
  return v;
}

CropValues ClampCropValues(CropValues v, std::int32_t frame_width, std::int32_t frame_height,
                           std::int32_t frame_count) {
  v.left = Clamp(v.left, 0, frame_width - 1);
  v.top = Clamp(v.top, 0, frame_height - 1);
  v.width = Clamp(v.width, 1, frame_width - v.left);
  v.height = Clamp(v.height, 1, frame_height - v.top);
  v.start = Clamp(v.start, 1, frame_count);
  v.duration = Clamp(v.duration, 1, frame_count + 1 - v.start);
  return v;
}

ComPtr<IKeyTrack> CroppedSelectionExtents(IKeyTrack* source, const IntRect& crop, std::int32_t first,
                                          std::int32_t count, double frame_duration) {
  ComPtr<IKeyTrack> track(CreateKeyTrack());
  if (!source || source->GetKeyCount() == 0) return track;
  const double shift = first * frame_duration;
  const double last = (first + count - 1) * frame_duration;
  IKeyTrack::Cursor cursor = 0, target = 0;
  while (cursor != -1) {
    IExtent* value = nullptr;
    const double t = source->GetNextKey(cursor, &value);
    if (!value || t < shift - 1e-10 || t > last + 1e-10) continue;
    const IntRect meet = IntersectRect(value->GetRect(), crop);
    if (meet.IsEmpty()) continue;
    track->SetRectAt(target, t - shift,
                     {meet.left - crop.left, meet.top - crop.top, meet.right - crop.left, meet.bottom - crop.top});
  }
  return track;
}

ComPtr<IKeyTrack> ResizedSelectionExtents(IKeyTrack* source, double xs, double ys) {
  if (!source) return ComPtr<IKeyTrack>(CreateKeyTrack());
  ComPtr<IKeyTrack> track(source->Clone());
  if (track->GetKeyCount() == 0) return track;
  const auto scaled = [](std::int32_t v, double s) { return static_cast<std::int32_t>(v * s + 0.5); };
  IKeyTrack::Cursor cursor = 0, target = 0;
  while (cursor != -1) {
    IExtent* value = nullptr;
    const double t = track->GetNextKey(cursor, &value);
    if (!value) continue;
    const IntRect r = value->GetRect();
    track->SetRectAt(target, t, {scaled(r.left, xs), scaled(r.top, ys), scaled(r.right, xs), scaled(r.bottom, ys)});
  }
  return track;
}

int ResizeScaleMode(std::int32_t source_width, std::int32_t source_height, std::int32_t new_width,
                    std::int32_t new_height) {
  const bool whole = source_width > 0 && source_height > 0 && new_width >= source_width &&
                     new_height >= source_height && new_width % source_width == 0 && new_height % source_height == 0;
  return whole ? 1 : 2;
}

std::string NextCroppedTitle() { return CountedTitle(kCroppedTitle, cropped_count); }
std::string NextResizedTitle() { return CountedTitle(kResizedTitle, resized_count); }

ComPtr<IMovieLayer> CropMovie(IMovieLayer* source, const IntRect& crop, std::int32_t first, std::int32_t count) {
  const double d = source->GetFrameDuration();
  ComPtr<IMovieLayer> movie = NewMovieLike(source, crop.Width(), crop.Height());
  FrameProgress progress(kCropCaption, kCropLine, count);
  const bool audio = source->HasChannels(kChannelAudio) != 0;
  const bool mask = source->HasChannels(kChannelMask) != 0;
  const bool selection = source->HasChannels(kChannelSelection) != 0;
  const MovieRect rect{crop.left, crop.top, crop.right, crop.bottom};
  EditNewMovie(movie, [&] {
    for (std::int32_t i = 0; i < count; ++i) {
      const double from = (first + i) * d, to = i * d;
      ComPtr<IPict> frame = FramePicture(source, kChannelImage | kChannelAlpha, from, &rect);
      ThrowIfFailed(i == 0 ? movie->ReplaceFrame(kChannelImage | kChannelAlpha, to, frame)
                           : movie->InsertFrames(kChannelImage | kChannelAlpha, to, frame, 1));
      if (selection)
        ThrowIfFailed(movie->ReplaceFrame(kChannelSelection, to, FramePicture(source, kChannelSelection, from, &rect)));
      if (mask) ThrowIfFailed(movie->ReplaceFrame(kChannelMask, to, FramePicture(source, kChannelMask, from, &rect)));
      progress.Step(i + 1);
    }
    if (audio) {
      AviStreamInfo info;
      IAVIStream* sound = AudioStream(source, info);
      const double per_second = static_cast<double>(info.rate) / info.scale;
      std::int32_t start = static_cast<std::int32_t>(per_second * first * d + 0.5);
      std::int32_t length = static_cast<std::int32_t>(per_second * count * d + 0.5);
      ComPtr<IAVIStream> copy;
      ThrowIfFailed(CopyStreamRange(sound, &start, &length, copy.Out()));
      if (length > 0) ThrowIfFailed(FileOf(movie)->WriteChannel(kChannelAudio, 0.0, count * d, copy, 1));
    }
  });
  return movie;
}

namespace {

// Thrown on the thread that could not make a scale filter; told on the
// calling thread.
struct NoScaleFilter {};

// Frame i of one channel set of the source scaled into target (on any thread).
void ScaleFrame(IMovieLayer* source, IPict* target, std::int32_t width, std::int32_t height, std::int32_t i,
                std::uint16_t channels) {
  const std::int32_t sw = source->GetWidth(), sh = source->GetHeight();
  const double xs = static_cast<double>(width) / sw, ys = static_cast<double>(height) / sh;
  // A colour frame of the movie's own store is converted band by band as
  // the scaling reads it; other frames are read as a picture first.
  const double t = i * source->GetFrameDuration();
  std::unique_ptr<VXFILTER> reader = (channels & kChannelImage) != 0 ? MovieColorFrameFilter(source, channels, t) : nullptr;
  if (!reader) {
    ComPtr<IPict> frame = FramePicture(source, channels, t, nullptr);
    ThrowIfFailed(frame->CreateReadFilter(0, 0, sw, sh, 0, &reader));
  }
  std::unique_ptr<VXFILTER> scaled = NEWVXFSCALE(std::move(reader), xs, ys, ResizeScaleMode(sw, sh, width, height));
  if (!scaled) throw NoScaleFilter{};
  const bool grey = channels == kChannelSelection || channels == kChannelMask;
  ThrowIfFailed(target->RenderFilter(std::move(scaled), 0, 0, grey ? 1 : 0));
}

// Frame i (after the first) of one channel set into the new movie, from a
// movie of the same shape that holds it as its only frame (written on the
// thread that scaled it): the new movie takes the frame over as it is
// stored, so the writing in order only moves it. Image frames are added one
// after another, the grey channels replace theirs.
void MoveScaledFrame(IMovieLayer* source, IMovieFile* movie, double span, IMovieFile* held, std::int32_t i,
                     std::uint16_t channels) {
  const double t = i * source->GetFrameDuration();
  for (std::uint16_t bit : {kChannelImage, kChannelAlpha, kChannelSelection, kChannelMask}) {
    if ((channels & bit) == 0) continue;
    IAVIStream* stream = nullptr;
    ThrowIfFailed(held->GetChannelStream(bit, &stream));
    if (!stream) ThrowIfFailed(E_FAIL);
    ThrowIfFailed(movie->WriteChannel(bit, t, span, stream, channels == (kChannelImage | kChannelAlpha) ? 1 : 0));
  }
}

// Frames in flight at once: a few for each thread of the image engine, so
// that a thread held up delays little and Cancel is answered soon; batches
// of even size.
std::int32_t FramesInFlight(std::int32_t count) {
  const std::int32_t most = std::max(16 * VxThreadCount(), 1);
  const std::int32_t batches = std::max((count + most - 1) / most, 1);
  return std::max((count + batches - 1) / batches, 1);
}

}  // namespace

// The frames are read, scaled and stored several at once on the image
// engine's threads (each render then runs on its own thread), and each is
// moved into the new movie, in order, as soon as those before it are.
// Progress and Cancel are answered on the calling thread between batches.
ComPtr<IMovieLayer> ResizeMovie(IMovieLayer* source, std::int32_t width, std::int32_t height) {
  const std::int32_t count = source->GetFrameCount();
  ComPtr<IMovieLayer> movie = NewMovieLike(source, width, height);
  FrameProgress progress(kResizeCaption, kResizeLine, count);
  const bool audio = source->HasChannels(kChannelAudio) != 0;
  const bool mask = source->HasChannels(kChannelMask) != 0;
  const bool selection = source->HasChannels(kChannelSelection) != 0;
  std::vector<std::uint16_t> sets{kChannelImage | kChannelAlpha};
  if (selection) sets.push_back(kChannelSelection);
  if (mask) sets.push_back(kChannelMask);
  // A scaling writes every pixel of its picture.
  const auto scaled_frame = [&](std::int32_t i, std::uint16_t channels) {
    ComPtr<IPict> target;
    ThrowIfFailed(CreatePictureForOverwrite(kPictKindColor, width, height, target.Out()));
    ScaleFrame(source, target, width, height, i, channels);
    return target;
  };
  // For each frame of a batch, reused batch after batch: a movie without
  // frames, given its streams by the first picture written into it. The
  // first frame's pictures are written as they are: they give the new movie
  // its channels.
  const std::int32_t batch = FramesInFlight(count);
  std::vector<ComPtr<IMovieLayer>> held(static_cast<std::size_t>(batch));
  std::vector<ComPtr<IMovieFile>> held_files;
  for (ComPtr<IMovieLayer>& one : held) {
    ThrowIfFailed(CreateModelMovie(width, height, source->GetFrameDuration(), 0, 0, 0, 255, 0, one.Out()));
    held_files.push_back(FileOf(one));
  }
  std::vector<ComPtr<IPict>> first_frame(sets.size());
  const ComPtr<IMovieFile> file = FileOf(movie);
  const double span = movie->GetFrameDuration();
  EditNewMovie(movie, [&] {
    try {
      for (std::int32_t first = 0; first < count; first += batch) {
        const std::int32_t n = std::min(batch, count - first);
        VxForTasksInOrder(
            n,
            [&](std::int32_t k) {
              IMovieLayer* one = held[static_cast<std::size_t>(k)];
              for (std::size_t s = 0; s < sets.size(); ++s) {
                ComPtr<IPict> scaled = scaled_frame(first + k, sets[s]);
                if (first + k == 0) {
                  first_frame[s] = std::move(scaled);
                } else {
                  ThrowIfFailed(one->ReplaceFrame(sets[s], 0.0, scaled));
                }
              }
            },
            [&](std::int32_t k) {
              for (std::size_t s = 0; s < sets.size(); ++s) {
                if (first + k == 0) {
                  ThrowIfFailed(movie->ReplaceFrame(sets[s], 0.0, first_frame[s]));
                } else {
                  MoveScaledFrame(source, file, span, held_files[static_cast<std::size_t>(k)], first + k, sets[s]);
                }
              }
            });
        for (std::int32_t k = 0; k < n; ++k) progress.Step(first + k + 1);
      }
    } catch (const NoScaleFilter&) {
      ShowResourceMessage(kImageEngineError);
      throw CUserException("no scale filter");
    }
    if (audio) {
      AviStreamInfo info;
      IAVIStream* sound = AudioStream(source, info);
      const double seconds = static_cast<double>(info.scale) / info.rate;
      ThrowIfFailed(FileOf(movie)->WriteChannel(kChannelAudio, info.start * seconds, info.length * seconds,
                                                sound, 1));
    }
  });
  return movie;
}

}  // namespace mosaro
