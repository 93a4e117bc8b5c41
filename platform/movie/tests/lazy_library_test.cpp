// A library opened at first use: its functions are found typed as declared
// and work; a missing library or a missing function makes the codec's calls
// fail with a message naming the format and what is missing, never a null
// call.

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "platform/movie/lazy_library.h"
#include "platform/movie/movie_error.h"

namespace mosaro::movie {
namespace {

struct Libz : LazyLibrary {
  MOSARO_LAZY_POINTER(zlibVersion)
  MOSARO_LAZY_POINTER(crc32)
  Libz(const char* file, const char* first) : LazyLibrary(file) {
    Find(first, zlibVersion);
    MOSARO_LAZY_FIND(crc32)
  }
};

TEST(LazyLibrary, FindsTheFunctionsOrSaysWhatIsMissing) {
  struct Case {
    const char* file;
    const char* first;  // the name looked up for zlibVersion
    const char* missing;  // in the message; null: usable
  };
  for (const Case& c : {Case{"libz.so.1", "zlibVersion", nullptr},
                        Case{"libz.so.1", "mosaro_no_such_function", "libz.so.1 lacks mosaro_no_such_function"},
                        Case{"libmosaro-absent.so.9", "zlibVersion", "libmosaro-absent.so.9"}}) {
    SCOPED_TRACE(std::string(c.file) + " " + c.first);
    const Libz library(c.file, c.first);
    if (!c.missing) {
      EXPECT_EQ(library.Missing(), "");
      EXPECT_NO_THROW(library.Require("TIFF"));
      ASSERT_NE(library.zlibVersion, nullptr);
      EXPECT_EQ(library.zlibVersion()[0], ZLIB_VERSION[0]);
      ASSERT_NE(library.crc32, nullptr);
      EXPECT_EQ(library.crc32(0, reinterpret_cast<const Bytef*>("abc"), 3), 0x352441c2u);
      EXPECT_TRUE(LazyLibrary::Opened("libz.so"));
      continue;
    }
    EXPECT_NE(library.Missing().find(c.missing), std::string::npos) << library.Missing();
    EXPECT_FALSE(LazyLibrary::Opened("libmosaro-absent"));
    // Once missing, later functions are not looked up.
    EXPECT_EQ(library.crc32, nullptr);
    try {
      library.Require("GIF");
      ADD_FAILURE() << "no error";
    } catch (const MovieError& error) {
      EXPECT_EQ(error.Code(), kErrorUnsupported);
      const std::string text = error.what();
      EXPECT_EQ(text.rfind("GIF pictures cannot be read or written: ", 0), 0u) << text;
      EXPECT_NE(text.find(c.missing), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace mosaro::movie
