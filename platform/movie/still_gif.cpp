// GIF pictures through giflib, over memory. Reading draws the images of the
// file on the logical screen (the background colour around the first) one
// after another, a frame each; an image's size is checked before its rows
// are read. Writing makes one image with a 256-colour table, or for several
// frames an animation that loops.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include <gif_lib.h>

#include "platform/movie/lazy_library.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/still_codecs.h"

namespace mosaro::movie {

namespace {

// The giflib functions called, the library opened by the first GIF file
// read or written (MOSARO_GIF_LIBRARY: the file name of the one built
// against).
#define MOSARO_GIF_FUNCTIONS(X) \
  X(DGifCloseFile) \
  X(DGifExtensionToGCB) \
  X(DGifGetExtension) \
  X(DGifGetExtensionNext) \
  X(DGifGetImageDesc) \
  X(DGifGetLine) \
  X(DGifGetRecordType) \
  X(DGifOpen) \
  X(EGifCloseFile) \
  X(EGifGCBToExtension) \
  X(EGifOpen) \
  X(EGifPutExtension) \
  X(EGifPutExtensionBlock) \
  X(EGifPutExtensionLeader) \
  X(EGifPutExtensionTrailer) \
  X(EGifPutImageDesc) \
  X(EGifPutLine) \
  X(EGifPutScreenDesc) \
  X(EGifSetGifVersion) \
  X(GifErrorString) \
  X(GifFreeMapObject) \
  X(GifMakeMapObject)

struct Libgif : LazyLibrary {
  MOSARO_GIF_FUNCTIONS(MOSARO_LAZY_POINTER)
  Libgif() : LazyLibrary(MOSARO_GIF_LIBRARY) { MOSARO_GIF_FUNCTIONS(MOSARO_LAZY_FIND) }
};

const Libgif& Gif() { return LoadedLibrary<Libgif>("GIF"); }


struct Input {
  std::span<const std::uint8_t> data;
  std::size_t at = 0;
};

int ReadInput(GifFileType* gif, GifByteType* buffer, int n) {
  auto* in = static_cast<Input*>(gif->UserData);
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), in->data.size() - in->at);
  if (count > 0) std::memcpy(buffer, in->data.data() + in->at, count);
  in->at += count;
  return static_cast<int>(count);
}

int WriteOutput(GifFileType* gif, const GifByteType* buffer, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), buffer, buffer + n);
  return n;
}

struct GifClose {
  void operator()(GifFileType* g) const { Gif().DGifCloseFile(g, nullptr); }
};

[[noreturn]] void Damaged(int error) {
  const char* text = Gif().GifErrorString(error);
  ThrowBadFile(std::string("the GIF file is unreadable (") + (text ? text : "unknown error") + ")");
}

bool SniffGif(std::span<const std::uint8_t> d) { return d.size() >= 6 && std::memcmp(d.data(), "GIF8", 4) == 0; }

// The logical screen the images of a GIF are drawn on: indices into the
// global colour table as long as every image uses it, else RGB from the
// first image with a table of its own on.
class Screen {
 public:
  Screen(const GifFileType* g, const DecodeLimits& limits) : limits_(limits) {
    if (g->SColorMap) global_ = Colours(g->SColorMap);
    image_ = MakeStill(g->SWidth, g->SHeight, true);
    image_.palette = global_;
    background_ = static_cast<std::uint8_t>(g->SBackGroundColor);
    std::fill(image_.pixels.begin(), image_.pixels.end(), background_);
  }

  static std::vector<Rgb> Colours(const ColorMapObject* map) {
    std::vector<Rgb> colours(static_cast<std::size_t>(std::clamp(map->ColorCount, 0, 256)));
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
    return colours;
  }

