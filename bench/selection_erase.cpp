// The selection erase on frames it makes itself:
//   erase_blend        the masked blend of the erase (an opaque background
//                      colour through the selection bytes into a 400 x 300
//                      rectangle of 30 frames of 640 x 480), against pixman
//                      OVER of the same solid through the same a8 masks on
//                      copies of the same frames; both on one thread; the
//                      results must agree within 1;
//   erase_undo_memory  the undo bytes the erase of a 30-frame segment keeps,
//                      over the bytes of the 30 frames it changed.
#include <pixman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "actions/action.h"
#include "bench_support.h"
#include "core/com_ptr.h"
#include "core/interface_list.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/named_object_registry.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "files/movie_file_layer.h"
#include "model/avi_video_layer.h"
#include "model/edit_engine.h"
#include "model/movie_factory.h"
#include "platform/imaging/filter.h"
#include "platform/imaging/filters.h"
#include "platform/picture/picture.h"
#include "platform/picture/picture_ops.h"
#include "shapers/floater_op_helper.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_undo_step.h"

namespace mosaro {
namespace {

// Measures one erase in two ways. EraseBlend checks the masked colour blend against pixman on
// identical frames and then times both; EraseUndoMemory drives the whole erase action through a
// real edit engine and adds up the undo items it leaves. Both take their input from Frame and
// Selection, which depend only on the frame index, so each run sees the same bytes. In the second
// part order matters: the movie factory is set before the movie is made, the movie is filled
// before its layers, and the engine is attached before the document hands it out.
constexpr std::int32_t kW = 640, kH = 480, kFrames = 30;
constexpr IntRect kRect{120, 90, 520, 390};
// Bytes in R, G, B, A order. EraseBlend scales the first three to 16 bits for pixman, and the
// backgroundColor setting in EraseUndoMemory repeats the same four values.
constexpr std::uint8_t kFill[4] = {40, 90, 200, 255};

// A linear congruential step modulo 2^32. The low bits of such a generator repeat after very few
// steps (the lowest just alternates), so the low eight are dropped before a caller keeps a byte.
std::uint32_t Next(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// An opaque frame of noise and a selection of soft blobs, per frame.
ComPtr<IPict> Frame(int i) {
  ComPtr<IPict> picture;
  CreatePicture(kPictKindColor, kW, kH, picture.Out());
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
  std::uint32_t state = 17u + i;
  for (std::int32_t y = 0; y < kH; ++y) {
    std::uint8_t* row = access->GetRunPointerForWrite(0, y, kW);
    for (std::int32_t x = 0; x < kW; ++x) {
      for (int c = 0; c < 3; ++c) row[4 * x + c] = static_cast<std::uint8_t>(Next(state));
      // OVER onto an opaque destination keeps alpha at 255 for any mask value, so the comparison
      // can include this byte.
      row[4 * x + 3] = 255;
    }
    access->EndRun();
  }
  return picture;
}

ComPtr<IPict> Selection(int i) {
  ComPtr<IPict> picture;
  CreatePicture(kPictKindMatte, kW, kH, picture.Out());
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out());
  for (std::int32_t y = 0; y < kH; ++y) {
    std::uint8_t* row = access->GetRunPointerForWrite(0, y, kW);
    // A diagonal ramp that wraps at 256: in frame 0, row 0, x = 85 gives 255 and x = 86 gives 258
    // & 0xFF = 2. As 3 and 256 share no factor, the 400 columns of kRect meet every weight from 0
    // to 255.
    for (std::int32_t x = 0; x < kW; ++x) row[x] = static_cast<std::uint8_t>((x * 3 + y * 5 + i * 11) & 0xFF);
    access->EndRun();
  }
  return picture;
}

// The erase's blend of one frame, in place.
void OurBlend(IPict* picture, IPict* weights) {
  BlendColorByWeights(picture, kRect.left, kRect.top, kRect.Width(), kRect.Height(), weights, kFill);
}

struct PixmanFrame {
  // The two images below use these buffers in place, so the vectors must not be resized once the
  // images exist and must outlive them.
  std::vector<std::uint32_t> pixels;
  std::vector<std::uint8_t> mask;
  pixman_image_t* image = nullptr;
  pixman_image_t* weights = nullptr;
};

// Copies a whole kW x kH picture into rows packed without padding. bpp also selects the access: 4
// opens it as colour, any other value as a matte, so a matte needs 1.
std::vector<std::uint8_t> Bytes(IPict* picture, int bpp) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kW) * kH * bpp);
  ComPtr<IPictAccess> access;
  picture->OpenAccess(bpp == 4 ? kPictKindColor : kPictKindMatte, kPictAccessRead, access.Out());
  for (std::int32_t y = 0; y < kH; ++y) access->ReadRun(out.data() + static_cast<std::size_t>(y) * kW * bpp, 0, y, kW);
  return out;
}

