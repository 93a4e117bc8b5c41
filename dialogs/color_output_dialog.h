#pragma once
// The "256 Color Output" dialog (template 250): how a movie of more than 8
// bits a pixel is reduced when it is saved in a format of at most 8: the
// whole palette, the palette less the 20 system colours, a segment of it, or
// the colours of a palette file, with or without dithering. Its choices are
// read from profile section "Dialog Variables" when it opens and written
// there on OK. The palette file's path keeps its letter case; the dialog
// shows its file name in lower case.

#include <string>

#include "dialogs/modal_dialog_base.h"
#include "files/color_output.h"

namespace mosaro {
class Profile;
}

namespace mosaro::palettes {
class NumberParsedEdit;
}

namespace mosaro::dialogs {

inline constexpr int kColorEntireRadio = 252;
inline constexpr int kColorReserveRadio = 253;
inline constexpr int kColorSegmentRadio = 254;
inline constexpr int kColorFileRadio = 255;
inline constexpr int kColorDitherCheck = 256;
inline constexpr int kColorSegmentCount = 257;
inline constexpr int kColorSegmentStart = 258;
inline constexpr int kColorFileName = 259;
inline constexpr int kColorChooseFile = 260;
inline constexpr int kColorMapCount = 1537;
inline constexpr int kColorMapStart = 1538;

// The name shown for a palette path: after the last ":", "/" or "\", lower case.
std::string PaletteFileDisplayName(const std::string& path);

class ColorOutputDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  explicit ColorOutputDialog(Profile& profile, QWidget* parent = nullptr);

  // The choices, as read back on OK (or as opened).
  const ColorOutputChoice& Choice() const { return choice_; }

 protected:
  void OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;
  void OnCommand(int id) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A number edit was left or accepted: keeps start + count within 256 and
  // selects the edit's reduction type.
  void OnRangeEdited(int id);
  void SelectType(int type);
  void ChooseFile();

  Profile& profile_;
  ColorOutputChoice choice_;
  palettes::NumberParsedEdit* segment_start_ = nullptr;
  palettes::NumberParsedEdit* segment_count_ = nullptr;
  palettes::NumberParsedEdit* map_start_ = nullptr;
  palettes::NumberParsedEdit* map_count_ = nullptr;
};

// The chooser of the save road: runs the dialog.
class ColorOutputDialogChooser final : public ColorOutputChooser {
 public:
  explicit ColorOutputDialogChooser(Profile& profile) : profile_(profile) {}
  bool Choose(ColorOutputChoice* choice) override;

 private:
  Profile& profile_;
};

}  // namespace mosaro::dialogs
