#pragma once
// A dialog template as the resource text gives it: positions and sizes in
// dialog units, styles as the platform's bit values.

#include <cstdint>
#include <string>
#include <vector>

namespace mosaro::ui {

// Style bits the builder and the dialog code read.
enum WindowStyle : std::uint32_t {
  kWsPopup = 0x80000000,
  kWsChild = 0x40000000,
  kWsVisible = 0x10000000,
  kWsDisabled = 0x08000000,
  kWsBorder = 0x00800000,
  kWsVScroll = 0x00200000,
  kWsHScroll = 0x00100000,
  kWsGroup = 0x00020000,
  kWsTabStop = 0x00010000,
};

// The low bits of a control's style, by class.
enum ControlStyle : std::uint32_t {
  kBsPushButton = 0x0,
  kBsDefPushButton = 0x1,
  kBsCheckBox = 0x2,
  kBsAutoCheckBox = 0x3,
  kBsRadioButton = 0x4,
  kBs3State = 0x5,
  kBsAuto3State = 0x6,
  kBsGroupBox = 0x7,
  kBsAutoRadioButton = 0x9,
  kBsOwnerDraw = 0xB,
  kBsTypeMask = 0xF,
  kEsCenter = 0x1,
  kEsRight = 0x2,
  kEsMultiline = 0x4,
  kEsPassword = 0x20,
  kEsReadOnly = 0x800,
  kSsLeft = 0x0,
  kSsCenter = 0x1,
  kSsRight = 0x2,
  kSsBlackFrame = 0x7,
  kSsTypeMask = 0x1F,
  kSsNoPrefix = 0x80,
  kCbsDropDownList = 0x3,
  kCbsTypeMask = 0x3,
  kCbsSort = 0x100,
  kLbsSort = 0x2,
  kLbsMultipleSel = 0x8,
  kLbsExtendedSel = 0x800,
  kSbsVert = 0x1,
};

struct ControlTemplate {
  int id = -1;
  std::string class_name;  // "Button", "Edit", "Static", "Listbox", "Combobox", "Scrollbar" or a custom class
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::string text;
  std::uint32_t style = 0;
};

struct DialogTemplate {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  std::string caption;
  std::uint32_t style = 0;
  int font_size = 0;  // points; 0: the dialog font
  std::string font_face;
  std::vector<ControlTemplate> controls;
};

// The style value of a name ("WS_TABSTOP", "BS_AUTOCHECKBOX", ...), if known.
bool StyleByName(std::string_view name, std::uint32_t& value);

}  // namespace mosaro::ui
