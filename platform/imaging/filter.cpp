#include "platform/imaging/filter.h"

#include <algorithm>
#include <cstring>
#include <exception>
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

void VxForBands(std::int32_t rows, std::int64_t bytes_per_row, bool parallel,
                const std::function<void(std::int32_t, std::int32_t)>& body) {
  constexpr std::int64_t kMinBytesPerThread = 64 * 1024;
  unsigned hardware = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::int64_t by_work = rows * std::max<std::int64_t>(bytes_per_row, 1) / kMinBytesPerThread;
  int threads = static_cast<int>(std::min<std::int64_t>({hardware, by_work, rows / 8}));
  if (!parallel || threads <= 1) {
    if (rows > 0) body(0, rows);
    return;
  }
  std::vector<std::thread> workers;
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(threads));
  auto band = [&](int i) {
    std::int32_t first = static_cast<std::int32_t>(static_cast<std::int64_t>(rows) * i / threads);
    std::int32_t last = static_cast<std::int32_t>(static_cast<std::int64_t>(rows) * (i + 1) / threads);
    try {
      body(first, last - first);
    } catch (...) {
      errors[static_cast<std::size_t>(i)] = std::current_exception();
    }
  };
  workers.reserve(static_cast<std::size_t>(threads - 1));
  for (int i = 1; i < threads; ++i) workers.emplace_back(band, i);
  band(0);
  for (auto& w : workers) w.join();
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
