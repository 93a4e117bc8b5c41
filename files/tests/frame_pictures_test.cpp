#include "files/frame_pictures.h"

#include <gtest/gtest.h>

#include <array>

#include <cstring>
#include <string>
#include <vector>

#include "core/com_object.h"
#include "platform/imaging/filters.h"
#include "files/tests/movie_test_support.h"
#include "platform/movie/frame_memory.h"
#include "platform/picture/picture.h"

namespace mosaro {
namespace {

// The bottom-up frame bits a picture should give, built pixel by pixel:
// picture row y at stored row height - 1 - y, rows from `unreadable` on and
// everything outside the picture 0.
std::vector<std::uint8_t> ExpectedBits(IPict* picture, std::uint16_t bit_count, std::int32_t width,
                                       std::int32_t height, std::int32_t unreadable) {
  const std::size_t row_bytes = movie::DibStride(width, bit_count);
  std::vector<std::uint8_t> bits(row_bytes * static_cast<std::size_t>(height), 0);
  const std::vector<std::uint8_t> pixels = test::PictureBytes(picture);
  const std::int32_t bytes = picture->GetBytesPerPixel();
  for (std::int32_t y = 0; y < std::min({height, picture->GetHeight(), unreadable}); ++y) {
    for (std::int32_t x = 0; x < std::min(width, picture->GetWidth()); ++x) {
      const std::uint8_t* s = &pixels[(static_cast<std::size_t>(y) * picture->GetWidth() + x) * bytes];
      std::uint8_t* d = &bits[static_cast<std::size_t>(height - 1 - y) * row_bytes];
      if (bit_count == 24) {
        for (int c = 0; c < 3; ++c) d[3 * x + c] = bytes == 4 ? s[2 - c] : s[0];
      } else {
        d[x] = bytes == 4 ? s[3] : s[0];
      }
    }
  }
  return bits;
}

std::vector<std::uint8_t> PieceBytes(const movie::Piece& piece) {
  return {piece.data.get(), piece.data.get() + piece.size};
}

// A picture all 0 but for rows [top, bottom) of columns [left, right),
// which hold the pattern's bytes (none of them 0).
ComPtr<IPict> BandPicture(const Guid& kind, std::int32_t width, std::int32_t height, std::int32_t top,
                          std::int32_t bottom, std::int32_t left, std::int32_t right, int seed) {
  ComPtr<IPict> picture;
  CreatePicture(kind, width, height, picture.Out());
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kind, kPictAccessWrite, access.Out());
  for (std::int32_t y = top; y < bottom; ++y) {
    for (std::int32_t x = left; x < right; ++x) {
      std::uint8_t pixel[4];
      for (int c = 0; c < 4; ++c) pixel[c] = test::PatternByte(x, y, seed, c) | 1;
      access->WritePixel(pixel, x, y);
    }
  }
  return picture;
}

// Frames written over buffers that held other bytes: every byte of the frame
// is written, rows padded and parts the picture leaves out cleared.
class FramePieces : public ::testing::Test {
 protected:
  void SetUp() override {
    movie::SetFrameMemoryKept(0);
    movie::SetFrameMemoryKept(movie::kDefaultFrameMemoryKept);
  }
  void TearDown() override {
    movie::SetFrameMemoryKept(0);
    movie::SetFrameMemoryKept(start_);
  }
  // Lets go a buffer of the frame's size full of 0xAB, so that the frame is
  // written into memory that held other bytes.
  static const std::uint8_t* Soil(std::size_t size) {
    auto soiled = movie::NewFrameBytes(size);
    std::memset(soiled.get(), 0xAB, size);
    return soiled.get();
  }
  // What the memory a frame is written into held before.
  enum class Before { kNothing, kOtherBytes, kFullFrame, kBand };
  static const char* Name(Before before) {
    switch (before) {
      case Before::kNothing: return "new memory";
      case Before::kOtherBytes: return "memory that held other bytes";
      case Before::kFullFrame: return "memory of a full frame";
      case Before::kBand: return "memory of a band";
    }
    return "";
  }
  // Leaves the memory the next frame of this shape is written into as
  // `before` says; the buffer it will be, when kept.
  static const std::uint8_t* Prepare(Before before, std::uint16_t bit_count, std::int32_t width, std::int32_t height) {
    const std::size_t size = movie::DibImageSize(width, height, bit_count);
    // None kept: the next buffer is new.
    const std::size_t budget = movie::FrameMemoryKeptBudget();
    movie::SetFrameMemoryKept(0);
    movie::SetFrameMemoryKept(budget);
    if (before == Before::kNothing) return nullptr;
    if (before == Before::kOtherBytes) return Soil(size);
    ComPtr<IPict> picture = before == Before::kFullFrame
                                ? test::PatternPicture(kPictKindColor, width, height, 11)
                                : BandPicture(kPictKindMatte, width, height, height / 3, height / 3 + 7, 5, width - 9, 12);
    return FramePieceFromPicture(picture, bit_count, width, height).data.get();
  }
  const std::size_t start_ = movie::FrameMemoryKeptBudget();
};

TEST_F(FramePieces, ColourAndAlphaFramesOfPicturesOfEverySize) {
  struct Case {
    Guid kind;
    std::uint16_t bit_count;
    std::int32_t picture_width, picture_height, width, height;
  } cases[] = {
      {kPictKindColor, 24, 641, 120, 641, 120},  // rows padded to four bytes
      {kPictKindColor, 8, 643, 120, 643, 120},
      {kPictKindColor, 24, 300, 90, 320, 120},  // narrower and shorter than the frame
      {kPictKindColor, 24, 400, 150, 320, 120},  // larger: cut at the frame
      {kPictKindMatte, 24, 330, 110, 330, 110},  // a one-byte picture as grey
      {kPictKindMatte, 8, 290, 250, 300, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bit_count) + " bits, picture " + std::to_string(c.picture_width) + "x" +
                 std::to_string(c.picture_height) + " into " + std::to_string(c.width) + "x" + std::to_string(c.height));
    ComPtr<IPict> picture = test::PatternPicture(c.kind, c.picture_width, c.picture_height, 3);
    const std::size_t size = movie::DibImageSize(c.width, c.height, c.bit_count);
    Soil(size);
    const movie::Piece piece = FramePieceFromPicture(picture, c.bit_count, c.width, c.height);
    ASSERT_EQ(piece.size, size);
    EXPECT_EQ(PieceBytes(piece), ExpectedBits(picture, c.bit_count, c.width, c.height, c.height));
  }
}

