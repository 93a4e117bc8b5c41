#include "views/frame_view.h"

#include <QResizeEvent>
#include <cmath>

#include "actions/action.h"
#include "actions/setting_commands.h"
#include "core/com_object.h"
#include "core/exception_reporter.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/time_edit.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/ui/device_context.h"
#include "views/system_metrics.h"

namespace mosaro::views {
namespace {

// Shared by every view: set while the views' time updates are suspended,
// and while a resume passes on to the other views of the document.
bool time_updates_suspended = false;
bool resume_guard = false;

constexpr int kBorder = 2;

}  // namespace

// The view's component part. Its count only counts: the view lives as long
// as its window.
class CFrameView::Site final : public IMovieViewSite {
 public:
  explicit Site(CFrameView& view) : view_(view) {}

  HRESULT QueryInterface(const Guid& iid, void** out) override {
    if (iid == IUnknown::kIid || iid == IMovieViewSite::kIid) {
      *out = static_cast<IMovieViewSite*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOTIMPL;
  }
  RefCount AddRef() override { return ++count_; }
  RefCount Release() override { return count_ > 0 ? --count_ : 0; }

  IMovieDocument* GetDocumentInterface() override { return view_.GetMovieDocument(); }
  double GetCurrentTime() override { return view_.time_; }
  void SetCurrentTime(double time) override { view_.SetTime(time); }
  void SuspendTimeUpdates() override { view_.SuspendTimeUpdates(); }
  void ResumeTimeUpdates() override { view_.ResumeTimeUpdates(); }
  void RedrawFrames(IKeyTrack*, double first, double last) override {
    if (RealLessOrEqual(first, view_.time_, kRealTolerance) && RealLessOrEqual(view_.time_, last, kRealTolerance)) {
      view_.Invalidate(QRect(), false);
    }
  }

  IntRect GetClientRect() override {
    const QRect r = view_.ClientImageRect();
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
  }

  CFrameView& View() { return view_; }

 private:
  CFrameView& view_;
  RefCount count_ = 0;
};

CFrameView::CFrameView(ui::Document* document, QWidget* parent)
    : CWispScrollView(document, parent), site_(std::make_unique<Site>(*this)) {
  setFocusPolicy(Qt::StrongFocus);
  AddTimeCommands();
  playback_timer_.setInterval(10);
  connect(&playback_timer_, &QTimer::timeout, this, [this] { OnPlaybackTick(); });
}

QRect CFrameView::ClientImageRect() const {
  return QRect(QPoint(0, 0), size()).translated(GetScrollPosition() - image_origin_);
}

QPoint CFrameView::ImageToClient(QPoint image) const { return image + image_origin_ - GetScrollPosition(); }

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

CFrameView::~CFrameView() {
  if (FrameViewDocument* document = MovieDocument()) {
    FrameViewApp& app = document->GetViewApp();
    if (app.GetActiveMovieView() == site_.get()) app.SetActiveMovieView(nullptr);
  }
}

CFrameView* CFrameView::FromSite(IMovieViewSite* site) {
  auto* own = dynamic_cast<Site*>(site);
  return own ? &own->View() : nullptr;
}

IMovieViewSite* CFrameView::GetSite() { return site_.get(); }

FrameViewDocument* CFrameView::MovieDocument() const { return dynamic_cast<FrameViewDocument*>(GetDocument()); }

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
    IMovieDocument* document = GetMovieDocument();
    if (document) {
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

void CFrameView::RebuildEditor() {}

void CFrameView::ChangeTime(double time, std::int16_t change_type) {
  if (IMovieDocument* document = GetMovieDocument()) mosaro::ChangeTime(document, time, change_type);
}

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
  zoomed_size_ = QSize(size.width, size.height);
  SetScrollSizes(kMmText, zoomed_size_);
  ResizeParentToFit();
  if (document) document->SetViewedTimes();
  RecalcLayout();
}

void CFrameView::RecalcLayout() {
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
}

void CFrameView::resizeEvent(QResizeEvent* event) {
  CWispScrollView::resizeEvent(event);
  if (!zoomed_size_.isEmpty()) RecalcLayout();
}

void CFrameView::OnUpdate(ui::View* sender, long hint, void* object) {
  switch (hint) {
    case 1:
      for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* frame = dynamic_cast<ui::MdiChild*>(w)) {
          frame->OnUpdateFrameTitle();
          break;
        }
      }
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
  if (document && activate) {
    FrameViewApp& app = document->GetViewApp();
    if (app.GetActiveMovieView() == site_.get()) {
      RebuildEditor();
    } else {
      app.SetActiveMovieView(site_.get());
      IEditEngine* engine = GetEngine();
      if (engine && !NearlyEqual(engine->GetCurrentTime(), time_, kRealTolerance)) {
        // The document moves to this view's time as an undoable change.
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

ui::ColorRef CFrameView::BackgroundColor() const { return ui::Rgb(128, 128, 128); }

void CFrameView::OnDraw(ui::DeviceContext& dc) {
  if (paint_suspended_) {
    paint_skipped_ = true;
    return;
  }
  paint_skipped_ = false;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* frame = dynamic_cast<ui::MdiChild*>(w)) {
      frame->OnUpdateFrameTitle();
      break;
    }
  }
  IEditEngine* engine = GetEngine();
  ITimeEdit* frames = engine ? engine->GetTimeEdit() : nullptr;
  if (!frames) return;
  try {
    ComPtr<IPict> picture(frames->GetFrameAt(time_));
    if (!picture) return;
    OnPrepareDC(dc);
    const QRect image(image_origin_, zoomed_size_);
    picture->Draw(dc, image.left(), image.top(), image.width(), image.height(), 0, 0, picture->GetWidth(),
                  picture->GetHeight());
    // A two-pixel frame in the inverse of the background colour.
    ui::ColorRef border = ui::Rgb(255, 255, 255);
    IMovieDocument* document = GetMovieDocument();
    if (IAppHost* host = document ? document->GetHost() : nullptr) {
      ComPtr<ISettingValue> background(host->GetSettingValue("backgroundColor"));
      if (background && background->GetType() == SettingType::kRgba) {
        const RGBAColor c = background->GetRGBA();
        border = ui::Rgb(255 - c.red, 255 - c.green, 255 - c.blue);
      } else if (background && background->GetType() == SettingType::kRgb) {
        const RGBColor c = background->GetRGB();
        border = ui::Rgb(255 - c.red, 255 - c.green, 255 - c.blue);
      }
    }
    const QRect outer = image.adjusted(-kBorder, -kBorder, kBorder, kBorder);
    dc.FillSolidRect(QRect(outer.left(), outer.top(), outer.width(), kBorder), border);
    dc.FillSolidRect(QRect(outer.left(), image.bottom() + 1, outer.width(), kBorder), border);
    dc.FillSolidRect(QRect(outer.left(), image.top(), kBorder, image.height()), border);
    dc.FillSolidRect(QRect(image.right() + 1, image.top(), kBorder, image.height()), border);
  } catch (...) {
    ReportException(std::current_exception());
  }
}

}  // namespace mosaro::views
