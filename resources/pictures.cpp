#include "resources/pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <set>

namespace mosaro {
namespace {

QString& ThemeFolder() {
  static QString folder = "/usr/share/icons";
  return folder;
}

// Points Qt's theme lookup at our folder and the variant for the palette,
// when either has changed since the last lookup.
void UseTheme() {
  const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
  const QString theme = dark ? "breeze-dark" : "breeze";
  if (QIcon::themeSearchPaths() != QStringList{ThemeFolder()}) QIcon::setThemeSearchPaths({ThemeFolder()});
  if (QIcon::themeName() != theme) QIcon::setThemeName(theme);
}

std::function<void(const std::string&)>& Reporter() {
  static std::function<void(const std::string&)> reporter;
  return reporter;
}

// A missing picture is told once, not at every paint.
QIcon Missing(const char* name) {
  static std::set<std::string> told;
  if (Reporter() && told.insert(name).second)
    Reporter()(std::string("Picture \"") + name + "\" not found in " + ThemeFolder().toStdString() + ".\n");
  return {};
}

}  // namespace

const std::vector<std::pair<CommandId, const char*>>& CommandPictureNames() {
  static const std::vector<std::pair<CommandId, const char*>> names{
      {57635, "edit-cut"},          {57634, "edit-copy"},            {57637, "edit-paste"},
      {30001, "edit-undo"},         {30002, "edit-redo"},            {30026, "zoom-in"},
      {30027, "zoom-out"},          {32904, "color-picker"},         {30096, "layer-visible-on"},
      {32887, "media-playback-start"}, {32892, "media-playlist-repeat"}, {33064, "media-playback-stop"},
      {32889, "go-first"},          {32891, "go-previous"},          {32890, "go-next"},
      {32888, "go-last"},           {32894, "keyframe-previous"},    {32972, "keyframe"},
      {32893, "keyframe-next"},     {30052, "insert-image"},         {40000, "chronometer"},
      {57668, "help-whatsthis"},
  };
  return names;
}

void SetPictureThemeFolder(const QString& folder) { ThemeFolder() = folder; }

void SetMissingPictureReporter(std::function<void(const std::string& line)> reporter) {
  Reporter() = std::move(reporter);
}

const std::vector<std::pair<CommandId, const char*>>& ToolPictureNames() {
  static const std::vector<std::pair<CommandId, const char*>> names{
      {34500, "select-rectangular"}, {34501, "edit-select-lasso"}, {34502, "tools-wizard"},
      {34503, "color-picker-grey"},  {34504, "draw-brush"},        {34505, "draw-watercolor"},
      {34506, "draw-calligraphic"},  {34507, "insert-image"},      {34508, "draw-line"},
      {34509, "draw-rectangle"},     {34510, "draw-ellipse"},      {34511, "draw-polygon"},
      {34512, "draw-polyline"},      {34513, "draw-freehand"},     {34514, "draw-bezier-curves"},
      {34515, "draw-path"},          {34516, "color-fill"},        {34517, "format-stroke-color"},
      {34518, "draw-star"},          {34519, "draw-text"},
  };
  return names;
}

namespace {

QIcon FindPicture(const std::vector<std::pair<CommandId, const char*>>& table, CommandId id) {
  for (const auto& [command, name] : table) {
    if (command != id) continue;
    if (!QDir(ThemeFolder()).exists()) return Missing(name);
    UseTheme();
    const QString icon_name = QString::fromLatin1(name);
    return QIcon::hasThemeIcon(icon_name) ? QIcon::fromTheme(icon_name) : Missing(name);
  }
  return {};
}

}  // namespace

QIcon CommandPicture(CommandId id) { return FindPicture(CommandPictureNames(), id); }

QIcon ToolPicture(CommandId id) { return FindPicture(ToolPictureNames(), id); }

}  // namespace mosaro
