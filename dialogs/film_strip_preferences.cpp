/*
 * Edits a private copy of the time bar's settings in a modal dialog. The constructor takes the
 * copy, the data exchange moves it into the check boxes and height edits and back, and the
 * caller's settings are overwritten only when the dialog ends with OK. The main frame, when there
 * is one, holds the dialog's position between runs.
 */
#include "dialogs/film_strip_preferences.h"

#include <QLineEdit>
#include <algorithm>

#include "palettes/parsed_edit.h"
#include "platform/ui/document.h"
#include "platform/ui/data_exchange.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"
#include "views/main_frame.h"

namespace mosaro::dialogs {
namespace {

constexpr int kThumbnailsCheck = 1302;
constexpr int kSoundCheck = 1303;
constexpr int kScrollBarCheck = 1304;
constexpr int kSprocketsCheck = 1305;
constexpr int kFilmHeightEdit = 1306;
constexpr int kSoundHeightEdit = 1307;

// The exchange works on an int, so the flag passes through 0 or 1 and a nonzero value comes back
// as true.
void Check(ui::DataExchange& dx, int id, bool& flag) {
  int value = flag ? 1 : 0;
  ui::DdxCheck(dx, id, value);
  flag = value != 0;
}

}  // namespace

FilmStripPreferencesDialog::FilmStripPreferencesDialog(const views::TimeBarSettings& settings, QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog(ui::ResourceName(kFilmStripPreferencesTemplate)), parent),
      settings_(settings) {
  SetHelpId(kFilmStripPreferencesTemplate);
}

FilmStripPreferencesDialog::~FilmStripPreferencesDialog() {
  // The destructor runs after OK and Cancel alike, so the position is kept either way; without a
  // main frame it is dropped.
  if (views::CMainFrame* frame = views::CMainFrame::Get())
    frame->SetDialogPosition(views::kFilmStripPreferencesDialogPosition, pos());
}

void FilmStripPreferencesDialog::OnInitDialog() {
  film_edit_ = qobject_cast<palettes::NumberParsedEdit*>(Control(kFilmHeightEdit));
  sound_edit_ = qobject_cast<palettes::NumberParsedEdit*>(Control(kSoundHeightEdit));
  for (palettes::NumberParsedEdit* edit : {film_edit_, sound_edit_}) {
    if (!edit) continue;
    edit->SubclassEdit(edit == film_edit_ ? kFilmHeightEdit : kSoundHeightEdit, this, views::kMinBarHeight,
                       views::kMaxBarHeight);
    edit->setMaxLength(3);
  }
  ModalDialogBase::OnInitDialog();
  views::CMainFrame* frame = views::CMainFrame::Get();
  const QPoint at = frame ? frame->GetDialogPosition(views::kFilmStripPreferencesDialogPosition) : QPoint(-1, -1);
  // One negative coordinate is enough to count as nothing remembered: a stored (-5, 200) is
  // centred too.
  if (at.x() < 0 || at.y() < 0) {
    views::CenterWindowOnOwner(this);
  } else {
    move(at);
  }
}

void FilmStripPreferencesDialog::DoDataExchange(ui::DataExchange& dx) {
  Check(dx, kThumbnailsCheck, settings_.show_film);
  Check(dx, kSprocketsCheck, settings_.show_sprockets);
  Check(dx, kSoundCheck, settings_.show_sound);
  Check(dx, kScrollBarCheck, settings_.show_scroll);
  // With either edit missing the flags are still exchanged, but both heights keep their old
  // values.
  if (!film_edit_ || !sound_edit_) return;
  if (!dx.Saving()) {
    film_edit_->SetValue(settings_.film_height);
    sound_edit_->SetValue(settings_.sound_height);
    return;
  }
  film_edit_->Validate();
  sound_edit_->Validate();
  // Whatever Validate leaves in the edit, the stored height stays within the limits: with 10..100,
  // a 5 is stored as 10.
  settings_.film_height = std::clamp(film_edit_->GetValue(), views::kMinBarHeight, views::kMaxBarHeight);
  settings_.sound_height = std::clamp(sound_edit_->GetValue(), views::kMinBarHeight, views::kMaxBarHeight);
}

bool RunFilmStripPreferences(views::TimeBarSettings& settings) {
  FilmStripPreferencesDialog dialog(settings);
  if (dialog.DoModal() != ui::kIdOkButton) return false;
  settings = dialog.Settings();
  return true;
}

}  // namespace mosaro::dialogs
