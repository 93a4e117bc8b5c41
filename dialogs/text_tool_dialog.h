#pragma once
// "Tool: Text" (template 147): the text settings of the environment on two
// pages. "&General" (TEXT_GENERAL): alignment, justification (0 to 100 %),
// line leading and track kerning (0 to 500 % of normal), paragraph spacing
// (0 to 5 lines) and fill or outline. "&Time Action" (TEXT_TIME_ACTION): no
// effect, type-on or scrolling, the scroll's direction, step and extent, and
// whether the characters' shapes and their spacings follow the object's
// scale. Each radio writes the keys of its choice as one action; choosing a
// direction, step or extent also chooses scrolling.

#include <cstdint>
#include <map>

#include "dialogs/tool_properties_dialog.h"

namespace mosaro::dialogs {

inline constexpr int kTextToolTemplate = 147;
inline constexpr int kAlignLeft = 1247, kAlignCentre = 1248, kAlignRight = 1249;
inline constexpr int kJustificationField = 1250, kLeadingField = 1252, kKerningField = 1256, kParaSpacingField = 1260;
inline constexpr int kTextFill = 1309, kTextOutline = 1310;
inline constexpr int kEffectNone = 1253, kEffectTypeOn = 1255, kEffectScroll = 1257;
inline constexpr int kScrollUp = 1259, kScrollAcross = 1261, kScrollPixel = 1264, kScrollCharacter = 1265;
inline constexpr int kStartInEndOut = 1313, kStartOutEndIn = 1314, kStartOutEndOut = 1315;
inline constexpr int kStretchCharacters = 1266, kStretchSpacings = 1267;

class TextToolDialog : public ToolPropertiesDialog {
  Q_OBJECT

 public:
  explicit TextToolDialog(int template_id);

 protected:
  void InitTool() override;
  void RefreshControls() override;
  void OnToolCommand(int id) override;
  void OnNumberField(int id, int code) override;

 private:
  // The value each number field last showed or wrote.
  std::map<int, std::int32_t> shown_;
};

}  // namespace mosaro::dialogs
