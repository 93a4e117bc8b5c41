#include "app/workspace.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "app/movie_doc.h"
#include "app/wisp_app.h"
#include "core/exceptions.h"
#include "core/interfaces/movie_view_site.h"
#include "core/real_math.h"
#include "platform/profile/profile.h"
#include "platform/ui/window_placement.h"
#include "views/file_browser_link.h"
#include "views/frame_view.h"
#include "views/main_frame.h"
#include "views/movie_frame.h"

namespace mosaro {
namespace {

constexpr std::string_view kSection = "Window";
constexpr int kMostViews = 99;
constexpr int kMostKeys = 100;
constexpr int kViewFields = 35;
constexpr int kDocumentFields = 5;

std::string Key(const char* family, int i) { return family + std::to_string(i); }

std::string Number(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

template <class T>
std::string Number(T value) {
  return std::to_string(value);
}

// The fields of an entry: split at spaces, commas and tabs, empty ones
// skipped.
std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find_first_of(" ,\t", at), text.size());
    if (end > at) fields.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

// Reads numbers off the fields in order; any field missing or not a number
// spoils the reader.
class FieldReader {
 public:
  explicit FieldReader(std::vector<std::string_view> fields) : fields_(std::move(fields)) {}
  bool Ok() const { return ok_; }
  std::size_t Left() const { return fields_.size() - at_; }

