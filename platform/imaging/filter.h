#pragma once
// Pull filters. A filter has an output size, pixel type and colour space and
// gives its rows in two ways:
//   - GETNEXTROW: the next row in order (the engine's pull model); a program's
//     own filter derives from VXFILTER and overrides ProduceRow, pulling its
//     inputs with GETNEXTINPUTROW;
//   - ReadRows: any band of rows into a caller's buffer. The engine's filters
//     derive from VXBANDFILTER and compute bands directly, so renders can
//     split a frame into bands on several threads (ConcurrentRows) when every
//     link of the chain allows it. A program's filter answers ReadRows in
//     order (restarting when a band lies behind it) and never concurrently.
// A filter owns its inputs and deletes them with itself.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/status.h"
#include "platform/imaging/pixel_type.h"
#include "platform/imaging/values.h"

namespace mosaro {

class VXFILTER;
using VXFilterPtr = std::unique_ptr<VXFILTER>;

class VXFILTER {
 public:
  // flags: unused by this engine (0); inputs: the number of input slots.
  VXFILTER(int flags, int inputs);
  virtual ~VXFILTER();
  VXFILTER(const VXFILTER&) = delete;
  VXFILTER& operator=(const VXFILTER&) = delete;

  VXSIZE SIZE() const { return size_; }
  VXPIXTYP PIXTYP() const { return type_; }
  VXCOLORSPACE COLORSPACE() const { return space_; }
  void SETCOLORSPACE(VXCOLORSPACE space) { space_ = space; }
  std::int32_t BYTESPERROW() const { return row_bytes_; }
  // The next output row (valid until the next call), or null after the last.
  const std::uint8_t* GETNEXTROW();
  // Starts again at row 0, inputs included.
  void RESTORE();
  std::int32_t ROWSREMAINING() const { return size_.y - next_; }

  // Rows y .. y + count - 1 (inside the output) into out, stride bytes apart,
  // BYTESPERROW bytes each.
  virtual void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride);
  // Pixels x .. x + width - 1 of rows y .. y + count - 1 (inside the output,
  // whole bytes a pixel) into out, stride bytes apart, when the filter can
  // compute part of a row for less than the whole row; false (nothing
  // written) when it cannot, as by default.
  virtual bool ReadColumns(std::int32_t y, std::int32_t count, std::int32_t x, std::int32_t width, std::uint8_t* out,
                           std::ptrdiff_t stride);
  // True when ReadRows may run for distinct bands on several threads at once.
  virtual bool ConcurrentRows() const { return false; }
  // For a filter that reads an image unchanged: the address of row y in the
  // image and the stride, so that consumers can skip a copy; for one whose
  // rows are all one row held in memory, that row and stride 0. Null
  // otherwise.
  virtual const std::uint8_t* DirectRows(std::int32_t y, std::ptrdiff_t* stride) const;
  // True when the filter reads memory whose rows lie from the last to the
  // first (a bottom-up frame): a consumer that reads it in several bands
  // reads them from the last, so that the memory is met forwards, as its
  // prefetching expects. Only the order of the reads changes.
  virtual bool RowsStoredLastFirst() const { return false; }

 protected:
  HRESULT INIT(VXSIZE size, VXPIXTYP type, VXCOLORSPACE space);
  // Takes the input over; it is converted to the type asked for when it gives
  // another. E_INVALIDARG (input deleted) for a bad slot or no input.
  HRESULT CONNECTINPUT(int index, VXFilterPtr input, VXPIXTYP type, VXCOLORSPACE space);
  const std::uint8_t* GETNEXTINPUTROW(int index, int);

  // The row producer of a program's filter: output row NextRowIndex().
  virtual const std::uint8_t* ProduceRow() = 0;
  std::int32_t NextRowIndex() const { return next_; }
  VXFILTER* Input(int index) const { return inputs_[static_cast<std::size_t>(index)].get(); }
  int InputCount() const { return static_cast<int>(inputs_.size()); }
  bool InputsConcurrent() const;

