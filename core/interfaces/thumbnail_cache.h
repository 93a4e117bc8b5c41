#pragma once
// The application's thumbnail cache: one client per thumbnail size, each
// drawing frames through a render callback of its owner, keeping what it drew
// in memory and on disk, and moving or dropping thumbnails as frames of the
// movie change, appear or disappear. Times are seconds.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/interfaces/unknown.h"

namespace mosaro {

class DrawTarget;

// A thumbnail's pixels: width x height, premultiplied red, green, blue and
// alpha bytes, rows top-down with no padding.
struct ThumbnailImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// Draws the frame at the time into the target, which takes pixels scaled into
// (0, 0, thumbnail width, thumbnail height). Answers non-zero when it drew.
using ThumbnailRenderer = std::function<std::int32_t(DrawTarget& target, double time)>;

class IThumbnailClient : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("c2b8e5d4-71a6-4f0e-9d3c-5a8f16e2b047");

  virtual std::int32_t GetWidth() = 0;
  virtual std::int32_t GetHeight() = 0;
  // The thumbnail of the frame at t0, standing for t0..t1 of the movie that
  // `movie` names (the caller's stamp: thumbnails kept under another stamp are
  // not used). Taken from memory, else from the disk cache, else rendered and
  // kept in both. Answers the thumbnail's id in the cache, 0 when rendering
  // failed.
  virtual std::uint32_t Fetch(std::uint32_t movie, double t0, double t1) = 0;
  // The thumbnails of from..to are stale: forgotten, in memory and on disk.
  virtual void Drop(double from, double to) = 0;
  // The frames from..last were cut: their thumbnails go, later ones move
  // earlier by length.
  virtual void Remove(double from, double last, double length) = 0;
  // length seconds of frames were inserted at `at`: thumbnails at or after it
  // move later by length.
  virtual void Insert(double at, double length) = 0;

 protected:
  ~IThumbnailClient() = default;
};

class IThumbnailCache : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("8e4f0b63-2d9a-4c17-a5e8-3b7d96c0f152");

  // A client for thumbnails of that size (one reference), or null for a size
  // that is not positive.
  virtual IThumbnailClient* CreateClient(std::int32_t width, std::int32_t height, ThumbnailRenderer render) = 0;
  // The pixels of a fetched thumbnail, or null once it was dropped or moved
  // (owned by the cache, valid until its client changes it).
  virtual const ThumbnailImage* GetImage(std::uint32_t id) = 0;
  // What the cache holds: the bytes of thumbnails in memory, and of its files
  // on disk (-1 when its folder cannot be read).
  virtual std::uint32_t GetMemoryUse() = 0;
  virtual std::int32_t GetFileUse() = 0;

 protected:
  ~IThumbnailCache() = default;
};

}  // namespace mosaro
