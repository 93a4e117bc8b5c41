// The editing engine's clipboard, paste, render and ping-pong operations.

#include <bit>
#include <cmath>
#include <optional>
#include <string>

#include "actions/action.h"
#include "actions/action_ids.h"
#include "core/exception_reporter.h"
#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/clipboard.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/interface_list.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/named_object_registry.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/point_list.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/shaper.h"
#include "core/interfaces/thumbnail_cache.h"
#include "core/interfaces/time_bar.h"
#include "core/interfaces/time_edit.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_archive.h"
#include "core/settings_table.h"
#include "model/avi_channel_streams.h"
#include "model/avi_video_stream.h"
#include "model/channel_frames.h"
#include "model/clipboard_formats.h"
#include "model/edit_engine.h"
#include "model/engine_undo_items.h"
#include "model/key_track.h"
#include "model/object_instance.h"
#include "model/selection_extents.h"
#include "model/time_edit_object.h"
#include "platform/movie/dib_format.h"
#include "platform/picture/picture.h"

namespace mosaro {
namespace {

// Slack for comparing times: KeysOfRange widens its range by it at both ends, and
// CheckActiveObjectVisible uses it to decide whether the current time lies in the segment.
constexpr double kEps = kRealTolerance;
constexpr std::uint16_t kImageAndAlpha = kChannelImage | kChannelAlpha;

// The first six are caption and message pairs for ChannelProgress. The others are reported through
// SetActionErrorId or ShowResourceMessage, where each AtStart id replaces its neighbour when the
// check was made at the segment's start instead of the current time.
constexpr unsigned kRenderCaption = 101;
constexpr unsigned kRenderMessage = 102;
constexpr unsigned kPasteCaption = 123;
constexpr unsigned kPasteMessage = 124;
constexpr unsigned kPingPongCaption = 60041;
constexpr unsigned kPingPongMessage = 60042;
constexpr unsigned kCannotPasteBitmap = 60026;
constexpr unsigned kNoImageData = 60027;
constexpr unsigned kObjectOutside = 60035;
constexpr unsigned kObjectOutsideAtStart = 60036;
constexpr unsigned kCentreOutside = 60037;
constexpr unsigned kCentreOutsideAtStart = 60038;
constexpr unsigned kShapeUnreadable = 60070;

// A stream of the movie and the bytes of each of its whole frames.
struct StoredFrames {
  // A plain pointer: no reference is added or released here, so the list must not be used longer
  // than the movie keeps its stream.
  IAVIStream* stream = nullptr;
  // The size WholeFramesAt expects Read to report. A stored frame of another size is not shared
  // but goes through a picture.
  std::int32_t frame_bytes = 0;
  // The rate of the movie's first stream: the frames are counted alike.
  std::uint32_t rate = 0;
  // scale / rate is the length of one frame in seconds: 1001 / 30000 is about 0.0334.
  // WholeFramesAt compares both with a fresh Info, so a stream whose rate has changed since is no
  // longer matched.
  std::uint32_t scale = 0;
};

// The stream of one channel of the movie when its frames are stored as
// writing a picture of them back would store them: a shown channel of its
// own, of plain bottom-up frames of the movie's size at 24 bits (the image)
// or 8 grey bits, whose rows need no padding.
std::optional<StoredFrames> StoredAsWritten(IMovieLayer* movie, std::uint16_t bit) {
  auto file = QueryAs<IMovieFile>(movie);
  IAVIStream* stream = nullptr;
  if (!file || !movie->HasChannels(bit) || file->GetChannelStream(bit, &stream) != S_OK || !stream) return std::nullopt;
  std::int32_t size = 0;
  // The null buffer asks only for the format's size. The second call fills the buffer and may
  // report fewer bytes, so the vector is cut to what was really read before it is parsed.
  if (Failed(stream->ReadFormat(0, nullptr, &size)) || size <= 0) return std::nullopt;
  std::vector<std::uint8_t> format(static_cast<std::size_t>(size));
  if (Failed(stream->ReadFormat(0, format.data(), &size)) || size <= 0) return std::nullopt;
  format.resize(static_cast<std::size_t>(size));
  const auto header = movie::ParseBitmapHeader(format);
  const std::uint16_t depth = bit == kChannelImage ? 24 : 8;
  // DIB rows are rounded up to four bytes, so the stride test lets through only widths that need
  // no filling. At 24 bits a width of 4 gives 12 bytes and passes, while a width of 5 gives 15
  // bytes in a stride of 16 and is refused. The positive height means bottom-up rows.
  if (!header || !movie::IsPlainFrameFormat(*header) || header->bit_count != depth || header->height <= 0 ||
      header->width != movie->GetWidth() || header->height != movie->GetHeight() ||
      movie::DibStride(header->width, depth) != static_cast<std::uint32_t>(header->width) * (depth / 8)) {
    return std::nullopt;
  }
  // An 8-bit sample is a palette index; it can stand for a grey level only when the palette itself
  // is grey.
  if (depth == 8 && !movie::IsGreyPalette(movie::PaletteOf(format))) return std::nullopt;
  AviStreamInfo info;
  // The stream must run at the movie's own frame duration, so that a sample number and a movie
  // frame number mean the same frame. The zero rate is tested first because it is the divisor.
  if (Failed(stream->Info(&info)) || info.rate == 0 ||
      std::abs(static_cast<double>(info.scale) / info.rate - movie->GetFrameDuration()) > 1e-9) {
    return std::nullopt;
  }
  return StoredFrames{stream, static_cast<std::int32_t>(movie::DibImageSize(header->width, header->height, depth)),
                      info.rate, info.scale};
}

// The streams of a layer's channels when each frame of them is stored as a
// picture of it written back would store it: the image with at most its
// alpha, or one grey channel. Empty otherwise.
std::vector<StoredFrames> ChannelsStoredAsWritten(IMovieLayer* movie, std::uint16_t channels) {
  // Image alone and image with alpha pass. Image with mask fails because mask remains once alpha
  // is taken away; mask with selection fails because two grey bits are set; no channels at all
  // fail because none is.
  const auto grey = static_cast<std::uint16_t>(channels & kGreyChannels);
  const bool image = (channels & kChannelImage) != 0;
  if (channels != (channels & (kChannelImage | kGreyChannels)) || (image && (grey & ~kChannelAlpha) != 0) ||
      (!image && std::popcount(grey) != 1)) {
    return {};
  }
  std::vector<StoredFrames> streams;
  for (std::uint16_t bit : {kChannelImage, kChannelAlpha, kChannelSelection, kChannelMask}) {
    if ((channels & bit) == 0) continue;
    const std::optional<StoredFrames> stored = StoredAsWritten(movie, bit);
    // One unfit channel, or one counted at another rate than the first stream, empties the whole
    // list: a layer's frame is shared in all its channels or in none.
    if (!stored || (!streams.empty() && (stored->rate != streams[0].rate || stored->scale != streams[0].scale))) return {};
    streams.push_back(*stored);
  }
  return streams;
}

// Each stream's sample at position is one whole frame (not empty, not short,
// nothing past it).
bool WholeFramesAt(const std::vector<StoredFrames>& streams, std::int32_t position) {
  // An empty list answers no, which sends AppendReversedFrames to its picture path for layers that
  // cannot share stored bytes.
  if (streams.empty()) return false;
  for (const StoredFrames& s : streams) {
    AviStreamInfo info;
    std::int32_t bytes = 0, samples = 0;
    // Info is read anew on each call because writes between calls can change the stream. A sample
    // size of 0 means samples of varying size, one per frame, and a start of 0 lets the frame
    // number serve as the sample number. Read with a null buffer reports the sizes without copying
    // data. The 64-bit cast keeps the signed position and unsigned length comparable.
    if (Failed(s.stream->Info(&info)) || info.sample_size != 0 || info.start != 0 || info.rate != s.rate ||
        info.scale != s.scale || position < 0 || position >= static_cast<std::int64_t>(info.length) ||
        Failed(s.stream->Read(position, 1, nullptr, 0, &bytes, &samples)) || samples != 1 || bytes != s.frame_bytes) {
      return false;
    }
  }
  return true;
}

// Creates the undo item only when there is a recorder, so a caller passing null makes its change
// without an undo entry.
template <class Item, class... Args>
void Record(IUndoStep* recorder, Args&&... args) {
  if (!recorder) return;
  ComPtr<IUndoItem> item(NewComObject<Item>(std::forward<Args>(args)...));
  recorder->AddItem(item);
}

// A missing value and one of any other type both read as 0.0, so a table without "timeMode" counts
// as frame mode. A caller that must tell a missing key from a stored zero has to use Lookup, as
// PasteShape does.
double NumberOf(ISettingValue* value) {
  if (!value) return 0.0;
  if (value->GetType() == SettingType::kShort) return value->GetShort();
  if (value->GetType() == SettingType::kDouble) return value->GetDouble();
  return 0.0;
}

double NumberIn(ISettingsTable* table, const char* key) { return NumberOf(table->Lookup(key)); }

void SetShort(ISettingsTable* table, const char* key, std::int16_t value) {
  table->SetValueAndRelease(key, CreateShortValue(value), nullptr);
}

void SetDouble(ISettingsTable* table, const char* key, double value) {
  table->SetValueAndRelease(key, CreateDoubleValue(value), nullptr);
}

// For callers that cannot go on without the file interface: it throws instead of returning null,
// unlike StoredAsWritten, which treats a missing interface as an ordinary no.
ComPtr<IMovieFile> FileOf(IMovieLayer* movie) {
  auto file = QueryAs<IMovieFile>(movie);
  if (!file) ThrowIfFailed(E_NOINTERFACE);
  return file;
}

// The channel's stream of the movie, or null when it has none.
IAVIStream* ChannelStream(IMovieFile* file, std::uint16_t channel) {
  IAVIStream* stream = nullptr;
  // Compared with S_OK itself, so any other success code also counts as having no stream.
  return file->GetChannelStream(channel, &stream) == S_OK ? stream : nullptr;
}

ComPtr<IPict> NewPicture(const Guid& kind, std::int32_t width, std::int32_t height) {
  ComPtr<IPict> picture;
  ThrowIfFailed(CreatePicture(kind, width, height, picture.Out()));
  return picture;
}

// The fill of a channel the clip lacks: the host's "backgroundColor"
// (premultiplied) for image and alpha, transparent black for the others.
RGBAColor FillFor(std::uint16_t channel, IAppHost* host) {
  if ((channel & kImageAndAlpha) == 0 || !host) return {};
  ComPtr<ISettingValue> value(host->GetSettingValue("backgroundColor"));
  RGBAColor colour;
  if (value && value->GetType() == SettingType::kRgba) {
    colour = value->GetRGBA();
  } else if (value && value->GetType() == SettingType::kRgb) {
    const RGBColor rgb = value->GetRGB();
    // A colour without alpha is taken as opaque, and premultiplying then leaves its parts as they
    // are.
    colour = RGBAColor(rgb.red, rgb.green, rgb.blue, 255);
  } else {
    return {};
  }
  // Premultiplying scales the colour parts by alpha: red 200 at alpha 128 becomes about 100.
  colour.Premultiply();
  return colour;
}

// The keys of the track within [start, end], moved so that start is 0.0.
ComPtr<IKeyTrack> KeysOfRange(IKeyTrack* track, double start, double end, CEditEngine& engine) {
  // The result is never null: a missing or empty track gives an empty one, so callers can ask for
  // its key count at once.
  ComPtr<IKeyTrack> clip(CreateKeyTrack());
  if (!track || track->GetKeyCount() == 0) return clip;
  IKeyTrack::Cursor cursor = 0;
  IKeyTrack::Cursor into = 0;
  // GetNextKey moves the cursor on and sets it to -1 after the last key, so the continue below
  // cannot stall the loop.
  while (cursor != -1) {
    IExtent* value = nullptr;
    const double t = track->GetNextKey(cursor, &value);
    // With a range of 1.0 to 2.0, a key at 1.5 is stored at 0.5 and one at 2.5 is left out. The
    // tolerance keeps keys on the range's ends despite rounding, and SnapTime then tidies the
    // moved time.
    if (t < start - kEps || t > end + kEps || !value) continue;
    clip->SetExtentAt(into, engine.SnapTime(t - start), value);
  }
  return clip;
}

// The table of a "Wisplet Shape", checked before anything changes: it reads
// as a settings table, names a drawing tool, and its "path" (when present)
// is a point list.
struct ParsedShape {
  // Filled from the clipboard and then used by PasteShape as the new object's own settings, which
  // it goes on to change.
  ComPtr<ISettingsTable> table;
  CUnknownPtr shaper;
};

std::optional<ParsedShape> ParseShape(const DataObject& data, IAppHost* host) {
  std::optional<ClipBytes> bytes = data.GetData(ShapeClipFormat());
  if (!bytes) return std::nullopt;
  ParsedShape shape;
  try {
    // Only archive errors are turned into an unreadable shape here; any other exception passes on
    // to the caller.
    CArchive archive(*bytes);
    SerializeSettingsTable(shape.table, archive);
  } catch (const CArchiveException&) {
    return std::nullopt;
  }
  if (!shape.table) return std::nullopt;
  ISettingValue* kind = shape.table->Lookup("shaper");
  if (!kind || kind->GetType() != SettingType::kString || !kind->GetString()) return std::nullopt;
  INamedObjectRegistry* registry = host ? host->GetShaperRegistry() : nullptr;
  shape.shaper.Reset(registry ? registry->CreateInstance(kind->GetString()) : nullptr);
  // PasteShape uses these three interfaces without testing them again: the shaper to build the
  // object, the envelope to convert the time mode and the info to name the environment keys.
  if (!QueryAs<IShaper>(shape.shaper.get()) || !QueryAs<IActionEnvelope>(shape.shaper.get()) ||
      !QueryAs<IShaperInfo>(shape.shaper.get())) {
    return std::nullopt;
  }
  ISettingValue* path = shape.table->Lookup("path");
  // A shape without a path is accepted, but a path of the wrong type is not, because PasteShape
  // offsets its point list without another check.
  if (path && (path->GetType() != SettingType::kPointList || !path->GetPointList())) return std::nullopt;
  return shape;
}

}  // namespace

// The end comes before the start in the parameters, and swapped arguments would still compile.
// Frames, sound and selection keys of the range are put into one AVI, the form
// PasteAviFromClipboard reads back.
void CEditEngine::CopyRangeToStream(IUndoStep* recorder, double end, double start, std::function<void()> lost) {
  // Writes the frame still held in the cache to the movie first, since the copy below reads the
  // movie and would miss it.
  image_layer_->CommitCachedFrame(current_time_, recorder);
  const bool sound = include_sound_ != 0;
  auto channels = static_cast<std::uint16_t>(kImageAndAlpha | kChannelMask | (sound ? kChannelAudio : 0));
  ComPtr<IKeyTrack> keys = KeysOfRange(selection_extents_, start, end, *this);
  // The selection channel is included only when the range holds at least one key.
  if (keys->GetKeyCount() > 0) channels |= kChannelSelection;
  ComPtr<CAviVideoStream> stream(NewComObject<CAviVideoStream>());
  // The end is the time of the last frame, not the moment after it, so one frame is added to the
  // length. At 0.1 s per frame, 0.2 to 0.5 gives 0.4 s, which is the four frames 0.2, 0.3, 0.4 and
  // 0.5.
  ThrowIfFailed(stream->InitFromRange(image_layer_->GetMovieLayer(), 0,
                                      IntRect{0, 0, GetFrameWidth(), GetFrameHeight()}, SnapTime(start),
                                      SnapTime(end - start + GetFrameDuration()), channels, false));
  // Must come before MakeClipboardAvi, so that the keys are in the movie when its bytes are made.
  // They count from 0.0, which is why pasting has to shift them to the paste time.
  SaveSelectionExtents(stream->GetMovieLayer(), keys);
  ClipBytes avi;
  ThrowIfFailed(stream->MakeClipboardAvi(sound, &avi));
  DataOffer offer;
  // The clipboard renders a format once: the bytes move out rather than
  // being copied.
  offer.SetDelayed(kCfRiff, [bytes = std::move(avi)]() mutable { return std::move(bytes); });
  Clipboard().SetData(std::move(offer), std::move(lost));
}

IAviLayer* CEditEngine::CopySelectionToStream(IUndoStep* recorder) {
  image_layer_->CommitCachedFrame(current_time_, recorder);
  // In frame mode start and end are both the current time, and the length below comes to a single
  // frame.
  const bool over_time = time_mode_ != kFrameMode;
  const double start = over_time ? segment_start_ : current_time_;
  const double end = over_time ? segment_end_ : current_time_;
  IKeyTrack* track = GetSelectionExtents();
  if (track->GetKeyCount() == 0) return nullptr;
  // One rectangle serves the whole range, so every copied frame has the same size even when the
  // selection changes over time. Null is returned when there are no keys or the area is empty, and
  // callers must expect it.
  ComPtr<IExtent> area(track->GetExtentInRange(start, end));
  if (!area || area->IsEmpty()) return nullptr;
  ComPtr<CAviVideoStream> stream(NewComObject<CAviVideoStream>());
  ThrowIfFailed(stream->InitFromRange(image_layer_->GetMovieLayer(), 0, area->GetRect(), SnapTime(start),
                                      SnapTime(end - start + GetFrameDuration()),
                                      kImageAndAlpha | kChannelAudio | kChannelSelection, true));
  // The reference passes to the caller, who has to release it.
  return stream.Detach();
}

// Puts the source's frames into one layer at the given time. Streams are handed over whole when
// size and form agree; otherwise each frame is drawn into a picture of the target's size and
// inserted singly.
HRESULT CEditEngine::CopyFramesIntoLayer(IAviLayer* target, IAviLayer* source, double time, IAppHost* host,
                                         IUndoStep* recorder, IInterfaceList* call_list) {
  IMovieLayer* from = source->GetMovieLayer();
  IMovieLayer* into = target->GetMovieLayer();
  if (!from || !into) return E_NOTIMPL;
  // Frames are counted at the source's rate but laid out at the target's, so the count is kept and
  // the duration is not: 1 s at 10 frames per second is 10 frames, which take 0.5 s in a movie of
  // 20 frames per second.
  const std::int32_t n = FrameCount(source->GetLength(), source->GetFrameDuration());
  const double d = target->GetFrameDuration();
  const double total = n * d;
  const std::uint16_t mask = target->GetChannelMask();
  // A layer whose channels the movie lacks has nothing to make room in.
  if (n <= 0 || !into->HasChannels(mask)) return S_OK;
  target->CommitCachedFrame(time, recorder);
  // Null when the caller holds the session open: the writes join it.
  CLayerEditSessionPtr session(target->GetEditSession());
  const std::int32_t w = target->GetWidth();
  const std::int32_t h = target->GetHeight();
  const bool same_size = from->GetWidth() == w && from->GetHeight() == h;
  // Streams go in as they are only when their frames have the movie's form.
  if (same_size && ((mask & kChannelImage) == 0 || from->GetParameter7() == into->GetParameter7())) {
    ComPtr<IMovieFile> source_file = FileOf(from);
    ComPtr<IMovieFile> target_file = FileOf(into);
    // The bit is shifted in 16 bits, so after the highest one it becomes 0. The test for 0 ends
    // the loop there; a mask with the top bit set would otherwise never stop it.
    for (std::uint16_t bit = 1; bit != 0 && bit <= mask; bit = static_cast<std::uint16_t>(bit << 1)) {
      if ((mask & bit) == 0) continue;
      if (IAVIStream* stream = ChannelStream(source_file, bit)) {
        ThrowIfFailed(target_file->WriteChannel(bit, time, total, stream, 1));
      } else if (into->HasChannels(bit)) {
        const RGBAColor fill = FillFor(bit, host);
        ThrowIfFailed(target_file->CreateChannels(bit, time, total, w, h, 0, 0, fill.red, fill.green, fill.blue,
                                                  fill.alpha, 1));
      }
    }
  } else {
    ChannelProgress progress(true, n, kPasteCaption, kPasteMessage);
    const double source_d = source->GetFrameDuration();
    // For each axis, the offset in the target (to), the offset in the frame (from) and the number
    // of pixels copied (size), as CopyFrom takes them below.
    const Placement x = Centre(w, from->GetWidth());
    const Placement y = Centre(h, from->GetHeight());
    const std::uint16_t channels = mask & kVideoLikeChannels;
    // One picture is reused for all frames: a colour one when the layer holds the image, else a
    // matte.
    ComPtr<IPict> work = NewPicture((mask & kChannelImage) != 0 ? kPictKindColor : kPictKindMatte, w, h);
    double t = time;
    for (std::int32_t i = 0; i < n; ++i) {
      ComPtr<IPictAccess> access;
      ThrowIfFailed(work->OpenAccess(work->GetKind(), kPictAccessWrite, access.Out()));
      // Cleared for every frame, because a frame smaller than the target leaves a border that
      // would still show the one before.
      ThrowIfFailed(access->FillRect(0, 0, w, h, 0, 0, 0, 0));
      // Gives up the write access before CopyFrom writes to the same picture.
      access = nullptr;
      ComPtr<IPict> frame;
      // Reading steps by the source's frame duration while t steps by the target's, so frame i
      // stays frame i even when the rates differ.
      ThrowIfFailed(from->GetFramePicture(channels, i * source_d, nullptr, frame.Out(), nullptr));
      if (!frame) ThrowIfFailed(E_INVALIDARG);
      ThrowIfFailed(work->CopyFrom(x.to, y.to, x.size, y.size, frame, x.from, y.from));
      target->InsertFrames(work, t, 1, recorder);
      progress.Step(i + 1);
      t += d;
    }
  }
  // The range names the last new frame, not the end of it: five frames of 0.1 s at 1.0 are
  // reported as 1.0 to 1.4.
  target->GetFrameReader()->FramesInserted(time, time + total - d, call_list, 1);
  if (session) session->Commit(recorder);
  return S_OK;
}

// Inserts the clipboard's clip at the current time: first the picture layers, then the sound, then
// the selection keys. Without a clip it returns kAviErrNoData and changes nothing.
HRESULT CEditEngine::PasteAviFromClipboard(IInterfaceList* call_list, IUndoStep* recorder) {
  std::unique_ptr<DataObject> contents = Clipboard().Contents();
  std::optional<ClipBytes> bytes = contents ? contents->GetData(kCfRiff) : std::nullopt;
  if (!bytes) return kAviErrNoData;
  ComPtr<IAviLayer> clip;
  // The bytes go into shared ownership, so the clip can read from them for as long as it needs.
  HRESULT status = CreateAviStreamFromAvi(std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)),
                                          clip.Out());
  if (Failed(status)) return status;
  const double t = current_time_;
  const double d = GetFrameDuration();
  const std::int32_t n = FrameCount(clip->GetLength(), clip->GetFrameDuration());
  // The same span CopyFramesIntoLayer works out for itself; sound, selection keys and notices
  // below must use it too, or they would drift from the frames.
  const double total = n * d;
  if (n <= 0) return S_OK;
  image_layer_->CommitCachedFrame(t, recorder);
  // Opened before the layers are written, so that the writes in CopyFramesIntoLayer join it and
  // the commit at the end covers them together.
  CLayerEditSessionPtr session(image_layer_->GetEditSession());
  IAppHost* host = document_ ? document_->GetHost() : nullptr;
  for (IAviLayer* layer : {image_layer_.get(), selection_layer_.get(), mask_layer_.get()}) {
    if (!layer) continue;
    status = CopyFramesIntoLayer(layer, clip, t, host, recorder, call_list);
    if (Failed(status)) return status;
  }

  IMovieLayer* movie = image_layer_->GetMovieLayer();
  if (include_sound_ != 0 && (clip->GetMovieLayer()->HasChannels(kChannelAudio) || movie->HasChannels(kChannelAudio))) {
    ComPtr<IMovieFile> file = FileOf(movie);
    // The clip's sound goes in over the span of the pasted frames. When the clip is silent but the
    // movie has sound, the movie's own tail is moved instead.
    if (IAVIStream* sound = ChannelStream(FileOf(clip->GetMovieLayer()), kChannelAudio)) {
      status = file->WriteChannel(kChannelAudio, t, total, sound, 1);
      if (Failed(status)) return status;
    } else if (IAVIStream* own = ChannelStream(file, kChannelAudio)) {
      // The movie's sound after the paste point moves later with its frames.
      AviStreamInfo info;
      status = own->Info(&info);
      if (Failed(status)) return status;
      if (info.rate == 0 || info.scale == 0) return kAviErrBadFormat;
      // Time to sample number, rounded to the nearest: at rate 22050 and scale 1, 2.0 s is sample
      // 44100. Sound that ends at or before that sample has no tail to move.
      auto start = static_cast<std::int32_t>(t * info.rate / info.scale + 0.5);
      if (info.length > static_cast<std::uint32_t>(start)) {
        std::int32_t length = static_cast<std::int32_t>(info.length) - start;
        IAVIStream* copied = nullptr;
        status = CopyStreamRange(own, &start, &length, &copied);
        // Takes the reference over before the status is tested, so that the early return releases
        // it too.
        ComPtr<IAVIStream> copy(copied);
        if (Failed(status)) return status;
        // CopyStreamRange receives the length by address, so the duration is worked out from the
        // value it leaves there.
        const double moved = static_cast<double>(length) * info.scale / info.rate;
        // The tail must have been copied by now, since this removes it from the movie. The count
        // is truncated and one is added to take in a part frame: 1.25 s at 0.1 s per frame gives
        // 12 + 1 = 13 frames. The copy is then written back later by the pasted span.
        status = movie->DeleteFrames(kChannelAudio, t, TruncateTo<std::int32_t>(moved / d) + 1);
        if (Succeeded(status)) status = file->WriteChannel(kChannelAudio, t + total, moved, copy, 1);
        if (Failed(status)) return status;
      }
    }
  }

  companion_->FramesInserted(t, t + total - d, call_list, 1);
  if (thumbnail_client_) thumbnail_client_->Drop(t, t + total - d);

  // Two gaps line the keys up: the movie's keys from t on move later by the pasted span, and the
  // clip's keys, counted from 0.0, move later by t. With t at 1.0, a clip key at 0.2 lands at 1.2.
  // The union of both becomes the new selection.
  ComPtr<IKeyTrack> moved(GetSelectionExtents()->InsertGap(t, total));
  if (ComPtr<IKeyTrack> keys{LoadSelectionExtents(clip->GetMovieLayer())}) {
    ComPtr<IKeyTrack> placed(keys->InsertGap(0.0, t));
    moved.Reset(moved->UnionedWith(placed));
  }
  SetSelectionExtents(moved, recorder);
  if (session) session->Commit(recorder);
  return S_OK;
}