 private:
  VXSIZE size_{0, 0};
  VXPIXTYP type_{0};
  VXCOLORSPACE space_ = CSRGB;
  std::int32_t row_bytes_ = 0;
  std::int32_t next_ = 0;
  std::vector<VXFilterPtr> inputs_;
};

// Base of the engine's own filters: bands are computed directly.
class VXBANDFILTER : public VXFILTER {
 public:
  using VXFILTER::VXFILTER;
  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override = 0;
  bool ConcurrentRows() const override { return InputsConcurrent(); }

 protected:
  using VXFILTER::CONNECTINPUT;
  using VXFILTER::INIT;
  const std::uint8_t* ProduceRow() final;

 private:
  std::vector<std::uint8_t> row_;
};

// A one-row buffer for a program's filter.
class VXBUFFER {
 public:
  explicit VXBUFFER(std::int32_t bytes) : bytes_(static_cast<std::size_t>(bytes)) {}
  std::uint8_t* Row() { return bytes_.data(); }
  std::int32_t Size() const { return static_cast<std::int32_t>(bytes_.size()); }

 private:
  std::vector<std::uint8_t> bytes_;
};
// Null when the bytes cannot be had.
std::unique_ptr<VXBUFFER> NEWVXBUFFER(std::int32_t bytes_per_row, int, int);

// Band helpers for filters and renders.
//
// The band pool: the threads a render's bands run on, the caller's included.
// Its size is MOSARO_THREADS when that holds a whole number from 1 to
// kVxMaxThreads (read once, when the pool is first used), else
// min(8, hardware threads); 1 means no worker threads at all.
inline constexpr int kVxMaxThreads = 64;
int VxThreadCount();
// Resizes the pool (clamped to 1 .. kVxMaxThreads), for benchmarks and tests.
// Waits for a render in progress; never call it from inside a band.
void VxSetThreadCount(int threads);
// The thread count a MOSARO_THREADS text asks for, or 0 when the text is not
// a whole number from 1 to kVxMaxThreads.
int VxParseThreadCount(const char* text);

// Runs body(first_row, row_count) over [0, rows): in bands on the pool's
// threads when parallel is set, the work is large enough and the pool is free
// (not inside one of its tasks, nor rendering for another thread), else in one
// call.
void VxForBands(std::int32_t rows, std::int64_t bytes_per_row, bool parallel,
                const std::function<void(std::int32_t, std::int32_t)>& body);
// The number of bands VxForBands shares such rows out in on the pool as it
// stands (1 where it makes them in one call).
std::int32_t VxBandCount(std::int32_t rows, std::int64_t bytes_per_row);
// Runs task(i) for every i in [0, count) on the pool's threads (in order on
// the caller alone when the pool is busy, has no workers or there is one
// task); an exception of a task is raised again once all have run.
void VxForTasks(std::int32_t count, const std::function<void(std::int32_t)>& task);
// The same, and then(i) once work(i) has run, for one i at a time in
// increasing order: the thread that finishes a task runs then for it and for
// the finished tasks after it, while the other threads go on working. then
// never runs past a task whose work or then failed.
void VxForTasksInOrder(std::int32_t count, const std::function<void(std::int32_t)>& work,
                       const std::function<void(std::int32_t)>& then);
// Bytes that are written before they are read: growing the buffer leaves the
// new bytes unset instead of clearing them (a band of rows is often a
// megabyte, made for each band a filter reads).
template <class T>
struct VxUnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = VxUnsetAllocator<U>;
  };
  VxUnsetAllocator() = default;
  template <class U>
  VxUnsetAllocator(const VxUnsetAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using VxScratch = std::vector<std::uint8_t, VxUnsetAllocator<std::uint8_t>>;

// Rows y .. y + count - 1 of an input: straight from its image when it reads
// one, else computed into scratch. *stride receives the row distance.
const std::uint8_t* VxFetchRows(VXFILTER& input, std::int32_t y, std::int32_t count, VxScratch& scratch,
                                std::ptrdiff_t* stride);
// Renders every row of the filter into dest (stride apart), in parallel bands
// when the chain allows it.
void VxRender(VXFILTER& filter, std::uint8_t* dest, std::ptrdiff_t stride);

}  // namespace mosaro
