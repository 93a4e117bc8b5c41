#include "files/frame_pictures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/com_object.h"
#include "files/tests/movie_test_support.h"
#include "platform/movie/frame_memory.h"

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
  static void Soil(std::size_t size) {
    auto soiled = movie::NewFrameBytes(size);
    std::memset(soiled.get(), 0xAB, size);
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
    for (std::int32_t from : {0, 1, 117, kHeight - 1, kHeight}) {
      SCOPED_TRACE(std::to_string(bit_count) + " bits, row " + std::to_string(from) + " cannot be read");
      ComPtr<IPict> pattern = test::PatternPicture(kPictKindColor, kWidth, kHeight, 5);
      ComPtr<IPict> failing(NewComObject<FailingPicture>(pattern.Clone(), from));
      Soil(movie::DibImageSize(kWidth, kHeight, bit_count));
      const movie::Piece piece = FramePieceFromPicture(failing, bit_count, kWidth, kHeight);
      EXPECT_EQ(PieceBytes(piece), ExpectedBits(pattern, bit_count, kWidth, kHeight, from));
    }
  }
}

}  // namespace
}  // namespace mosaro