// A grey frame (selection, mask, alpha) is written into a buffer another
// frame let go: whatever that frame was and whatever it said it wrote, the
// new frame reads back exactly, 0 outside what it holds, padding included.
TEST_F(FramePieces, GreyFramesOverMemoryThatHeldOtherFrames) {
  constexpr std::int32_t kWidth = 643, kHeight = 200;  // rows padded by one byte
  struct Case {
    const char* name;
    ComPtr<IPict> picture;
  } cases[] = {
      {"empty", BandPicture(kPictKindMatte, kWidth, kHeight, 0, 0, 0, 0, 1)},
      {"one row", BandPicture(kPictKindMatte, kWidth, kHeight, 150, 151, 100, 101, 2)},
      {"a small band", BandPicture(kPictKindMatte, kWidth, kHeight, 20, 35, 300, 340, 3)},
      {"the top and bottom rows", BandPicture(kPictKindMatte, kWidth, kHeight, 0, kHeight, 0, kWidth, 4)},
      {"full", test::PatternPicture(kPictKindMatte, kWidth, kHeight, 5)},
      {"a colour band as alpha", BandPicture(kPictKindColor, kWidth, kHeight, 60, 140, 0, kWidth, 6)},
      {"narrower and shorter", BandPicture(kPictKindMatte, kWidth - 40, kHeight - 30, 90, kHeight - 30, 0, 50, 7)},
  };
  for (Before before : {Before::kNothing, Before::kOtherBytes, Before::kFullFrame, Before::kBand}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " over " + Name(before));
      const std::uint8_t* reused = Prepare(before, 8, kWidth, kHeight);
      const movie::Piece piece = FramePieceFromPicture(c.picture, 8, kWidth, kHeight);
      if (reused) {
        EXPECT_EQ(piece.data.get(), reused) << "the kept buffer is not reused";
      }
      EXPECT_EQ(PieceBytes(piece), ExpectedBits(c.picture, 8, kWidth, kHeight, kHeight));
    }
  }
}

