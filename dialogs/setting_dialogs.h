#pragma once
// Four small setting dialogs:
// - "Onionskin Settings" (template 208): which frames the onion skin shows,
//   whether the view shows it, and a background colour picked from the
//   screen. Opens where the main frame remembers it.
// - "Color Interpolation" (198): RGB or HLS, and for HLS the hue's
//   direction; one settings action with both keys.
// - "Define Grid" (199): the view's grid cell and offset, the square-grid
//   flag and whether the view shows the grid.
// - "Background Color" (206): zero alpha or a colour for "backgroundColor".
// The three last are centred on their owner.

#include <cstdint>
#include <functional>
#include <optional>

#include "core/color.h"
#include "dialogs/modal_dialog_base.h"
#include "views/frame_view.h"

namespace mosaro {
class IAppHost;
class IMovieViewSite;
class Profile;
}  // namespace mosaro

namespace mosaro::palettes {
class NumberParsedEdit;
class PictureButton;
class ColorSwatchButton;
struct PaletteContext;
}  // namespace mosaro::palettes

namespace mosaro::dialogs {

inline constexpr int kOnionSkinTemplate = 208;
inline constexpr int kColorInterpolationTemplate = 198;
inline constexpr int kDefineGridTemplate = 199;
inline constexpr int kBackgroundColorTemplate = 206;

// Picks a colour from the screen; nullopt when the user cancelled.
using ScreenColorPicker = std::function<std::optional<RGBColor>()>;

class OnionSkinDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  // frames: the movie's length in frames; displayed: the view shows the
  // onion skin; background: the swatch's colour (shown premultiplied).
  OnionSkinDialog(Profile& profile, const views::OnionSkinSettings& settings, bool displayed, std::int32_t frames,
                  RGBAColor background, ScreenColorPicker pick, QWidget* parent = nullptr);
  ~OnionSkinDialog() override;

  const views::OnionSkinSettings& Settings() const { return settings_; }
  bool Displayed() const { return displayed_; }
  // The colour picked, 0x00BBGGRR, or -1 for none.
  std::int32_t PickedColor() const { return picked_; }

 protected:
  void OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnCommand(int id) override;

 private:
  void TickView();
  bool Checked(int id) const;
  void SetChecked(int id, bool on);

  Profile& profile_;
  views::OnionSkinSettings settings_;
  bool displayed_;
  std::int32_t frames_;
  RGBAColor background_;
  ScreenColorPicker pick_;
  std::int32_t picked_ = -1;
  palettes::NumberParsedEdit* before_ = nullptr;
  palettes::NumberParsedEdit* after_ = nullptr;
  palettes::NumberParsedEdit* count_ = nullptr;
  palettes::ColorSwatchButton* swatch_ = nullptr;
};

class ColorInterpolationDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  explicit ColorInterpolationDialog(QWidget* parent = nullptr);

  // 0 RGB, 1 HLS; 0 clockwise, 1 counterclockwise (-1 before they are set).
  int model = -1;
  int direction = -1;

 protected:
  void OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnCommand(int id) override;

 private:
  void ShowModel();
  void ShowDirection();
};

class DefineGridDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  // square: the program's square-grid flag, read at opening and stored on OK.
  DefineGridDialog(IMovieViewSite* view, int& square, QWidget* parent = nullptr);

  std::int16_t width = 1, height = 1, x = 0, y = 0;

 protected:
  void OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnCommand(int id) override;

 private:
  void OnEdited(int id);

  IMovieViewSite* view_;
  int& square_;
  palettes::NumberParsedEdit* fields_[4] = {};
};

class BackgroundColorDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  // choose: the program's colour dialog opened on a colour (nullopt: cancelled).
  BackgroundColorDialog(RGBColor color, bool zero_alpha,
                        std::function<std::optional<RGBColor>(RGBColor, QWidget*)> choose, QWidget* parent = nullptr);

  // 0 zero alpha, 1 colour.
  int choice;
  RGBColor color;

 protected:
  void OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnCommand(int id) override;

 private:
  std::function<std::optional<RGBColor>(RGBColor, QWidget*)> choose_;
};

// The runners the program's commands call; each answers true for OK.
// Settings > Color Interpolation...: on OK one settings action with
// "colorInterpolationHls" and "colorInterpolationClockwise".
bool RunColorInterpolationDialog(palettes::PaletteContext& context);
// Settings > Background...: on OK a change of "backgroundColor" when it differs.
bool RunBackgroundColorDialog(palettes::PaletteContext& context);
// View > Define Grid...: sets the view's grid and writes "GridWidth",
// "GridHeight", "GridX", "GridY" (and "SquareGrid") to "Dialog Variables".
bool RunDefineGridDialog(IMovieViewSite* view, int& square, Profile& profile);
// Settings > Onionskin...: edits the view's settings in place, shows or
// hides its onion skin and writes the nine "Dialog Variables" keys; the
// picked colour comes back in background (-1: none).
bool RunOnionSkinDialog(palettes::PaletteContext& context, Profile& profile, views::CFrameView& view,
                        views::OnionSkinSettings& settings, std::int32_t& background);

}  // namespace mosaro::dialogs
