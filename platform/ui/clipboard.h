#pragma once
// The clipboard service over Qt's clipboard, and the MIME form that both the
// clipboard and drag and drop use.
//
// Formats travel as MIME types: a registered format by its name as a private
// type, application/x-mosaro;format="<name>"; text as text/plain (UTF-8). A
// DIB travels as image/bmp (a BMP file: the 14-byte file header, then the
// packed DIB) and as image/png, both rendered from the DIB only when a reader
// asks for them. Reading a DIB takes image/bmp when offered, otherwise any
// image Qt can read (image/png first), converted to a 24-bit DIB. Foreign
// data that does not parse reads as absent. A picture whose header (read by
// content, whatever its type claims: platform/dib/picture_size.h) claims more
// than the program pastes is refused before it is decoded (reading it as a
// DIB raises CArchiveException, as damaged data does); one that claims more
// than width x height x 4 bytes of the image engine's cache budget (256 MB
// without one) raises CMemoryException, which the command reports with the
// memory message.

#include <QMimeData>
#include <QPointer>
#include <functional>
#include <memory>

#include "core/interfaces/clipboard.h"

namespace mosaro::ui {

// The MIME type of a format other than kCfDib; empty for a format that has
// no MIME form (unknown numbers, standard formats other than text).
QString MimeTypeOf(ClipFormat format);

// QMimeData over an offer: each MIME type is rendered once, when asked.
class OfferMimeData : public QMimeData {
 public:
  explicit OfferMimeData(DataOffer offer) : offer_(std::move(offer)) {}
  QStringList formats() const override;
  bool hasFormat(const QString& mime) const override { return formats().contains(mime); }
  const DataOffer& Offer() const { return offer_; }

 protected:
  QVariant retrieveData(const QString& mime, QMetaType type) const override;

 private:
  ClipBytes Render(ClipFormat format) const;

  DataOffer offer_;
  mutable std::map<ClipFormat, ClipBytes> rendered_;
};

// A reader over Qt's MIME data (the clipboard's or a drop's); `own` tells
// whether the data still belong to this process.
std::unique_ptr<DataObject> ReadMimeData(const QMimeData* data, std::function<bool()> own);

class QtClipboard final : public ClipboardService {
 public:
  QtClipboard();
  ~QtClipboard() override;
  void SetData(DataOffer offer, std::function<void()> lost = {}) override;
  void Empty() override;
  bool OwnsClipboard() const override;
  std::unique_ptr<DataObject> Contents() const override;

 private:
  void CheckOwnership();

  QPointer<OfferMimeData> offered_;
  std::function<void()> lost_;
  QMetaObject::Connection changed_;
};

}  // namespace mosaro::ui