// Grey frames written one after another, each into the buffer the one
// before let go: a small frame after a large one is 0 outside it, and a
// large one after a small one whole.
TEST_F(FramePieces, EachGreyFrameOverTheOneBefore) {
  constexpr std::int32_t kWidth = 320, kHeight = 240;
  ComPtr<IPict> frames[] = {
      test::PatternPicture(kPictKindMatte, kWidth, kHeight, 1),
      BandPicture(kPictKindMatte, kWidth, kHeight, 100, 110, 10, 20, 2),
      BandPicture(kPictKindMatte, kWidth, kHeight, 0, 0, 0, 0, 3),
      BandPicture(kPictKindMatte, kWidth, kHeight, 5, 12, 0, kWidth, 4),
      BandPicture(kPictKindMatte, kWidth, kHeight, 200, 240, 300, 320, 5),
      test::PatternPicture(kPictKindColor, kWidth, kHeight, 6),
      BandPicture(kPictKindMatte, kWidth, kHeight, 120, 121, 0, 1, 7),
  };
  const std::uint8_t* buffer = nullptr;
  for (std::size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const movie::Piece piece = FramePieceFromPicture(frames[i], 8, kWidth, kHeight);
    if (buffer) {
      EXPECT_EQ(piece.data.get(), buffer);
    }
    buffer = piece.data.get();
    EXPECT_EQ(PieceBytes(piece), ExpectedBits(frames[i], 8, kWidth, kHeight, kHeight));
  }
}

// A frame's buffer still held (by an undo step's pieces, the frame cache, a
// picture read from it) is never written by the next frame.
TEST_F(FramePieces, ABufferStillHeldIsNotWritten) {
  constexpr std::int32_t kWidth = 320, kHeight = 240;
  const movie::Piece held = FramePieceFromPicture(BandPicture(kPictKindMatte, kWidth, kHeight, 10, 50, 0, kWidth, 1),
                                                  8, kWidth, kHeight);
  const std::vector<std::uint8_t> before = PieceBytes(held);
  const movie::SharedData shared = held.data;
  for (int seed = 2; seed < 5; ++seed) {
    ComPtr<IPict> next = BandPicture(kPictKindMatte, kWidth, kHeight, 30, 90, 0, kWidth, seed);
    const movie::Piece piece = FramePieceFromPicture(next, 8, kWidth, kHeight);
    EXPECT_NE(piece.data.get(), held.data.get());
    EXPECT_EQ(PieceBytes(piece), ExpectedBits(next, 8, kWidth, kHeight, kHeight));
  }
  EXPECT_EQ(PieceBytes(held), before);
}

