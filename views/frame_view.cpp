#include "views/frame_view.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "actions/action.h"
#include "actions/setting_commands.h"
#include "core/exception_reporter.h"
#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/shaper.h"
#include "core/interfaces/time_edit.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/tablet/tablet_context.h"
#include "platform/ui/device_context.h"
#include "platform/ui/move_pump.h"
#include "platform/ui/window_timers.h"
#include "views/main_frame.h"
#include "views/system_metrics.h"

namespace mosaro::views {
namespace {

// Shared by every view: set while the views' time updates are suspended,
// and while a resume passes on to the other views of the document.
bool time_updates_suspended = false;
bool resume_guard = false;
bool editor_rebuild_locked = false;

// The point ring: one for the program, serving the view that holds the
// capture. Empty when read = write; writing advances first, so it holds
// 1,023 entries at most.
struct PointRing {
  std::uint32_t entries[CFrameView::kRingSize] = {};
  std::uint16_t write = 0;
  std::uint16_t read = 0;
  bool enabled = false;
  bool collecting = false;

  bool Empty() const { return read == write; }
  void Clear() { read = write = 0; }
  static std::uint32_t Pack(QPoint p) {
    return static_cast<std::uint16_t>(p.x()) | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(p.y())) << 16);
  }
  static QPoint Unpack(std::uint32_t v) {
    return {static_cast<std::int16_t>(v & 0xFFFF), static_cast<std::int16_t>(v >> 16)};
  }
  // A move equal to the newest entry is skipped; a full ring drops it.
  void Put(QPoint p) {
    const std::uint32_t v = Pack(p);
    if (!Empty() && entries[write] == v) return;
    const auto next = static_cast<std::uint16_t>((write + 1) % CFrameView::kRingSize);
    if (next == read) return;
    write = next;
    entries[write] = v;
  }
  QPoint Take() {
    read = static_cast<std::uint16_t>((read + 1) % CFrameView::kRingSize);
    return Unpack(entries[read]);
  }
};

PointRing& Ring() {
  static PointRing ring;
  return ring;
}

constexpr int kBorder = 2;
constexpr std::int16_t kMaxZoom = 5;
constexpr std::int16_t kMinZoomOut = -2;

// The zoom commands: Full Size (1x) 0, 2x 1, 4x 2, 8x 3, 16x 4, 32x 5,
// 1/2 -1, 1/4 -2, and a level -3 with no menu item.
constexpr std::pair<CommandId, std::int16_t> kZoomLevels[] = {
    {30030, 0}, {30031, 1}, {30033, 2}, {30037, 3}, {30038, 4}, {30039, 5}, {30040, -1}, {30042, -2}, {30046, -3},
};

double Power(std::int16_t z) { return std::pow(2.0, static_cast<double>(z < 0 ? -z : z)); }

IntPoint ToInt(QPoint p) { return {p.x(), p.y()}; }
QPoint ToQt(IntPoint p) { return {p.x, p.y}; }

std::uint16_t KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  std::uint16_t keys = 0;
  if (buttons & Qt::LeftButton) keys |= kKeyLeftButton;
  if (buttons & Qt::RightButton) keys |= kKeyRightButton;
  if (buttons & Qt::MiddleButton) keys |= kKeyMiddleButton;
  if (modifiers & Qt::ShiftModifier) keys |= kKeyShift;
  if (modifiers & Qt::ControlModifier) keys |= kKeyControl;
  return keys;
}

ui::MdiChild* FrameOf(QWidget* view) {
  for (QWidget* w = view->parentWidget(); w; w = w->parentWidget()) {
    if (auto* frame = dynamic_cast<ui::MdiChild*>(w)) return frame;
  }
  return nullptr;
}

}  // namespace

int AutoScrollStep(int d) { return d > 0 ? (d + 2) / 3 : (d - 2) / 3; }

bool FitWindowRect(const QRect& client, const QRect& in, QRect& out) {
  out = in;
  bool cut_width = false, cut_height = false;
  if (in.right() > client.right() && client.right() - in.left() > 3 * kCxVScroll) {
    out.setRight(client.right());
    cut_width = true;
  }
  if (in.bottom() > client.bottom() && client.bottom() - in.top() > 3 * kCyHScroll) {
    out.setBottom(client.bottom());
    cut_height = true;
  }
  if (cut_height && !cut_width) out.setRight(std::min(out.right() + kCxVScroll, client.right()));
  if (cut_width && !cut_height) out.setBottom(std::min(out.bottom() + kCyHScroll, client.bottom()));
  return cut_width || cut_height;
}

// The view's component part. Its count only counts: the view lives as long
// as its window.
class CFrameView::Site final : public IMovieViewSite, public IToolHost {
 public:
  explicit Site(CFrameView& view) : view_(view) {}

  HRESULT QueryInterface(const Guid& iid, void** out) override {
    if (iid == IUnknown::kIid || iid == IMovieViewSite::kIid) {
      *out = static_cast<IMovieViewSite*>(this);
    } else if (iid == IToolHost::kIid) {
      *out = static_cast<IToolHost*>(this);
    } else {
      *out = nullptr;
      return E_NOTIMPL;
    }
    AddRef();
    return S_OK;
  }
  RefCount AddRef() override { return ++count_; }
  RefCount Release() override { return count_ > 0 ? --count_ : 0; }

