#pragma once
// What makes one of our inks itself: its names, class ids, description,
// default intensity and pixel arithmetic. The component, the factories and
// the library entry points are shared by all of them (ink_component.h).

#include <cstdint>

#include "platform/plugins/abi/ink_abi.h"

namespace mosaro::inks {

// The values an application reads from the settings: the current colour
// ("color", red, green, blue) and the ink's "intensity" (0 to 255).
struct InkParameters {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  int intensity = 0;
};

using InkArithmetic = void (*)(const InkApplyArgs& args, const InkParameters& parameters);

struct InkKind {
  const char* name;         // the name users see, also the library's file name
  const char* second_key;   // the registry's second key
  Guid library_class;       // the library's plug-in component
  Guid ink_class;           // the ink component
  const char* description;  // answered to information code 1
  bool uses_color;          // reads "color" (information code 3, second key list)
  std::int16_t default_intensity;
  InkArithmetic apply;
};

}  // namespace mosaro::inks
