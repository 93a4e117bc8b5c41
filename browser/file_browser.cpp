/*
 * Shows the files of one folder that match a set of patterns, as a grid of thumbnails or names
 * beside a form of folder, volume and name controls. A folder change goes through GoToDirectory,
 * which updates those controls, drops the selection and calls Rescan to rebuild files_, the list
 * that drawing, selection and keys index. SetSelection puts the selected entry into the name box
 * and the status text. OnInitialUpdate does the first fill of the controls and the list.
 * CWispFileBrowser adds opening by double click and by dragging a file into the main window.
 */
#include "browser/file_browser.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <cctype>
#include <system_error>

#include "browser/file_browser_frame.h"
#include "core/exceptions.h"
#include "core/ui_services.h"
#include "palettes/control_colors.h"
#include "platform/movie/movie_probe.h"
#include "platform/picture/draw_target.h"
#include "platform/ui/command_items.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/menu_builder.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"
#include "views/main_frame.h"
#include "views/status_bar.h"
#include "views/system_metrics.h"

namespace mosaro::browser {

namespace fs = std::filesystem;

namespace {

// Base of the command ids given to the file types in the context menu: the type at index i of the
// main frame's combo box gets 35100 + i, so the third one has 35102.
constexpr int kFileTypeItems = 35100;
constexpr int kPrompt = 58116;
constexpr ui::ColorRef kWindowFrame = ui::Rgb(0, 0, 0);
constexpr ui::ColorRef kHighlight = ui::Rgb(0, 0, 128);
constexpr ui::ColorRef kHighlightText = ui::Rgb(255, 255, 255);

// An id without a string gives an empty text, not an error.
std::string Text(int id) { return ProgramResources().Strings().Find(id).value_or(std::string()); }

// Puts the value in place of one marker, the first "%ls" or, when there is none, the first "%s". A
// text without a marker comes back unchanged.
std::string Replace(std::string text, const std::string& value) {
  for (const char* marker : {"%ls", "%s"}) {
    const auto at = text.find(marker);
    if (at != std::string::npos) return text.replace(at, std::char_traits<char>::length(marker), value);
  }
  return text;
}

// Splits at semicolons, trims blanks at the ends and drops empty pieces: "*.avi; ;*.mov" gives
// "*.avi" and "*.mov". At the last piece find returns npos, min turns that into the text's size,
// and start then passes the size and ends the loop.
std::vector<std::string> SplitPatterns(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = std::min(text.find(';', start), text.size());
    std::string piece = text.substr(start, end - start);
    const auto first = piece.find_first_not_of(" \t");
    if (first != std::string::npos) out.push_back(piece.substr(first, piece.find_last_not_of(" \t") - first + 1));
    start = end + 1;
  }
  return out;
}

// The comparison is exact, so it relies on entries holding their extension in capitals and without
// the dot. DrawThumbnail crosses out such files instead of asking for a thumbnail.
bool IsPicture(const CFileNameEntry& entry) { return entry.extension == "JPG" || entry.extension == "GIF"; }

views::WispStatBar* StatusBar() {
  views::CMainFrame* frame = views::CMainFrame::Get();
  return frame ? frame->GetStatusBarMember() : nullptr;
}

}  // namespace

// Rounds to the nearest 1000 bytes but never below 1: 1499 gives 1, 1500 gives 2, and an empty
// file still shows as 1.
long long KilobytesOf(std::uintmax_t bytes) {
  return std::max<long long>(1, static_cast<long long>((bytes + 500) / 1000));
}

// A file the movie probe can't read gives an empty text. The size is added last and left out when
// it can't be read, so the dimensions and frame count still show.
std::string FileStatusText(const std::string& path) {
  const auto probe = movie::ProbeMovieFile(path);
  if (!probe) return {};
  std::string text = std::to_string(probe->width) + " " + Text(61385) + " " + std::to_string(probe->height) + ", " +
                     std::to_string(probe->frames) + " " + Text(61384);
  std::error_code error;
  const auto bytes = fs::file_size(path, error);
  if (!error) text += ", " + std::to_string(KilobytesOf(bytes)) + " " + Text(61390);
  return text;
}

