// Drag and drop of the movie view (frame_view.h): drops on a view, and the
// drag of an object out of one.

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>

#include "actions/action.h"
#include "actions/action_ids.h"
#include "core/clip_formats.h"
#include "core/exception_reporter.h"
#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/point_list.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/shaper.h"
#include "core/interfaces/time_edit.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "model/clipboard_formats.h"
#include "model/edit_engine.h"
#include "platform/picture/pict_data.h"
#include "platform/ui/device_context.h"
#include "shapers/editor.h"
#include "views/drop_descriptor.h"
#include "views/frame_view.h"
#include "views/main_frame.h"
#include "views/status_bar.h"

namespace mosaro::views {
namespace {

constexpr std::uint16_t kActionDuplicateObject = 16;
constexpr std::uint16_t kActionPaste = 13;
constexpr int kDragPrompt = 58117;
constexpr ActionStatus kFloatFailed = kActionFailed;

// The point of the last drag entry into any view, for the delta readout.
QPoint drag_enter_point;

// Built on first use and shared by each view. An empty member means the built-in behaviour:
// DragFloatingSelection tests wait and loop before calling them and otherwise uses
// WaitForDragStart and ui::DoDragDrop.
DragServices& Services() {
  static DragServices services;
  return services;
}

// The format is registered once, on the first call. Reading a drop and filling an offer both go
// through here, so they agree on the id.
ClipFormat DescriptorFormat() {
  static const ClipFormat format = RegisterClipboardFormat(kObjectDescriptorFormat);
  return format;
}

IntPoint ToInt(QPoint p) { return {p.x(), p.y()}; }

// Null while there is no main frame, so callers test the result before they write to it.
WispStatBar* StatusBar() {
  CMainFrame* main = CMainFrame::Get();
  return main ? main->GetStatusBarMember() : nullptr;
}

// A missing layer or a layer without a frame reader gives an empty pointer, not an error.
// Exceptions from reading the frame pass through to the caller.
ComPtr<IPict> LayerFrame(IAviLayer* layer, double time) {
  ITimeEdit* reader = layer ? layer->GetFrameReader() : nullptr;
  return reader ? ComPtr<IPict>(reader->GetFrameAt(time)) : ComPtr<IPict>();
}

// Builds the action and runs it through the document's host, which must not be null here. The
// action is held just for the duration of the call. A non-null extra selects the creation variant
// that carries it, as the paste of dropped data needs.
ActionStatus Execute(IMovieDocument* document, std::uint16_t code, std::int16_t argument, ISettingsTable* parameters,
                     void* extra = nullptr) {
  ComPtr<IAction> action(extra ? CreateActionEx(code, document, argument, parameters, extra)
                               : CreateAction(code, document, argument, parameters));
  return document->GetHost()->Execute(action.get());
}

// The editors' drags of the active object, run by the view they work in.
class ViewShapeDragger final : public ShapeDragger {
 public:
  bool DragActiveObject(const ShapeDrag& drag) override {
    CFrameView* view = CFrameView::FromSite(drag.view);
    if (!view) return false;
    const QPoint grab(drag.grab_offset.x, drag.grab_offset.y);
    // The drag rectangle arrives with the scroll position included, while WaitForDragStart maps
    // from widget coordinates. With a left edge of 300 and a scroll of 100 the start rectangle
    // begins at 200.
    const QPoint a = QPoint(drag.drag_rect.left, drag.drag_rect.top) - view->GetScrollPosition();
    const QRect start(a, QSize(drag.drag_rect.Width(), drag.drag_rect.Height()));
    // No picture data is passed, so the view crops its own from the current frame. The image
    // rectangle serves both as the crop and as the drag's start point.
    return view->DragFloatingSelection(drag.allowed_effects, drag.default_effect, grab, nullptr, &drag.image_rect,
                                       start);
  }
};

}  // namespace

// Returns the services that were in place, so a caller can put them back later.
DragServices SetDragServices(DragServices services) { return std::exchange(Services(), std::move(services)); }

void InstallViewDragger() {
  // Static because SetShapeDragger receives a bare pointer, which has to stay valid after this
  // function returns.
  static ViewShapeDragger dragger;
  SetShapeDragger(&dragger);
}

// Both outputs may be null. Without a readable descriptor they are set to zero, not left alone, so
// a size or grab offset from an earlier drag cannot leak into this one; the drop is then placed
// with its corner at the pointer.
bool CFrameView::ReadDropObjectInfo(const DataObject& data, QSize* size, QPoint* offset) {
  std::optional<DropObjectInfo> info;
  if (std::optional<ClipBytes> bytes = data.GetData(DescriptorFormat())) info = ParseObjectDescriptor(*bytes);
  if (size) *size = info ? QSize(info->width, info->height) : QSize(0, 0);
  if (offset) *offset = info ? QPoint(info->grab_x, info->grab_y) : QPoint(0, 0);
  return info.has_value();
}

// An empty result is a normal outcome, for instance when the data hold no picture. OnDragOver and
// OnDragLeave test for it and just skip the drawing. The size argument is not used; the picture's
// own width and height are.
ComPtr<IPictData> CFrameView::CreateDropFeedback(const DataObject& data, QSize) {
  ComPtr<IPictData> feedback;
  if (Failed(CreatePictData(feedback.Out())) || !feedback) return {};
  ComPtr<IPictDataInit> init = QueryAs<IPictDataInit>(feedback.get());
  ComPtr<IPict> picture;
  try {
    if (!init || Failed(CreatePictureFromDataObject(data, picture.Out())) || !picture) return {};
  } catch (...) {
    // Damaged picture data: no feedback, the drop still works.
    return {};
  }
  init->Setup(picture.get(), 0, 0, picture->GetWidth(), picture->GetHeight(), 1, 0, 0);
  return feedback;
}

// Recognises the selection tools by the exact kind name of the current shaper, so a tool whose
// name differs in one letter counts as a drawing tool. The answer decides how the drag and the
// drop treat the cached frame.
bool CFrameView::IsSelectionToolCurrent() const {
  IMovieDocument* document = GetMovieDocument();
  IAppHost* host = document ? document->GetHost() : nullptr;
  if (!host) return false;
  ComPtr<IUnknown> shaper(host->GetCurrentShaper());
  ComPtr<IShaperInfo> info = QueryAs<IShaperInfo>(shaper.get());
  if (!info || !info->GetKindName()) return false;
  const std::string_view name = info->GetKindName();
  return name == "Marquee Selection" || name == "Lasso Selection" || name == "Wand Selection" ||
         name == "Separator Selection";
}

// Drops.

int CFrameView::OnDragEnter(const DataObject& data, int key_state, QPoint point) {
  drag_enter_point = point;
  ReadDropObjectInfo(data, &drop_size_, &drop_offset_);
  if (IsPlayingHere()) MovieDocument()->StopPlayback();
  drop_feedback_.Release();
  IEditEngine* engine = GetEngine();
  IMovieDocument* document = GetMovieDocument();
  if (!engine || !document) return ui::kDropNone;
  // Exact comparison works because DragFloatingSelection stores this same time_ value in the
  // document. A completed drop inside the document overwrites it with -1.0.
  if (editor_ && document->GetDragStartTime() == time_) {
    // The drag comes from this document at this time: its own picture data.
    IMovieDocument* movie = document;
    // During a drag DragFloatingSelection parks its picture data in the host interface, and this
    // is where the target view picks it up.
    drop_feedback_ = QueryAs<IPictData>(movie->GetHost() ? movie->GetHost()->GetHostInterface() : nullptr);
  } else {
    drop_feedback_ = CreateDropFeedback(data, drop_size_);
  }
  if (drop_feedback_) {
    ComPtr<IPict> backdrop;
    ComPtr<IPict> mask;
    try {
      if (ITimeEdit* edit = engine->GetTimeEdit()) backdrop = ComPtr<IPict>(edit->GetFrameInto(time_, nullptr));
      IAviLayer* mask_layer = engine->GetMaskLayer();
      // The mask is left out when the mask layer is itself the layer that receives ink.
      if (engine->GetMaskOn() && mask_layer && mask_layer != engine->ChooseInkTargetLayer())
        mask = LayerFrame(mask_layer, time_);
    } catch (...) {
      // A frame that cannot be read: no feedback.
      drop_feedback_.Release();
    }
    if (drop_feedback_) {
      ComPtr<IToolHost> host = QueryAs<IToolHost>(GetSite());
      drop_feedback_->SetBackdrop(host.get(), backdrop.get(), mask.get());
    }
  }
  // A position no real drag reaches, so the OnDragOver call below sees a change and draws the
  // feedback at once, even if the pointer has not moved.
  drop_last_pos_ = QPoint(-32767, -32767);
  return OnDragOver(data, key_state, point);
}

int CFrameView::OnDragOver(const DataObject&, int key_state, QPoint point) {
  // The corner of the dragged object, not the pointer: a pointer at 120, a scroll of 50 and a grab
  // offset of 20 give 150. OnDrop uses the same sum, so the object lands where the feedback showed
  // it.
  const QPoint top_left = point + GetScrollPosition() - drop_offset_;
  MovieDocumentControl* control = Control();
  if (WispStatBar* bar = StatusBar()) {
    const RealPoint image = ClientToImage(ToInt(top_left));
    bar->ShowSecondXYReal(image.x, image.y, 0);
    // The distance moved makes sense just for a drag that began in this document; for other data
    // the readout is blanked.
    if (control && control->IsDragSource()) {
      const QPoint delta = point - drag_enter_point;
      bar->ShowFirstXY(static_cast<std::int16_t>(delta.x()), static_cast<std::int16_t>(delta.y()), 0x10000);
    } else {
      bar->SetFirstValueText("");
    }
  }
  // Only the Control key decides between copy and move. The effect is returned even when there is
  // no feedback to draw.
  const int effect = (key_state & ui::kMkControl) ? ui::kDropCopy : ui::kDropMove;
  // Drag-over calls can repeat without movement; redrawing just on a new corner avoids needless
  // drawing.
  if (top_left != drop_last_pos_ && drop_feedback_) {
    drop_last_pos_ = top_left;
    const IntPoint image = ClientToImage(ToInt(top_left)).FloorToPoint();
    drop_feedback_->SetPlacement(0, drop_size_.width(), drop_size_.height(), image, 0);
    ui::DeviceContext* dc = GetDrawingDC();
    drop_feedback_->DrawFeedback(*dc);
    ReleaseDrawingDC();
  }
  return effect;
}

// Also run by OnDrop. The feedback is erased while its backdrop is still set, and the backdrop is
// cleared before the release because picture data from the host interface live on in the drag that
// owns them.
void CFrameView::OnDragLeave() {
  if (!drop_feedback_) return;
  ui::DeviceContext* dc = GetDrawingDC();
  drop_feedback_->EraseFeedback(*dc);
  ReleaseDrawingDC();
  drop_feedback_->SetBackdrop(nullptr, nullptr, nullptr);
  drop_feedback_.Release();
}

// Has two routes. Data from elsewhere are pasted at the drop point; a drag from this document
// moves or duplicates the active object, or floats the selection by the distance dragged. The
// feedback goes first, before an action changes the frame beneath it.
bool CFrameView::OnDrop(const DataObject& data, int effect, QPoint point) {
  const QPoint canvas = point + GetScrollPosition();
  OnDragLeave();
  // Read again so that the placement rests on the data actually dropped.
  ReadDropObjectInfo(data, &drop_size_, &drop_offset_);
  const RealPoint p = ClientToImage(ToInt(canvas - drop_offset_));
  IMovieDocument* document = GetMovieDocument();
  IEditEngine* engine = GetEngine();
  MovieDocumentControl* control = Control();
  if (!document || !engine) return false;

  if (!control || !control->IsDragSource()) {
    // Data from elsewhere paste where they drop.
    ComPtr<ISettingsTable> parameters(CreateSettingsTable());
    parameters->SetValueAndRelease("pasteX", CreateDoubleValue(p.x), nullptr);
    parameters->SetValueAndRelease("pasteY", CreateDoubleValue(p.y), nullptr);
    const ActionStatus status =
        Execute(document, kActionPaste, 0, parameters.get(), const_cast<DataObject*>(&data));
    return status == kActionDone || status == kActionDoneNoLimitCheck;
  }

  ComPtr<IExtent> old;
  if (IShaper* shaper = engine->GetActiveShaper()) {
    if (IObjectInstance* object = engine->GetActiveObject()) old = ComPtr<IExtent>(shaper->GetExtent(object, time_));
  }
  // Without an extent the drag-start point stands for the old place.
  const RealPoint start = control->GetDragStartPoint();
  // Stays in image coordinates like p, so the difference below is a plain image distance. The
  // start point is (-1, -1) if the drag was begun without a source rectangle.
  const RealPoint old_corner = old ? RealPoint{static_cast<double>(old->GetRect().left),
                                               static_cast<double>(old->GetRect().top)}
                                   : start;
  const RealPoint delta{p.x - old_corner.x, p.y - old_corner.y};
  ITimeEdit* edit = engine->GetTimeEdit();
  if (IsSelectionToolCurrent() && edit) edit->DropCachedFrame(time_, time_);
  // A drag within the document has to end at the time it began; a view standing at another time
  // refuses it.
  if (!NearlyEqual(control->GetDragStartTime(), time_, kRealTolerance)) return false;
  // A drop within the same pixel is no move: corners at 40.7 and 40.0 both floor to 40, so no
  // action is executed.
  if (p.FloorToPoint() == old_corner.FloorToPoint()) return false;
  // Tells DragFloatingSelection, which is still waiting for its drag loop to return, that the
  // document handled its own drop. Without this mark a move result would make it delete the object
  // just moved.
  control->SetDragStartTime(-1.0);

  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  if (old) {
    // The path position need not be the corner of the extent, so it is shifted by the distance
    // instead of set to the drop point. With the corner at 100, the path at 130 and a drop at 110,
    // the new path position is 140.
    const RealPoint at = GetPositionOnPath(engine->GetActiveObject(), time_);
    ComPtr<IPointList> path(CreatePointList());
    path->Append({at.x + delta.x, at.y + delta.y}, 0.0, 0.0);
    parameters->SetValueAndRelease("path", CreatePointListValue(path.get()), nullptr);
    // A move changes the path of the active object; without the move bit the object is duplicated
    // at the new position instead.
    const std::uint16_t code = (effect & ui::kDropMove) ? kActionChangeSettings : kActionDuplicateObject;
    Execute(document, code, engine->GetActiveObjectNumber(), parameters.get());
    drop_done_ = true;
    return true;
  }
  parameters->SetValueAndRelease("floatOffsetByX", CreateDoubleValue(delta.x), nullptr);
  parameters->SetValueAndRelease("floatOffsetByY", CreateDoubleValue(delta.y), nullptr);
  // Set for a copy only; a move leaves the parameter out.
  if (effect & ui::kDropCopy) parameters->SetValueAndRelease("floatLeaveAsFixed", CreateShortValue(1), nullptr);
  ActionStatus status = kFloatFailed;
  // An exception is reported here and turned into a failed status, so it does not travel up
  // through the drag loop that called this drop.
  try {
    status = Execute(document, kActionFloat, 0, parameters.get());
  } catch (...) {
    ReportException(std::current_exception());
    status = kFloatFailed;
  }
  drop_done_ = true;
  return status != kFloatFailed;
}

// The drag out of the view.

bool CFrameView::WaitForDragStart(const QRect& start_rect) {
  // The pointer must leave the rectangle with the left button down; a
  // release, a right press or Escape cancel.
  class Watch final : public QObject {
   public:
    Watch(QRect rect, QEventLoop& loop) : rect_(rect), loop_(loop) {}
    bool started = false;

   protected:
    bool eventFilter(QObject*, QEvent* event) override {
      switch (event->type()) {
        case QEvent::MouseButtonRelease:
          if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) loop_.exit();
          // Returning true keeps the event from its receiver, so no view or tool reacts to mouse
          // and key events while the wait decides. Other event types, painting among them, pass
          // through.
          return true;
        case QEvent::MouseButtonPress:
          if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) loop_.exit();
          return true;
        case QEvent::MouseMove:
          // Compared in global coordinates because an application-wide filter sees events of
          // different widgets, each with its own local origin.
          if (!rect_.contains(static_cast<QMouseEvent*>(event)->globalPosition().toPoint())) {
            started = true;
            loop_.exit();
          }
          return true;
        case QEvent::KeyPress:
          if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) loop_.exit();
          return true;
        default:
          return false;
      }
    }

   private:
    QRect rect_;
    QEventLoop& loop_;
  };
  QEventLoop loop;
  Watch watch(QRect(mapToGlobal(start_rect.topLeft()), start_rect.size()), loop);
  // The grab brings moves outside the view to this widget; without it the pointer could leave
  // unnoticed. The grab and the filter are both undone before watch goes out of scope, so the
  // application is not left with a filter to a dead object.
  grabMouse();
  qApp->installEventFilter(&watch);
  loop.exec();
  qApp->removeEventFilter(&watch);
  releaseMouse();
  return watch.started;
}

