// "SelectionExtents" entries of a movie's information channel are outside
// input: each line of the input becomes one frame's entry text, and the
// track read back may hold only rectangles that are not empty, at frame
// times, one per entry that names one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/com_ptr.h"
#include "core/exceptions.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_file.h"
#include "files/movie_file_layer.h"
#include "model/selection_extents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mosaro;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)ParseSelectionExtent(input);
  constexpr int kFrames = 10;
  constexpr double kFrame = 0.1;
  try {
    ComPtr<IMovieLayer> movie;
    if (Failed(CreateMovieFile("AVIVideo", 0x1020, 8, 6, kFrame, 0, 0, 0, 255, kFrames, movie.Out()))) return 0;
    ComPtr<IMovieFile> file;
    if (Failed(movie->QueryInterface(IMovieFile::kIid, file.OutVoid()))) return 0;
    ThrowIfFailed(file->CreateChannels(kChannelSelection, 0.0, kFrames * kFrame, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    std::size_t at = 0;
    int named = 0;
    for (int i = 0; i < kFrames && at <= input.size(); ++i) {
      std::size_t end = input.find('\n', at);
      if (end == std::string_view::npos) end = input.size();
      const std::string text(input.substr(at, end - at));
      at = end + 1;
      if (Failed(file->SetInfoEntry(i * kFrame, kSelectionExtentsEntry, text))) continue;
      char back[40] = {};
      if (Failed(file->GetInfoEntry(i * kFrame, kSelectionExtentsEntry, back, sizeof back))) continue;
      if (!ParseSelectionExtent(back).IsEmpty()) ++named;
    }
    ComPtr<IKeyTrack> track(LoadSelectionExtents(movie.get()));
    if (!track) return 0;
    if (named > 0 && track->GetKeyCount() != named) std::abort();
    for (double t : track->GetKeyTimes()) {
      if (t < -1e-10 || t > (kFrames - 1) * kFrame + 1e-10) std::abort();
      if (track->GetValueAt(t)->GetRect().IsEmpty()) std::abort();
    }
  } catch (const CException&) {
  }
  return 0;
}