// Makes the key under which DrawThumbnail fetches a file's thumbnail. The path is made canonical
// so that two spellings of one file share a key, and the size and time are mixed in so that a
// changed file normally gets a new one.
std::uint32_t FileStamp(const std::string& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  if (error) canonical = path;
  const auto size = fs::file_size(canonical, error);
  const auto time = fs::last_write_time(canonical, error).time_since_epoch().count();
  // FNV-1a over the path, the size and the time.
  std::uint32_t hash = 2166136261u;
  const auto mix = [&hash](const void* data, std::size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  };
  const std::string text = canonical.string();
  mix(text.data(), text.size());
  const std::uint64_t values[2] = {static_cast<std::uint64_t>(error ? 0 : size), static_cast<std::uint64_t>(time)};
  mix(values, sizeof values);
  // Zero is mapped to 1, so a stamp is never 0.
  return hash == 0 ? 1 : hash;
}

// Tries pixel heights from 16 down to 2 and returns the first at which the text fits the box both
// ways. The answer is 1 when none of them fits, without a further check.
int FitFontHeight(const std::string& family, const std::string& text, QSize box) {
  for (int height = 16; height > 1; --height) {
    QFont font(QString::fromStdString(family));
    font.setPixelSize(height);
    const QSize size = QFontMetrics(font).size(Qt::TextSingleLine, QString::fromStdString(text));
    if (size.width() <= box.width() && size.height() <= box.height()) return height;
  }
  return 1;
}

void CFileBrowser::ShowMessage(int id, const std::string& text) {
  Ui().MessageBox(Replace(Text(id), text), {}, kMbOk | kMbIconExclamation);
}

CFileBrowser::CFileBrowser(ui::Document* document, QWidget* parent, BrowserHost host)
    : CArrayView(document, parent), host_(std::move(host)) {
  std::error_code error;
  const std::string start = host_.start_folder ? host_.start_folder() : std::string();
  // A start folder that is not a directory falls back to the working folder; current_path then
  // resets the error left by the failed test, so the next line sees its result alone.
  folder_ = !start.empty() && fs::is_directory(start, error) ? fs::path(start) : fs::current_path(error);
  if (error || folder_.empty()) folder_ = "/";
  const int font_height = FitFontHeight("Arial", "MMMMMMMM.MMM", QSize(kCellWidth, 16));
  font_ = QFont("Arial");
  font_.setPixelSize(font_height);
  text_height_ = QFontMetrics(font_).height();
  // Three gaps: above the picture, between picture and name, and below the name. DrawCell lays the
  // cell out with the same sums, so the two must change together.
  thumb_cell_height_ = 3 * kSpacing + text_height_ + kThumbHeight;
  name_cell_height_ = text_height_ + 4;
  SetCellSize(kCellWidth, thumb_cell_height_);
  SetPageOverlap(kSpacing);
  BuildForm();
  // The offset comes from the form's size, so BuildForm has to run first.
  SetLeftOffset(form_->width(), form_->height());
  SetColumns(GetDefaultColumns());
  if (views::CMainFrame* main = views::CMainFrame::Get()) {
    patterns_ = SplitPatterns(main->GetSelectedFilePattern());
    main->SetFileBrowser(this);
  }
  // With no main frame, or no pattern chosen there, the list still needs something to match.
  if (patterns_.empty()) patterns_ = {"*.*"};
  if (host_.thumbnails) {
    if (IThumbnailCache* cache = host_.thumbnails()) {
      // The callback gets no path, so RenderThumbnail reads it from rendering_path_, which
      // DrawThumbnail sets around its Fetch call.
      thumbs_.Reset(cache->CreateClient(kThumbWidth, kThumbHeight,
                                        [this](DrawTarget& target, double) { return RenderThumbnail(target); }));
    }
  }
  // Without tracking, Qt sends move events just while a button is down, and
  // CWispFileBrowser::mouseMoveEvent could not show its prompt on a plain hover.
  setMouseTracking(true);
}

CFileBrowser::~CFileBrowser() {
  views::CMainFrame* main = views::CMainFrame::Get();
  // Clears the main frame's pointer just when it still names this browser, so one registered later
  // stays in place.
  if (main && main->GetFileBrowser() == this) main->SetFileBrowser(nullptr);
}

