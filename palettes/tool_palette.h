#pragma once
// CWispToolPalette: the "Tool Panel", twenty picture buttons, one per tool,
// four per row. A button (or its accelerator) makes its tool current with
// the change-tool action; the palette follows "shaper" by showing that
// button selected; a double click opens the tool's properties page; the
// mouse over a button shows its description.
//
// Glyph sheets: 108 (glyphs of 29 x 24), 109 (19 x 16) and 110 (13 x 11),
// four glyph columns (one per look) and a row per tool; the first whose
// glyph fits the cell less 4 pixels each way is used. Our sheets are drawn
// at start from the icon theme's tool pictures (a letter face where the
// theme has none). The image strip holds each tool's looks 0-2 rendered
// into cells.

#include <QImage>
#include <string>

#include "palettes/palette_context.h"
#include "palettes/palette_window.h"
#include "platform/ui/dialog_builder.h"

namespace mosaro::palettes {

inline constexpr int kFirstToolCommand = 34500;
inline constexpr int kLastToolCommand = 34520;
inline constexpr int kToolCount = 20;
inline constexpr int kFloatingSelectionPage = 193;
inline constexpr const char* kFloatingSelection = "Floating Selection";

struct ToolInfo {
  int command;
  const char* name;
  int dialog;
  int status;
};
// The tool table in palette order.
const std::array<ToolInfo, kToolCount>& ToolTable();

// The glyph sheet for a cell (108, 109 or 110), 0 when none fits.
int ChooseGlyphSheet(int cell_width, int cell_height, int tool_count);
// The size of a glyph sheet for `tool_count` tools (empty for another id).
QSize GlyphSheetSize(int sheet, int tool_count);
// A cell's size in pixels from its size in dialog units.
QSize CellPixels(QSize cell_units, ui::BaseUnits base);
// The side of the tool pictures on the glyph sheet for such a cell, 0 when
// none fits.
int GlyphSide(QSize cell_units, ui::BaseUnits base = ui::DialogBaseUnits());
// The sheet drawn from the tool pictures.
QImage MakeGlyphSheet(int sheet);

class CWispToolPalette : public CWispPalette {
 public:
  static constexpr int kIdlePrompt = 58070;

  CWispToolPalette(QWidget* owner, PaletteContext& context);

  // Cell of width x height dialog units with the given base units; false
  // when no glyph sheet fits.
  bool SetupButtons(QSize cell_units, int tool_count, int columns, int side,
                    ui::BaseUnits base = ui::DialogBaseUnits());
  int GlyphSheet() const { return sheet_; }
  const QImage& Strip() const { return strip_; }

  // The table's name, dialog and status text of a command; outside the
  // table the name is emptied and the dialog id becomes 0.
  static void GetToolInfo(int command, std::string& name, int& dialog, int& status);
  // 193 while "shaper" is the floating selection, else the button's dialog.
  int GetPropertiesDialogId(const std::string& tool) const;
  int GetToolCommand(const std::string& tool) const;

  void UpdateFromSettings() override;
  void OnItemDoubleClick(int index) override;

 protected:
  void OnDraw(ui::DeviceContext& dc) override;
  void OnItemReleased(int index, QPoint local) override;
  void OnMouseOver(QPoint local) override;

 private:
  PaletteContext& context_;
  QImage strip_;
  int sheet_ = 0;
};

}  // namespace mosaro::palettes
