#include "app/tool_properties.h"

#include <QWidget>
#include <utility>

#include "app/wisp_app.h"
#include "core/com_ptr.h"
#include "core/interfaces/settings.h"
#include "palettes/tool_properties_registry.h"
#include "platform/ui/document.h"
#include "views/main_frame.h"

namespace mosaro {
namespace {

constexpr std::pair<std::string_view, int> kToolTemplates[] = {
    {"Marquee Selection", 127}, {"Lasso Selection", 130}, {"Wand Selection", 139}, {"Separator Selection", 131},
    {"Paintbrush", 126},        {"Airbrush", 129},        {"Splatter", 132},       {"Sprite", 141},
    {"LineSegment", 133},       {"Rectangle", 128},       {"Ellipse", 140},        {"RegularPolygon", 144},
    {"Polyline", 310},          {"Polygon", 134},         {"HermiteCurve", 135},   {"HermiteClosedCurve", 136},
    {"Flood Fill", 137},        {"Edge Fill", 138},       {"Star", 143},           {"Text", 147},
    {"Floating Selection", 193},
};

}  // namespace

int ToolPropertiesTemplateOf(std::string_view tool) {
  for (const auto& [name, id] : kToolTemplates) {
    if (name == tool) return id;
  }
  return 0;
}

void InstallToolPropertiesHooks(CWispApp& app) {
  views::ToolPropertiesHooks hooks;
  hooks.create = [](views::CMainFrame&, int page) -> QWidget* {
    palettes::ToolPropertiesWindow* made = palettes::CreateToolPropertiesDialog(page);
    return made ? made->Window() : nullptr;
  };
  hooks.current_page = [&app] {
    ComPtr<ISettingValue> shaper(app.GetHost()->GetSettingValue("shaper"));
    return shaper && shaper->GetType() == SettingType::kString ? ToolPropertiesTemplateOf(shaper->GetString()) : 0;
  };
  views::SetToolPropertiesHooks(std::move(hooks));
}

void RemoveToolPropertiesHooks() { views::SetToolPropertiesHooks({}); }

}  // namespace mosaro