// A picture whose rows give no run pointer and whose row `from` cannot be
// read at all.
class FailingAccess final : public CComObject<IPictAccess> {
 public:
  FailingAccess(ComPtr<IPictAccess> inner, std::int32_t from) : inner_(std::move(inner)), from_(from) {}
  IPict* GetPicture() override { return inner_->GetPicture(); }
  Guid GetKind() override { return inner_->GetKind(); }
  HRESULT ReadRun(std::uint8_t* buffer, std::int32_t x, std::int32_t y, std::int32_t count) override {
    return y == from_ ? E_FAIL : inner_->ReadRun(buffer, x, y, count);
  }
  const std::uint8_t* GetPixelPointer(std::int32_t, std::int32_t) override { return nullptr; }
  const std::uint8_t* GetRunPointer(std::int32_t, std::int32_t, std::int32_t) override { return nullptr; }
  std::uint8_t* GetRunPointerForWrite(std::int32_t, std::int32_t, std::int32_t) override { return nullptr; }
  HRESULT EndRun() override { return S_OK; }
  HRESULT WritePixel(const std::uint8_t*, std::int32_t, std::int32_t) override { return E_FAIL; }
  HRESULT WriteRun(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t) override { return E_FAIL; }
  HRESULT FillRect(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::uint8_t, std::uint8_t, std::uint8_t,
                   std::uint8_t) override {
    return E_FAIL;
  }
  HRESULT GetRgb(std::int32_t x, std::int32_t y, std::uint8_t* rgb) override { return inner_->GetRgb(x, y, rgb); }

 private:
  ComPtr<IPictAccess> inner_;
  std::int32_t from_;
};

class FailingPicture final : public CComObject<IPict> {
 public:
  FailingPicture(ComPtr<IPict> inner, std::int32_t from) : inner_(std::move(inner)), from_(from) {}
  std::int32_t GetWidth() override { return inner_->GetWidth(); }
  std::int32_t GetHeight() override { return inner_->GetHeight(); }
  std::int32_t GetBytesPerPixel() override { return inner_->GetBytesPerPixel(); }
  std::int32_t HasAlpha() override { return inner_->HasAlpha(); }
  Guid GetKind() override { return inner_->GetKind(); }
  HRESULT OpenAccess(const Guid& id, std::int32_t mode, IPictAccess** out) override {
    ComPtr<IPictAccess> inner;
    if (HRESULT status = inner_->OpenAccess(id, mode, inner.Out()); Failed(status)) return status;
    *out = NewComObject<FailingAccess>(std::move(inner), from_);
    return S_OK;
  }
  HRESULT SetSize(std::int32_t, std::int32_t) override { return E_FAIL; }
  HRESULT CopyFrom(std::int32_t, std::int32_t, std::int32_t, std::int32_t, IPict*, std::int32_t,
                   std::int32_t) override {
    return E_FAIL;
  }
  HRESULT Clone(IPict**) override { return E_FAIL; }
  HRESULT Crop(std::int32_t, std::int32_t, std::int32_t, std::int32_t, IPict**) override { return E_FAIL; }
  std::int32_t ClipRect(std::int32_t* x, std::int32_t* y, std::int32_t* width, std::int32_t* height) override {
    return inner_->ClipRect(x, y, width, height);
  }
  HRESULT GetImage(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, VXIMG*) override {
    return E_FAIL;
  }
  HRESULT CreateReadFilter(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                           std::unique_ptr<VXFILTER>*) override {
    return E_FAIL;
  }
  HRESULT RenderFilter(std::unique_ptr<VXFILTER>, std::int32_t, std::int32_t, std::int32_t) override {
    return E_FAIL;
  }
  HRESULT Draw(DrawTarget&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
               std::int32_t, std::int32_t) override {
    return E_FAIL;
  }

 private:
  ComPtr<IPict> inner_;
  std::int32_t from_;
};

// Rows are read one by one when the picture gives no pointers; a row that
// cannot be read leaves it and every row after it 0 (even rows that could be
// read), the rows before it whole.
TEST_F(FramePieces, RowsFromTheFirstUnreadableOneAreZero) {
  constexpr std::int32_t kWidth = 301, kHeight = 240;
  for (std::uint16_t bit_count : {std::uint16_t{24}, std::uint16_t{8}}) {
    for (Before before : {Before::kNothing, Before::kOtherBytes, Before::kBand}) {
      for (std::int32_t from : {0, 1, 117, kHeight - 1, kHeight}) {
        SCOPED_TRACE(std::to_string(bit_count) + " bits over " + Name(before) + ", row " + std::to_string(from) +
                     " cannot be read");
        ComPtr<IPict> pattern = test::PatternPicture(kPictKindColor, kWidth, kHeight, 5);
        ComPtr<IPict> failing(NewComObject<FailingPicture>(pattern.Clone(), from));
        Prepare(before, bit_count, kWidth, kHeight);
        const movie::Piece piece = FramePieceFromPicture(failing, bit_count, kWidth, kHeight);
        EXPECT_EQ(PieceBytes(piece), ExpectedBits(pattern, bit_count, kWidth, kHeight, from));
      }
    }
  }
}