  IMovieDocument* GetDocumentInterface() override { return view_.GetMovieDocument(); }
  double GetCurrentTime() override { return view_.time_; }
  void SetCurrentTime(double time) override { view_.SetTime(time); }
  void SuspendTimeUpdates() override { view_.SuspendTimeUpdates(); }
  void ResumeTimeUpdates() override { view_.ResumeTimeUpdates(); }
  void RedrawFrames(IKeyTrack* track, double first, double last) override {
    view_.InvalidateTimeRange(track, first, last);
  }
  IntRect GetClientRect() override {
    const QRect r = view_.ClientImageRect();
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  }
  ui::DeviceContext* GetDrawingDC() override { return view_.GetDrawingDC(); }
  void ReleaseDrawingDC() override { view_.ReleaseDrawingDC(); }
  QWidget* GetWindowHandle() override { return &view_; }
  void SetCapture(bool on, bool collect) override { view_.SetCapture(on, collect); }
  void CollectPendingMoves() override { view_.CollectPendingMoves(); }
  void StartEditorTimer(std::int32_t ms) override { view_.StartEditorTimer(ms); }
  void StopEditorTimer() override { view_.StopEditorTimer(); }
  IntPoint ClientToCanvas(IntPoint p) override { return ToInt(ToQt(p) + view_.GetScrollPosition()); }
  IntPoint CanvasToClient(IntPoint p) override { return ToInt(ToQt(p) - view_.GetScrollPosition()); }
  RealPoint ClientToImage(IntPoint p) override { return view_.ClientToImage(p); }
  RealPoint ClientToImageSnapped(IntPoint p) override { return view_.ClientToImageSnapped(p); }
  IntPoint ImageToCanvas(double x, double y) override { return view_.ImageToCanvas(x, y); }
  IntRect ImagePixelRect(double x, double y) override { return view_.ImagePixelRect(x, y); }
  IntPoint ImageToCanvasCenter(double x, double y) override { return view_.ImageToCanvasCenter(x, y); }
  void InvalidateExtent(IExtent* extent) override { view_.InvalidateExtent(extent); }
  void InvalidateCanvasRect(const IntRect& r) override { view_.InvalidateCanvasRect(r); }
  std::int16_t GetZoom() override { return view_.zoom_; }
  IEditor* GetEditor() override { return view_.editor_.get(); }
  bool IsGridShown() override { return view_.show_grid_; }
  bool IsSnapToGrid() override { return view_.snap_to_grid_; }
  void ShowGrid(bool show) override {
    if (show == view_.show_grid_) return;
    view_.show_grid_ = show;
    view_.Invalidate(QRect(), false);
  }
  void SetSnapToGrid(bool snap) override { view_.snap_to_grid_ = snap; }
  std::int16_t GetGridX() override { return view_.grid_x_; }
  std::int16_t GetGridY() override { return view_.grid_y_; }
  std::int16_t GetGridWidth() override { return view_.grid_width_; }
  std::int16_t GetGridHeight() override { return view_.grid_height_; }
  void SetGridX(std::int16_t x) override { SetGrid(view_.grid_x_, x, 0, 99); }
  void SetGridY(std::int16_t y) override { SetGrid(view_.grid_y_, y, 0, 99); }
  void SetGridWidth(std::int16_t w) override { SetGrid(view_.grid_width_, w, 1, 100); }
  void SetGridHeight(std::int16_t h) override { SetGrid(view_.grid_height_, h, 1, 100); }

  // IToolHost
  void DrawPictureAsDisplayed(ui::DeviceContext& dc, IPict* picture, std::int32_t x, std::int32_t y,
                              std::int32_t width, std::int32_t height, std::int32_t px, std::int32_t py) override {
    view_.DrawPictureAsDisplayed(dc, picture, {x, y, x + width, y + height}, px, py);
  }
  IntPoint ImageToView(IntPoint p) override { return view_.ImageToCanvas(p.x, p.y); }
  IntPoint ViewToImage(IntPoint p) override {
    const RealPoint r = view_.ClientToImage(p);
    return {static_cast<std::int32_t>(std::floor(r.x + kRealTolerance)),
            static_cast<std::int32_t>(std::floor(r.y + kRealTolerance))};
  }

  CFrameView& View() { return view_; }

 private:
  // Grid values are held to the Define Grid dialog's ranges.
  void SetGrid(std::int16_t& member, std::int16_t value, std::int16_t lowest, std::int16_t highest) {
    member = std::clamp(value, lowest, highest);
    if (view_.show_grid_) view_.Invalidate(QRect(), false);
  }

  CFrameView& view_;
  RefCount count_ = 0;
};

CFrameView::CFrameView(ui::Document* document, QWidget* parent)
    : CWispScrollView(document, parent), site_(std::make_unique<Site>(*this)), timers_(&ui::WindowControlTimers()) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  AddTimeCommands();
  AddZoomCommands();
  AddPrintCommands();
  AddViewCommands();
  ui::RegisterDropTarget(this, this);
  playback_timer_.setInterval(10);
  connect(&playback_timer_, &QTimer::timeout, this, [this] { OnPlaybackTick(); });
  if (FrameViewApp* app = App()) {
    const auto value = [app](const char* key, int fallback, int lowest, int highest) {
      return static_cast<std::int16_t>(std::clamp(app->GetDialogVariable(key, fallback), lowest, highest));
    };
    grid_width_ = value("GridWidth", 8, 1, 100);
    grid_height_ = value("GridHeight", 8, 1, 100);
    grid_x_ = value("GridX", 0, 0, 99);
    grid_y_ = value("GridY", 0, 0, 99);
    onion_before_frames_ = value("OnionSkinBeforeFrames", 2, 1, 4);
    show_onion_ = value("OnionSkinDisplayed", 0, 0, 1) != 0;
    onion_settings_ = {value("OnionSkinSpecific", 0, 0, 1),        value("OnionSkinBeforeEnabled", 1, 0, 1),
                       value("OnionSkinAfterEnabled", 1, 0, 1),    app->GetDialogVariable("OnionSkinBeforeFrame", 0),
                       app->GetDialogVariable("OnionSkinAfterFrame", 0), value("OnionSkinPreviousFrame", 0, 0, 1),
                       value("OnionSkinNextFrame", 0, 0, 1),       onion_before_frames_};
  }
  onion_first_time_ = onion_last_time_ = time_;
}

