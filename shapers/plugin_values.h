#pragma once
// Setting values in the raw forms of the plug-in contract (PluginValueType),
// and the status a caught exception stands for at that boundary.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "core/interfaces/settings.h"

namespace mosaro {

// A new value (one reference) from raw data: 0 a short at data, 1 a double, 2
// a zero-terminated text, 3 three colour bytes, 4 four colour bytes, 8 a
// block whose first 16-bit word is its length followed by that many bytes (a
// length of 0 or less gives an empty block). Any other type, or no data,
// gives null.
ISettingValue* MakeSettingValue(std::int16_t type, const void* data);

// Writes value in the raw form type into out (size bytes): S_OK; E_INVALIDARG
// when the value has another type or does not fit. A text is written with its
// terminator; a table (type 5) as an IUnknown* with one reference; a block as
// its 16-bit length followed by its bytes.
HRESULT ReadSettingValue(ISettingValue* value, std::int16_t type, void* out, std::size_t size);

// The status of a caught exception: memory 0x80000002, an OLE exception its
// status with the high word masked to 0x800F, not supported 0x80000001, any
// other 0x80000008.
HRESULT StatusFromException(std::exception_ptr exception);

}  // namespace mosaro
