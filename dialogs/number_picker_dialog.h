#pragma once
// The "General Number Picker" (template 209): one integer within a range,
// typed into a number field (1383) or set with its slider (1382), under a
// label (1384) and a caption given as string ids.

#include <cstdint>

#include "dialogs/modal_dialog_base.h"

namespace mosaro::ui {
class StringTable;
}

namespace mosaro::palettes {
class NumberCombo;
}

namespace mosaro::dialogs {

inline constexpr int kPickerEditId = 1383;
inline constexpr int kPickerSliderId = 1382;
inline constexpr int kPickerLabelId = 1384;

class NumberPickerDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  NumberPickerDialog(const ui::StringTable& strings, int caption_id, int label_id, std::int32_t minimum,
                     std::int32_t maximum, std::int32_t value, QWidget* parent = nullptr);
  std::int32_t Value() const { return value_; }

 protected:
  void OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;

 private:
  const ui::StringTable& strings_;
  int caption_id_, label_id_;
  std::int32_t minimum_, maximum_, value_;
  palettes::NumberCombo* combo_ = nullptr;
};

// Runs the picker modally from `value`; on OK stores the new value and
// answers true.
bool RunNumberPicker(const ui::StringTable& strings, int caption_id, int label_id, std::int32_t minimum,
                     std::int32_t maximum, int help_id, std::int32_t& value);

}  // namespace mosaro::dialogs
