#include "resources/theme_pictures.h"

#include <gtest/gtest.h>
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
  for (const Case& c : std::vector<Case>{{"cut short", bytes.left(bytes.size() / 3)},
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

}  // namespace
}  // namespace mosaro
