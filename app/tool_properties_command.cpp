/*
 * Opens the properties window of the current tool, or closes it if it is open, and refreshes it on
 * request. The tool's name comes from the "shaper" setting and is turned into a dialog template,
 * where 0 means there is nothing to open. The functions share g_window, which remembers the one
 * window between calls.
 */
#include "app/tool_properties_command.h"

#include <QPointer>
#include <QWidget>
#include <string>
#include <utility>

#include "app/wisp_app.h"
#include "core/com_ptr.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/settings.h"
#include "palettes/tool_properties_registry.h"

namespace mosaro {
namespace {

// QPointer becomes null by itself when the widget is deleted, so a destroyed window reads as none
// open.
QPointer<QWidget> g_window;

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

QWidget* OpenToolPropertiesWindow() { return g_window; }

void OnToolProperties(CWispApp& app) {
  if (g_window) {
    g_window->close();
    return;
  }
  IAppHost* host = app.GetHost();
  ComPtr<ISettingValue> shaper(host->GetSettingValue("shaper"));
  const int id = shaper ? ToolPropertiesTemplateOf(shaper->GetString()) : 0;
  if (id == 0) return;
  // The floating selection's dialog needs an actual floating layer, so without a movie, an engine
  // or such a layer the command ends quietly.
  if (id == 193) {
    IMovieDocument* movie = host->GetActiveMovieContext();
    IEditEngine* engine = movie ? movie->GetEditEngine() : nullptr;
    if (!engine || !engine->GetFloatingLayer()) return;
  }
  palettes::ToolPropertiesWindow* made = palettes::CreateToolPropertiesDialog(id);
  if (!made) return;
  g_window = made->Window();
  g_window->show();
  g_window->raise();
  g_window->activateWindow();
}

void RefreshToolProperties() {
  // The window is updated only if the cast yields one; otherwise this does nothing.
  if (palettes::ToolPropertiesWindow* open = palettes::AsToolPropertiesWindow(g_window)) open->UpdateFromSettings();
}

}  // namespace mosaro
