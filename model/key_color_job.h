#pragma once
// Key colour of a whole movie file: the user picks a colour on the first
// frame (through a chooser, the Key Color dialog in the program), and every
// frame is keyed by the picture library's chroma filter and written back with
// its new alpha into the movie opened again.

#include <cstdint>
#include <memory>
#include <string>

#include "core/status.h"
#include "platform/dib/dib.h"
#include "platform/imaging/filter.h"

namespace mosaro {

class IMovieLayer;

enum KeyColorMode : std::int16_t { kKeyNone = 0, kKeyRgb = 1, kKeyIndex = 2 };

// The dialog's choice: tolerance in percent 0..100, soft edge in pixels
// 0..20, colours 0..255.
struct KeyColorValues {
  std::int16_t mode = kKeyNone;
  std::int16_t index = 0;
  std::int16_t tolerance = 5;
  std::int16_t soft_edge = 0;
  std::int16_t red = 0;
  std::int16_t green = 0;
  std::int16_t blue = 0;
};

// The palette entries a frame offers for colour-index keying: the header's
// used-colour count, else 1 << bits for 8 bits or fewer, but never more than
// the palette the frame holds; 0 for 24-bit frames.
std::int32_t KeyPaletteSize(const Dib& frame);

// Runs the choice on the first frame. keying_default starts it on; false
// when the user cancelled. *values holds the choice on true.
class KeyColorChooser {
 public:
  virtual ~KeyColorChooser() = default;
  virtual bool Choose(const std::shared_ptr<const Dib>& frame, bool keying_default, KeyColorValues* values) = 0;
};

// The keyed filter of one frame: the frame read at 24 bits as the source,
// at 8 bits (its indices) in colour-index mode or else at 24 as the key
// source, into MAKECHROMAFILTER. A failure returns its status.
HRESULT KeyFrameFilter(const KeyColorValues& values, const std::shared_ptr<const Dib>& frame, VXFilterPtr* out);

// Keys every frame of the movie layer's image stream. S_OK: *out holds the
// movie at path opened again, now carrying image and alpha. S_FALSE: nothing
// done (no image stream, frames neither 8 nor 24 bits, or No Keying chosen).
// E_ABORT: the chooser was cancelled. A failure to open the file again is
// returned. Cancel in the progress window abandons the edit once and throws
// the silent CUserException; other failures abandon it and pass on.
HRESULT ApplyKeyColorToMovie(const std::string& path, IMovieLayer* layer, bool keying_default,
                             KeyColorChooser& chooser, IMovieLayer** out);

}  // namespace mosaro