// The image and alpha frames made in one pass over a picture are the ones
// each would be alone: sizes and padding, alpha rows of 0 over memory that
// held other bytes, a one-byte picture, rows that cannot be read.
TEST_F(FramePieces, ImageAndAlphaFramesInOnePass) {
  struct Case {
    const char* name;
    ComPtr<IPict> picture;
    std::int32_t width, height, unreadable;
  } cases[] = {
      {"padded rows", test::PatternPicture(kPictKindColor, 641, 120, 3), 641, 120, 120},
      {"narrower and shorter", test::PatternPicture(kPictKindColor, 300, 90, 4), 320, 120, 120},
      {"larger", test::PatternPicture(kPictKindColor, 400, 150, 6), 320, 120, 120},
      {"a band, 0 elsewhere", BandPicture(kPictKindColor, 643, 200, 60, 67, 5, 600, 7), 643, 200, 200},
      {"one-byte picture", test::PatternPicture(kPictKindMatte, 330, 110, 8), 330, 110, 110},
      {"unreadable from row 117",
       ComPtr<IPict>(NewComObject<FailingPicture>(test::PatternPicture(kPictKindColor, 301, 240, 5), 117)),
       301, 240, 117},
      // Frames large enough to be stored past the caches: rows whose image
      // and alpha bytes start at the same alignment and at others.
      {"large", test::PatternPicture(kPictKindColor, 640, 480, 9), 640, 480, 480},
      {"large, padded rows", test::PatternPicture(kPictKindColor, 641, 420, 10), 641, 420, 420},
      {"large, a band, 0 elsewhere", BandPicture(kPictKindColor, 640, 480, 200, 260, 5, 600, 13), 640, 480, 480},
      {"large, narrower and shorter", test::PatternPicture(kPictKindColor, 601, 430, 11), 640, 480, 480},
      {"large, unreadable from row 300",
       ComPtr<IPict>(NewComObject<FailingPicture>(test::PatternPicture(kPictKindColor, 640, 480, 5), 300)), 640,
       480, 300},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Soil(movie::DibImageSize(c.width, c.height, 24));
    Soil(movie::DibImageSize(c.width, c.height, 8));
    const auto [image, alpha] = ImageAndAlphaPiecesFromPicture(c.picture, c.width, c.height);
    // The expected bits of the picture's pixels (a failing picture's own
    // pixels are its inner pattern's).
    ComPtr<IPict> pixels =
        c.unreadable < c.height ? test::PatternPicture(kPictKindColor, c.width, c.height, 5) : c.picture.Clone();
    ASSERT_EQ(image.size, movie::DibImageSize(c.width, c.height, 24));
    ASSERT_EQ(alpha.size, movie::DibImageSize(c.width, c.height, 8));
    EXPECT_EQ(PieceBytes(image), ExpectedBits(pixels, 24, c.width, c.height, c.unreadable));
    EXPECT_EQ(PieceBytes(alpha), ExpectedBits(pixels, 8, c.width, c.height, c.unreadable));
  }
}


// A frame of the store: its format block and bits, filled with a pattern.
struct StoredFrame {
  movie::Bytes format;
  std::vector<std::uint8_t> bits;
  FrameView View() const { return {&format, bits.empty() ? nullptr : bits.data(), {}}; }
};