ActionStatus CEditEngine::PasteAsFloatingSelection(const RealPoint* paste_point, IInterfaceList* call_list,
                                                   IUndoStep* recorder, IMovieDocument* document,
                                                   const DataObject& data) {
  // The shape wins when the data offers a picture as well, so a copied object comes back as an
  // object and not as flat pixels.
  if (data.HasFormat(ShapeClipFormat())) return PasteShape(paste_point, call_list, recorder, document, data);
  return PastePicture(recorder, document, data);
}

ActionStatus CEditEngine::PasteShape(const RealPoint* paste_point, IInterfaceList* call_list, IUndoStep* recorder,
                                     IMovieDocument* document, const DataObject& data) {
  IAppHost* host = document ? document->GetHost() : nullptr;
  // All checks of the clipboard data happen here, so an unreadable shape fails before the engine's
  // active object or floating layer is touched.
  std::optional<ParsedShape> shape = ParseShape(data, host);
  if (!shape) {
    SetActionErrorId(kShapeUnreadable);
    return kActionFailed;
  }
  ISettingsTable* table = shape->table;
  auto shaper = QueryAs<IShaper>(shape->shaper.get());
  auto envelope = QueryAs<IActionEnvelope>(shape->shaper.get());
  ComPtr<IObjectInstance> object(CreateObjectInstance());
  object->Init(table, 1, shaper, document);
  if (auto edit = QueryAs<IShaperEdit>(shape->shaper.get())) edit->SetHost(document, object->GetNumber());

  // The key is a request to take the host's current settings. It is removed before they are copied
  // in, so it does not stay in the new object. A shape gets this far only with a shaper made by
  // the host's registry, so host is not null.
  if (table->Lookup("grabEnvironment")) {
    table->RemoveValue("grabEnvironment", nullptr);
    auto info = QueryAs<IShaperInfo>(shape->shaper.get());
    ComPtr<ISettingsTable> environment(host->BuildInkBrushSettings(info->GetEnvironmentKeys()));
    if (environment) table->CopyFrom(environment, nullptr, nullptr);
  }
  // The pasted time mode held to the two modes (any number but 0 is over
  // time, as the envelope reads it) before the envelope converts it.
  const double pasted_mode = NumberIn(table, "timeMode");
  const std::int16_t mode = pasted_mode != 0.0 && !std::isnan(pasted_mode) ? kTimeMode : kFrameMode;
  // NaN differs from every number, itself included, so a stored NaN is rewritten here as frame
  // mode. A table without the key is left without it.
  if (table->Lookup("timeMode") && pasted_mode != mode) SetShort(table, "timeMode", mode);
  if (mode != time_mode_) envelope->ChangeTimeMode(object, time_mode_, nullptr);
  // Set after the envelope has converted the mode, so the engine's current times replace whatever
  // the clipboard or the conversion left in the table.
  SetDouble(table, "time", current_time_);
  SetDouble(table, "startTime", segment_start_);
  SetDouble(table, "endTime", segment_end_);
  if (paste_point) {
    // The whole path is shifted so that the object's position at the current time falls on the
    // paste point: from (40, 30) to a paste point of (100, 50) each point moves by (60, 20). The
    // times above must be set before the position is asked for.
    const RealPoint at = GetPositionOnPath(object, current_time_);
    if (ISettingValue* path = table->Lookup("path")) {
      path->GetPointList()->Offset(RealPoint{paste_point->x - at.x, paste_point->y - at.y}, 0.0, 0.0);
    }
  }

  // The null object means that undoing leaves no active object. The item also notes the engine's
  // object counter as it is constructed.
  Record<CActiveObjectUndo>(recorder, this, nullptr);
  active_object_ = std::move(object);
  if (ComPtr<IAviLayer> layer = ResolveLayerToken(data)) SetFloatingLayer(layer, recorder);
  RefreshActiveObject(call_list);
  CheckActiveObjectVisible(document);
  return kActionDone;
}

