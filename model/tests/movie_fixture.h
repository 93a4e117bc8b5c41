#pragma once
// Real in-memory movies for the layer and stream tests: solid pictures,
// pixel reads, a movie-file layer that records the streams written into it
// and counts frame reads, and a recorder that cannot record.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/exceptions.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/undo_item.h"
#include "files/movie_file_layer.h"

namespace mosaro::test {

inline constexpr std::int32_t kWidth = 8;
inline constexpr std::int32_t kHeight = 6;
inline constexpr double kFrame = 0.1;

using Rgba = std::array<std::uint8_t, 4>;

// A picture of the kind filled with the colour (a one-byte kind takes alpha).
ComPtr<IPict> SolidPicture(const Guid& kind, Rgba colour, std::int32_t width = kWidth, std::int32_t height = kHeight);
// The picture's bytes at (x, y): 4 for colour, the first one for other kinds.
Rgba PixelAt(IPict* picture, std::int32_t x, std::int32_t y);
// The pixel at (1, 1) of the movie's picture of the channels at time.
Rgba MoviePixel(IMovieLayer* movie, std::uint16_t channels, double time);

// Records each WriteChannel (channel, time, span, insert) and counts the
// frame pictures read.
class RecordingMovieFileLayer : public CMovieFileLayer {
 public:
  struct Write {
    std::uint16_t channel;
    double time;
    double span;
    int insert;
    HRESULT status;
  };
  HRESULT GetFramePicture(std::uint16_t channels, double time, const MovieRect* rect, IPict** picture,
                          IAVIStream** stream) override {
    ++frame_reads;
    return CMovieFileLayer::GetFramePicture(channels, time, rect, picture, stream);
  }
  HRESULT WriteChannel(std::uint16_t channel, double time, double span, IUnknown* data, int insert) override {
    const HRESULT status = CMovieFileLayer::WriteChannel(channel, time, span, data, insert);
    writes.push_back({channel, time, span, insert, status});
    return status;
  }
  std::vector<Write> writes;
  int frame_reads = 0;
};

// A movie of `frames` frames, frame i of colour (10 i, 100, 200 - 10 i)
// with alpha 255, as a recording layer.
ComPtr<RecordingMovieFileLayer> NewMovie(std::int32_t frames, std::int32_t width = kWidth);
// The colour of frame i of NewMovie.
Rgba FrameColour(int i);
// Frame i of NewMovie with pure green at (i % kWidth, 2) and nearly green
// (0, 254, 0) at (3, 4): the keying fixture.
ComPtr<IPict> GreenDotFrame(int i);

struct StreamDesc {
  FourCC type;
  std::uint32_t flags;
  std::string name;
  std::uint32_t rate = 10;
  std::uint32_t scale = 1;
};

// Streams of four samples each over one store: video of 8-bit frames of
// kWidth x kHeight, audio of 2-byte samples, text of short samples.
std::vector<ComPtr<IAVIStream>> MakeStreams(const std::vector<StreamDesc>& descs);

// A recorder whose AddItem always fails for lack of memory.
class FailingUndoStep final : public CComObject<IUndoStep> {
 public:
  void AddItem(IUndoItem*) override { throw CMemoryException(); }
  IUndoItem* RemoveFirstItem() override { return nullptr; }
};

}  // namespace mosaro::test
