#pragma once
// A library that only some files need (libtiff, giflib), opened by the first
// such file rather than linked to the program: linked, it and the libraries
// it brings would be loaded at every start and hold their pages while no
// such file is read or written. A codec derives its table from
// LazyLibrary, with a member of each function it calls typed as the
// library's header declares it:
//
//   struct Libfoo : LazyLibrary {
//     MOSARO_FOO_FUNCTIONS(MOSARO_LAZY_POINTER)
//     Libfoo() : LazyLibrary("libfoo.so.1") { MOSARO_FOO_FUNCTIONS(MOSARO_LAZY_FIND) }
//   };
//
// and reaches it through LoadedLibrary<Libfoo>("FOO").

#include <string>
#include <string_view>

namespace mosaro::movie {

class LazyLibrary {
 public:
  // Opens the library `file` for the life of the process.
  explicit LazyLibrary(const char* file);
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // Finds the function `name` into `address` (typed as declared); when the
  // library is missing or lacks it, `address` stays null and the library
  // is missing.
  template <typename F>
  void Find(const char* name, F& address) {
    address = reinterpret_cast<F>(Address(name));
  }

  // Throws MovieError (kErrorUnsupported), saying that pictures of
  // `format` cannot be read or written and why, when the library or one of
  // its functions could not be had.
  void Require(const char* format) const;

  // Why the library cannot be used; empty when it can.
  const std::string& Missing() const { return missing_; }

  // Whether this process has opened a library through here whose file name
  // starts with `prefix` ("libtiff.so").
  static bool Opened(std::string_view prefix);

 private:
  void* Address(const char* name);

  std::string file_;
  void* handle_ = nullptr;
  std::string missing_;
};

// The table T, made (its library opened) by the first call from any
// thread; throws as Require does when the library cannot be used.
template <typename T>
const T& LoadedLibrary(const char* format) {
  static const T library;
  library.Require(format);
  return library;
}

}  // namespace mosaro::movie

#define MOSARO_LAZY_POINTER(name) decltype(&::name) name = nullptr;
#define MOSARO_LAZY_FIND(name) Find(#name, name);
