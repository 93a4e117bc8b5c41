// The desktop clipboard of the running editor: a rectangle selected with
// the marquee and copied through Edit > Copy reaches other programs as PNG
// and BMP pictures of the selected pixels, beside the editor's own shape and
// layer data; pasted again, even after another selection, it floats those
// pixels. A picture that another
// program put there pastes as a floating selection; text alone leaves Paste
// off, and a damaged picture gives its message and changes nothing; a
// picture whose header claims more pixels than the editor pastes is refused
// before it is decoded, whatever type it is offered as.

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include "actions/setting_commands.h"
#include "app/app_commands.h"
#include "app/movie_doc.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/clipboard.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/time_edit.h"
#include "core/message_table.h"
#include "model/clipboard_formats.h"
#include "platform/dib/dib.h"
#include "platform/ui/clipboard.h"
#include "tests/journeys/journey.h"
#include "platform/ui/drag_drop.h"
#include "views/frame_view.h"

namespace mosaro::test {
namespace {

constexpr CommandId kCopy = 57634;
constexpr CommandId kPaste = 57637;
constexpr CommandId kUndo = 30001;
constexpr unsigned kCannotPasteBitmap = 60026;

const QString kShapeType = QStringLiteral("application/x-mosaro;format=\"Wisplet Shape\"");
const QString kLayerType = QStringLiteral("application/x-mosaro;format=\"Wisplet AVI Layer\"");

class SelectionClipboard : public Journey {
 protected:
  SelectionClipboard() {
    App().Preferences().show_key_color_dialog = 0;
    // The desktop's clipboard, as the program installs it at start-up.
    SetClipboard(&desktop_);
  }
  ~SelectionClipboard() override {
    QGuiApplication::clipboard()->clear();
    SetClipboard(nullptr);
  }

  CMovieDoc* OpenClip() { return OpenThroughFileMenu(MakeTestPattern("src.avi", "32x24", 2)); }
  static QImage Opaque(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }
  // Another program's data on the desktop clipboard.
  void PutForeign(const QString& type, const QByteArray& bytes) {
    auto* data = new QMimeData;
    data->setData(type, bytes);
    QGuiApplication::clipboard()->setMimeData(data);
  }

  ui::QtClipboard desktop_;
};

TEST_F(SelectionClipboard, CopyOfASelectionGivesOtherProgramsItsPixelsAndPastesBackAsAFloat) {
  ASSERT_NE(OpenClip(), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  PressKey(Qt::Key_M);
  DragHoldingButton(view, {4, 3}, {13, 10}, 8);
  const QImage frame = FrameOf(0);
  const QImage selected = Opaque(frame.copy(4, 3, 10, 8));

  ASSERT_TRUE(PickMenuItem(kCopy));
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  const QStringList types = mime->formats();
  EXPECT_EQ(types.indexOf(kShapeType), 0) << types.join(", ").toStdString();
  EXPECT_TRUE(types.contains("image/png"));
  EXPECT_TRUE(types.contains("image/bmp"));
  EXPECT_EQ(types.indexOf(kLayerType), types.size() - 1);

  const QImage png = QImage::fromData(mime->data("image/png"), "PNG");
  ASSERT_FALSE(png.isNull());
  EXPECT_EQ(Opaque(png), selected);
  const QImage bmp = QImage::fromData(mime->data("image/bmp"), "BMP");
  EXPECT_EQ(Opaque(bmp), selected);

  // Another selection made before the paste changes nothing of the copy:
  // Edit > Paste floats the copied pixels.
  DragHoldingButton(view, {20, 15}, {23, 17}, 8);
  ASSERT_TRUE(PickMenuItem(kPaste));
  Settle();
  IEditEngine* engine = ActiveDocument()->GetEngine();
  ASSERT_NE(engine->GetActiveObject(), nullptr);
  IAviLayer* floating = engine->GetFloatingLayer();
  ASSERT_NE(floating, nullptr);
  EXPECT_EQ(floating->GetWidth(), 10);
  EXPECT_EQ(floating->GetHeight(), 8);
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(engine->GetActiveObject(), nullptr);
  EXPECT_EQ(FrameOf(0), frame);
}

// The floating layer's first frame, opaque.
QImage FloatingPicture(IEditEngine* engine) {
  IAviLayer* layer = engine->GetFloatingLayer();
  ComPtr<IPict> picture(layer ? layer->GetFrameReader()->GetFrameAt(0.0) : nullptr);
  if (!picture) return {};
  ComPtr<IPictAccess> access;
  if (Failed(picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out()))) return {};
  QImage image(picture->GetWidth(), picture->GetHeight(), QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y) access->ReadRun(image.scanLine(y), 0, y, image.width());
  return image.convertToFormat(QImage::Format_RGB32);
}
// The smallest rectangle holding every pixel that differs.
QRect ChangedRect(const QImage& a, const QImage& b) {
  QRect changed;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) changed |= QRect(x, y, 1, 1);
  return changed;
}

// A 12 x 8 picture of distinct colours in the forms other programs offer.
QImage Sample() {
  QImage image(12, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) image.setPixel(x, y, qRgb(20 * x, 30 * y, 255 - 10 * x - y));
  return image;
}
QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}
// The sample as an 8-bit BMP with its rows stored top first.
QByteArray TopDownBmp8(const QImage& image) {
  Dib dib = MakeDib(image.width(), image.height(), 8, true);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int index = y * image.width() + x;
      const QRgb c = image.pixel(x, y);
      dib.palette[static_cast<std::size_t>(index)] = RgbQuad{static_cast<std::uint8_t>(qBlue(c)),
                                                             static_cast<std::uint8_t>(qGreen(c)),
                                                             static_cast<std::uint8_t>(qRed(c)), 0};
      dib.Row(y)[x] = static_cast<std::uint8_t>(index);
    }
  const ClipBytes bytes = WriteBmpFile(dib);
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