CFrameView::~CFrameView() {
  draw_dc_.reset();
  draw_dc_count_ = 0;
  if (captured_) SetCapture(false, false);
  StopEditorTimer();
  if (editor_) {
    ComPtr<IEditor> editor = std::move(editor_);
    try {
      editor->EndEdit(1);
    } catch (...) {
    }
  }
  if (FrameViewApp* app = App()) {
    if (app->GetActiveMovieView() == site_.get()) app->SetActiveMovieView(nullptr);
  }
}

CFrameView* CFrameView::FromSite(IMovieViewSite* site) {
  auto* own = dynamic_cast<Site*>(site);
  return own ? &own->View() : nullptr;
}

IMovieViewSite* CFrameView::GetSite() { return site_.get(); }

FrameViewDocument* CFrameView::MovieDocument() const { return dynamic_cast<FrameViewDocument*>(GetDocument()); }

FrameViewApp* CFrameView::App() const {
  FrameViewDocument* document = MovieDocument();
  return document ? &document->GetViewApp() : nullptr;
}

IMovieDocument* CFrameView::GetMovieDocument() const {
  FrameViewDocument* document = MovieDocument();
  return document ? document->GetMovieInterface() : nullptr;
}

IEditEngine* CFrameView::GetEngine() const {
  IMovieDocument* document = GetMovieDocument();
  return document ? document->GetEditEngine() : nullptr;
}

std::int32_t CFrameView::TimeToFrame(double time) const {
  IEditEngine* engine = GetEngine();
  return engine ? engine->TimeToFrame(time) : 0;
}

double CFrameView::MovieLength() const {
  IEditEngine* engine = GetEngine();
  return engine ? engine->GetMovieLength() : 0.0;
}

bool CFrameView::MovieLongerThanOneFrame() const {
  IEditEngine* engine = GetEngine();
  return engine && !NearlyEqual(engine->GetMovieLength(), engine->GetFrameDuration(), kRealTolerance);
}

// Time.

void CFrameView::SetTime(double t) {
  if (time_updates_suspended) {
    pending_time_ = t;
    return;
  }
  IEditEngine* engine = GetEngine();
  IAviLayer* layer = engine ? engine->GetImageLayer() : nullptr;
  IMovieLayer* movie = layer ? layer->GetMovieLayer() : nullptr;
  if (movie) {
    const double length = movie->GetLength();
    const double duration = movie->GetFrameDuration();
    if (!NearlyEqual(length, 0.0, kRealTolerance)) t = std::fmod(t, length);
    if (t < -kRealTolerance) {
      t += length;
    } else if (t < 0.0) {
      t = 0.0;
    } else if (t > length - duration + kRealTolerance) {
      t = 0.0;
    }
  }
  if (NearlyEqual(t, time_, kRealTolerance)) return;
  time_ = t;
  if (FrameViewDocument* document = MovieDocument()) document->SetViewedTimes();
  if (engine) onion_dirty_ = {0, 0, engine->GetFrameWidth(), engine->GetFrameHeight()};
  Invalidate(QRect(), false);
}

void CFrameView::SuspendTimeUpdates() { time_updates_suspended = true; }

void CFrameView::ResumeTimeUpdates() {
  time_updates_suspended = false;
  if (pending_time_ != -1.0) {
    const double t = pending_time_;
    pending_time_ = -1.0;
    SetTime(t);
  }
  if (resume_guard) return;
  resume_guard = true;
  try {
    if (IMovieDocument* document = GetMovieDocument()) {
      for (IMovieViewSite* site : document->GetViewSites()) {
        if (site != site_.get()) site->ResumeTimeUpdates();
      }
    }
  } catch (...) {
    resume_guard = false;
    throw;
  }
  resume_guard = false;
}

void CFrameView::ChangeTime(double time, std::int16_t change_type) {
  if (IMovieDocument* document = GetMovieDocument()) mosaro::ChangeTime(document, time, change_type);
}

// Zoom and layout.

std::int32_t CFrameView::ZoomLength(std::int32_t n) const {
  if (zoom_ > 0) return static_cast<std::int32_t>(n * Power(zoom_));
  if (zoom_ < 0) return n / static_cast<std::int32_t>(Power(zoom_));
  return n;
}

std::int32_t CFrameView::UnzoomLength(std::int32_t n) const {
  if (zoom_ > 0) return n / static_cast<std::int32_t>(Power(zoom_));
  if (zoom_ < 0) return static_cast<std::int32_t>(n * Power(zoom_));
  return n;
}

double CFrameView::ZoomValue(double v) const {
  return zoom_ > 0 ? v * Power(zoom_) : zoom_ < 0 ? v / Power(zoom_) : v;
}

double CFrameView::UnzoomValue(double v) const {
  return zoom_ > 0 ? v / Power(zoom_) : zoom_ < 0 ? v * Power(zoom_) : v;
}

void CFrameView::RecalcLayout(bool keep_size) {
  FrameViewDocument* document = MovieDocument();
  if (!keep_size && document) {
    const FrameSize size = document->GetFrameSize();
    const QSize zoomed(ZoomLength(size.width), ZoomLength(size.height));
    if (zoomed != zoomed_size_) {
      zoomed_size_ = zoomed;
      if (QWidget* frame = parentWidget()) frame->update();
    }
  }
  QSize client;
  if (!GetTrueClientSize(client)) client = size();
  if (zoomed_size_.width() > client.width()) client.rheight() -= kCyHScroll;
  if (zoomed_size_.height() > client.height()) client.rwidth() -= kCxVScroll;
  const QSize canvas = zoomed_size_.expandedTo(client);
  const QPoint origin(std::max(0, (canvas.width() - zoomed_size_.width()) / 2),
                      std::max(0, (canvas.height() - zoomed_size_.height()) / 2));
  if (origin != image_origin_) {
    image_origin_ = origin;
    Invalidate();
  }
  SetScrollSizes(kMmText, canvas);
  UpdateBars();
  if (!keep_size) Invalidate();
}

