/*
 * Connects commands to the dialogs they open by registering one callback per dialog. Nothing is
 * shown at installation; each callback finds the application's current state when it is invoked.
 * The callbacks hold the application by reference, so it must outlive their last use. Those that
 * need the palettes' context give up quietly when there is none.
 */
#include "app/dialog_runners.h"

#include "app/about_box.h"
#include "app/app_commands.h"
#include "app/app_frame.h"
#include "app/dialog_variables.h"
#include "app/panels.h"
#include "app/wisp_app.h"
#include "dialogs/brushes_dialog.h"
#include "dialogs/color_output_dialog.h"
#include "dialogs/edit_text_dialog.h"
#include "dialogs/gradients_dialog.h"
#include "dialogs/setting_dialogs.h"
#include "palettes/environment_palette.h"
#include "sprite_text/text_editor.h"
#include "views/frame_view.h"

namespace mosaro {
namespace {

// The palettes' context of the running main frame, or null.
palettes::PaletteContext* ContextOf(CWispApp& app) {
  // Each step tolerates null: no main frame, a frame of another class, or no panels all end in a
  // null context.
  auto* frame = dynamic_cast<CAppFrame*>(app.GetMainFrame());
  CAppPanels* panels = frame ? frame->Panels() : nullptr;
  return panels ? &panels->Context() : nullptr;
}

}  // namespace

void InstallDialogRunners(CWispApp& app) {
  SetColorInterpolationRunner([&app] {
    if (palettes::PaletteContext* context = ContextOf(app)) dialogs::RunColorInterpolationDialog(*context);
  });
  SetBackgroundColorRunner([&app] {
    if (palettes::PaletteContext* context = ContextOf(app)) dialogs::RunBackgroundColorDialog(*context);
  });
  // Settings > 256 Color Output...: the dialog keeps its choices in the
  // profile, where a save to an 8-bit format reads them.
  SetColorOutputRunner([&app] {
    dialogs::ColorOutputDialog dialog(app.GetProfile());
    return dialog.DoModal() == ui::kIdOkButton;
  });
  views::ViewDialogRunners views;
  views.define_grid = [&app](IMovieViewSite* view) {
    // The dialog works on a local copy, and the shared grid value changes only after it reports
    // success.
    int square = GetSquareGrid();
    if (!dialogs::RunDefineGridDialog(view, square, app.GetProfile())) return false;
    SetSquareGrid(square);
    return true;
  };
  views.onion_skin = [&app](views::CFrameView& view, views::OnionSkinSettings& settings, std::int32_t& background) {
    palettes::PaletteContext* context = ContextOf(app);
    // The null test comes first, so without a context the dialog is not run and the caller gets
    // false.
    return context && dialogs::RunOnionSkinDialog(*context, app.GetProfile(), view, settings, background);
  };
  views::SetViewDialogRunners(std::move(views));

  SetBrushesDialogRunner([&app](bool airbrush) -> std::optional<palettes::BrushDialogResult> {
    palettes::PaletteContext* context = ContextOf(app);
    if (!context || !context->environment) return std::nullopt;
    // Brushes and airbrushes have separate current indexes; the flag picks the one the dialog
    // starts from.
    const int current =
        airbrush ? context->environment->GetCurrentAirbrushIndex() : context->environment->GetCurrentBrushIndex();
    const std::optional<int> selected = dialogs::RunBrushesDialog(app.Brushes(), app.GetProfile(), airbrush, current);
    // An empty result means no choice was made, which keeps it distinct from a chosen index of 0.
    if (!selected) return std::nullopt;
    return palettes::BrushDialogResult{*selected};
  });
  SetGradientsDialogRunner([&app] {
    palettes::PaletteContext* context = ContextOf(app);
    return context && dialogs::RunGradientsDialog(*context, &StartPrizeHunt, &StopPrizeHunt);
  });
  SetEditTextDialogRunner(
      [&app](ISettingsTable* settings) { return dialogs::RunEditTextDialog(app.GetProfile(), settings); });
}

}  // namespace mosaro