  // Draws the image whose descriptor was just read: its rows from the file,
  // its transparent index (-1: none) left undrawn.
  void Draw(GifFileType* g, int transparent) {
    const GifImageDesc& desc = g->Image;
    CheckFrameSize(desc.Width, desc.Height, 1, limits_, "GIF");
    std::vector<Rgb> local;
    if (desc.ColorMap) {
      local = Colours(desc.ColorMap);
      if (local != global_ && image_.indexed) image_ = ToRgb(image_);
    } else if (!g->SColorMap) {
      ThrowBadFile("the GIF file has no colour table");
    }
    const std::vector<Rgb>& colours = desc.ColorMap ? local : global_;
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
      if (Gif().DGifGetLine(g, line.data(), desc.Width) == GIF_ERROR) Damaged(g->Error);
      const std::int64_t row = static_cast<std::int64_t>(desc.Top) + y;
      if (row < 0 || row >= image_.height) continue;
      std::uint8_t* d = image_.Row(static_cast<std::int32_t>(row));
      for (std::int32_t x = 0; x < desc.Width; ++x) {
        const std::int64_t column = static_cast<std::int64_t>(desc.Left) + x;
        const GifPixelType index = line[static_cast<std::size_t>(x)];
        if (column < 0 || column >= image_.width || index == transparent) continue;
        if (image_.indexed) {
          d[column] = index;
        } else {
          const Rgb c = index < colours.size() ? colours[index] : Rgb{};
          std::memcpy(d + 3 * column, c.data(), 3);
        }
      }
    }
  }

  // Before the next image: the area of this one back to the background
  // colour (disposal 2) or the whole screen as it was before it (3).
  void Dispose(int disposal, const GifImageDesc& desc, const StillImage& before) {
    if (disposal == DISPOSE_PREVIOUS) {
      image_ = image_.indexed == before.indexed ? before : ToRgb(before);
      return;
    }
    if (disposal != DISPOSE_BACKGROUND) return;
    const Rgb c = background_ < global_.size() ? global_[background_] : Rgb{};
    for (std::int64_t y = std::max(0, desc.Top); y < std::min<std::int64_t>(image_.height, std::int64_t{desc.Top} + desc.Height); ++y) {
      std::uint8_t* d = image_.Row(static_cast<std::int32_t>(y));
      for (std::int64_t x = std::max(0, desc.Left); x < std::min<std::int64_t>(image_.width, std::int64_t{desc.Left} + desc.Width); ++x) {
        if (image_.indexed) {
          d[x] = background_;
        } else {
          std::memcpy(d + 3 * x, c.data(), 3);
        }
      }
    }
  }

  const StillImage& Image() const { return image_; }

 private:
  const DecodeLimits& limits_;
  std::vector<Rgb> global_;
  StillImage image_;
  std::uint8_t background_ = 0;
};

// Every image of the file, each drawn over what the ones before left on the
// screen (with their disposal and transparency); how long the frames last
// is the mean of the images' delays (a tenth of a second when none has one).
StillFrames DecodeImages(std::span<const std::uint8_t> data, const DecodeLimits& limits, bool first_only) {
  Input input{data};
  int error = 0;
  std::unique_ptr<GifFileType, GifClose> gif(Gif().DGifOpen(&input, ReadInput, &error));
  if (!gif) Damaged(error);
  GifFileType* g = gif.get();
  CheckFrameSize(g->SWidth, g->SHeight, 1, limits, "GIF");
  Screen screen(g, limits);
  StillFrames out;
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  std::uint64_t delays = 0;
  std::size_t held = 0;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (Gif().DGifGetRecordType(g, &record) == GIF_ERROR) Damaged(g->Error);
    if (record == TERMINATE_RECORD_TYPE) break;
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (Gif().DGifGetExtension(g, &code, &block) == GIF_ERROR) Damaged(g->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) Gif().DGifExtensionToGCB(4, block + 1, &control);
      while (block) {
        if (Gif().DGifGetExtensionNext(g, &block) == GIF_ERROR) Damaged(g->Error);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (Gif().DGifGetImageDesc(g) == GIF_ERROR) Damaged(g->Error);
    const GifImageDesc desc = g->Image;
    const StillImage before = control.DisposalMode == DISPOSE_PREVIOUS ? screen.Image() : StillImage{};
    screen.Draw(g, control.TransparentColor);
    out.frames.push_back(screen.Image());
    if (first_only) return out;
    held += out.frames.back().pixels.size();
    if (held > limits.total_bytes) throw MovieError(kErrorOutOfMemory, "The GIF file's frames are too large to open.");
    delays += static_cast<std::uint64_t>(std::max(control.DelayTime, 0));
    screen.Dispose(control.DisposalMode, desc, before);
    control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  }
  if (out.frames.empty()) ThrowBadFile("the GIF file holds no picture");
  // Frames drawn before the first image with a table of its own are indices: all become RGB then.
  if (!out.frames.back().indexed) {
    for (StillImage& frame : out.frames) frame = ToRgb(frame);
  }
  const std::uint64_t count = out.frames.size();
  std::uint64_t scale = delays == 0 ? 10 * count : delays, rate = 100 * count;
  const std::uint64_t common = std::gcd(scale, rate);
  scale /= common;
  rate /= common;
  while (rate > 0xFFFFFFFFu || scale > 0xFFFFFFFFu) {
    rate = std::max<std::uint64_t>(rate / 2, 1);
    scale = std::max<std::uint64_t>(scale / 2, 1);
  }
  out.scale = static_cast<std::uint32_t>(scale);
  out.rate = static_cast<std::uint32_t>(rate);
  return out;
}

StillFrames DecodeGifFrames(std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  return DecodeImages(data, limits, false);
}

// The first image alone.
StillImage DecodeGif(std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  return DecodeImages(data, limits, true).frames.front();
}

// A colour table of 256 entries made from a palette (black past its end).
class MapHolder {
 public:
  explicit MapHolder(const std::vector<Rgb>& palette) {
    GifColorType colours[256] = {};
    for (std::size_t i = 0; i < palette.size() && i < 256; ++i) colours[i] = {palette[i][0], palette[i][1], palette[i][2]};
    map_ = Gif().GifMakeMapObject(256, colours);
    if (!map_) throw MovieError(kErrorOutOfMemory, "Out of memory for a GIF colour table.");
  }
  ~MapHolder() { Gif().GifFreeMapObject(map_); }
  MapHolder(const MapHolder&) = delete;
  MapHolder& operator=(const MapHolder&) = delete;
  ColorMapObject* get() const { return map_; }

