#pragma once
// The clipboard, as code below the window tier sees it. Formats are numbers:
// the standard ones below, and registered ones (RegisterClipboardFormat,
// core/clip_formats.h) from 0xC000 up, one per name. Data are byte blocks:
// a DIB is a packed DIB (header, colour table, pixels), text is UTF-8, a
// movie an AVI file.
//
// Putting data on the clipboard makes this process its owner until another
// owner (or Empty) takes it; the owner learns that through the callback it
// gave. A format may be given at once or rendered when a reader first asks.
// The window tier implements ClipboardService over Qt; until it installs its
// own, a clipboard inside the process serves (tests use that one).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mosaro {

using ClipFormat = std::uint32_t;
using ClipBytes = std::vector<std::uint8_t>;

inline constexpr ClipFormat kCfText = 1;
inline constexpr ClipFormat kCfDib = 8;
// A movie as the bytes of an AVI file.
inline constexpr ClipFormat kCfRiff = 11;

// Data offered to a reader: the clipboard's contents or a drag's data.
class DataObject {
 public:
  virtual ~DataObject() = default;
  virtual bool HasFormat(ClipFormat format) const = 0;
  // The bytes of a format; nullopt when it is absent or cannot be read.
  // A picture too large for memory raises CMemoryException.
  virtual std::optional<ClipBytes> GetData(ClipFormat format) const = 0;
  // True when this process put the data there and still owns them (the
  // clipboard's owner, or the source of the drag that carries them).
  virtual bool IsFromThisProcess() const = 0;
};

// Data to publish, by format; a renderer runs at most once, when first asked.
// Readers see the formats in the order they were first set (the best first).
class DataOffer {
 public:
  using Renderer = std::function<ClipBytes()>;
  void Set(ClipFormat format, ClipBytes bytes) {
    SetDelayed(format, [b = std::move(bytes)] { return b; });
  }
  void SetDelayed(ClipFormat format, Renderer render) {
    if (!entries_.contains(format)) order_.push_back(format);
    entries_[format] = std::move(render);
  }
  const std::map<ClipFormat, Renderer>& Entries() const { return entries_; }
  const std::vector<ClipFormat>& Order() const { return order_; }

 private:
  std::map<ClipFormat, Renderer> entries_;
  std::vector<ClipFormat> order_;
};

class ClipboardService {
 public:
  virtual ~ClipboardService() = default;
  // Replaces the contents and takes ownership; `lost` runs once when this
  // offer stops being the contents.
  virtual void SetData(DataOffer offer, std::function<void()> lost = {}) = 0;
  virtual void Empty() = 0;
  virtual bool OwnsClipboard() const = 0;
  // The contents at the time of the call.
  virtual std::unique_ptr<DataObject> Contents() const = 0;
};

// The clipboard in force; never null.
ClipboardService& Clipboard();
// Installs a clipboard (null restores the one inside the process); returns
// the previous one.
ClipboardService* SetClipboard(ClipboardService* clipboard);

}  // namespace mosaro
