/*
 * Converts between the program's setting values and the raw memory a plug-in passes, and maps
 * exceptions to statuses for the plug-in boundary. The type number decides how the memory is laid
 * out; both directions refuse a type they do not know. PluginOwner's site calls use
 * MakeSettingValue for what comes in and ReadSettingValue for what goes out.
 */
#include "shapers/plugin_values.h"

#include <cstring>
#include <span>

#include "core/exceptions.h"
#include "core/setting_value.h"
#include "platform/plugins/abi/ink_abi.h"

namespace mosaro {

ISettingValue* MakeSettingValue(std::int16_t type, const void* data) {
  if (!data) return nullptr;
  auto bytes = static_cast<const std::uint8_t*>(data);
  switch (type) {
    case kPluginShort: {
      std::int16_t v;
      // Copied bytewise because the plug-in's pointer need not be aligned for the type.
      std::memcpy(&v, data, sizeof v);
      return CreateShortValue(v);
    }
    case kPluginDouble: {
      double v;
      std::memcpy(&v, data, sizeof v);
      return CreateDoubleValue(v);
    }
    case kPluginText:
      return CreateStringValue(static_cast<const char*>(data));
    case kPluginRgb:
      return CreateRGBValue(RGBColor(bytes[0], bytes[1], bytes[2]));
    case kPluginRgba:
      return CreateRGBAValue(RGBAColor(bytes[0], bytes[1], bytes[2], bytes[3]));
    case kPluginBlock: {
      std::int16_t length;
      std::memcpy(&length, data, sizeof length);
      std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
      return CreateBlobValue(std::span<const std::uint8_t>(bytes + sizeof length, n));
    }
    // Tables end here too: a plug-in can read one but cannot pass one in as raw data.
    default:
      return nullptr;
  }
}

HRESULT ReadSettingValue(ISettingValue* value, std::int16_t type, void* out, std::size_t size) {
  // Writes the whole value or nothing; a value that is too large is not cut short.
  auto put = [&](const void* from, std::size_t n) {
    if (n > size) return E_INVALIDARG;
    std::memcpy(out, from, n);
    return S_OK;
  };
  // The numbers of SettingType and of the raw types are compared directly, so nothing is
  // converted: a short cannot be read as a double.
  if (!value || static_cast<std::int16_t>(value->GetType()) != type) return E_INVALIDARG;
  switch (type) {
    case kPluginShort: {
      std::int16_t v = value->GetShort();
      return put(&v, sizeof v);
    }
    case kPluginDouble: {
      double v = value->GetDouble();
      return put(&v, sizeof v);
    }
    case kPluginText: {
      const char* text = value->GetString();
      if (!text) text = "";
      // The terminator counts: "abc" needs 4 bytes. A null text is written as an empty one.
      return put(text, std::strlen(text) + 1);
    }
    case kPluginRgb: {
      RGBColor c = value->GetRGB();
      const std::uint8_t v[3] = {c.red, c.green, c.blue};
      return put(v, sizeof v);
    }
    case kPluginRgba: {
      RGBAColor c = value->GetRGBA();
      const std::uint8_t v[4] = {c.red, c.green, c.blue, c.alpha};
      return put(v, sizeof v);
    }
    case kPluginTable: {
      // Checked before AddRef, so that a refusal leaves no extra reference behind.
      if (size < sizeof(IUnknown*)) return E_INVALIDARG;
      IUnknown* table = value->GetTable();
      table->AddRef();
      std::memcpy(out, &table, sizeof table);
      return S_OK;
    }
    case kPluginBlock: {
      std::span<const std::uint8_t> block = value->GetBlob();
      auto length = static_cast<std::uint16_t>(block.size());
      // The length word needs room as well: a block of 10 bytes takes 12.
      if (sizeof length + block.size() > size) return E_INVALIDARG;
      std::memcpy(out, &length, sizeof length);
      std::memcpy(static_cast<std::uint8_t*>(out) + sizeof length, block.data(), block.size());
      return S_OK;
    }
    default:
      return E_INVALIDARG;
  }
}

HRESULT StatusFromException(std::exception_ptr exception) {
  // Rethrown so that the handlers can sort it by type; the pointer must hold an exception.
  try {
    std::rethrow_exception(exception);
  } catch (const CMemoryException&) {
    return E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const COleException& e) {
    // Keeps the failure bit and the low 20 bits: 0xC0001234 becomes 0x80001234.
    return static_cast<HRESULT>(static_cast<std::uint32_t>(e.GetStatus()) & 0x800FFFFFu);
  } catch (const CNotSupportedException&) {
    return E_NOTIMPL;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace mosaro
