#include "platform/imaging/filter.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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

bool VXFILTER::ReadColumns(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::uint8_t*, std::ptrdiff_t) {
  return false;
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
// busy (from a band, or from another thread) runs its bands itself. Bands are
// claimed with a ticket that carries the render's number, so a worker that
// wakes late claims nothing of a render already done. Waking a sleeping
// thread can take the scheduler a long while, so a worker keeps looking for
// the next render for a short time before it sleeps, and a render waits for
// its last bands by yielding rather than sleeping.
class BandPool {
 public:
  static BandPool& Get() {
    static BandPool pool;
    return pool;
  }
  int Size() const { return size_.load(); }

  // Runs task(i) for every i in [0, count) on the workers and the caller.
  void Run(int count, const std::function<void(int)>& task) {
    if (!TryRun(count, task))
      for (int i = 0; i < count; ++i) task(i);
  }

  // Run when the workers are free; false (nothing run) when they are busy.
  bool TryRun(int count, const std::function<void(int)>& task) {
    std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
    if (!busy.owns_lock() || workers_.empty()) return false;
    // The ticket moves to the new render before the task and count change:
    // a worker still holding the last render's number then claims nothing,
    // where it could otherwise pair that number's spent ticket with the new
    // count and run a band of the new task twice.
    std::uint32_t generation = generation_.load() + 1;
    ticket_ = std::uint64_t{generation} << 32;
    task_ = &task;
    count_ = count;
    done_ = 0;
    {
      std::lock_guard<std::mutex> lock(m_);
      generation_ = generation;
    }
    wake_.notify_all();
    Work(generation, task, count);
    while (done_.load() != count) std::this_thread::yield();
    return true;
  }

  // Stops the workers and starts threads - 1 new ones.
  void Resize(int threads) {
    std::lock_guard<std::mutex> busy(busy_);
    Stop();
    Start(threads);
  }

 private:
  BandPool() {
    int threads = static_cast<int>(std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
    if (const char* text = std::getenv("MOSARO_THREADS")) {
      if (int asked = VxParseThreadCount(text))
        threads = asked;
      else
        std::fprintf(stderr, "MOSARO_THREADS=\"%s\" is not a number of threads from 1 to %d; using %d\n", text,
                     kVxMaxThreads, threads);
    }
    Start(threads);
  }
  ~BandPool() { Stop(); }

  void Start(int threads) {
    size_ = threads;
    const std::uint32_t seen = generation_.load();
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this, seen] { Loop(seen); });
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
    workers_.clear();
    stop_ = false;
  }

  void Work(std::uint32_t generation, const std::function<void(int)>& task, int count) {
    for (;;) {
      std::uint64_t ticket = ticket_.load();
      auto index = static_cast<int>(ticket & 0xFFFFFFFFu);
      if ((ticket >> 32) != generation || index >= count) return;
      if (!ticket_.compare_exchange_weak(ticket, ticket + 1)) continue;
      task(index);
      ++done_;
    }
  }

  void Loop(std::uint32_t seen) {
    for (;;) {
      auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
      while (generation_.load() == seen && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      if (generation_.load() == seen) {
        std::unique_lock<std::mutex> lock(m_);
        wake_.wait(lock, [&] { return stop_ || generation_.load() != seen; });
        if (stop_) return;
      }
      seen = generation_.load();
      Work(seen, *task_.load(), count_.load());
    }
  }

  std::mutex busy_;
  std::mutex m_;
  std::condition_variable wake_;
  std::vector<std::thread> workers_;
  std::atomic<int> size_{1};
  std::atomic<const std::function<void(int)>*> task_{nullptr};
  std::atomic<int> count_{0};
  std::atomic<int> done_{0};
  std::atomic<std::uint64_t> ticket_{0};
  std::atomic<std::uint32_t> generation_{0};
  bool stop_ = false;
};

}  // namespace

