/*
 * Computes the samples of a constant stream from a copied specification. The constructor settles
 * the frame and format sizes once, and the query and read methods answer from them. A bit count of
 * 0 means text throughout; a picture has its data in sample 0 alone, and FindSample and Read must
 * agree on that.
 */
#include "files/blank_avi_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/movie/dib_format.h"
#include "platform/movie/store_stream.h"

namespace mosaro {

namespace {

class CBlankAviStream : public movie::CReadOnlyAviStream {
 public:
  // Up to 8 bits the format holds 4 bytes a palette entry after the header: 8 bits give 40 + 4 x
  // 256 = 1064. Text keeps 0 here, which ReadFormat raises to 2.
  explicit CBlankAviStream(const BlankStreamSpec& spec)
      : spec_(spec),
        frame_size_(spec.bit_count == 0 ? 2 : movie::DibImageSize(spec.width, spec.height, spec.bit_count)),
        format_size_(spec.bit_count == 0 ? 0 : spec.bit_count > 8 ? 40 : 40 + 4 * (1 << spec.bit_count)) {}

  HRESULT Info(AviStreamInfo* info) override {
    *info = AviStreamInfo{};
    const bool picture = spec_.bit_count > 0;
    info->type = picture ? kStreamTypeVideo : kStreamTypeText;
    info->handler = picture ? kHandlerDib : 0;
    info->flags = spec_.disabled ? kStreamDisabled : 0;
    info->scale = spec_.scale;
    info->rate = spec_.rate;
    info->length = static_cast<std::uint32_t>(spec_.frame_count);
    info->suggested_buffer_size = frame_size_;
    info->quality = -1;
    info->frame = {0, 0, spec_.width, spec_.height};
    info->name = spec_.name;
    return S_OK;
  }
  // Each text position is its own sample. For pictures a search backwards from 5 gives 0, one
  // forwards from 5 gives -1.
  std::int32_t FindSample(std::int32_t position, std::int32_t flags) override {
    if (spec_.bit_count == 0) return position;
    return (flags & kFindPrev) != 0 || position <= 0 ? 0 : -1;
  }
  HRESULT ReadFormat(std::int32_t, void* buffer, std::int32_t* size) override {
    if (spec_.bit_count > 0 && buffer) {
      if (*size < format_size_) return kAviErrBufferTooSmall;
      const movie::Bytes format = movie::MakeDibFormat(spec_.width, spec_.height, spec_.bit_count);
      // The check above uses format_size_ but the copy takes the length of the made format, so the
      // two must agree.
      std::memcpy(buffer, format.data(), format.size());
    }
    *size = format_size_ < 2 ? 2 : format_size_;
    return S_OK;
  }
  HRESULT Read(std::int32_t position, std::int32_t count, void* buffer, std::int32_t size, std::int32_t* bytes,
               std::int32_t* samples) override {
    if (position < 0 || position >= spec_.frame_count || count <= 0) return kAviErrBadParam;
    // Later picture positions succeed before the buffer is looked at, so a null or short one is
    // accepted here.
    if (spec_.bit_count > 0 && position != 0) {
      if (bytes) *bytes = 0;
      if (samples) *samples = 1;
      return S_OK;
    }
    if (buffer) {
      if (size < static_cast<std::int32_t>(frame_size_)) return kAviErrBufferTooSmall;
      Fill(static_cast<std::uint8_t*>(buffer));
    }
    // Also reached with a null buffer, which asks for the size alone; one sample is reported even
    // when count is larger.
    if (samples) *samples = 1;
    if (bytes) *bytes = static_cast<std::int32_t>(frame_size_);
    return S_OK;
  }

 private:
  void Fill(std::uint8_t* out) const {
    if (spec_.bit_count == 0) {
      out[0] = '\r';
      out[1] = '\n';
    } else if (spec_.bit_count <= 8) {
      std::memset(out, spec_.fourth, frame_size_);
    } else {
      // The first row pixel by pixel (its padding 0), the others copied from
      // it: every new movie and channel makes such a frame.
      const std::size_t stride = movie::DibStride(spec_.width, spec_.bit_count);
      const std::uint32_t step = spec_.bit_count / 8u;
      const std::size_t rows = spec_.height > 0 ? static_cast<std::size_t>(spec_.height) : 0;
      const std::size_t filled = std::min<std::size_t>(stride * rows, frame_size_);
      std::memset(out + filled, 0, frame_size_ - filled);
      if (filled == 0) return;
      // Clearing first gives the padding its 0: 5 pixels of 24 bits fill 15 bytes of a 16-byte
      // stride.
      std::memset(out, 0, stride);
      std::uint8_t* p = out;
      for (std::int32_t x = 0; x < spec_.width; ++x, p += step) {
        p[0] = spec_.blue;
        p[1] = spec_.green;
        p[2] = spec_.red;
      }
      for (std::size_t y = 1; y < rows; ++y) std::memcpy(out + y * stride, out, stride);
    }
  }

  BlankStreamSpec spec_;
  std::uint32_t frame_size_;
  std::int32_t format_size_;
};

}  // namespace

IAVIStream* CreateBlankAviStream(const BlankStreamSpec& spec) { return NewComObject<CBlankAviStream>(spec); }

}  // namespace mosaro