void CFrameView::SetZoom(std::int16_t level) {
  IEditEngine* engine = GetEngine();
  double x = 0.0, y = 0.0;
  bool found = false;
  if (IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr) {
    if (IShaper* shaper = engine->GetActiveShaper()) {
      ComPtr<IExtent> extent(shaper->GetExtent(object, time_));
      if (extent) {
        const IntRect r = extent->GetRect();
        x = r.left + r.Width() / 2;
        y = r.top + r.Height() / 2;
        found = true;
      }
    }
  }
  const QPoint cursor = mapFromGlobal(QCursor::pos());
  if (!found && rect().contains(cursor)) {
    const RealPoint p = ClientToImage(ToInt(cursor + GetScrollPosition()));
    x = p.x;
    y = p.y;
    found = true;
  }
  if (!found) {
    const RealPoint p = ClientToImage(ToInt(rect().center() + GetScrollPosition()));
    x = p.x;
    y = p.y;
  }
  SetZoomAround(level, x, y);
}

void CFrameView::SetZoomAround(std::int16_t level, double x, double y) {
  zoom_ = level;
  RecalcLayout(false);
  const FrameSize size = MovieDocument() ? MovieDocument()->GetFrameSize() : FrameSize{1, 1};
  x = std::clamp(x, 0.0, static_cast<double>(size.width));
  y = std::clamp(y, 0.0, static_cast<double>(size.height));
  const IntPoint p = ImageToCanvas(x, y);
  QSize client;
  if (!GetTrueClientSize(client)) client = this->size();
  if (zoomed_size_.width() > client.width()) client.rheight() -= kCyHScroll;
  if (zoomed_size_.height() > client.height()) client.rwidth() -= kCxVScroll;
  const auto axis = [](int point, int half, int zoomed, int visible) {
    if (zoomed <= visible) return 0;
    return std::clamp(point - half, 0, zoomed - visible);
  };
  ScrollToDevicePosition(QPoint(axis(p.x, client.width() / 2, zoomed_size_.width(), client.width()),
                                axis(p.y, client.height() / 2, zoomed_size_.height(), client.height())));
  // Full screen: the window follows the image's new size.
  if (CMainFrame* main = CMainFrame::Get(); main && main->AreControlsHidden()) main->CenterActiveChild();
}

void CFrameView::PlaceChildFrame() {
  CMainFrame* main = CMainFrame::Get();
  ui::MdiChild* frame = FrameOf(this);
  QMdiSubWindow* placed = frame ? frame->SubWindow() : nullptr;
  if (!main || !placed) return;
  const QPoint corner = main->Client()->mapToGlobal(QPoint(0, 0));
  int offset = 0;
  for (int panel = 0; panel < kPanelCount && offset == 0; ++panel) {
    QWidget* palette = main->GetPanel(static_cast<PanelIndex>(panel));
    if (palette && palette->isVisible() && palette->frameGeometry().contains(corner)) {
      offset = palette->frameGeometry().width();
    }
  }
  if (offset == 0) {
    for (ui::MdiChild* other : main->MovieWindows()) {
      QMdiSubWindow* window = other->SubWindow();
      if (other != frame && window && window->isVisible() && window->geometry().contains(QPoint(0, 0))) return;
    }
    placed->move(0, 0);
  } else if (main->Client()->width() - offset >= CaptionHeight()) {
    placed->move(offset, 0);
  }
}

QRect CFrameView::ClientImageRect() const {
  const QPoint a = GetScrollPosition() - image_origin_;
  const QPoint b = a + QPoint(width(), height());
  return QRect(QPoint(static_cast<int>(std::floor(UnzoomValue(a.x()))), static_cast<int>(std::floor(UnzoomValue(a.y())))),
               QPoint(static_cast<int>(std::ceil(UnzoomValue(b.x()))) - 1,
                      static_cast<int>(std::ceil(UnzoomValue(b.y()))) - 1));
}

QPoint CFrameView::ImageToClient(QPoint image) const {
  return ToQt(ImageToCanvas(image.x(), image.y())) - GetScrollPosition();
}

// Conversions of the tool host.

RealPoint CFrameView::ClientToImage(IntPoint p) const {
  return {UnzoomValue(p.x - image_origin_.x()), UnzoomValue(p.y - image_origin_.y())};
}

RealPoint CFrameView::ClientToImageSnapped(IntPoint p) const {
  const RealPoint r = ClientToImage(p);
  if (!snap_to_grid_) return {std::floor(r.x + kRealTolerance), std::floor(r.y + kRealTolerance)};
  const double gx = std::floor((r.x - grid_x_) / grid_width_ + kRealTolerance);
  const double gy = std::floor((r.y - grid_y_) / grid_height_ + kRealTolerance);
  return {gx * grid_width_ + grid_x_, gy * grid_height_ + grid_y_};
}

IntPoint CFrameView::ImageToCanvas(double x, double y) const {
  return {static_cast<std::int32_t>(std::floor(image_origin_.x() + ZoomValue(x) + kRealTolerance)),
          static_cast<std::int32_t>(std::floor(image_origin_.y() + ZoomValue(y) + kRealTolerance))};
}

IntRect CFrameView::ImagePixelRect(double x, double y) const {
  const IntPoint p = ImageToCanvas(x, y);
  if (zoom_ >= 1) {
    const std::int32_t n = ZoomLength(1);
    return {p.x, p.y, p.x + n - 1, p.y + n - 1};
  }
  return {p.x, p.y, p.x + 1, p.y + 1};
}

IntPoint CFrameView::ImageToCanvasCenter(double x, double y) const {
  const double half = zoom_ > 0 ? ZoomLength(1) / 2 : 0;
  return {static_cast<std::int32_t>(std::floor(image_origin_.x() + ZoomValue(x) + half + kRealTolerance)),
          static_cast<std::int32_t>(std::floor(image_origin_.y() + ZoomValue(y) + half + kRealTolerance))};
}

