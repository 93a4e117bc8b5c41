/*
 * Draws a movie's time bar: a ruler with the segment and current frame, a strip of thumbnails, an
 * optional sound waveform and a scale of time steps. SetView attaches a frame view and its engine.
 * Update then copies their state into scale_ and strip_, and asks for a repaint when the visible
 * result differs from shown_. OnDraw repaints the parts that the invalid rectangle touches, all
 * from that shared state, so RecalcLayout and Update must have run before the drawing is right.
 * The film strip's pixels stay in the backing image between draws, and film_cache_first_ and
 * film_dirty_ tell whether they can still be shifted and reused.
 */
#include "views/time_bar.h"

#include <QPainter>
#include <QToolBar>
#include <QLayout>
#include <algorithm>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "core/com_ptr.h"
#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/avi_stream.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/thumbnail_cache.h"
#include "core/real_math.h"
#include "platform/profile/profile.h"
#include "resources/pictures.h"
#include "resources/program_resources.h"
#include "views/frame_view.h"
#include "views/sound_strip.h"
#include "views/stretch_scroll.h"

namespace mosaro::views {
namespace {

constexpr QRgb kGrey = 0xFFC0C0C0;

// Milliseconds on a clock that never runs backwards. Its zero point is arbitrary, so differences
// mean something but the value is no time of day.
std::uint64_t SteadyMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// The stamp the thumbnails of a movie are kept under: while the movie is
// its file as saved, the file's name, size and time, so that another run
// finds them again; once edited, one of this run and document, so that the
// edited frames never stand for the file's.
std::uint32_t ThumbnailStamp(IMovieDocument* document) {
  // The hash is 32-bit FNV-1a: each byte is XORed in before the multiplication, so the order of
  // the mix calls matters.
  std::uint32_t hash = 2166136261u;
  const auto mix = [&hash](const void* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<const std::uint8_t*>(data)[i]) * 16777619u;
  };
  const std::string path = document ? document->GetPathName() : std::string();
  mix(path.data(), path.size());
  std::error_code error;
  // The overloads that take an error code do not throw. If the size can't be read, the time isn't
  // asked for, and a failure of either sends the stamp down the per-run branch below.
  const auto size = path.empty() ? 0 : std::filesystem::file_size(path, error);
  const auto time = path.empty() || error ? std::filesystem::file_time_type()
                                          : std::filesystem::last_write_time(path, error);
  // A null document has an empty path, so the test ends there before IsModified would be called on
  // it.
  if (path.empty() || error || document->IsModified()) {
    // Set once per process. The process id in the upper half keeps two runs apart even when they
    // start in the same millisecond.
    static const std::uint64_t run = SteadyMs() ^ (static_cast<std::uint64_t>(::getpid()) << 32);
    const std::int16_t number = document ? document->GetDocumentNumber() : 0;
    mix(&run, sizeof run);
    mix(&number, sizeof number);
  } else {
    const auto ticks = time.time_since_epoch().count();
    mix(&size, sizeof size);
    mix(&ticks, sizeof ticks);
  }
  return hash;
}

// Rows from `top` at the top to `bottom` at the bottom, 1 pixel wide.
QImage VerticalBand(int width, int height, QColor top, QColor bottom) {
  // At least one row is made, since an image of height 0 would be null. The lone row then takes
  // the top colour, because f stays 0.
  QImage image(width, std::max(height, 1), QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    const double f = image.height() > 1 ? static_cast<double>(y) / (image.height() - 1) : 0.0;
    const QColor c(RoundToInt(top.red() + (bottom.red() - top.red()) * f),
                   RoundToInt(top.green() + (bottom.green() - top.green()) * f),
                   RoundToInt(top.blue() + (bottom.blue() - top.blue()) * f));
    for (int x = 0; x < width; ++x) image.setPixel(x, y, c.rgb());
  }
  return image;
}

QImage HorizontalBand(int width, int height, QColor left, QColor right) {
  // Builds the band upright with the two sizes swapped, then transposes it: the matrix sends (x,
  // y) to (y, x), so row n becomes column n.
  return VerticalBand(height, width, left, right).transformed(QTransform(0, 1, 1, 0, 0, 0));
}

}  // namespace

