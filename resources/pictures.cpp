#include "resources/pictures.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "resources/program_resources.h"
#include "resources/theme_pictures.h"

namespace mosaro {
namespace {

using K = PictureKind;

// Cursors of the editors: 32 x 32 with the hot spot at the cross's centre.
constexpr QSize kCursorSize{32, 32};
constexpr QPoint kCursorHot{15, 15};

PictureRow Cursor(int id, const char* own, int scope, int combine = 0) {
  return {K::kCursor, id, nullptr, own, kCursorSize, kCursorHot, scope, nullptr, combine};
}

std::vector<PictureRow> MakeTable() {
  std::vector<PictureRow> rows{
      // The movie tool bar, in bar order.
      {K::kButton, 57635, "edit-cut", "edit-cut"},
      {K::kButton, 57634, "edit-copy", "edit-copy"},
      {K::kButton, 57637, "edit-paste", "edit-paste"},
      {K::kButton, 30001, "edit-undo", "edit-undo"},
      {K::kButton, 30002, "edit-redo", "edit-redo"},
      {K::kButton, 30026, "zoom-in", "zoom-in"},
      {K::kButton, 30027, "zoom-out", "zoom-out"},
      {K::kButton, 32904, "color-picker", "color-picker"},
      {K::kButton, 30096, "layer-visible-on", "layer-visible-on"},
      {K::kButton, 32887, "media-playback-start", "media-playback-start"},
      {K::kButton, 32892, "media-playlist-repeat", "media-playlist-repeat"},
      {K::kButton, 33064, "media-playback-stop", "media-playback-stop"},
      {K::kButton, 32889, "go-first", "go-first"},
      {K::kButton, 32891, "go-previous", "go-previous"},
      {K::kButton, 32890, "go-next", "go-next"},
      {K::kButton, 32888, "go-last", "go-last"},
      {K::kButton, 32894, "keyframe-previous", "keyframe-previous"},
      {K::kButton, 32972, "keyframe", "keyframe"},
      {K::kButton, 32893, "keyframe-next", "keyframe-next"},
      {K::kButton, 30052, "insert-image", "insert-image"},
      {K::kButton, 40000, "chronometer", "chronometer"},
      {K::kButton, 57668, "help-whatsthis", "help-whatsthis"},
      // The file browser's tool bar.
      {K::kButton, 235, "document-open", "document-open"},
      {K::kButton, 234, "media-playback-start", "media-playback-start"},
      {K::kButton, 32864, "view-list-icons", "view-list-icons"},
      {K::kButton, 32847, "view-list-text", "view-list-text"},
      // The tool palette's cells.
      {K::kCell, 34500, "select-rectangular", "select-rectangular"},
      {K::kCell, 34501, "edit-select-lasso", "edit-select-lasso"},
      {K::kCell, 34502, "tools-wizard", "tools-wizard"},
      {K::kCell, 34503, "color-picker-grey", "color-picker-grey"},
      {K::kCell, 34504, "draw-brush", "draw-brush"},
      {K::kCell, 34505, "draw-watercolor", "draw-watercolor"},
      {K::kCell, 34506, "draw-calligraphic", "draw-calligraphic"},
      {K::kCell, 34507, "insert-image", "insert-image-sprite"},
      {K::kCell, 34508, "draw-line", "draw-line"},
      {K::kCell, 34509, "draw-rectangle", "draw-rectangle"},
      {K::kCell, 34510, "draw-ellipse", "draw-ellipse"},
      {K::kCell, 34511, "draw-polygon", "draw-polygon"},
      {K::kCell, 34512, "draw-polyline", "draw-polyline"},
      {K::kCell, 34513, "draw-freehand", "draw-freehand"},
      {K::kCell, 34514, "draw-bezier-curves", "draw-bezier-curves"},
      {K::kCell, 34515, "draw-path", "draw-path"},
      {K::kCell, 34516, "color-fill", "color-fill"},
      {K::kCell, 34517, "format-stroke-color", "format-stroke-color"},
      {K::kCell, 34518, "draw-star", "draw-star"},
      {K::kCell, 34519, "draw-text", "draw-text"},
      // Bitmaps the theme has nothing for: the time bar's sprocket hole and
      // the Preferences dialog's three handle sizes.
      {K::kBitmap, 107, nullptr, "sprocket", {8, 6}},
      {K::kBitmap, 26572, nullptr, "handle-size-0", {16, 16}},
      {K::kBitmap, 26573, nullptr, "handle-size-1", {16, 16}},
      {K::kBitmap, 26574, nullptr, "handle-size-2", {16, 16}},
      // The About box: the logo, the still picture beside it and the prize
      // of the hidden credits with its empty compartment.
      {K::kBitmap, -1, nullptr, "about-logo", {240, 75}, {}, 0, "IDB_OMS_LOGO"},
      {K::kBitmap, -1, nullptr, "about-still", {218, 240}, {}, 0, "ABOUT"},
      {K::kBitmap, -1, nullptr, "about-prize", {116, 26}, {}, 0, "PRIZE"},
      {K::kBitmap, -1, nullptr, "about-prized", {116, 26}, {}, 0, "PRIZED"},
      // The quick-option states of the paint control panel's tool indicator.
      {K::kIndicator, 264, nullptr, "state-auto-expand", {16, 16}},
      {K::kIndicator, 265, nullptr, "state-auto-slip", {16, 16}},
      {K::kIndicator, 266, nullptr, "state-expand-background", {16, 16}},
      {K::kIndicator, 267, nullptr, "state-slip-background", {16, 16}},
      {K::kIndicator, 268, nullptr, "state-stroke-dabs", {16, 16}},
      {K::kIndicator, 269, nullptr, "state-stroke-continuous", {16, 16}},
      {K::kIndicator, 270, nullptr, "state-shape-fill", {16, 16}},
      {K::kIndicator, 271, nullptr, "state-slip-off", {16, 16}},
      {K::kIndicator, 272, nullptr, "state-shape-outline", {16, 16}},
      {K::kIndicator, 273, nullptr, "state-loop", {16, 16}},
      {K::kIndicator, 274, nullptr, "state-ping-pong", {16, 16}},
      {K::kIndicator, 275, nullptr, "state-stop", {16, 16}},
      {K::kIndicator, 276, nullptr, "state-stretch", {16, 16}},
      // The time bar's cursors over the segment ends and the film strip.
      {K::kCursor, 105, nullptr, "cursor-segment-start", {16, 16}, {7, 7}},
      {K::kCursor, 109, nullptr, "cursor-segment-end", {16, 16}, {8, 7}},
      {K::kCursor, 112, nullptr, "cursor-film-strip", {16, 16}, {7, 7}},
  };
  // The editors' cursors come in pairs of ids (frame and time mode) with
  // the same picture; the edit scope is marked in the lower corners.
  const std::vector<std::tuple<int, const char*, int>> editors{
      {103, "cursor-move", 3},
      {107, "cursor-move", 2},
      {113, "cursor-handle", 3},
      {115, "cursor-handle", 0},
      {125, "cursor-stretch-corner", 1},
      {127, "cursor-stretch-corner", 2},
      {129, "cursor-stretch-corner", 3},
      {131, "cursor-stretch-corner", 0},
      {133, "cursor-stretch-horizontal", 1},
      {135, "cursor-stretch-horizontal", 2},
      {137, "cursor-stretch-horizontal", 3},
      {139, "cursor-stretch-horizontal", 0},
      {141, "cursor-stretch-vertical", 1},
      {143, "cursor-stretch-vertical", 2},
      {145, "cursor-stretch-vertical", 3},
      {147, "cursor-stretch-vertical", 0},
      {149, "cursor-rotate-corner", 1},
      {151, "cursor-rotate-corner", 2},
      {153, "cursor-rotate-corner", 3},
      {155, "cursor-rotate-corner", 0},
      {157, "cursor-rotate-x", 1},
      {159, "cursor-rotate-x", 2},
      {161, "cursor-rotate-x", 3},
      {163, "cursor-rotate-x", 0},
      {165, "cursor-rotate-y", 1},
      {167, "cursor-rotate-y", 2},
      {169, "cursor-rotate-y", 3},
      {171, "cursor-rotate-y", 0},
      {177, "cursor-move", 0},
      {179, "cursor-move", 1},
      // The paintbrush's: the cross, the cross with the plus of a stroke
      // set, and the moves over a highlighted stroke.
      {301, "cursor-paint", 0},
      {350, "cursor-paint-set", 0},
      {183, "cursor-move", 0},
      {185, "cursor-move", 3},
  };
  for (const auto& [id, own, scope] : editors) {
    rows.push_back(Cursor(id, own, scope));
    rows.push_back(Cursor(id + 1, own, scope));
  }
  // The selection tools' cursors, by tool and combine mode (replace, add,
  // subtract), with the button down and up; and the fills'.
  const std::vector<std::tuple<const char*, std::array<int, 3>, std::array<int, 3>>> selections{
      {"cursor-marquee", {1054, 355, 356}, {1046, 1044, 1042}},
      {"cursor-lasso", {1022, 353, 354}, {1045, 1023, 1020}},
      {"cursor-wand", {1025, 357, 358}, {1003, 1033, 1031}},
      {"cursor-separator", {1062, 365, 366}, {1060, 190, 1061}},
  };
  for (const auto& [own, down, up] : selections) {
    for (int mode = 0; mode < 3; ++mode) {
      rows.push_back(Cursor(down[static_cast<std::size_t>(mode)], own, 0, mode));
      rows.push_back(Cursor(up[static_cast<std::size_t>(mode)], own, 0, mode));
    }
  }
  rows.push_back(Cursor(10, "cursor-move", 0));  // over the selection: drags it
  rows.push_back(Cursor(225, "cursor-flood-fill", 0));
  rows.push_back(Cursor(226, "cursor-flood-fill", 0));
  rows.push_back(Cursor(227, "cursor-edge-fill", 0));
  rows.push_back(Cursor(228, "cursor-edge-fill", 0));
  // Single ids.
  rows.push_back(Cursor(110, "cursor-handle", 1));
  rows.push_back(Cursor(111, "cursor-handle", 2));
  rows.push_back(Cursor(181, "cursor-handle", 2));
  rows.push_back(Cursor(182, "cursor-handle", 1));
  rows.push_back(Cursor(187, "cursor-move", 1));
  rows.push_back(Cursor(117, "cursor-move", 1));
  rows.push_back(Cursor(119, "cursor-move", 2));
  rows.push_back(Cursor(120, "cursor-move", 2));
  return rows;
}

QString& ThemeFolder() {
  static QString folder = "/usr/share/icons";
  return folder;
}

QString& OwnFolder() {
  static QString folder = ":/mosaro/pictures";
  return folder;
}

bool DarkPalette() { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; }

std::function<void(const std::string&)>& Reporter() {
  static std::function<void(const std::string&)> reporter;
  return reporter;
}

// A picture that cannot be loaded is told once, not at every paint.
void TellMissing(const PictureRow& row) {
  static std::set<std::string> told;
  const std::string name = row.own;
  if (!Reporter() || !told.insert(name).second) return;
  std::string line = "Picture \"";
  line += name;
  line += "\" found neither in ";
  line += ThemeFolder().toStdString();
  line += " nor in ";
  line += OwnFolder().toStdString();
  line += ".\n";
  Reporter()(line);
}

// Our own drawing as an icon: rendered from the SVG at whatever size (and
// so display scale) it is asked for; disabled, it is drawn faded.
class OwnPictureEngine : public QIconEngine {
 public:
  // `svg` is parsed once, by the caller, and shared by the clones.
  OwnPictureEngine(QString name, std::shared_ptr<QSvgRenderer> svg) : name_(std::move(name)), svg_(std::move(svg)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    painter->save();
    if (mode == QIcon::Disabled) painter->setOpacity(0.35);
    svg_->render(painter, QRectF(rect));
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const auto key = std::make_tuple(size.width(), size.height(), static_cast<int>(mode));
    auto found = cache_.find(key);
    if (found != cache_.end()) return found->second;
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    painter.end();
    if (cache_.size() > 32) cache_.clear();
    cache_.emplace(key, pixmap);
    return pixmap;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QIconEngine* clone() const override { return new OwnPictureEngine(name_, svg_); }
  QString iconName() override { return name_; }
  QString key() const override { return "mosaro-own-picture"; }

 private:
  QString name_;
  std::shared_ptr<QSvgRenderer> svg_;
  std::map<std::tuple<int, int, int>, QPixmap> cache_;
};

// The theme's icon, null when the theme folder lacks the theme or the icon.
QIcon ThemePicture(const char* name) {
  if (!name) return {};
  return ThemeIcon(ThemeFolder(), DarkPalette() ? "breeze-dark" : "breeze", QString::fromLatin1(name));
}

// Our own drawing, null when it cannot be read.
QIcon OwnIcon(const PictureRow& row, bool light_glyphs) {
  QFile file(OwnFolder() + "/" + QString::fromLatin1(row.own) + ".svg");
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray svg = file.readAll();
  if (light_glyphs) svg.replace("#232629", "#eff0f1");
  auto renderer = std::make_shared<QSvgRenderer>(svg);
  if (!renderer->isValid()) return {};
  return QIcon(new OwnPictureEngine(QString::fromLatin1(row.own), std::move(renderer)));
}

// The pictures made so far, by row and palette; emptied when a folder
// changes. Cursors are asked for at every mouse move over their window.
struct Made {
  std::map<std::pair<const PictureRow*, bool>, QIcon> icons;
  std::map<std::tuple<const PictureRow*, bool, qreal>, QCursor> cursors;
};
Made& MadePictures() {
  static Made made;
  return made;
}

QIcon RowPicture(const PictureRow& row) {
  const auto key = std::make_pair(&row, DarkPalette());
  auto found = MadePictures().icons.find(key);
  if (found != MadePictures().icons.end()) return found->second;
  // The tool palette draws its cells on a light face of its own whatever
  // the palette: on a dark palette (whose theme has light glyphs) they
  // take our own drawings with dark glyphs.
  const bool on_own_face = row.kind == PictureKind::kCell;
  QIcon icon = key.second && on_own_face ? QIcon() : ThemePicture(row.theme);
  if (icon.isNull()) icon = OwnIcon(row, key.second && !on_own_face);
  if (icon.isNull()) TellMissing(row);
  MadePictures().icons.emplace(key, icon);
  return icon;
}

std::vector<std::pair<CommandId, const char*>> NamesOf(PictureKind kind) {
  std::vector<std::pair<CommandId, const char*>> names;
  for (const PictureRow& row : PictureTable()) {
    if (row.kind == kind) names.emplace_back(static_cast<CommandId>(row.id), row.theme);
  }
  return names;
}

// The number of a resource id ("107"), or -1 for a named one.
int NumberOf(std::string_view id) {
  int n = 0;
  if (id.empty() || id.size() > 6) return -1;
  for (char c : id) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The scope marks of a cursor: small boxes in the lower corners.
void DrawScopeMarks(QPainter& painter, const QSize& size, int scope) {
  const int side = 6;
  painter.setPen(Qt::white);
  painter.setBrush(Qt::black);
  if (scope & 1) painter.drawRect(QRectF(0.5, size.height() - side + 0.5, side - 1, side - 1));
  if (scope & 2) painter.drawRect(QRectF(size.width() - side + 0.5, size.height() - side + 0.5, side - 1, side - 1));
}

// The combine mode of a selection cursor: a plus or a minus in a small box
// in the upper right corner.
void DrawCombineMark(QPainter& painter, const QSize& size, int combine) {
  if (combine != 1 && combine != 2) return;
  const QRectF box(size.width() - 9.5, 0.5, 9, 9);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  painter.drawRect(box);
  painter.drawLine(QPointF(box.left() + 2, box.center().y()), QPointF(box.right() - 2, box.center().y()));
  if (combine == 1) painter.drawLine(QPointF(box.center().x(), box.top() + 2), QPointF(box.center().x(), box.bottom() - 2));
}

}  // namespace

const std::vector<PictureRow>& PictureTable() {
  static const std::vector<PictureRow> table = MakeTable();
  return table;
}

const PictureRow* FindPictureRow(PictureKind kind, int id) {
  for (const PictureRow& row : PictureTable()) {
    if (row.kind == kind && row.id == id) return &row;
  }
  return nullptr;
}

const PictureRow* FindBitmapRow(std::string_view resource_id) {
  const int number = NumberOf(resource_id);
  for (const PictureRow& row : PictureTable()) {
    if (row.kind != PictureKind::kBitmap && row.kind != PictureKind::kIndicator) continue;
    if (number >= 0 ? row.id == number : (row.resource && resource_id == row.resource)) return &row;
  }
  return nullptr;
}

QIcon Picture(PictureKind kind, int id) {
  const PictureRow* row = FindPictureRow(kind, id);
  return row ? RowPicture(*row) : QIcon();
}

QIcon Picture(const PictureRow& row) { return RowPicture(row); }

void PreparePictures(const std::vector<std::pair<PictureKind, QSize>>& wanted, qreal scale) {
  const bool dark = DarkPalette();
  std::vector<std::pair<QString, QSize>> icons;
  for (const auto& [kind, size] : wanted) {
    // As RowPicture: cells on a dark palette take our own drawings.
    if (dark && kind == PictureKind::kCell) continue;
    for (const PictureRow& row : PictureTable()) {
      if (row.kind == kind && row.theme) icons.emplace_back(QString::fromLatin1(row.theme), size);
    }
  }
  PrepareThemePictures(ThemeFolder(), dark ? "breeze-dark" : "breeze", icons, scale);
}

QImage ProgramBitmap(std::string_view id, qreal scale) {
  if (const PictureRow* row = FindBitmapRow(id)) {
    const QIcon icon = RowPicture(*row);
    if (!icon.isNull()) {
      QImage image = icon.pixmap(row->size, scale).toImage();
      // Exactly the row's size: the layouts count on it.
      const QSize pixels = row->size * scale;
      if (image.size() != pixels) image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      image.setDevicePixelRatio(scale);
      return image;
    }
  }
  return ProgramResources().LoadBitmap(id);
}

QCursor ProgramCursor(std::string_view id, qreal scale) {
  if (const PictureRow* row = FindPictureRow(PictureKind::kCursor, NumberOf(id))) {
    const auto key = std::make_tuple(row, DarkPalette(), scale);
    auto found = MadePictures().cursors.find(key);
    if (found != MadePictures().cursors.end()) return found->second;
    const QIcon icon = RowPicture(*row);
    if (!icon.isNull()) {
      QPixmap pixmap = icon.pixmap(row->size * scale, 1.0);
      if (row->scope != 0 || row->combine != 0) {
        QPainter painter(&pixmap);
        painter.scale(scale, scale);
        DrawScopeMarks(painter, row->size, row->scope);
        DrawCombineMark(painter, row->size, row->combine);
      }
      pixmap.setDevicePixelRatio(scale);
      const QCursor cursor(pixmap, row->hot_spot.x(), row->hot_spot.y());
      MadePictures().cursors.emplace(key, cursor);
      return cursor;
    }
  }
  return ProgramResources().LoadCursor(id);
}

void SetPictureThemeFolder(const QString& folder) {
  ThemeFolder() = folder;
  MadePictures() = {};
}

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/mosaro/pictures/%1.svg").arg(QLatin1String(kApplicationId))); }

void SetOwnPictureFolder(const QString& folder) {
  OwnFolder() = folder;
  MadePictures() = {};
}

void SetMissingPictureReporter(std::function<void(const std::string& line)> reporter) {
  Reporter() = std::move(reporter);
}

const std::vector<std::pair<CommandId, const char*>>& CommandPictureNames() {
  static const auto names = NamesOf(PictureKind::kButton);
  return names;
}

const std::vector<std::pair<CommandId, const char*>>& ToolPictureNames() {
  static const auto names = NamesOf(PictureKind::kCell);
  return names;
}

QIcon CommandPicture(CommandId id) { return Picture(PictureKind::kButton, static_cast<int>(id)); }

QIcon ToolPicture(CommandId id) { return Picture(PictureKind::kCell, static_cast<int>(id)); }

}  // namespace mosaro
