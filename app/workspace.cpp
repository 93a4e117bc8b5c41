/*
 * Turns the windows of the MDI area into two lists, view records and document records, and such
 * lists back into windows. A view record names its document by index into the document list and
 * its view by position among that document's views. The order of the view records is the stacking
 * order, front first. Restoring works in stages that build on each other: documents and frames,
 * then placement, then activation from back to front, then view state. A vector of frames runs
 * parallel to the view records throughout.
 */
#include "app/workspace.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <cmath>

#include "app/movie_doc.h"
#include "app/wisp_app.h"
#include "core/exceptions.h"
#include "core/interfaces/movie_view_site.h"
#include "model/workspace_entries.h"
#include "platform/profile/profile.h"
#include "platform/ui/window_placement.h"
#include "views/file_browser_link.h"
#include "views/frame_view.h"
#include "views/main_frame.h"
#include "views/movie_frame.h"

namespace mosaro {
namespace {

// Movie windows and the browser count together. Saving goes from front to back, so the windows
// past this number are those furthest behind.
constexpr std::size_t kMostViews = 99;

// The time held to a frame of a movie of that many frames: the entries keep
// six decimals, so a time is put back on the nearest frame.
double OnFrame(double time, IEditEngine* engine) {
  // With a frame duration of 0.1 and 11 frames, a stored 0.299999 rounds to frame 3, and a stored
  // 5.0 is held to frame 10, the last one.
  const double d = engine->GetFrameDuration();
  const std::int32_t frames = engine->TimeToFrame(engine->GetMovieLength());
  // Without a positive duration the division has no meaning, and with no frames the upper bound
  // given to std::clamp would lie below the lower one, which is undefined.
  if (d <= 0.0 || frames < 1) return 0.0;
  const double frame = std::clamp(std::round(time / d), 0.0, static_cast<double>(frames - 1));
  return engine->FrameToTime(static_cast<std::int32_t>(frame));
}

// Null for a null frame and for a view of another type, so an entry of the frames vector can be
// passed without a check.
views::CFrameView* ViewOf(ui::MdiChild* frame) { return frame ? dynamic_cast<views::CFrameView*>(frame->GetView()) : nullptr; }

// document and number form the pair by which RestoreWorkspace finds the entry of a window again.
WorkspaceViewRecord RecordOf(views::CFrameView& view, ui::MdiChild& frame, int document, int number) {
  WorkspaceViewRecord r;
  r.document = document;
  r.view = number;
  const ui::WindowPlacement placement = ui::GetWindowPlacement(&frame);
  r.show_command = static_cast<std::uint32_t>(placement.show_command);
  r.flags = placement.show_command == ui::kSwShowMaximized ? kRestoreToMaximized : 0;
  // QRect's right() and bottom() are the last pixel inside, while the record keeps the edge just
  // past it: left 10 and width 200 give right() 209, stored as 210. RestoreWorkspace takes the 1
  // off again.
  r.normal = {placement.normal.left(), placement.normal.top(), placement.normal.right() + 1,
              placement.normal.bottom() + 1};
  r.time = view.GetTime();
  r.zoom = view.GetZoom();
  r.scroll = {view.GetScrollPosition().x(), view.GetScrollPosition().y()};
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
  // Without an engine the two times are left alone, since OnFrame needs it; the other settings are
  // still applied.
  IEditEngine* engine = view.GetEngine();
  if (engine) view.SetViewTime(OnFrame(r.time, engine));
  view.SetZoom(r.zoom);
  view.ScrollToPosition(QPoint(r.scroll.x, r.scroll.y));
  if (engine) view.SetTimeBarStart(OnFrame(r.time_bar_start, engine));
  view.SetThumbnailStep(std::max<std::int16_t>(r.thumbnail_step, 1));
  IMovieViewSite* site = view.GetSite();
  site->ShowGrid(r.grid_shown);
  site->SetSnapToGrid(r.snap);
  // X and Y may be 0, width and height may not: a stored width of 0 becomes 1, and a stored X of
  // 120 becomes 99.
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
  // A failure to open becomes null, so that RestoreWorkspace passes over this one document and
  // goes on with the next.
  try {
    doc = dynamic_cast<CMovieDoc*>(app.OpenDocumentFile(record.path));
  } catch (const std::exception&) {
    return nullptr;
  }
  CEditEngine* engine = doc ? doc->GetEngine() : nullptr;
  if (!engine) return nullptr;
  const double start = OnFrame(record.segment_start, engine);
  // The end is kept from falling before the start: stored times of 0.8 and 0.3 give a segment from
  // 0.8 to 0.8.
  const double end = std::max(start, OnFrame(record.segment_end, engine));
  engine->SetCurrentTime(OnFrame(record.time, engine), nullptr);
  engine->SetSegmentStart(start, nullptr);
  engine->SetSegmentEnd(end, nullptr);
  engine->SetScope(std::clamp<std::int16_t>(record.scope, kScopeFrame, kScopeBothKeyframes), nullptr);
  // kTimeMode needs a movie of more than one frame; otherwise, and for other stored values, the
  // mode is kFrameMode.
  engine->SetTimeMode(record.time_mode == kTimeMode && engine->TimeToFrame(engine->GetMovieLength()) > 1 ? kTimeMode
                                                                                                        : kFrameMode,
                      nullptr);
  return doc;
}

}  // namespace

void SaveWorkspace(CWispApp& app) {
  views::CMainFrame* frame = views::CMainFrame::Get();
  if (!frame) return;
  // From the active window down the stacking order.
  QList<QMdiSubWindow*> order = frame->Client()->subWindowList(QMdiArea::StackingOrder);
  // Qt lists the stacking order from the bottom up, so it is reversed to put the top window first.
  std::reverse(order.begin(), order.end());
  if (QMdiSubWindow* active = frame->Client()->activeSubWindow()) {
    order.removeAll(active);
    order.prepend(active);
  }
  std::vector<WorkspaceViewRecord> views;
  std::vector<WorkspaceDocumentRecord> documents;
  // Grows in step with documents, so a position found here is also the index of the document's
  // record. Windows of movies A, B, A get the document numbers 0, 1, 0 and two document records.
  std::vector<CMovieDoc*> written;
  QWidget* browser = frame->GetFileBrowser() ? frame->GetFileBrowser()->Frame() : nullptr;
  for (QMdiSubWindow* sub : order) {
    if (views.size() >= kMostViews) break;
    if (!sub->isVisible()) continue;
    if (browser && (sub == browser || sub->widget() == browser)) {
      // The browser's entry carries just its marker and its place in the order; the other fields
      // keep their defaults.
      WorkspaceViewRecord record;
      record.document = kWorkspaceBrowser;
      views.push_back(record);
      continue;
    }
    auto* child = dynamic_cast<views::CWispFrame*>(sub->widget());
    views::CFrameView* view = ViewOf(child);
    auto* doc = view ? dynamic_cast<CMovieDoc*>(view->GetDocument()) : nullptr;
    // A movie without a file cannot be opened again.
    if (!doc || !doc->GetEngine() || doc->PathName().empty() || !IsWritablePath(doc->PathName())) continue;
    auto found = std::find(written.begin(), written.end(), doc);
    if (found == written.end()) {
      CEditEngine* engine = doc->GetEngine();
      documents.push_back({doc->PathName(), engine->GetCurrentTime(), engine->GetSegmentStart(),
                           engine->GetSegmentEnd(), engine->UpdateScope(), engine->GetTimeMode()});
      written.push_back(doc);
      found = written.end() - 1;
    }
    // Counts the views ahead of this one, so a document's first view gets 0, the number
    // RestoreWorkspace gives to the window that comes with opening.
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
  // Entry i is the frame for views[i]. It stays null for the browser and for views of a document
  // that did not open, and the later loops skip it.
  std::vector<ui::MdiChild*> frames(views.size(), nullptr);
  std::vector<CMovieDoc*> reopened;
  QWidget* client = main->Client()->viewport();
  // Holds back painting while windows are made, moved and restacked.
  client->setUpdatesEnabled(false);
  try {
    for (std::size_t n = 0; n < documents.size(); ++n) {
      CMovieDoc* doc = OpenSavedDocument(app, documents[n]);
      if (!doc) continue;
      reopened.push_back(doc);
      bool any = false;
      // Tells a document without entries, which just stays open, from one whose entries lack view
      // 0.
      for (const WorkspaceViewRecord& r : views) any = any || r.document == static_cast<int>(n);
      // Takes the numbers 0, 1, 2 and on up to the first without an entry. With (document, view)
      // entries (0,0), (1,0), (0,1), document 0 fills frames[0] and frames[2], then stops at
      // number 2.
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
        // Opening the document has already made its first window, so view 0 takes over that frame,
        // and just the higher numbers need a new one.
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
    std::vector<QWidget*> stacked;
    for (std::size_t i = 0; i < views.size(); ++i) {
      QWidget* window = frames[i] ? frames[i]->SubWindow() : nullptr;
      if (!window && views[i].document == kWorkspaceBrowser) window = browser;
      if (!window) continue;
      if (frames[i]) {
        ui::WindowPlacement placement;
        placement.show_command = static_cast<int>(views[i].show_command);
        const IntRect& normal = views[i].normal;
        placement.normal = QRect(QPoint(normal.left, normal.top), QPoint(normal.right - 1, normal.bottom - 1));
        ui::SetWindowPlacement(frames[i], placement);
      }
      stacked.push_back(window);
    }
    // Each window directly behind the one before it: activated from the
    // bottom up (the MDI area keeps the active window on top), before the
    // views take their times, so that no activation moves a movie's time.
    for (auto it = stacked.rbegin(); it != stacked.rend(); ++it) {
      // A window that is not a QMdiSubWindow cannot be made active in the MDI area, so it is
      // raised instead.
      if (auto* sub = qobject_cast<QMdiSubWindow*>(*it)) {
        main->Client()->setActiveSubWindow(sub);
      } else {
        (*it)->raise();
      }
    }
    for (std::size_t i = 0; i < views.size(); ++i) {
      if (views::CFrameView* view = ViewOf(frames[i])) ApplyViewState(*view, views[i]);
    }
  } catch (const CException&) {
  }
  // Reached after a caught exception too. Qt leaves the area unpainted until updates are enabled
  // again, and the frames made so far still need a repaint.
  client->setUpdatesEnabled(true);
  client->update();
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (frames[i]) frames[i]->update();
  }
  // The first entry with a frame is the rebuilt movie window nearest the front. With the browser
  // at views[0] and a movie at views[1], the movie is activated.
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (frames[i]) {
      main->Activate(frames[i]);
      break;
    }
  }
  for (CMovieDoc* doc : reopened) main->UpdateFrameCounts(*doc);
}

}  // namespace mosaro
