// The frames in flight of a selection build over a segment (selection_build.h):
// which frames are read where, the masks of independent frames computed on
// the band pool by a thread of their own, and the finished masks written
// here in order, with memory bounded by how far reading runs ahead (or all
// of it on the calling thread when the pool has one thread).
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "actions/action.h"
#include "core/exceptions.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/movie_file.h"
#include "platform/imaging/filter.h"
#include "shapes/selection_build.h"

namespace mosaro::selection_build {

ActionStatus SelectionBuild::OverlappedFrames(const ChannelFrames& frames, ChannelProgress& progress) {
  const std::int32_t count = frames.Count();
  const std::int32_t batch = std::max(1, VxThreadCount());
  std::vector<FrameWork> works(static_cast<std::size_t>(count));
  for (std::int32_t k = 0; k < count; ++k) {
    works[static_cast<std::size_t>(k)].i = k;
    works[static_cast<std::size_t>(k)].t = engine_->FrameToTime(frames.first + k);
  }
  IMovieLayer* aside = MovieToReadAside();
  IAviLayer* image = engine_->GetImageLayer();
  std::uint16_t channels = image ? image->GetChannelMask() : 0;
  // A selection by colour or hue reads only the red, green and blue bytes of
  // the frame's picture, which its alpha leaves as they are: the frames read
  // aside leave out the movie's grey channels.
  if (settings_.compare != Compare::kAlpha && (channels & kChannelImage) != 0)
    channels = static_cast<std::uint16_t>(channels & ~kGreyChannels);
  // The frames read on this thread before the computing starts; each
  // picture is released here, on the thread that made it (the working image
  // keeps its pixels).
  auto read_here = [&](FrameWork& work) {
    const ActionStatus status = ReadFrame(work);
    work.image.Reset();
    return status;
  };
  if (const ActionStatus status = read_here(works[0]); status != kActionDone) return status;
  if (aside) {
    for (std::int32_t k = 1; k < count; ++k) {
      FrameWork& work = works[static_cast<std::size_t>(k)];
      if (!ComPtr<IPict>(image->GetCachedFrameAt(work.t))) continue;
      if (const ActionStatus status = read_here(work); status != kActionDone) return status;
    }
  }

  // The movie's frames where it holds them, asked for here: the pool's
  // threads only use it (its count of references is this thread's).
  const ComPtr<IStoredColourFrames> stored_frames =
      aside ? QueryAs<IStoredColourFrames>(aside) : ComPtr<IStoredColourFrames>();
  // A frame's mask, its picture read aside first when it was not read here
  // (or its colour bytes where the movie holds them); what goes wrong is
  // kept for the writing side.
  auto compute = [&](FrameWork& work) {
    try {
      if (!work.read && !TakeStoredRows(stored_frames.get(), channels, work)) {
        IPict* raw = nullptr;
        aside->GetFramePicture(channels, work.t, nullptr, &raw, nullptr);
        ComPtr<IPict> picture(raw);
        // What the layer's reader throws for a frame the movie lacks.
        if (!picture) ThrowIfFailed(E_INVALIDARG);
        if (!TakeWorkingImage(picture.get(), work)) {
          work.unreadable = true;
          return;
        }
      }
      ComputeMask(work);
    } catch (...) {
      work.error = std::current_exception();
    }
    // The frame's pixels are not needed any more.
    work.working = VXIMG();
    work.stored = {};
  };
  // Writes a computed frame and lets its memory go.
  auto write = [&](FrameWork& work) {
    if (work.error) std::rethrow_exception(work.error);
    if (work.unreadable) {
      SetActionErrorId(kActionInternalError);
      return ActionFailed();
    }
    progress.Step(work.i);
    const ActionStatus status = WriteFrame(work);
    work = FrameWork{};
    return status;
  };
  // A pool of one thread: each frame read, computed and written in turn
  // here, with no thread beside this one.
  if (VxThreadCount() == 1) {
    for (std::int32_t k = 0; k < count; ++k) {
      FrameWork& work = works[static_cast<std::size_t>(k)];
      if (!aside && k > 0)
        if (const ActionStatus status = read_here(work); status != kActionDone) return status;
      compute(work);
      if (const ActionStatus status = write(work); status != kActionDone) return status;
    }
    return kActionDone;
  }

  std::mutex lock;
  // Each side has its own signal and is the only one waiting for it, so a
  // signal wakes one thread.
  std::condition_variable more, masks_done;
  // Frames [0, read_count) read here (without reading aside), [0, computed)
  // computed, [0, written) written.
  std::int32_t read_count = 1, computed = 0, written = 0;
  bool stop = false;
  // Frames read and not yet written, so that memory stays bounded on a long
  // range: one for each thread of the pool and a few read ahead here; read
  // aside (where a frame's picture goes once its mask is computed), the
  // batch being computed and the one before it.
  const std::int32_t most_ahead = aside ? 2 * batch + 2 : batch + 2;
  // Where the batch from next may end (next when it cannot start yet): up to
  // the frames read here, or a whole batch read aside once there is room.
  auto batch_end = [&](std::int32_t next) {
    if (!aside) return read_count;
    const std::int32_t end = std::min(count, next + batch);
    return end - written <= most_ahead ? end : next;
  };

  std::thread computing([&] {
    for (std::int32_t next = 0; next < count;) {
      std::int32_t end = 0;
      {
        std::unique_lock<std::mutex> held(lock);
        more.wait(held, [&] { return stop || batch_end(next) > next; });
        if (stop) return;
        end = batch_end(next);
      }
      VxForTasks(end - next, [&](std::int32_t k) { compute(works[static_cast<std::size_t>(next + k)]); });
      {
        std::lock_guard<std::mutex> held(lock);
        computed = end;
      }
      masks_done.notify_one();
      next = end;
    }
  });
  // However this ends, the computing side stops taking frames and is waited for.
  struct Join {
    std::thread& thread;
    std::mutex& lock;
    std::condition_variable& more;
    bool& stop;
    ~Join() {
      {
        std::lock_guard<std::mutex> held(lock);
        stop = true;
      }
      more.notify_one();
      thread.join();
    }
  } join{computing, lock, more, stop};

  auto finished = [&] {
    std::lock_guard<std::mutex> held(lock);
    return computed > written;
  };
  auto write_next = [&] {
    {
      std::unique_lock<std::mutex> held(lock);
      masks_done.wait(held, [&] { return computed > written; });
    }
    const ActionStatus status = write(works[static_cast<std::size_t>(written)]);
    {
      std::lock_guard<std::mutex> held(lock);
      ++written;
    }
    // Room for the frames read aside.
    if (aside) more.notify_one();
    return status;
  };
  if (!aside) {
    for (std::int32_t k = 1; k < count; ++k) {
      while (k - written >= most_ahead)
        if (const ActionStatus status = write_next(); status != kActionDone) return status;
      if (const ActionStatus status = read_here(works[static_cast<std::size_t>(k)]); status != kActionDone)
        return status;
      {
        std::lock_guard<std::mutex> held(lock);
        read_count = k + 1;
      }
      more.notify_one();
      while (written <= k && finished())
        if (const ActionStatus status = write_next(); status != kActionDone) return status;
    }
  }
  while (written < count)
    if (const ActionStatus status = write_next(); status != kActionDone) return status;
  return kActionDone;
}

bool SelectionBuild::TakeWorkingImage(IPict* picture, FrameWork& work) const {
  auto image_engine = QueryAs<IPictImage>(picture);
  if (!image_engine) return false;
  if (settings_.compare == Compare::kAlpha)
    ThrowIfFailed(picture->GetImage(0, 0, frame_.width, frame_.height, 1, &work.working));
  else
    ThrowIfFailed(image_engine->GetPictureImage(&work.working));
  work.read = true;
  return true;
}

bool SelectionBuild::TakeStoredRows(IStoredColourFrames* frames, std::uint16_t channels, FrameWork& work) const {
  // A region by alpha or over a grey channel reads other bytes; so does a
  // polygon, drawn from the frame's picture.
  if (settings_.compare == Compare::kAlpha || (channels & kChannelImage) == 0 || polygon_) return false;
  StoredColourRows rows;
  if (!frames || frames->GetStoredColourRows(work.t, &rows) != S_OK || rows.width != frame_.width ||
      rows.height != frame_.height)
    return false;
  work.stored = std::move(rows);
  work.read = true;
  return true;
}

IMovieLayer* SelectionBuild::MovieToReadAside() const {
  IAviLayer* image = engine_->GetImageLayer();
  IMovieLayer* movie = image ? image->GetMovieLayer() : nullptr;
  if (!movie || movie->GetWidth() != frame_.width || movie->GetHeight() != frame_.height) return nullptr;
  // Nothing may write the movie while it is read on other threads.
  IMovieLayer* written = target_->GetMovieLayer();
  if (!written || QueryAs<IUnknown>(written).get() == QueryAs<IUnknown>(movie).get()) return nullptr;
  return movie;
}

}  // namespace mosaro::selection_build
