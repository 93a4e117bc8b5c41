#pragma once
// The paint control panel's child controls. Each shows a part of the
// environment settings and refreshes when the panel asks; none changes a
// setting except through an action.
//
// - CInkComboBox: the five recent inks, the separator, every registered
//   ink (color_rows.h keeps the list's rules). Choosing a registered ink
//   sets "ink"; the separator selects the first entry again.
// - CIntensityNumberParsedEdit with its slider: "intensity" of
//   "inkSettings" in display units, trunc(raw x scale + 0.5), the ink
//   giving range and scale (0, 255 and 100/255 when it gives none). The
//   field and slider ranges are the ink's range in display units too (so
//   that 100 % sits at the slider's right end). A letter typed into the
//   unmodified field, or Enter there, runs the main window's key for it.
// - CCurrentColorIndicator: the foreground swatch B over the background
//   swatch A (no background colour: the indicator's own face, dotted);
//   crossed when the ink does not use the colour. A modified click picks a
//   colour from the screen for the part released on; a double click edits.
// - CBrushIndicator: the current brush (or airbrush, with the Airbrush
//   tool); Shift-click steps to the next one; a double click edits them.
// - CToolIndicator: the current tool's quick option (tables below);
//   Shift-click cycles it; a double click opens the tool's properties.
// - CGradientComboBox: 0 the settings' gradient, 1 a separator line, 2-9
//   the library's gradients.

#include <QComboBox>
#include <optional>
#include <string>
#include <vector>

#include "core/color.h"
#include "core/interfaces/brush_library.h"
#include "palettes/palette_context.h"
#include "palettes/parsed_edit.h"
#include "platform/ui/backing_window.h"
#include "platform/ui/list_on_demand_combo_box.h"

namespace mosaro::palettes {

class CWispEnvironmentPalette;
class WispSlider;

// The quick option of a tool: its setting and the states of its values.
enum class QuickKind { kNone, kKeyOut, kExpand, kContinuous, kSprite, kOutlineMode, kPaintStyle };
struct QuickOption {
  QuickKind kind = QuickKind::kNone;
  const char* key = nullptr;
};
QuickOption QuickOptionOf(const std::string& tool);
// The state code (bitmap id) of a value; 0 when the value is not listed.
int QuickState(QuickKind kind, int value);
// The value a Shift-click sets; nullopt leaves it (a value outside the cycle).
std::optional<int> NextQuickValue(QuickKind kind, int value);
// The status prompt of the tool option indicator for a tool.
int QuickPrompt(QuickKind kind);
// The submenu of menu 104 for a state (11: the tool popup).
int QuickPopup(int state);

class CInkComboBox : public ui::ListOnDemandComboBox {
 public:
  CInkComboBox(QWidget* parent, PaletteContext& context);
  // Fills the list once: the registry's inks, the remembered recent ones.
  void Fill(std::vector<std::string>& remembered);
  void UpdateFromSettings();
  const std::vector<std::string>& Entries() const { return entries_; }
  std::vector<std::string> RecentInks() const;

 private:
  void Choose(int index);
  void ShowEntries();

  PaletteContext& context_;
  std::vector<std::string> entries_;
};

class CIntensityNumberParsedEdit : public NumberParsedEdit {
 public:
  CIntensityNumberParsedEdit(QWidget* parent, PaletteContext& context);
  // The slider over `slider_rect` (palette coordinates).
  bool CreateSlider(const QRect& slider_rect);
  WispSlider* Slider() const { return slider_; }
  // Shown and the slider moved when within the range; else nothing.
  void SetValue(std::int32_t value);
  void SetRange(std::int32_t minimum, std::int32_t maximum);
  void UpdateFromSettings();
  // The field's number; -1 when empty or unreadable.
  std::int32_t ReadField() const;

 protected:
  void OnBadInput() override;
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers) override;
  bool event(QEvent* event) override;

 private:
  // Runs the main window's accelerator for the key; false when none.
  bool RunAccelerator(int key, Qt::KeyboardModifiers modifiers);

  PaletteContext& context_;
  WispSlider* slider_ = nullptr;
  int last_key_ = 0;
  Qt::KeyboardModifiers last_modifiers_;
};

class CCurrentColorIndicator : public ui::BackingWindow {
 public:
  CCurrentColorIndicator(QWidget* parent, PaletteContext& context);
  void Layout();
  void UpdateFromSettings();
  // 0 outside, 3 the background swatch, 1 the foreground.
  int HitTest(QPoint p) const;
  void ShowLive(std::optional<RGBColor> color);
  QRect Foreground() const { return b_; }
  QRect Background() const { return a_; }
  bool Crossed() const { return crossed_; }

 protected:
  void OnDraw(ui::DeviceContext& dc) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  bool InkUsesColor() const;

  PaletteContext& context_;
  QRect a_, b_;
  std::optional<RGBColor> background_;
  RGBColor foreground_{192, 192, 192};
  std::optional<RGBColor> live_;
  bool crossed_ = false;
  int pressed_part_ = 0;
  bool captured_ = false;
  QImage face_;
};

class CBrushIndicator : public ui::BackingWindow {
 public:
  CBrushIndicator(QWidget* parent, PaletteContext& context);
  void UpdateFromSettings();
  bool IsAirbrush() const;
  int ShownIndex() const { return shown_index_; }

 protected:
  void OnDraw(ui::DeviceContext& dc) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  PaletteContext& context_;
  int shown_index_ = -1;
  bool shown_airbrush_ = false;
  bool shown_one_pixel_ = false;
  bool captured_ = false;
};

class CToolIndicator : public ui::BackingWindow {
 public:
  CToolIndicator(QWidget* parent, PaletteContext& context);
  void UpdateFromSettings();
  int GetState() const;
  int ShownState() const { return shown_state_; }

 protected:
  void OnDraw(ui::DeviceContext& dc) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  PaletteContext& context_;
  int shown_state_ = -1;
  bool captured_ = false;
};

class CGradientComboBox : public ui::ListOnDemandComboBox {
 public:
  CGradientComboBox(QWidget* parent, PaletteContext& context);
  void UpdateFromSettings();
  // The settings' gradient as the list draws item 0.
  GradientRecord SettingsGradient() const;
  // The list's items are drawn as gradient bands from the first drop-down.
  void showPopup() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Choose(int index);

  PaletteContext& context_;
  int previous_ = 0;
  bool bands_ = false;
  std::optional<GradientRecord> cached_;
};

}  // namespace mosaro::palettes