QWidget* CFileBrowser::Frame() {
  QWidget* frame = frame_ ? static_cast<QWidget*>(frame_) : nullptr;
  if (frame_ && frame_->SubWindow()) return reinterpret_cast<QWidget*>(frame_->SubWindow());
  return frame;
}

void CFileBrowser::BuildForm() {
  // Template 101: 84 x 147 dialog units; positions in dialog units.
  form_ = new QWidget(this);
  const ui::BaseUnits base = ui::DialogBaseUnits();
  const auto place = [&](QWidget* w, int x, int y, int cx, int cy) {
    w->setGeometry(ui::DialogUnitsToPixels(QRect(x, y, cx, cy), base));
  };
  form_->setGeometry(ui::DialogUnitsToPixels(QRect(0, 0, 84, 147), base));
  auto* name_label = new QLabel("File &Name:", form_);
  place(name_label, 5, 0, 74, 10);
  name_box_ = new CFileNameComboBox(form_, *this);
  name_box_->setObjectName("115");
  place(name_box_, 5, 10, 74, 13);
  // A buddy makes the label's mnemonic move the focus to its control: Alt+N goes to the name box,
  // and the labels below do the same with Alt+D and Alt+V.
  name_label->setBuddy(name_box_);
  auto* dir_label = new QLabel("&Directory:", form_);
  place(dir_label, 5, 25, 74, 10);
  history_ = new QComboBox(form_);
  history_->setObjectName("132");
  place(history_, 5, 35, 74, 13);
  dir_label->setBuddy(history_);
  directories_ = new CDirectoryListBox(form_);
  directories_->setObjectName("103");
  place(directories_, 5, 53, 74, 62);
  drives_label_ = new QLabel("Dri&ves:", form_);
  drives_label_->setObjectName("133");
  place(drives_label_, 5, 119, 74, 10);
  drives_ = new CDriveComboBox(form_);
  drives_->setObjectName("104");
  place(drives_, 5, 129, 74, 13);
  drives_label_->setBuddy(drives_);
  form_->setAutoFillBackground(true);
  form_->setBackgroundRole(QPalette::Button);

  connect(directories_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // The target is copied out first, because GoToDirectory refills the list and that deletes the
    // clicked item.
    const fs::path target = directories_->ItemPath(directories_->row(item));
    if (!GoToDirectory(target)) ShowMessage(61300, target.string());
  });
  // activated is emitted for the user's choices and not for setCurrentIndex, so SelectFor can't
  // set off another folder change. When the volume can't be entered, the box goes back to the one
  // holding the current folder.
  connect(drives_, &QComboBox::activated, this, [this](int index) {
    const fs::path root = drives_->itemData(index, CDriveComboBox::kRootRole).toString().toStdString();
    if (!GoToDirectory(root)) drives_->SelectFor(folder_);
  });
  connect(history_, &QComboBox::activated, this, [this](int) { ChangeFolderFromHistory(); });
  connect(name_box_, &QComboBox::activated, this, [this](int) { name_box_->OnEnter(); });
  // A change of the text sets the mark that ReapplyTypedPattern tests after a folder change.
  connect(name_box_, &QComboBox::editTextChanged, this, [this](const QString&) { name_box_->MarkEdited(); });
}

void CFileBrowser::ChangeFolderFromHistory() {
  static_cast<void>(this);
  const fs::path target = history_->currentText().toStdString();
  if (!GoToDirectory(target)) {
    ShowMessage(61300, target.string());
    // Puts the box back on the folder still shown, since the failed choice is what it displays
    // now.
    AddDirectoryChoice(folder_);
  }
}

void CFileBrowser::LayOutForm() {
  // The directory list takes what the view gained in height; the volume box
  // and its label move down by as much.
  const ui::BaseUnits base = ui::DialogBaseUnits();
  // A view 60 pixels taller than MinHeight() makes the list 60 taller and moves the volume label
  // and box down by 60. The starting positions are worked out afresh from the dialog units each
  // time, so repeated resizes don't add up. They repeat the numbers in BuildForm and must match
  // them.
  const int extra = std::max(0, height() - MinHeight());
  const QRect list = ui::DialogUnitsToPixels(QRect(5, 53, 74, 62), base);
  directories_->setGeometry(list.adjusted(0, 0, 0, extra));
  drives_label_->move(drives_label_->x(), ui::DialogUnitsToPixels(QRect(5, 119, 74, 10), base).y() + extra);
  drives_->move(drives_->x(), ui::DialogUnitsToPixels(QRect(5, 129, 74, 13), base).y() + extra);
  form_->resize(form_->width(), std::max(MinHeight(), height()));
}

