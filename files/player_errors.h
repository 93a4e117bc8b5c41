#pragma once
// Statuses of the movie store's failures. A failure's code becomes an OLE
// status (0 success, 256 out of memory, 263 cancelled, 776 not supported, any
// other n the facility-14 status 0x800E0000 + n), and its code and text are
// kept in LastPlayerError() for the error reporter.

#include <cstdint>
#include <new>
#include <stdexcept>

#include "core/exceptions.h"
#include "core/status.h"
#include "platform/movie/movie_error.h"

namespace mosaro {

HRESULT PlayerStatus(std::uint16_t code);
// Keeps the failure's code and text and answers its status.
HRESULT RecordPlayerError(const movie::MovieError& error);

// Runs an operation of the layer: the store's failures become statuses (kept
// for the reporter), running out of memory E_OUTOFMEMORY, an invalid
// argument (a negative span) E_INVALIDARG.
template <class Operation>
HRESULT GuardedCall(Operation&& operation) {
  try {
    return operation();
  } catch (const movie::MovieError& e) {
    return RecordPlayerError(e);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const CMemoryException&) {
    return E_OUTOFMEMORY;
  } catch (const std::invalid_argument&) {
    return E_INVALIDARG;
  }
}

}  // namespace mosaro
