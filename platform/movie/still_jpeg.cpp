// JPEG pictures through libjpeg-turbo. The library's error exit jumps back
// here, so a damaged file ends in a MovieError carrying the library's text.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <jpeglib.h>
}

#include "platform/movie/movie_error.h"
#include "platform/movie/still_codecs.h"

namespace mosaro::movie {

namespace {

constexpr int kQuality = 95;

// base has to stay the first member: libjpeg hands back only a pointer to it, which ErrorExit
// casts to the whole struct.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};

// libjpeg does not expect its error exit to return. The text is formatted before the jump, while
// the library's state is still there, into the struct the caller owns.
void ErrorExit(j_common_ptr info) {
  auto* e = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, e->text);
  std::longjmp(e->jump, 1);
}

// Takes the place of libjpeg's printing to stderr. Warnings are dropped, so a file that causes
// nothing worse still decodes.
void NoOutput(j_common_ptr) {}

bool SniffJpeg(std::span<const std::uint8_t> d) { return d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

// Decoding in a function of its own, with nothing in it that has a
// destructor, so that the long jump skips no clean-up.
// A refused size is left to the caller to report: *width and *height hold it.
bool DecodeInto(std::span<const std::uint8_t> data, const DecodeLimits& limits, StillImage& image, ErrorManager& err,
                std::string& refusal, std::int64_t* width, std::int64_t* height) {
  jpeg_decompress_struct info;
  // Set before jpeg_create_decompress, since that call can already report an error through it.
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = ErrorExit;
  err.base.output_message = NoOutput;
  // Gives 0 when set and 1 when ErrorExit jumps back, so this branch is the clean-up for a failure
  // in any library call below.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  // Grey and three-component files can be converted to RGB by the library; others, such as
  // four-component CMYK, are refused. The filled refusal tells DecodeJpeg which case it was.
  if (info.num_components != 1 && info.num_components != 3) {
    refusal = "JPEG pictures of " + std::to_string(info.num_components) + " colour components cannot be read.";
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Must come after jpeg_read_header, which sets a default here, and before jpeg_start_decompress.
  // Grey pixels then arrive as three equal bytes, matching the RGB rows of the image.
  info.out_color_space = JCS_RGB;
  *width = info.image_width;
  *height = info.image_height;
  // Only the header has been read so far, so an oversized picture is turned away before its pixels
  // are allocated. The product is 64-bit: 4800 x 4800 x 3 is 69,120,000, over the default limit.
  if (info.image_width > kMaxFrameSide || info.image_height > kMaxFrameSide ||
      std::uint64_t{info.image_width} * info.image_height * 3 > limits.frame_bytes) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  image = MakeStill(static_cast<std::int32_t>(info.image_width), static_cast<std::int32_t>(info.image_height), false);
  jpeg_start_decompress(&info);
  // jpeg_read_scanlines advances output_scanline itself; each row is decoded straight into its
  // place in the image.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image.Row(static_cast<std::int32_t>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

StillImage DecodeJpeg(std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  StillImage image;
  // Zeroed, so that an empty text after a failure means the library raised no error.
  ErrorManager err{};
  std::string refusal;
  std::int64_t width = 0, height = 0;
  if (!DecodeInto(data, limits, image, err, refusal, &width, &height)) {
    if (!refusal.empty()) throw MovieError(kErrorUnsupported, refusal);
    // No refusal and no library text leaves the size as the cause; the same limits are tested
    // again here to throw the fitting error.
    if (err.text[0] == '\0') CheckFrameSize(width, height, 3, limits, "JPEG");
    ThrowBadFile(std::string("the JPEG file is unreadable (") + err.text + ")");
  }
  return image;
}

bool EncodeInto(const StillImage& image, unsigned char** out, unsigned long* size, ErrorManager& err) {
  jpeg_compress_struct info;
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = ErrorExit;
  err.base.output_message = NoOutput;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  // With a null buffer and size 0 the library allocates and grows the memory itself; pointer and
  // size are final once jpeg_finish_compress has run.
  jpeg_mem_dest(&info, out, size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Needs in_color_space already set, as it picks the file's colour space from it, and overwrites
  // quality and sampling, so those are set afterwards.
  jpeg_set_defaults(&info);
  // TRUE keeps the quantisation values within 8 bits, as baseline JPEG requires.
  jpeg_set_quality(&info, kQuality, TRUE);
  // Full-resolution colour: edges between colours stay sharp.
  for (int c = 0; c < 3; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // libjpeg's row type is not const, though compression only reads the row.
    auto* row = const_cast<JSAMPROW>(image.Row(static_cast<std::int32_t>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

Bytes EncodeJpeg(const StillImage& source) {
  // The compressor is set up for three bytes a pixel, so indexed pictures are expanded first.
  // Alpha is not written.
  const StillImage image = ToRgb(source);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  ErrorManager err{};
  const bool done = EncodeInto(image, &out, &size, err);
  Bytes bytes;
  if (done) bytes.assign(out, out + size);
  std::free(out);
  if (!done) throw MovieError(kErrorWrite, std::string("The JPEG file cannot be made: ") + err.text + ".");
  return bytes;
}

}  // namespace

// The two null places are where the GIF codec has its functions for several frames.
const StillCodec kJpegCodec{"JPEG", SniffJpeg, DecodeJpeg, EncodeJpeg, false, nullptr, nullptr, false};

}  // namespace mosaro::movie