void CEditEngine::CheckActiveObjectVisible(IMovieDocument* document) {
  IMovieViewSite* view = document ? document->GetActiveViewSite() : nullptr;
  if (!view || !active_object_) return;
  double t = current_time_;
  // Outside its segment the object is not shown at the current time, so its first frame is checked
  // instead: with a segment of 2.0 to 3.0 and the current time at 5.0, the check is made at 2.0
  // and the AtStart messages are used.
  if (time_mode_ != kFrameMode && (t < segment_start_ - kEps || t > segment_end_ + kEps)) t = segment_start_;
  const bool now = NearlyEqual(t, current_time_, kEps);
  const IntRect client = view->GetClientRect();
  ComPtr<IPointList> points(active_object_->GetShaper()->GetTransformedPoints(active_object_, t, nullptr));
  // An object without points gets an empty rectangle, which meets nothing and is therefore
  // reported as outside.
  const IntRect bounds = points && points->GetCount() > 0 ? points->GetBounds(0, points->GetCount(), nullptr)
                                                          : IntRect{};
  if (IntersectRect(bounds, client).IsEmpty()) {
    ShowResourceMessage(now ? kObjectOutside : kObjectOutsideAtStart);
    return;
  }
  const RealPoint centre = GetPositionOnPath(active_object_, t);
  // Floor, not a cast: -0.5 becomes -1 and counts as left of a client area starting at 0, where
  // truncation would give 0. Right and bottom edges are exclusive.
  const double cx = std::floor(centre.x);
  const double cy = std::floor(centre.y);
  if (cx < client.left || cx >= client.right || cy < client.top || cy >= client.bottom)
    ShowResourceMessage(now ? kCentreOutside : kCentreOutsideAtStart);
}

