// The movie view's input (frame_view.h): the drawing context, the mouse
// capture and its point ring, the editor timers, the editor it hosts and how
// activation rebuilds it, and the mouse and keys passed on to that editor.

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>

#include "actions/action.h"
#include "core/exception_reporter.h"
#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/settings.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/tablet/tablet_context.h"
#include "platform/ui/device_context.h"
#include "platform/ui/move_pump.h"
#include "platform/ui/window_timers.h"
#include "views/frame_view.h"
#include "views/frame_view_site.h"
#include "views/main_frame.h"
#include "views/status_bar.h"

namespace mosaro::views {
namespace {

using frame_view_parts::FrameOf;
using frame_view_parts::ToInt;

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

std::uint16_t KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  std::uint16_t keys = 0;
  if (buttons & Qt::LeftButton) keys |= kKeyLeftButton;
  if (buttons & Qt::RightButton) keys |= kKeyRightButton;
  if (buttons & Qt::MiddleButton) keys |= kKeyMiddleButton;
  if (modifiers & Qt::ShiftModifier) keys |= kKeyShift;
  if (modifiers & Qt::ControlModifier) keys |= kKeyControl;
  return keys;
}

}  // namespace

int AutoScrollStep(int d) { return d > 0 ? (d + 2) / 3 : (d - 2) / 3; }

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

namespace {

WispStatBar* StatusBar() {
  CMainFrame* frame = CMainFrame::Get();
  return frame ? frame->GetStatusBarMember() : nullptr;
}

std::uint64_t PromptRequests() {
  WispStatBar* bar = StatusBar();
  return bar ? bar->PromptRequests() : 0;
}

// What an editor offered on the status bar goes when it ends, unless the
// editor after it asked for a prompt of its own since `requests` (asking
// again for the prompt shown keeps it). The bar shows the idle prompt at its
// next paint: the view is in the middle of an edit.
void EndEditorPrompt(std::uint64_t requests) {
  WispStatBar* bar = StatusBar();
  if (bar && bar->PromptRequests() == requests) bar->SetStatusPrompt(WispStatBar::kIdlePrompt, false, false);
}

}  // namespace

void CFrameView::SetEditorRebuildLock(bool locked) { editor_rebuild_locked = locked; }

void CFrameView::RebuildEditor() {
  FrameViewApp* app = App();
  if (editor_rebuild_locked || !app || app->GetActiveMovieView() != site_.get()) return;
  ComPtr<IEditor> next(app->GetCurrentEditor());
  bool ended = false;
  if (editor_) {
    if (captured_) SetCapture(false, false);
    ComPtr<IEditor> old = std::move(editor_);
    old->EndEdit(1);
    ended = true;
  }
  const std::uint64_t requests = PromptRequests();
  if (next) {
    next->BeginEdit(site_.get());
    editor_ = std::move(next);
    editor_->SetModifierKeys(modifier_keys_);
  }
  if (ended) EndEditorPrompt(requests);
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

// Activation: the view that becomes active takes the current editor.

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
      EndEditorPrompt(PromptRequests());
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

}  // namespace mosaro::views
