#pragma once
// "Time Mode Selection Options" (template 338): the five program-wide values
// that say how a selection made over a segment follows the frames. Check box
// 3380 despeckle and number edit 3381 its radius (0..20); radios 3382/3383
// the locator (drag path, overlap), 3384/3385 where the drag path's key
// colours come from (first frame, each frame), 3386-3388 where the overlap's
// region colours come from (first frame, previous frame, the original drag
// path). With the drag path the key-colour group is enabled and the
// region-colour group disabled, with overlap the reverse; OK enables every
// control before the values are read.

#include "dialogs/modal_dialog_base.h"
#include "shapes/selection_builder.h"

namespace mosaro::palettes {
class NumberParsedEdit;
}

namespace mosaro::dialogs {

inline constexpr int kTimeModeSelectionTemplate = 338;

class CTimeModeSelectionDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  explicit CTimeModeSelectionDialog(const TimeModeSelectionOptions& options, QWidget* parent = nullptr);
  const TimeModeSelectionOptions& Options() const { return options_; }

 protected:
  void OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;
  void OnCommand(int id) override;

 private:
  // Enables the colour group of the chosen locator and disables the other.
  void EnableGroups(bool overlap);
  void EnableAll();

  TimeModeSelectionOptions options_;
  palettes::NumberParsedEdit* radius_ = nullptr;
};

// Shows the program's options; OK stores them.
void RunTimeModeSelectionOptions();

}  // namespace mosaro::dialogs
