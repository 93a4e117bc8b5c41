#include "resources/pictures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QTemporaryDir>
#include <set>

#include "core/exceptions.h"
#include "resources/program_resources.h"

namespace mosaro {
namespace {

constexpr const char* kThemes = "/usr/share/icons";

int InkedPixels(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  int inked = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) != 0;
  }
  return inked;
}

const char* KindName(PictureKind kind) {
  switch (kind) {
    case PictureKind::kButton: return "button";
    case PictureKind::kCell: return "cell";
    case PictureKind::kBitmap: return "bitmap";
    case PictureKind::kIndicator: return "indicator";
    case PictureKind::kCursor: return "cursor";
  }
  return "?";
}

// Each test starts from the system theme and our own drawings, on the
// light palette, with no reporter.
class PicturesTest : public ::testing::Test {
 protected:
  PicturesTest() { Restore(); }
  ~PicturesTest() override { Restore(); }
  static void Restore() {
    SetPictureThemeFolder(kThemes);
    SetOwnPictureFolder(":/mosaro/pictures");
    SetMissingPictureReporter(nullptr);
    QApplication::setPalette(QApplication::style()->standardPalette());
  }
  QTemporaryDir empty_;
};

// Every row gives a picture with ink at each tool-bar size, from the theme
// when the row names an icon and the theme folder is there, from our own
// drawing otherwise; nothing is reported missing either way.
TEST_F(PicturesTest, EveryRowHasAPictureWithAndWithoutTheTheme) {
  std::vector<std::string> told;
  SetMissingPictureReporter([&told](const std::string& line) { told.push_back(line); });
  for (const bool theme_present : {true, false}) {
    SetPictureThemeFolder(theme_present ? QString(kThemes) : empty_.path() + "/hidden");
    for (const PictureRow& row : PictureTable()) {
      SCOPED_TRACE(std::string(KindName(row.kind)) + " " + std::to_string(row.id) + (theme_present ? " theme" : " own"));
      const QIcon icon = Picture(row);
      ASSERT_FALSE(icon.isNull());
      const bool from_theme = theme_present && row.theme;
      EXPECT_EQ(icon.name().toStdString(), from_theme ? row.theme : row.own);
      for (int size : {16, 24, 32}) EXPECT_GT(InkedPixels(icon.pixmap(size, size).toImage()), 0) << size;
    }
  }
  EXPECT_TRUE(told.empty()) << told.front();
}

TEST_F(PicturesTest, RowsAreUniqueAndTheLandedListsFollowTheTable) {
  std::set<std::pair<int, std::string>> seen;
  for (const PictureRow& row : PictureTable()) {
    const std::string id = row.resource ? row.resource : std::to_string(row.id);
    EXPECT_TRUE(seen.insert({static_cast<int>(row.kind), id}).second) << KindName(row.kind) << " " << id;
    EXPECT_NE(row.own, nullptr);
    if (row.kind == PictureKind::kButton || row.kind == PictureKind::kCell) {
      EXPECT_NE(row.theme, nullptr) << row.id;
    }
  }
  ASSERT_EQ(ToolPictureNames().size(), 20u);
  EXPECT_EQ(ToolPictureNames().front().first, 34500);
  EXPECT_STREQ(ToolPictureNames().front().second, "select-rectangular");
  EXPECT_EQ(CommandPictureNames().front().first, 57635);
  EXPECT_EQ(CommandPictureNames().back().first, 32847);
  EXPECT_EQ(CommandPicture(235).name(), "document-open");
  EXPECT_TRUE(CommandPicture(12345).isNull());
  EXPECT_TRUE(ToolPicture(57635).isNull());  // a button's id is not a cell's
}

// A bitmap drawn from the table has the size of the resource's own file,
// which the layouts that place it count on.
TEST_F(PicturesTest, BitmapsKeepTheSizesOfTheResourcesTheyStandFor) {
  for (const PictureRow& row : PictureTable()) {
    if (row.kind != PictureKind::kBitmap && row.kind != PictureKind::kIndicator) continue;
    const std::string id = row.resource ? row.resource : std::to_string(row.id);
    SCOPED_TRACE(id);
    EXPECT_EQ(FindBitmapRow(id), &row);
    EXPECT_EQ(ProgramResources().LoadBitmap(id).size(), row.size);
    EXPECT_EQ(ProgramBitmap(id).size(), row.size);
  }
  EXPECT_EQ(FindBitmapRow("NO_SUCH"), nullptr);
  EXPECT_EQ(FindBitmapRow("103"), nullptr);  // a cursor, not a bitmap
}

// Pictures are vectors: at display scale 2 our drawing is rendered at the
// device size, the same pixels as asking for the double size at scale 1,
// never a small picture blown up; a theme icon gives device pixels too.
TEST_F(PicturesTest, PicturesAreDrawnAtTheDisplayScale) {
  SetPictureThemeFolder(empty_.path() + "/hidden");
  for (const PictureRow& row : PictureTable()) {
    if (row.kind != PictureKind::kButton) continue;
    SCOPED_TRACE(row.id);
    const QIcon icon = Picture(row);
    const QPixmap doubled = icon.pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(doubled.size(), QSize(32, 32));
    EXPECT_EQ(doubled.deviceIndependentSize(), QSizeF(16, 16));
    EXPECT_EQ(doubled.toImage().convertToFormat(QImage::Format_ARGB32),
              icon.pixmap(QSize(32, 32), 1.0).toImage().convertToFormat(QImage::Format_ARGB32));
  }
  SetPictureThemeFolder(kThemes);
  const QPixmap theme = CommandPicture(57635).pixmap(QSize(16, 16), 2.0);
  EXPECT_EQ(theme.size(), QSize(32, 32));
  const QImage sprocket = ProgramBitmap("107", 2.0);
  EXPECT_EQ(sprocket.size(), QSize(16, 12));
  EXPECT_EQ(sprocket.devicePixelRatio(), 2.0);
  // At scale 1 the bitmap keeps the size the time bar's layout counts on.
  EXPECT_EQ(ProgramBitmap("107").size(), QSize(8, 6));
}