void CFrameView::InvalidateExtent(IExtent* extent) {
  if (!extent) {
    Invalidate(QRect(), false);
    return;
  }
  const IntRect r = extent->GetRect();
  const QPoint a = ToQt(ImageToCanvas(r.left, r.top)) - GetScrollPosition();
  const QPoint b = ToQt(ImageToCanvas(r.right, r.bottom)) - GetScrollPosition();
  Invalidate(QRect(a, b - QPoint(1, 1)), false);
}

void CFrameView::InvalidateCanvasRect(const IntRect& r) {
  const QPoint s = GetScrollPosition();
  Invalidate(QRect(QPoint(r.left, r.top) - s, QPoint(r.right, r.bottom) - s - QPoint(1, 1)), false);
}

void CFrameView::InvalidateTimeRange(IKeyTrack* track, double t0, double t1) {
  const double t = time_;
  if (!RealGreater(t0, t, kRealTolerance) && !ExceedsBy(t1, t, kRealTolerance)) {
    if (!track) {
      Invalidate(QRect(), false);
    } else if (IExtent* extent = track->GetValueAt(t)) {
      InvalidateExtent(extent);
    }
  }
  if (RealGreater(t0, onion_last_time_, kRealTolerance) || ExceedsBy(t1, onion_first_time_, kRealTolerance)) return;
  t0 = std::max(t0, onion_first_time_);
  t1 = std::min(t1, onion_last_time_);
  if (!ExceedsBy(t0, t, kRealTolerance) && !RealGreater(t1, t, kRealTolerance)) return;
  IEditEngine* engine = GetEngine();
  if (!track) {
    if (engine) onion_dirty_ = {0, 0, engine->GetFrameWidth(), engine->GetFrameHeight()};
    // The onion frames changed: while they show, the view is stale too.
    if (show_onion_) Invalidate(QRect(), false);
    return;
  }
  const std::vector<double> times = track->GetKeyTimes();
  for (auto it = times.rbegin(); it != times.rend(); ++it) {
    const double k = *it;
    if (NearlyEqual(k, t, kRealTolerance) || ExceedsBy(k, t0, kRealTolerance) || RealGreater(k, t1, kRealTolerance)) {
      continue;
    }
    IExtent* extent = track->GetValueAt(k);
    if (!extent) continue;
    const IntRect r = extent->GetRect();
    onion_dirty_ = UnionRect(onion_dirty_, r);
    const IntPoint a = ImageToCanvas(r.left, r.top);
    const IntPoint b = ImageToCanvas(r.right, r.bottom);
    InvalidateCanvasRect({a.x, a.y, b.x, b.y});
  }
}

// The drawing context, capture, ring and timers.

ui::DeviceContext* CFrameView::GetDrawingDC() {
  if (draw_dc_count_ == 0) {
    draw_dc_ = GetDC();
    if (!draw_dc_) throw CMemoryException();
    OnPrepareDC(*draw_dc_);
  }
  ++draw_dc_count_;
  return draw_dc_.get();
}

void CFrameView::ReleaseDrawingDC() {
  if (draw_dc_count_ == 0) return;
  if (--draw_dc_count_ == 0) draw_dc_.reset();
}

void CFrameView::SetCapture(bool on, bool collect) {
  PointRing& ring = Ring();
  if (on) {
    grabMouse();
    timers_->Set(this, kScrollTimer, 100, [this](int) { OnScrollTick(); });
    if (collect) {
      ring.Clear();
      ring.enabled = ring.collecting = true;
    }
  } else {
    releaseMouse();
    timers_->Kill(this, kScrollTimer);
    ring.enabled = ring.collecting = false;
  }
  captured_ = on;
}

void CFrameView::CollectPendingMoves() {
  PointRing& ring = Ring();
  if (!ring.enabled || !ring.collecting) return;
  if (!ui::CollectQueuedMoves(this, [&ring](const QPoint& p) { ring.Put(p); })) ring.collecting = false;
}

void CFrameView::StartEditorTimer(std::int32_t milliseconds) {
  if (editor_timer_running_) return;
  timers_->Set(this, kEditorTimer, milliseconds, [this](int) {
    if (ComPtr<IEditor> editor = editor_.Clone()) ToEditor([&] { editor->OnTimer(); });
  });
  editor_timer_running_ = true;
}

void CFrameView::StopEditorTimer() {
  if (!editor_timer_running_) return;
  timers_->Kill(this, kEditorTimer);
  editor_timer_running_ = false;
}

// The editor.

void CFrameView::SetEditorRebuildLock(bool locked) { editor_rebuild_locked = locked; }

void CFrameView::RebuildEditor() {
  FrameViewApp* app = App();
  if (editor_rebuild_locked || !app || app->GetActiveMovieView() != site_.get()) return;
  ComPtr<IEditor> next(app->GetCurrentEditor());
  if (editor_) {
    if (captured_) SetCapture(false, false);
    ComPtr<IEditor> old = std::move(editor_);
    old->EndEdit(1);
  }
  if (next) {
    next->BeginEdit(site_.get());
    editor_ = std::move(next);
    editor_->SetModifierKeys(modifier_keys_);
  }
  IEditEngine* engine = GetEngine();
  const bool editing_mask = engine && engine->GetMaskLayer() && engine->ChooseInkTargetLayer() == engine->GetMaskLayer();
  if (editing_mask != editing_mask_) {
    editing_mask_ = editing_mask;
    Invalidate(QRect(), false);
  }
}

template <class Call>
void CFrameView::ToEditor(Call call) {
  try {
    call();
  } catch (...) {
    if (captured_) SetCapture(false, false);
    ReportException(std::current_exception());
  }
}

double CFrameView::Pressure() {
  FrameViewApp* app = App();
  tablet::TabletContext* tablet = app ? app->GetTablet() : nullptr;
  return tablet && tablet->Present() ? tablet->GetPressure() : 1.0;
}

