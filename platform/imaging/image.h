#pragma once
// Images of the engine: a representation holds the pixels (contiguous rows,
// top-down, stride DibRowBytes of the type's bits) and counts its handles;
// VXIMG is the handle. Handles share a representation until one of them
// changes pixels: MutableRow first replaces a shared representation by a copy
// of its own (copy-on-write), so the other handles keep the old pixels.
//
// Handles are copied on one thread; the pixels of a representation may be
// read from several threads at once (parallel filter bands).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/imaging/pixel_type.h"
#include "platform/imaging/values.h"

namespace mosaro {

class VXFILTER;
using VXFilterPtr = std::unique_ptr<VXFILTER>;

class VXIMGREP {
 public:
  // Null when memory or the cache budget refuses the pixels. Pixels are 0
  // unless cleared is false: then the caller writes every byte.
  static VXIMGREP* Create(VXSIZE size, VXCOLORSPACE space, VXPIXTYP type, bool cleared = true);
  ~VXIMGREP();
  VXIMGREP(const VXIMGREP&) = delete;
  VXIMGREP& operator=(const VXIMGREP&) = delete;

  // The address of the use count.
  std::int32_t* UseCount() { return &count_; }
  VXSIZE GetSize() const { return size_; }
  VXPIXTYP GetPixelType() const { return type_; }
  VXCOLORSPACE GetColorSpace() const { return space_; }
  std::ptrdiff_t Stride() const { return stride_; }
  std::int64_t ByteSize() const { return static_cast<std::int64_t>(stride_) * size_.y; }
  std::uint8_t* Row(std::int32_t y) { return pixels_.get() + static_cast<std::ptrdiff_t>(y) * stride_; }
  const std::uint8_t* Row(std::int32_t y) const { return pixels_.get() + static_cast<std::ptrdiff_t>(y) * stride_; }

  // True when a filter's output can be rendered into this representation:
  // it has one user and the filter's size and pixel type.
  bool InPlace(const VXFILTER& filter) const;
  // This representation when it has one user; otherwise a new copy with one
  // user (this one loses one). Null when the copy cannot be made.
  VXIMGREP* CopyOnWrite();

  static VXIMGREP* Null();

 private:
  // Pixels come from the C allocator: calloc below 4 MB, where fresh pages
  // from the system are zero already, so such an image is not cleared twice;
  // larger ones start on a 2 MB boundary inside a larger block (`block`).
  struct FreePixels {
    FreePixels() noexcept : block(nullptr) {}
    explicit FreePixels(void* whole) noexcept : block(whole) {}
    void operator()(std::uint8_t* p) const noexcept;
    void* block;
  };
  using Pixels = std::unique_ptr<std::uint8_t[], FreePixels>;
  static Pixels AllocatePixels(std::size_t bytes, bool cleared);
  VXIMGREP(VXSIZE size, VXCOLORSPACE space, VXPIXTYP type, std::ptrdiff_t stride, Pixels pixels);

  std::int32_t count_ = 0;
  VXSIZE size_;
  VXCOLORSPACE space_;
  VXPIXTYP type_;
  std::ptrdiff_t stride_;
  Pixels pixels_;
};

class VXIMG {
 public:
  // The null image (0 x 0).
  VXIMG();
  // A new image of that kind, pixels 0 (VXIMGREPCONSTRUCTOR2); raises the
  // memory exception when refused.
  VXIMG(VXSIZE size, VXCOLORSPACE space, VXPIXTYP type);
  // The same with pixels left as the allocator gives them, for a caller that
  // writes every row before anyone reads it.
  struct Uncleared {};
  VXIMG(VXSIZE size, VXCOLORSPACE space, VXPIXTYP type, Uncleared);
  // The filter's output (VXIMGREPCONSTRUCTOR3 with VXSIZEANY); the memory
  // exception for a null filter or refused pixels.
  explicit VXIMG(VXFilterPtr filter);
  VXIMG(const VXIMG& other);
  VXIMG& operator=(const VXIMG& other);
  // Renders into the representation when it answers its in-place test,
  // otherwise takes a new one built from the filter.
  VXIMG& operator=(VXFilterPtr filter);
  ~VXIMG();

  VXSIZE GetSize() const { return rep_->GetSize(); }
  VXPIXTYP GetPixelType() const { return rep_->GetPixelType(); }
  VXCOLORSPACE GetColorSpace() const { return rep_->GetColorSpace(); }
  std::ptrdiff_t Stride() const { return rep_->Stride(); }
  std::int64_t ByteSize() const { return rep_->ByteSize(); }
  bool IsNull() const { return rep_ == VXIMGREP::Null(); }
  const std::uint8_t* Row(std::int32_t y) const { return rep_->Row(y); }
  // A row to change: a shared representation is copied first.
  std::uint8_t* MutableRow(std::int32_t y);
  // Makes the representation this handle's own (copy-on-write) once, for a
  // run of MutableRow calls.
  void Detach();
  bool Shares(const VXIMG& other) const { return rep_ == other.rep_; }
  std::int32_t UseCountForTesting() const {
    return std::atomic_ref<std::int32_t>(*rep_->UseCount()).load(std::memory_order_acquire);
  }

 private:
  void Release();
  VXIMGREP* rep_;
};

}  // namespace mosaro
