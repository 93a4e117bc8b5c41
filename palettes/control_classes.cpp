/*
 * Fills the dialog builder's table of control classes, pairing each name with a function that
 * creates the matching widget. Registration must come before a template using these names is
 * built.
 */
#include "palettes/control_classes.h"

#include "palettes/envelope_ctrl.h"
#include "palettes/number_combo.h"
#include "palettes/owner_drawn_buttons.h"
#include "palettes/real_combo.h"
#include "palettes/wheel_combo.h"
#include "palettes/wisp_slider.h"
#include "palettes/wisp_wheel.h"
#include "platform/ui/dialog_builder.h"

namespace mosaro::palettes {
namespace {

// T needs a constructor that takes the parent widget. The control template is ignored, so the new
// widget sees none of its values.
template <class T>
void Register(const char* name) {
  ui::RegisterControlClass(name, [](const ui::ControlTemplate&, QWidget* parent) -> QWidget* { return new T(parent); });
}

}  // namespace

void RegisterPaletteControls() {
  // Templates use the string, which can differ from the type: "NumberEdit" creates a
  // NumberParsedEdit.
  Register<ParsedEdit>("ParsedEdit");
  Register<NumberParsedEdit>("NumberEdit");
  Register<RealParsedEdit>("RealEdit");
  Register<NumberCombo>("NumberCombo");
  Register<RealCombo>("RealCombo");
  Register<WheelCombo>("WheelCombo");
  Register<EnterComboBox>("EnterComboBox");
  Register<WispSlider>("WispSlider");
  Register<WispWheel>("WispWheel");
  Register<CenterButton>("CenterButton");
  Register<SelectionButton>("SelectionButton");
  Register<PictureButton>("PictureButton");
  Register<ColorSwatchButton>("ColorSwatchButton");
  Register<EnvelopeCtrl>("EnvelopeCtrl");
  Register<EnvelopeGraph>("EnvelopeGraph");
  Register<SymmetricEnvelopeCtrl>("SymmetricEnvelopeCtrl");
}

}  // namespace mosaro::palettes