void CFrameView::OnButtonDown(QPoint client, std::uint16_t keys, std::int16_t double_click) {
  const double pressure = Pressure();
  ToEditor([&] {
    if (auto* playback = dynamic_cast<MoviePlayback*>(GetDocument()); playback && playback->GetPlayingView() == this) {
      MovieDocument()->StopPlayback();
    }
    // Held for the call: an action the editor runs may give the view a new one.
    if (ComPtr<IEditor> editor = editor_.Clone()) {
      editor->OnButtonDown(site_->ClientToCanvas(ToInt(client)), keys, double_click, pressure);
    }
  });
  PointRing& ring = Ring();
  if (ring.enabled && !ring.Empty()) OnMouseMoveAt(ring.Take(), keys);
}

void CFrameView::OnMouseMoveAt(QPoint client, std::uint16_t keys) {
  for (;;) {
    const double pressure = Pressure();
    ToEditor([&] {
      if (ComPtr<IEditor> editor = editor_.Clone()) editor->OnMouseMove(site_->ClientToCanvas(ToInt(client)), keys, pressure);
    });
    PointRing& ring = Ring();
    if (!ring.enabled || ring.Empty()) return;
    client = ring.Take();
  }
}

void CFrameView::OnButtonUp(QPoint client, std::uint16_t keys) {
  Pressure();
  ToEditor([&] {
    if (ComPtr<IEditor> editor = editor_.Clone()) editor->OnButtonUp(site_->ClientToCanvas(ToInt(client)), keys);
  });
}

void CFrameView::OnScrollTick() {
  if (!captured_) return;
  const QPoint p = mapFromGlobal(QCursor::pos());
  const QRect r = rect();
  int dx = 0, dy = 0;
  if (p.x() < r.left()) dx = AutoScrollStep(p.x() - r.left());
  if (p.x() >= r.left() + r.width()) dx = AutoScrollStep(p.x() - (r.left() + r.width()));
  if (p.y() < r.top()) dy = AutoScrollStep(p.y() - r.top());
  if (p.y() >= r.top() + r.height()) dy = AutoScrollStep(p.y() - (r.top() + r.height()));
  if (dx == 0 && dy == 0) return;
  ScrollToPosition(GetScrollPosition() + QPoint(dx, dy));
  if (draw_dc_) OnPrepareDC(*draw_dc_);
  OnMouseMoveAt(p, 0);
}

void CFrameView::UpdateModifierKeys(Qt::KeyboardModifiers modifiers) {
  std::uint16_t keys = 0;
  if (modifiers & Qt::ControlModifier) keys |= kModifierCtrl;
  if (modifiers & Qt::ShiftModifier) keys |= kModifierShift;
  if (modifiers & Qt::AltModifier) keys |= kModifierAlt;
  if (keys == modifier_keys_) return;
  modifier_keys_ = keys;
  if (editor_ && (captured_ || rect().contains(mapFromGlobal(QCursor::pos())))) {
    ComPtr<IEditor> editor = editor_.Clone();
    ToEditor([&] { editor->SetModifierKeys(modifier_keys_); });
  }
}

// Qt's input.

void CFrameView::mousePressEvent(QMouseEvent* event) {
  UpdateModifierKeys(event->modifiers());
  FrameViewApp* app = App();
  // The first click into a view that is not the one last clicked (or
  // pointed at while active) only activates it; the MDI area may already
  // have activated its window for this very press.
  CMainFrame* main = CMainFrame::Get();
  const bool activating =
      (app && app->GetActiveMovieView() != site_.get()) || (main && main->ActivationViewWindow() != this);
  if (activating) {
    swallowing_click_ = true;
    if (main) {
      if (ui::MdiChild* frame = FrameOf(this)) main->Activate(frame);
      main->SetActivationViewWindow(this);
    }
    return;
  }
  swallowing_click_ = false;
  OnButtonDown(event->position().toPoint(), KeyFlags(event->buttons(), event->modifiers()), 0);
}

void CFrameView::mouseDoubleClickEvent(QMouseEvent* event) {
  UpdateModifierKeys(event->modifiers());
  if (swallowing_click_) return;
  OnButtonDown(event->position().toPoint(), KeyFlags(event->buttons(), event->modifiers()), 1);
}

void CFrameView::mouseReleaseEvent(QMouseEvent* event) {
  UpdateModifierKeys(event->modifiers());
  if (swallowing_click_) {
    swallowing_click_ = event->buttons() != Qt::NoButton;
    return;
  }
  OnButtonUp(event->position().toPoint(), KeyFlags(event->buttons(), event->modifiers()));
}

void CFrameView::mouseMoveEvent(QMouseEvent* event) {
  UpdateModifierKeys(event->modifiers());
  if (swallowing_click_) return;
  CMainFrame* main = CMainFrame::Get();
  if (FrameViewApp* app = App(); app && main && app->GetActiveMovieView() == site_.get()) {
    main->SetActivationViewWindow(this);
  }
  // The cursor: the editor's over the view last clicked or while captured,
  // else the arrow.
  std::int16_t cursor_set = 0;
  if (editor_ && (captured_ || (main && main->ActivationViewWindow() == this))) {
    ComPtr<IEditor> editor = editor_.Clone();
    const IntPoint canvas = site_->ClientToCanvas(ToInt(event->position().toPoint()));
    ToEditor([&] { cursor_set = editor->OnSetCursor(this, 1, 0x0200, canvas, 1.0); });
  }
  if (!cursor_set) setCursor(Qt::ArrowCursor);
  OnMouseMoveAt(event->position().toPoint(), KeyFlags(event->buttons(), event->modifiers()));
}

