#pragma once
// "Tool: Sprite" (template 141): the sprite tool's settings on two pages,
// "&General" (the sprite file and its first frame, the blue silhouette, the
// ink, sampling, pressure) and "&Time Action" (advancing the movie and the
// sprite, the loop type, painting over time, the trail and its fades). Every
// change is one action 1 with one key (ToolPropertiesDialog).
//
// The sample time shows hundredths of a second and stores milliseconds;
// percent fields show trunc(value x 100 + 0.5) and store the typed integer
// x 0.01, only when that differs from what is shown. The file name shows
// without its directory, as it is spelled. The sprite's frame count comes
// from opening the file, done again only when "spriteName" changes; a file
// that does not open shows frame 1 of 1. Without a tablet the pressure
// controls are disabled but show the stored values.

#include <cstdint>
#include <string>

#include "dialogs/tool_properties_dialog.h"

namespace mosaro::dialogs {

class SpriteToolDialog : public ToolPropertiesDialog {
  Q_OBJECT

 public:
  explicit SpriteToolDialog(int template_id);

  // The frame count the page shows, and how often it opened a sprite file.
  std::int32_t FrameCount() const { return frame_count_; }
  int SpriteOpens() const { return opens_; }

 protected:
  void InitTool() override;
  void RefreshControls() override;
  void OnToolCommand(int id) override;
  void OnNumberField(int id, int code) override;

 private:
  void OnSlider(int code);
  void SetPercentSetting(std::string_view key, std::int32_t percent);
  std::string TextSetting(std::string_view key) const;

  std::string sprite_name_;
  bool counted_ = false;
  std::int32_t frame_count_ = 1;
  int opens_ = 0;
};

// Registers template 141.
void RegisterSpriteToolDialog();

}  // namespace mosaro::dialogs
