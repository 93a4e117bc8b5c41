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

class CWispEnvironmentPalette : public CWispPalette {
 public:
  CWispEnvironmentPalette(QWidget* owner, PaletteContext& context);
  ~CWispEnvironmentPalette() override;

  // Builds the children; `remembered_rows` and `recent_inks` are the main
  // window's remembered lists (emptied when used).
  bool CreateChildren(int side, std::vector<std::string>& remembered_rows, std::vector<std::string>& recent_inks);

  void UpdateFromSettings() override;
  bool CanDeactivate() override;

  CEnvironmentColorPalette* Swatches() const { return swatches_; }
  std::vector<RGBColor> GetSwatchColors() const;
  void SetSwatchColors(const std::vector<RGBColor>& colors);
  // The swatch rows and the recent inks, for the profile.
  std::vector<std::string> SwatchRowTexts() const;
  std::vector<std::string> RecentInks() const;

  // The current colour indicator shows `color` live (the eyedropper's
  // preview); nullopt shows the current colour again.
  void ShowLiveColor(std::optional<RGBColor> color);

 protected:
  void OnDraw(ui::DeviceContext& dc) override;
  void OnMouseOver(QPoint local) override;

 private:
  PaletteContext& context_;
  CEnvironmentColorPalette* swatches_ = nullptr;
  std::vector<std::string> recent_inks_;
};

}  // namespace mosaro::palettes
