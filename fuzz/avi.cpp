// AVI reader: any bytes are read or refused with a MovieError, strictly and as
// a file that may be cut short; a movie that reads must write and read back
// to the same streams and samples.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/movie/avi_reader.h"
#include "platform/movie/avi_writer.h"
#include "platform/movie/movie_error.h"

namespace {

using mosaro::movie::MovieStore;

void Check(const MovieStore& store) {
  std::vector<int> all;
  for (int i = 0; i < store.StreamCount(); ++i) all.push_back(i);
  MovieStore again = mosaro::movie::ReadAvi(std::make_shared<const mosaro::movie::Bytes>(
      mosaro::movie::WriteAviBytes(store, all)));
  if (again.StreamCount() != store.StreamCount()) std::abort();
  for (int i = 0; i < store.StreamCount(); ++i) {
    if (again.SampleCount(i) != store.SampleCount(i)) std::abort();
    for (std::uint32_t p = 0; p < store.SampleCount(i); ++p) {
      auto a = again.Sample(i, p), b = store.Sample(i, p);
      if (a.size() != b.size() || !std::equal(a.begin(), a.end(), b.begin())) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::make_shared<const mosaro::movie::Bytes>(data, data + size);
  try {
    Check(mosaro::movie::ReadAvi(bytes));
  } catch (const mosaro::movie::MovieError&) {
  }
  // Read as a file cut short may be: what it holds must write and read back.
  try {
    mosaro::movie::AviCut cut;
    Check(mosaro::movie::ReadAvi(bytes, &cut));
    if (cut.frames_read > cut.frames_claimed) std::abort();
  } catch (const mosaro::movie::MovieError&) {
  }
  return 0;
}
