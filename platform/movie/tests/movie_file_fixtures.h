#pragma once
// Helpers of the file tests: movies of known frames, frames read back, and
// what ffmpeg decodes from a file.

#include <memory>
#include <string>
#include <vector>

#include "core/com_ptr.h"
#include "platform/movie/movie_store.h"
#include "platform/movie/still_image.h"

namespace mosaro::movie::test {

// A store of one video stream holding the images (8 bits when they are
// indexed, with the first one's palette), frames lasting scale / rate.
std::shared_ptr<MovieStore> StoreOf(const std::vector<StillImage>& frames, std::uint32_t rate = 15,
                                    std::uint32_t scale = 1);
// The stream view of the store's first stream (one reference held).
ComPtr<IAVIStream> FirstStream(const std::shared_ptr<MovieStore>& store);
// Frame i of the store's first stream as RGB rows.
StillImage FrameOf(const MovieStore& store, std::uint32_t i);
// A picture of pseudo-random indices below colours (or RGB), from seed.
StillImage Noise(std::int32_t width, std::int32_t height, bool indexed, int seed, int colours = 256);
// A smooth RGB picture (gradients and a disc), which JPEG keeps well.
StillImage Smooth(std::int32_t width, std::int32_t height, int seed);
// A palette of 256 distinct colours.
std::vector<Rgb> TestPalette();
// The RGB frames ffmpeg decodes from a file, concatenated.
std::string FfmpegRgb(const std::string& path);
// RGB frames concatenated as ffmpeg prints them.
std::string RgbBytes(const std::vector<StillImage>& frames);
// Peak signal-to-noise ratio of two RGB byte runs of equal size.
double Psnr(const std::string& a, const std::string& b);

}  // namespace mosaro::movie::test