  std::int64_t Int(std::int64_t lowest = std::numeric_limits<std::int32_t>::min(),
                   std::int64_t highest = std::numeric_limits<std::uint32_t>::max()) {
    std::int64_t value = 0;
    const std::string_view field = Next();
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || result.ec != std::errc() || result.ptr != field.data() + field.size() || value < lowest ||
        value > highest) {
      ok_ = false;
      return 0;
    }
    return value;
  }
  std::int16_t Short() {
    return static_cast<std::int16_t>(Int(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
  }
  std::int32_t Long() {
    return static_cast<std::int32_t>(Int(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  }
  bool Flag() { return Int() != 0; }
  double Real() {
    double value = 0.0;
    const std::string_view field = Next();
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || result.ec != std::errc() || result.ptr != field.data() + field.size() || !std::isfinite(value)) {
      ok_ = false;
      return 0.0;
    }
    return value;
  }

 private:
  std::string_view Next() {
    if (at_ >= fields_.size()) {
      ok_ = false;
      return {};
    }
    return fields_[at_++];
  }

  std::vector<std::string_view> fields_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

bool ValidDocumentIndex(std::int64_t index) {
  return index == kWorkspaceEnd || index == kWorkspaceBrowser || (index >= 0 && index < kMostViews);
}

// The time held to a frame of a movie of that many frames: the entries keep
// six decimals, so a time is put back on the nearest frame.
double OnFrame(double time, IEditEngine* engine) {
  const double d = engine->GetFrameDuration();
  const std::int32_t frames = engine->TimeToFrame(engine->GetMovieLength());
  if (d <= 0.0 || frames < 1) return 0.0;
  const double frame = std::clamp(std::round(time / d), 0.0, static_cast<double>(frames - 1));
  return engine->FrameToTime(static_cast<std::int32_t>(frame));
}

views::CFrameView* ViewOf(ui::MdiChild* frame) { return frame ? dynamic_cast<views::CFrameView*>(frame->GetView()) : nullptr; }

WorkspaceViewRecord RecordOf(views::CFrameView& view, ui::MdiChild& frame, int document, int number) {
  WorkspaceViewRecord r;
  r.document = document;
  r.view = number;
  const ui::WindowPlacement placement = ui::GetWindowPlacement(&frame);
  r.show_command = static_cast<std::uint32_t>(placement.show_command);
  r.flags = placement.show_command == ui::kSwShowMaximized ? kRestoreToMaximized : 0;
  r.normal = placement.normal;
  r.time = view.GetTime();
  r.zoom = view.GetZoom();
  r.scroll = view.GetScrollPosition();
  r.time_bar_start = view.GetTimeBarStart();
  r.thumbnail_step = view.GetThumbnailStep();
  IMovieViewSite* site = view.GetSite();
  r.grid_shown = site->IsGridShown();
  r.snap = site->IsSnapToGrid();
  r.grid_x = site->GetGridX();
  r.grid_y = site->GetGridY();
  r.grid_width = site->GetGridWidth();
  r.grid_height = site->GetGridHeight();
  r.onion_shown = view.IsOnionSkinShown();
  const views::OnionSkinSettings& onion = view.GetOnionSkinSettings();
  r.onion = {onion.specific,  onion.before_enabled, onion.after_enabled, onion.before_frame, onion.after_frame,
             onion.lock_previous, onion.lock_next,  onion.before_frames};
  r.mask_shown = view.IsMaskShown();
  r.alpha_shown = view.IsAlphaShown();
  return r;
}

// The view state back, each value held to what the view's own commands
// would make of it.
void ApplyViewState(views::CFrameView& view, const WorkspaceViewRecord& r) {
  IEditEngine* engine = view.GetEngine();
  if (engine) view.SetViewTime(OnFrame(r.time, engine));
  view.SetZoom(r.zoom);
  view.ScrollToPosition(r.scroll);
  if (engine) view.SetTimeBarStart(OnFrame(r.time_bar_start, engine));
  view.SetThumbnailStep(std::max<std::int16_t>(r.thumbnail_step, 1));
  IMovieViewSite* site = view.GetSite();
  site->ShowGrid(r.grid_shown);
  site->SetSnapToGrid(r.snap);
  site->SetGridX(std::clamp<std::int16_t>(r.grid_x, 0, 99));
  site->SetGridY(std::clamp<std::int16_t>(r.grid_y, 0, 99));
  site->SetGridWidth(std::clamp<std::int16_t>(r.grid_width, 1, 100));
  site->SetGridHeight(std::clamp<std::int16_t>(r.grid_height, 1, 100));
  view.ShowOnionSkin(r.onion_shown);
  views::OnionSkinSettings onion;
  onion.specific = r.onion.specific;
  onion.before_enabled = r.onion.before_enabled;
  onion.after_enabled = r.onion.after_enabled;
  onion.before_frame = r.onion.before_frame;
  onion.after_frame = r.onion.after_frame;
  onion.lock_previous = r.onion.lock_previous;
  onion.lock_next = r.onion.lock_next;
  onion.before_frames = std::clamp<std::int32_t>(r.onion.before_frames, 1, 4);
  view.SetOnionSkinSettings(onion);
  view.ShowMask(r.mask_shown);
  view.ShowAlpha(r.alpha_shown);
}

// Opens the record's file as a movie document and sets its times, segment,
// scope and mode (not undoable); null when it does not open.
CMovieDoc* OpenSavedDocument(CWispApp& app, const WorkspaceDocumentRecord& record) {
  if (record.path.empty()) return nullptr;
  CMovieDoc* doc = nullptr;
  try {
    doc = dynamic_cast<CMovieDoc*>(app.OpenDocumentFile(record.path));
  } catch (const std::exception&) {
    return nullptr;
  }
  CEditEngine* engine = doc ? doc->GetEngine() : nullptr;
  if (!engine) return nullptr;
  const double start = OnFrame(record.segment_start, engine);
  const double end = std::max(start, OnFrame(record.segment_end, engine));
  engine->SetCurrentTime(OnFrame(record.time, engine), nullptr);
  engine->SetSegmentStart(start, nullptr);
  engine->SetSegmentEnd(end, nullptr);
  engine->SetScope(std::clamp<std::int16_t>(record.scope, kScopeFrame, kScopeBothKeyframes), nullptr);
  engine->SetTimeMode(record.time_mode == kTimeMode && engine->TimeToFrame(engine->GetMovieLength()) > 1 ? kTimeMode
                                                                                                        : kFrameMode,
                      nullptr);
  return doc;
}

}  // namespace

std::string FormatViewEntry(const WorkspaceViewRecord& r) {
  if (r.document == kWorkspaceBrowser) return Number(kWorkspaceBrowser);
  std::string text = Number(r.document);
  const auto add = [&text](const std::string& field) {
    text += ',';
    text += field;
  };
  add(Number(r.view));
  add(Number(r.flags));
  add(Number(r.show_command));
  for (int v : {r.min_position.x(), r.min_position.y(), r.max_position.x(), r.max_position.y(), r.normal.left(),
                r.normal.top(), r.normal.right() + 1, r.normal.bottom() + 1}) {
    add(Number(v));
  }
  add(Number(r.time));
  add(Number(r.zoom));
  add(Number(r.scroll.x()));
  add(Number(r.scroll.y()));
  add(Number(r.time_bar_start));
  for (int v : {int{r.thumbnail_step}, int{r.grid_shown}, int{r.snap}, int{r.grid_x}, int{r.grid_y},
                int{r.grid_width}, int{r.grid_height}, int{r.onion_shown}, int{r.onion.specific},
                int{r.onion.before_enabled}, int{r.onion.after_enabled}}) {
    add(Number(v));
  }
  for (std::int32_t v : {r.onion.before_frame, r.onion.after_frame}) add(Number(v));
  add(Number(r.onion.lock_previous));
  add(Number(r.onion.lock_next));
  add(Number(r.onion.before_frames));
  add(Number(int{r.mask_shown}));
  add(Number(int{r.alpha_shown}));
  return text;
}

bool ParseViewEntry(const std::string& text, WorkspaceViewRecord& record) {
  FieldReader in(Fields(text));
  WorkspaceViewRecord r;
  const std::int64_t document = in.Int();
  if (!in.Ok() || !ValidDocumentIndex(document)) return false;
  r.document = static_cast<int>(document);
  if (r.document < 0) {
    record = r;
    return true;
  }
  r.view = in.Long();
  r.flags = static_cast<std::uint32_t>(in.Int(0));
  r.show_command = static_cast<std::uint32_t>(in.Int(ui::kSwShowNormal, ui::kSwShowMaximized));
  const std::int32_t min_x = in.Long(), min_y = in.Long(), max_x = in.Long(), max_y = in.Long();
  const std::int32_t left = in.Long(), top = in.Long(), right = in.Long(), bottom = in.Long();
  r.min_position = {min_x, min_y};
  r.max_position = {max_x, max_y};
  r.normal = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
  r.time = in.Real();
  r.zoom = static_cast<std::int16_t>(in.Int(-3, 5));
  r.scroll.setX(in.Long());
  r.scroll.setY(in.Long());
  r.time_bar_start = in.Real();
  r.thumbnail_step = in.Short();
  r.grid_shown = in.Flag();
  r.snap = in.Flag();
  r.grid_x = in.Short();
  r.grid_y = in.Short();
  r.grid_width = in.Short();
  r.grid_height = in.Short();
  r.onion_shown = in.Flag();
  r.onion.specific = in.Short();
  r.onion.before_enabled = in.Short();
  r.onion.after_enabled = in.Short();
  r.onion.before_frame = in.Long();
  r.onion.after_frame = in.Long();
  r.onion.lock_previous = in.Short();
  r.onion.lock_next = in.Short();
  r.onion.before_frames = in.Long();
  r.mask_shown = in.Flag();
  r.alpha_shown = in.Flag();
  if (!in.Ok()) return false;
  record = r;
  return true;
}

std::string FormatDocumentEntry(const WorkspaceDocumentRecord& r) {
  return r.path + "," + Number(r.time) + "," + Number(r.segment_start) + "," + Number(r.segment_end) + "," +
         Number(r.scope) + "," + Number(r.time_mode);
}

bool ParseDocumentEntry(const std::string& text, WorkspaceDocumentRecord& record) {
  // The path is all before the last five fields.
  std::size_t cut = text.size();
  for (int i = 0; i < kDocumentFields; ++i) {
    if (cut == 0) return false;
    cut = text.rfind(',', cut - 1);
    if (cut == std::string::npos) return false;
  }
  WorkspaceDocumentRecord r;
  r.path = text.substr(0, cut);
  FieldReader in(Fields(std::string_view(text).substr(cut + 1)));
  r.time = in.Real();
  r.segment_start = in.Real();
  r.segment_end = in.Real();
  r.scope = in.Short();
  r.time_mode = in.Short();
  if (!in.Ok() || in.Left() != 0) return false;
  record = std::move(r);
  return true;
}

void WriteWorkspace(Profile& profile, const std::vector<WorkspaceViewRecord>& views,
                    const std::vector<WorkspaceDocumentRecord>& documents) {
  const int written = static_cast<int>(std::min<std::size_t>(views.size(), kMostViews));
  for (int i = 0; i < written; ++i) profile.WriteString(kSection, Key("View", i), FormatViewEntry(views[i]));
  profile.WriteString(kSection, Key("View", written), Number(kWorkspaceEnd));
  for (std::size_t n = 0; n < documents.size() && n < kMostViews; ++n) {
    profile.WriteString(kSection, Key("Document", static_cast<int>(n)), FormatDocumentEntry(documents[n]));
  }
  for (int i = written + 1; i < kMostKeys && !profile.GetString(kSection, Key("View", i)).empty(); ++i) {
    profile.DeleteKey(kSection, Key("View", i));
  }
  for (int n = static_cast<int>(documents.size()); n < kMostKeys && !profile.GetString(kSection, Key("Document", n)).empty();
       ++n) {
    profile.DeleteKey(kSection, Key("Document", n));
  }
}

bool ReadWorkspace(const Profile& profile, std::vector<WorkspaceViewRecord>& views,
                   std::vector<WorkspaceDocumentRecord>& documents) {
  views.clear();
  documents.clear();
  const auto fail = [&] {
    views.clear();
    documents.clear();
    return false;
  };
  for (int i = 0; i < kMostKeys; ++i) {
    const std::string text = profile.GetString(kSection, Key("View", i));
    if (text.empty()) return true;
    WorkspaceViewRecord record;
    if (!ParseViewEntry(text, record)) return fail();
    if (record.document == kWorkspaceEnd) return true;
    views.push_back(record);
    if (record.document < 0 || record.document < static_cast<int>(documents.size())) continue;
    // Documents are numbered in the order their first window is met.
    if (record.document != static_cast<int>(documents.size())) return fail();
    WorkspaceDocumentRecord document;
    const std::string entry = profile.GetString(kSection, Key("Document", record.document));
    if (entry.empty() || !ParseDocumentEntry(entry, document)) return fail();
    documents.push_back(std::move(document));
  }
  return true;
}

void SaveWorkspace(CWispApp& app) {
  views::CMainFrame* frame = views::CMainFrame::Get();
  if (!frame) return;
  // From the active window down the stacking order.
  QList<QMdiSubWindow*> order = frame->Client()->subWindowList(QMdiArea::StackingOrder);
  std::reverse(order.begin(), order.end());
  if (QMdiSubWindow* active = frame->Client()->activeSubWindow()) {
    order.removeAll(active);
    order.prepend(active);
  }
  std::vector<WorkspaceViewRecord> views;
  std::vector<WorkspaceDocumentRecord> documents;
  std::vector<CMovieDoc*> written;
  QWidget* browser = frame->GetFileBrowser() ? frame->GetFileBrowser()->Frame() : nullptr;
  for (QMdiSubWindow* sub : order) {
    if (views.size() >= kMostViews) break;
    if (!sub->isVisible()) continue;
    if (browser && (sub == browser || sub->widget() == browser)) {
      WorkspaceViewRecord record;
      record.document = kWorkspaceBrowser;
      views.push_back(record);
      continue;
    }
    auto* child = dynamic_cast<views::CWispFrame*>(sub->widget());
    views::CFrameView* view = ViewOf(child);
    auto* doc = view ? dynamic_cast<CMovieDoc*>(view->GetDocument()) : nullptr;
    // A movie without a file cannot be opened again.
    if (!doc || !doc->GetEngine() || doc->PathName().empty()) continue;
    auto found = std::find(written.begin(), written.end(), doc);
    if (found == written.end()) {
      CEditEngine* engine = doc->GetEngine();
      documents.push_back({doc->PathName(), engine->GetCurrentTime(), engine->GetSegmentStart(),
                           engine->GetSegmentEnd(), engine->UpdateScope(), engine->GetTimeMode()});
      written.push_back(doc);
      found = written.end() - 1;
    }
    int number = 0;
    for (const ui::View* other : doc->Views()) {
      if (other == view) break;
      ++number;
    }
    views.push_back(RecordOf(*view, *child, static_cast<int>(found - written.begin()), number));
  }
  WriteWorkspace(app.GetProfile(), views, documents);
}

void RestoreWorkspace(CWispApp& app) {
  views::CMainFrame* main = views::CMainFrame::Get();
  if (!main || !main->IsSameScreenSize()) return;
  std::vector<WorkspaceViewRecord> views;
  std::vector<WorkspaceDocumentRecord> documents;
  if (!ReadWorkspace(app.GetProfile(), views, documents) || views.empty()) return;
  std::vector<ui::MdiChild*> frames(views.size(), nullptr);
  std::vector<CMovieDoc*> reopened;
  QWidget* client = main->Client()->viewport();
  client->setUpdatesEnabled(false);
  try {
    for (std::size_t n = 0; n < documents.size(); ++n) {
      CMovieDoc* doc = OpenSavedDocument(app, documents[n]);
      if (!doc) continue;
      reopened.push_back(doc);
      bool any = false;
      for (const WorkspaceViewRecord& r : views) any = any || r.document == static_cast<int>(n);
      for (int number = 0;; ++number) {
        auto found = std::find_if(views.begin(), views.end(), [&](const WorkspaceViewRecord& r) {
          return r.document == static_cast<int>(n) && r.view == number;
        });
        if (found == views.end()) {
          if (number == 0 && any) throw CUserException();
          break;
        }
        ui::MdiChild*& frame = frames[static_cast<std::size_t>(found - views.begin())];
        if (frame) throw CUserException();
        if (number == 0) {
          views::CFrameView* first = doc->GetViewAt(0);
          frame = first ? dynamic_cast<views::CWispFrame*>(first->parentWidget()) : nullptr;
          if (!frame) throw CUserException();
        } else {
          ui::DocTemplate* movie_template = app.Templates().front().get();
          frame = movie_template->CreateNewFrame(*doc);
          if (!frame) throw CUserException();
          movie_template->InitialUpdateFrame(*frame, *doc, true);
        }
      }
    }
    // The browser's entry takes its frame, when there is one.
    QWidget* browser = main->GetFileBrowser() ? main->GetFileBrowser()->Frame() : nullptr;
    QWidget* previous = nullptr;
    for (std::size_t i = 0; i < views.size(); ++i) {
      QWidget* window = frames[i] ? frames[i]->SubWindow() : nullptr;
      if (!window && views[i].document == kWorkspaceBrowser) window = browser;
      if (!window) continue;
      if (frames[i]) {
        ui::WindowPlacement placement;
        placement.show_command = static_cast<int>(views[i].show_command);
        placement.normal = views[i].normal;
        ui::SetWindowPlacement(frames[i], placement);
      }
      if (previous) {
        window->stackUnder(previous);
      } else {
        window->raise();
      }
      previous = window;
      if (views::CFrameView* view = ViewOf(frames[i])) ApplyViewState(*view, views[i]);
    }
  } catch (const CException&) {
  }
  client->setUpdatesEnabled(true);
  client->update();
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (frames[i]) frames[i]->update();
  }
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (frames[i]) {
      main->Activate(frames[i]);
      break;
    }
  }
  for (CMovieDoc* doc : reopened) main->UpdateFrameCounts(*doc);
}

}  // namespace mosaro
