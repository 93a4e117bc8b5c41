#pragma once
// Where the movie model makes its in-memory movies (the frames of streams,
// copies and realised pictures): the movie-file layer's factory, which the
// application installs at start-up (files/ lies above the model).

#include <cstdint>

#include "core/interfaces/movie_file.h"

namespace mosaro {

// Installs the factory (null: none); returns the previous one.
IMovieFileFactory* SetMovieFileFactory(IMovieFileFactory* factory);

// A new, untitled "AVIVideo" movie of frame_count frames of the fill colour,
// mode 0x1020, in *layer with one reference. E_NOTIMPL while no factory is
// installed.
HRESULT CreateModelMovie(std::int32_t width, std::int32_t height, double frame_duration, std::uint8_t red,
                         std::uint8_t green, std::uint8_t blue, std::uint8_t alpha, std::int32_t frame_count,
                         IMovieLayer** layer);

}  // namespace mosaro
