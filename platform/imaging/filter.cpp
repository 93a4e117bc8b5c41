#include "platform/imaging/filter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "platform/imaging/filters.h"

namespace mosaro {

VXFILTER::VXFILTER(int, int inputs) : inputs_(static_cast<std::size_t>(inputs < 0 ? 0 : inputs)) {}

VXFILTER::~VXFILTER() = default;

HRESULT VXFILTER::INIT(VXSIZE size, VXPIXTYP type, VXCOLORSPACE space) {
  if (!type.IsValid() || size.x < 0 || size.y < 0) return E_INVALIDARG;
  size_ = size;
  type_ = type;
  space_ = space;
  row_bytes_ = type.PackedRowBytes(size.x);
  next_ = 0;
  return S_OK;
}

HRESULT VXFILTER::CONNECTINPUT(int index, VXFilterPtr input, VXPIXTYP type, VXCOLORSPACE space) {
  if (!input || index < 0 || index >= InputCount()) return E_INVALIDARG;
  if (!(input->PIXTYP() == type)) {
    input = NEWVXFCONVERT(std::move(input), space, type);
    if (!input) return E_INVALIDARG;
  }
  input->SETCOLORSPACE(space);
  inputs_[static_cast<std::size_t>(index)] = std::move(input);
  return S_OK;
}

const std::uint8_t* VXFILTER::GETNEXTINPUTROW(int index, int) {
  VXFILTER* input = index >= 0 && index < InputCount() ? Input(index) : nullptr;
  return input ? input->GETNEXTROW() : nullptr;
}

const std::uint8_t* VXFILTER::GETNEXTROW() {
  if (next_ >= size_.y) return nullptr;
  const std::uint8_t* row = ProduceRow();
  ++next_;
  return row;
}

void VXFILTER::RESTORE() {
  next_ = 0;
  for (auto& input : inputs_)
    if (input) input->RESTORE();
}

void VXFILTER::ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) {
  if (y < next_) RESTORE();
  while (next_ < y) GETNEXTROW();
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* row = GETNEXTROW();
    if (row)
      std::memcpy(out + i * stride, row, static_cast<std::size_t>(row_bytes_));
    else
      std::memset(out + i * stride, 0, static_cast<std::size_t>(row_bytes_));
  }
}

const std::uint8_t* VXFILTER::DirectRows(std::int32_t, std::ptrdiff_t*) const { return nullptr; }

bool VXFILTER::InputsConcurrent() const {
  return std::all_of(inputs_.begin(), inputs_.end(), [](const VXFilterPtr& f) { return !f || f->ConcurrentRows(); });
}

const std::uint8_t* VXBANDFILTER::ProduceRow() {
  row_.resize(static_cast<std::size_t>(BYTESPERROW()));
  ReadRows(NextRowIndex(), 1, row_.data(), BYTESPERROW());
  return row_.data();
}

std::unique_ptr<VXBUFFER> NEWVXBUFFER(std::int32_t bytes_per_row, int, int) {
  if (bytes_per_row < 0) return nullptr;
  try {
    return std::make_unique<VXBUFFER>(bytes_per_row);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

// Worker threads kept for the whole run, so that a render pays no thread
// start-up. One render uses them at a time; a render started while they are
// busy (from a band, or from another thread) runs its bands itself.
class BandPool {
 public:
  static BandPool& Get() {
    static BandPool pool;
    return pool;
  }
  int Size() const { return static_cast<int>(workers_.size()) + 1; }

  // Runs task(i) for every i in [0, count) on the workers and the caller.
  void Run(int count, const std::function<void(int)>& task) {
    std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
    if (!busy.owns_lock()) {
      for (int i = 0; i < count; ++i) task(i);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      task_ = &task;
      next_ = 0;
      count_ = count;
      running_ = static_cast<int>(workers_.size());
      ++generation_;
    }
    wake_.notify_all();
    Work(task, count);
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [&] { return running_ == 0; });
    task_ = nullptr;
  }

 private:
  BandPool() {
    unsigned n = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned i = 1; i < n; ++i) workers_.emplace_back([this] { Loop(); });
  }
  ~BandPool() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
  }

  void Work(const std::function<void(int)>& task, int count) {
    for (int i = next_.fetch_add(1); i < count; i = next_.fetch_add(1)) task(i);
  }

  void Loop() {
    std::uint64_t seen = 0;
    for (;;) {
      const std::function<void(int)>* task;
      int count;
      {
        std::unique_lock<std::mutex> lock(m_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        task = task_;
        count = count_;
      }
      Work(*task, count);
      std::lock_guard<std::mutex> lock(m_);
      if (--running_ == 0) done_.notify_one();
    }
  }

  std::mutex busy_;
  std::mutex m_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  const std::function<void(int)>* task_ = nullptr;
  std::atomic<int> next_{0};
  int count_ = 0;
  int running_ = 0;
  std::uint64_t generation_ = 0;
  bool stop_ = false;
};

}  // namespace

void VxForBands(std::int32_t rows, std::int64_t bytes_per_row, bool parallel,
                const std::function<void(std::int32_t, std::int32_t)>& body) {
  constexpr std::int64_t kMinBytesPerBand = 32 * 1024;
  if (rows <= 0) return;
  BandPool& pool = BandPool::Get();
  std::int64_t by_work = rows * std::max<std::int64_t>(bytes_per_row, 1) / kMinBytesPerBand;
  // One band a thread: filters that read rows around their band (low-pass,
  // scale) repeat the least work that way.
  int bands = static_cast<int>(std::min<std::int64_t>({std::int64_t{pool.Size()}, by_work, rows / 8}));
  if (!parallel || bands <= 1 || pool.Size() == 1) {
    body(0, rows);
    return;
  }
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(bands));
  pool.Run(bands, [&](int i) {
    std::int32_t first = static_cast<std::int32_t>(static_cast<std::int64_t>(rows) * i / bands);
    std::int32_t last = static_cast<std::int32_t>(static_cast<std::int64_t>(rows) * (i + 1) / bands);
    try {
      body(first, last - first);
    } catch (...) {
      errors[static_cast<std::size_t>(i)] = std::current_exception();
    }
  });
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

const std::uint8_t* VxFetchRows(VXFILTER& input, std::int32_t y, std::int32_t count,
                                std::vector<std::uint8_t>& scratch, std::ptrdiff_t* stride) {
  if (const std::uint8_t* direct = input.DirectRows(y, stride)) return direct;
  *stride = input.BYTESPERROW();
  scratch.resize(static_cast<std::size_t>(*stride) * static_cast<std::size_t>(count > 0 ? count : 0));
  if (count > 0) input.ReadRows(y, count, scratch.data(), *stride);
  return scratch.data();
}

void VxRender(VXFILTER& filter, std::uint8_t* dest, std::ptrdiff_t stride) {
  std::int32_t rows = filter.SIZE().y;
  VxForBands(rows, filter.BYTESPERROW(), filter.ConcurrentRows(), [&](std::int32_t y, std::int32_t n) {
    filter.ReadRows(y, n, dest + static_cast<std::ptrdiff_t>(y) * stride, stride);
  });
}

}  // namespace mosaro
