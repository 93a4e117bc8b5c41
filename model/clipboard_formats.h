#pragma once
// The program's own clipboard formats as the engine reads them, the tokens
// that stand for a layer on the clipboard, and the import of pictures from
// clipboard or drop data.
//
// "Wisplet AVI Layer" never carries a pointer: it carries a token that this
// process hands out for a layer and resolves only while the data are its own
// (the clipboard it still owns, or a drag it is the source of). Tokens live
// until revoked, which the copying side does when it loses the clipboard.

#include <functional>

#include "core/com_ptr.h"
#include "core/int_rect.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/clipboard.h"
#include "core/interfaces/pict.h"

namespace mosaro {

class CEditEngine;
class IObjectInstance;

// "Wisplet Shape": an object's parameter table in the settings archive form.
ClipFormat ShapeClipFormat();
// "Wisplet AVI Layer": a layer token.
ClipFormat LayerClipFormat();

// The token bytes for the layer, which is kept (one reference) until the
// tokens are revoked.
ClipBytes IssueLayerToken(IAviLayer* layer);
// Forgets every token and releases the layers.
void RevokeLayerTokens();
// The layer the data's "Wisplet AVI Layer" stands for, or null when the data
// carry none, are not this process's, or name no live token.
ComPtr<IAviLayer> ResolveLayerToken(const DataObject& data);

// Whether the data offer a picture the importer reads (a DIB).
bool OffersPicture(const DataObject& data);
// Makes a colour picture of the data's picture in *picture. Until another
// importer is installed, a packed DIB is read (damaged bits raise
// CArchiveException and make nothing).
using PictureImporter = std::function<HRESULT(const DataObject& data, IPict** picture)>;
HRESULT CreatePictureFromDataObject(const DataObject& data, IPict** picture);
// Installs an importer (empty: the DIB reader again); returns the previous.
PictureImporter SetPictureImporter(PictureImporter importer);

// A copy of the active object or of the selection keyed in the edit range:
// what the selection data source describes on the clipboard.
struct SelectionCopy {
  CEditEngine* engine = nullptr;
  // The active object, or null when only a selection is copied.
  IObjectInstance* object = nullptr;
  // A floating layer or a keyed selection comes along as "Wisplet AVI Layer".
  bool floating = false;
  bool selection = false;
  // The selection's extent over the edit range.
  IntRect extent;
  // The point grabbed in the extent ("Object Descriptor"): a drag's offset.
  std::int16_t grab_x = 0;
  std::int16_t grab_y = 0;
};
using SelectionDataSource = std::function<void(const SelectionCopy& copy, DataOffer& offer)>;
// Fills the offer through the data source installed, else with the built-in
// one, CSelectionDataSource (model/selection_data_source.h): "Wisplet Shape",
// "Object Descriptor", the picture and, when floating, "Wisplet AVI Layer"
// (a token of the floating layer or of a stream of the selection), the last
// two rendered when asked.
void FillSelectionData(const SelectionCopy& copy, DataOffer& offer);
// Installs a data source (empty: the built-in one again); returns the previous.
SelectionDataSource SetSelectionDataSource(SelectionDataSource source);

}  // namespace mosaro