void EraseBlend() {
  VxSetThreadCount(1);
  std::vector<ComPtr<IPict>> frames, originals, selections;
  std::vector<PixmanFrame> theirs(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    originals.push_back(Frame(i));
    selections.push_back(Selection(i));
    ComPtr<IPict> copy;
    originals.back()->Clone(copy.Out());
    frames.push_back(std::move(copy));
    PixmanFrame& p = theirs[static_cast<std::size_t>(i)];
    const std::vector<std::uint8_t> rgba = Bytes(originals.back(), 4);
    p.pixels.resize(static_cast<std::size_t>(kW) * kH);
    std::memcpy(p.pixels.data(), rgba.data(), rgba.size());
    p.mask = Bytes(selections.back(), 1);
    // On a little-endian machine a8b8g8r8 has red in the lowest byte, which matches the R, G, B, A
    // order of the copied bytes.
    p.image = pixman_image_create_bits(PIXMAN_a8b8g8r8, kW, kH, p.pixels.data(), kW * 4);
    // pixman takes the stride in bytes and needs a multiple of 4; a packed mask row qualifies
    // because kW is 640.
    p.weights = pixman_image_create_bits(PIXMAN_a8, kW, kH, reinterpret_cast<std::uint32_t*>(p.mask.data()), kW);
  }
  // Times 257 repeats the byte in both halves of the 16-bit channel: 255 becomes 65535 and 200
  // (0xC8) becomes 51400 (0xC8C8).
  pixman_color_t colour{static_cast<std::uint16_t>(kFill[0] * 257), static_cast<std::uint16_t>(kFill[1] * 257),
                        static_cast<std::uint16_t>(kFill[2] * 257), 0xFFFF};
  pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
  auto ours = [&] {
    for (int i = 0; i < kFrames; ++i) OurBlend(frames[static_cast<std::size_t>(i)], selections[static_cast<std::size_t>(i)]);
  };
  auto ref = [&] {
    for (PixmanFrame& p : theirs)
      pixman_image_composite32(PIXMAN_OP_OVER, solid, p.weights, p.image, 0, 0, kRect.left, kRect.top, kRect.left,
                               kRect.top, kRect.Width(), kRect.Height());
  };
  // Check once: both blend the same originals.
  ours();
  ref();
  for (int i = 0; i < kFrames; ++i) {
    const std::vector<std::uint8_t> mine = Bytes(frames[static_cast<std::size_t>(i)], 4);
    const auto* their = reinterpret_cast<const std::uint8_t*>(theirs[static_cast<std::size_t>(i)].pixels.data());
    for (std::size_t k = 0; k < mine.size(); ++k) {
      // Whole frames are compared, so a stray change outside kRect fails too; the 1 allows for
      // different rounding in the two blends.
      if (std::abs(int(mine[k]) - int(their[k])) > 1) {
        bench::ReportMismatch("erase_blend", "frame " + std::to_string(i) + " byte " + std::to_string(k));
        return;
      }
    }
  }
  // Blending again only moves further toward the colour; the work is the same.
  const bench::PairedSeconds seconds = bench::TimePaired(ours, ref);
  bench::ReportRatio("erase_blend", seconds, 1, 1, "pixman OVER solid through a8");
  for (PixmanFrame& p : theirs) {
    pixman_image_unref(p.image);
    pixman_image_unref(p.weights);
  }
  pixman_image_unref(solid);
}

