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

void CPendingFrame::Store(IPict* picture, double time, IUndoStep* recorder) {
  if (recorder) {
    ComPtr<IPict> previous = picture_ ? CopyPicture() : ComPtr<IPict>();
    ComPtr<CPendingFrameUndo> item(NewComObject<CPendingFrameUndo>(this, std::move(previous), time_));
    recorder->AddItem(item);
  }
  ComPtr<IPict> copy = mosaro::CopyPicture(picture);
  if (!picture_) time_ = time;
  picture_ = std::move(copy);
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
    movie->AbortEdit();
    throw;
  }
  BindSnapshot(*next_snapshot_, movie, version);
  next_snapshot_ = std::make_shared<SnapshotBinding>();
  if (recorder) {
    ComPtr<CPendingFrameUndo> item(NewComObject<CPendingFrameUndo>(this, CopyPicture(), time_));
    recorder->AddItem(item);
  }
  picture_.Reset();
}

CPendingFrameUndo::CPendingFrameUndo(CPendingFrame* frame, ComPtr<IPict> picture, double time)
    : frame_(ComPtr<CPendingFrame>::Share(frame)), picture_(std::move(picture)), time_(time) {}

void CPendingFrameUndo::Apply() {
  if (!frame_) return;
  frame_->Set(std::move(picture_), time_);
  frame_.Reset();
}

std::uint32_t CPendingFrameUndo::GetMemorySize(int) {
  std::int64_t bytes = 42;
  if (picture_) {
    if (auto image = QueryAs<IPictImage>(picture_.get())) {
      bytes += image->GetImageBytes();
    } else {
      bytes += static_cast<std::int64_t>(picture_->GetWidth()) * picture_->GetHeight() * picture_->GetBytesPerPixel();
    }
  }
  return static_cast<std::uint32_t>(std::min<std::int64_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace mosaro