// On a dark palette the dark theme is read and our drawings turn light.
TEST_F(PicturesTest, ADarkPaletteGetsTheDarkThemeAndLightGlyphs) {
  const auto lightness = [](const QIcon& icon) {
    const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    long sum = 0, count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(image.pixel(x, y)) < 200) continue;
        sum += QColor(image.pixel(x, y)).lightness();
        ++count;
      }
    }
    return count ? sum / count : -1;
  };
  SetPictureThemeFolder(empty_.path() + "/hidden");
  const long on_light = lightness(CommandPicture(33064));
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(40, 40, 40));
  QApplication::setPalette(dark);
  const long on_dark = lightness(CommandPicture(33064));
  EXPECT_LT(on_light, 80);
  EXPECT_GT(on_dark, 180);
  SetPictureThemeFolder(kThemes);
  EXPECT_FALSE(CommandPicture(33064).isNull());
  EXPECT_EQ(QIcon::themeName(), "breeze-dark");
  // The tool palette's cells lie on its own light face: dark glyphs.
  const QIcon cell = ToolPicture(34509);
  EXPECT_EQ(cell.name(), "draw-rectangle");
  EXPECT_LT(lightness(cell), 80);
}

// A cursor is drawn at the display scale with the table's hot spot (the
// one the cursor resource states, where there is one), its scope marks in
// the lower corners and its combine mark in the upper right one.
TEST_F(PicturesTest, CursorsAreDrawnAtScaleWithTheirHotSpotsAndMarks) {
  for (const PictureRow& row : PictureTable()) {
    if (row.kind != PictureKind::kCursor) continue;
    SCOPED_TRACE(row.id);
    const std::string id = std::to_string(row.id);
    try {
      EXPECT_EQ(ProgramResources().LoadCursor(id).hotSpot(), row.hot_spot);
    } catch (const CResourceException&) {
      // Only the table has this cursor.
    }
    if (row.combine != 0) {
      // A plus has ink at the middle of its box, a minus only on its bar.
      const QImage image = ProgramCursor(id).pixmap().toImage();
      const bool upright = qAlpha(image.pixel(image.width() - 5, 3)) != 0 && qRed(image.pixel(image.width() - 5, 3)) < 128;
      EXPECT_EQ(upright, row.combine == 1);
    }
    for (const qreal scale : {1.0, 2.0}) {
      const QCursor cursor = ProgramCursor(id, scale);
      EXPECT_EQ(cursor.hotSpot(), row.hot_spot);
      EXPECT_EQ(cursor.pixmap().size(), row.size * scale);
      EXPECT_EQ(cursor.pixmap().devicePixelRatio(), scale);
      const QImage image = cursor.pixmap().toImage();
      const int y = image.height() - static_cast<int>(3 * scale);
      const bool left = qAlpha(image.pixel(static_cast<int>(2 * scale), y)) != 0;
      const bool right = qAlpha(image.pixel(image.width() - 1 - static_cast<int>(2 * scale), y)) != 0;
      EXPECT_EQ(left, (row.scope & 1) != 0) << scale;
      EXPECT_EQ(right, (row.scope & 2) != 0) << scale;
    }
  }
}

// With neither the theme nor our drawings, a picture is null and told once
// however often it is asked for; bitmaps and cursors fall back to the
// resources' own files; a resource that is missing still says so.
TEST_F(PicturesTest, WithoutAnyPictureItIsNullAndToldOnce) {
  SetPictureThemeFolder(empty_.path() + "/hidden");
  SetOwnPictureFolder(empty_.path() + "/none");
  std::vector<std::string> told;
  SetMissingPictureReporter([&told](const std::string& line) { told.push_back(line); });
  EXPECT_TRUE(CommandPicture(57635).isNull());
  EXPECT_TRUE(CommandPicture(57635).isNull());
  EXPECT_TRUE(ToolPicture(34500).isNull());
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].rfind("Picture \"edit-cut\" found neither in ", 0), 0u) << told[0];
  const QImage sprocket = ProgramBitmap("107");
  EXPECT_EQ(sprocket.size(), ProgramResources().LoadBitmap("107").size());
  EXPECT_EQ(ProgramCursor("105", 2.0).hotSpot(), QPoint(7, 7));
  EXPECT_EQ(told.size(), 4u);
  EXPECT_THROW(ProgramBitmap("999"), CResourceException);
  EXPECT_THROW(ProgramCursor("999"), CResourceException);
}

// A drawing that is not SVG counts as missing, not as a blank picture.
TEST_F(PicturesTest, ADamagedDrawingCountsAsMissing) {
  QFile bad(empty_.path() + "/edit-cut.svg");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=");
  bad.close();
  SetPictureThemeFolder(empty_.path() + "/hidden");
  SetOwnPictureFolder(empty_.path());
  EXPECT_TRUE(CommandPicture(57635).isNull());
}

}  // namespace
}  // namespace mosaro