// While an editor holds the mouse, Escape, Enter and Space are its own (to
// cancel or complete the edit), not the accelerators of those keys.
bool CFrameView::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && captured_ && editor_) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      event->accept();
      return true;
    }
  }
  // Left and Right go to the editor first (the sprite tool steps its first
  // frame with them); one that leaves them gets the frame step they stand for.
  if (event->type() == QEvent::ShortcutOverride && editor_) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) && key->modifiers() == Qt::NoModifier) {
      event->accept();
      return true;
    }
  }
  // While the controls are hidden, Escape brings them back unless it stops
  // something here (the accelerator's Stop Playback).
  if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    CMainFrame* main = CMainFrame::Get();
    if (main && main->AreControlsHidden() && !IsPlayingHere() && preview_time_ == -1.0) {
      event->accept();
      return true;
    }
  }
  return CWispScrollView::event(event);
}

void CFrameView::keyPressEvent(QKeyEvent* event) {
  UpdateModifierKeys(event->modifiers());
  if (!editor_) {
    if (!PostKeyCommand(event->key(), event->modifiers())) CWispScrollView::keyPressEvent(event);
    return;
  }
  if (modifier_keys_ & kModifierAlt) {
    RealPoint delta{0.0, 0.0};
    switch (event->key()) {
      case Qt::Key_Left: delta = {-1.0, 0.0}; break;
      case Qt::Key_Up: delta = {0.0, -1.0}; break;
      case Qt::Key_Right: delta = {1.0, 0.0}; break;
      case Qt::Key_Down: delta = {0.0, 1.0}; break;
      default: break;
    }
    if (delta.x != 0.0 || delta.y != 0.0) {
      ComPtr<IEditor> editor = editor_.Clone();
      ToEditor([&] { editor->MoveBy(delta); });
      return;
    }
  }
  std::int16_t handled = 0;
  // Editors see the platform's key codes: Escape and Enter have their own.
  auto key = static_cast<std::uint16_t>(event->key() & 0xFF);
  if (event->key() == Qt::Key_Escape) key = 0x1B;
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) key = 0x0D;
  ComPtr<IEditor> editor = editor_.Clone();
  ToEditor([&] {
    handled = editor->OnKey(key, event->modifiers() & Qt::ShiftModifier, event->modifiers() & Qt::ControlModifier);
  });
  if (!handled && !PostKeyCommand(event->key(), event->modifiers())) CWispScrollView::keyPressEvent(event);
}

void CFrameView::keyReleaseEvent(QKeyEvent* event) {
  UpdateModifierKeys(event->modifiers());
  CWispScrollView::keyReleaseEvent(event);
}

// Commands.

void CFrameView::AddTimeCommands() {
  const auto duration = [this] {
    IEditEngine* engine = GetEngine();
    return engine ? engine->GetFrameDuration() : 0.0;
  };
  Commands().On(kGoToMovieStart, [this](CommandId) { ChangeTime(0.0, kTimeToMovieStart); });
  Commands().On(kGoToMovieEnd, [this, duration](CommandId) {
    ChangeTime(MovieLength() - duration(), kTimeToMovieEnd);
  });
  Commands().On(kGoToPreviousFrame, [this, duration](CommandId) {
    ChangeTime(time_ - duration(), kTimeToPreviousFrame);
  });
  Commands().On(kGoToNextFrame, [this, duration](CommandId) { ChangeTime(time_ + duration(), kTimeToNextFrame); });
  Commands().On(kTimeBarPreviousFrame, [this](CommandId) {
    if (IEditEngine* engine = GetEngine()) ChangeTime(engine->OffsetTimeByFrames(time_, -1), kTimeToPreviousFrame);
  });
  Commands().On(kTimeBarNextFrame, [this](CommandId) {
    if (IEditEngine* engine = GetEngine()) ChangeTime(engine->OffsetTimeByFrames(time_, 1), kTimeToNextFrame);
  });
  const auto longer = [this](CommandUpdate& update) { update.Enable(MovieLongerThanOneFrame()); };
  for (CommandId id : {kGoToMovieStart, kGoToMovieEnd, kGoToPreviousFrame, kGoToNextFrame}) {
    Commands().OnUpdate(id, longer);
  }
  Commands().OnUpdate(kTimeBarPreviousFrame, [this](CommandUpdate& update) {
    update.Enable(GetEngine() && RealGreater(time_, 0.0, kRealTolerance));
  });
  Commands().OnUpdate(kTimeBarNextFrame, [this, duration](CommandUpdate& update) {
    update.Enable(GetEngine() && ExceedsBy(time_, MovieLength() - duration(), kRealTolerance));
  });
}

void CFrameView::AddZoomCommands() {
  Commands().On(kZoomIn, [this](CommandId) {
    if (zoom_ < kMaxZoom) SetZoom(static_cast<std::int16_t>(zoom_ + 1));
  });
  Commands().OnUpdate(kZoomIn, [this](CommandUpdate& update) { update.Enable(zoom_ < kMaxZoom); });
  Commands().On(kZoomOut, [this](CommandId) {
    if (zoom_ > kMinZoomOut) SetZoom(static_cast<std::int16_t>(zoom_ - 1));
  });
  // Zoom Out stops at -2, so it is disabled there.
  Commands().OnUpdate(kZoomOut, [this](CommandUpdate& update) { update.Enable(zoom_ > kMinZoomOut); });
  for (const auto& [id, level] : kZoomLevels) {
    Commands().On(id, [this, level = level](CommandId) { SetZoom(level); });
    Commands().OnUpdate(id, [this, level = level](CommandUpdate& update) {
      update.Enable(true);
      update.SetCheck(zoom_ == level ? 1 : 0);
    });
  }
}

// Display flags.

void CFrameView::ShowOnionSkin(bool show) {
  if (show == show_onion_) return;
  show_onion_ = show;
  Invalidate(QRect(), false);
}

void CFrameView::ShowAlpha(bool show) {
  if (show == show_alpha_) return;
  show_alpha_ = show;
  MarkOnionStale();
  Invalidate(QRect(), false);
}

