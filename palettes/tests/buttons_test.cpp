/*
 * Checks the owner-drawn buttons by reading single pixels of their faces. Source pictures are flat
 * colours, so one pixel tells which picture it came from, and the probe points sit on or just
 * beside an edge to catch an offset of one. Faces either come from a resource set by caption or
 * are drawn to the button's current size, which is why those tests resize the button first. Arrow
 * keys are tested through real key events and the clicks they cause.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "palettes/owner_drawn_buttons.h"
#include "platform/ui/resource_set.h"

namespace mosaro::palettes {
namespace {

QImage Solid(int w, int h, QColor c) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(c);
  return image;
}

QColor At(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

TEST(CenterButton, LoadsTheFacesNamedAfterItsCaption) {
  QTemporaryDir dir;
  // The order must follow the values of ButtonFace, because the loop below casts the index to it.
  const std::array<std::pair<const char*, QColor>, 4> faces = {
      {{"BLANKU", Qt::red}, {"BLANKD", Qt::green}, {"BLANKF", Qt::blue}, {"BLANKX", Qt::yellow}}};
  std::string text;
  for (const auto& [name, colour] : faces) {
    ASSERT_TRUE(Solid(24, 20, colour).save(dir.filePath(QString(name) + ".png")));
    // Gives lines such as BITMAP BLANKU "BLANKU.png", with the file name relative to the directory
    // passed to Parse.
    text += std::string("BITMAP ") + name + " \"" + name + ".png\"\n";
  }
  ui::ResourceSet resources;
  resources.Parse(text, dir.path().toStdString());
  CenterButton button;
  button.setText("BLANK");
  ASSERT_TRUE(button.AutoLoad(resources, Solid(4, 4, Qt::black)));
  // The button takes its size from the loaded faces; it was not resized here.
  EXPECT_EQ(button.size(), QSize(24, 20));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(At(button.Face(ButtonFace(i)), 0, 0), faces[i].second) << i;
  // The glyph is centred, one pixel right and down on the down face.
  EXPECT_EQ(At(button.Face(kFaceUp), 10, 8), QColor(Qt::black));
  // The 4 x 4 glyph on a 24 x 20 face covers (10, 8) to (13, 11), so (14, 12) is just outside it.
  // On the down face it covers (11, 9) to (14, 12), and the two probes swap colours.
  EXPECT_EQ(At(button.Face(kFaceUp), 14, 12), QColor(Qt::red));
  EXPECT_EQ(At(button.Face(kFaceDown), 10, 8), QColor(Qt::green));
  EXPECT_EQ(At(button.Face(kFaceDown), 14, 12), QColor(Qt::black));

  CenterButton other;
  other.setText("NONE");
  // The set holds no pictures named after this caption, so loading reports failure.
  EXPECT_FALSE(other.AutoLoad(resources, QImage()));
}

TEST(CenterButton, BuildsThreeFacesAndLeavesTheDisabledOneEmpty) {
  CenterButton button;
  button.resize(20, 16);
  ASSERT_TRUE(button.BuildFaces(QImage(), ui::kNoColor));
  EXPECT_EQ(At(button.Face(kFaceUp), 0, 0), QColor(Qt::black));          // outer frame
  EXPECT_EQ(At(button.Face(kFaceUp), 1, 1), QColor(Qt::white));          // inner highlight
  // On a 20 x 16 button the outer frame ends at (19, 15), which puts the inner shadow at (18, 14).
  EXPECT_EQ(At(button.Face(kFaceUp), 18, 14), QColor(128, 128, 128));    // inner shadow
  EXPECT_EQ(At(button.Face(kFaceUp), 10, 8), QColor(192, 192, 192));     // face
  EXPECT_EQ(At(button.Face(kFaceDown), 10, 8), QColor(Qt::white));       // pressed: highlight fill
  // Inverting the face grey gives 255 - 192 = 63.
  EXPECT_EQ(At(button.Face(kFaceFocus), 2, 2), QColor(63, 63, 63));      // focus dots invert the face
  EXPECT_TRUE(button.Face(kFaceDisabled).isNull());
}

TEST(SelectionButton, CaptionsGiveTheirSigns) {
  // Three probes tell the signs apart: a plus covers the centre and the vertical stroke, a minus
  // the centre alone, and an equals sign neither of them but its upper line.
  struct Case {
    const char* caption;
    SelectionButton::Sign sign;
    bool centre, vertical, upper_line;
  };
  // A 32 x 32 button: centre (16, 16); vertical stroke at (16, 10); equals lines at y 13 and 19.
  const Case cases[] = {
      {"add", SelectionButton::kAdd, true, true, false},
      {"subtract", SelectionButton::kSubtract, true, false, false},
      {"replace", SelectionButton::kReplace, false, false, true},
  };
  for (const Case& c : cases) {
    SelectionButton button;
    button.resize(32, 32);
    button.setText(c.caption);
    ASSERT_TRUE(button.AutoLoad());
    EXPECT_EQ(button.GetSign(), c.sign);
    const QImage& face = button.Face(SelectionButton::kNormal);
    // Comparing two booleans checks that a stroke is absent as well as that it is present.
    EXPECT_EQ(At(face, 16, 16) == QColor(Qt::black), c.centre) << c.caption;
    EXPECT_EQ(At(face, 16, 10) == QColor(Qt::black), c.vertical) << c.caption;
    EXPECT_EQ(At(face, 12, 13) == QColor(Qt::black), c.upper_line) << c.caption;
    // The selected face draws the sign in dark red, shifted one pixel.
    const QImage& selected = button.Face(SelectionButton::kSelected);
    // The equals line at y 13 moves down to 14 here; the other signs have nothing at this point.
    EXPECT_EQ(At(selected, 12, 14) == QColor(128, 0, 0), c.upper_line) << c.caption;
  }
}

TEST(SelectionButton, ArrowsClickTheGroupsNextModeButton) {
  QWidget dialog;
  std::vector<SelectionButton*> modes;
  std::vector<int> clicked;
  for (int i = 0; i < 3; ++i) {
    auto* b = new SelectionButton(&dialog);
    // The index is captured by value because it changes with the loop, while the list is shared by
    // reference.
    QObject::connect(b, &QPushButton::clicked, [&clicked, i] { clicked.push_back(i); });
    modes.push_back(b);
  }
  new QPushButton("OK", &dialog);  // not one of the group
  const struct {
    int from;
    Qt::Key key;
    int to;
  } steps[] = {{0, Qt::Key_Right, 1}, {1, Qt::Key_Down, 2}, {2, Qt::Key_Right, 0}, {0, Qt::Key_Left, 2}, {2, Qt::Key_Up, 1}};
  // Right and Down go forward, Left and Up back, and both directions wrap. The step from 2 to 0
  // also shows that the OK button is passed over. Comparing the whole list proves that a key
  // causes exactly one click.
  for (const auto& s : steps) {
    clicked.clear();
    QTest::keyClick(modes[static_cast<std::size_t>(s.from)], s.key);
    EXPECT_EQ(clicked, std::vector<int>{s.to}) << s.from << " " << s.key;
  }
  clicked.clear();
  QTest::keyClick(modes[0], Qt::Key_A);
  EXPECT_TRUE(clicked.empty());
}

TEST(PictureButton, ShrinksALargePictureToFit) {
  PictureButton button;
  button.resize(60, 60);
  button.SetBitmap(Solid(100, 40, Qt::blue), false);
  EXPECT_FALSE(button.isEnabled());
  const QImage shown = button.Render();
  const QColor grey(192, 192, 192), blue(Qt::blue);
  // Width and height shrink separately: 100 columns are squeezed into 60, but the 40 rows already
  // fit and stay. Centred, they fill rows 10 to 49, so rows 9 and 50 show the face.
  EXPECT_EQ(At(shown, 30, 9), grey);
  EXPECT_EQ(At(shown, 0, 10), blue);
  EXPECT_EQ(At(shown, 59, 49), blue);
  EXPECT_EQ(At(shown, 30, 50), grey);
}

TEST(PictureButton, CentresASmallPictureWithMagentaTransparent) {
  PictureButton button;
  button.resize(60, 60);
  QImage picture = Solid(20, 10, Qt::blue);
  for (int y = 0; y < 10; ++y) picture.setPixel(0, y, qRgb(255, 0, 255));
  button.SetBitmap(picture, false);
  const QImage shown = button.Render();
  // The 20 x 10 picture lies at (20, 25) to (39, 34), so its first column is at x 20.
  EXPECT_EQ(At(shown, 20, 25), QColor(192, 192, 192));  // the magenta column
  EXPECT_EQ(At(shown, 21, 25), QColor(Qt::blue));
  EXPECT_EQ(At(shown, 39, 34), QColor(Qt::blue));
  EXPECT_EQ(At(shown, 40, 34), QColor(192, 192, 192));
  ui::ResourceSet none;
  button.SetPicture(none, "MISSING", false);
  // This point was blue with the earlier picture, so grey shows that the failed load removed it.
  EXPECT_EQ(At(button.Render(), 30, 30), QColor(192, 192, 192));  // nothing to show
}

TEST(ColorSwatchButton, ShowsItsColour) {
  ColorSwatchButton button;
  button.resize(10, 10);
  button.SetColor(ui::Rgb(10, 20, 30));
  EXPECT_EQ(button.GetColor(), ui::Rgb(10, 20, 30));
  // grab renders the widget without it being shown.
  EXPECT_EQ(QColor(button.grab().toImage().pixel(5, 5)), QColor(10, 20, 30));
}

}  // namespace
}  // namespace mosaro::palettes