CTimeBar::CTimeBar(TimeBarHost& host, QWidget* parent)
    : ui::BackingWindow(parent), host_(host), clock_(SteadyMs), timers_(&ui::WindowControlTimers()) {
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  // The settings come first, since the label font and the ruler bands below are sized from
  // ruler_height.
  settings_ = ReadTimeBarSettings(host_.GetProfile());
  label_font_ = QFont("Courier New");
  // For a ruler height of 16 this gives 7 * 16 / 8 - 2 = 12 pixels. The lower bound of 1 is there
  // because Qt refuses a pixel size of 0 or less.
  label_font_.setPixelSize(std::max(7 * settings_.ruler_height / 8 - 2, 1));
  panel_font_ = QFont("Arial");
  panel_font_.setPixelSize(9);
  scroll_ = new CStretchScroll();
  scroll_->Create(this, 0, kScrollBarId);
  scroll_->SetReceiver([this](int, int code, CStretchScroll&) { OnScroll(code); });
  scroll_->hide();
  // DrawRuler takes its source columns from a width of 1024, so the two numbers must change
  // together.
  time_gradient_ = HorizontalBand(1024, 2, QColor(255, 128, 128), QColor(128, 128, 255));
  frame_gradient_ = VerticalBand(4, settings_.ruler_height, QColor(255, 255, 255), QColor(64, 180, 64));
  // One row taller than the ruler setting, as DrawRuler also paints one row below its rectangle.
  ruler_background_ = VerticalBand(1, settings_.ruler_height + 1, QColor(255, 255, 255), QColor(128, 128, 128));
  AddCommands();
  RecalcLayout();
}

CTimeBar::~CTimeBar() {
  // The timers live outside the bar, so a button timer still running has to be ended before the
  // bar is gone.
  if (timers_) timers_->Kill(this, kButtonTimer);
}

// Returns null when the pictures can't be loaded. Otherwise the bar sits in a tool bar that
// main_frame owns as its parent.
CTimeBar* CTimeBar::CreateTimeBar(TimeBarHost& host, QWidget* main_frame) {
  auto* holder = new QToolBar("Time Bar", main_frame);
  holder->setMovable(false);
  holder->setFloatable(false);
  holder->layout()->setContentsMargins(0, 0, 0, 0);
  auto* bar = new CTimeBar(host, holder);
  if (!bar->LoadPictures()) {
    // The bar is a child of the holder at this point, so this deletes both.
    delete holder;
    return nullptr;
  }
  bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  holder->addWidget(bar);
  if (auto* frame = qobject_cast<QMainWindow*>(main_frame)) {
    // The break gives the bar a row of its own under the tool bars already there.
    frame->addToolBarBreak(Qt::TopToolBarArea);
    frame->addToolBar(Qt::TopToolBarArea, holder);
  }
  // The holder shows and hides with the bar.
  holder->toggleViewAction()->setVisible(false);
  bar->RecalcLayout();
  return bar;
}

void CTimeBar::setVisible(bool visible) {
  if (auto* holder = qobject_cast<QToolBar*>(parentWidget())) holder->setVisible(visible);
  ui::BackingWindow::setVisible(visible);
}

bool CTimeBar::LoadPictures() {
  try {
    const ui::ResourceSet& resources = ProgramResources();
    sprocket_ = ProgramBitmap("107");
    scale_picture_ = resources.LoadBitmap("101");
    // The order matters: OnDraw picks 0 or 1 for the right arrow up or down, and 2 or 3 for the
    // left one.
    const char* names[4] = {"RIGHT_UP", "RIGHT_DN", "LEFT_UP", "LEFT_DN"};
    for (int i = 0; i < 4; ++i) arrows_[i] = resources.LoadBitmap(names[i]);
  } catch (const CResourceException&) {
    return false;
  }
  RecalcLayout();
  return true;
}

