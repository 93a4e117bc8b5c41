#include "platform/movie/ffmpeg_library.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/version.h>
#include <libswresample/swresample.h>
#include <libswresample/version_major.h>
#include <libswscale/swscale.h>
#include <libswscale/version_major.h>
}

namespace mosaro::movie {
namespace {

constexpr std::size_t kCount = static_cast<std::size_t>(FfmpegFunction::kCount);

// The libraries by the names the ones built against carry (FFmpeg's names
// change with the major version), each after those it needs.
constexpr std::array<const char*, 5> kLibraries{
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

constexpr std::array<const char*, kCount> kNames{
#define MOSARO_FFMPEG_NAME(name) #name,
    MOSARO_FFMPEG_FUNCTIONS(MOSARO_FFMPEG_NAME)
#undef MOSARO_FFMPEG_NAME
};

// What a function gives when FFmpeg is missing: what it gives on a failure.
template <typename F>
struct StandIn;
template <typename R, typename... A>
struct StandIn<R (*)(A...)> {
  static R Call(A...) {
    if constexpr (std::is_void_v<R>) {
      return;
    } else if constexpr (std::is_integral_v<R> && std::is_signed_v<R>) {
      return static_cast<R>(AVERROR(ENOSYS));
    } else {
      return R{};
    }
  }
};

int MissingErrorText(int, char* text, std::size_t size) {
  std::snprintf(text, size, "FFmpeg's libraries cannot be opened");
  return 0;
}

struct Libraries {
  std::array<void*, kCount> addresses{};
};

std::atomic<bool> g_opened{false};

// Some of FFmpeg's declarations carry attributes (malloc, warn_unused_result)
// that a template argument drops; the stand-ins need none of them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
Libraries StandIns() {
  Libraries libraries;
#define MOSARO_FFMPEG_STAND_IN(name)                                        \
  libraries.addresses[static_cast<std::size_t>(FfmpegFunction::name)] = \
      reinterpret_cast<void*>(&StandIn<decltype(&::name)>::Call);
  MOSARO_FFMPEG_FUNCTIONS(MOSARO_FFMPEG_STAND_IN)
#undef MOSARO_FFMPEG_STAND_IN
  libraries.addresses[static_cast<std::size_t>(FfmpegFunction::av_strerror)] =
      reinterpret_cast<void*>(&MissingErrorText);
  return libraries;
}
#pragma GCC diagnostic pop

// Opens the libraries for the life of the process and finds every function;
// the stand-ins when one cannot be had (said once on the terminal).
Libraries Open() {
  std::array<void*, kLibraries.size()> handles{};
  for (std::size_t i = 0; i < kLibraries.size(); ++i) {
    handles[i] = ::dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) {
      const char* why = ::dlerror();
      std::fprintf(stderr, "mosaro: %s; movies through FFmpeg cannot be read or written\n", why ? why : kLibraries[i]);
      return StandIns();
    }
  }
  Libraries libraries;
  for (std::size_t f = 0; f < kCount; ++f) {
    for (auto handle = handles.rbegin(); handle != handles.rend() && !libraries.addresses[f]; ++handle) {
      libraries.addresses[f] = ::dlsym(*handle, kNames[f]);
    }
    if (!libraries.addresses[f]) {
      std::fprintf(stderr, "mosaro: FFmpeg's libraries lack %s; movies through FFmpeg cannot be read or written\n",
                   kNames[f]);
      return StandIns();
    }
  }
  g_opened.store(true, std::memory_order_release);
  return libraries;
}

const Libraries& Get() {
  static const Libraries libraries = Open();
  return libraries;
}

}  // namespace

void* FfmpegAddress(FfmpegFunction function) { return Get().addresses[static_cast<std::size_t>(function)]; }

bool FfmpegOpened() { return g_opened.load(std::memory_order_acquire); }

}  // namespace mosaro::movie
