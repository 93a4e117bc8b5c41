#include "platform/imaging/image.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "core/exceptions.h"
#include "platform/imaging/filter.h"
#include "platform/imaging/repository.h"

namespace mosaro {
namespace {

// Images are made, copied and dropped on several threads at once (every empty
// image shares the null representation), so use counts change atomically.
std::int32_t AddUse(VXIMGREP* rep, std::int32_t delta) {
  return std::atomic_ref<std::int32_t>(*rep->UseCount()).fetch_add(delta, std::memory_order_acq_rel) + delta;
}

std::int32_t Uses(const std::int32_t& count) {
  return std::atomic_ref<const std::int32_t>(count).load(std::memory_order_acquire);
}

}  // namespace

void VXIMGREP::FreePixels::operator()(std::uint8_t* p) const noexcept { std::free(block ? block : p); }

VXIMGREP::VXIMGREP(VXSIZE size, VXCOLORSPACE space, VXPIXTYP type, std::ptrdiff_t stride, Pixels pixels)
    : size_(size), space_(space), type_(type), stride_(stride), pixels_(std::move(pixels)) {}

namespace {

// Images of at least two 2 MB pages start on a 2 MB boundary and ask the
// system for 2 MB pages: the row loops walk several such images at once, and
// with 4 KB pages each of them misses the address translations every 4 KB.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
bool OnHugePages(std::size_t bytes) { return bytes >= 2 * kHugePage; }

}  // namespace

VXIMGREP::~VXIMGREP() {
  // The advice goes with the pixels: the allocator may hand the block out
  // again in small pieces, which 2 MB pages would make resident whole.
  const auto bytes = static_cast<std::size_t>(ByteSize());
  if (OnHugePages(bytes)) ::madvise(pixels_.get(), bytes, MADV_NOHUGEPAGE);
  vx_budget::Unreserve(ByteSize());
}

namespace {

// A large image is written as soon as it is made: its pages are made in one
// call rather than one fault each as the first writes reach them. Where the
// system lacks the call, the faults make them as before.
void PrefaultPages(std::uint8_t* p, std::size_t bytes) {
  constexpr std::size_t kPage = 4096, kLarge = 256 * 1024;
  if (bytes < kLarge) return;
  const auto start = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) / kPage * kPage;
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) / kPage * kPage;
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

}  // namespace

// The pixels of a new image (see OnHugePages); null when refused. A large
// image's block is a plain one 2 MB longer, so that the allocator hands it
// out again as it does any block of its size.
VXIMGREP::Pixels VXIMGREP::AllocatePixels(std::size_t bytes, bool cleared) {
  if (!OnHugePages(bytes)) {
    Pixels p(static_cast<std::uint8_t*>(cleared ? std::calloc(bytes, 1) : std::malloc(bytes)));
    if (p && cleared) PrefaultPages(p.get(), bytes);
    return p;
  }
  void* block = std::malloc(bytes + kHugePage);
  if (!block) return nullptr;
  const auto start = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) / kHugePage * kHugePage;
  Pixels p(reinterpret_cast<std::uint8_t*>(start), FreePixels{block});
  // Advice only: without 2 MB pages the image works on small ones.
  ::madvise(p.get(), bytes, MADV_HUGEPAGE);
  // The block may be one the allocator hands out again, so clearing cannot
  // be left to fresh pages.
  if (cleared) {
    PrefaultPages(p.get(), bytes);
    std::memset(p.get(), 0, bytes);
  }
  return p;
}

