#pragma once
// The dialogs of the recordable prompts, one group of radio buttons each
// (templates 307 and 309: what to do with selections outside the frame or
// segment; 339: render or delete the floating object), and the Define
// Segment dialog (template 102), which asks for a first and a last frame
// numbered from 1.

#include <cstdint>
#include <optional>

#include "dialogs/modal_dialog_base.h"

namespace mosaro::palettes {
class NumberParsedEdit;
}

namespace mosaro::dialogs {

inline constexpr int kFirstFrameEdit = 1000;
inline constexpr int kLastFrameEdit = 1001;

class OptionDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  // choice: the preset, the index of the group's button (in template order).
  OptionDialog(int template_id, int choice, QWidget* parent = nullptr);
  int Choice() const { return choice_; }

 protected:
  void OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;

 private:
  int first_radio_;
  int choice_;
};

// Runs the dialog modally from the preset; the choice on OK, nullopt on
// Cancel.
std::optional<int> RunOptionDialog(int template_id, int choice);

class CDefineSegmentDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  explicit CDefineSegmentDialog(QWidget* parent = nullptr);

  // Set before running; read after OK.
  std::int32_t last_frame = 1;
  std::int32_t first_frame = 1;
  // The largest number either edit takes (the smallest is 1).
  std::int32_t max_frame = 1;

 protected:
  void OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;

 private:
  palettes::NumberParsedEdit* last_edit_ = nullptr;
  palettes::NumberParsedEdit* first_edit_ = nullptr;
};

}  // namespace mosaro::dialogs
