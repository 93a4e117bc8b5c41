#pragma once
// File > New's New Movie dialog (template 197), its "Add Video to Sound"
// variant for a sound file opened without pictures, and the arithmetic they
// share. The shape entered is kept in the dialog variables and in the
// profile section "Dialog Variables".

#include <functional>
#include <optional>

#include "core/color.h"
#include "core/interfaces/movie_file.h"
#include "dialogs/modal_dialog_base.h"

namespace mosaro {

class CWispApp;
class IEditEngine;

namespace palettes {
class NumberParsedEdit;
class RealCombo;
}  // namespace palettes

// Width and height 1..32767, frames 1..10000, speed 1.0..100.0 frames per
// second.
struct NewMovieShape {
  int width = 320;
  int height = 240;
  int frames = 10;
  double speed = 15.0;
  friend bool operator==(const NewMovieShape&, const NewMovieShape&) = default;
};

// The shape held to the dialog's ranges: a hand-edited profile's speed of 0
// would make a frame duration of 1/0.
NewMovieShape ClampNewMovieShape(NewMovieShape shape);
// The dialog's start: the dialog variables, or the active movie's size,
// frame count and (when its frame duration is over 0) speed; clamped.
NewMovieShape NewMovieStartShape(IEditEngine* active_movie);
// The preset radio button of a size (1345 "C&ustom" for any other).
int PresetButtonFor(int width, int height);
// Frames of sound_seconds at speed: trunc(speed x seconds + 0.5).
int FramesForSound(double speed, double sound_seconds);

class CNewMovieDialog : public dialogs::ModalDialogBase {

 public:
  // background: the starting colour ("backgroundColor").
  CNewMovieDialog(const NewMovieShape& shape, RGBAColor background, QWidget* parent = nullptr);

  const NewMovieShape& Shape() const { return shape_; }
  // The chosen background: the colour with alpha 255 for "&Color", 0 for
  // "&Zero Alpha".
  RGBAColor Background() const;
  // Chooses a colour for "Color &Values..." (nullopt: cancelled); a Qt
  // colour dialog unless replaced.
  using ColorChooser = std::function<std::optional<RGBColor>(RGBColor start, QWidget* parent)>;
  static void SetColorChooser(ColorChooser chooser);

 protected:
  void OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnCommand(int id) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  NewMovieShape shape_;
  palettes::NumberParsedEdit* frames_edit_ = nullptr;
  palettes::RealCombo* speed_field_ = nullptr;

 private:
  // The preset button chosen from the width and height edits.
  void ChoosePresetFromEdits();
  void ShowSwatch();

  RGBAColor background_;
  int background_choice_ = 0;  // 0 "&Zero Alpha", 1 "&Color"
  palettes::NumberParsedEdit* width_edit_ = nullptr;
  palettes::NumberParsedEdit* height_edit_ = nullptr;
};

// The same dialog captioned "Add Video to Sound": speed and frame count
// follow each other over the sound's length.
class CAddVideoToSoundDialog final : public CNewMovieDialog {

 public:
  CAddVideoToSoundDialog(const NewMovieShape& shape, RGBAColor background, double sound_seconds,
                         QWidget* parent = nullptr);

 protected:
  void OnInitDialog() override;

 private:
  void OnSpeedChanged();
  void OnFramesChanged();

  double seconds_;
  bool updating_ = false;
};

// Runs the dialog from its start shape (the app's active movie) and the
// background setting; on OK stores the shape as dialog variables and in the
// profile, executes the background change when the colour changed, and
// answers the shape. Cancel: nullopt.
std::optional<NewMovieShape> RunNewMovieDialog(CWispApp& app, CNewMovieDialog& dialog);
// File > New's question: the shape of the new movie, or nullopt.
std::optional<NewMovieShape> AskNewMovieShape(CWispApp& app);
// File > New: the main movie template opens a new, untitled document (its
// document asks AskNewMovieShape); a made one is logged and recorded.
void OnFileNew(CWispApp& app);

// A sound opened without pictures gets image and alpha channels of the
// length the user chooses. True when the movie has (or now has) an image
// channel; false after Cancel or message 140 (no sound, or an empty one).
// A failing movie call is thrown after the edit was abandoned.
bool AddVideoToSound(CWispApp& app, IMovieLayer* movie);

}  // namespace mosaro