// Prepares the offer and the feedback picture, waits for the pointer to leave drag_rect, runs the
// drag loop and then cleans up. OnDrop may run inside that loop on this same view; the two
// communicate through drop_done_, the document's drag state and the host interface. The object's
// rectangle comes from data, then source_rect, then the active object's extent, whichever is
// present first.
bool CFrameView::DragFloatingSelection(int allowed, int preferred, QPoint grab_offset, IPictData* data,
                                       const IntRect* source_rect, const QRect& drag_rect) {
  IMovieDocument* document = GetMovieDocument();
  IEditEngine* engine = GetEngine();
  MovieDocumentControl* control = Control();
  IAppHost* host = document ? document->GetHost() : nullptr;
  if (!document || !engine || !control || !host) return false;
  if (WispStatBar* bar = StatusBar()) bar->SetStatusPrompt(kDragPrompt, true);
  const bool selecting = IsSelectionToolCurrent();
  // Mode 0 covers the current time alone; other modes take the whole segment when the selection's
  // extent is looked up.
  double t0 = engine->GetCurrentTime(), t1 = t0;
  if (engine->GetTimeMode() != 0) {
    t0 = engine->GetSegmentStart();
    t1 = engine->GetSegmentEnd();
  }

  // The data: the object or selection as the clipboard carries it.
  IObjectInstance* object = engine->GetActiveObject();
  IntRect object_rect;
  // Share takes a reference of its own, since the caller keeps data. With null data the pointer
  // stays empty and the picture is made further down.
  ComPtr<IPictData> picture_data = ComPtr<IPictData>::Share(data);
  if (picture_data) {
    picture_data->GetRect(&object_rect);
  } else if (source_rect) {
    object_rect = *source_rect;
  } else if (IShaper* shaper = engine->GetActiveShaper(); shaper && object) {
    if (ComPtr<IExtent> extent{shaper->GetExtent(object, time_)}) object_rect = extent->GetRect();
  }
  DataOffer offer;
  SelectionCopy copy;
  copy.engine = dynamic_cast<CEditEngine*>(engine);
  copy.object = object;
  // Without an active object the drag carries the selection, which also counts as floating.
  copy.selection = object == nullptr;
  copy.floating = object == nullptr || engine->GetFloatingLayer() != nullptr;
  if (IKeyTrack* extents = engine->GetSelectionExtents()) {
    if (ComPtr<IExtent> extent{extents->GetExtentInRange(t0, t1)}) copy.extent = extent->GetRect();
  }
  copy.grab_x = static_cast<std::int16_t>(grab_offset.x());
  copy.grab_y = static_cast<std::int16_t>(grab_offset.y());
  if (copy.engine) FillSelectionData(copy, offer);
  // FillSelectionData may already have supplied a descriptor, and that one is kept. The fallback
  // makes sure a target can still learn the size and grab offset.
  if (!offer.Entries().contains(DescriptorFormat())) {
    offer.Set(DescriptorFormat(), MakeObjectDescriptor(object_rect.Width(), object_rect.Height(),
                                                       static_cast<std::int16_t>(grab_offset.x()),
                                                       static_cast<std::int16_t>(grab_offset.y())));
  }

  // The time, the source flag and the start point must stand before the loop starts, because
  // OnDragEnter, OnDragOver and OnDrop read them from inside it.
  control->SetDragStartTime(time_);
  control->SetDragSource(true);
  control->SetDragStartPoint(source_rect ? RealPoint{static_cast<double>(source_rect->left),
                                                     static_cast<double>(source_rect->top)}
                                         : RealPoint{-1.0, -1.0});
  // Holds a reference to what the host had before, so that it survives while the drag's picture
  // data take its place.
  ComPtr<IUnknown> saved = ComPtr<IUnknown>::Share(host->GetHostInterface());
  ITimeEdit* edit = engine->GetTimeEdit();
  // Used when something throws: it undoes the shared state before the exception goes on. Otherwise
  // the document would keep calling itself a drag source and treat the next foreign drop as its
  // own.
  const auto restore = [&] {
    host->SetHostInterface(saved.get());
    if (!selecting && edit) edit->DropCachedFrame(time_, time_);
    control->SetDragSource(false);
  };

  int result = ui::kDropNone;
  try {
    if (!picture_data) {
      ThrowIfFailed(CreatePictData(picture_data.Out()));
      ComPtr<IPictDataInit> init = QueryAs<IPictDataInit>(picture_data.get());
      if (!init) ThrowIfFailed(E_NOINTERFACE);
      // The picture is the object as it shows now.
      ComPtr<IPict> shown, picture;
      // Has to happen before the cached frame is replaced below; after that the frame would no
      // longer show the object being dragged.
      if (edit) shown = ComPtr<IPict>(edit->GetFrameInto(time_, nullptr));
      if (shown && !object_rect.IsEmpty())
        shown->Crop(object_rect.left, object_rect.top, object_rect.Width(), object_rect.Height(), picture.Out());
      ThrowIfFailed(init->Setup(picture.get(), 0, 0, object_rect.Width(), object_rect.Height(), 1, 0, 0));
    }
    if (!selecting && (preferred & ui::kDropMove) && edit) {
      // The view's frame shows as the layer holds it, without the object.
      ComPtr<IPict> target = LayerFrame(engine->ChooseInkTargetLayer(), time_);
      edit->SetCachedFrame(target.get(), time_);
    }
    // Cleared just before the nested loop, in which OnDrop can set it to true.
    drop_done_ = false;
    const auto wait = Services().wait ? Services().wait
                                      : [](CFrameView& view, const QRect& r) { return view.WaitForDragStart(r); };
    // If the wait is cancelled, result stays kDropNone and the code falls through to the same
    // clean-up as an abandoned drag.
    if (wait(*this, drag_rect)) {
      ComPtr<IToolHost> tool_host = QueryAs<IToolHost>(GetSite());
      ComPtr<IPict> backdrop;
      if (edit) backdrop = ComPtr<IPict>(edit->GetFrameInto(time_, nullptr));
      picture_data->SetBackdrop(tool_host.get(), backdrop.get(), nullptr);
      picture_data->SetSourceRect(object_rect.left, object_rect.top, object_rect.Width(), object_rect.Height());
      ui::DeviceContext* dc = GetDrawingDC();
      picture_data->EraseFeedback(*dc);
      ReleaseDrawingDC();
      picture_data->SetBackdrop(nullptr, nullptr, nullptr);
      // Lets OnDragEnter find this picture when the pointer enters a view of the same document.
      host->SetHostInterface(picture_data.get());
      result = Services().loop ? Services().loop(*this, std::move(offer), allowed)
                               : ui::DoDragDrop(this, std::move(offer), allowed);
    }
    host->SetHostInterface(saved.get());
  } catch (...) {
    restore();
    throw;
  }
  control->SetDragSource(false);
  if (result == ui::kDropMove) {
    drop_done_ = true;
    // Moved into another document: the object leaves this one.
    if (control->GetDragStartTime() != -1.0) {
      ComPtr<ISettingsTable> parameters(CreateSettingsTable());
      Execute(document, kActionDeleteObject, 0, parameters.get());
    }
  }
  // Takes away the substitute frame set for the drag and makes the view read this time afresh.
  // After a completed drag with a selection tool the cache is left as it is.
  if ((!selecting || result == ui::kDropNone) && edit) {
    edit->SetCachedFrame(nullptr, time_);
    edit->DropCachedFrame(time_, time_);
  }
  return drop_done_;
}

}  // namespace mosaro::views