void CFileBrowser::resizeEvent(QResizeEvent* event) {
  CArrayView::resizeEvent(event);
  // Guards against a resize that arrives before BuildForm has made the form.
  if (form_) LayOutForm();
}

void CFileBrowser::OnInitialUpdate() {
  // Later calls do nothing, so the folder and selection the user has reached are kept.
  if (initialised_) return;
  directories_->Fill(folder_);
  drives_->Fill(folder_);
  AddDirectoryChoice(folder_);
  name_box_->SetEditText(PatternText());
  Rescan();
  initialised_ = true;
  CArrayView::OnInitialUpdate();
  if (frame_) {
    // Seen first at its final size: whole cells wide, the saved height.
    frame_->PlaceWindow();
    // The width is exactly the columns, the form at the left and the scroll bar, so no part of a
    // cell is cut off.
    frame_->ResizeForView(Geometry().columns * Geometry().cell_width + Geometry().left_offset + views::kCxVScroll,
                          std::max(height(), MinHeight()));
  }
  // The name box starts with its text selected, so typing replaces the patterns.
  name_box_->setFocus();
  if (name_box_->lineEdit()) name_box_->lineEdit()->selectAll();
}

// Joins the patterns with semicolons and no blanks, the form SplitPatterns reads back: "*.avi" and
// "*.mov" give "*.avi;*.mov".
std::string CFileBrowser::PatternText() const {
  std::string text;
  for (const auto& p : patterns_) text += (text.empty() ? "" : ";") + p;
  return text;
}

void CFileBrowser::SetFilePatterns(const std::string& patterns) {
  // The selection is an index into the old list, so it goes before Rescan replaces that list.
  SetSelection(-1);
  patterns_ = SplitPatterns(patterns);
  Rescan();
}

// A text already in the list is selected where it stands. A new one goes on top, and the list is
// cut back to 11 entries from the bottom, so a twelfth pushes out the last. setCurrentIndex does
// not emit activated, so OnEnter is not run by this.
void CFileBrowser::AddPatternChoice(const std::string& pattern) {
  const QString text = QString::fromStdString(pattern);
  int at = name_box_->findText(text);
  if (at < 0) {
    name_box_->insertItem(0, text);
    while (name_box_->count() > 11) name_box_->removeItem(name_box_->count() - 1);
    at = 0;
  }
  name_box_->setCurrentIndex(at);
  name_box_->SetEditText(pattern);
  // Up to five entries the drop-down has room for two more than it holds: 3 entries allow 5 rows.
  if (name_box_->count() <= 5) name_box_->setMaxVisibleItems(name_box_->count() + 2);
}

// Works like AddPatternChoice with the same limit of 11, on the folder history; GoToDirectory
// calls it after each successful change.
void CFileBrowser::AddDirectoryChoice(const fs::path& path) {
  const QString text = QString::fromStdString(path.string());
  int at = history_->findText(text);
  if (at < 0) {
    history_->insertItem(0, text);
    while (history_->count() > 11) history_->removeItem(history_->count() - 1);
    at = 0;
  }
  history_->setCurrentIndex(at);
}

void CFileBrowser::SetSortOrder(int order) {
  if (order == files_.GetSortOrder()) return;
  files_.SetSortOrder(order);
  // After sorting, the same index would stand for another file, so the selection is dropped.
  SetSelection(-1);
  InvalidateGrid();
}

// Rebuilds files_ from folder_ and patterns_, both of which must be set beforehand. Entry pointers
// taken earlier must not be used afterwards, and the selection is not reset here: callers that
// change the list drop it first.
void CFileBrowser::Rescan() {
  files_.Clear();
  for (const std::string& name : ListMatchingFiles(folder_, patterns_)) files_.Add(name, (folder_ / name).string());
  if (files_.GetSortOrder() != kSortAlphabetical) files_.Resort();
  // The base view learns the new count here, after the list is complete.
  SetItemCount(files_.Size());
  InvalidateGrid();
}

