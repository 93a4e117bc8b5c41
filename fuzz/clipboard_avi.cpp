// AVI data pasted from the clipboard: damaged data must raise an exception
// the reporter shows; a stream that is made must give its frames.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/com_ptr.h"
#include "core/exceptions.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/time_edit.h"
#include "files/movie_file_layer.h"
#include "model/avi_video_stream.h"
#include "model/movie_factory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mosaro;
  static IMovieFileFactory* const installed = SetMovieFileFactory(&MovieFileFactory());
  (void)installed;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  try {
    ComPtr<IAviLayer> stream;
    if (Failed(CreateAviStreamFromAvi(bytes, stream.Out()))) return 0;
    ComPtr<IPict> frame(stream->GetFrameReader()->GetFrameAt(0.0));
    ComPtr<IPict> last(stream->GetFrameReader()->GetFrameAt(stream->GetLength()));
  } catch (const CException&) {
  }
  return 0;
}
