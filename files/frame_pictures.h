#pragma once
// Frames of the movie store as pictures and back. Image frames hold the
// colour bytes of colour pictures as they are (premultiplied), so a picture
// written and read back with its alpha channel is the same picture; grey
// channels hold one byte per pixel: the alpha of a colour picture, the value
// of a one-byte picture.

#include <cstdint>
#include <utility>

#include "core/com_ptr.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "platform/imaging/filter.h"
#include "platform/movie/dib_format.h"
#include "platform/movie/movie_store.h"
#include "platform/movie/sample_source.h"

namespace mosaro {

// One frame of a stream: its format block and bits (null for an empty frame,
// which reads as 0).
struct FrameView {
  const movie::Bytes* format = nullptr;
  const std::uint8_t* bits = nullptr;
  // Keeps bits alive (a frame read on demand).
  movie::SharedData hold;
};

// A colour picture of the rectangle of an image frame, with the alpha of a
// grey frame when one is given (else 255).
ComPtr<IPict> ColorPictureFromFrames(const FrameView& image, const FrameView* alpha, const MovieRect& rect);
// The same pixels, of the whole frame, as a filter that converts each band
// of rows as it is read (on any threads at once); null where
// ColorPictureFromFrames gives no picture or the frame is empty. It reads
// the frames' bits: valid while they are (the hold of each view is kept).
VXFilterPtr ColorFrameReadFilter(const FrameView& image, const FrameView* alpha);
// The colour bytes of a plain 24-bit image frame where it holds them (the
// frame's hold kept); false for other frames and for an empty one.
bool StoredColourRowsOf(const FrameView& image, StoredColourRows* rows);
// A matte picture of the rectangle of a grey frame (null bits: all 0).
ComPtr<IPict> MattePictureFromFrame(const FrameView& grey, std::int32_t width, std::int32_t height,
                                    const MovieRect& rect);
// Frame bits of width x height at 24 bits (colour) or 8 bits (grey) from a
// picture placed at (0, 0), as one sample of the movie store; what the
// picture does not cover, and the rows' padding, is 0. Only those bytes are
// cleared: the rest is written once (a grey frame in new memory, which comes
// cleared, has its rows of 0 not written at all).
movie::Piece FramePieceFromPicture(IPict* picture, std::uint16_t bit_count, std::int32_t width, std::int32_t height);
// The bits of an image frame (24 bits) and of its alpha frame (8 bits), both
// width x height, from one picture, as FramePieceFromPicture gives each, in
// one pass over the picture's rows.
std::pair<movie::Piece, movie::Piece> ImageAndAlphaPiecesFromPicture(IPict* picture, std::int32_t width,
                                                                     std::int32_t height);

}  // namespace mosaro
