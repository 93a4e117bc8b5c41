/*
 * Translates settings tables and profile values into the attributes and styles a text engine works
 * with. TextStoryAttributes computes the frame alone, from the settings given. SetTextDefaults
 * builds the default paragraph style, taking the stored story defaults when there is no "text"
 * yet, and then applies that frame.
 */
#include "sprite_text/text_setup.h"

#include <string>

#include "core/interfaces/settings.h"
#include "platform/fonts/font_faces.h"
#include "platform/profile/profile.h"
#include "shapers/object_keys.h"

namespace mosaro {
namespace {

constexpr std::string_view kSection = "Dialog Variables";

}  // namespace

StoryDefaults ReadStoryDefaults(const Profile& profile) {
  StoryDefaults d;
  const int arial = DefaultFaceNumber();
  d.italic = profile.GetInt(kSection, "StoryItalic", 0) != 0;
  d.weight = static_cast<std::int16_t>(profile.GetInt(kSection, "StoryWeight", kWeightNormal));
  // The cast wraps modulo 65536, so a stored 65560 reads as 24 and -1 as 65535.
  d.size = static_cast<double>(static_cast<std::uint16_t>(profile.GetInt(kSection, "StoryFontSize", 24)));
  const int face = profile.GetInt(kSection, "StoryFontFace", arial);
  std::string name;
  // The lookup serves as a test of the face number; the name it returns is not used.
  d.face = static_cast<std::int16_t>(GetFaceName(face, &name) ? face : arial);
  return d;
}

void WriteStoryDefaults(Profile& profile, bool italic, bool bold, int size, int face) {
  profile.WriteInt(kSection, "StoryItalic", italic ? 1 : 0);
  profile.WriteInt(kSection, "StoryWeight", bold ? kWeightBold : kWeightNormal);
  // A size of 0 or less, or a negative face, leaves the stored value unchanged.
  if (size > 0) profile.WriteInt(kSection, "StoryFontSize", size);
  if (face >= 0) profile.WriteInt(kSection, "StoryFontFace", face);
}

StoryAttributes TextStoryAttributes(ISettingsTable* settings) {
  StoryAttributes a;
  // The extra size is what the insets take: a "textWidth" of 300 gives 320, less 10 on each side,
  // so lines wrap at 300.
  a.width = ShortIn(settings, "textWidth") + 20.0;
  a.height = ShortIn(settings, "textHeight") + 10.0;
  a.inset_left = 10.0;
  a.inset_bottom = 0.0;
  a.inset_top = 10.0;
  a.inset_right = 10.0;
  a.mode = kStoryWrapLines;
  a.options = 1;
  // An absent "textScrollUp" counts as set, so only an explicit 0 turns off wrapping. A
  // "textHeight" of 100 then gives 120.
  if (ShortIn(settings, "textScroll") != 0 && ShortIn(settings, "textScrollUp", 1) == 0) {
    a.mode = kStoryOneLine;
    a.height += 10.0;
    a.inset_bottom = 10.0;
  }
  return a;
}

void SetTextStoryAttributes(TextEngine& engine, ISettingsTable* settings) {
  engine.SetStoryAttributes(TextStoryAttributes(settings));
}

void SetTextDefaults(TextEngine& engine, ISettingsTable* settings, const StoryDefaults& defaults) {
  bool italic = false;
  std::int16_t weight = kWeightNormal;
  double size = DoubleIn(settings, "textSize", 24.0);
  std::int16_t face = ShortIn(settings, "textFace");
  // Without a story, the defaults replace "textSize" and "textFace" even if the settings hold
  // them.
  if (!settings || !settings->Lookup("text")) {
    italic = defaults.italic;
    weight = defaults.weight;
    size = defaults.size;
    face = defaults.face;
  }
  ParagraphStyle style;
  style.characters.face = face;
  style.characters.weight = weight;
  style.characters.size = size;
  style.characters.spacing = DoubleIn(settings, "textKerning", 1.0);
  style.characters.flags = static_cast<std::uint16_t>((italic ? kCharItalic : 0) | 0x3FF0);
  style.alignment = ShortIn(settings, "textAlign");
  style.justification = DoubleIn(settings, "textJustification");
  style.leading = DoubleIn(settings, "textLineLeading", 1.0);
  // A setting of 0.5 at size 24 with leading 1.5 gives 18.
  style.paragraph_spacing = DoubleIn(settings, "textParaSpacing") * size * style.leading;
  engine.SetParagraphStyleDefault(style);
  SetTextStoryAttributes(engine, settings);
}

}  // namespace mosaro
