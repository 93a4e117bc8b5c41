#pragma once
// Saving a movie through the file handlers: which streams the target format
// holds (and telling the user what will be lost), the reduction of the image
// to 8-bit colour for formats of at most 8 bits, and the write itself
// (CMovieFileLayer::SaveAs). The movie keeps every stream, including those the
// format cannot hold.

#include <cstdint>
#include <string>
#include <vector>

#include "core/com_ptr.h"
#include "core/interfaces/avi_stream.h"

namespace mosaro {

// The save was cancelled: by the user, or after a message that says why.
inline constexpr HRESULT kSaveCancelled = E_ABORT;

// One stream of the movie during a save.
struct SaveStreamEntry {
  ComPtr<IAVIStream> stream;
  // The reduced stream written in its place, when the image was converted.
  ComPtr<IAVIStream> replacement;
  // The compression handler of the write (0: the stream's own format).
  FourCC handler = 0;
  std::uint16_t channel = 0;
  // The channel bits of this stream that are to be saved.
  std::uint16_t save_bits = 0;
  // The target format cannot hold it.
  bool refused = false;
};

// Offers the streams to the handler of the path's extension (every stream
// fits an AVI file and a file of an extension without a handler), image
// streams first. S_OK to go on; E_NOTIMPL when no stream fits at all;
// kSaveCancelled when the user cancels the warning (not shown with
// kSaveNoLossWarning) that lists the channels that will not be saved.
HRESULT CheckFormatCanSave(const std::string& path, std::uint32_t flags, std::vector<SaveStreamEntry>& entries,
                           FourCC handler);

// Reduces the entry's image stream to 8 bits when the handler and depth ask
// for it: S_OK with entry.replacement set, S_FALSE when no reduction is
// needed, kSaveCancelled when the user cancels the choice or a palette file
// cannot be used (a message names it and why), another failure otherwise.
HRESULT ConvertStreamTo8Bit(int bit_depth, SaveStreamEntry& entry);

}  // namespace mosaro
