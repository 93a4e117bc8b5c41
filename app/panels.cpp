/*
 * Builds the floating palettes, one for each call of Create, ties them to the main frame and
 * answers the colour commands. The palettes are all given the same context_, and each is entered
 * there only after its setup succeeded, so a null pointer means not made or failed. Refresh,
 * SaveLists and the commands test those pointers and so work with any subset of palettes. The two
 * dialogs are reached through function slots that stay empty until a runner is set.
 */
#include "app/panels.h"

#include <QApplication>

#include "app/app_frame.h"
#include "app/wisp_app.h"
#include "core/interfaces/app_host.h"
#include "palettes/color_palette.h"
#include "palettes/color_selector.h"
#include "palettes/environment_palette.h"
#include "palettes/tool_palette.h"
#include "platform/ui/document.h"
#include "views/main_frame.h"

namespace mosaro {
namespace {

constexpr CommandId kCurrentColor = 32903;
constexpr CommandId kEyedropper = 32904;
constexpr CommandId kBackgroundEyedropper = 32925;

// The slot is a static inside a function, so it exists from the first call on, even one made while
// other statics are still being set up.
std::function<std::optional<palettes::BrushDialogResult>(bool)>& BrushesRunner() {
  static std::function<std::optional<palettes::BrushDialogResult>(bool)> runner;
  return runner;
}

std::function<bool()>& GradientsRunner() {
  static std::function<bool()> runner;
  return runner;
}

// The cast gives null both without a main frame and with one of another class, so callers test the
// result.
CAppPanels* PanelsOf(CWispApp& app) {
  auto* frame = dynamic_cast<CAppFrame*>(app.GetMainFrame());
  return frame ? frame->Panels() : nullptr;
}

}  // namespace

CAppPanels::CAppPanels(CWispApp& app) : app_(app) { context_.host = app.GetHost(); }

CAppPanels::~CAppPanels() = default;

bool CAppPanels::Create(views::CMainFrame& frame, views::PanelIndex panel, QPoint position) {
  using namespace palettes;
  // Host and functions go into the context before a palette's constructor receives it.
  context_.host = app_.GetHost();
  Connect(frame);
  const QPoint at = views::IsUnset(position) ? QPoint(0, 0) : position;
  views::FrameLayout& layout = frame.MutableLayout();
  switch (panel) {
    case views::kToolBoxPanel: {
      auto* tools = new CWispToolPalette(&frame, context_);
      tools->Create(at);
      // An early return leaves context_.tools null, so Refresh passes over this palette;
      // UpdateFromSettings runs only once the buttons are set up.
      if (!tools->SetupButtons(kToolCellUnits, kToolCount, 4, kCaptionTop)) return false;
      context_.tools = tools;
      frame.SetToolPalette(tools);
      tools->UpdateFromSettings();
      return true;
    }
    case views::kColorPalettePanel: {
      auto* colors = new CWispColorPalette(&frame, context_);
      colors->Create(at);
      if (!colors->SetupColorCells(52.0, 60.0, 64, 8, kCaptionTop, layout.color_rows)) return false;
      context_.colors = colors;
      frame.SetColorPalette(colors);
      return true;
    }
    case views::kEnvironmentPanel: {
      auto* environment = new CWispEnvironmentPalette(&frame, context_);
      environment->Create(at);
      if (!environment->CreateChildren(kCaptionTop, layout.environment_rows, layout.recent_inks)) return false;
      context_.environment = environment;
      frame.SetEnvironmentPalette(environment);
      environment->UpdateFromSettings();
      return true;
    }
    case views::kColorSelectorPanel: {
      auto* selector = new CWispColorSelector(&frame, context_);
      selector->Create(at);
      // The environment palette's width is the selector's minimum, so that palette has to be
      // created first; otherwise the minimum is 0.
      const int min_width = context_.environment ? context_.environment->width() : 0;
      if (!selector->CreateChildren(kCaptionTop, min_width)) return false;
      context_.selector = selector;
      frame.SetColorSelector(selector);
      selector->UpdateFromSettings();
      return true;
    }
    default:
      return true;
  }
}

// The functions keep a plain pointer to the frame, so it must outlive their use. Each Create sets
// them anew, and the last frame given is the one they reach.
void CAppPanels::Connect(views::CMainFrame& frame) {
  using palettes::ToolPropertiesWindow;
  views::CMainFrame* main = &frame;
  context_.show_tool_properties = [main](int page, bool activate) { main->ShowToolPropertiesPage(page, activate); };
  context_.tool_properties_window = [main] {
    QWidget* window = main->GetToolPropertiesWindow();
    if (!window) return ToolPropertiesWindow{};
    return ToolPropertiesWindow{ToolPropertiesWindow::kDialog, main->GetToolPropertiesPage(),
                                QApplication::activeWindow() == window};
  };
  context_.tool_properties_exist = [main] { return main->Layout().tool_properties_exist != 0; };
  context_.pick_image_color = [main](QPoint global) -> std::optional<RGBColor> {
    RGBAColor color;
    if (!main->PickImageColor(global, color)) return std::nullopt;
    return RGBColor(color);
  };
  context_.update_ink_properties = [main] { main->UpdateInkProperties(); };
  // The runner is looked up when the dialog is asked for, so one set after the palettes were made
  // still counts.
  context_.run_brushes_dialog = [](bool airbrush) -> std::optional<palettes::BrushDialogResult> {
    return BrushesRunner() ? BrushesRunner()(airbrush) : std::nullopt;
  };
  context_.run_gradients_dialog = [] { return GradientsRunner() && GradientsRunner()(); };
}

void SetBrushesDialogRunner(std::function<std::optional<palettes::BrushDialogResult>(bool airbrush)> runner) {
  BrushesRunner() = std::move(runner);
}

void SetGradientsDialogRunner(std::function<bool()> runner) { GradientsRunner() = std::move(runner); }

void CAppPanels::Refresh() {
  if (context_.tools) context_.tools->UpdateFromSettings();
  if (context_.selector) context_.selector->UpdateFromSettings();
  if (context_.environment) context_.environment->UpdateFromSettings();
}

void CAppPanels::ReturnActivation(views::CMainFrame& frame) {
  QWidget* active = QApplication::activeWindow();
  auto* palette = dynamic_cast<palettes::CWispPalette*>(active);
  if (!palette || palette->parentWidget() != &frame) return;
  // While a widget holds the mouse the activation stays where it is, so that a drag is not cut
  // short.
  if (QWidget::mouseGrabber() || palette->HasCapture()) return;
  if (!palette->CanDeactivate()) return;
  if (palette == context_.environment) context_.environment->GiveBackKeyboard();
  frame.activateWindow();
}

void CAppPanels::SaveLists(views::FrameLayout& layout) const {
  if (context_.colors) layout.color_rows = context_.colors->RowTexts();
  if (context_.environment) {
    layout.environment_rows = context_.environment->SwatchRowTexts();
    const std::vector<std::string> inks = context_.environment->RecentInks();
    // An empty ink list keeps the inks the layout already has, whereas the rows above are replaced
    // whatever they hold.
    if (!inks.empty()) layout.recent_inks = inks;
  }
}

// The handlers hold app by reference, so it must outlive their use. They look the palette up at
// each command, since it may be made after the commands are added.
void AddPanelCommands(ui::CommandMap& commands, CWispApp& app) {
  commands.On(kCurrentColor, [&app](CommandId) {
    if (CAppPanels* panels = PanelsOf(app); panels && panels->Context().colors) panels->Context().colors->EditColor();
  });
  commands.On(kEyedropper, [&app](CommandId) {
    if (CAppPanels* panels = PanelsOf(app); panels && panels->Context().colors)
      panels->Context().colors->Eyedropper(false);
  });
  // The eyedropper for the background colour, from the current colour's
  // pop-up menu.
  commands.On(kBackgroundEyedropper, [&app](CommandId) {
    if (CAppPanels* panels = PanelsOf(app); panels && panels->Context().colors)
      panels->Context().colors->Eyedropper(true);
  });
}

}  // namespace mosaro
