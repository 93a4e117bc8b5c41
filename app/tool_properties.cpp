/*
 * Supplies the main frame with two hooks, one that makes the properties dialog of a page and one
 * that finds the page of the current tool from the "shaper" setting.
 */
#include "app/tool_properties.h"

#include <QWidget>
#include <utility>

#include "app/wisp_app.h"
#include "core/com_ptr.h"
#include "core/interfaces/settings.h"
#include "palettes/tool_palette.h"
#include "palettes/tool_properties_registry.h"
#include "platform/ui/document.h"
#include "views/main_frame.h"

namespace mosaro {

int ToolPropertiesTemplateOf(std::string_view tool) {
  // Tested ahead of the table, so its page applies whatever the table holds.
  if (tool == palettes::kFloatingSelection) return palettes::kFloatingSelectionPage;
  for (const palettes::ToolInfo& info : palettes::ToolTable()) {
    if (tool == info.name) return info.dialog;
  }
  return 0;
}

void InstallToolPropertiesHooks(CWispApp& app) {
  views::ToolPropertiesHooks hooks;
  hooks.create = [](views::CMainFrame&, int page) -> QWidget* {
    palettes::ToolDialogWindow* made = palettes::CreateToolPropertiesDialog(page);
    return made ? made->Window() : nullptr;
  };
  // The hook keeps a reference to app and must be removed before app is destroyed. A missing or
  // non-string setting gives 0, the same as a tool without a page.
  hooks.current_page = [&app] {
    ComPtr<ISettingValue> shaper(app.GetHost()->GetSettingValue("shaper"));
    return shaper && shaper->GetType() == SettingType::kString ? ToolPropertiesTemplateOf(shaper->GetString()) : 0;
  };
  views::SetToolPropertiesHooks(std::move(hooks));
}

void RemoveToolPropertiesHooks() { views::SetToolPropertiesHooks({}); }

}  // namespace mosaro