// A relative path is taken from the current folder, and ".." and links are resolved: from
// "/home/media", "../clips" leads to "/home/clips" when no links are involved. Returns false with
// the browser unchanged when the target is no folder or can't be listed.
bool CFileBrowser::GoToDirectory(const fs::path& path) {
  std::error_code error;
  fs::path target = fs::weakly_canonical(path.is_absolute() ? path : folder_ / path, error);
  if (error || !fs::is_directory(target, error)) return false;
  // The one control update that can fail goes first, so a refusal leaves folder_, the volume box
  // and the file list as they were.
  if (!directories_->Fill(target)) return false;
  folder_ = target;
  drives_->SelectFor(folder_);
  AddDirectoryChoice(folder_);
  SetSelection(-1);
  Rescan();
  // Comes last because a pending pattern rescans, and that has to read the new folder_.
  name_box_->ReapplyTypedPattern();
  return true;
}

void CFileBrowser::SetThumbnailMode(bool on) {
  thumbnails_ = on;
  // In name mode 2 pixels go above the text, and name_cell_height_ is the text height plus 4,
  // which leaves 2 below.
  vertical_spacing_ = on ? kSpacing : 2;
  SetCellSize(kCellWidth, on ? thumb_cell_height_ : name_cell_height_);
  // The row height has changed, so the old scroll range no longer fits the number of rows.
  RecalcScrollRange();
  Invalidate();
}

// Ignores case and returns the first match, or -1 when there is none.
int CFileBrowser::FindEntryByName(const std::string& name) const {
  for (int i = 0; i < files_.Size(); ++i) {
    if (CompareNoCase(files_.At(i)->name, name) == 0) return i;
  }
  return -1;
}

void CFileBrowser::SetSelection(int index) {
  // Choosing the selected entry again refreshes its status text but leaves the name box alone, so
  // text typed there since is not overwritten.
  if (index == Selection()) {
    if (index >= 0) ShowStatus();
    return;
  }
  // The base class stores the index first, since ShowStatus reads the entry back through the
  // selection.
  CArrayView::SetSelection(index);
  if (const CFileNameEntry* entry = files_.At(index)) {
    name_box_->SetEditText(entry->name);
    ShowStatus();
  } else {
    status_.clear();
  }
}

void CFileBrowser::ShowStatus() {
  const CFileNameEntry* entry = GetSelectedEntry();
  status_ = entry ? FileStatusText(entry->path) : std::string();
  if (views::WispStatBar* bar = StatusBar()) bar->SetStatusText(status_, true);
}

bool CFileBrowser::OpenSelected() {
  const CFileNameEntry* entry = GetSelectedEntry();
  if (!entry || !host_.open_file) return false;
  // The name is copied before the file opens, as entry points into files_, which a Rescan would
  // clear.
  const std::string name = entry->name;
  if (!host_.open_file(entry->path)) return false;
  AddPatternChoice(name);
  return true;
}

void CFileBrowser::DeleteSelected() {
  const CFileNameEntry* entry = GetSelectedEntry();
  if (!entry) return;
  std::error_code error;
  // Both sides are resolved before comparing, so an open document is recognised even when its path
  // is spelled differently. Such a file is refused before the user is asked to confirm.
  const fs::path target = fs::weakly_canonical(entry->path, error);
  if (host_.open_paths) {
    for (const std::string& open : host_.open_paths()) {
      std::error_code e;
      if (!open.empty() && fs::weakly_canonical(open, e) == target && !e) {
        Ui().MessageBox(Text(61389), {}, kMbOk | kMbIconExclamation);
        return;
      }
    }
  }
  // The path is copied before the question, so entry isn't read again once the message box has
  // closed.
  const std::string path = entry->path;
  if (Ui().MessageBox(Replace(Text(61387), entry->name), {}, kMbYesNo | kMbIconQuestion) != kIdYes) return;
  // remove returns false without an error when the file is already gone, so that case shows the
  // message too.
  if (!fs::remove(path, error) || error) {
    ShowMessage(61388, path);
    return;
  }
  SetSelection(-1);
  Rescan();
}

