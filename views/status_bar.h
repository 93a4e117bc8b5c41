#pragma once
// WispStatBar: the program's one status bar. Pane 0 shows prompts (by string
// id, or literal text); panes 1 and 2 show readouts (coordinates, angles,
// colours). A prompt may span the full width, hiding the value panes; any
// readout brings them back. Texts show at once (the pane repaints while the
// call runs), so they appear even during long operations.
//
// A prompt's string may carry a tool tip after "\n"; the pane shows the part
// before it. Showing the prompt id already shown does nothing.
//
// Readouts, with the labels of strings 111-116 ("x" "y" "z" "r" "g" "b"), the
// degree sign and the delta letter "d":
//   x/y   (flags: low word degrees, high word deltas)
//         neither "x: 1  y: 2"     degrees "x: 1°  y: 2°"
//         deltas  "dx: 1  dy: 2"   both    "dx: 1°  dy: 2°"
//   x/y/z neither "x:1  y:2  z:3"  degrees "1° 2° 3°"
//         deltas  "dx:1  dy:2  dz:3"  both "d>: 1 2 3"
//   colour "r:1 g:2 b:3"

#include <QStatusBar>
#include <cstdint>
#include <string>

class QLabel;

namespace mosaro::ui {
class StringTable;
}

namespace mosaro::views {

class WispStatBar : public QStatusBar {
 public:
  static constexpr int kIdlePrompt = 57345;  // "For Help, press F1."
  static constexpr int kFirstPaneId = 59142;
  static constexpr int kSecondPaneId = 59143;
  static constexpr int kLiteralText = -1;

  // Strings come from `strings` (the program's string table by default).
  explicit WispStatBar(QWidget* parent = nullptr, const ui::StringTable* strings = nullptr);

  // The prompt shows at once, or at the bar's next paint when `now` is false.
  void SetStatusPrompt(int id, bool full_width, bool now = true);
  void SetStatusText(const std::string& text, bool full_width);
  void ShowPromptOnly() { SetPromptFullWidth(true); }
  void ShowValuePanes() { SetPromptFullWidth(false); }
  void SetPromptFullWidth(bool full_width);
  bool PromptFullWidth() const { return full_width_; }

  void SetFirstValueText(const std::string& text) { SetValue(1, text); }
  void SetSecondValueText(const std::string& text) { SetValue(2, text); }
  void SetFirstValueTextFromId(int id);
  void SetSecondValueTextFromId(int id);
  void ShowFirstXY(std::int16_t x, std::int16_t y, std::uint32_t flags) { SetValue(1, FormatXY(x, y, flags)); }
  void ShowSecondXY(std::int16_t x, std::int16_t y, std::uint32_t flags) { SetValue(2, FormatXY(x, y, flags)); }
  void ShowFirstXYReal(double x, double y, std::uint32_t flags);
  void ShowSecondXYReal(double x, double y, std::uint32_t flags);
  void ShowFirstXYZ(std::int16_t x, std::int16_t y, std::int16_t z, bool delta, bool degrees) {
    SetValue(1, FormatXYZ(x, y, z, delta, degrees));
  }
  void ShowSecondXYZ(std::int16_t x, std::int16_t y, std::int16_t z, bool delta, bool degrees) {
    SetValue(2, FormatXYZ(x, y, z, delta, degrees));
  }
  void ShowFirstRGB(std::int16_t r, std::int16_t g, std::int16_t b) { SetValue(1, FormatRGB(r, g, b)); }
  void ShowSecondRGB(std::int16_t r, std::int16_t g, std::int16_t b) { SetValue(2, FormatRGB(r, g, b)); }
  void ClearFirstValue() { SetPaneTextNow(1, {}); }
  void ClearSecondValue() { SetPaneTextNow(2, {}); }

  int GetPromptId() const { return prompt_id_; }
  // How many prompts were asked for so far (the one shown included).
  std::uint64_t PromptRequests() const { return prompt_requests_; }
  // The text shown in pane 0, 1 or 2.
  std::string PaneText(int pane) const;
  QLabel* Pane(int pane) const;

  std::string FormatXY(int x, int y, std::uint32_t flags) const;
  std::string FormatXYZ(int x, int y, int z, bool delta, bool degrees) const;
  std::string FormatRGB(int r, int g, int b) const;

 private:
  void SetValue(int pane, const std::string& text);
  void SetPaneTextNow(int pane, const std::string& text, bool now = true);
  std::string Label(int id) const;

  const ui::StringTable& strings_;
  bool full_width_ = false;
  int prompt_id_ = kIdlePrompt;
  std::uint64_t prompt_requests_ = 0;
  QLabel* panes_[3];
};

}  // namespace mosaro::views
