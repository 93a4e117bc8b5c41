#include "resources/theme_pictures.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <ctime>

#include "resources/pictures.h"

namespace mosaro {
namespace {

constexpr const char* kThemes = "/usr/share/icons";

QImage Pixels(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

// The toolkit's own answer for a theme icon.
QIcon ToolkitIcon(const QString& folder, const QString& theme, const QString& name) {
  QIcon::setThemeSearchPaths({folder});
  QIcon::setThemeName(theme);
  return QIcon::fromTheme(name);
}

// The toolkit hands out one icon per name (same cache key); an icon read
// straight from the theme is one of its own.
bool ReadStraight(const QIcon& ours, const QString& name) { return ours.cacheKey() != QIcon::fromTheme(name).cacheKey(); }

// Every theme picture of the table is read straight from the theme and
// looks exactly as the toolkit's theme lookup draws it: the same size
// picked, the same pixels, at every size the program asks for and more, at
// display scales 1, 1.5 and 2, in every mode, in the light and dark theme.
TEST(ThemePicturesTest, EveryTablePictureIsTheOneTheToolkitDraws) {
  const std::vector<QSize> sizes{{11, 11}, {13, 11}, {16, 16}, {18, 18}, {19, 16}, {22, 22}, {24, 18},
                                 {24, 24}, {29, 24}, {32, 32}, {48, 48}, {64, 64}};
  for (const char* theme : {"breeze", "breeze-dark"}) {
    ForgetThemeIndexes();
    for (const PictureRow& row : PictureTable()) {
      if (!row.theme) continue;
      const QString name = QString::fromLatin1(row.theme);
      SCOPED_TRACE(std::string(theme) + " " + row.theme);
      const QIcon ours = ThemeIcon(kThemes, theme, name);
      const QIcon toolkit = ToolkitIcon(kThemes, theme, name);
      ASSERT_FALSE(ours.isNull());
      EXPECT_TRUE(ReadStraight(ours, name));
      EXPECT_EQ(ours.name(), toolkit.name());
      EXPECT_EQ(ours.availableSizes(), toolkit.availableSizes());
      for (const QSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        EXPECT_EQ(ours.actualSize(size), toolkit.actualSize(size));
        for (const qreal scale : {1.0, 1.5, 2.0}) {
          for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            const QPixmap a = ours.pixmap(size, scale, mode);
            const QPixmap b = toolkit.pixmap(size, scale, mode);
            ASSERT_EQ(a.size(), b.size()) << scale << " " << mode;
            EXPECT_EQ(a.devicePixelRatio(), b.devicePixelRatio());
            EXPECT_EQ(Pixels(a), Pixels(b)) << scale << " " << mode;
          }
        }
      }
    }
  }
}

TEST(ThemePicturesTest, AMissingThemeOrNameIsNull) {
  QTemporaryDir empty;
  EXPECT_TRUE(ThemeIcon(empty.path(), "breeze", "edit-cut").isNull());
  EXPECT_TRUE(ThemeIcon(kThemes, "breeze", "no-such-icon-anywhere").isNull());
}

void Copy(const QString& from, const QString& to) {
  QDir().mkpath(QFileInfo(to).path());
  QFile::remove(to);
  ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
}

void SetModified(const QString& path, std::time_t when) {
  const utimbuf times{when, when};
  ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0) << path.toStdString();
}

// A small copy of the light theme with edit-cut in its folders, whose
// cache (the system's own) is newer than every folder.
class ThemeCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetThemeIndexes();
    const QString from = QString(kThemes) + "/breeze";
    theme_ = folder_.path() + "/copy";
    Copy(from + "/index.theme", theme_ + "/index.theme");
    for (const char* dir : {"actions/16", "actions/16@2x", "actions/22", "actions/22@2x"}) {
      Copy(from + "/" + dir + "/edit-cut.svg", theme_ + "/" + dir + "/edit-cut.svg");
    }
    Copy(from + "/icon-theme.cache", theme_ + "/icon-theme.cache");
    Age(theme_);
  }
  void TearDown() override { ForgetThemeIndexes(); }

  // Every folder an hour old, the cache a minute.
  void Age(const QString& dir) {
    const std::time_t now = std::time(nullptr);
    for (const QString& sub : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      for (const QString& leaf : QDir(dir + "/" + sub).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        SetModified(dir + "/" + sub + "/" + leaf, now - 3600);
      }
      SetModified(dir + "/" + sub, now - 3600);
    }
    SetModified(dir, now - 3600);
    SetModified(dir + "/icon-theme.cache", now - 60);
  }

  // The copy's edit-cut, ours and the toolkit's, drawn alike.
  QIcon ReadCopy(bool straight) {
    const QIcon ours = ThemeIcon(folder_.path(), "copy", "edit-cut");
    const QIcon toolkit = ToolkitIcon(folder_.path(), "copy", "edit-cut");
    EXPECT_FALSE(ours.isNull());
    EXPECT_EQ(ReadStraight(ours, "edit-cut"), straight);
    for (const qreal scale : {1.0, 2.0}) EXPECT_EQ(Pixels(ours.pixmap(QSize(24, 18), scale)), Pixels(toolkit.pixmap(QSize(24, 18), scale)));
    return ours;
  }

  QTemporaryDir folder_;
  QString theme_;
};

