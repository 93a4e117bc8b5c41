/*
 * Keeps one process-wide factory pointer and forwards movie creation to it, so a factory must be
 * installed before the first movie is made.
 */
#include "model/movie_factory.h"

#include <utility>

namespace mosaro {
namespace {

// A plain pointer with no reference taken: the factory must outlive its installation.
IMovieFileFactory* installed = nullptr;

}  // namespace

IMovieFileFactory* SetMovieFileFactory(IMovieFileFactory* factory) { return std::exchange(installed, factory); }

HRESULT CreateModelMovie(std::int32_t width, std::int32_t height, double frame_duration, std::uint8_t red,
                         std::uint8_t green, std::uint8_t blue, std::uint8_t alpha, std::int32_t frame_count,
                         IMovieLayer** layer) {
  *layer = nullptr;
  if (!installed) return E_NOTIMPL;
  return installed->CreateMovieFile("AVIVideo", 0x1020, width, height, frame_duration, red, green, blue, alpha,
                                    frame_count, layer);
}

}  // namespace mosaro