class EngineDocument final : public test::RecordingMovieDocument {
 public:
  EngineDocument() : RecordingMovieDocument("movie") {}
  IEditEngine* GetEditEngine() override { return real_engine; }
  // Borrowed: EraseUndoMemory owns the engine and sets this after Attach; until then GetEditEngine
  // returns null.
  IEditEngine* real_engine = nullptr;
};

void EraseUndoMemory() {
  IMovieFileFactory* previous = SetMovieFileFactory(&MovieFileFactory());
  ComPtr<IMovieLayer> movie;
  if (CreateModelMovie(kW, kH, 0.1, 10, 20, 30, 255, kFrames, movie.Out()) != S_OK) {
    bench::ReportMismatch("erase_undo_memory", "no movie");
    return;
  }
  for (int i = 0; i < kFrames; ++i) {
    movie->ReplaceFrame(kChannelImage | kChannelAlpha, i * 0.1, Frame(i));
    movie->ReplaceFrame(kChannelSelection, i * 0.1, Selection(i));
  }
  ComPtr<EngineDocument> document(NewComObject<EngineDocument>());
  ComPtr<test::RecordingAppHost> host(NewComObject<test::RecordingAppHost>());
  host->settings.Reset(CreateSettingsTable());
  host->settings->SetValueAndRelease("backgroundColor", CreateRGBAValue({40, 90, 200, 255}), nullptr);
  document->host = host;
  ComPtr<IAviLayer> image(CreateAviVideoLayer()), selection(CreateAviVideoLayer()), mask(CreateAviVideoLayer());
  image->Init(movie, kChannelImage | kChannelAlpha, 1, document, true);
  selection->Init(movie, kChannelSelection, 2, document, false);
  mask->Init(movie, kChannelMask, 3, document, false);
  ComPtr<CEditEngine> engine(CreateEditEngine());
  engine->Attach(document, image, selection, mask);
  document->real_engine = engine.get();
  engine->SetTimeMode(1, nullptr);
  engine->SetSegmentStart(0.0, nullptr);
  // The segment ends at the time of the last frame, 29 x 0.1 = 2.9.
  engine->SetSegmentEnd((kFrames - 1) * 0.1, nullptr);
  for (int i = 0; i < kFrames; ++i) {
    IKeyTrack::Cursor cursor = 0;
    // The selection mattes carry weights over the whole frame; these keys, one per frame time,
    // give kRect as the extent.
    engine->GetSelectionExtents()->SetRectAt(cursor, i * 0.1, kRect);
  }
  ComPtr<test::RecordingUndoStep> step(NewComObject<test::RecordingUndoStep>());
  ComPtr<IInterfaceList> calls(CreateInterfaceList());
  CFloaterOpHelper helper;
  helper.Init(nullptr, document, nullptr, 0);
  CActionPtr action(CreateAction(18, document, 0, nullptr));
  if (helper.HandleAction(action, step, calls) != kActionDone) {
    bench::ReportMismatch("erase_undo_memory", "the erase failed");
    return;
  }
  std::uint64_t kept = 0;
  for (const auto& item : step->items) kept += item->GetMemorySize(0);
  // Counts whole RGBA frames, 30 x 640 x 480 x 4 = 36,864,000 bytes. The rectangle alone is
  // 14,400,000, so undo data holding exactly its raw pixels would score about 0.39.
  const double changed = double(kFrames) * kW * kH * 4;
  char note[96];
  std::snprintf(note, sizeof note, "kept=%llu bytes changed=%.0f bytes", static_cast<unsigned long long>(kept), changed);
  bench::ReportPlainRatio("erase_undo_memory", kept / changed, note);
  SetMovieFileFactory(previous);
}

}  // namespace
}  // namespace mosaro

int main() {
  mosaro::EraseBlend();
  mosaro::EraseUndoMemory();
  return 0;
}