TEST_F(ThemeCopy, AnIntactCacheIsReadStraight) { ReadCopy(true); }

// The cache is the system's and may be anything: missing, older than a
// folder of the theme, cut short or scribbled over, the toolkit's loader
// answers instead, with the same picture.
TEST_F(ThemeCopy, AMissingStaleOrDamagedCacheLeavesItToTheToolkit) {
  const QString cache = theme_ + "/icon-theme.cache";
  QFile original(cache);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray bytes = original.readAll();
  original.close();
  const auto write = [&](const QByteArray& content) {
    QFile out(cache);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(content);
    out.close();
    Age(theme_);
    ForgetThemeIndexes();
  };
  {
    SCOPED_TRACE("stale");
    SetModified(theme_ + "/actions/22", std::time(nullptr));
    ForgetThemeIndexes();
    ReadCopy(false);
  }
  struct Case {
    const char* what;
    QByteArray content;
  };
  QByteArray scribbled = bytes;
  for (qsizetype i = 12; i < scribbled.size(); i += 7) scribbled[i] = static_cast<char>(0xff);
  QByteArray wrong_version = bytes;
  wrong_version[1] = 9;
  // The folder names come last: without its last byte the last name runs
  // to the file's end.
  ASSERT_TRUE(bytes.endsWith('\0') && bytes[bytes.size() - 2] != '\0');
  for (const Case& c : std::vector<Case>{{"cut short", bytes.left(bytes.size() / 3)},
                                         {"last name unterminated", bytes.left(bytes.size() - 1)},
                                         {"header only", bytes.left(12)},
                                         {"scribbled", scribbled},
                                         {"wrong version", wrong_version},
                                         {"empty", QByteArray()}}) {
    SCOPED_TRACE(c.what);
    write(c.content);
    ReadCopy(false);
  }
  SCOPED_TRACE("missing");
  ASSERT_TRUE(QFile::remove(cache));
  ForgetThemeIndexes();
  ReadCopy(false);
}

// A file the cache names that is gone is drawn by the toolkit (which finds
// the theme's other files), never an empty picture.
TEST_F(ThemeCopy, AFileGoneSinceTheCacheIsLeftToTheToolkit) {
  ASSERT_TRUE(QFile::remove(theme_ + "/actions/16/edit-cut.svg"));
  Age(theme_);
  const QIcon ours = ThemeIcon(folder_.path(), "copy", "edit-cut");
  EXPECT_FALSE(ours.pixmap(QSize(24, 18)).isNull());
}

