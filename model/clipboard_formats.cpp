/*
 * Passes layers and pictures through clipboard data using three process-wide stores: a token
 * table, a picture importer and a selection data source. A layer goes out as a short text key and
 * comes back by looking that key up in the table, which holds the layer until it is cleared.
 * Picture import and selection export each run through a replaceable function, with a built-in one
 * used when none is installed.
 */
#include "model/clipboard_formats.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <unistd.h>

#include "core/clip_formats.h"
#include "core/exceptions.h"
#include "model/edit_engine.h"
#include "model/selection_data_source.h"
#include "platform/dib/picture_size.h"
#include "platform/dib/dib.h"
#include "platform/picture/dib_read_filter.h"
#include "platform/picture/picture.h"

namespace mosaro {
namespace {

std::map<std::string, ComPtr<IAviLayer>>& Tokens() {
  static std::map<std::string, ComPtr<IAviLayer>> tokens;
  return tokens;
}

// The caller receives a picture only once every step has succeeded; on any other path *out stays
// null.
HRESULT ReadDibPicture(const DataObject& data, IPict** out) {
  *out = nullptr;
  std::optional<ClipBytes> bytes = data.GetData(kCfDib);
  if (!bytes) return E_FAIL;
  CheckPastedDib(*bytes);
  auto dib = std::make_shared<const Dib>(ParsePackedDib(*bytes));
  VXFilterPtr filter;
  HRESULT status = CreateDibReadFilter(dib, 32, 0, 0, dib->Width(), dib->Height(), &filter);
  if (Failed(status)) return status;
  ComPtr<IPict> picture;
  status = CreatePicture(kPictKindColor, dib->Width(), dib->Height(), picture.Out());
  if (Succeeded(status)) status = picture->RenderFilter(std::move(filter), 0, 0, 0);
  if (Succeeded(status)) *out = picture.Detach();
  return status;
}

void BuiltInSelectionData(const SelectionCopy& copy, DataOffer& offer) {
  std::shared_ptr<CSelectionDataSource> source = CSelectionDataSource::Create();
  source->SetSource(copy.object, copy.engine);
  source->SetFloatingSelection(copy.grab_x, copy.grab_y, copy.floating, copy.selection, copy.extent, offer);
}

SelectionDataSource& DataSource() {
  static SelectionDataSource source;
  return source;
}

PictureImporter& Importer() {
  static PictureImporter importer = ReadDibPicture;
  return importer;
}

}  // namespace

ClipFormat ShapeClipFormat() { return RegisterClipboardFormat("Wisplet Shape"); }

ClipFormat LayerClipFormat() { return RegisterClipboardFormat("Wisplet AVI Layer"); }

ClipBytes IssueLayerToken(IAviLayer* layer) {
  static unsigned long counter = 0;
  // In process 812 the first two tokens end in "812 1" and "812 2". Revoking does not reset the
  // counter, so a stale token cannot match a layer issued later.
  const std::string token = "mosaro layer " + std::to_string(::getpid()) + " " + std::to_string(++counter);
  Tokens()[token] = ComPtr<IAviLayer>::Share(layer);
  return ClipBytes(token.begin(), token.end());
}

void RevokeLayerTokens() { Tokens().clear(); }

ComPtr<IAviLayer> ResolveLayerToken(const DataObject& data) {
  const ClipFormat format = LayerClipFormat();
  // The table means something only in the process that filled it, so data from elsewhere are
  // turned away before their bytes are read.
  if (!data.HasFormat(format) || !data.IsFromThisProcess()) return {};
  std::optional<ClipBytes> bytes = data.GetData(format);
  if (!bytes) return {};
  auto found = Tokens().find(std::string(bytes->begin(), bytes->end()));
  if (found == Tokens().end()) return {};
  // The table keeps its own reference, so one token can be resolved repeatedly until it is
  // revoked.
  return found->second.Clone();
}

bool OffersPicture(const DataObject& data) { return data.HasFormat(kCfDib); }

HRESULT CreatePictureFromDataObject(const DataObject& data, IPict** picture) { return Importer()(data, picture); }

PictureImporter SetPictureImporter(PictureImporter importer) {
  PictureImporter previous = std::move(Importer());
  // The slot is refilled at once after the move and is never left empty, which lets
  // CreatePictureFromDataObject call it without a test.
  Importer() = importer ? std::move(importer) : PictureImporter(ReadDibPicture);
  return previous;
}

void FillSelectionData(const SelectionCopy& copy, DataOffer& offer) {
  // Unlike the importer, an empty slot is a valid state here and selects the built-in source.
  if (DataSource()) {
    DataSource()(copy, offer);
  } else {
    BuiltInSelectionData(copy, offer);
  }
}

SelectionDataSource SetSelectionDataSource(SelectionDataSource source) {
  return std::exchange(DataSource(), std::move(source));
}

}  // namespace mosaro
