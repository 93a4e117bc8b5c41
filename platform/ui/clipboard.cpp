/*
 * Offers the program's data to Qt's clipboard as MIME types and reads foreign data back. Going
 * out, SetData wraps an offer in an OfferMimeData, which renders a format when a reader first asks
 * and keeps the bytes. Coming in, MimeReader serves the clipboard and drops alike, and sends a DIB
 * through size checks before decoding. offered_ and lost_ together track ownership: when Qt
 * reports a change and the clipboard holds other data, the callback runs once.
 */
#include "platform/ui/clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>

#include "core/clip_formats.h"
#include "core/exceptions.h"
#include "platform/dib/dib.h"
#include "platform/dib/picture_size.h"
#include "platform/imaging/repository.h"
#include "platform/ui/device_context.h"

namespace mosaro::ui {
namespace {

constexpr char kPrivatePrefix[] = "application/x-mosaro;format=\"";
const QString kBmp = QStringLiteral("image/bmp");
const QString kPng = QStringLiteral("image/png");

QByteArray ToBytes(const ClipBytes& b) {
  return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}
ClipBytes FromBytes(const QByteArray& b) { return ClipBytes(b.begin(), b.end()); }

// A DIB's pixels as an image; null when the DIB does not parse.
QImage ImageOfPackedDib(const ClipBytes& packed) {
  try {
    return DibToImage(ParsePackedDib(packed));
  } catch (const CArchiveException&) {
    return QImage();
  }
}

ClipBytes PackedDibOfImage(const QImage& image) {
  // RGB32 gives one QRgb per pixel and drops alpha. The DIB row takes three bytes a pixel in the
  // order blue, green, red, so pixel 2 fills bytes 6, 7 and 8.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  Dib dib = MakeDib(rgb.width(), rgb.height(), 24);
  for (int y = 0; y < rgb.height(); ++y) {
    std::uint8_t* row = dib.Row(y);
    const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      row[x * 3] = static_cast<std::uint8_t>(qBlue(in[x]));
      row[x * 3 + 1] = static_cast<std::uint8_t>(qGreen(in[x]));
      row[x * 3 + 2] = static_cast<std::uint8_t>(qRed(in[x]));
    }
  }
  return WritePackedDib(dib);
}

// The most pixel bytes (4 a pixel) a foreign picture may decode to: the
// image engine's cache budget, or 256 MB when no budget is set.
std::int64_t PictureByteLimit() {
  const std::int64_t budget = vx_budget::Limit();
  return budget > 0 ? budget : std::int64_t{256} << 20;
}

// Refuses, from the size its header claims, a picture that would not fit.
void CheckPictureSize(std::int64_t width, std::int64_t height) {
  // A picture exactly at the limit passes: at 256 MB, 8192 x 8192 needs 268,435,456 bytes and
  // fits, while 8192 x 8193 is refused. Sizes of zero or less are not judged here.
  if (width > 0 && height > 0 && width * height * 4 > PictureByteLimit()) {
    throw CMemoryException("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels does not fit in memory");
  }
}

// Refuses a picture from the size and coding its header claims.
void CheckPicture(const QByteArray& bytes) {
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                           static_cast<std::size_t>(bytes.size()));
  CheckPastedPicture(data);
  // A header that yields no size is let through; ReadDib still asks Qt's reader and sets its
  // allocation limit.
  if (const std::optional<PictureSize> size = PictureHeaderSize(data)) CheckPictureSize(size->width, size->height);
}

std::optional<ClipBytes> ReadDib(const QMimeData& data) {
  if (data.hasFormat(kBmp)) {
    const QByteArray bmp = data.data(kBmp);
    // Stays outside the try, because a refusal has to reach the caller, whereas a BMP that merely
    // fails to parse falls through to the other image types.
    CheckPicture(bmp);
    try {
      const ClipBytes file = FromBytes(bmp);
      return WritePackedDib(ParseBmpFile(file));
    } catch (const CArchiveException&) {
    }
  }
  QStringList types = data.formats();
  // PNG moves to the front and the rest keep the order they were offered in: jpeg, png, gif
  // becomes png, jpeg, gif.
  std::stable_partition(types.begin(), types.end(), [](const QString& t) { return t == kPng; });
  for (const QString& type : types) {
    if (!type.startsWith("image/") || type == kBmp) continue;
    QByteArray bytes = data.data(type);
    // The size the bytes' own header claims, whatever the type says they
    // are; then what Qt's reader finds. The allocation limit also holds the
    // readers that cannot tell their size before decoding.
    CheckPicture(bytes);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    if (const QSize size = reader.size(); size.isValid()) {
      CheckPastedPictureSize(size.width(), size.height());
      CheckPictureSize(size.width(), size.height());
    }
    // Qt counts this limit in megabytes, so the bytes are rounded up: 10,000,000 becomes 10.
    // Rounding down could give 0, which Qt takes as no limit.
    reader.setAllocationLimit(static_cast<int>((std::min(PictureByteLimit(), kMostPastedPixels * 4) + (1 << 20) - 1) >> 20));
    const QImage image = reader.read();
    // A picture that cannot be decoded, or has a side over 65535, moves the search on to the next
    // type.
    if (!image.isNull() && image.width() <= 65535 && image.height() <= 65535) return PackedDibOfImage(image);
  }
  return std::nullopt;
}