// Rewrites a file with its colour changed to red, keeping its size, and
// gives it back the time of change it had.
void Recolour(const QString& path) {
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray svg = file.readAll();
  file.close();
  ASSERT_TRUE(svg.contains("#232629"));
  svg.replace("#232629", "#ff0000");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(svg);
  file.close();
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

bool HasRed(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) > 128 && qRed(p) > 200 && qGreen(p) < 60) return true;
    }
  }
  return false;
}

// Pictures kept from an earlier run stand for their files exactly as they
// were: the same picture without drawing the file again while its size and
// time of change stay, drawn again when the file changes.
TEST_F(ThemeCopy, KeptPicturesStandForTheirFilesUntilTheyChange) {
  int told = 0;
  SetThemePictureCacheListener([&told] { ++told; });
  ReadThemePictureCache({});
  const QIcon icon = ReadCopy(true);
  const QImage first = Pixels(icon.pixmap(QSize(24, 18)));
  icon.pixmap(QSize(16, 16));
  EXPECT_TRUE(ThemePictureCacheChanged());
  EXPECT_EQ(told, 1);  // once for the whole batch
  const QByteArray bytes = ThemePictureCacheBytes();
  EXPECT_FALSE(ThemePictureCacheChanged());

  // A new run with the kept bytes; the file now differs but for its stamp.
  const QString file = theme_ + "/actions/16/edit-cut.svg";
  Recolour(file);
  ForgetThemeIndexes();
  ReadThemePictureCache(bytes);
  EXPECT_EQ(Pixels(ThemeIcon(folder_.path(), "copy", "edit-cut").pixmap(QSize(24, 18))), first);
  EXPECT_FALSE(ThemePictureCacheChanged());
  EXPECT_EQ(told, 1);

  // Its time of change moves on: drawn again, red now, and kept anew.
  SetModified(file, std::time(nullptr) + 5);
  ForgetThemeIndexes();
  ReadThemePictureCache(bytes);
  const QImage redrawn = Pixels(ThemeIcon(folder_.path(), "copy", "edit-cut").pixmap(QSize(24, 18)));
  EXPECT_TRUE(HasRed(redrawn));
  EXPECT_FALSE(HasRed(first));
  EXPECT_TRUE(ThemePictureCacheChanged());
  EXPECT_EQ(told, 2);
  SetThemePictureCacheListener(nullptr);
}

// The cache is a file of the user's that may be damaged: a record that
// fails its check or is cut short is drawn again from its file, the whole
// records are still used; another format or garbage keeps nothing. (The
// file is made red keeping its stamp, so a kept picture shows dark and one
// drawn again red.)
TEST_F(ThemeCopy, ADamagedCacheRecordIsDrawnAgain) {
  ReadThemePictureCache({});
  const QIcon icon = ThemeIcon(folder_.path(), "copy", "edit-cut");
  icon.pixmap(QSize(16, 16));
  icon.pixmap(QSize(24, 18));
  const QByteArray bytes = ThemePictureCacheBytes();
  Recolour(theme_ + "/actions/16/edit-cut.svg");
  const qsizetype header = bytes.indexOf('\n') + 1;
  // The records go by size: 16 x 16 first, then 24 x 18.
  QByteArray flipped = bytes;
  flipped[bytes.size() - 5] = static_cast<char>(~flipped[bytes.size() - 5]);
  QByteArray other = bytes;
  other[2] = 'X';
  struct Case {
    const char* what;
    QByteArray bytes;
    bool small_kept, large_kept;
  };
  for (const Case& c : std::vector<Case>{{"whole", bytes, true, true},
                                         {"last record damaged", flipped, true, false},
                                         {"cut short", bytes.left(bytes.size() - 100), true, false},
                                         {"header only", bytes.left(header), false, false},
                                         {"another format", other, false, false},
                                         {"garbage", QByteArray(3000, '\xff'), false, false},
                                         {"none", QByteArray(), false, false}}) {
    SCOPED_TRACE(c.what);
    ForgetThemeIndexes();
    ReadThemePictureCache(c.bytes);
    const QIcon again = ThemeIcon(folder_.path(), "copy", "edit-cut");
    EXPECT_EQ(HasRed(Pixels(again.pixmap(QSize(16, 16)))), !c.small_kept);
    EXPECT_EQ(HasRed(Pixels(again.pixmap(QSize(24, 18)))), !c.large_kept);
    EXPECT_EQ(ThemePictureCacheChanged(), !(c.small_kept && c.large_kept));
  }
}

