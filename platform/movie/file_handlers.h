#pragma once
// The file handlers: one per file-name extension, each saying which streams
// a file of its kind holds and writing them, and the reader of every movie
// and picture file, chosen by the file's first bytes (TGA, which has no
// signature, by its extension). QuickTime and MP4 files are known by their
// first atom, WAVE files by their RIFF form.
//
//   avi                 every stream (RIFF AVI)
//   fli, flc, cel       one video stream (FLIC; fli in the FLI form)
//   bmp, dib, rle       one video stream (BMP; rle with 8-bit run-length codes)
//   jpg, jpeg, tif, tiff, gif
//                       one video stream (JPEG, TIFF, GIF; a GIF of several
//                       frames is an animation)
//   png                 one video stream and its alpha (PNG)
//   tga, pcx            one video stream (TGA, PCX)
//   mov                 the image, its alpha and one audio stream (QuickTime)
//   wav                 one audio stream (WAVE)
//
// A picture file whose name ends in digits before its extension ("clip01.bmp")
// stands for a series: writing puts frame i into the name numbered i on
// (clip01, clip02, ...; the number keeps at least its digits), reading takes
// the numbered files that follow for as long as they exist and have the same
// size. Any other picture name holds the first frame. Files are written
// through the program's save routine (platform/save), and nothing appears
// under the target names until every file has been written.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/interfaces/avi_stream.h"
#include "platform/movie/avi_reader.h"
#include "platform/movie/movie_store.h"
#include "platform/movie/still_image.h"

namespace mosaro::movie {

class FileHandler {
 public:
  virtual ~FileHandler() = default;
  // Whether a file of this kind takes one more stream like info after those
  // it has taken already.
  virtual bool TakesStream(const AviStreamInfo& info, std::span<const AviStreamInfo> taken) const = 0;
  // Writes the streams (ones it took, in order) to path; MovieError on failure,
  // the files at the target names then as they were.
  virtual void Write(std::span<IAVIStream* const> streams, const std::string& path) const = 0;
  // The names a write of frame_count frames to path puts files under.
  virtual std::vector<std::string> TargetNames(const std::string& path, std::int32_t frame_count) const;
};

// The handler of an extension without its dot (any case); null when no
// handler is registered for it.
const FileHandler* FindFileHandler(std::string_view extension);
// The AVI handler: every extension without a handler of its own is written as AVI.
const FileHandler& AviFileHandler();

// Whether the compressor named by a handler code takes frames of that bit
// count; nullopt when there is no such compressor (FLIC and run-length codes
// take 8 bits at most).
std::optional<bool> CompressorTakesBitCount(FourCC handler, int bit_count);

// The name part of a series: "clip" and 1 with 2 digits for "/d/clip01.bmp".
struct SeriesName {
  std::string stem;  // the path up to the digits
  std::uint64_t first = 0;
  int digits = 0;
  std::string extension;  // with its dot
};
std::optional<SeriesName> ParseSeriesName(const std::string& path);
std::string SeriesPath(const SeriesName& name, std::uint64_t number);

// Reads a movie or picture file (a series from its numbered name on; a
// picture file of several frames, an animated GIF or a TIFF of several
// pages, is a movie of its own). kErrorOpen when it cannot be read or is of
// no kind this program reads ("... is not a movie or picture file that this
// program reads."), kErrorBadFile when it is damaged: its bytes are of a kind
// we read, or its name says so, but their contents are wrong. With
// a cut, an AVI file cut short opens with its whole frames (avi_reader.h).
// An AVI file is read on demand; source (when given) is set to the open
// file its samples are read from (null for the other kinds, read whole).
MovieStore ReadMovieFile(const std::string& path, AviCut* cut = nullptr, const DecodeLimits& limits = {},
                         std::shared_ptr<const FileSource>* source = nullptr);
// Reads the bytes of one file of any kind (extension: for TGA).
MovieStore ReadMovieBytes(SharedBytes data, std::string_view extension, const DecodeLimits& limits = {});

}  // namespace mosaro::movie
