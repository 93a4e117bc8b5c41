#pragma once
// Builds a dialog template's controls as widgets. Dialog units become pixels
// through base units: x pixels = MulDiv(x, base x, 4), y pixels =
// MulDiv(y, base y, 8) (rounded to nearest), as the platform maps a dialog
// rectangle. The base units of a font are the average width of the 52 Latin
// letters (rounded) and the font's line height.
//
// Each widget keeps its control id, template text and style, so code finds a
// control by id and the page cache can restore a control's text. Radio
// buttons form one exclusive group from a control with WS_GROUP (or the
// first radio button) to the next control with WS_GROUP. Classes are found by
// name, ignoring case: the six platform classes are built in, custom classes
// plug in with RegisterControlClass.

#include <QFont>
#include <QPoint>
#include <QRect>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog_template.h"

class QWidget;

namespace mosaro::ui {

struct BaseUnits {
  int x = 0;
  int y = 0;
};

// The dialog font ("MS Sans Serif" 8 unless the template names one),
// resolved through fontconfig.
QFont DialogFont(const DialogTemplate* dialog = nullptr);
BaseUnits BaseUnitsOf(const QFont& font);
// The base units of the dialog font.
BaseUnits DialogBaseUnits();
QRect DialogUnitsToPixels(const QRect& units, BaseUnits base);

// Makes the widget of a control (the builder sets its geometry, id, font and
// text afterwards; the factory sets what the style asks).
using ControlFactory = std::function<QWidget*(const ControlTemplate& control, QWidget* parent)>;
// Registers a custom class; a later registration of the name replaces it.
void RegisterControlClass(const std::string& class_name, ControlFactory factory);

// Creates the template's controls as children of `parent`, at `origin`
// (pixels) plus their positions, in template order (which is the tab order).
// Hidden ones are created when `visible` is false; without their texts when
// `texts` is false (ControlTemplateText keeps each). A control of an unknown
// class raises CResourceException; the widgets made so far stay.
std::vector<QWidget*> BuildControls(const DialogTemplate& dialog, QWidget* parent, QPoint origin, BaseUnits base,
                                    bool visible = true, bool texts = true);

int ControlIdOf(const QWidget* control);  // -1 when it is no template control
std::uint32_t ControlStyleOf(const QWidget* control);
std::string ControlTemplateText(const QWidget* control);
// The first descendant with that id, or null.
QWidget* FindControl(const QWidget* dialog, int id);
// A control's text (button, label, line edit, combo box) as std::string.
std::string ControlText(const QWidget* control);
void SetControlText(QWidget* control, const std::string& text);

}  // namespace mosaro::ui