// Pictures drawn ahead on the worker are the ones drawn on the spot, are
// kept alike, and are used only for the file as it was and the very size
// asked. (The files are made red keeping their stamps once the worker is
// done: a picture drawn ahead shows dark, one drawn on the spot red.)
TEST_F(ThemeCopy, PicturesDrawnAheadStandOnlyForTheFileAndSizeAsked) {
  ReadThemePictureCache({});
  const QIcon plain = ReadCopy(true);
  const QImage small = Pixels(plain.pixmap(QSize(16, 16)));
  const QImage large = Pixels(plain.pixmap(QSize(24, 18)));
  const QImage large_x2 = Pixels(plain.pixmap(QSize(24, 18), 2.0));
  const QByteArray drawn_on_the_spot = ThemePictureCacheBytes();

  // Kept alike: the same pictures, the same bytes.
  ForgetThemeIndexes();
  ReadThemePictureCache({});
  PrepareThemePictures(folder_.path(), "copy", {{"edit-cut", {24, 18}}, {"edit-cut", {16, 16}}}, 1.0);
  {
    const QIcon icon = ThemeIcon(folder_.path(), "copy", "edit-cut");
    EXPECT_EQ(Pixels(icon.pixmap(QSize(16, 16))), small);
    EXPECT_EQ(Pixels(icon.pixmap(QSize(24, 18))), large);
    icon.pixmap(QSize(24, 18), 2.0);
    EXPECT_EQ(ThemePictureCacheBytes(), drawn_on_the_spot);
  }

  const QStringList files{theme_ + "/actions/16/edit-cut.svg", theme_ + "/actions/16@2x/edit-cut.svg"};
  const auto fresh_copy = [&] {
    for (const char* dir : {"actions/16", "actions/16@2x"}) {
      Copy(QString(kThemes) + "/breeze/" + dir + "/edit-cut.svg", theme_ + "/" + dir + "/edit-cut.svg");
    }
    Age(theme_);
    ForgetThemeIndexes();
    ReadThemePictureCache({});
  };
  struct Case {
    const char* what;
    qreal scale;
    QImage ahead;  // at 24 x 18
  };
  for (const Case& c : std::vector<Case>{{"scale 1", 1.0, large}, {"scale 2", 2.0, large_x2}}) {
    SCOPED_TRACE(c.what);
    fresh_copy();
    PrepareThemePictures(folder_.path(), "copy", {{"edit-cut", {24, 18}}, {"no-such-icon", {24, 18}}}, c.scale);
    FinishPreparedThemePictures();
    for (const QString& file : files) Recolour(file);
    const QIcon icon = ThemeIcon(folder_.path(), "copy", "edit-cut");
    EXPECT_EQ(Pixels(icon.pixmap(QSize(24, 18), c.scale)), c.ahead);
    EXPECT_TRUE(ThemePictureCacheChanged());
    // Another size is drawn on the spot from the file as it is now.
    EXPECT_TRUE(HasRed(Pixels(icon.pixmap(QSize(16, 16), c.scale))));
  }

  // The file changed after it was drawn ahead: drawn again from it.
  fresh_copy();
  PrepareThemePictures(folder_.path(), "copy", {{"edit-cut", {24, 18}}}, 1.0);
  FinishPreparedThemePictures();
  Recolour(files[0]);
  SetModified(files[0], std::time(nullptr) + 5);
  EXPECT_TRUE(HasRed(Pixels(ThemeIcon(folder_.path(), "copy", "edit-cut").pixmap(QSize(24, 18)))));
}

}  // namespace
}  // namespace mosaro