TEST_F(SelectionClipboard, APictureFromAnotherProgramPastesAsAFloatingSelection) {
  const std::string clip = MakeFile(
      "white.avi", "ffmpeg -v error -f lavfi -i color=c=white:s=64x48:r=10 -frames:v 2 -c:v rawvideo -pix_fmt bgr24 {}");
  ASSERT_NE(OpenThroughFileMenu(clip), nullptr);
  IEditEngine* engine = ActiveDocument()->GetEngine();
  const QImage white = FrameOf(0);
  const QImage sample = Sample();

  struct Offer {
    const char* name;
    QString type;
    QByteArray bytes;
  };
  const Offer offers[] = {
      {"png", "image/png", Encoded(sample, "PNG")},
      {"24-bit bmp, bottom row first", "image/bmp", Encoded(sample, "BMP")},
      {"8-bit bmp, top row first", "image/bmp", TopDownBmp8(sample)},
  };
  for (const Offer& offer : offers) {
    SCOPED_TRACE(offer.name);
    PutForeign(offer.type, offer.bytes);
    ASSERT_TRUE(IsMenuItemEnabled(kPaste));
    ASSERT_TRUE(PickMenuItem(kPaste));
    Settle();
    ASSERT_NE(engine->GetActiveObject(), nullptr);
    ASSERT_NE(engine->GetFloatingLayer(), nullptr);
    EXPECT_EQ(engine->GetFloatingLayer()->GetWidth(), 12);
    EXPECT_EQ(engine->GetFloatingLayer()->GetHeight(), 8);
    EXPECT_EQ(FloatingPicture(engine), sample);
    // It floats in the middle of the frame, showing its own pixels.
    EXPECT_EQ(ChangedRect(white, FrameOf(0)), QRect(26, 20, 12, 8));
    EXPECT_EQ(Opaque(FrameOf(0).copy(26, 20, 12, 8)), sample);
    ASSERT_TRUE(PickMenuItem(kUndo));
    EXPECT_EQ(engine->GetActiveObject(), nullptr);
    EXPECT_EQ(FrameOf(0), white);
  }

  // Text alone offers nothing to paste.
  QGuiApplication::clipboard()->setText("a picture?");
  EXPECT_FALSE(IsMenuItemEnabled(kPaste));

  // A damaged picture: the message, and nothing changes.
  const bool could_undo = IsMenuItemEnabled(kUndo);
  const std::string undo_text = MenuItemText(kUndo);
  QByteArray damaged = Encoded(sample, "PNG");
  damaged.truncate(40);
  PutForeign("image/png", damaged);
  ASSERT_TRUE(IsMenuItemEnabled(kPaste));
  Boxes().shown.clear();
  PickMenuItem(kPaste);
  Settle();
  ASSERT_EQ(Boxes().shown.size(), 1u);
  EXPECT_EQ(Boxes().shown[0].text, LoadMessageText(kCannotPasteBitmap));
  EXPECT_EQ(engine->GetActiveObject(), nullptr);
  EXPECT_EQ(engine->GetFloatingLayer(), nullptr);
  EXPECT_EQ(FrameOf(0), white);
  EXPECT_EQ(IsMenuItemEnabled(kUndo), could_undo);
  EXPECT_EQ(MenuItemText(kUndo), undo_text);
}