VXIMGREP* VXIMGREP::Create(VXSIZE size, VXCOLORSPACE space, VXPIXTYP type, bool cleared) {
  if (!type.IsValid() || size.x < 0 || size.y < 0) return nullptr;
  std::int64_t stride = static_cast<std::int64_t>(size.x) * type.BitsPerPixel();
  if (stride > (std::int64_t{1} << 31) - 32) return nullptr;
  stride = type.BytesPerRow(size.x);
  std::int64_t bytes = stride * size.y;
  if (!vx_budget::Reserve(bytes)) return nullptr;
  const auto size_bytes = static_cast<std::size_t>(bytes > 0 ? bytes : 1);
  // Pixels the caller writes whole need not be cleared: a block the
  // allocator reuses is then neither cleared nor walked again.
  Pixels pixels = AllocatePixels(size_bytes, cleared);
  if (!pixels && bytes > 0) {
    vx_budget::Unreserve(bytes);
    return nullptr;
  }
  return new (std::nothrow) VXIMGREP(size, space, type, static_cast<std::ptrdiff_t>(stride), std::move(pixels));
}

bool VXIMGREP::InPlace(const VXFILTER& filter) const {
  return Uses(count_) == 1 && this != Null() && filter.SIZE() == size_ && filter.PIXTYP() == type_;
}

VXIMGREP* VXIMGREP::CopyOnWrite() {
  if (Uses(count_) == 1 && this != Null()) return this;
  VXIMGREP* copy = Create(size_, space_, type_, false);
  if (!copy) return nullptr;
  if (ByteSize() > 0) std::memcpy(copy->pixels_.get(), pixels_.get(), static_cast<std::size_t>(ByteSize()));
  copy->count_ = 1;
  AddUse(this, -1);
  return copy;
}

VXIMGREP* VXIMGREP::Null() {
  // Never deleted: its count starts at 1 for the engine itself.
  static VXIMGREP* null = [] {
    VXIMGREP* rep = new VXIMGREP({0, 0}, CSRGB, VXPIXTYP(0), 0, nullptr);
    rep->count_ = 1;
    return rep;
  }();
  return null;
}

VXIMG::VXIMG() : rep_(VXIMGREP::Null()) { AddUse(rep_, 1); }

VXIMG::VXIMG(VXSIZE size, VXCOLORSPACE space, VXPIXTYP type) : rep_(VXIMGREP::Create(size, space, type)) {
  if (!rep_) throw CMemoryException("image engine refused an image");
  *rep_->UseCount() = 1;
}

VXIMG::VXIMG(VXSIZE size, VXCOLORSPACE space, VXPIXTYP type, Uncleared)
    : rep_(VXIMGREP::Create(size, space, type, false)) {
  if (!rep_) throw CMemoryException("image engine refused an image");
  *rep_->UseCount() = 1;
}

VXIMG::VXIMG(VXFilterPtr filter) : VXIMG() { *this = std::move(filter); }

VXIMG::VXIMG(const VXIMG& other) : rep_(other.rep_) { AddUse(rep_, 1); }

VXIMG& VXIMG::operator=(const VXIMG& other) {
  if (rep_ == other.rep_) return *this;
  Release();
  rep_ = other.rep_;
  AddUse(rep_, 1);
  return *this;
}

VXIMG& VXIMG::operator=(VXFilterPtr filter) {
  if (!filter) throw CMemoryException("no filter");
  if (!rep_->InPlace(*filter)) {
    VXIMGREP* fresh = VXIMGREP::Create(filter->SIZE(), filter->COLORSPACE(), filter->PIXTYP());
    if (!fresh) throw CMemoryException("image engine refused an image");
    Release();
    rep_ = fresh;
    *rep_->UseCount() = 1;
  }
  filter->RESTORE();
  VxRender(*filter, rep_->Row(0), rep_->Stride());
  return *this;
}

VXIMG::~VXIMG() { Release(); }

void VXIMG::Release() {
  if (AddUse(rep_, -1) == 0) delete rep_;
}

void VXIMG::Detach() {
  VXIMGREP* own = rep_->CopyOnWrite();
  if (!own) throw CMemoryException("image engine refused a copy");
  rep_ = own;
}

std::uint8_t* VXIMG::MutableRow(std::int32_t y) {
  Detach();
  return rep_->Row(y);
}

}  // namespace mosaro
