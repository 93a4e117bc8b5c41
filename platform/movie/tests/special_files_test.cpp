// Names that are no regular file (a FIFO, a device, a folder) are refused
// when opened as movies, without waiting for a writer that never comes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/movie/file_handlers.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/movie_probe.h"
#include "platform/movie/sample_source.h"
#include "tests/support/temp_files.h"

namespace mosaro::movie {
namespace {

TEST(SpecialFiles, WhatIsNoRegularFileIsRefusedAtOnce) {
  test::TempDir dir;
  const std::string fifo_avi = dir / "pipe.avi", fifo_bmp = dir / "pipe.bmp";
  ASSERT_EQ(::mkfifo(fifo_avi.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(fifo_bmp.c_str(), 0600), 0);
  for (const std::string& path : {fifo_avi, fifo_bmp, std::string("/dev/zero"), dir.Path().string()}) {
    SCOPED_TRACE(path);
    try {
      ReadMovieFile(path);
      ADD_FAILURE() << "opened";
    } catch (const MovieError& error) {
      EXPECT_EQ(error.Code(), kErrorOpen);
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
    EXPECT_THROW(FileSource{path}, MovieError);
    EXPECT_FALSE(ProbeMovieFile(path).has_value());
  }
}

}  // namespace
}  // namespace mosaro::movie
