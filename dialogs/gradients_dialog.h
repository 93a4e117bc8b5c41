#pragma once
// The Gradients dialog (template 257): edits the brush library's eight
// gradients in place and chooses the current one. A gradient button selects
// a gradient (a double click also ends with OK; the arrow keys step between
// the buttons); the start and end colours come from the colour dialog (the
// swatches) or the screen (the eyedroppers), the levels are 0..255, the
// model RGB or HLS and, for HLS, the hue runs clockwise or counterclockwise
// (the direction is kept while RGB greys its radios). "&Get Current
// Gradient" copies the current settings' gradient into the selected one.
//
// OK writes the eight gradients to the profile and makes the selected one
// current through one settings action ("gradientLeft", "gradientRight",
// "gradientType"), even when nothing changed. Cancel puts the values the
// gradients had back. The dialog opens where the main frame remembers it.

#include <functional>
#include <optional>

#include "core/color.h"
#include "core/interfaces/brush_library.h"
#include "dialogs/brushes_dialog.h"

namespace mosaro::palettes {
struct PaletteContext;
}

namespace mosaro::dialogs {

inline constexpr int kGradientsTemplate = 257;

class GradientButton : public RecordButton<GradientRecord> {
  Q_OBJECT

 public:
  explicit GradientButton(QWidget* parent = nullptr);
  void SetGradient(const GradientRecord& gradient) { SetRecord(gradient); }
};

class GradientsDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  // context: the settings, the host the action goes to and the library.
  explicit GradientsDialog(palettes::PaletteContext& context, QWidget* parent = nullptr);
  ~GradientsDialog() override;

  // A colour from the screen (nullopt: cancelled), and the colour dialog
  // opened on a colour (nullopt: cancelled); the runner gives the program's.
  std::function<std::optional<RGBColor>(QWidget* dialog)> pick;
  std::function<std::optional<RGBColor>(RGBColor start, QWidget* dialog)> choose;
  // The about box's hidden sequence: started at the end of the opening,
  // stopped by Cancel.
  std::function<void(QWidget* dialog)> start_hunt, stop_hunt;

  // The first selected gradient button, or -1.
  int GetSelectedGradient() const;

 protected:
  void OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnCommand(int id) override;

 private:
  const GradientRecord& Gradient() const;
  void Store(const GradientRecord& gradient);
  void Select(int i);
  void ShowValues();
  void ShowModel(const GradientRecord& g);
  void ShowSwatches(const GradientRecord& g);
  void ShowPreviews(const GradientRecord& g);
  void ApplyLevel(int id);
  void GetCurrentGradient();
  void Choose(bool start);
  void Pick(bool start);

  palettes::PaletteContext& context_;
  IBrushLibrary* library_ = nullptr;
  int selected_ = 0;
  int remembered_ = -1;
  std::vector<GradientRecord> saved_;
  std::vector<GradientButton*> buttons_;
};

// Runs the dialog over the context's library; true on OK.
bool RunGradientsDialog(palettes::PaletteContext& context, std::function<void(QWidget*)> start_hunt,
                        std::function<void(QWidget*)> stop_hunt);

}  // namespace mosaro::dialogs
