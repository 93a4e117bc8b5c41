/*
 * Keys a whole movie by a colour chosen on its first frame. Frames are read from the given layer
 * as DIBs, run through the chroma filter into one reused picture, and written at the same times
 * into the movie opened again. All writing happens inside one edit held by KeyEdit, which ends it
 * by commit or abandon on every way out.
 */
#include "model/key_color_job.h"

#include <algorithm>
#include <vector>

#include "core/com_ptr.h"
#include "core/exceptions.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/message_table.h"
#include "core/ui_services.h"
#include "model/movie_factory.h"
#include "platform/picture/chroma_filter.h"
#include "platform/picture/dib_read_filter.h"
#include "platform/picture/picture.h"

namespace mosaro {
namespace {

constexpr unsigned kKeyCaption = 61356;
constexpr unsigned kKeyMessage = 61357;
constexpr std::uint16_t kImageAndAlpha = kChannelImage | kChannelAlpha;
// Where a packed DIB keeps its bit count.
constexpr std::size_t kBitCountOffset = 14;

// The image frame at time as a DIB, or null when the movie gives none.
std::shared_ptr<const Dib> FrameDib(IMovieLayer* layer, double time) {
  std::vector<std::uint8_t> packed;
  // The size check comes before the bit count is read, since a shorter buffer may not reach that
  // far.
  if (!Succeeded(layer->GetFrameDib(kChannelImage, time, &packed)) || packed.size() < kDibHeaderSize) return nullptr;
  const std::uint16_t bits = static_cast<std::uint16_t>(packed[kBitCountOffset] | packed[kBitCountOffset + 1] << 8);
  // Other depths count as no frame: on the first frame the job then returns S_FALSE, on a later
  // one it throws.
  if (bits != 8 && bits != 24) return nullptr;
  return std::make_shared<const Dib>(ParsePackedDib(packed));
}

// The edit of the movie opened again: abandoned once, whether by Cancel or
// by a failure, and never again after that.
class KeyEdit {
 public:
  // If BeginEdit fails, the constructor throws and the destructor never runs, so an edit that did
  // not begin is not aborted.
  explicit KeyEdit(IMovieLayer* layer) : layer_(layer) { ThrowIfFailed(layer_->BeginEdit()); }
  ~KeyEdit() {
    if (open_) layer_->AbortEdit();
  }
  KeyEdit(const KeyEdit&) = delete;
  KeyEdit& operator=(const KeyEdit&) = delete;
  void Abandon() {
    // Cleared first, so the destructor that runs as the cancel exception passes does not abort a
    // second time.
    open_ = false;
    layer_->AbortEdit();
  }
  void Commit() {
    std::int32_t version = 0;
    // From here the edit counts as ended even if EndEdit fails: the failure is thrown with no
    // AbortEdit after it.
    open_ = false;
    ThrowIfFailed(layer_->EndEdit(&version));
  }

 private:
  IMovieLayer* layer_;
  bool open_ = true;
};

}  // namespace

std::int32_t KeyPaletteSize(const Dib& frame) {
  if (frame.BitCount() > 8) return 0;
  const std::uint32_t implied = DibPaletteSize(frame.header);
  // A header that implies 256 entries over a palette of 16 gives 16, so an index below the result
  // always has an entry.
  return static_cast<std::int32_t>(std::min<std::size_t>({implied, frame.palette.size(), 256}));
}

HRESULT KeyFrameFilter(const KeyColorValues& values, const std::shared_ptr<const Dib>& frame, VXFilterPtr* out) {
  VXFilterPtr source;
  HRESULT status = CreateDibReadFilter(frame, 24, 0, 0, frame->Width(), frame->Height(), &source);
  // A reader that cannot be made ends the call before *out is touched.
  if (!Succeeded(status)) return status;
  VXFilterPtr key_source;
  status = CreateDibReadFilter(frame, values.mode == kKeyIndex ? 8 : 24, 0, 0, frame->Width(), frame->Height(),
                               &key_source);
  if (!Succeeded(status)) return status;
  return MAKECHROMAFILTER(std::move(source), std::move(key_source), values.index, values.red, values.green,
                          values.blue, values.tolerance, values.soft_edge, out);
}

HRESULT ApplyKeyColorToMovie(const std::string& path, IMovieLayer* layer, bool keying_default,
                             KeyColorChooser& chooser, IMovieLayer** out) {
  *out = nullptr;
  // The file interface serves only as a test that the layer stands on a movie file.
  ComPtr<IMovieFile> file = QueryAs<IMovieFile>(layer);
  if (!file || !layer->HasChannels(kChannelImage)) return S_FALSE;
  const std::int32_t count = layer->GetFrameCount();
  const double d = layer->GetFrameDuration();
  const double start = layer->GetStartTime();
  std::shared_ptr<const Dib> first = FrameDib(layer, start);
  if (!first) return S_FALSE;

  KeyColorValues values;
  // The choice comes before the movie is opened again, so a cancel or No Keying leaves nothing to
  // take back.
  if (!chooser.Choose(first, keying_default, &values)) return E_ABORT;
  if (values.mode == kKeyNone) return S_FALSE;

  IMovieLayer* raw = nullptr;
  const HRESULT opened = OpenModelMovie(path, "AVIVideo", kOpenModeCreate, 0xFFFF, &raw);
  // Taken over before the status is checked, so a layer handed out along with a failure is still
  // released.
  ComPtr<IMovieLayer> keyed(raw);
  if (!Succeeded(opened)) return opened;
  if (!keyed) return E_FAIL;

  std::unique_ptr<ProgressReporter> progress = Ui().CreateProgress();
  const std::string caption(LoadMessageText(kKeyCaption));
  const std::string message(LoadMessageText(kKeyMessage));
  progress->Update(0, count, &caption, &message);
  progress->Show();
  ComPtr<IPict> picture;
  ThrowIfFailed(CreatePicture(kPictKindColor, first->Width(), first->Height(), picture.Out()));
  // Declared after keyed and so destroyed before it: the layer is still alive when the destructor
  // aborts the edit.
  KeyEdit edit(keyed);
  for (std::int32_t i = 0; i < count; ++i) {
    // Cancel is noticed before each frame; once the last frame is under way the job runs through
    // to the commit.
    if (!progress->Update(i, count)) {
      edit.Abandon();
      throw CUserException();
    }
    // Multiplying instead of adding up the duration keeps rounding errors from growing along the
    // movie.
    const double time = start + i * d;
    std::shared_ptr<const Dib> frame = FrameDib(layer, time);
    if (!frame) throw CMemoryException();
    VXFilterPtr filter;
    ThrowIfFailed(KeyFrameFilter(values, frame, &filter));
    ThrowIfFailed(picture->RenderFilter(std::move(filter), 0, 0, 0));
    ThrowIfFailed(keyed->ReplaceFrame(kImageAndAlpha, time, picture));
  }
  // The commit comes before the layer is handed out, so a failed one leaves *out null and releases
  // the layer.
  edit.Commit();
  *out = keyed.Detach();
  return S_OK;
}

}  // namespace mosaro
