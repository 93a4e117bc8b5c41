/*
 * Turns WAVE files into a store of one audio stream, and such a stream back into a file. Reading
 * walks the RIFF chunks with bounds checks, then checks the format fields; plain 8- or 16-bit
 * samples become a single piece that points into the file's buffer, and other codings are handed
 * to FFmpeg. Writing gathers the stream's pieces, builds the header from their total size and
 * appends the samples. The Put helpers write numbers low byte first, whatever the machine's own
 * order.
 */
#include "platform/movie/wave.h"

#include <cstring>
#include <limits>
#include <string>

#include "platform/movie/ffmpeg_media.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/riff.h"
#include "platform/movie/store_stream.h"

namespace mosaro::movie {

namespace {

constexpr std::uint32_t kMostRate = 384000;

void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutTag(Bytes& out, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

struct WaveChunks {
  std::span<const std::uint8_t> format;
  std::span<const std::uint8_t> data;
  std::size_t data_offset = 0;
};

// The "fmt " and "data" chunks; every chunk must lie inside the file.
WaveChunks FindChunks(std::span<const std::uint8_t> file) {
  RiffCursor top(file);
  if (top.Remaining() < 12 || top.U32() != Tag("RIFF")) ThrowBadFile("it is not a WAVE file");
  const std::uint32_t size = top.U32();
  if (top.U32() != Tag("WAVE")) ThrowBadFile("it is not a WAVE file");
  // The size counts the four bytes of "WAVE" just read, so it is tested against 4 before the
  // subtraction, which would wrap below zero. Bytes after the stated size are ignored.
  if (size < 4 || size - 4 > top.Remaining()) ThrowBadFile("it is shorter than its header says");
  RiffCursor body(top.Take(size - 4));
  WaveChunks found;
  bool have_format = false, have_data = false;
  while (body.Remaining() >= 8 && !have_data) {
    const std::uint32_t id = body.U32();
    const std::uint32_t length = body.U32();
    if (length > body.Remaining()) ThrowBadFile("a chunk runs past the end of the file");
    // The body starts 12 bytes into the file, after "RIFF", the size and "WAVE". With a 16-byte
    // format chunk in front, the samples start at 32 in the body and so at 44 in the file.
    const std::size_t offset = body.Position() + 12;
    const auto chunk = body.Take(length);
    body.SkipPad(length);
    if (id == Tag("fmt ") && !have_format) {
      found.format = chunk;
      have_format = true;
    } else if (id == Tag("data")) {
      if (!have_format) ThrowBadFile("its samples come before their format");
      found.data = chunk;
      found.data_offset = offset;
      have_data = true;
    }
  }
  if (!have_format) ThrowBadFile("it has no sound format");
  if (!have_data) ThrowBadFile("it has no samples");
  return found;
}

}  // namespace

bool LooksLikeWave(std::span<const std::uint8_t> d) {
  return d.size() >= 12 && std::memcmp(d.data(), "RIFF", 4) == 0 && std::memcmp(d.data() + 8, "WAVE", 4) == 0;
}

void RoundSamplesTo16(const std::int32_t* in, std::size_t count, std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    // Adding half a step before the shift rounds to the nearest: 0x18000, one and a half steps,
    // gives 2. The sum is made in 64 bits because it can pass the 32-bit range, and inputs from
    // 0x7FFF8000 up would round to 0x8000, so they are held at 0x7FFF.
    const std::int64_t rounded = std::min<std::int64_t>((std::int64_t{in[i]} + 0x8000) >> 16, 0x7FFF);
    const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(rounded));
    out[2 * i] = static_cast<std::uint8_t>(sample & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
  }
}

Bytes PcmWaveFormat(int channels, std::uint32_t rate, int bits) {
  // Bytes of one sample across the channels: 16-bit stereo gives 4, and at 44,100 Hz 176,400 bytes
  // per second.
  const auto block = static_cast<std::uint32_t>(channels * bits / 8);
  Bytes format;
  Put16(format, kWaveFormatPcm);
  Put16(format, static_cast<std::uint32_t>(channels));
  Put32(format, rate);
  Put32(format, rate * block);
  Put16(format, block);
  Put16(format, static_cast<std::uint32_t>(bits));
  return format;
}

MovieStore ReadWave(SharedBytes data, const DecodeLimits& limits) {
  const WaveChunks chunks = FindChunks(*data);
  RiffCursor format(chunks.format);
  if (format.Remaining() < 16) ThrowBadFile("its sound format is too short");
  const std::uint16_t tag = format.U16();
  const std::uint16_t channels = format.U16();
  const std::uint32_t rate = format.U32();
  format.U32();  // bytes per second
  const std::uint16_t block = format.U16();
  const std::uint16_t bits = format.U16();
  // Tested ahead of the choice below, so these bounds also hold for sound that goes to FFmpeg.
  if (channels == 0 || rate == 0 || rate > kMostRate) ThrowBadFile("its sound format has no channels or no valid rate");
  if (tag != kWaveFormatPcm || (bits != 8 && bits != 16) || channels > 2) {
    return ReadThroughFfmpeg(data, "wav", "WAVE", limits);
  }
  // Past this check the block is 1, 2 or 4 bytes, so the division by it below cannot be by zero.
  if (block != channels * bits / 8) ThrowBadFile("its block size does not match its samples");
  AviStreamInfo info;
  info.type = kStreamTypeAudio;
  info.rate = rate;
  info.scale = 1;
  info.sample_size = block;
  MovieStore store;
  store.AddStream(info, PcmWaveFormat(channels, rate, bits));
  // An incomplete block at the end of the data is dropped: 10 bytes of 4-byte blocks count as 2.
  const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(chunks.data.size() / block, 0x7FFFFFFF));
  if (count > 0) {
    Piece run;
    run.data = SharedData(data, data->data());
    run.offset = chunks.data_offset;
    run.count = count;
    run.size = count * block;
    store.Insert(0, 0, {run});
  }
  return store;
}

