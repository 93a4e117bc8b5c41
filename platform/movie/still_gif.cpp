// GIF pictures through giflib, over memory. Reading takes the first image of
// the file on the logical screen (the background colour around it); the
// image's size is checked before its rows are allocated. Writing makes one
// image with a 256-colour table.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <gif_lib.h>

#include "platform/movie/movie_error.h"
#include "platform/movie/still_codecs.h"

namespace mosaro::movie {

namespace {

struct Input {
  std::span<const std::uint8_t> data;
  std::size_t at = 0;
};

int ReadInput(GifFileType* gif, GifByteType* buffer, int n) {
  auto* in = static_cast<Input*>(gif->UserData);
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), in->data.size() - in->at);
  std::memcpy(buffer, in->data.data() + in->at, count);
  in->at += count;
  return static_cast<int>(count);
}

int WriteOutput(GifFileType* gif, const GifByteType* buffer, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), buffer, buffer + n);
  return n;
}

struct GifClose {
  void operator()(GifFileType* g) const { DGifCloseFile(g, nullptr); }
};

[[noreturn]] void Damaged(int error) {
  const char* text = GifErrorString(error);
  ThrowBadFile(std::string("the GIF file is unreadable (") + (text ? text : "unknown error") + ")");
}

bool SniffGif(std::span<const std::uint8_t> d) { return d.size() >= 6 && std::memcmp(d.data(), "GIF8", 4) == 0; }

StillImage DecodeGif(std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  Input input{data};
  int error = 0;
  std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(&input, ReadInput, &error));
  if (!gif) Damaged(error);
  GifFileType* g = gif.get();
  CheckFrameSize(g->SWidth, g->SHeight, 1, limits, "GIF");
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(g, &record) == GIF_ERROR) Damaged(g->Error);
    if (record == TERMINATE_RECORD_TYPE) ThrowBadFile("the GIF file holds no picture");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(g, &code, &block) == GIF_ERROR) Damaged(g->Error);
      while (block) {
        if (DGifGetExtensionNext(g, &block) == GIF_ERROR) Damaged(g->Error);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(g) == GIF_ERROR) Damaged(g->Error);
    const GifImageDesc& desc = g->Image;
    CheckFrameSize(desc.Width, desc.Height, 1, limits, "GIF");
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : g->SColorMap;
    if (!map) ThrowBadFile("the GIF file has no colour table");
    StillImage image = MakeStill(g->SWidth, g->SHeight, true);
    image.palette.resize(static_cast<std::size_t>(std::min(map->ColorCount, 256)));
    for (std::size_t i = 0; i < image.palette.size(); ++i) {
      image.palette[i] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
    }
    std::fill(image.pixels.begin(), image.pixels.end(), static_cast<std::uint8_t>(g->SBackGroundColor));
    // Rows in the order they are stored: four passes when interlaced.
    std::vector<std::int32_t> order;
    if (desc.Interlace) {
      for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (std::int32_t y = start; y < desc.Height; y += step) order.push_back(y);
      }
    } else {
      for (std::int32_t y = 0; y < desc.Height; ++y) order.push_back(y);
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    for (std::int32_t y : order) {
      if (DGifGetLine(g, line.data(), desc.Width) == GIF_ERROR) Damaged(g->Error);
      const std::int64_t row = static_cast<std::int64_t>(desc.Top) + y;
      if (row < 0 || row >= image.height) continue;
      for (std::int32_t x = 0; x < desc.Width; ++x) {
        const std::int64_t column = static_cast<std::int64_t>(desc.Left) + x;
        if (column >= 0 && column < image.width) image.Row(static_cast<std::int32_t>(row))[column] = line[static_cast<std::size_t>(x)];
      }
    }
    return image;
  }
}

Bytes EncodeGif(const StillImage& image) {
  if (!image.indexed) throw MovieError(kErrorUnsupported, "GIF files hold pictures of 256 colours; this one has more.");
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteOutput, &error);
  auto fail = [&](int code) {
    const char* text = GifErrorString(code);
    throw MovieError(kErrorWrite, std::string("The GIF file cannot be made: ") + (text ? text : "unknown error") + ".");
  };
  if (!gif) fail(error);
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> closer(gif, [](GifFileType* g) { EGifCloseFile(g, nullptr); });
  GifColorType colours[256] = {};
  for (std::size_t i = 0; i < image.palette.size() && i < 256; ++i) {
    colours[i] = {image.palette[i][0], image.palette[i][1], image.palette[i][2]};
  }
  ColorMapObject* map = GifMakeMapObject(256, colours);
  if (!map) fail(E_GIF_ERR_NOT_ENOUGH_MEM);
  EGifSetGifVersion(gif, true);
  const bool ok = EGifPutScreenDesc(gif, image.width, image.height, 8, 0, map) != GIF_ERROR &&
                  EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr) != GIF_ERROR;
  GifFreeMapObject(map);
  if (!ok) fail(gif->Error);
  for (std::int32_t y = 0; y < image.height; ++y) {
    if (EGifPutLine(gif, const_cast<std::uint8_t*>(image.Row(y)), image.width) == GIF_ERROR) fail(gif->Error);
  }
  closer.release();
  if (EGifCloseFile(gif, &error) == GIF_ERROR) fail(error);
  return out;
}

}  // namespace

const StillCodec kGifCodec{"GIF", SniffGif, DecodeGif, EncodeGif, true, nullptr, nullptr, false};

}  // namespace mosaro::movie