HRESULT CTimeBar::QueryInterface(const Guid& iid, void** out) {
  if (iid == IUnknown::kIid || iid == ITimeBar::kIid) {
    *out = static_cast<ITimeBar*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ui::ColorRef CTimeBar::BackgroundColor() const { return ui::Rgb(128, 128, 128); }

// Guards the drawing code, which uses view_ and engine_ without testing them again.
// SetView(nullptr) sets the duration to 0, so this turns false as well.
bool CTimeBar::HasMovie() const { return view_ && engine_ && scale_.frame_duration > 0; }

// Layout and the follow of the view.

void CTimeBar::RecalcLayout() {
  layout_ = LayOutTimeBar(settings_, has_sound_, width(), sprocket_.isNull() ? 8 : sprocket_.height());
  // setFixedHeight can cause a resizeEvent, which calls this method again. The heights then agree,
  // and the recursion ends.
  if (height() != layout_.total_height) {
    setFixedHeight(layout_.total_height);
    if (auto* holder = qobject_cast<QToolBar*>(parentWidget())) holder->updateGeometry();
  }
  scale_.ruler_left = layout_.ruler.left();
  scale_.ruler_width = Width(layout_.ruler);
  if (scroll_) {
    scroll_->setGeometry(PaintRect(layout_.scroll_bar));
    scroll_->setVisible(view_ && layout_.scroll_shown);
  }
  // The film rectangle may have moved or changed size, so the pixels kept from the last draw can't
  // be shifted any more.
  film_cache_first_.reset();
  shown_.reset();
  Invalidate(QRect(), false);
}

void CTimeBar::UpdateThumbnailSize() {
  if (engine_) {
    frame_width_ = engine_->GetFrameWidth();
    frame_height_ = engine_->GetFrameHeight();
  }
  const int width = ThumbnailWidth(frame_width_, frame_height_, settings_.film_height);
  // Thumbnails of another width can't stand beside those already in the strip, so the strip is
  // drawn anew.
  if (width != scale_.thumbnail_width) film_cache_first_.reset();
  scale_.thumbnail_width = width;
}

void CTimeBar::SetView(CFrameView* view) {
  view_ = view;
  shown_.reset();
  Invalidate(QRect(), false);
  if (view) {
    IMovieDocument* document = view->GetMovieDocument();
    // The kept strip shows the old document's frames. A second view of the same document may go on
    // using it.
    if (document != document_) film_cache_first_.reset();
    document_ = document;
    // Both pointers must be set before Update, which returns at once without an engine.
    engine_ = view->GetEngine();
    Update();
  } else {
    document_ = nullptr;
    engine_ = nullptr;
    has_sound_ = false;
    // Besides marking the bar as empty, the 0 makes the next view's duration count as changed, so
    // Update rebuilds the step table and the layout.
    scale_.frame_duration = 0;
    film_cache_first_.reset();
  }
  setEnabled(view != nullptr);
  if (scroll_) scroll_->setVisible(view && layout_.scroll_shown);
}

// Takes over the state of the view and engine. The order counts: duration and sound settle the
// layout, the layout and thumbnail size settle the cells, and only then can the strip be placed.
void CTimeBar::Update() {
  if (!view_ || !engine_) return;
  IAviLayer* image = engine_->GetImageLayer();
  IMovieLayer* movie = image ? image->GetMovieLayer() : nullptr;
  const bool sound = movie && movie->HasChannels(kChannelAudio) != 0;
  const double duration = engine_->GetFrameDuration();
  // Sound adds a strip to the layout, and the step table is built from the frame duration, so a
  // change in either calls for both to be redone.
  if (sound != has_sound_ || !NearlyEqual(duration, scale_.frame_duration, kRealTolerance)) {
    has_sound_ = sound;
    scale_.frame_duration = duration;
    scale_.steps = BuildStepTable(duration);
    RecalcLayout();
  }
  UpdateThumbnailSize();
  movie_length_ = engine_->GetMovieLength();
  // Rounds to the nearest count, so that a quotient of 29.9999 still gives 30 frames. A duration
  // of 0 gives none.
  frame_count_ = duration > 0 ? TruncateTo<std::int32_t>(movie_length_ / duration + 0.5) : 0;
  scale_.step = std::clamp<int>(view_->GetThumbnailStep(), 0, kTimeStepCount - 1);
  scale_.start = view_->GetTimeBarStart();
  // follow_ is false for the one pass that resizeEvent starts and is set again right after.
  strip_ = PlaceStrip(scale_, view_->GetTime(), movie_length_, follow_);
  follow_ = true;
  // The start is moved to a whole step and handed back to the view, so that the next Update begins
  // from the same cell.
  scale_.start = strip_.first * scale_.Step();
  view_->SetTimeBarStart(scale_.start);
  SetScrollInfo();
  segment_start_ = scale_.TimeToFrame(engine_->GetSegmentStart());
  segment_end_ = scale_.TimeToFrame(engine_->GetSegmentEnd());
  // During a drag the ends in drag_ belong to the mouse. Copying the engine's segment would make
  // the band jump back at the next idle pass.
  if (!drag_.running) {
    drag_.start = segment_start_;
    drag_.end = segment_end_;
  }
  // The bar is drawn again only when what it shows changed (Update also runs
  // at every idle pass).
  const Shown shown{strip_.first, strip_.visible, strip_.total, segment_start_, segment_end_,
                    scale_.TimeToFrame(view_->GetTime()), scale_.step, scale_.thumbnail_width,
                    engine_->GetTimeMode(), scale_.frame_duration, has_sound_};
  if (shown == shown_) return;
  shown_ = shown;
  Invalidate(QRect(), false);
}

// The end comes before the start in the parameters, but the two are sorted, so either order works.
// Changes from another engine are ignored.
void CTimeBar::OnFramesChanged(double end, double start, IEditEngine* engine) {
  if (!engine || engine != engine_ || !view_) return;
  const double from = std::min(start, end), to = std::max(start, end);
  const double low = scale_.start - kRulerSlack;
  const double high = scale_.start + strip_.visible * scale_.Step() + kRulerSlack;
  // The third test catches a change that spans the whole visible part. With 10 to 20 shown and 0
  // to 30 changed, neither end lies inside.
  const bool overlaps = (from >= low && from <= high) || (to >= low && to <= high) || (from <= low && to >= high);
  if (!overlaps) return;
  // Makes the next DrawFilmStrip discard its kept pixels, which show the frames as they were
  // before the change.
  film_dirty_ = true;
  Invalidate(QRect(), false);
}

void CTimeBar::SetScrollInfo() {
  // The last position is total - 1, held at 0 for an empty strip so that the range is never
  // reversed.
  if (scroll_) scroll_->SetScrollInfo(strip_.first, strip_.visible, 0, std::max(strip_.total - 1, 0));
}

// Moves the strip without drawing it, so the caller has to repaint. It also has to pass a cell
// within the strip, since first is taken as it is.
void CTimeBar::ScrollTo(std::int32_t first) {
  strip_.first = first;
  scale_.start = first * scale_.Step();
  if (view_) view_->SetTimeBarStart(scale_.start);
  SetScrollInfo();
}

void CTimeBar::resizeEvent(QResizeEvent* event) {
  ui::BackingWindow::resizeEvent(event);
  RecalcLayout();
  UpdateThumbnailSize();
  // Keeps the strip where it is for this Update, so that resizing does not scroll it to the
  // current frame.
  follow_ = false;
  Update();
}

// Painting.

void CTimeBar::OnDraw(ui::DeviceContext& dc) {
  QImage& target = *dc.Target();
  if (!HasMovie()) {
    target.fill(QColor(128, 128, 128));
    // The fill has just overwritten the film strip's pixels, so they must not be shifted later.
    film_cache_first_.reset();
    return;
  }
  // Only the parts the invalid rectangle touches are drawn again; what lies
  // between them is the background. The film strip is never erased: its
  // picture is kept for the next scroll.
  const QRect clip = dc.GetClipBox();
  // The added row at the bottom allows for the ruler, which is painted one pixel taller than its
  // rectangle.
  const auto touched = [&clip](const QRect& edges) { return clip.intersects(PaintRect(edges).adjusted(0, 0, 0, 1)); };
  QPainter painter(&target);
  for (const QRect& r : QRegion(clip).subtracted(QRegion(PaintRect(layout_.film))))
    painter.fillRect(r, QColor(128, 128, 128));
  if (!layout_.scroll_shown) {
    const bool held = captured_ && press_on_ == Press::kButton;
    // The pressed picture shows only while a button press is captured and press_ lies inside that
    // arrow.
    painter.drawImage(PaintRect(layout_.right_button), arrows_[held && Inside(layout_.right_button, press_) ? 1 : 0]);
    painter.drawImage(PaintRect(layout_.left_button), arrows_[held && Inside(layout_.left_button, press_) ? 3 : 2]);
  }
  if (touched(layout_.right_panel)) {
    painter.fillRect(PaintRect(layout_.right_panel), QColor(192, 192, 192));
    painter.setPen(Qt::black);
    painter.drawRect(PaintRect(layout_.right_panel).adjusted(0, 0, -1, -1));
  }
  // The helpers below open their own painters or write to the pixels directly, and an image can
  // have just one active painter.
  painter.end();
  if (touched(layout_.left_panel)) DrawTimeScale(target);
  if (touched(layout_.ruler)) DrawRuler(target);
  if (layout_.sprockets_shown) {
    if (touched(layout_.upper_sprockets)) DrawSprockets(target, layout_.upper_sprockets);
    if (touched(layout_.lower_sprockets)) DrawSprockets(target, layout_.lower_sprockets);
  }
  if (layout_.sound_shown && touched(layout_.sound)) DrawSoundStrip(target);
  if (layout_.film_shown && touched(layout_.film)) DrawFilmStrip(target);
}

void CTimeBar::RepaintRuler() { Invalidate(PaintRect(layout_.ruler).adjusted(0, 0, 0, 1), false); }

void CTimeBar::DrawRuler(QImage& target) {
  const QRect ruler = PaintRect(layout_.ruler);
  if (ruler.width() <= 0) return;
  // The ruler is composed in an image of its own, with x = 0 at the ruler's left edge, and copied
  // over in one step. local() converts bar coordinates to it.
  QImage image(ruler.width(), ruler.height() + 1, QImage::Format_RGB32);
  QPainter p(&image);
  p.drawImage(image.rect(), ruler_background_);
  const int left = 0, right = ruler.width(), bottom = ruler.height();
  const auto local = [&](int x) { return x - ruler.left(); };
  // The segment band, its gradient fixed to the segment while it scrolls.
  const std::int32_t first = std::min(drag_.start, drag_.end), last = std::max(drag_.start, drag_.end);
  // The last frame belongs to the segment, so the band runs to the start of the frame after it. A
  // segment of one frame still has width.
  const int x0 = local(scale_.FrameToX(first)), x1 = local(scale_.FrameToX(last + 1));
  if (x1 > left && x0 < right && x1 > x0) {
    const int band_left = std::max(x0, left), band_right = std::min(x1, right);
    const QRect band(band_left, 0, band_right - band_left, bottom);
    // In time mode the gradient spans the whole segment and only the visible part is cut out. With
    // x0 = -50, x1 = 150 and right = 100, the span is 200, from is 50 / 200 * 1024 = 256 and to is
    // 1024 - 256 = 768.
    if (engine_->GetTimeMode() == kTimeMode) {
      const double span = x1 - x0;
      const double from = x0 < left ? (left - x0) / span * 1024 : 0.0;
      const double to = x1 > right ? 1024 + (right - x1) / span * 1024 : 1024.0;
      p.drawImage(QRectF(band), time_gradient_, QRectF(from, 0, std::max(to - from, 1.0), 1));
    } else {
      p.drawImage(band, frame_gradient_);
    }
    p.setPen(Qt::black);
    // An edge line is drawn only when that end of the segment is in view, so a band cut off by the
    // ruler's side stays open there.
    if (x0 >= left && x0 < right) p.drawLine(x0, 0, x0, bottom);
    if (x1 >= left && x1 < right) p.drawLine(x1, 0, x1, bottom);
  }
  // The current frame.
  const std::int32_t current = scale_.TimeToFrame(view_->GetTime());
  int c0 = local(scale_.FrameToX(current)), c1 = local(scale_.FrameToX(current + 1));
  // Keeps the mark at least 4 pixels wide, since a frame can be narrower than a pixel at coarse
  // steps.
  if (c1 - c0 < 4) c1 = c0 + 4;
  if (c1 > left && c0 < right) {
    const int top = bottom - 3 * settings_.ruler_height / 8;
    p.setPen(Qt::black);
    p.setBrush(QColor(255, 0, 0));
    // The pen adds a pixel to the width and height, so one is taken off to end the mark at c1 - 1.
    p.drawRect(c0, top, c1 - c0 - 1, bottom - top - 1);
  }
  p.setPen(Qt::black);
  p.drawLine(left, bottom - 1, right, bottom - 1);
  // Ticks and labels.
  p.setFont(label_font_);
  const QFontMetrics metrics(label_font_);
  const bool frames = scale_.step < 4;
  // Labels must be more than 4/3 of a sample text apart. With a reference of 100 and cells of 40,
  // the distance reaches 120 at the third tick after a label, so every third tick gets one.
  const double reference = metrics.horizontalAdvance(frames ? "1234" : "00:00:00") * 4.0 / 3.0;
  const double last_time = (frame_count_ - 1) * scale_.frame_duration;
  double since_label = 0;
  for (int i = 0; i <= strip_.visible; ++i) {
    const double t = (strip_.first + i) * scale_.Step();
    // The slack absorbs rounding in t, so that the tick of the last frame isn't lost.
    if (t > last_time + kRulerSlack) break;
    const int x = scale_.Cell() * i + kCellGap;
    p.drawLine(x, bottom, x, bottom - settings_.ruler_height / 2);
    if (i == 0 || since_label > reference) {
      // Frames count from 0 inside the bar and from 1 on the labels. At coarser steps a clock time
      // is shown instead.
      const std::string text =
          frames ? std::to_string(scale_.TimeToFrame(t) + 1) : FormatRulerTime(t + kRulerSlack);
      p.drawText(QPoint(x + 2, metrics.ascent() - metrics.leading()), QString::fromStdString(text));
      since_label = 0;
    }
    since_label += scale_.Cell();
  }
  p.end();
  QPainter out(&target);
  out.drawImage(ruler.topLeft(), image);
}

void CTimeBar::RedrawFilmStrip() {
  // Draws straight into the backing image without waiting for a paint pass, hence the cast.
  QImage& backing = const_cast<QImage&>(Backing());
  if (HasMovie() && layout_.film_shown) DrawFilmStrip(backing);
  // This is QWidget's update, which schedules a repaint of the area, and not the bar's own Update.
  update(PaintRect(layout_.film));
}

std::uint32_t CTimeBar::ThumbnailStampOf(IMovieDocument* document) {
  const std::pair<std::string, bool> key(document ? document->GetPathName() : std::string(),
                                         document && document->IsModified());
  // ThumbnailStamp reads the file's size and time from disk, so its result is kept until the
  // document, its path or its modified flag changes.
  if (!stamp_ || stamp_document_ != document || stamp_key_ != key) {
    stamp_ = ThumbnailStamp(document);
    stamp_document_ = document;
    stamp_key_ = key;
  }
  return *stamp_;
}

void CTimeBar::DropFilmStripCache() {
  film_cache_first_.reset();
  Invalidate(PaintRect(layout_.film), false);
}

namespace {

// Row y of a 32-bit image whose bits were taken once (no detach per row).
QRgb* Row(std::uint8_t* bits, qsizetype stride, int y) { return reinterpret_cast<QRgb*>(bits + y * stride); }

// Writes without bounds checks, so r must already lie within the image. QRect's bottom is
// inclusive.
void FillPixels(std::uint8_t* bits, qsizetype stride, const QRect& r, QRgb colour) {
  for (int y = r.top(); y <= r.bottom(); ++y) std::fill_n(Row(bits, stride, y) + r.left(), r.width(), colour);
}

// v / 255 rounded, exact for v in 0..65025.
inline int Div255(int v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// The thumbnail's premultiplied pixels over the target at (x, y), clipped
// to `clip`.
void CompositeThumbnail(std::uint8_t* bits, qsizetype stride, int x, int y, const ThumbnailImage& thumb,
                        const QRect& clip) {
  // An empty intersection has its bottom above its top, so the loop below doesn't run.
  const QRect r = QRect(x, y, thumb.width, thumb.height) & clip;
  for (int ty = r.top(); ty <= r.bottom(); ++ty) {
    // Starts at the first visible pixel: whole rows above the clip and columns left of it are
    // skipped, at 4 bytes a pixel in the order red, green, blue, alpha.
    const std::uint8_t* src =
        thumb.pixels.data() + (static_cast<std::size_t>(ty - y) * thumb.width + (r.left() - x)) * 4;
    QRgb* row = Row(bits, stride, ty) + r.left();
    unsigned alpha = 255;
    // The AND stays 255 only if each alpha in the row is 255. Such a row is copied without
    // blending.
    for (int i = 0; i < r.width(); ++i) alpha &= src[4 * i + 3];
    if (alpha == 255) {
      for (int i = 0; i < r.width(); ++i)
        row[i] = 0xFF000000u | (static_cast<QRgb>(src[4 * i]) << 16) | (static_cast<QRgb>(src[4 * i + 1]) << 8) |
                 src[4 * i + 2];
      continue;
    }
    for (int i = 0; i < r.width(); ++i, src += 4) {
      // The source colours are already multiplied by their alpha, so only the target is scaled.
      // With alpha 128, source red 64 and target red 200, keep is 127, 200 * 127 / 255 rounds to
      // 100, and the result is 164.
      const int keep = 255 - src[3];
      const QRgb d = row[i];
      row[i] = qRgb(src[0] + Div255(qRed(d) * keep), src[1] + Div255(qGreen(d) * keep),
                    src[2] + Div255(qBlue(d) * keep));
    }
  }
}

}  // namespace

void CTimeBar::DrawFilmStrip(QImage& target) {
  const QRect strip = PaintRect(layout_.film) & target.rect();
  // The pixels are written as 32-bit values, so another depth would be corrupted.
  if (strip.width() <= 0 || strip.height() <= 0 || target.depth() != 32) return;
  // The strip as last drawn stays in the backing image: after a scroll it
  // moves there and only the cells that came in are drawn.
  const std::optional<std::int32_t> cached = film_dirty_ ? std::nullopt : film_cache_first_;
  const CellRun run = CellsToDraw(cached, strip_.first, strip_.visible, scale_.Cell(), strip.width());
  std::uint8_t* bits = target.bits();
  const qsizetype stride = target.bytesPerLine();
  if (run.reuse && run.shift != 0) {
    // With a strip 300 wide and a shift of -80, 220 pixels of each row move from 80 pixels in to
    // the left edge, and the right 80 are left for new cells.
    const int count = strip.width() - std::abs(run.shift);
    const int from = strip.left() + std::max(-run.shift, 0), to = strip.left() + std::max(run.shift, 0);
    for (int y = strip.top(); y <= strip.bottom(); ++y) {
      QRgb* row = Row(bits, stride, y);
      // Source and target overlap within the row, which memmove allows and memcpy does not.
      std::memmove(row + to, row + from, static_cast<std::size_t>(count) * sizeof(QRgb));
    }
  }
  // Without reuse the whole strip is cleared. Otherwise only the cells that came in are, so that
  // no shifted leftovers show in their gaps or behind transparent thumbnails.
  if (!run.reuse) {
    FillPixels(bits, stride, strip, kGrey);
  } else if (run.to >= run.from) {
    const int left = strip.left() + scale_.Cell() * run.from;
    const int right = std::min(strip.left() + scale_.Cell() * (run.to + 1), strip.right() + 1);
    if (right > left) FillPixels(bits, stride, QRect(left, strip.top(), right - left, strip.height()), kGrey);
  }
  IThumbnailCache* cache = document_ && document_->GetHost() ? document_->GetHost()->GetThumbnailCache() : nullptr;
  const double last_time = (frame_count_ - 1) * scale_.frame_duration;
  const std::uint32_t stamp = ThumbnailStampOf(document_);
  for (int i = run.from; i <= run.to; ++i) {
    const double t = (strip_.first + i) * scale_.Step();
    if (t > last_time + kRulerSlack) break;
    const int x = scale_.Cell() * i + kCellGap;
    if (x >= strip.width()) break;  // wholly past the strip's end
    // A pending Escape ends the fetching, and the cells not reached keep their grey.
    if (host_.EscapePending()) break;
    // Asks for a span one frame long, centred on t.
    const double half = scale_.frame_duration / 2;
    const std::int32_t id =
        engine_->GetThumbnail(t - half, t + half, scale_.thumbnail_width, settings_.film_height, stamp, nullptr);
    ++fetched_;
    const ThumbnailImage* thumb = cache && id ? cache->GetImage(static_cast<std::uint32_t>(id)) : nullptr;
    // CompositeThumbnail reads the pixels by raw offsets, so an image with fewer bytes than its
    // size calls for must be skipped here.
    if (!thumb || thumb->width <= 0 || thumb->height <= 0 ||
        thumb->pixels.size() < static_cast<std::size_t>(thumb->width) * thumb->height * 4)
      continue;
    CompositeThumbnail(bits, stride, strip.left() + x, strip.top(), *thumb, strip);
  }
  // From now on the strip's pixels count as starting at this cell, which is what the next call
  // measures its shift from.
  film_cache_first_ = strip_.first;
  film_dirty_ = false;
}

// Returns a copy, so later drawing into the backing image does not alter it.
QImage CTimeBar::FilmStripImage() const { return Backing().copy(PaintRect(layout_.film)); }

void CTimeBar::DrawSprockets(QImage& target, const QRect& edges) {
  const QRect row = PaintRect(edges);
  if (row.width() <= 0 || sprocket_.isNull()) return;
  QPainter p(&target);
  p.fillRect(row, QColor(192, 192, 192));
  const int step = 2 * sprocket_.width();
  // The holes stand two picture widths apart. A row of 100 with a picture 8 wide gives 12 / 2 + 1
  // = 7 copies, the last at 3 + 6 * 16 = 99, where the clip cuts it off.
  const int copies = (row.width() / sprocket_.width()) / 2 + 1;
  p.setClipRect(row);
  for (int i = 0; i < copies; ++i) p.drawImage(row.left() + 3 + i * step, row.top() + 4, sprocket_);
}

// Reads and draws the sound of the visible time anew on each call. When a step on the way to the
// samples fails, the plain grey strip with its border lines remains.
void CTimeBar::DrawSoundStrip(QImage& target) {
  const QRect strip = PaintRect(layout_.sound);
  if (strip.width() <= 0 || strip.height() <= 0) return;
  QImage image(strip.size(), QImage::Format_RGB32);
  image.fill(kStripGrey);
  IAviLayer* layer = engine_->GetImageLayer();
  IMovieLayer* movie = layer ? layer->GetMovieLayer() : nullptr;
  ComPtr<IMovieFile> file;
  if (movie) movie->QueryInterface(IMovieFile::kIid, file.OutVoid());
  IAVIStream* stream = nullptr;
  if (file && file->GetChannelStream(kChannelAudio, &stream) == S_OK && stream) {
    std::uint8_t format_bytes[64] = {};
    // Passes the buffer's size in and receives the format's size back, which is clamped below
    // before a span is made from it.
    std::int32_t format_size = sizeof format_bytes;
    AviStreamInfo info;
    if (Succeeded(stream->ReadFormat(0, format_bytes, &format_size)) && Succeeded(stream->Info(&info))) {
      const std::optional<SoundFormat> format = ReadSoundFormat(
          std::span(format_bytes, static_cast<std::size_t>(std::clamp(format_size, 0, 64))), info.sample_size);
      if (format) {
        // Times become sample numbers: a start of 2 s at 22050 samples a second gives 44100.
        const auto first = TruncateTo<std::int64_t>(scale_.start * format->rate);
        const auto visible = TruncateTo<std::int64_t>(scale_.VisibleTime() * format->rate);
        // The view may reach past the end of the sound, so the read stops at the stream's last
        // sample.
        const std::int64_t end = std::min<std::int64_t>(first + visible, info.start + info.length);
        const std::int64_t count = end - first;
        if (visible > 0 && count > 0) {
          // Worked out in 64 bits, so that a long view can't overflow before it is compared with
          // the limit. Past the limit nothing is read, and another grey says so.
          const std::uint64_t bytes = 2ull * static_cast<std::uint64_t>(count) * info.sample_size;
          if (bytes >= kSoundReadLimit) {
            image.fill(kTooMuchSoundGrey);
          } else {
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bytes));
            std::int32_t read_bytes = 0, read_samples = 0;
            if (Succeeded(stream->Read(static_cast<std::int32_t>(first), static_cast<std::int32_t>(count), buffer.data(),
                                       static_cast<std::int32_t>(buffer.size()), &read_bytes, &read_samples))) {
              // Cuts the buffer to what was really read, so that the zeros after it aren't drawn
              // as silence.
              buffer.resize(static_cast<std::size_t>(std::clamp<std::int32_t>(read_bytes, 0, buffer.size())));
              // Gets the full visible range and not the shorter count, so that sound ending early
              // keeps its time scale instead of being stretched.
              DrawWaveform(image, image.rect(), *format, buffer, {first, visible});
            }
          }
        }
      }
    }
  }
  QPainter p(&image);
  p.setPen(Qt::black);
  p.drawLine(0, 0, image.width() - 1, 0);
  p.drawLine(0, image.height() - 1, image.width() - 1, image.height() - 1);
  p.end();
  QPainter out(&target);
  out.drawImage(strip.topLeft(), image);
}

CTimeBar::TimeScaleGeometry CTimeBar::ScaleGeometry() const {
  const QRect panel = PaintRect(layout_.left_panel);
  TimeScaleGeometry g;
  int y = panel.top() + 2;
  // y moves down the panel as parts are placed. The picture and the label each take space only if
  // enough is left for the ticks below.
  if (!scale_picture_.isNull() && 4 * scale_picture_.height() < panel.height()) {
    g.picture = true;
    y += scale_picture_.height() + 2;
  }
  const int text = QFontMetrics(panel_font_).height();
  if (3 * text < panel.bottom() - y) {
    g.label_top = y;
    y += text;
  }
  g.top = y;
  // The room that is left is shared among twelve ticks. With the panel's bottom at 99 and y at 36,
  // the spacing is (99 - 36 - 3) / 12 = 5.
  g.spacing = std::max((panel.bottom() - y - 3) / 12, 1);
  return g;
}

void CTimeBar::DrawTimeScale(QImage& target) {
  const QRect panel = PaintRect(layout_.left_panel);
  if (panel.width() <= 0 || panel.height() <= 0) return;
  QPainter p(&target);
  p.fillRect(panel, QColor(192, 192, 192));
  const TimeScaleGeometry g = ScaleGeometry();
  if (g.picture) p.drawImage(panel.left() + 1, panel.top() + 2, scale_picture_);
  p.setFont(panel_font_);
  if (g.label_top >= 0) {
    // The step names are consecutive string resources, so their order has to match the step table.
    const std::string label = ProgramResources().Strings().Load(61220 + scale_.step);
    p.drawText(QRect(panel.left(), g.label_top, panel.width(), QFontMetrics(panel_font_).height()),
               Qt::AlignHCenter, QString::fromStdString(label));
  }
  const int y = g.top, spacing = g.spacing;
  p.setPen(Qt::black);
  for (int i = 0; i < 12; ++i) {
    const int ty = y + spacing * i;
    // Ticks grow longer downwards. In a panel 43 wide, tick 6 ends 5 + 40 * 6 / 12 * 0.75 = 20
    // pixels from the left.
    p.drawLine(panel.left() + 3, ty, panel.left() + 5 + TruncateTo<int>((panel.width() - 3) * i / 12.0 * 0.75), ty);
  }
  // The red mark is a 4 by 4 square at the start of the current step's tick.
  const int sy = y + spacing * scale_.step;
  p.fillRect(QRect(QPoint(panel.left() + 3, sy - 2), QPoint(panel.left() + 6, sy + 1)), QColor(255, 0, 0));
  p.setBrush(Qt::NoBrush);
  p.drawRect(panel.adjusted(0, 0, -1, -1));
}

}  // namespace mosaro::views
