#pragma once
// "Film Strip Preferences" (template 190): what the time bar shows. Check
// boxes 1302 thumbnails, 1305 sprockets, 1303 sound track, 1304 scroll bar;
// number edits 1306 thumbnail height and 1307 sound-track height, 10..100
// and at most 3 characters. The dialog opens where the main frame remembers
// it ("FilmStripPreferences Dialog Position"), or centred on its owner when
// nothing is remembered, and stores its top-left corner there when it goes.

#include "dialogs/modal_dialog_base.h"
#include "views/time_bar_scale.h"

namespace mosaro::palettes {
class NumberParsedEdit;
}

namespace mosaro::dialogs {

inline constexpr int kFilmStripPreferencesTemplate = 190;

class FilmStripPreferencesDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  explicit FilmStripPreferencesDialog(const views::TimeBarSettings& settings, QWidget* parent = nullptr);
  ~FilmStripPreferencesDialog() override;
  const views::TimeBarSettings& Settings() const { return settings_; }

 protected:
  void OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;

 private:
  views::TimeBarSettings settings_;
  palettes::NumberParsedEdit* film_edit_ = nullptr;
  palettes::NumberParsedEdit* sound_edit_ = nullptr;
};

// Runs the dialog from `settings`; on OK stores the six values and answers
// true.
bool RunFilmStripPreferences(views::TimeBarSettings& settings);

}  // namespace mosaro::dialogs