int VxParseThreadCount(const char* text) {
  if (!text) return 0;
  const char* end = text + std::strlen(text);
  int value = 0;
  auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end || value < 1 || value > kVxMaxThreads) return 0;
  return value;
}

int VxThreadCount() { return BandPool::Get().Size(); }

void VxSetThreadCount(int threads) { BandPool::Get().Resize(std::clamp(threads, 1, kVxMaxThreads)); }

std::int32_t VxBandCount(std::int32_t rows, std::int64_t bytes_per_row) {
  constexpr std::int64_t kMinBytesPerBand = 32 * 1024;
  const std::int64_t threads = BandPool::Get().Size();
  if (rows <= 0 || threads == 1) return 1;
  const std::int64_t by_work = rows * std::max<std::int64_t>(bytes_per_row, 1) / kMinBytesPerBand;
  // A few bands a thread, so that a thread the system holds up delays only a
  // small band; what a band repeats of its neighbours' rows is little.
  return static_cast<std::int32_t>(std::max<std::int64_t>(1, std::min<std::int64_t>({threads * 4, by_work, rows / 8})));
}

void VxForBands(std::int32_t rows, std::int64_t bytes_per_row, bool parallel,
                const std::function<void(std::int32_t, std::int32_t)>& body) {
  if (rows <= 0) return;
  BandPool& pool = BandPool::Get();
  const int bands = VxBandCount(rows, bytes_per_row);
  if (!parallel || bands <= 1) {
    body(0, rows);
    return;
  }
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(bands));
  const bool shared = pool.TryRun(bands, [&](int i) {
    std::int32_t first = static_cast<std::int32_t>(static_cast<std::int64_t>(rows) * i / bands);
    std::int32_t last = static_cast<std::int32_t>(static_cast<std::int64_t>(rows) * (i + 1) / bands);
    try {
      body(first, last - first);
    } catch (...) {
      errors[static_cast<std::size_t>(i)] = std::current_exception();
    }
  });
  // With the workers busy (a render inside one of their tasks, or on another
  // thread) the rows are done here in one call, as on one thread: the body
  // then reads its input in the order that suits it.
  if (!shared) {
    body(0, rows);
    return;
  }
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

void VxForTasks(std::int32_t count, const std::function<void(std::int32_t)>& task) {
  if (count <= 0) return;
  // One task runs here: waking the workers for it would cost more than it.
  if (count == 1) {
    task(0);
    return;
  }
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(count));
  BandPool::Get().Run(count, [&](int i) {
    try {
      task(i);
    } catch (...) {
      errors[static_cast<std::size_t>(i)] = std::current_exception();
    }
  });
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

void VxForTasksInOrder(std::int32_t count, const std::function<void(std::int32_t)>& work,
                       const std::function<void(std::int32_t)>& then) {
  if (count <= 0) return;
  std::mutex m;
  std::vector<char> done(static_cast<std::size_t>(count), 0);
  std::int32_t next = 0;
  bool running = false, failed = false;
  VxForTasks(count, [&](std::int32_t i) {
    work(i);
    {
      std::lock_guard<std::mutex> lock(m);
      done[static_cast<std::size_t>(i)] = 1;
      if (running) return;
      running = true;
    }
    for (;;) {
      std::int32_t k;
      {
        std::lock_guard<std::mutex> lock(m);
        if (failed || next == count || !done[static_cast<std::size_t>(next)]) {
          running = false;
          return;
        }
        k = next;
      }
      try {
        then(k);
      } catch (...) {
        std::lock_guard<std::mutex> lock(m);
        failed = true;
        running = false;
        throw;
      }
      std::lock_guard<std::mutex> lock(m);
      ++next;
    }
  });
}

const std::uint8_t* VxFetchRows(VXFILTER& input, std::int32_t y, std::int32_t count, VxScratch& scratch,
                                std::ptrdiff_t* stride) {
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
