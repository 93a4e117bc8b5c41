#pragma once
// The program's pictures: one table naming, for every tool-bar button,
// tool-palette cell, bitmap, quick-option indicator and cursor, its icon in
// the freedesktop icon theme the system ships (read at run time from the
// theme folder, SVG through Qt's SVG icon engine) and our own SVG drawing
// (embedded under ":/mosaro/pictures/"), with a cursor's hot spot.
//
// A picture comes from the theme when the theme folder holds the theme and
// the icon, else from our own drawing. The light theme is used on a light
// palette, its dark variant on a dark one; our own drawings swap their glyph
// colour (#232629) for a light one (#eff0f1) on a dark palette. The tool
// palette's cells lie on its own light face: on a dark palette they are our
// own drawings with dark glyphs. Both kinds of picture are vectors, so they
// are drawn sharp at any display scale. Only when
// neither can be loaded is the picture null (the caller keeps its own face),
// and that is reported once per picture.

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/interfaces/command_target.h"

namespace mosaro {

enum class PictureKind {
  kButton,     // a tool-bar button, by command id
  kCell,       // a tool-palette cell, by tool command id
  kBitmap,     // a bitmap resource, by resource id
  kIndicator,  // a quick-option state picture (bitmap resources 264-276)
  kCursor,     // a cursor resource, by resource id
};

struct PictureRow {
  PictureKind kind;
  int id;
  const char* theme;  // the icon's name in the theme, or nullptr: ours only
  const char* own;    // our own drawing, ":/mosaro/pictures/<own>.svg"
  // Bitmaps, indicators and cursors: the picture's size at scale 1 (the
  // layouts that place it count on that size). Buttons and cells: empty.
  QSize size{};
  QPoint hot_spot{};  // cursors, in pixels at scale 1
  // Cursors: the edit-scope marks in the lower corners (0 none, 1 left,
  // 2 right, 3 both).
  int scope = 0;
  // A bitmap resource named rather than numbered ("IDB_OMS_LOGO"; its id
  // is then -1).
  const char* resource = nullptr;
  // Cursors of the selection tools: the combine mode marked in the upper
  // right corner (0 replace: none, 1 add: a plus, 2 subtract: a minus).
  int combine = 0;
};

const std::vector<PictureRow>& PictureTable();
// The row of `kind` and `id`, or nullptr.
const PictureRow* FindPictureRow(PictureKind kind, int id);
// The bitmap or indicator row of a bitmap resource id ("107",
// "IDB_OMS_LOGO"), or nullptr.
const PictureRow* FindBitmapRow(std::string_view resource_id);

// The picture of a row: the theme's icon, else our own; null when neither
// loads (reported once).
QIcon Picture(PictureKind kind, int id);
QIcon Picture(const PictureRow& row);

// A bitmap or indicator row drawn at its size times `scale` (the image's
// device pixel ratio is `scale`); a bitmap with no row, or a row whose
// picture cannot be loaded, is the bitmap resource as it stands
// (CResourceException when that is missing too).
QImage ProgramBitmap(std::string_view id, qreal scale = 1);
// A cursor drawn from its row at `scale` with the row's hot spot; a cursor
// with no row is the cursor resource (CResourceException when missing).
QCursor ProgramCursor(std::string_view id, qreal scale = 1);

// The program's own icon, on every window and in the desktop's menus: the
// drawing installed as the application id's icon.
QIcon ProgramIcon();
inline constexpr const char* kApplicationId = "org.mosaro.Studio";

// Starts drawing the theme pictures of every row of `kind` at each of
// `sizes` (as asked of QIcon::pixmap at `scale`) on a worker thread, for
// the main window to find them drawn when it first shows them. Replaces
// what an earlier call prepared.
void PreparePictures(const std::vector<std::pair<PictureKind, QSize>>& wanted, qreal scale);

// The folder the themes are read from ("/usr/share/icons" unless set).
void SetPictureThemeFolder(const QString& folder);
// The folder of our own drawings (":/mosaro/pictures" unless set; tests
// point it elsewhere to see what happens without them).
void SetOwnPictureFolder(const QString& folder);

// The buttons' rows as (command id, icon name): the movie tool bar's in bar
// order, then the file browser's.
const std::vector<std::pair<CommandId, const char*>>& CommandPictureNames();
QIcon CommandPicture(CommandId id);

// The tool palette's rows: tool command id (34500-34519) and icon name.
const std::vector<std::pair<CommandId, const char*>>& ToolPictureNames();
QIcon ToolPicture(CommandId id);

// Receives one line for each table picture that cannot be loaded, the first
// time it is asked for (none is set: nothing is reported).
void SetMissingPictureReporter(std::function<void(const std::string& line)> reporter);

}  // namespace mosaro