class MimeReader final : public DataObject {
 public:
  MimeReader(const QMimeData* data, std::function<bool()> own) : data_(data), own_(std::move(own)) {}
  bool HasFormat(ClipFormat format) const override {
    if (!data_) return false;
    // Judged by the offered types alone, so GetData can still come back empty for a DIB that turns
    // out unreadable.
    if (format == kCfDib) return data_->hasImage() || data_->hasFormat(kBmp) || data_->hasFormat(kPng);
    const QString mime = MimeTypeOf(format);
    return !mime.isEmpty() && data_->hasFormat(mime);
  }
  std::optional<ClipBytes> GetData(ClipFormat format) const override {
    if (!HasFormat(format)) return std::nullopt;
    if (format == kCfDib) return ReadDib(*data_);
    return FromBytes(data_->data(MimeTypeOf(format)));
  }
  bool IsFromThisProcess() const override { return data_ && own_ && own_(); }

 private:
  // Turns null when Qt deletes the data, after which the reader reports every format as absent.
  QPointer<const QMimeData> data_;
  std::function<bool()> own_;
};

}  // namespace

QString MimeTypeOf(ClipFormat format) {
  if (format == kCfText) return QStringLiteral("text/plain");
  if (format == kCfRiff) return QStringLiteral("video/x-msvideo");
  std::optional<std::string> name = ClipboardFormatName(format);
  if (!name) return QString();
  // Closes the quote that kPrivatePrefix opens.
  return QString(kPrivatePrefix) + QString::fromStdString(*name) + "\"";
}

QStringList OfferMimeData::formats() const {
  QStringList types;
  for (const ClipFormat format : offer_.Order()) {
    if (format == kCfDib) {
      types << kPng << kBmp;
    } else if (QString mime = MimeTypeOf(format); !mime.isEmpty()) {
      types << mime;
    }
  }
  return types;
}

ClipBytes OfferMimeData::Render(ClipFormat format) const {
  // The callback runs at most once per format if it succeeds; if it throws, nothing is stored and
  // the next request tries again. The format must be in the offer, or at() throws.
  auto it = rendered_.find(format);
  if (it == rendered_.end()) it = rendered_.emplace(format, offer_.Entries().at(format)()).first;
  return it->second;
}

QVariant OfferMimeData::retrieveData(const QString& mime, QMetaType) const {
  for (const auto& [format, render] : offer_.Entries()) {
    if (format == kCfDib && (mime == kBmp || mime == kPng)) {
      // PNG and BMP readers share this one rendering.
      const ClipBytes packed = Render(kCfDib);
      if (mime == kBmp) {
        try {
          return ToBytes(WriteBmpFile(ParsePackedDib(packed)));
        } catch (const CArchiveException&) {
          return QVariant();
        }
      }
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      const QImage image = ImageOfPackedDib(packed);
      if (image.isNull() || !image.save(&buffer, "PNG")) return QVariant();
      return png;
    }
    if (format != kCfDib && MimeTypeOf(format) == mime) return ToBytes(Render(format));
  }
  return QVariant();
}

std::unique_ptr<DataObject> ReadMimeData(const QMimeData* data, std::function<bool()> own) {
  return std::make_unique<MimeReader>(data, std::move(own));
}

QtClipboard::QtClipboard() {
  changed_ = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [this] { CheckOwnership(); });
}

// The lambda is connected without a receiver object that would end the connection, so it is cut
// here; a later change would otherwise call into a destroyed object.
QtClipboard::~QtClipboard() { QObject::disconnect(changed_); }

void QtClipboard::SetData(DataOffer offer, std::function<void()> lost) {
  // Taken out first because setMimeData can signal a change at once: with lost_ empty,
  // CheckOwnership returns early instead of running the old callback halfway through.
  auto previous = std::exchange(lost_, nullptr);
  auto* data = new OfferMimeData(std::move(offer));
  offered_ = data;
  // Qt takes ownership of the data and deletes it when it is replaced; offered_ then turns null by
  // itself.
  QGuiApplication::clipboard()->setMimeData(data);
  lost_ = std::move(lost);
  // Runs last, so a callback that looks at the clipboard or sets it again finds the new state
  // complete.
  if (previous) previous();
}

void QtClipboard::Empty() {
  auto previous = std::exchange(lost_, nullptr);
  offered_ = nullptr;
  QGuiApplication::clipboard()->clear();
  if (previous) previous();
}

bool QtClipboard::OwnsClipboard() const {
  return offered_ && QGuiApplication::clipboard()->mimeData() == offered_.data();
}

std::unique_ptr<DataObject> QtClipboard::Contents() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // Guards against a deleted object whose address is reused. The lambda also holds `this`, so the
  // reader must not be asked about its origin once the clipboard service is gone.
  QPointer<const QMimeData> current(data);
  return ReadMimeData(data, [this, current] { return current && current.data() == offered_.data(); });
}

void QtClipboard::CheckOwnership() {
  if (!lost_ || OwnsClipboard()) return;
  offered_ = nullptr;
  // Emptied before the call, so a callback that offers new data keeps the callback it installs.
  auto lost = std::exchange(lost_, nullptr);
  lost();
}

}  // namespace mosaro::ui