 private:
  ColorMapObject* map_ = nullptr;
};

// A GIF (version 89a) written into bytes; a failure of giflib is a MovieError.
class GifOutput {
 public:
  GifOutput() {
    int error = 0;
    gif_ = Gif().EGifOpen(&out_, WriteOutput, &error);
    if (!gif_) Fail(error);
    Gif().EGifSetGifVersion(gif_, true);
  }
  ~GifOutput() {
    if (gif_) Gif().EGifCloseFile(gif_, nullptr);
  }
  GifOutput(const GifOutput&) = delete;
  GifOutput& operator=(const GifOutput&) = delete;
  GifFileType* get() const { return gif_; }
  // A call of giflib that answered GIF_ERROR when ok is false.
  void Check(bool ok) const {
    if (!ok) Fail(gif_->Error);
  }
  void PutRows(const StillImage& image) const {
    for (std::int32_t y = 0; y < image.height; ++y) {
      Check(Gif().EGifPutLine(gif_, const_cast<std::uint8_t*>(image.Row(y)), image.width) != GIF_ERROR);
    }
  }
  Bytes Finish() {
    int error = 0;
    if (Gif().EGifCloseFile(std::exchange(gif_, nullptr), &error) == GIF_ERROR) Fail(error);
    return std::move(out_);
  }

 private:
  [[noreturn]] static void Fail(int code) {
    const char* text = Gif().GifErrorString(code);
    throw MovieError(kErrorWrite, std::string("The GIF file cannot be made: ") + (text ? text : "unknown error") + ".");
  }
  Bytes out_;
  GifFileType* gif_ = nullptr;
};

Bytes EncodeGif(const StillImage& image) {
  if (!image.indexed) throw MovieError(kErrorUnsupported, "GIF files hold pictures of 256 colours; this one has more.");
  GifOutput gif;
  const MapHolder map(image.palette);
  gif.Check(Gif().EGifPutScreenDesc(gif.get(), image.width, image.height, 8, 0, map.get()) != GIF_ERROR &&
            Gif().EGifPutImageDesc(gif.get(), 0, 0, image.width, image.height, false, nullptr) != GIF_ERROR);
  gif.PutRows(image);
  return gif.Finish();
}

// An animation: the first frame's colours as the global table (a frame of
// other colours carries its own), each frame whole with the frames'
// duration as its delay (in hundredths of a second, at least one), looping
// for ever.
Bytes EncodeGifFrames(const StillFrames& frames) {
  for (const StillImage& frame : frames.frames) {
    if (!frame.indexed) throw MovieError(kErrorUnsupported, "GIF files hold pictures of 256 colours; these frames have more.");
  }
  const StillImage& first = frames.frames.front();
  GifOutput gif;
  {
    const MapHolder map(first.palette);
    gif.Check(Gif().EGifPutScreenDesc(gif.get(), first.width, first.height, 8, 0, map.get()) != GIF_ERROR);
  }
  // The application extension that makes viewers loop: count 0, for ever.
  static const GifByteType kLoop[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType kForever[] = {1, 0, 0};
  gif.Check(Gif().EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
            Gif().EGifPutExtensionBlock(gif.get(), sizeof kLoop, kLoop) != GIF_ERROR &&
            Gif().EGifPutExtensionBlock(gif.get(), sizeof kForever, kForever) != GIF_ERROR &&
            Gif().EGifPutExtensionTrailer(gif.get()) != GIF_ERROR);
  const double seconds = static_cast<double>(frames.scale) / frames.rate;
  GraphicsControlBlock control{DISPOSE_DO_NOT, false, static_cast<int>(std::clamp(std::lround(seconds * 100), 1L, 65535L)),
                               NO_TRANSPARENT_COLOR};
  GifByteType extension[4];
  Gif().EGifGCBToExtension(&control, extension);
  for (const StillImage& frame : frames.frames) {
    if (frame.width != first.width || frame.height != first.height) throw MovieError(kErrorUnsupported, "The frames differ in size.");
    gif.Check(Gif().EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) != GIF_ERROR);
    if (frame.palette == first.palette) {
      gif.Check(Gif().EGifPutImageDesc(gif.get(), 0, 0, frame.width, frame.height, false, nullptr) != GIF_ERROR);
    } else {
      const MapHolder map(frame.palette);
      gif.Check(Gif().EGifPutImageDesc(gif.get(), 0, 0, frame.width, frame.height, false, map.get()) != GIF_ERROR);
    }
    gif.PutRows(frame);
  }
  return gif.Finish();
}

}  // namespace

const StillCodec kGifCodec{"GIF", SniffGif, DecodeGif, EncodeGif, true, DecodeGifFrames, EncodeGifFrames, false};

}  // namespace mosaro::movie