Bytes WriteWaveBytes(IAVIStream* audio) {
  StreamContent content = ReadStreamContent(audio);
  RiffCursor format(content.format);
  // The last test also reads the tag, which leaves the cursor at the channel count for the reads
  // below.
  if (content.info.type != kStreamTypeAudio || format.Remaining() < 16 || format.U16() != kWaveFormatPcm) {
    throw MovieError(kErrorUnsupported, "WAVE files are written from sound of plain samples; this sound is coded otherwise.");
  }
  const std::uint16_t channels = format.U16();
  const std::uint32_t rate = format.U32();
  format.U32();
  format.U16();
  const std::uint16_t bits = format.U16();
  const std::uint32_t block = content.info.sample_size;
  std::uint64_t bytes = 0;
  for (const Piece& p : content.pieces) bytes += p.size;
  // The header, the data chunk and its pad must fit one RIFF size.
  if (bytes + 44 + 1 > std::numeric_limits<std::uint32_t>::max()) {
    throw MovieError(kErrorUnsupported, "The sound is too long for a WAVE file.");
  }
  Bytes out;
  out.reserve(static_cast<std::size_t>(bytes) + 45);
  PutTag(out, "RIFF");
  // 36 is "WAVE" (4), the format chunk with its header (24) and the data chunk's header (8). Three
  // bytes of samples give 40 here, a data length of 3 without the pad, and a file of 48 bytes.
  Put32(out, static_cast<std::uint32_t>(36 + bytes + (bytes & 1)));
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  const Bytes pcm = PcmWaveFormat(channels, rate, bits);
  out.insert(out.end(), pcm.begin(), pcm.end());
  // A stream whose format and sample size disagree is written as its samples say.
  if (block != 0 && block != static_cast<std::uint32_t>(channels * bits / 8)) {
    throw MovieError(kErrorUnsupported, "The sound's sample size does not match its format.");
  }
  PutTag(out, "data");
  Put32(out, static_cast<std::uint32_t>(bytes));
  for (const Piece& p : content.pieces) {
    if (const SharedData bytes = p.Load()) {
      out.insert(out.end(), bytes.get(), bytes.get() + p.size);
    } else {
      // An empty run is silence: 0 for 16-bit samples, 128 for 8-bit ones.
      out.insert(out.end(), p.size, bits == 8 ? 0x80 : 0);
    }
  }
  // This is the total again; the pointer of the same name ended with its branch in the loop.
  if ((bytes & 1) != 0) out.push_back(0);
  return out;
}

}  // namespace mosaro::movie