StoredFrame PatternFrame(std::int32_t width, std::int32_t height, std::uint16_t bit_count, bool colour_palette,
                         bool top_down, int seed) {
  StoredFrame frame{movie::MakeDibFormat(width, height, bit_count), {}};
  if (colour_palette) {
    for (std::size_t i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c)
        frame.format[movie::kBitmapHeaderSize + 4 * i + c] = test::PatternByte(static_cast<std::int32_t>(i), c, seed, 1);
  }
  if (top_down) {
    const std::int32_t up = -height;
    std::memcpy(frame.format.data() + 8, &up, 4);
  }
  frame.bits.resize(movie::DibImageSize(width, height, bit_count));
  const std::size_t stride = movie::DibStride(width, bit_count);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::size_t i = 0; i < stride; ++i)
      frame.bits[static_cast<std::size_t>(y) * stride + i] = test::PatternByte(static_cast<std::int32_t>(i), y, seed, 2);
  return frame;
}

// A filter rendered into a colour picture.
std::vector<std::uint8_t> Rendered(VXFilterPtr filter) {
  EXPECT_TRUE(filter);
  if (!filter) return {};
  ComPtr<IPict> picture;
  CreatePicture(kPictKindColor, filter->SIZE().x, filter->SIZE().y, picture.Out());
  EXPECT_EQ(picture->RenderFilter(std::move(filter), 0, 0, 0), S_OK);
  return test::PictureBytes(picture);
}

// A frame scaled straight from its stored rows, each band converted as the
// scaling reads it, is the frame converted whole and then scaled, byte for
// byte: every stored form, with and without an alpha frame, odd sizes, down
// and up, both scalings (the larger cases are read in several bands).
TEST(ColorFrameReadFilter, ScalesAsTheWholeConvertedFrame) {
  enum class Alpha { kNone, kGrey, kPalette, kMissing, kOtherSize };
  struct Case {
    const char* name;
    std::uint16_t bit_count;
    bool colour_palette, top_down, empty;
    Alpha alpha;
    std::int32_t width, height, new_width, new_height;
  } cases[] = {
      {"24 bits with its alpha frame, halved", 24, false, false, false, Alpha::kGrey, 640, 480, 320, 240},
      {"24 bits, odd sizes down", 24, false, false, false, Alpha::kNone, 641, 301, 320, 150},
      {"24 bits top-down with alpha, up", 24, false, true, false, Alpha::kGrey, 1031, 37, 1500, 80},
      {"32 bits with alpha, odd sizes down", 32, false, false, false, Alpha::kGrey, 333, 211, 101, 77},
      {"32 bits, up", 32, false, false, false, Alpha::kNone, 97, 61, 203, 131},
      {"8-bit palette with alpha, down", 8, true, false, false, Alpha::kGrey, 643, 203, 211, 99},
      {"8-bit palette, up", 8, true, false, false, Alpha::kNone, 45, 33, 181, 67},
      {"24 bits under a palette alpha frame", 24, false, false, false, Alpha::kPalette, 519, 143, 260, 72},
      {"alpha frame without bits: transparent", 24, false, false, false, Alpha::kMissing, 300, 101, 150, 50},
      {"alpha frame of another size: transparent", 24, false, false, false, Alpha::kOtherSize, 300, 101, 151, 51},
      {"an empty image frame under alpha", 24, false, false, true, Alpha::kGrey, 700, 120, 350, 60},
      {"an empty image frame", 24, false, false, true, Alpha::kNone, 9, 7, 5, 3},
  };
  for (const Case& c : cases) {
    StoredFrame image = PatternFrame(c.width, c.height, c.bit_count, c.colour_palette, c.top_down, 5);
    if (c.empty) image.bits.clear();
    StoredFrame alpha;
    switch (c.alpha) {
      case Alpha::kNone: break;
      case Alpha::kGrey: alpha = PatternFrame(c.width, c.height, 8, false, false, 6); break;
      case Alpha::kPalette: alpha = PatternFrame(c.width, c.height, 8, true, false, 7); break;
      case Alpha::kMissing: alpha = PatternFrame(c.width, c.height, 8, false, false, 6), alpha.bits.clear(); break;
      case Alpha::kOtherSize: alpha = PatternFrame(c.width + 1, c.height, 8, false, false, 6); break;
    }
    const FrameView image_view = image.View(), alpha_view = alpha.View();
    const FrameView* alpha_frame = c.alpha == Alpha::kNone ? nullptr : &alpha_view;
    const double xs = static_cast<double>(c.new_width) / c.width, ys = static_cast<double>(c.new_height) / c.height;
    for (int mode : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
      ComPtr<IPict> whole = ColorPictureFromFrames(image_view, alpha_frame, {0, 0, c.width, c.height});
      ASSERT_TRUE(whole);
      std::unique_ptr<VXFILTER> reader;
      ASSERT_EQ(whole->CreateReadFilter(0, 0, c.width, c.height, 0, &reader), S_OK);
      const std::vector<std::uint8_t> expected = Rendered(NEWVXFSCALE(std::move(reader), xs, ys, mode));
      const std::vector<std::uint8_t> straight =
          Rendered(NEWVXFSCALE(ColorFrameReadFilter(image_view, alpha_frame), xs, ys, mode));
      ASSERT_EQ(straight.size(), expected.size());
      EXPECT_TRUE(straight == expected);
    }
  }
}