ActionStatus CEditEngine::PastePicture(IUndoStep* recorder, IMovieDocument* document, const DataObject& data) {
  // Two failures are told apart: data that offers no picture at all, and a picture that is offered
  // but cannot be read, whether that shows as a failed status or as an archive exception.
  if (!OffersPicture(data)) {
    SetActionErrorId(kNoImageData);
    return kActionFailed;
  }
  ComPtr<IPict> picture;
  try {
    if (Failed(CreatePictureFromDataObject(data, picture.Out()))) picture = nullptr;
  } catch (const CArchiveException&) {
    picture = nullptr;
  }
  if (!picture) {
    SetActionErrorId(kCannotPasteBitmap);
    return kActionFailed;
  }
  const std::int32_t w = picture->GetWidth();
  const std::int32_t h = picture->GetHeight();
  ComPtr<CAviVideoStream> stream(NewComObject<CAviVideoStream>());
  // The picture becomes a movie of a single frame, because the engine's floating layer has to be a
  // layer.
  ThrowIfFailed(stream->InitFromPicture(picture, 0, IntRect{0, 0, w, h}, 0.0, GetFrameDuration()));
  SetFloatingLayer(stream, recorder);

  IAppHost* host = document->GetHost();
  ComPtr<ISettingsTable> table(CreateSettingsTable());
  table->SetValueAndRelease("shaper", CreateStringValue("Floating Selection"), nullptr);
  // Read before the tool change below replaces it, and kept in the new object's settings as
  // "previousShaper".
  ComPtr<ISettingValue> previous(host->GetSettingValue("shaper"));
  CActionPtr change_tool(CreateAction(kActionChangeTool, document, 0, table));
  const ActionStatus changed = host->Execute(change_tool);
  // Both codes mean that the tool was changed; any other ends the paste and is passed to the
  // caller before an object is created.
  if (changed != kActionDone && changed != kActionDoneNoLimitCheck) return changed;

  if (previous) table->SetValue("previousShaper", previous, nullptr);
  SetDouble(table, "xScale", 1.0);
  SetDouble(table, "yScale", 1.0);
  SetDouble(table, "xRotation", 0.0);
  SetDouble(table, "yRotation", 0.0);
  SetDouble(table, "zRotation", 0.0);
  ComPtr<IPointList> path(CreatePointList());
  const RealPoint centre{static_cast<double>(GetFrameWidth() / 2), static_cast<double>(GetFrameHeight() / 2)};
  // The path begins and ends on the same point, the middle of the frame, so the object stands
  // still. Halves are rounded down: a width of 321 gives 160.
  path->Append(centre, 0.0, 0.0);
  path->Append(centre, 0.0, 0.0);
  table->SetValueAndRelease("path", CreatePointListValue(path), nullptr);
  // Half the picture's size, rounded down, as the reference offset: a picture 101 wide gives 50.
  SetShort(table, "floaterXRefOffset", static_cast<std::int16_t>(w / 2));
  SetShort(table, "floaterYRefOffset", static_cast<std::int16_t>(h / 2));
  SetShort(table, "floaterFirstFrame", 0);
  SetShort(table, "floaterLoopType", 3);
  CActionPtr create(CreateAction(kActionCreateObject, document, 0, table));
  return host->Execute(create);
}