// A few bytes whose header claims a huge picture, as other programs' data
// may: a BMP of 8190 x 8190, and an RLE8 BMP of 8198 x 4106 whose codes end
// the picture at once.
QByteArray BmpHeader(std::int32_t width, std::int32_t height, std::uint32_t compression) {
  QByteArray bmp(14 + 40 + 4 + 2, '\0');
  const auto put = [&bmp](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put(2, static_cast<std::uint32_t>(bmp.size()));
  put(10, 14 + 40 + 4);
  put(14, 40);
  put(18, static_cast<std::uint32_t>(width));
  put(22, static_cast<std::uint32_t>(height));
  bmp[26] = 1;
  bmp[28] = 8;
  put(30, compression);
  put(34, 2);
  put(46, 1);
  bmp[59] = 1;  // the codes: end of picture
  return bmp;
}

TEST_F(SelectionClipboard, APictureBombFromAnotherProgramIsRefusedAndChangesNothing) {
  ASSERT_NE(OpenClip(), nullptr);
  IEditEngine* engine = ActiveDocument()->GetEngine();
  const QImage frame = FrameOf(0);
  struct Offer {
    const char* name;
    QString type;
    QByteArray bytes;
  };
  const Offer offers[] = {
      {"a BMP of 8190 x 8190 offered as PNG", "image/png", BmpHeader(8190, 8190, 0)},
      {"an RLE8 bomb offered as BMP", "image/bmp", BmpHeader(8198, 4106, 1)},
  };
  for (const Offer& offer : offers) {
    SCOPED_TRACE(offer.name);
    PutForeign(offer.type, offer.bytes);
    ASSERT_TRUE(IsMenuItemEnabled(kPaste));
    Boxes().shown.clear();
    PickMenuItem(kPaste);
    Settle();
    // The paste's own message: no offer to discard the undo history, which
    // would not make such a picture fit.
    ASSERT_EQ(Boxes().shown.size(), 1u);
    EXPECT_EQ(Boxes().shown[0].text, LoadMessageText(kCannotPasteBitmap));
    EXPECT_EQ(engine->GetActiveObject(), nullptr);
    EXPECT_EQ(engine->GetFloatingLayer(), nullptr);
    EXPECT_EQ(FrameOf(0), frame);
  }
}

// A selection lifted with Action > Float shows its own pixels where they
// were, whatever the current colour, and Action > Render leaves them there.
TEST_F(SelectionClipboard, ASelectionFloatedInPlaceShowsAndRendersItsOwnPixels) {
  ASSERT_NE(OpenClip(), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  const QImage frame = FrameOf(0);
  PressKey(Qt::Key_M);
  DragHoldingButton(view, {4, 3}, {13, 10}, 8);
  ASSERT_EQ(ChangeColor(App().GetHost(), RGBColor(0, 255, 0)), kActionDone);
  ASSERT_TRUE(PickMenuItem(kCommandFloat));
  Settle();
  IEditEngine* engine = ActiveDocument()->GetEngine();
  ASSERT_NE(engine->GetActiveObject(), nullptr);
  ASSERT_NE(engine->GetFloatingLayer(), nullptr);
  EXPECT_EQ(FloatingPicture(engine), Opaque(frame.copy(4, 3, 10, 8)));
  EXPECT_EQ(FrameOf(0), frame);
  ASSERT_TRUE(PickMenuItem(kCommandRender));
  Settle();
  EXPECT_EQ(engine->GetActiveObject(), nullptr);
  EXPECT_EQ(FrameOf(0), frame);
}

TEST_F(SelectionClipboard, APictureDraggedOutCarriesItsPixelsAsShown) {
  const std::string clip = MakeFile(
      "white.avi", "ffmpeg -v error -f lavfi -i color=c=white:s=64x48:r=10 -frames:v 2 -c:v rawvideo -pix_fmt bgr24 {}");
  ASSERT_NE(OpenThroughFileMenu(clip), nullptr);
  for (QWidget* w = ActiveView(); w; w = w->parentWidget()) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) sub->resize(300, 240);
  }
  Settle();
  PutForeign("image/png", Encoded(Sample(), "PNG"));
  ASSERT_TRUE(PickMenuItem(kPaste));
  Settle();
  views::CFrameView* view = ActiveView();
  const QImage shown = Opaque(FrameOf(0).copy(26, 20, 12, 8));

  // The platform's drag, dropped nowhere: the picture it would give another
  // program is the object as it showed, though the frame shows without it
  // while it is dragged.
  QImage dragged;
  int drags = 0;
  views::SetDragServices({[](views::CFrameView&, const QRect&) { return true; },
                          [&](views::CFrameView&, DataOffer offer, int) {
                            ++drags;
                            ui::OfferMimeData mime(std::move(offer));
                            dragged = QImage::fromData(mime.data("image/png"), "PNG");
                            return ui::kDropNone;
                          }});
  const QPoint centre = view->ImageToClient(QPoint(32, 24));
  QMouseEvent hover(QEvent::MouseMove, QPointF(centre), view->mapToGlobal(QPointF(centre)), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &hover);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre);
  Settle();
  views::SetDragServices({});
  ASSERT_EQ(drags, 1);
  EXPECT_EQ(Opaque(dragged), shown);
}

}  // namespace
}  // namespace mosaro::test