// The colour bytes a plain 24-bit frame holds, where it holds them, are the
// colours of the picture made of it (with or without an alpha frame), rows
// top-down whichever way they are stored; other stored forms and empty
// frames give none.
TEST(StoredColourRowsOf, TheFramesColoursWhereItHoldsThem) {
  struct Case {
    const char* name;
    std::uint16_t bit_count;
    bool colour_palette, top_down, empty, readable;
  } cases[] = {
      {"24 bits bottom-up, odd width", 24, false, false, false, true},
      {"24 bits top-down", 24, false, true, false, true},
      {"32 bits", 32, false, false, false, false},
      {"8-bit palette", 8, true, false, false, false},
      {"an empty frame", 24, false, false, true, false},
  };
  const std::int32_t width = 37, height = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoredFrame image = PatternFrame(width, height, c.bit_count, c.colour_palette, c.top_down, 3);
    if (c.empty) image.bits.clear();
    StoredColourRows rows;
    rows.width = -1;
    ASSERT_EQ(StoredColourRowsOf(image.View(), &rows), c.readable);
    if (!c.readable) {
      EXPECT_EQ(rows.top, nullptr);
      continue;
    }
    EXPECT_EQ(rows.width, width);
    EXPECT_EQ(rows.height, height);
    const StoredFrame alpha = PatternFrame(width, height, 8, false, false, 4);
    const FrameView alpha_view = alpha.View();
    for (const FrameView* alpha_frame : {static_cast<const FrameView*>(nullptr), &alpha_view}) {
      const auto picture = test::PictureBytes(ColorPictureFromFrames(image.View(), alpha_frame, {0, 0, width, height}));
      for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
          const std::uint8_t* held = rows.top + y * rows.stride + 3 * x;
          const std::uint8_t* shown = picture.data() + 4 * (y * width + x);
          ASSERT_EQ((std::array<int, 3>{held[2], held[1], held[0]}), (std::array<int, 3>{shown[0], shown[1], shown[2]}))
              << x << "," << y;
        }
    }
  }
  StoredColourRows rows;
  EXPECT_FALSE(StoredColourRowsOf(FrameView{}, &rows));
}

TEST(ColorFrameReadFilter, NoneForAFrameItCannotRead) {
  StoredFrame frame = PatternFrame(16, 8, 24, false, false, 1);
  frame.format[14] = 16;  // 16 bits a pixel: not a stored form read here
  EXPECT_FALSE(ColorFrameReadFilter(frame.View(), nullptr));
  EXPECT_FALSE(ColorPictureFromFrames(frame.View(), nullptr, {0, 0, 16, 8}));
  EXPECT_FALSE(ColorFrameReadFilter(FrameView{}, nullptr));
}

}  // namespace
}  // namespace mosaro
