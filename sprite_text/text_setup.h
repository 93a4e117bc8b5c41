#pragma once
// Preparing a text engine for a text object's story: the story frame from
// the object's settings (every render) and, for editing, the default
// character and paragraph style as well.
//
// The frame is "textWidth" + 20 wide and "textHeight" + 10 high, with the
// insets left 10, bottom 0, top 10, right 10, so the text starts at (10, 10)
// and wraps at "textWidth". Scrolling across ("textScroll" set,
// "textScrollUp" clear) lays every paragraph out as one line, 10 pixels
// higher, with a bottom inset of 10.

#include <cstdint>

#include "platform/text/text_engine.h"

namespace mosaro {

class ISettingsTable;
class Profile;

// The last character style chosen in the Edit Text dialog, from the profile
// section "Dialog Variables": "StoryItalic" (0), "StoryWeight" (400),
// "StoryFontSize" (24, read as an unsigned 16-bit number) and
// "StoryFontFace" (the "Arial" face; a number the font library does not
// know gives the "Arial" face too).
struct StoryDefaults {
  bool italic = false;
  std::int16_t weight = kWeightNormal;
  double size = 24.0;
  std::int16_t face = 0;
};
StoryDefaults ReadStoryDefaults(const Profile& profile);
void WriteStoryDefaults(Profile& profile, bool italic, bool bold, int size, int face);

StoryAttributes TextStoryAttributes(ISettingsTable* settings);
void SetTextStoryAttributes(TextEngine& engine, ISettingsTable* settings);
// The default style of a story: "textFace" and "textSize" of the settings
// (upright, weight 400), or, when the settings hold no "text" (a new
// story), the dialog's defaults; the spacing "textKerning", the alignment,
// justification, leading and paragraph spacing ("textParaSpacing" x size x
// "textLineLeading") of the settings. Then the frame.
void SetTextDefaults(TextEngine& engine, ISettingsTable* settings, const StoryDefaults& defaults);

}  // namespace mosaro
