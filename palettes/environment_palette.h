#pragma once
// CWispEnvironmentPalette: the "Paint Control Panel", where the user sets
// what painting uses: the ink and its intensity, the brush, the current and
// background colours, the current tool's quick option, the gradient, and
// sixteen colour swatches. One cell holds the child controls
// (environment_controls.h). The palette changes nothing itself: every choice
// is an action executed through the host, and the controls show the result
// when the settings change. The brush library it shows lives in model/
// (reached through the host).

#include <optional>
#include <string>
#include <vector>

#include "core/interfaces/brush_library.h"
#include "palettes/color_palette.h"
#include "palettes/palette_context.h"
#include "palettes/palette_window.h"

namespace mosaro::palettes {

// The sixteen swatches of the paint control panel: a colour palette
// without caption bar, 8 columns of 2 rows.
class CEnvironmentColorPalette : public CWispColorPalette {
 public:
  CEnvironmentColorPalette(QWidget* parent, PaletteContext& context);

  // Rows from `remembered` (two texts; emptied then) or strings 61319 and
  // 61320; false when a default row is missing.
  bool SetupCells(int cell_width, int cell_height, int count, int columns, int side,
                  std::vector<std::string>& remembered);
  // direction 1: the array's colours into the cells; 0: the cells' into
  // the array (the first `count` of each).
  void ExchangeColors(std::vector<RGBColor>& colors, int count, int direction);

  int GetPopupMenuIndex() const override { return -1; }
};

class CInkComboBox;
class CIntensityNumberParsedEdit;
class CGradientComboBox;
class CCurrentColorIndicator;
class CBrushIndicator;
class CToolIndicator;

class CWispEnvironmentPalette : public CWispPalette {
 public:
  CWispEnvironmentPalette(QWidget* owner, PaletteContext& context);
  ~CWispEnvironmentPalette() override;

  // Builds the children; `remembered_rows` and `recent_inks` are the main
  // window's remembered lists (emptied when used).
  bool CreateChildren(int side, std::vector<std::string>& remembered_rows, std::vector<std::string>& recent_inks);

  void UpdateFromSettings() override;
  // 0 while a list is dropped down or the intensity field has the keyboard.
  bool CanDeactivate() override;
  bool WantsActivation() const override;
  // The palette takes the keyboard for `child` (a press on the field or a
  // list); the idle pass gives it back once CanDeactivate answers 1.
  void TakeKeyboard(QWidget* child);
  void GiveBackKeyboard();

  CEnvironmentColorPalette* Swatches() const { return swatches_; }
  CInkComboBox* InkList() const { return ink_list_; }
  CIntensityNumberParsedEdit* IntensityField() const { return intensity_; }
  CGradientComboBox* GradientList() const { return gradients_; }
  CCurrentColorIndicator* ColorIndicator() const { return color_indicator_; }
  CBrushIndicator* BrushIndicatorWindow() const { return brush_indicator_; }
  CToolIndicator* ToolIndicatorWindow() const { return tool_indicator_; }

  std::vector<RGBColor> GetSwatchColors() const;
  void SetSwatchColors(const std::vector<RGBColor>& colors);
  // The swatch rows and the recent inks, for the profile.
  std::vector<std::string> SwatchRowTexts() const;
  std::vector<std::string> RecentInks() const;

  // The current colour indicator shows `color` live (the eyedropper's
  // preview); nullopt shows the current colour again.
  void ShowLiveColor(std::optional<RGBColor> color);

  // The brush at "brush" (a 1 x 1 rectangle with the one-pixel brush on),
  // the airbrush at "airbrush".
  BrushRecord GetCurrentBrush() const;
  BrushRecord GetCurrentAirbrush() const;
  int GetCurrentBrushIndex() const;
  int GetCurrentAirbrushIndex() const;
  // The first library gradient equal to the settings' one, or -1.
  int FindCurrentGradientIndex() const;
  // Applies the intensity field's value (nothing for an empty or unreadable
  // field, which shows the current value again).
  void ApplyIntensityField();
  // Ctrl+B and the brush indicator's double click.
  void OnBrushes();
  void EditBrushes(bool airbrush);
  bool FullStrength() const { return full_strength_; }
  // Shows the popup of menu 104 for the child under the palette point.
  void ShowPopupMenu(QPoint local, QPoint global);

 protected:
  void OnDraw(ui::DeviceContext& dc) override;
  void OnMouseOver(QPoint local) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void AddCommands();
  void SetIntensity(int display);
  void GrowBrush(int step);
  bool IsAirbrushTool() const;

  PaletteContext& context_;
  CEnvironmentColorPalette* swatches_ = nullptr;
  CInkComboBox* ink_list_ = nullptr;
  CIntensityNumberParsedEdit* intensity_ = nullptr;
  CGradientComboBox* gradients_ = nullptr;
  CCurrentColorIndicator* color_indicator_ = nullptr;
  CBrushIndicator* brush_indicator_ = nullptr;
  CToolIndicator* tool_indicator_ = nullptr;
  QFont font_;
  bool full_strength_ = false;
  float remembered_fraction_ = -1.0f;
  bool keyboard_taken_ = false;
  std::vector<std::string> recent_inks_;
};

}  // namespace mosaro::palettes
