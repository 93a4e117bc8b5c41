#pragma once
// Icons of a freedesktop icon theme, read straight from the theme's folder.
//
// The theme's index (index.theme) gives its folders with their sizes and
// kinds; the icon cache beside it (icon-theme.cache, written by the system
// whenever the theme's files change) says which folders hold a name. An
// icon's SVG file is parsed once and drawn with Qt's SVG renderer at each
// size asked for, once. For every size and display scale the folder picked
// is the one Qt's own theme lookup picks, and the drawing is the one its
// SVG icon engine makes, so the pictures are the same; this costs far less
// at start-up than going through the toolkit's loader (which parses each
// SVG again for every size it draws).
//
// Where the cache is missing, damaged or older than the theme's folders, or
// a name is no SVG of the theme itself (a PNG, or one the theme inherits),
// the toolkit's lookup answers instead (QIcon::fromTheme, with the theme and
// folder set).

#include <QByteArray>
#include <QIcon>
#include <QSize>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace mosaro {

// The icon `name` of `theme` in `folder` ("/usr/share/icons", "breeze");
// null when the folder lacks the theme or the theme the icon.
QIcon ThemeIcon(const QString& folder, const QString& theme, const QString& name);

// Draws the SVG pictures of the icons `wanted` (name and size, as asked of
// QIcon::pixmap at `scale`) on a worker thread, so that a start need not
// draw them when it first shows them; none when one of them is kept (an
// earlier start kept what it showed).
// What the icons show is the same: a picture is taken from the worker only
// for the file it drew, unchanged since, at the very size asked for.
// Replaces what an earlier call prepared.
void PrepareThemePictures(const QString& folder, const QString& theme,
                          const std::vector<std::pair<QString, QSize>>& wanted, qreal scale);
// Waits until the worker has drawn what was prepared.
void FinishPreparedThemePictures();

// Forgets what was read of every theme (tests that change a theme's files).
void ForgetThemeIndexes();

// The pictures drawn from the theme's SVG files, kept between runs (the
// caller keeps the bytes in the user's cache folder): a picture is drawn
// from its file only when no kept picture stands for that file at that
// size, with the file's size and time of change the same as when it was
// drawn. A damaged record is passed over (and its picture drawn again);
// bytes of another format or toolkit version are none.
//
// Replaces the kept pictures with those of `bytes`.
void ReadThemePictureCache(const QByteArray& bytes);
// The kept pictures as bytes for ReadThemePictureCache: this run's first,
// at most 512 of them. Clears ThemePictureCacheChanged.
QByteArray ThemePictureCacheBytes();
// Whether a picture was drawn from its file since the bytes were last taken.
bool ThemePictureCacheChanged();
// Called when a picture is drawn from its file while ThemePictureCacheChanged
// was false (the caller saves the bytes some time later).
void SetThemePictureCacheListener(std::function<void()> changed);

}  // namespace mosaro
