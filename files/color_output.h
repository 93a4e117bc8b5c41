#pragma once
// How a movie of more than 8 bits a pixel is to be reduced when it is saved
// in a format of at most 8: the choices of the "256 Color Output" dialog. The
// window tier installs the chooser that shows the dialog at start-up; until
// then (and without a window tier) the reduction uses the whole palette
// without dithering, as if the dialog's defaults had been accepted.

#include <string>

namespace mosaro {

struct ColorOutputChoice {
  // 0 the whole palette, 1 keeping the 20 system colours, 2 a segment of
  // the palette, 3 the colours of a palette file.
  int reduction_type = 0;
  int segment_start = 0;
  int segment_count = 64;
  int map_start = 0;
  int map_count = 256;
  bool dither = false;
  std::string palette_file;
};

// The first index and count a choice stands for.
struct PaletteRange {
  int first = 0;
  int count = 256;
};
PaletteRange RangeOfChoice(const ColorOutputChoice& choice);

class ColorOutputChooser {
 public:
  virtual ~ColorOutputChooser() = default;
  // Asks for the reduction; false when the user cancels.
  virtual bool Choose(ColorOutputChoice* choice) = 0;
};

// Installs the chooser (null: none); returns the previous one.
ColorOutputChooser* SetColorOutputChooser(ColorOutputChooser* chooser);
ColorOutputChooser* GetColorOutputChooser();

}  // namespace mosaro