void CEditEngine::AppendReversedFrames(std::int32_t, IUndoStep* recorder) {
  image_layer_->CommitCachedFrame(current_time_, recorder);
  const double d = GetFrameDuration();
  const double old_length = GetMovieLength();
  const std::int32_t n = FrameCount(old_length, d);
  // The first and last frames are not repeated, so a looping movie does not show them twice in a
  // row. Five frames, 0 to 4, give m = 3: frames 3, 2 and 1 are appended as 5, 6 and 7. With two
  // frames or fewer there is nothing to add.
  const std::int32_t m = n - 2;
  if (m <= 0) return;
  // Layers whose channel the movie lacks stay as they are.
  std::vector<IAviLayer*> layers;
  std::vector<std::uint16_t> channels;
  for (IAviLayer* layer : {image_layer_.get(), selection_layer_.get(), mask_layer_.get()}) {
    const auto bits = static_cast<std::uint16_t>(layer->GetChannelMask() & kVideoLikeChannels);
    if (!layer->GetMovieLayer()->HasChannels(bits)) continue;
    layers.push_back(layer);
    channels.push_back(bits);
  }
  std::vector<CLayerEditSessionPtr> sessions;
  // All sessions are opened before the first write and committed after the last. An entry may be
  // null, hence the test at the commit.
  for (IAviLayer* layer : layers) sessions.emplace_back(layer->GetEditSession());
  std::vector<std::vector<StoredFrames>> stored;
  for (std::size_t k = 0; k < layers.size(); ++k) {
    // A layer of other channels besides would repeat those too.
    const bool only_frames = layers[k]->GetChannelMask() == channels[k];
    // An entry is pushed for every layer, empty when its bytes cannot be shared, so that one index
    // k serves layers, channels and stored alike.
    stored.push_back(only_frames ? ChannelsStoredAsWritten(layers[k]->GetMovieLayer(), channels[k])
                                 : std::vector<StoredFrames>{});
  }
  // The texts the document holds for the next long operation, else the
  // ping-pong's own.
  int caption = -1;
  int message = -1;
  if (!document_ || !document_->GetPendingProgressText(caption, message)) {
    caption = kPingPongCaption;
    message = kPingPongMessage;
  }
  ChannelProgress progress(true, m, static_cast<unsigned>(caption), static_cast<unsigned>(message));
  // The new keys are collected in a copy; the engine's own track stays unchanged until
  // SetSelectionExtents replaces it with the recorder at hand.
  ComPtr<IKeyTrack> keys(GetSelectionExtents()->Clone());
  IKeyTrack::Cursor into = 0;
  for (std::int32_t i = 0; i < m; ++i) {
    // Sources run down from n - 2 to 1 and destinations up from n, so no write lands on a frame
    // that is still to be read.
    const double source = FrameToTime(n - 2 - i);
    const double destination = FrameToTime(n + i);
    for (std::size_t k = 0; k < layers.size(); ++k) {
      // A frame stored as its picture would be written is repeated by sharing
      // its bytes: the same bytes, without reading and writing them again.
      if (WholeFramesAt(stored[k], n - 2 - i)) {
        // The source is given twice because the range to repeat starts and ends on the same frame.
        layers[k]->DuplicateFrames(source, source, destination, recorder, 1);
        continue;
      }
      ComPtr<IPict> picture;
      ThrowIfFailed(layers[k]->GetMovieLayer()->GetFramePicture(channels[k], source, nullptr, picture.Out(), nullptr));
      if (!picture) ThrowIfFailed(E_INVALIDARG);
      layers[k]->InsertFrames(picture, destination, 1, recorder);
    }
    // The selection is mirrored along with the frames; a frame for which the track gives no extent
    // adds no key.
    if (IExtent* key = keys->GetValueAt(source)) keys->SetExtentAt(into, destination, key);
    progress.Step(i + 1);
  }
  for (CLayerEditSessionPtr& session : sessions) {
    if (session) session->Commit(recorder);
  }
  SetSelectionExtents(keys, recorder);
  if (document_) {
    document_->UpdateAllViews(nullptr, 0, nullptr);
    if (ITimeBar* bar = document_->GetHost() ? document_->GetHost()->GetTimeBar() : nullptr) {
      bar->Update();
      bar->OnFramesChanged(2 * old_length, old_length, this);
    }
  }
}