void CFrameView::ShowMask(bool show) {
  if (show == show_mask_) return;
  show_mask_ = show;
  MarkOnionStale();
  Invalidate(QRect(), false);
}

void CFrameView::MarkOnionStale() {
  if (IEditEngine* engine = GetEngine()) onion_dirty_ = {0, 0, engine->GetFrameWidth(), engine->GetFrameHeight()};
}

// Life.

void CFrameView::OnInitialUpdate() {
  if (IEditEngine* engine = GetEngine()) time_ = engine->GetCurrentTime();
  FrameViewDocument* document = MovieDocument();
  if (document) {
    if (CFrameView* active = FromSite(document->GetViewApp().GetActiveMovieView())) {
      if (active->GetDocument() == GetDocument()) {
        time_bar_start_ = active->time_bar_start_;
        thumbnail_step_ = active->thumbnail_step_;
      }
    }
  }
  CWispScrollView::OnInitialUpdate();
  const FrameSize size = document ? document->GetFrameSize() : FrameSize{1, 1};
  zoomed_size_ = QSize(ZoomLength(size.width), ZoomLength(size.height));
  SetScrollSizes(kMmText, zoomed_size_);
  ResizeParentToFit();
  if (document) document->SetViewedTimes();
  RecalcLayout(true);
  PlaceChildFrame();
  // The window fitted into the MDI area.
  CMainFrame* main = CMainFrame::Get();
  ui::MdiChild* frame = FrameOf(this);
  if (QMdiSubWindow* placed = frame ? frame->SubWindow() : nullptr; placed && main) {
    QRect fitted;
    if (FitWindowRect(main->Client()->rect(), placed->geometry(), fitted) && fitted.size() != placed->size()) {
      placed->resize(fitted.size());
    }
  }
}

void CFrameView::resizeEvent(QResizeEvent* event) {
  CWispScrollView::resizeEvent(event);
  if (!zoomed_size_.isEmpty()) RecalcLayout(true);
}

void CFrameView::OnUpdate(ui::View* sender, long hint, void* object) {
  switch (hint) {
    case 1:
      if (ui::MdiChild* frame = FrameOf(this)) frame->OnUpdateFrameTitle();
      return;
    case 2:
      paint_suspended_ = true;
      paint_skipped_ = false;
      break;
    case 3:
      paint_suspended_ = false;
      if (paint_skipped_) Invalidate();
      break;
    default:
      break;
  }
  CWispScrollView::OnUpdate(sender, hint, object);
}

void CFrameView::OnActivateView(bool activate, ui::View* activated, ui::View* deactivated) {
  FrameViewDocument* document = MovieDocument();
  FrameViewApp* app = App();
  if (document && app && !activate) {
    if (auto* playback = dynamic_cast<MoviePlayback*>(GetDocument()); playback && playback->GetPlayingView() == this) {
      document->StopPlayback();
    }
    if (editor_) {
      if (captured_) SetCapture(false, false);
      ComPtr<IEditor> old = std::move(editor_);
      ToEditor([&] { old->EndEdit(1); });
    }
    if (editing_mask_) {
      editing_mask_ = false;
      Invalidate(QRect(), false);
    }
  } else if (document && app) {
    if (app->GetActiveMovieView() == site_.get()) {
      RebuildEditor();
    } else {
      app->SetActiveMovieView(site_.get());
      IEditEngine* engine = GetEngine();
      if (engine && !NearlyEqual(engine->GetCurrentTime(), time_, kRealTolerance)) {
        // The document moves to this view's time as an undoable change; the
        // editor follows from the action's refresh.
        ComPtr<ISettingsTable> parameters(CreateSettingsTable());
        parameters->SetValueAndRelease("time", CreateDoubleValue(time_), nullptr);
        IMovieDocument* movie = GetMovieDocument();
        ComPtr<IAction> action(CreateAction(5, movie, 0, parameters.get()));
        movie->GetHost()->Execute(action.get());
      } else {
        RebuildEditor();
      }
    }
  }
  CWispScrollView::OnActivateView(activate, activated, deactivated);
}

// Playback.

void CFrameView::StartPlaybackTimer() { playback_timer_.start(); }

void CFrameView::StopPlaybackTimer() { playback_timer_.stop(); }

void CFrameView::OnPlaybackTick() {
  IEditEngine* engine = GetEngine();
  IMovieLayer* movie = engine ? engine->GetImageLayer()->GetMovieLayer() : nullptr;
  ComPtr<IMovieFile> file;
  if (movie) movie->QueryInterface(IMovieFile::kIid, file.OutVoid());
  try {
    if (!file || file->QueryPlayback() == 0) {
      if (FrameViewDocument* document = MovieDocument()) document->StopPlayback();
    }
  } catch (...) {
    StopPlaybackTimer();
    ReportException(std::current_exception());
  }
}

void CFrameView::ShowPlaybackFrame(IPict* frame, const MovieRect& image, const MovieRect& window) {
  if (!frame) return;
  std::unique_ptr<ui::DeviceContext> dc = GetDC();
  frame->Draw(*dc, window.left, window.top, window.right - window.left, window.bottom - window.top, image.left,
              image.top, image.right - image.left, image.bottom - image.top);
}

// The window around the image is grey (the display itself is in
// frame_display.cpp).

ui::ColorRef CFrameView::BackgroundColor() const { return ui::Rgb(128, 128, 128); }

void CFrameView::OnDraw(ui::DeviceContext& dc) {
  if (paint_suspended_) {
    paint_skipped_ = true;
    return;
  }
  paint_skipped_ = false;
  if (ui::MdiChild* frame = FrameOf(this)) frame->OnUpdateFrameTitle();
  DrawDisplay(dc);
  // A drag over the view shows its feedback over the frame.
  if (drop_feedback_) drop_feedback_->DrawFeedback(dc);
}

}  // namespace mosaro::views
