#pragma once
// CWispColorPalette: the "Premixed Colors" panel, 64 swatches in 8 rows of
// 8. A click on a swatch makes its colour "color" (an undoable change), a
// double click edits the swatch in the colour dialog, the right button
// offers the colour dialog, the eyedropper and the colour selector. The
// rows travel to and from the profile as row texts (color_rows.h).
//
// Layout from dialog units (base units bx, by): total width trunc(52 bx /
// 4) raised to a multiple of the columns, total height trunc(60 by / 8)
// raised to a multiple of the rows; with 8 x 16 that is 104 x 120 pixels of
// swatches, 13 x 15 each.
//
// The eyedropper runs its own loop: the mouse anywhere picks the colour
// under it (the movie views answer first, then the screen where the window
// system lets us read it; under Wayland the desktop portal's picker picks
// instead where it is offered), a left release accepts, Escape cancels; the
// swatch and the current-colour indicator show the live colour and get
// their colours back on cancel.

#include <QColor>
#include <optional>
#include <string>
#include <vector>

#include "palettes/palette_context.h"
#include "palettes/palette_window.h"
#include "platform/ui/dialog_builder.h"

namespace mosaro::palettes {

class CWispColorPalette : public CWispPalette {
 public:
  static constexpr int kSwatchPrompt = 58063;
  static constexpr int kIdlePrompt = 58099;

  CWispColorPalette(QWidget* owner, PaletteContext& context);

  // Lays out `count` swatches in `columns`; the rows come from
  // `remembered` when it holds one text per row (it is emptied then), else
  // from the string table (false when a default row is missing).
  bool SetupColorCells(double width_units, double height_units, int count, int columns, int side,
                       std::vector<std::string>& remembered, ui::BaseUnits base = ui::DialogBaseUnits());

  std::string FormatRowColors(int row) const;
  void ParseRowColors(int row, std::string_view text);
  // Every row as text, for the profile.
  std::vector<std::string> RowTexts() const;

  RGBColor SwatchColor(int index) const;
  void SetSwatchColor(int index, RGBColor color, bool force);
  // The right-clicked swatch's colour and index; -1 without one.
  int GetRightClickedColor(RGBColor& color) const;

  // The colour dialog on the right-clicked swatch (or the current colour).
  void EditColor();
  // Picks a colour from the screen: "color" (false) or "backgroundColor".
  void Eyedropper(bool background);

  int GetPopupMenuIndex() const override { return 3; }
  void OnItemDoubleClick(int index) override;

 protected:
  void OnDraw(ui::DeviceContext& dc) override;
  void OnItemReleased(int index, QPoint local) override;
  void OnMouseOver(QPoint local) override;

  PaletteContext& context_;
};

// Runs the colour dialog from `start`: its 16 custom colours are the
// paint control panel's swatches (copied back on OK), its place the main
// window's remembered one. The colour chosen, or nullopt on Cancel.
std::optional<RGBColor> RunColorDialog(PaletteContext& context, RGBColor start, QWidget* parent = nullptr);

// The modal screen picker of the paint control panel's controls (the
// desktop portal's picker where the session offers one): the colour, or
// nullopt on Escape. `live` hears every colour as the mouse
// moves (the previews).
std::optional<RGBColor> PickColorFromScreen(PaletteContext& context, QWidget* window, int prompt,
                                            const std::function<void(RGBColor)>& live = {});

}  // namespace mosaro::palettes
