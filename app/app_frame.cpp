/*
 * Wraps the views main window for start-up and wires its callbacks to the panels and the
 * application. The constructor gathers those callbacks and moves them into the window, which makes
 * its panels, time bar and file browser through them. If building the window raises a resource
 * exception, frame_ stays null. HasMenu must therefore be true before LoadFrame, the show calls or
 * UpdateInkProperties, which use frame_ unchecked. ProgramStartupEnvironment hands start-up a
 * factory for this frame.
 */
#include "app/app_frame.h"

#include "app/file_browser_host.h"
#include "app/memory_check.h"
#include "app/movie_doc.h"
#include "app/shaper_kinds.h"
#include "app/panels.h"
#include "app/wisp_app.h"
#include "core/exceptions.h"
#include "core/interfaces/thumbnail_cache.h"
#include "palettes/tool_properties_registry.h"
#include "platform/ui/document.h"
#include "platform/ui/window_placement.h"
#include "views/main_frame.h"

namespace mosaro {

CAppFrame::CAppFrame(CWispApp& app) : panels_(std::make_unique<CAppPanels>(app)) {
  views::MainFrameParts parts;
  // The callbacks keep this raw pointer and a reference to app, so both must outlive the window.
  // panels_ is declared before frame_, so the window is destroyed first.
  CAppPanels* panels = panels_.get();
  parts.create_panel = [panels](views::CMainFrame& frame, views::PanelIndex panel, QPoint position) {
    return panels->Create(frame, panel, position);
  };
  parts.save_panel_lists = [panels](views::FrameLayout& layout) { panels->SaveLists(layout); };
  parts.on_close = [&app](views::CMainFrame&) { app.OnMainFrameClose(); };
  parts.create_time_bar = [&app](views::CMainFrame& frame) { return app.CreateTimeBar(frame); };
  parts.create_browser = [&app](views::CMainFrame&) { OpenFileBrowser(app); };
  // Ctrl+Shift-click on the empty main window: what the thumbnail cache holds.
  parts.thumbnail_use = [&app] {
    IThumbnailCache* cache = app.GetHost()->GetThumbnailCache();
    // Without a cache the figures are 0 for memory and -1 for files.
    return cache ? std::pair(cache->GetMemoryUse(), cache->GetFileUse()) : std::pair<std::uint32_t, std::int32_t>(0, -1);
  };
  try {
    frame_ = std::make_unique<views::CMainFrame>(app.GetProfile(), std::move(parts));
    frame_->SetHost(app.GetHost());
  } catch (const CResourceException&) {
    // No menu: start-up reports the frame as missing.
  }
}

// Defaulted here, where both member types are complete; the header only declares them, and
// unique_ptr needs the full type to delete.
CAppFrame::~CAppFrame() = default;

bool CAppFrame::LoadFrame() { return frame_->Create(); }

void CAppFrame::DragAcceptFiles() { frame_->setAcceptDrops(true); }

void CAppFrame::InitialShowWindow() { frame_->InitialShowWindow(ui::kSwShowNormal); }

void CAppFrame::InvalidateActiveView() {
  if (ui::View* view = frame_->ActiveView()) view->update();
}

ui::MdiFrame* CAppFrame::Window() { return frame_.get(); }

void CAppFrame::RefreshPanels(bool) {
  if (!frame_) return;
  panels_->Refresh();
  if (palettes::ToolDialogWindow* open = palettes::AsToolDialogWindow(frame_->GetToolPropertiesWindow()))
    open->UpdateFromSettings();
}

void CAppFrame::ReturnActivationFromPalette() {
  if (frame_) panels_->ReturnActivation(*frame_);
}

void CAppFrame::UpdateInkProperties() { frame_->UpdateInkProperties(); }

StartupEnvironment ProgramStartupEnvironment(CWispApp& app, const std::filesystem::path& profile_directory,
                                             const std::filesystem::path& program_path) {
  StartupEnvironment environment;
  environment.profile_directory = profile_directory;
  environment.program_path = program_path;
  environment.memory = ReadMemoryFigures();
  // Runs when called, not here; app is held by reference and must outlive the environment.
  environment.create_main_frame = [&app] { return std::make_unique<CAppFrame>(app); };
  environment.movie_classes = MovieDocumentClasses(app);
  environment.browser_classes = FileBrowserClasses(app);
  environment.shaper_factories = ShaperPrototypeFactories();
  return environment;
}

}  // namespace mosaro