void CEditEngine::RenderActiveObject(IUndoStep* recorder, IInterfaceList* call_list, bool include_end) {
  if (!active_object_) return;
  ISettingsTable* settings = active_object_->GetSettings();
  // "finalRender" marks the object's render into the frames while it lasts;
  // a value the object had before (a fill's tool gives it one) is put back.
  ComPtr<ISettingValue> had_final(settings->Lookup("finalRender") ? settings->Lookup("finalRender")->Clone() : nullptr);
  SetShort(settings, "finalRender", 1);
  const bool over_time = NumberIn(settings, "timeMode") != 0.0;
  const double d = GetFrameDuration();
  // In frame mode both ends read "time", so they are equal and one frame is rendered.
  double start = NumberIn(settings, over_time ? "startTime" : "time");
  double end = NumberIn(settings, over_time ? "endTime" : "time");
  if (over_time && !include_end) end -= d;
  // Both ends count: 0.0 to 0.4 at 0.1 s per frame is 5 frames, or 4 without the end. A segment of
  // one frame without its end gives 0, and the loop below writes nothing.
  const std::int32_t count = over_time ? TimeToFrame(end) - TimeToFrame(start) + 1 : 1;
  ChannelProgress progress(count > 1, count, kRenderCaption, kRenderMessage);

  bool notices = false;
  IAppHost* host = document_ ? document_->GetHost() : nullptr;
  if (ComPtr<IInkInstance> ink{host ? host->GetCurrentInk() : nullptr}) {
    InkInfo info;
    notices = ink->GetInfo(5, &info) != 0 && static_cast<std::int16_t>(info.value) != 0;
  }
  ComPtr<IKeyTrack> extents(GetActiveObjectExtents());
  IAviLayer* target = ChooseInkTargetLayer();
  CLayerEditSessionPtr session;
  // A single frame on the image layer is written without a session; PutFrameMasked is told of a
  // single frame by its last argument. Every other render gathers its writes in one session.
  if (count != 1 || target != image_layer_.get()) session.Reset(target->GetEditSession());
  IShaper* shaper = active_object_->GetShaper();
  // The mask limits only what is rendered into the image layer, and only while it is switched on.
  const bool use_mask = target == image_layer_.get() && mask_on_ != 0;
  const std::int32_t first = TimeToFrame(start);
  for (std::int32_t frame = first; frame - first < count; ++frame) {
    const double t = FrameToTime(frame);
    progress.Step(frame - first + 1);
    // Frames where the object has no extent or no picture are skipped, but progress has already
    // counted them.
    ComPtr<IExtent> extent(shaper->GetExtent(active_object_, t));
    if (!extent) continue;
    // When the ink asks for it, the companion hears of each frame just before the object's picture
    // for it is fetched. The notice for the whole range after the loop is sent in either case.
    if (notices && extents) {
      if (IExtent* key = extents->GetValueAt(t)) {
        ComPtr<IKeyTrack> one(CreateKeyTrack());
        IKeyTrack::Cursor cursor = 0;
        one->SetExtentAt(cursor, t, key);
        companion_->FramesChanged(one, t, t, call_list);
      }
    }
    ComPtr<IPict> picture(companion_->GetObjectPictureAt(t));
    if (!picture) continue;
    target->PutFrameMasked(picture, extent, t, use_mask, mask_layer_, recorder, count == 1);
  }
  companion_->FramesChanged(extents, start, end, call_list);
  if (session) session->Commit(recorder);
  if (had_final) {
    settings->SetValue("finalRender", had_final.get(), nullptr);
  } else {
    settings->RemoveValue("finalRender", nullptr);
  }
  // Only a render over time resets the scope, and the recorder makes that part of the same undo
  // step.
  if (over_time) SetScope(kScopeBothKeyframes, recorder);
}

}  // namespace mosaro
