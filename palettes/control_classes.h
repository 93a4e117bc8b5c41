#pragma once
// Registers the program's controls with the dialog-template builder, so a
// template's CONTROL lines name them as classes: "ParsedEdit", "NumberEdit",
// "RealEdit", "NumberCombo", "RealCombo", "WheelCombo", "EnterComboBox",
// "WispSlider", "WispWheel", "CenterButton", "SelectionButton",
// "PictureButton", "ColorSwatchButton", "EnvelopeCtrl", "EnvelopeGraph",
// "SymmetricEnvelopeCtrl". Call once before building
// templates; calling again does no harm.

namespace mosaro::palettes {

void RegisterPaletteControls();

}  // namespace mosaro::palettes
