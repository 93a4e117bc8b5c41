/*
 * Wraps one library surface for its whole lifetime and reaches its pixels a tile at a time, each
 * access bracketed by a request's start and end.
 */
#pragma once
// A libmypaint fixed tiled surface cleared to transparent (it starts white
// and opaque), for the benchmarks that paint on it, and its pixels read back.
extern "C" {
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>
#include <mypaint-tiled-surface.h>
}

#include <array>
#include <cstdint>
#include <cstring>

namespace mosaro::bench {

class MyPaintCanvas {
 public:
  MyPaintCanvas(std::int32_t w, std::int32_t h) : surface_(mypaint_fixed_tiled_surface_new(w, h)) {
    // Tiles that only partly overlap the surface are cleared too: with 64-pixel tiles a height of
    // 1080 takes 17 rows.
    for (std::int32_t ty = 0; ty * MYPAINT_TILE_SIZE < h; ++ty)
      for (std::int32_t tx = 0; tx * MYPAINT_TILE_SIZE < w; ++tx) {
        MyPaintTileRequest request;
        mypaint_tile_request_init(&request, 0, tx, ty, FALSE);
        mypaint_tiled_surface_tile_request_start(Tiled(), &request);
        std::memset(request.buffer, 0, sizeof(std::uint16_t) * 4 * MYPAINT_TILE_SIZE * MYPAINT_TILE_SIZE);
        mypaint_tiled_surface_tile_request_end(Tiled(), &request);
      }
  }
  ~MyPaintCanvas() { mypaint_surface_unref(Surface()); }
  // A copy would release the same surface a second time in its destructor.
  MyPaintCanvas(const MyPaintCanvas&) = delete;
  MyPaintCanvas& operator=(const MyPaintCanvas&) = delete;

  MyPaintSurface* Surface() const { return mypaint_fixed_tiled_surface_interface(surface_); }
  // Premultiplied red, green, blue and alpha of a pixel, 0..1.
  std::array<double, 4> Pixel(std::int32_t x, std::int32_t y) const {
    MyPaintTileRequest request;
    // Read-only request; x and y must lie inside the surface.
    mypaint_tile_request_init(&request, 0, x / MYPAINT_TILE_SIZE, y / MYPAINT_TILE_SIZE, TRUE);
    mypaint_tiled_surface_tile_request_start(Tiled(), &request);
    // With 64-pixel tiles, pixel (70, 130) is in tile (1, 2) at offset 4 * (2 * 64 + 6) = 536.
    const std::uint16_t* p =
        request.buffer + 4 * ((y % MYPAINT_TILE_SIZE) * MYPAINT_TILE_SIZE + (x % MYPAINT_TILE_SIZE));
    // Channels are fixed point with 32768 as 1.0, so 16384 reads as 0.5.
    constexpr double kOne = 1 << 15;
    const std::array<double, 4> v{p[0] / kOne, p[1] / kOne, p[2] / kOne, p[3] / kOne};
    mypaint_tiled_surface_tile_request_end(Tiled(), &request);
    return v;
  }

 private:
  // The cast relies on the tiled surface being the fixed surface's first member.
  MyPaintTiledSurface* Tiled() const { return reinterpret_cast<MyPaintTiledSurface*>(surface_); }

  MyPaintFixedTiledSurface* surface_;
};

}  // namespace mosaro::bench
