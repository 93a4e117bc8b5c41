/*
 * Puts data on the Qt clipboard and into drag events, through the program's own classes and also
 * as plain QMimeData in the role of another program, and checks what comes back. Each clipboard
 * test sets its own contents before it reads, because the clipboard is shared by them all. Several
 * helpers write tiny picture files whose headers claim a huge size, so that the refusal of large
 * pictures can be tested without large buffers. The drag test sends Qt's events straight to a
 * widget and compares the calls logged by a recording target.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>

#include "core/clip_formats.h"
#include "core/exceptions.h"
#include "platform/dib/dib.h"
#include "platform/imaging/repository.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/drag_drop.h"

namespace mosaro::ui {
namespace {

ClipBytes Bytes(std::string_view s) { return ClipBytes(s.begin(), s.end()); }

// A 3 x 2 picture with distinct pixels, as a packed 24-bit DIB.
ClipBytes SmallDib() {
  Dib dib = MakeDib(3, 2, 24);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      std::uint8_t* p = dib.Row(y) + x * 3;
      // The bytes of a 24-bit pixel are blue, green, red. Pixel (2, 1) gets blue 10 * 2 = 20,
      // green 100 + 1 = 101 and red 200 + 2 + 1 = 203, the values the PNG test looks for.
      p[0] = static_cast<std::uint8_t>(10 * x);
      p[1] = static_cast<std::uint8_t>(100 + y);
      p[2] = static_cast<std::uint8_t>(200 + x + y);
    }
  return WritePackedDib(dib);
}

TEST(ClipboardTest, PrivateFormatRoundTripsUnderItsName) {
  QtClipboard clipboard;
  const ClipFormat shape = RegisterClipboardFormat("Wisplet Shape");
  // Registering a name again gives the number it already has, which lets separate parts of a
  // program agree on a format by name alone.
  EXPECT_EQ(RegisterClipboardFormat("Wisplet Shape"), shape);
  EXPECT_GE(shape, kFirstRegisteredFormat);
  DataOffer offer;
  offer.Set(shape, Bytes("settings archive"));
  offer.Set(kCfText, Bytes("hello"));
  clipboard.SetData(std::move(offer));
  EXPECT_TRUE(clipboard.OwnsClipboard());
  // Seen through Qt, a private format is a MIME type that carries the registered name, while text
  // goes out as ordinary text.
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("application/x-mosaro;format=\"Wisplet Shape\""));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");

  const auto contents = clipboard.Contents();
  EXPECT_TRUE(contents->IsFromThisProcess());
  EXPECT_EQ(contents->GetData(shape), Bytes("settings archive"));
  // Neither a format that is registered but was not offered nor a standard one that was not
  // offered may appear.
  EXPECT_FALSE(contents->HasFormat(RegisterClipboardFormat("Wisplet AVI Layer")));
  EXPECT_FALSE(contents->GetData(kCfDib));
}

TEST(ClipboardTest, FormatsAreOfferedInTheOrderTheyWereFirstSet) {
  QtClipboard clipboard;
  const ClipFormat shape = RegisterClipboardFormat("Wisplet Shape");
  const ClipFormat layer = RegisterClipboardFormat("Wisplet AVI Layer");
  DataOffer offer;
  offer.Set(shape, Bytes("a"));
  offer.SetDelayed(kCfDib, [] { return SmallDib(); });
  offer.SetDelayed(layer, [] { return Bytes("token"); });
  // Shape is set a second time, after the other two: it must keep the first place and yet give the
  // newer bytes.
  offer.Set(shape, Bytes("b"));
  clipboard.SetData(std::move(offer));
  // The one DIB format turns into two MIME types, PNG ahead of BMP, at the place the DIB had in
  // the order.
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(),
            (QStringList{"application/x-mosaro;format=\"Wisplet Shape\"", "image/png", "image/bmp",
                         "application/x-mosaro;format=\"Wisplet AVI Layer\""}));
  EXPECT_EQ(clipboard.Contents()->GetData(shape), Bytes("b")) << "a format set again keeps its place";
}

TEST(ClipboardTest, PictureTravelsAsBmpAndPngAndComesBackAsTheSameDib) {
  QtClipboard clipboard;
  const ClipBytes dib = SmallDib();
  int renders = 0;
  DataOffer offer;
  offer.SetDelayed(kCfDib, [&] {
    ++renders;
    return dib;
  });
  clipboard.SetData(std::move(offer));
  // Offering a delayed format costs nothing yet; the function runs only when a reader asks for the
  // data.
  EXPECT_EQ(renders, 0);
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(mime->hasFormat("image/png"));
  ASSERT_TRUE(mime->hasFormat("image/bmp"));
  const QImage png = QImage::fromData(mime->data("image/png"), "PNG");
  ASSERT_FALSE(png.isNull());
  EXPECT_EQ(png.pixel(2, 1), qRgb(203, 101, 20));
  EXPECT_EQ(clipboard.Contents()->GetData(kCfDib), dib);
  // The PNG read through Qt and the DIB read back share one rendering, so the result of the first
  // request must be kept.
  EXPECT_EQ(renders, 1);
}

TEST(ClipboardTest, ForeignPicturesAreReadAndDamagedOnesReadAsAbsent) {
  QtClipboard clipboard;
  QImage image(2, 1, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(1, 2, 3));
  image.setPixel(1, 0, qRgb(4, 5, 6));
  auto* foreign = new QMimeData;
  QByteArray png;
  {
    // The inner scope closes the buffer before the array it writes into is used.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
  }
  foreign->setData("image/png", png);
  // Qt takes ownership of the object passed here, so it is never deleted in the test.
  QGuiApplication::clipboard()->setMimeData(foreign);
  const auto contents = clipboard.Contents();
  EXPECT_FALSE(contents->IsFromThisProcess());
  std::optional<ClipBytes> dib = contents->GetData(kCfDib);
  ASSERT_TRUE(dib);
  const Dib read = ParsePackedDib(*dib);
  EXPECT_EQ(read.Width(), 2);
  EXPECT_EQ(read.Row(0)[3], 6);  // blue of the second pixel

  auto* damaged = new QMimeData;
  // The length is given because the data hold zero bytes, at which a plain C string would end.
  damaged->setData("image/bmp", QByteArray("BM\x10\0\0\0garbage", 14));
  damaged->setData("image/png", QByteArray("\x89PNG broken"));
  QGuiApplication::clipboard()->setMimeData(damaged);
  // Two damaged pictures are offered, and the answer is an empty optional, not an exception.
  EXPECT_FALSE(clipboard.Contents()->GetData(kCfDib));
}

TEST(ClipboardTest, AForeignBmpIsReadBeforeAnyOtherPictureOffered) {
  QtClipboard clipboard;
  QImage blue(3, 2, QImage::Format_RGB32);
  blue.fill(qRgb(0, 0, 255));
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    blue.save(&buffer, "PNG");
  }
  auto* foreign = new QMimeData;
  // The PNG goes in first and shows another picture than the BMP, so a reader that took the first
  // type offered would return plain blue.
  foreign->setData("image/png", png);
  const ClipBytes bmp = WriteBmpFile(ParsePackedDib(SmallDib()));
  foreign->setData("image/bmp", QByteArray(reinterpret_cast<const char*>(bmp.data()), static_cast<int>(bmp.size())));
  QGuiApplication::clipboard()->setMimeData(foreign);
  EXPECT_EQ(clipboard.Contents()->GetData(kCfDib), SmallDib());
}

// The CRC that PNG chunks carry, worked bit by bit from the lowest bit up, starting from all ones
// and inverted at the end.
std::uint32_t Crc32(const char* data, int size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (int i = 0; i < size; ++i) {
    crc ^= static_cast<std::uint8_t>(data[i]);
    // 0u - (crc & 1) is all ones when the lowest bit is set and zero when it is not, so the
    // constant is mixed in without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Overwrites four bytes that must already be there, the highest first: the shift is 24 for i = 0
// and 0 for i = 3.
void PutBig32(QByteArray& bytes, int at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A small real PNG whose header then claims width x height, as a hostile
// or damaged picture would; its few data bytes are left as they were.
QByteArray PngClaiming(int width, int height) {
  QImage image(16, 16, QImage::Format_RGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) image.setPixel(x, y, qRgb(x * 13, y * 7, x ^ y));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // The signature takes 8 bytes and the chunk's length and type 4 each, so the width stands at 16
  // and the height at 20. The 13 data bytes end at 29, where the CRC follows. It covers type and
  // data, 4 + 13 = 17 bytes from 12 on, so it has to be computed after both sizes are written.
  PutBig32(png, 16, static_cast<std::uint32_t>(width));
  PutBig32(png, 20, static_cast<std::uint32_t>(height));
  PutBig32(png, 29, Crc32(png.constData() + 12, 17));  // the header chunk's CRC
  return png;
}

// Fills in only the signature and the two sizes, lowest byte first; the rest stays zero. A
// negative height goes in as two's complement, which in a BMP means that the rows run from the top
// down.
QByteArray BmpClaiming(int width, int height) {
  QByteArray bmp(64, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  for (int i = 0; i < 4; ++i) {
    bmp[18 + i] = static_cast<char>(width >> (8 * i));
    bmp[22 + i] = static_cast<char>(height >> (8 * i));
  }
  return bmp;
}

// A JPEG's start and a frame header claiming width x height.
QByteArray JpegClaiming(int width, int height) {
  // A small application segment comes first, so a reader has to step over it by its length, 4, to
  // reach the frame header. That header's length is 11: 2 for itself, 1 for the precision, 4 for
  // the sizes, 1 for the count and 3 for the single component. The height comes before the width,
  // both with the high byte first.
  const char start[] = {'\xFF', '\xD8', '\xFF', '\xE0', 0, 4, 0, 0, '\xFF', '\xC0', 0, 11, 8,
                        static_cast<char>(height >> 8), static_cast<char>(height), static_cast<char>(width >> 8),
                        static_cast<char>(width), 1, 1, 0x11, 0};
  return QByteArray(start, sizeof start) + QByteArray(40, '\0');
}

QByteArray GifClaiming(int width, int height) {
  QByteArray gif("GIF89a");
  // Sizes are 16 bits, low byte first, width before height: 60000 is 0xEA60 and is written as 60,
  // EA. Nothing above 65535 fits.
  for (int v : {width, height}) {
    gif += static_cast<char>(v & 0xFF);
    gif += static_cast<char>(v >> 8);
  }
  return gif + QByteArray(40, '\0');
}

// An RLE8 BMP of 8198 x 4106 whose codes end the picture at once.
QByteArray RleBomb() {
  // 8198 x 4106 is 33,660,988 pixels claimed by a file of 64 bytes, so the length of the data says
  // nothing about the size of the picture.
  QByteArray bmp = BmpClaiming(8198, 4106);
  bmp[14] = 40;
  bmp[28] = 8;   // bits
  bmp[30] = 1;   // RLE8
  return bmp;
}

// A picture from another program is refused from the size its header claims
// (read by content, whatever the type says), against the pixels the program
// pastes and the image engine's cache budget, before anything is decoded.
TEST(ClipboardTest, PicturesTooLargeForTheBudgetAreRefusedBeforeDecoding) {
  VXENTER(0, 0, 0);
  // A machine with much memory: the pixels the program pastes decide.
  constexpr std::int64_t kLargeBudget = std::int64_t{8} << 30;
  // A budget of 0 stands for the default limit, and type is the MIME type offered, which need not
  // match the bytes. At four bytes a pixel, 5000 x 5000 comes to 100,000,000 bytes, more than 64
  // << 20 = 67,108,864. 8190 x 8190 comes to 268,304,400, which fits in the large budget with
  // ease, so there the number of pixels must be the reason for the refusal.
  struct Case {
    const char* what;
    std::int64_t budget;
    QString type;
    QByteArray bytes;
    bool refused;
    bool too_many_pixels = false;  // refused as data that cannot be pasted, not for memory
  } cases[] = {
      {"PNG past the default limit", 0, "image/png", PngClaiming(20000, 20000), true, true},
      {"PNG past the budget", 64 << 20, "image/png", PngClaiming(5000, 5000), true},
      {"BMP past the budget", 64 << 20, "image/bmp", BmpClaiming(5000, 5000), true},
      {"top-down BMP past the budget", 64 << 20, "image/bmp", BmpClaiming(5000, -5000), true},
      {"PNG within the budget", 64 << 20, "image/png", PngClaiming(16, 16), false},
      {"PNG past the pasted pixels", kLargeBudget, "image/png", PngClaiming(8190, 8190), true, true},
      {"BMP offered as PNG", kLargeBudget, "image/png", BmpClaiming(8190, 8190), true, true},
      {"JPEG offered as PNG", kLargeBudget, "image/png", JpegClaiming(9000, 9000), true, true},
      {"GIF offered as PNG", kLargeBudget, "image/png", GifClaiming(60000, 60000), true, true},
      {"RLE8 bomb as BMP", kLargeBudget, "image/bmp", RleBomb(), true, true},
      {"RLE8 bomb as PNG", kLargeBudget, "image/png", RleBomb(), true, true},
  };
  QtClipboard clipboard;
  for (const Case& c : cases) {
    VXREP()->SetMemoryLimit(c.budget);
    auto* data = new QMimeData;
    data->setData(c.type, c.bytes);
    QGuiApplication::clipboard()->setMimeData(data);
    // The files themselves are tiny, so a refusal can only come from what their headers claim.
    ASSERT_EQ(c.bytes.size() < 2048, true) << c.what;
    // Tested before refused, because these cases have both flags set and expect the other
    // exception.
    if (c.too_many_pixels) {
      EXPECT_THROW(clipboard.Contents()->GetData(kCfDib), CArchiveException) << c.what;
    } else if (c.refused) {
      EXPECT_THROW(clipboard.Contents()->GetData(kCfDib), CMemoryException) << c.what;
    } else {
      EXPECT_TRUE(clipboard.Contents()->GetData(kCfDib)) << c.what;
    }
  }
  // Goes back to the value the first case uses, so that the last case's large budget does not stay
  // behind.
  VXREP()->SetMemoryLimit(0);
  VXEXIT();
}

TEST(ClipboardTest, OwnerLearnsWhenItsDataGo) {
  QtClipboard clipboard;
  int lost_first = 0, lost_second = 0;
  DataOffer offer;
  offer.Set(kCfText, Bytes("one"));
  clipboard.SetData(offer, [&] { ++lost_first; });
  clipboard.SetData(offer, [&] { ++lost_second; });
  // Replacing the data counts as losing them even when the same object does it: the first callback
  // has run and the second has not.
  EXPECT_EQ(lost_first, 1);
  EXPECT_EQ(lost_second, 0);
  // Setting text through Qt directly takes the clipboard away, as another program would.
  QGuiApplication::clipboard()->setText("another program");
  EXPECT_EQ(lost_second, 1);
  EXPECT_FALSE(clipboard.OwnsClipboard());
  EXPECT_FALSE(clipboard.Contents()->IsFromThisProcess());
  clipboard.SetData(offer, [&] { ++lost_first; });
  // Emptying the clipboard is a loss for the owner too, so lost_first goes from 1 to 2.
  clipboard.Empty();
  EXPECT_EQ(lost_first, 2);
  EXPECT_FALSE(clipboard.Contents()->HasFormat(kCfText));
}

class RecordingTarget : public DropTarget {
 public:
  int OnDragEnter(const DataObject& data, int keys, QPoint) override {
    log.push_back("enter " + std::to_string(keys));
    // Control asks for a copy and its absence for a move; data without the wanted format are
    // turned down whatever the keys.
    return data.HasFormat(format) ? ((keys & kMkControl) ? kDropCopy : kDropMove) : kDropNone;
  }
  int OnDragOver(const DataObject& data, int keys, QPoint at) override {
    log.push_back("over " + std::to_string(at.x()));
    // Handing on to OnDragEnter gives both the same answer, and it adds an enter entry to the log
    // after each over entry.
    return OnDragEnter(data, keys, at);
  }
  void OnDragLeave() override { log.push_back("leave"); }
  bool OnDrop(const DataObject& data, int effect, QPoint) override {
    log.push_back("drop " + std::to_string(effect));
    dropped = data.GetData(format);
    return true;
  }
  ClipFormat format = RegisterClipboardFormat("Wisplet Shape");
  std::vector<std::string> log;
  std::optional<ClipBytes> dropped;
};

TEST(DragDropTest, DragEventsReachTheTargetWithEffectsAndKeys) {
  QWidget window;
  RecordingTarget target;
  RegisterDropTarget(&window, &target);
  EXPECT_TRUE(window.acceptDrops());
  DataOffer offer;
  offer.Set(target.format, Bytes("shape"));
  OfferMimeData data(offer);

  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ControlModifier);
  QCoreApplication::sendEvent(&window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
  QDragMoveEvent move(QPoint(9, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &move);
  EXPECT_EQ(move.dropAction(), Qt::MoveAction);
  QDropEvent drop(QPointF(9, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Sets the action that the last move event settled on.
  drop.setDropAction(Qt::MoveAction);
  QCoreApplication::sendEvent(&window, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(target.dropped, Bytes("shape"));
  // The 9 after enter is the left button, 1, plus Control, 8, while the 9 after over is the x
  // coordinate. The second enter is logged by OnDragOver, now with the left button alone, and the
  // 2 after drop is the move effect.
  EXPECT_EQ(target.log, (std::vector<std::string>{"enter 9", "over 9", "enter 1", "drop 2"}));

  // An empty offer has no format the target wants, so it answers kDropNone and the event must not
  // be accepted.
  OfferMimeData other{DataOffer{}};
  QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &refused);
  EXPECT_FALSE(refused.isAccepted());
}

}  // namespace
}  // namespace mosaro::ui
