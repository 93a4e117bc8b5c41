/*
 * Holds one edited picture until it is written to the movie, and records its changes for undo.
 * Store and WriteBack change it: with a recorder each adds an undo item, without one each calls
 * KeepNewestWhole. An item owns a whole picture or keeps a difference that fits just the revision
 * it ends at, so the items form a chain and undo must run newest first. Items hold a reference to
 * the frame; the frame lists its difference items by raw pointer.
 */
#include "model/pending_frame.h"

#include <algorithm>
#include <limits>

#include "core/exceptions.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/movie_file.h"
#include "model/frame_reader.h"

namespace mosaro {

ComPtr<IPict> CPendingFrame::CopyPicture() const { return mosaro::CopyPicture(picture_); }

void CPendingFrame::Set(ComPtr<IPict> picture, double time) {
  picture_ = std::move(picture);
  time_ = time;
}

namespace {

// One counter serves all frames and starts at 1, so 0 stays the revision of a frame that was never
// changed.
std::uint64_t NextRevision() {
  static std::uint64_t last = 0;
  return ++last;
}

bool SameShape(IPict* a, IPict* b) {
  return a->GetWidth() == b->GetWidth() && a->GetHeight() == b->GetHeight() &&
         a->GetBytesPerPixel() == b->GetBytesPerPixel() && a->GetKind() == b->GetKind();
}

// The rows of a picture, read through an access kept open while they are used.
movie::FrameRows ReadRows(IPict* picture, ComPtr<IPictAccess>& access) {
  ThrowIfFailed(picture->OpenAccess(picture->GetKind(), kPictAccessRead, access.Out()));
  const std::int32_t w = picture->GetWidth(), h = picture->GetHeight();
  const std::size_t row_bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(picture->GetBytesPerPixel());
  const std::uint8_t* first = access->GetRunPointer(0, 0, w);
  if (!first) ThrowIfFailed(E_FAIL);
  // The stride is measured between rows 0 and 1; a picture of one row has no second row to ask
  // for.
  const std::size_t stride = h > 1 ? static_cast<std::size_t>(access->GetRunPointer(0, 1, w) - first) : row_bytes;
  return {first, stride, row_bytes, static_cast<std::size_t>(h)};
}

// Writes the kept bytes over the picture.
void WriteDelta(IPict* picture, const movie::FrameDelta& delta) {
  ComPtr<IPictAccess> access;
  ThrowIfFailed(picture->OpenAccess(picture->GetKind(), kPictAccessWrite, access.Out()));
  const std::int32_t w = picture->GetWidth(), h = picture->GetHeight();
  const std::size_t row_bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(picture->GetBytesPerPixel());
  std::uint8_t* first = access->GetRunPointerForWrite(0, 0, w);
  if (!first) throw CMemoryException();
  const std::size_t stride = h > 1 ? static_cast<std::size_t>(access->GetRunPointerForWrite(0, 1, w) - first) : row_bytes;
  delta.ApplyTo(movie::WritableRows{first, stride, row_bytes, static_cast<std::size_t>(h)});
  access->EndRun();
}

}  // namespace

CPendingFrame::~CPendingFrame() = default;

// Only the newest item needs this, since older differences apply to pictures that newer items
// restore. With revisions 1, 2, 3 and an unrecorded store, the item 2 to 3 becomes a whole picture
// 2, and the item 1 to 2 still fits it. The loop must stop after MakeWhole, which erases the item
// from the set being walked.
void CPendingFrame::KeepNewestWhole() {
  for (CPendingFrameUndo* item : deltas_) {
    if (item->after_ == revision_ && item->delta_) {
      item->MakeWhole();
      break;
    }
  }
}

void CPendingFrame::Store(IPict* picture, double time, IUndoStep* recorder) {
  ComPtr<IPict> copy = mosaro::CopyPicture(picture);
  const std::uint64_t next = NextRevision();
  if (recorder) {
    ComPtr<CPendingFrameUndo> item(picture_ && SameShape(picture_, copy)
                                       ? NewComObject<CPendingFrameUndo>(this, picture_.get(), copy.get(), time_)
                                       : NewComObject<CPendingFrameUndo>(this, picture_ ? CopyPicture() : nullptr, time_));
    item->before_ = revision_;
    item->after_ = next;
    recorder->AddItem(item);
  } else {
    KeepNewestWhole();
  }
  // The undo item has taken the old time by now; a frame that already holds a picture keeps its
  // time.
  if (!picture_) time_ = time;
  picture_ = std::move(copy);
  revision_ = next;
}

void CPendingFrame::WriteBack(IAviLayer* layer, IUndoStep* recorder) {
  if (!picture_) return;
  IMovieLayer* movie = layer->GetMovieLayer();
  ThrowIfFailed(movie->BeginEdit());
  std::int32_t version = 0;
  try {
    ThrowIfFailed(movie->ReplaceFrame(layer->GetChannelMask(), time_, picture_));
    ThrowIfFailed(movie->EndEdit(&version));
  } catch (...) {
    // The picture, revision and binding are still untouched here, so the frame keeps its edit
    // after a failure.
    movie->AbortEdit();
    throw;
  }
  BindSnapshot(*next_snapshot_, movie, version);
  // Undo items recorded so far share the binding just filled; those recorded from now on need a
  // new one for the following write-back.
  next_snapshot_ = std::make_shared<SnapshotBinding>();
  const std::uint64_t next = NextRevision();
  if (recorder) {
    ComPtr<CPendingFrameUndo> item(NewComObject<CPendingFrameUndo>(this, CopyPicture(), time_));
    item->before_ = revision_;
    item->after_ = next;
    recorder->AddItem(item);
  } else {
    KeepNewestWhole();
  }
  picture_.Reset();
  revision_ = next;
}

CPendingFrameUndo::CPendingFrameUndo(CPendingFrame* frame, ComPtr<IPict> picture, double time)
    : frame_(ComPtr<CPendingFrame>::Share(frame)), picture_(std::move(picture)), time_(time) {}

CPendingFrameUndo::CPendingFrameUndo(CPendingFrame* frame, IPict* older, IPict* newer, double time)
    : frame_(ComPtr<CPendingFrame>::Share(frame)), time_(time) {
  ComPtr<IPictAccess> old_access, new_access;
  const movie::FrameRows old_rows = ReadRows(older, old_access);
  const movie::FrameRows new_rows = ReadRows(newer, new_access);
  delta_ = std::make_unique<movie::FrameDelta>(movie::FrameDelta::Between(old_rows, new_rows));
  // Registered last: if an earlier step threw, the destructor would not run and the set would keep
  // a dangling pointer.
  frame_->deltas_.insert(this);
}

CPendingFrameUndo::~CPendingFrameUndo() {
  if (frame_) frame_->deltas_.erase(this);
}

void CPendingFrameUndo::MakeWhole() {
  ComPtr<IPict> whole = frame_->CopyPicture();
  WriteDelta(whole, *delta_);
  picture_ = std::move(whole);
  delta_.reset();
  frame_->deltas_.erase(this);
}

void CPendingFrameUndo::Apply() {
  if (!frame_) return;
  if (delta_) {
    // Made against the picture the frame holds once the newer steps are undone.
    IPict* held = frame_->picture_.get();
    if (held && delta_->ChangedBytes() > 0) WriteDelta(held, *delta_);
    frame_->time_ = time_;
    // Must come before the frame reference is dropped below, because the destructor unregisters
    // only while it has a frame. Dropping it also makes a second Apply do nothing.
    frame_->deltas_.erase(this);
  } else {
    frame_->Set(std::move(picture_), time_);
  }
  frame_->revision_ = before_;
  frame_.Reset();
}

std::uint32_t CPendingFrameUndo::GetMemorySize(int) {
  std::int64_t bytes = 42;
  if (delta_) bytes += static_cast<std::int64_t>(delta_->HeldBytes());
  if (picture_) {
    if (auto image = QueryAs<IPictImage>(picture_.get())) {
      bytes += image->GetImageBytes();
    } else {
      bytes += static_cast<std::int64_t>(picture_->GetWidth()) * picture_->GetHeight() * picture_->GetBytesPerPixel();
    }
  }
  // Summed in 64 bits and capped, so a huge picture does not wrap to a small size.
  return static_cast<std::uint32_t>(std::min<std::int64_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace mosaro