// Looks for the next name starting with the letter, ignoring case, and wraps round. With 5 files
// and index 3 selected it tries 4, 0, 1, 2 and then 3 itself; with nothing selected it starts at
// 0. An empty list skips the loop, so there is no division by zero.
bool CFileBrowser::SelectByLetter(char letter) {
  const char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  const int n = files_.Size();
  for (int step = 1; step <= n; ++step) {
    const int index = ((Selection() < 0 ? -1 : Selection()) + step) % n;
    const std::string& name = files_.At(index)->name;
    if (!name.empty() && std::tolower(static_cast<unsigned char>(name.front())) == wanted) {
      SetSelection(index);
      // Cells run row by row, so with 2 columns index 7 lies in row 3.
      EnsureRowVisible(index / Geometry().columns);
      return true;
    }
  }
  return false;
}

void CFileBrowser::BeginDraw(ui::DeviceContext& dc) {
  CArrayView::BeginDraw(dc);
  dc.SelectFont(font_);
  dc.SetBkMode(ui::BkMode::kTransparent);
  const QRect grid = GridRect();
  dc.FillSolidRect(grid, kGridColor);
  const int x = Geometry().left_offset;
  // Two one-pixel lines, shadow and then black, part the form from the grid just left of the first
  // cell.
  dc.FillSolidRect(QRect(x - 2, 0, 1, height()), palettes::kButtonShadow);
  dc.FillSolidRect(QRect(x - 1, 0, 1, height()), kWindowFrame);
  // Each drawing pass starts from the key's present state: with Escape held down, DrawThumbnail
  // fetches nothing and draws crosses.
  escape_pressed_ = escape_down_;
}

void CFileBrowser::EndDraw(ui::DeviceContext& dc) { CArrayView::EndDraw(dc); }

// Draws the movie's first picture over the whole target, whatever its proportions. Returns 0 when
// the file can't be probed and 1 after drawing.
std::int32_t RenderFileThumbnail(const std::string& path, DrawTarget& target, int width, int height) {
  const auto probe = movie::ProbeMovieFile(path);
  if (!probe) return 0;
  const movie::StillImage& still = probe->first;
  // The cast makes the whole product a size_t, so large pictures don't overflow an int.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(still.width) * still.height * 4);
  for (std::int32_t y = 0; y < still.height; ++y) {
    const std::uint8_t* row = still.Row(y);
    std::uint8_t* out = rgba.data() + static_cast<std::size_t>(y) * still.width * 4;
    for (std::int32_t x = 0; x < still.width; ++x) {
      // Widens 3 bytes per pixel to 4: pixel 2 is read from bytes 6 to 8 and written to 8 to 10,
      // with full opacity in byte 11.
      out[4 * x] = row[3 * x];
      out[4 * x + 1] = row[3 * x + 1];
      out[4 * x + 2] = row[3 * x + 2];
      out[4 * x + 3] = 255;
    }
  }
  target.DrawPixels({rgba.data(), still.width, still.height, static_cast<std::ptrdiff_t>(still.width) * 4},
                    {0, 0, width, height});
  return 1;
}

std::int32_t CFileBrowser::RenderThumbnail(DrawTarget& target) {
  return RenderFileThumbnail(rendering_path_, target, kThumbWidth, kThumbHeight);
}

void CFileBrowser::DrawThumbnail(ui::DeviceContext& dc, const QRect& box, const CFileNameEntry& entry) {
  bool drawn = false;
  if (!escape_pressed_ && !IsPicture(entry) && thumbs_) {
    // The path is set just for the length of Fetch, which may call back into RenderThumbnail.
    rendering_path_ = entry.path;
    const std::uint32_t id = thumbs_->Fetch(FileStamp(entry.path), 0.0, 0.5);
    rendering_path_.clear();
    IThumbnailCache* cache = host_.thumbnails ? host_.thumbnails() : nullptr;
    // An id of 0, a cache that is gone or an image without pixels ends in the cross below.
    if (const ThumbnailImage* image = id && cache ? cache->GetImage(id) : nullptr) {
      if (!image->pixels.empty()) {
        dc.DrawPixels({image->pixels.data(), image->width, image->height, static_cast<std::ptrdiff_t>(image->width) * 4},
                      {box.left(), box.top(), image->width, image->height});
        drawn = true;
      }
    }
  }
  if (!drawn) views::DrawCrossOut(dc, box, ui::Rgb(0, 0, 0), ui::Rgb(255, 255, 255));
}

