// Names that are no regular file (a FIFO, a device, a folder) are refused
// when opened as movies, without waiting for a writer that never comes; a
// write that the file system refuses names the file.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <stdexcept>

#include <string>

#include "platform/movie/avi_writer.h"
#include "platform/movie/file_handlers.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/movie_probe.h"
#include "platform/movie/sample_source.h"
#include "platform/movie/tests/movie_file_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_files.h"

namespace mosaro::movie {
namespace {

TEST(SpecialFiles, WhatIsNoRegularFileIsRefusedAtOnce) {
  mosaro::test::TempDir dir;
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

// A file system that takes no more bytes (here: the file size limit, as a
// full disk does) fails the save with a message that names the file.
TEST(SpecialFiles, AMovieWriteThatFailsNamesItsFile) {
  mosaro::test::TempDir dir;
  const std::string path = dir / "full.avi";
  const auto store = test::StoreOf({test::Noise(64, 64, false, 1), test::Noise(64, 64, false, 2)});
  const int streams[] = {0};
  const pid_t child = mosaro::test::ForkChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      WriteAviFile(*store, streams, path);
    } catch (const MovieError& error) {
      const std::string text = error.what();
      if (text.find(path) != std::string::npos && text.find("File too large") != std::string::npos) return;
      throw std::runtime_error(text);
    }
    throw std::runtime_error("written");
  });
  EXPECT_TRUE(mosaro::test::WaitForChild(child));
}

}  // namespace
}  // namespace mosaro::movie
