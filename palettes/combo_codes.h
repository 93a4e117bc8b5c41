#pragma once
// The change codes a combo (an edit paired with a slider or a wheel) reports
// to its parent with its edit's control id.

namespace mosaro::palettes {

enum ComboCode : int {
  kComboEnterChanged = 1,    // Enter accepted a changed value
  kComboDragged = 2,         // the thumb or wheel moved, when notifying while dragging
  kComboFocusLost = 3,       // the edit lost the focus, changed or not
  kComboStepped = 4,         // a step arrow or the end of a drag changed the value
  kComboEnterUnchanged = 5,  // Enter on the unchanged value
};

}  // namespace mosaro::palettes
