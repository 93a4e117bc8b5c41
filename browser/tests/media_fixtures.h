/*
 * Builds movies and pictures in memory and writes them out through the program's own writers, so
 * that tests can predict the pixels they will read back. The AVI and FLC writers share one movie
 * builder and differ in pixel depth; the BMP writer fills a bitmap directly. Each format ends as a
 * byte vector that is written to disk in one go.
 */
#pragma once
// Small movie and picture files for the browser's tests: an AVI and a FLC of
// plain colour frames and a BMP, each of a chosen size.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/com_ptr.h"
#include "platform/dib/dib.h"
#include "platform/movie/avi_writer.h"
#include "platform/movie/dib_format.h"
#include "platform/movie/flic.h"
#include "platform/movie/movie_store.h"
#include "platform/movie/store_stream.h"

namespace mosaro::test {

// Binary mode keeps the bytes as they are, with no newline translation. An existing file is
// replaced.
inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Frames of `bits` (24 or 8) bits; frame i is filled with the value 40 + i.
inline movie::MovieStore ColourMovie(int width, int height, int frames, std::uint16_t bits) {
  movie::MovieStore store;
  AviStreamInfo info;
  info.type = kStreamTypeVideo;
  info.handler = kHandlerDib;
  info.rate = 15;
  info.scale = 1;
  info.frame = {0, 0, width, height};
  // The stream has to exist before frames can be inserted into it as stream 0. Rate 15 over scale
  // 1 is 15 frames a second.
  store.AddStream(info, movie::MakeDibFormat(width, height, bits));
  std::vector<movie::Piece> pieces;
  for (int i = 0; i < frames; ++i) {
    // At 24 bits the one value fills blue, green and red, so frame 0 is the grey 0x282828. At 8
    // bits it is a palette index. The cast wraps past 255: frame 216 gets 0.
    auto data = std::make_shared<movie::Bytes>(movie::DibImageSize(width, height, bits),
                                               static_cast<std::uint8_t>(40 + i));
    pieces.push_back(movie::WholePiece(std::move(data)));
  }
  store.Insert(0, 0, pieces);
  return store;
}

inline void WriteAviFixture(const std::filesystem::path& path, int width, int height, int frames) {
  const movie::MovieStore store = ColourMovie(width, height, frames, 24);
  const int streams[] = {0};
  WriteBytes(path, movie::WriteAviBytes(store, streams));
}

inline void WriteFlcFixture(const std::filesystem::path& path, int width, int height, int frames) {
  // FLC frames are palette-based, hence 8 bits. The stream is found by its id, not by its index.
  auto store = std::make_shared<movie::MovieStore>(ColourMovie(width, height, frames, 8));
  ComPtr<IAVIStream> stream(movie::CreateStoreStream(store, store->Stream(0).id));
  WriteBytes(path, movie::WriteFlic(stream.get(), false));
}

inline void WriteBmpFixture(const std::filesystem::path& path, int width, int height) {
  Dib dib = MakeDib(width, height, 24);
  // Mid-grey in each channel, with row padding filled too. The bytes are a BMP whatever extension
  // the path has.
  for (auto& b : dib.bits) b = 0x80;
  WriteBytes(path, WriteBmpFile(dib));
}

}  // namespace mosaro::test