void CFileBrowser::DrawCell(ui::DeviceContext& dc, const QRect& rect, int index) {
  const CFileNameEntry* entry = files_.At(index);
  if (!entry) return;
  const bool selected = index == Selection();
  const QSize text = dc.GetTextExtent(entry->name);
  if (thumbnails_) {
    // Once set, the flag holds for the rest of the pass, so the remaining cells skip their
    // thumbnails even if the key is released.
    if (escape_down_) escape_pressed_ = true;
    if (selected) {
      dc.FillSolidRect(rect.adjusted(3, 3, -3, -3), palettes::kButtonFace);
    }
    dc.SetTextColor(selected ? kHighlightText : ui::Rgb(0, 0, 0));
    const QRect box(rect.left() + kSpacing, rect.top() + kSpacing, kThumbWidth, kThumbHeight);
    dc.FillSolidRect(box, kHighlightText);
    dc.SelectBrush(ui::Brush::Null());
    dc.SelectPen(ui::Pen{ui::Pen::kSolid, 1, 0});
    // One pixel outside the box, so the thumbnail drawn next doesn't cover the frame.
    dc.Rectangle(box.adjusted(-1, -1, 1, 1));
    DrawThumbnail(dc, box, *entry);
    const QRect label(rect.left(), rect.top() + 2 * kSpacing + kThumbHeight, rect.width(),
                      rect.height() - 3 * kSpacing - kThumbHeight);
    // Centres the name: 60 pixels of text in a cell 100 wide start 20 from its left edge.
    dc.TextOut(QPoint(label.left() + (label.width() - text.width()) / 2, label.top()), entry->name);
  } else {
    if (selected) dc.FillSolidRect(rect, kHighlight);
    dc.SetTextColor(selected ? kHighlightText : ui::Rgb(0, 0, 0));
    dc.TextOut(QPoint(rect.left() + kSpacing, rect.top() + vertical_spacing_), entry->name);
  }
}

void CFileBrowser::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  views::CMainFrame* main = views::CMainFrame::Get();
  if (main && frame_ && main->ActiveChild() != frame_) {
    main->Activate(frame_);  // the click only activates the browser
    return;
  }
  // The press just remembers the cell. The selection follows on release or when a drag begins.
  press_index_ = event->button() == Qt::LeftButton ? HitTest(at, nullptr, nullptr) : -1;
  press_point_ = at;
  CArrayView::mousePressEvent(event);
}

void CFileBrowser::mouseReleaseEvent(QMouseEvent* event) {
  // Selects the cell that was pressed, not the one under the pointer now; a press that hit no cell
  // clears the selection.
  if (event->button() == Qt::LeftButton && GridRect().contains(event->position().toPoint())) SetSelection(press_index_);
  CArrayView::mouseReleaseEvent(event);
}

void CFileBrowser::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape) {
    escape_down_ = true;
    return;
  }
  // The base view gets its keys before the browser's own, so a key it handles never reaches the
  // code below.
  if (OnKey(key)) return;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    OpenSelected();
    return;
  }
  if (key == Qt::Key_Delete) {
    DeleteSelected();
    return;
  }
  const QString text = event->text();
  // Restricted to ASCII, since SelectByLetter compares single bytes.
  if (text.size() == 1 && text[0].isLetterOrNumber() && text[0].unicode() < 128) {
    SelectByLetter(static_cast<char>(text[0].unicode()));
    return;
  }
  CArrayView::keyPressEvent(event);
}

void CFileBrowser::keyReleaseEvent(QKeyEvent* event) {
  // A held key sends repeated releases on some platforms; ignoring them keeps escape_down_ set
  // until the key really comes up.
  if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) escape_down_ = false;
  CArrayView::keyReleaseEvent(event);
}

