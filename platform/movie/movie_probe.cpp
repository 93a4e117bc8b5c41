/*
 * Loads the file into a store of its own, then reads size, frame count and frame 0 through a
 * stream interface over that store.
 */
#include "platform/movie/movie_probe.h"

#include <memory>

#include "core/com_ptr.h"
#include "core/exceptions.h"
#include "platform/movie/file_handlers.h"
#include "platform/movie/movie_store.h"
#include "platform/movie/store_stream.h"
#include "platform/movie/stream_frames.h"

namespace mosaro::movie {

std::optional<MovieProbe> ProbeMovieFile(const std::string& path) {
  try {
    auto store = std::make_shared<MovieStore>(ReadMovieFile(path));
    for (int i = 0; i < store->StreamCount(); ++i) {
      if (store->Stream(i).info.type != kStreamTypeVideo) continue;
      ComPtr<IAVIStream> stream(CreateStoreStream(store, store->Stream(i).id));
      StreamFrames frames(stream.get());
      // The first video stream decides alone: if it is empty, a later one with frames is not
      // tried.
      if (frames.Count() <= 0 || frames.Width() <= 0 || frames.Height() <= 0) return std::nullopt;
      MovieProbe probe;
      probe.width = frames.Width();
      probe.height = frames.Height();
      probe.frames = frames.Count();
      probe.first = ToRgb(frames.Frame(0));
      return probe;
    }
  } catch (const CException&) {
  } catch (const std::exception&) {
  }
  // Reached when no stream is video, or after a handler above swallowed an exception.
  return std::nullopt;
}

}  // namespace mosaro::movie
