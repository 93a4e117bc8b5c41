/*
 * Shows the About box with its logo and a looping video or still picture, and runs the credits
 * game reached from it. A right double-click starts a timer-driven animation and unlocks a search
 * for a spot in a window the caller names. That search moves through HuntState by timers, and once
 * the prize is taken, stopping the hunt sets the credits rolling over the main window. The single
 * CreditsState carries pictures, rectangles and progress between these stages, so StartPrizeHunt
 * does nothing until StartAnimation has succeeded. Credits pictures are drawn on a CreditsCanvas
 * laid over the window concerned.
 */
#include "app/about_box.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QtDebug>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/wisp_app.h"
#include "core/interfaces/pict.h"
#include "model/movie_factory.h"
#include "platform/movie/avi_reader.h"
#include "platform/sound/sound.h"
#include "platform/ui/device_context.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/window_timers.h"
#include "resources/pictures.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"
#include "views/main_frame.h"

namespace mosaro {
namespace {

using credits::AboutStep;
using credits::HuntState;
using credits::Sound;

constexpr const char* kTemplate = "308";
constexpr int kNotices = 1001, kVideoArea = 218, kLogoArea = 221, kAuthors = 196, kIcon = -1;
constexpr int kCancelButton = 2;
constexpr const char* kFirstClip = ":/mosaro/about_credits1.avi";
constexpr const char* kSecondClip = ":/mosaro/about_credits2.avi";
constexpr int kVideoTimer = 8331;

// The conversions go through width and height because QRect::right() is one less than left plus
// width: 10 to 30 becomes a QRect of width 20 whose right() is 29, and ToIntRect gives 30 back.
QRect ToQRect(const IntRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
IntRect ToIntRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
IntRect Moved(IntRect r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// A credits clip: the frames of the first video stream of one of the
// program's own AVI files.
class CreditsClip {
 public:
  // Gives null when the resource cannot be read, when parsing throws, or when the constructor
  // found no usable stream, so callers need only one test.
  static std::unique_ptr<CreditsClip> Open(const char* resource) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray bytes = file.readAll();
    try {
      auto data = std::make_shared<const movie::Bytes>(bytes.begin(), bytes.end());
      auto clip = std::unique_ptr<CreditsClip>(new CreditsClip(movie::ReadAvi(data)));
      return clip->stream_ >= 0 ? std::move(clip) : nullptr;
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  int Width() const { return header_.width; }
  // A top-down frame has a negative height in its header.
  int Height() const { return std::abs(header_.height); }
  // Frame n, or a null image when the clip has none.
  QImage Frame(int n) const {
    if (n < 0 || static_cast<std::uint32_t>(n) >= store_.SampleCount(stream_)) return {};
    const auto bits = store_.Sample(stream_, static_cast<std::uint32_t>(n));
    // A sample shorter than a whole picture is refused here, since the loop below reads every row
    // from it.
    if (bits.size() < movie::DibImageSize(header_.width, header_.height, header_.bit_count)) return {};
    QImage image(header_.width, Height(), QImage::Format_RGBA8888);
    for (int y = 0; y < Height(); ++y)
      movie::DibRowToRgba(header_, palette_, bits.data(), y, 0, header_.width, image.scanLine(y));
    return image;
  }

 private:
  explicit CreditsClip(movie::MovieStore store) : store_(std::move(store)) {
    // Takes the first video stream whose header parses and whose format is a plain frame; with
    // none, stream_ stays -1 and Open rejects the clip.
    for (int i = 0; i < store_.StreamCount(); ++i) {
      const auto& s = store_.Stream(i);
      if (s.info.type != kStreamTypeVideo || !s.format) continue;
      const auto header = movie::ParseBitmapHeader(*s.format);
      if (!header || !movie::IsPlainFrameFormat(*header)) continue;
      stream_ = i;
      header_ = *header;
      palette_ = movie::PaletteOf(*s.format);
      break;
    }
  }
  movie::MovieStore store_;
  int stream_ = -1;
  movie::BitmapHeader header_;
  std::vector<std::uint32_t> palette_;
};

struct CreditsState {
  // Set once by StartAnimation and not cleared when the About box closes, so the hunt stays
  // available for the rest of the run.
  bool unlocked = false;
  HuntState hunt = HuntState::kNever;
  int tick = 0;
  std::unique_ptr<CreditsClip> clip;
  // In client coordinates of the window that last called SavePictures: panel is the moving piece,
  // home its starting place, and side the neighbouring area it slides over.
  IntRect panel, home, side;
  IntPoint target;
  QImage panel_picture, side_picture;
  QImage prize, prized;
  QImage credits;
  std::int64_t last_distance = 0;
  credits::RollState roll;
  IntPoint roll_origin;
  std::int32_t roll_height = 0;
};

CreditsState& State() {
  // A function-local static is made on first use and lives until the program ends, which lets the
  // About box hand its state to a hunt started after it has closed.
  static CreditsState state;
  return state;
}

// The looped sound runs on until something stops or replaces it, and kNone leaves a sound that is
// already playing alone.
void Play(Sound sound) {
  if (sound == Sound::kStop) {
    sound::StopSound();
  } else if (sound == Sound::kBurnLooped) {
    PlayResourceSound(credits::SoundName(sound), sound::kSoundAsync | sound::kSoundLoop);
  } else if (sound != Sound::kNone) {
    PlayResourceSound(credits::SoundName(sound), sound::kSoundAsync);
  }
}

// The panel and side rectangles (client coordinates of window) and the
// pictures under them; home is where the panel is now.
void SavePictures(QWidget* window, const IntRect& panel, const IntRect& side) {
  CreditsState& s = State();
  CreditsCanvas& canvas = CreditsCanvas::Of(window);
  s.panel = s.home = panel;
  s.side = side;
  // Both pictures have to be grabbed before the first move is drawn, or the side picture would
  // contain the panel and could not restore the background.
  s.panel_picture = canvas.Grab(ToQRect(panel));
  s.side_picture = canvas.Grab(ToQRect(side));
}

void DrawPicture(QWidget* window, const QImage& picture, const IntRect& at) {
  if (picture.isNull()) return;
  CreditsCanvas::Of(window).Draw(picture, ToQRect(at), picture.rect());
}

// Frame n of the open clip into r, its leftmost `cut` columns left out.
void DrawClipFrame(QWidget* window, int n, const IntRect& r, int cut) {
  const CreditsState& s = State();
  if (!s.clip) return;
  const QImage frame = s.clip->Frame(n);

  // At least one column must remain in both the target and the frame. With both 200 wide and a cut
  // of 50, columns 50 to 199 land 50 pixels right of r.left, so the rest of the picture keeps its
  // place.
  if (frame.isNull() || cut >= r.Width() || cut >= frame.width()) return;
  CreditsCanvas::Of(window).Draw(frame, QRect(r.left + cut, r.top, r.Width() - cut, r.Height()),
                                 QRect(cut, 0, frame.width() - cut, frame.height()));
}

QWidget* MainWindow() {
  views::CMainFrame* frame = views::CMainFrame::Get();
  // Before the main frame exists, the window the dialogs use stands in; this can still be null, so
  // callers test the result.
  return frame ? static_cast<QWidget*>(frame) : dialogs::MainWindow();
}

QFont CreditsFont() {
  struct Candidate {
    const char* face;
    int height;
  };
  constexpr Candidate candidates[] = {{"Times New Roman", 12}, {"Times New Roman", 11}, {"Times New Roman", 9},
                                      {"Times New Roman", 7},  {"Courier New", 11},     {"Courier New", 9},
                                      {"Courier New", 8},      {"Courier New", 6}};
  QFont font;
  // Takes the first font whose "TEST" is 2 to 11 pixels high as rendered on this system; when none
  // fits, the last candidate stays in use.
  for (const Candidate& c : candidates) {
    font = QFont(c.face);
    font.setPixelSize(c.height);
    const int h = QFontMetrics(font).boundingRect("TEST").height();
    if (h >= 2 && h <= 11) break;
  }
  return font;
}

void BuildCreditsBitmap() {
  CreditsState& s = State();
  s.credits = QImage(credits::kCreditsWidth, credits::kCreditsHeight, QImage::Format_ARGB32_Premultiplied);
  s.credits.fill(Qt::white);
  QPainter painter(&s.credits);
  painter.setFont(CreditsFont());
  painter.setPen(Qt::black);
  const QFontMetrics metrics(painter.font());
  std::int32_t y = 0;
  bool first = true;
  for (const auto& group : credits::CreditsGroups()) {
    if (!first) y += credits::kGroupGap;
    first = false;
    for (std::string_view line : group) {
      const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
      const int width = metrics.horizontalAdvance(text);
      // drawText places the baseline, so the ascent is added to make y the top of the line.
      painter.drawText((credits::kCreditsWidth - width) / 2, y + metrics.ascent(), text);
      y = credits::NextLinePosition(y, metrics.height());
    }
  }
  painter.end();
  // Starts the roll from its beginning, even if an earlier hunt had already advanced it.
  s.roll = {};
  if (QWidget* main = MainWindow()) {
    QRect area = main->rect();
    // The roll is centred on the client area inside the frame, but the canvas covers the whole
    // main window, so the area is mapped into the main window's coordinates.
    if (auto* frame = views::CMainFrame::Get(); frame && frame->Client())
      area = QRect(frame->Client()->mapTo(main, QPoint(0, 0)), frame->Client()->size());
    s.roll_origin = {area.left() + (area.width() - credits::kCreditsWidth) / 2, area.top()};
    s.roll_height = area.height();
  }
}

void RollTick() {
  CreditsState& s = State();
  QWidget* main = MainWindow();
  if (!main || s.credits.isNull()) return;
  if (auto* frame = views::CMainFrame::Get(); frame && frame->Client())
    s.roll_height = frame->Client()->height();
  // Each returned strip is copied without scaling: b.rows rows of the credits bitmap from
  // b.source_top down, placed at b.x and b.y. The height was read afresh above, so the roll
  // follows a resized client area.
  for (const credits::RollBlit& b : credits::RollTick(s.roll, s.roll_height, s.roll_origin)) {
    CreditsCanvas::Of(main).Draw(s.credits, QRect(b.x, b.y, credits::kCreditsWidth, b.rows),
                                 QRect(0, b.source_top, credits::kCreditsWidth, b.rows));
  }
}

bool LeftButtonDown() { return (QApplication::mouseButtons() & Qt::LeftButton) != 0; }
IntPoint CursorIn(QWidget* window) {
  const QPoint p = window->mapFromGlobal(QCursor::pos());
  return {p.x(), p.y()};
}
// The panel picture in the hunt is a picture of this button, so the real button has to travel with
// it.
void MoveCancelButton(QWidget* window) {
  if (QWidget* cancel = ui::FindControl(window, kCancelButton)) cancel->move(State().panel.left, State().panel.top);
}

void ClosingTick(QWidget* w) {
  CreditsState& s = State();
  if (s.hunt != HuntState::kTaken) return;
  // Equality suffices because the panel moves one pixel a tick. From top 97 with home at 100,
  // three ticks bring it to 98, 99 and 100, and the fourth ends the timer and draws the panel at
  // rest.
  if (s.panel.top == s.home.top) {
    ui::KillTimer(w, credits::kClosingTimer);
    DrawPicture(w, s.panel_picture, s.home);
    return;
  }
  Play(Sound::kOpen);
  s.panel = Moved(s.panel, 0, 1);
  // The background goes first, to wipe the panel's previous position, and the panel is then drawn
  // over it.
  DrawPicture(w, s.side_picture, s.side);
  DrawPicture(w, s.panel_picture, s.panel);
  MoveCancelButton(w);
}

void OpenTick(QWidget* w) {
  CreditsState& s = State();
  if (s.hunt != HuntState::kOpen) return;
  // The mouse is polled rather than handled as an event: the cursor must be on the prize with the
  // left button down at the moment of a tick.
  if (!credits::OnPrize(CursorIn(w), s.home) || !LeftButtonDown()) return;
  ui::KillTimer(w, credits::kOpenTimer);
  DrawPicture(w, s.prized, s.home);
  // Built now so that the bitmap, the origin and the height are ready when StopPrizeHunt starts
  // the roll.
  BuildCreditsBitmap();
  s.hunt = HuntState::kTaken;
  ui::SetTimer(w, credits::kClosingTimer, 200, [w](int) { ClosingTick(w); });
}

void OpeningTick(QWidget* w) {
  CreditsState& s = State();
  if (s.hunt != HuntState::kOpening) return;
  if (credits::OpeningDone(s.panel, s.home)) {
    ui::KillTimer(w, credits::kOpeningTimer);
    DrawPicture(w, s.prize, s.home);
    s.hunt = HuntState::kOpen;
    ui::SetTimer(w, credits::kOpenTimer, 200, [w](int) { OpenTick(w); });
    return;
  }
  // Each tick lifts the panel one pixel. The picture of the home area is drawn before the panel,
  // so it shows only in the strip the panel has uncovered.
  Play(Sound::kOpen);
  s.panel = Moved(s.panel, 0, -1);
  DrawPicture(w, s.prized, s.home);
  DrawPicture(w, s.panel_picture, s.panel);
  MoveCancelButton(w);
}

void OpenCompartment(QWidget* w) {
  CreditsState& s = State();
  s.hunt = HuntState::kOpening;
  ui::KillTimer(w, credits::kSearchTimer);
  QWidget* cancel = ui::FindControl(w, kCancelButton);
  const IntRect r = cancel ? ToIntRect(cancel->geometry()) : IntRect{};
  // The side area lies directly above the button and has the same height: a button from 200 to 223
  // gives a side from 177 to 200, the space the panel rises into.
  SavePictures(w, r, Moved(r, 0, -r.Height()));
  try {
    s.prize = ProgramBitmap("PRIZE");
    s.prized = ProgramBitmap("PRIZED");
  } catch (const std::exception&) {
    // The images then keep what they held, which is null the first time; DrawPicture skips null
    // pictures, so the hunt goes on without them.
    qDebug("Ack!!! Prize Bitmap didn't load\n");
  }
  ui::SetTimer(w, credits::kOpeningTimer, 200, [w](int) { OpeningTick(w); });
}

void SearchTick(QWidget* w) {
  CreditsState& s = State();
  if (s.hunt != HuntState::kSearching) return;
  const credits::SearchResult result =
      credits::SearchTick(credits::SquaredDistance(CursorIn(w), s.target), s.last_distance);
  Play(result.sound);
  // Being near enough is not sufficient: the button must be down in the same one-second tick that
  // reports the spot as found.
  if (result.found && LeftButtonDown()) OpenCompartment(w);
}

}  // namespace

void PlayResourceSound(std::string_view name, unsigned flags) {
  std::string upper(name);
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A sound that cannot be loaded or played by way of an exception is passed over in silence, so
  // callers need no handling of their own.
  try {
    sound::PlaySound(ProgramResources().LoadSound(upper), flags);
  } catch (const std::exception&) {
  }
}

bool CreditsUnlocked() { return State().unlocked; }
credits::HuntState CreditsHuntState() { return State().hunt; }

void StartPrizeHunt(QWidget* window) {
  CreditsState& s = State();
  if (!s.unlocked || !window) return;
  // The client rectangle's right and bottom edges (exclusive).
  s.target = credits::PrizeTarget(window->width(), window->height());
  s.hunt = HuntState::kSearching;
  ui::SetTimer(window, credits::kSearchTimer, 1000, [window](int) { SearchTick(window); });
}

void StopPrizeHunt(QWidget* window) {
  CreditsState& s = State();
  if (!s.unlocked) return;
  // This test must come before the state is overwritten below. The roll's timer belongs to the
  // main window, so it does not depend on the window where the hunt took place.
  if (s.hunt == HuntState::kTaken) {
    if (QWidget* main = MainWindow()) ui::SetTimer(main, credits::kRollTimer, 150, [](int) { RollTick(); });
  }
  s.hunt = HuntState::kStopped;
  if (window) ui::KillTimer(window, credits::kSearchTimer);
  // Only the grabbed pictures are released; the credits bitmap has to stay, as RollTick draws from
  // it.
  s.panel_picture = QImage();
  s.side_picture = QImage();
}

// ---- The canvas ----

CreditsCanvas& CreditsCanvas::Of(QWidget* window) {
  // One canvas serves each window: an existing one is found among the direct children and raised
  // above siblings added since, otherwise a new one is made, which Qt deletes together with the
  // window.
  for (QObject* child : window->children()) {
    if (auto* canvas = dynamic_cast<CreditsCanvas*>(child)) {
      canvas->raise();
      return *canvas;
    }
  }
  return *new CreditsCanvas(window);
}

CreditsCanvas::CreditsCanvas(QWidget* window) : QWidget(window) {
  // Mouse events pass through to the controls underneath, which the canvas would otherwise block
  // because it covers the whole window.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(window->rect());
  // At least one pixel each way, because a QImage of zero size is null and cannot be painted on.
  backing_ = QImage(window->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  backing_.fill(Qt::transparent);
  window->installEventFilter(this);
  show();
  raise();
}

// Pictures go into the backing image and only the target area is marked for repainting, so what
// was drawn survives when the window is covered or repainted.
void CreditsCanvas::Draw(const QImage& picture, const QRect& target, const QRect& source) {
  QPainter painter(&backing_);
  painter.drawImage(target, picture, source);
  update(target);
}

void CreditsCanvas::Fill(const QRect& rect, QColor colour) {
  QPainter painter(&backing_);
  painter.fillRect(rect, colour);
  update(rect);
}

// Grabs the parent with its children, and the canvas is one of them, so earlier drawing on it is
// part of the picture.
QImage CreditsCanvas::Grab(const QRect& rect) { return parentWidget()->grab(rect).toImage(); }

void CreditsCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.drawImage(event->rect(), backing_, event->rect());
}

bool CreditsCanvas::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    const QSize size = parentWidget()->size().expandedTo(QSize(1, 1));
    QImage grown(size, QImage::Format_ARGB32_Premultiplied);
    grown.fill(Qt::transparent);
    // The old content keeps its place at the top left; on shrinking, what falls outside is lost.
    // The temporary painter ends with this statement, before the image is moved.
    QPainter(&grown).drawImage(0, 0, backing_);
    backing_ = std::move(grown);
    setGeometry(parentWidget()->rect());
  }
  return QWidget::eventFilter(watched, event);
}

// ---- The About box ----

void OnAbout(CWispApp& app) {
  CAboutDialog dialog(app);
  dialog.DoModal();
}

CAboutDialog::CAboutDialog(CWispApp& app, QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog(kTemplate), parent), app_(app) {}

// done() makes the same calls; these cover a dialog destroyed without it, since Play was given
// this dialog to show its frames.
CAboutDialog::~CAboutDialog() {
  StopAnimation();
  StopVideo();
}

QRect CAboutDialog::ControlRect(int id) const {
  QWidget* control = Control(id);
  return control ? control->geometry() : QRect();
}

void CAboutDialog::OnInitDialog() {
  views::CenterWindowOnOwner(this);
  ModalDialogBase::OnInitDialog();
  const ui::StringTable& strings = ProgramResources().Strings();
  const auto first = strings.Find(61391), second = strings.Find(61392);
  // Both strings are needed, otherwise the label keeps the text of its template.
  if (QWidget* notices = Control(kNotices); notices && first && second) {
    QFont font = notices->font();
    font.setWeight(QFont::Normal);
    notices->setFont(font);
    if (auto* label = qobject_cast<QLabel*>(notices)) {
      label->setWordWrap(true);
      label->setText(QString::fromStdString(*first + *second));
    }
  }
  if (auto* authors = qobject_cast<QLabel*>(Control(kAuthors))) {
    authors->setWordWrap(true);
    authors->hide();
  }

  Profile& profile = app_.GetProfile();
  // The name is cut to 100 characters and written back, so the entry exists after the first
  // opening and can be edited. Without one, about.avi is looked for in the program's own
  // directory, whatever the current directory is.
  std::string clip = profile.GetString("Artwork", "AboutBox", "about.avi").substr(0, 100);
  profile.WriteString("Artwork", "AboutBox", clip);
  QString path = QString::fromStdString(clip);
  if (QFileInfo(path).isRelative()) path = QDir(QCoreApplication::applicationDirPath()).filePath(path);

  CreditsCanvas& canvas = CreditsCanvas::Of(this);
  // The logo: centred on an axis where it is smaller than its area, squeezed
  // where it is not.
  try {
    const QImage logo = ProgramBitmap("IDB_OMS_LOGO");
    const QRect area = ControlRect(kLogoArea);
    QRect target = area;
    // For an area 200 wide starting at 10, a logo 120 wide starts at 10 + 40 = 50, while one 260
    // wide is squeezed into the full 200.
    if (logo.width() < area.width()) target.setRect(area.left() + (area.width() - logo.width()) / 2, target.top(),
                                                    logo.width(), target.height());
    if (logo.height() < area.height())
      target.setRect(target.left(), area.top() + (area.height() - logo.height()) / 2, target.width(), logo.height());
    canvas.Draw(logo, target, logo.rect());
  } catch (const std::exception&) {
  }

  ComPtr<IMovieLayer> movie;
  // The video is used only if the file exists, opens, has an image channel and offers IMovieFile;
  // failing any of these, video_ stays null and the still picture is shown.
  if (QFileInfo::exists(path) &&
      Succeeded(OpenModelMovie(path.toStdString(), "AVIVideo", 0, kAllChannels, movie.Out())) && movie &&
      movie->HasChannels(kChannelImage)) {
    video_ = QueryAs<IMovieFile>(movie.get());
  }
  if (video_) {
    if (QWidget* area = Control(kVideoArea)) area->hide();
    still_picture_ = false;
    PlayVideo();
    return;
  }
  still_picture_ = true;
  try {
    const QImage still = ProgramBitmap("ABOUT");
    canvas.Draw(still, ControlRect(kVideoArea), still.rect());
  } catch (const std::exception&) {
  }
  // The sound of the still picture plays once per About box.
  if (still_picture_) {
    still_picture_ = false;
    PlayResourceSound("ABOUT.WAV", sound::kSoundAsync);
  }
}

void CAboutDialog::ShowPlaybackFrame(IPict* frame, const MovieRect&, const MovieRect&) {
  if (!frame) return;
  const QRect area = ControlRect(kVideoArea);
  CreditsCanvas& canvas = CreditsCanvas::Of(this);
  QImage image(area.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  {
    // The inner block ends the device context before the image is drawn on the canvas.
    ui::DeviceContext dc(&image);
    frame->Draw(dc, 0, 0, image.width(), image.height(), 0, 0, frame->GetWidth(), frame->GetHeight());
  }
  canvas.Draw(image, area, image.rect());
}

void CAboutDialog::PlayVideo() {
  if (!video_) return;
  const QRect area = ControlRect(kVideoArea);
  const MovieRect rect{0, 0, area.width(), area.height()};
  // Stopping and rewinding first makes a call during playback start the clip over, as a
  // double-click does.
  video_->StopPlaying();
  video_->SetPlayFrom(0.0);
  // When Play fails this stays false, so the timer does not try again every 20 milliseconds.
  video_playing_ = Succeeded(video_->Play(this, rect, rect));
  // The clip loops: one that played to its end starts again; one stopped
  // before its end stays stopped.
  ui::SetTimer(this, kVideoTimer, 20, [this](int) {
    if (!video_ || !video_playing_) return;
    if (video_->QueryPlayback() == 0) PlayVideo();
  });
}

void CAboutDialog::StopVideo() {
  if (!video_) return;
  video_->StopPlaying();
  // The timer goes on ticking, and this flag is what keeps it from taking the stopped clip for a
  // finished one.
  video_playing_ = false;
}

void CAboutDialog::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) {
    ModalDialogBase::mouseDoubleClickEvent(event);
    return;
  }
  QWidget* icon = nullptr;
  for (QWidget* w : findChildren<QWidget*>()) {
    // The style is tested as well as the id, and the last matching widget is taken.
    if (ui::ControlIdOf(w) == kIcon && ui::ControlStyleOf(w) == 0x3) icon = w;
  }
  // Ctrl with a right double-click on the icon swaps the notices for the authors and stops the
  // video; elsewhere the video restarts. The credits animation begins in both cases.
  if (icon && icon->geometry().contains(event->position().toPoint()) &&
      (event->modifiers() & Qt::ControlModifier)) {
    StopVideo();
    if (QWidget* notices = Control(kNotices)) notices->hide();
    if (QWidget* authors = Control(kAuthors)) authors->show();
  } else if (video_) {
    PlayVideo();
  }
  StartAnimation();
}

void CAboutDialog::StartAnimation() {
  CreditsState& s = State();
  s.clip = CreditsClip::Open(kFirstClip);
  // Without the first clip nothing starts and the hunt stays locked.
  if (!s.clip) return;
  PlayResourceSound("TITLE.WAV", sound::kSoundAsync);
  s.tick = 0;
  ui::SetTimer(this, credits::kAboutTimer, 200, [this](int) { AnimationTick(); });
  s.unlocked = true;
}

void CAboutDialog::StopAnimation() {
  CreditsState& s = State();
  ui::KillTimer(this, credits::kAboutTimer);
  s.clip.reset();
  s.panel_picture = QImage();
  s.side_picture = QImage();
  sound::StopSound();
}

void CAboutDialog::AnimationTick() {
  CreditsState& s = State();
  // AboutTick decides from the tick number alone what this step does; the lines below carry it
  // out.
  const AboutStep step = credits::AboutTick(s.tick);
  if (step.open_second_clip) {
    s.clip = CreditsClip::Open(kSecondClip);
    if (!s.clip) {
      ui::KillTimer(this, credits::kAboutTimer);
      return;
    }
    const QRect frame = frameGeometry();
    const IntRect screen_panel = credits::AboutPanel(ToIntRect(frame), s.clip->Width(), s.clip->Height());
    // Only the corner is converted from screen to client coordinates; the size is kept.
    const QPoint client = mapFromGlobal(QPoint(screen_panel.left, screen_panel.top));
    const IntRect panel{client.x(), client.y(), client.x() + screen_panel.Width(), client.y() + screen_panel.Height()};
    // The side area is the panel's width to its left: a panel at 300 and 160 wide has its side
    // from 140 to 300.
    SavePictures(this, panel, Moved(panel, -panel.Width(), 0));
  }
  if (step.timer_ms > 0) ui::SetTimer(this, credits::kAboutTimer, step.timer_ms, [this](int) { AnimationTick(); });
  Play(step.sound);
  // Moves are counted in twentieths of the panel's width, in whole pixels: 160 wide gives 8 pixels
  // a unit, and so does 170.
  if (step.panel_move != 0) s.panel = Moved(s.panel, step.panel_move * (s.panel.Width() / 20), 0);
  // The drawing order matters: clip frame, black fill, side background, then the panel on top. The
  // clip may close only after its frame has been drawn.
  if (step.where == AboutStep::kLogo) DrawClipFrame(this, step.frame, ToIntRect(ControlRect(kLogoArea)), 0);
  if (step.where == AboutStep::kHome) DrawClipFrame(this, step.frame, s.home, credits::HomeCut(s.panel, s.home));
  if (step.black_home) CreditsCanvas::Of(this).Fill(ToQRect(s.home), Qt::black);
  if (step.draw_side) DrawPicture(this, s.side_picture, s.side);
  if (step.draw_panel) DrawPicture(this, s.panel_picture, s.panel);
  if (step.close_clip) s.clip.reset();
  if (step.end) ui::KillTimer(this, credits::kAboutTimer);
  ++s.tick;
}

void CAboutDialog::done(int result) {
  // Timers, sound and playback end before the base class closes the dialog, so no frame or tick
  // reaches it afterwards through them.
  StopAnimation();
  StopVideo();
  ModalDialogBase::done(result);
}

}  // namespace mosaro