void CFileBrowser::contextMenuEvent(QContextMenuEvent* event) {
  const ui::MenuTemplate* menu = ProgramResources().FindMenu(ui::ResourceName(103));
  if (!menu) throw CResourceException("menu 103 is missing");
  QMenu* popup = ui::BuildPopupMenu(*menu, GetPopupSubmenu(), this);
  // popup() returns while the menu is still open, so the menu has to delete itself on closing.
  popup->setAttribute(Qt::WA_DeleteOnClose);
  const QList<QAction*> items = popup->actions();
  if (items.size() > 2 && items[2]->menu()) {
    QMenu* types = items[2]->menu();
    if (views::CMainFrame* main = views::CMainFrame::Get()) {
      QComboBox* box = main->FileTypeCombo();
      for (int i = 0; box && i < box->count(); ++i) {
        // The file types are added to the third item's submenu from the main frame's box, so both
        // offer the same list in the same order.
        QAction* item = types->addAction(box->itemText(i));
        ui::SetCommandId(item, kFileTypeItems + i);
      }
    }
  }
  if (frame_) ui::ConnectCommands(popup, *frame_);
  unsetCursor();
  popup->popup(event->globalPos());
}

int CWispFileBrowser::GetDefaultColumns() const {
  views::CMainFrame* main = views::CMainFrame::Get();
  // Without a main frame, or with a saved value of 0 or less, the browser gets 2 columns.
  const int saved = main ? main->Layout().browser_columns : -1;
  return saved > 0 ? saved : 2;
}

void CWispFileBrowser::mouseDoubleClickEvent(QMouseEvent* event) {
  const int index = HitTest(event->position().toPoint(), nullptr, nullptr);
  if (event->button() != Qt::LeftButton || index < 0) return;
  SetSelection(index);
  OpenSelected();
}

void CWispFileBrowser::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (Selection() < 0 && !dragging_) {
    if (views::WispStatBar* bar = StatusBar()) bar->SetStatusPrompt(kPrompt, true);
  }
  // A drag needs a press on a cell and more than 1 pixel of sideways movement: pressed at x = 40,
  // it starts at 42 but not at 41. Vertical movement alone doesn't start one.
  if ((event->buttons() & Qt::LeftButton) && press_index_ >= 0 && !dragging_ &&
      std::abs(at.x() - press_point_.x()) > 1) {
    SetSelection(press_index_);
    dragging_ = true;
    // With the mouse grabbed, moves and the release still arrive here when the pointer is outside
    // the view.
    grabMouse();
  }
  if (dragging_) {
    views::CMainFrame* main = views::CMainFrame::Get();
    bool allowed = false;
    if (main && main->Client()) {
      const QPoint global = event->globalPosition().toPoint();
      QWidget* area = main->Client()->viewport();
      const bool inside = area->rect().contains(area->mapFromGlobal(global));
      QWidget* own = Frame();
      const bool over_own = own && own->isVisible() && own->rect().contains(own->mapFromGlobal(global));
      // A drop counts inside the main window's document area but not over the browser's own
      // window. mouseReleaseEvent makes the same test, so the cursor must agree with it.
      allowed = inside && !over_own;
    }
    setCursor(allowed ? Qt::DragCopyCursor : Qt::ForbiddenCursor);
    return;
  }
  CFileBrowser::mouseMoveEvent(event);
}

void CWispFileBrowser::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) {
    CFileBrowser::mouseReleaseEvent(event);
    return;
  }
  // The drag is ended before the checks below, so an early return can't leave the mouse grabbed or
  // the cursor changed.
  dragging_ = false;
  releaseMouse();
  unsetCursor();
  press_index_ = -1;
  views::CMainFrame* main = views::CMainFrame::Get();
  const CFileNameEntry* entry = GetSelectedEntry();
  if (!main || !main->Client() || !entry) return;
  const QPoint global = event->globalPosition().toPoint();
  QWidget* area = main->Client()->viewport();
  const QPoint at = area->mapFromGlobal(global);
  QWidget* own = Frame();
  const bool over_own = own && own->isVisible() && own->rect().contains(own->mapFromGlobal(global));
  if (!area->rect().contains(at) || over_own || !Host().open_file_at) return;
  const std::string name = entry->name;
  // The drop point goes from the document area's coordinates to the main window's, as open_file_at
  // expects. A file that didn't open is not added to the name box.
  if (Host().open_file_at(entry->path, area->mapTo(main, at))) AddPatternChoice(name);
}

}  // namespace mosaro::browser
