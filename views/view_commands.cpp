// The movie view's display, keyframe, playback and motion-preview commands,
// and the keys that reach the view unhandled (frame_view.h).

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <chrono>
#include <cmath>

#include "actions/setting_commands.h"
#include "actions/undo_history.h"
#include "core/com_ptr.h"
#include "core/exception_reporter.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/shaper.h"
#include "core/real_math.h"
#include "platform/ui/command_items.h"
#include "platform/ui/window_timers.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::views {
namespace {

// The one set of dialog runners, shared by all views and empty until SetViewDialogRunners fills
// it, so each runner is tested before it is called.
ViewDialogRunners& Runners() {
  static ViewDialogRunners runners;
  return runners;
}

// The default clock of the motion preview. It is steady, so setting the system time neither stalls
// nor hurries the steps.
std::uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Climbs the parents because other widgets may sit between the view and its frame; null when the
// view is in no frame.
ui::MdiChild* FrameOfView(QWidget* view) {
  for (QWidget* w = view->parentWidget(); w; w = w->parentWidget()) {
    if (auto* frame = dynamic_cast<ui::MdiChild*>(w)) return frame;
  }
  return nullptr;
}

// The movie can play when its file layer offers playback.
bool Playable(IEditEngine* engine) {
  IMovieLayer* movie = engine && engine->GetImageLayer() ? engine->GetImageLayer()->GetMovieLayer() : nullptr;
  if (!movie) return false;
  ComPtr<IMovieFile> file;
  return !Failed(movie->QueryInterface(IMovieFile::kIid, file.OutVoid())) && file;
}

// The segment spans more than one frame.
bool SegmentLongerThanOneFrame(IEditEngine* engine) {
  const double d = engine->GetFrameDuration();
  if (d <= 0.0) return false;
  // Counts frames rather than comparing times: with frames of 0.5 s, 1.0 to 1.5 covers two frames
  // and passes, while 1.0 to 1.25 stays within one and does not.
  return std::trunc(engine->GetSegmentEnd() / d) - std::trunc(engine->GetSegmentStart() / d) + 1 > 1;
}

bool ActiveShaperIsText(IEditEngine* engine) {
  IShaper* shaper = engine ? engine->GetActiveShaper() : nullptr;
  if (!shaper) return false;
  ComPtr<IShaperInfo> info;
  if (Failed(shaper->QueryInterface(IShaperInfo::kIid, info.OutVoid())) || !info) return false;
  const char* name = info->GetKindName();
  // The string_view makes this a comparison of characters; two plain pointers would compare
  // addresses.
  return name && std::string_view(name) == "Text";
}

}  // namespace

MaskItemState MaskItem(bool has_mask_channel, bool shown, bool painted) {
  // While the mask is painted the item is checked but disabled, so the mask being worked on cannot
  // be hidden.
  return {has_mask_channel && !painted, (has_mask_channel && shown) || painted};
}

// Replaces the whole set and hands back the old one, so a caller can put it back later.
ViewDialogRunners SetViewDialogRunners(ViewDialogRunners runners) { return std::exchange(Runners(), std::move(runners)); }

// Null when the document does not offer this interface, so callers test the result.
MovieDocumentControl* CFrameView::Control() const { return dynamic_cast<MovieDocumentControl*>(GetDocument()); }

// False when the document plays in another of its views.
bool CFrameView::IsPlayingHere() const {
  auto* playback = dynamic_cast<MoviePlayback*>(GetDocument());
  return playback && playback->GetPlayingView() == this;
}

void CFrameView::DropEditor() {
  if (!editor_) return;
  if (captured_) SetCapture(false, false);
  // The member is emptied before EndEdit, so a nested DropEditor reached from that call returns at
  // once instead of ending the same editor twice.
  ComPtr<IEditor> old = std::move(editor_);
  old->EndEdit(1);
}

void CFrameView::AddViewCommands() {
  // Registers a command that flips a state and an update that checks its item while the state is
  // on. The member pointers are captured by value because the handlers outlive this function.
  const auto toggle = [this](CommandId id, auto is_on, auto set) {
    Commands().On(id, [this, is_on, set](CommandId) { (this->*set)(!(this->*is_on)()); });
    Commands().OnUpdate(id, [this, is_on](CommandUpdate& update) {
      update.Enable(true);
      update.SetCheck((this->*is_on)() ? 1 : 0);
    });
  };
  toggle(kShowOnionSkin, &CFrameView::IsOnionSkinShown, &CFrameView::ShowOnionSkin);
  toggle(kShowAlpha, &CFrameView::IsAlphaShown, &CFrameView::ShowAlpha);

  Commands().On(kShowGrid, [this](CommandId) { GetSite()->ShowGrid(!show_grid_); });
  Commands().OnUpdate(kShowGrid, [this](CommandUpdate& update) {
    update.Enable(true);
    update.SetCheck(show_grid_ ? 1 : 0);
  });
  // Snapping shows the grid it snaps to, and stopping hides it.
  Commands().On(kSnapToGrid, [this](CommandId) {
    // Worked out once, because the first site call may change snap_to_grid_ and both calls must
    // get the same value.
    const bool snap = !snap_to_grid_;
    GetSite()->SetSnapToGrid(snap);
    GetSite()->ShowGrid(snap);
  });
  Commands().OnUpdate(kSnapToGrid, [this](CommandUpdate& update) {
    update.Enable(true);
    update.SetCheck(snap_to_grid_ ? 1 : 0);
  });
  Commands().On(kDefineGrid, [this](CommandId) {
    if (Runners().define_grid) Runners().define_grid(GetSite());
  });
  Commands().OnUpdate(kDefineGrid, [](CommandUpdate& update) { update.Enable(true); });

  Commands().On(kOnionSkinSettings, [this](CommandId) {
    if (!Runners().onion_skin) return;
    // The dialog works on a copy, so cancelling it leaves the view's settings as they were.
    OnionSkinSettings settings = onion_settings_;
    settings.before_frames = onion_before_frames_;
    // Stays -1 unless the dialog sets a colour, and then the document's background is left alone.
    std::int32_t background = -1;
    if (!Runners().onion_skin(*this, settings, background)) return;
    SetOnionSkinSettings(settings);
    if (QWidget* frame = parentWidget()) frame->update();
    Invalidate(QRect(), true);
    if (background != -1) {
      if (IMovieDocument* document = GetMovieDocument()) {
        // Red is the lowest byte: 0xFF8040 gives red 0x40, green 0x80 and blue 0xFF, with full
        // alpha.
        ChangeBackgroundColor(document->GetHost(),
                              RGBAColor(static_cast<std::uint8_t>(background & 0xFF),
                                        static_cast<std::uint8_t>((background >> 8) & 0xFF),
                                        static_cast<std::uint8_t>((background >> 16) & 0xFF), 255));
      }
    }
  });
  Commands().OnUpdate(kOnionSkinSettings, [](CommandUpdate& update) { update.Enable(true); });

  // Asks the mask layer's movie whether it really has the mask's channels; a missing link anywhere
  // in the chain counts as no mask.
  const auto has_mask = [this] {
    IEditEngine* engine = GetEngine();
    IAviLayer* mask = engine ? engine->GetMaskLayer() : nullptr;
    IMovieLayer* movie = mask ? mask->GetMovieLayer() : nullptr;
    return movie && movie->HasChannels(mask->GetChannelMask()) != 0;
  };
  Commands().On(kShowMask, [this](CommandId) { ShowMask(!show_mask_); });
  Commands().OnUpdate(kShowMask, [this, has_mask](CommandUpdate& update) {
    const MaskItemState state = MaskItem(has_mask(), show_mask_, editing_mask_);
    update.Enable(state.enabled);
    update.SetCheck(state.checked ? 1 : 0);
  });

  Commands().On(kEditText, [this](CommandId) {
    IMovieDocument* document = GetMovieDocument();
    if (!document) return;
    const std::string mode = document->GetEditMode();
    // The text is edited in "modify" mode, and the mode found at the start is put back below. The
    // editor is fetched after this switch, so it is the one in place by then.
    if (mode != "modify") document->SetEditMode("modify", nullptr);
    // The editor's operation after its base ones edits the text.
    if (ComPtr<IEditor> editor = editor_.Clone()) editor->Reserved();
    // The mode is read again, since the edit may have changed it, and set only if it differs.
    if (document->GetEditMode() != mode) document->SetEditMode(mode, nullptr);
  });
  Commands().OnUpdate(kEditText, [this](CommandUpdate& update) { update.Enable(ActiveShaperIsText(GetEngine())); });

  Commands().On(kSizeWindowToMovie, [this](CommandId) { SizeWindowToMovie(); });
  Commands().OnUpdate(kSizeWindowToMovie, [](CommandUpdate& update) {
    CMainFrame* main = CMainFrame::Get();
    // With the controls hidden the command is off; without a main frame it stays enabled.
    update.Enable(!main || !main->AreControlsHidden());
  });

  // Edit 1st and 2nd Keyframe: to the segment's end, or when already there
  // the edit scope of that keyframe.
  const auto keyframe = [this](bool first) {
    IEditEngine* engine = GetEngine();
    IMovieDocument* document = GetMovieDocument();
    if (!engine || !document) return;
    const double target = first ? engine->GetSegmentStart() : engine->GetSegmentEnd();
    // Choosing the command twice therefore does both: the first time moves to the keyframe, the
    // second, now within the tolerance, changes the scope.
    if (NearlyEqual(engine->GetCurrentTime(), target, kRealTolerance)) {
      ChangeScope(document->GetHost(), first ? 1 : 2);
    } else {
      ChangeTime(target, first ? kTimeToSegmentStart : kTimeToSegmentEnd);
    }
  };
  for (const bool first : {true, false}) {
    const CommandId id = first ? kEditFirstKeyframe : kEditSecondKeyframe;
    Commands().On(id, [keyframe, first](CommandId) { keyframe(first); });
    Commands().OnUpdate(id, [this, first](CommandUpdate& update) {
      IEditEngine* engine = GetEngine();
      update.Enable(engine && SegmentLongerThanOneFrame(engine));
      // Marks the keyframe whose scope is current: 1 for the first, 2 for the second, and neither
      // for another scope.
      update.SetRadio(engine && engine->UpdateScope() == (first ? 1 : 2));
    });
  }
  AddPlaybackCommands();
}

void CFrameView::AddPlaybackCommands() {
  Commands().On(kPlayMovie, [this](CommandId) { OnPlayMovie(); });
  Commands().OnUpdate(kPlayMovie, [this](CommandUpdate& update) {
    const bool playable = Playable(GetEngine());
    // Off only while a segment plays. During whole-movie playback the item stays enabled and
    // checked, because choosing it again stops the movie.
    update.Enable(playable && !IsPlayingSegment());
    update.SetCheck(playable && IsPlayingHere() && !playing_segment_ ? 1 : 0);
  });
  Commands().On(kPlaySegment, [this](CommandId) { OnPlaySegment(); });
  Commands().OnUpdate(kPlaySegment, [this](CommandUpdate& update) {
    const bool playable = Playable(GetEngine());
    // The mirror of Play Movie: off while the whole movie plays in this view.
    update.Enable(playable && !(IsPlayingHere() && !playing_segment_));
    update.SetCheck(playable && IsPlayingSegment() ? 1 : 0);
  });
  Commands().On(kStopPlayback, [this](CommandId) { OnStopIfPlaying(); });
  Commands().OnUpdate(kStopPlayback, [this](CommandUpdate& update) {
    // A preview_time_ of -1.0 means that no preview runs, here and in all the preview methods.
    update.Enable(Playable(GetEngine()) && (IsPlayingHere() || preview_time_ != -1.0));
  });
  Commands().On(kPreviewMotion, [this](CommandId) { StartMotionPreview(); });
  Commands().OnUpdate(kPreviewMotion, [this](CommandUpdate& update) {
    IEditEngine* engine = GetEngine();
    update.Enable(engine && engine->GetTimeMode() != 0 && engine->GetActiveObject() && preview_time_ == -1.0);
  });
}

bool CFrameView::OnCmdMsg(CommandId id, CommandCode code, CommandUpdate* update) {
  // Update queries must pass, or refreshing a menu would end playback. kPlayMovie passes because
  // Play stops a running movie itself; stopped here first, Play would find nothing playing and
  // start it again.
  if (code != CommandCode::kUpdate && id != kPlayMovie) {
    auto* playback = dynamic_cast<MoviePlayback*>(GetDocument());
    // The playing view may be another one of the same document; its playback stops too.
    if (playback && playback->GetPlayingView() && MovieDocument()) MovieDocument()->StopPlayback();
  }
  return CWispScrollView::OnCmdMsg(id, code, update);
}

// Playback.

void CFrameView::OnPlayMovie() { Play(false); }

void CFrameView::OnPlaySegment() { Play(true); }

// A second play of either kind stops the first.
void CFrameView::Play(bool segment) {
  if (IsPlayingHere()) {
    MovieDocument()->StopPlayback();
    return;
  }
  MovieDocumentControl* control = Control();
  IEditEngine* engine = GetEngine();
  if (!control || !engine) return;
  DropEditor();
  // Set before StartPlayback, so an update that runs during that call already sees which kind is
  // playing.
  playing_segment_ = segment;
  if (segment) {
    control->StartPlayback(this, engine->GetSegmentStart(), engine->GetSegmentEnd());
    return;
  }
  // The whole movie plays from its file: the frame in hand is written first.
  if (IAviLayer* image = engine->GetImageLayer()) image->CommitCachedFrame(time_, nullptr);
  control->StartPlayback(this, 0.0, -1.0);
}

void CFrameView::OnStopIfPlaying() {
  if (IsPlayingHere()) MovieDocument()->StopPlayback();
  // Tested apart from playback, so one call ends whichever of the two is running, or both.
  if (preview_time_ != -1.0) StopMotionPreview();
}

// The motion preview.

void CFrameView::DrawPreviewOutline() {
  IEditEngine* engine = GetEngine();
  IShaper* shaper = engine ? engine->GetActiveShaper() : nullptr;
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  if (!shaper || !object) return;
  ui::DeviceContext* dc = GetDrawingDC();
  // The drawing DC is given back on both ways out, and the error goes on to the caller.
  try {
    // Drawing the outline a second time at the same preview_time_ removes it, so each drawing
    // needs a partner before that time changes.
    shaper->DrawOutline(*dc, object, GetSite(), preview_time_, nullptr);
  } catch (...) {
    ReleaseDrawingDC();
    throw;
  }
  ReleaseDrawingDC();
}

void CFrameView::StartMotionPreview() {
  IEditEngine* engine = GetEngine();
  // A second start while a preview runs does nothing; it would otherwise lose the time at which
  // the shown outline has to be removed.
  if (preview_time_ != -1.0 || !engine || !engine->GetActiveObject()) return;
  DropEditor();
  preview_time_ = engine->GetSegmentStart();
  // Filled only when empty, so a clock set earlier stays in use.
  if (!clock_) clock_ = SteadyMs;
  preview_step_ms_ = clock_();
  DrawPreviewOutline();
  timers_->Set(this, kPreviewTimer, 10, [this](int) {
    // Errors are caught here and do not leave the timer callback: the preview is stopped first, so
    // that no further tick repeats the error, and then it is reported.
    try {
      OnPreviewTick();
    } catch (...) {
      StopMotionPreview();
      ReportException(std::current_exception());
    }
  });
}

void CFrameView::OnPreviewTick() {
  IEditEngine* engine = GetEngine();
  if (preview_time_ == -1.0) return;
  if (!engine) {
    StopMotionPreview();
    return;
  }
  const double d = engine->GetFrameDuration();
  const std::uint64_t now = clock_();
  // The timer fires about every 10 ms, but a step waits for more than one frame's duration: at
  // 0.04 s per frame, 40 ms is too early and 41 is enough.
  if (static_cast<double>(now - preview_step_ms_) <= 1000.0 * d) return;
  // Counted from now and not from when the step was due, so after a delay the outline goes on
  // frame by frame and does not skip ahead.
  preview_step_ms_ = now;
  DrawPreviewOutline();  // drawn again, it goes
  preview_time_ = engine->SnapTime(preview_time_ + d);
  if (RealGreater(preview_time_, engine->GetSegmentEnd(), kRealTolerance)) {
    // Ends without StopMotionPreview: the outline has just been removed, and the drawing done
    // there would bring it back.
    timers_->Kill(this, kPreviewTimer);
    preview_time_ = -1.0;
    RebuildEditor();
    return;
  }
  DrawPreviewOutline();
}

void CFrameView::StopMotionPreview() {
  if (preview_time_ == -1.0) return;
  // The timer goes first, so no tick can follow whatever happens to the drawing below.
  timers_->Kill(this, kPreviewTimer);
  try {
    // Removes the outline on show, so preview_time_ must still hold the time it was drawn at.
    DrawPreviewOutline();
  } catch (...) {
    // Even when the drawing fails, the preview counts as over and the editor comes back before the
    // error goes on.
    preview_time_ = -1.0;
    RebuildEditor();
    throw;
  }
  preview_time_ = -1.0;
  RebuildEditor();
}

// Size Window to Movie.

void CFrameView::SizeWindowToMovie() {
  ui::MdiChild* frame = FrameOfView(this);
  QMdiSubWindow* window = frame ? frame->SubWindow() : nullptr;
  CMainFrame* main = CMainFrame::Get();
  if (!window || !main) return;
  // A maximized or minimized window must be normal first, as its geometry is the starting point
  // for the new size.
  if (window->isMaximized() || window->isMinimized()) window->showNormal();
  QSize client;
  if (!GetTrueClientSize(client)) client = size();
  const QRect placed = window->geometry();
  // Keeps what the window has around its client area: a 420 x 340 window with a 400 x 300 client
  // and a 640 x 480 picture becomes 660 x 520.
  const QRect wanted(placed.topLeft(), QSize(placed.width() + zoomed_size_.width() - client.width(),
                                             placed.height() + zoomed_size_.height() - client.height()));
  QRect fitted;
  FitWindowRect(main->Client()->rect(), wanted, fitted);
  // Only the fitted size is used; the window's top left corner stays where it is.
  window->resize(fitted.size());
  window->show();
  // The bars the new size no longer needs give the view their room.
  UpdateBars();
  if (auto* movie = dynamic_cast<CWispFrame*>(frame)) movie->RecalcLayout();
}

// Keys.

bool CFrameView::PostKeyCommand(int key, Qt::KeyboardModifiers modifiers) {
  // Turns a key into a command id, leaves id at 0 when the key means nothing in the present state,
  // and posts the command at the end.
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  const bool alt = modifiers & Qt::AltModifier;
  CMainFrame* main = CMainFrame::Get();
  CommandId id = 0;
  switch (key) {
    case Qt::Key_Backspace:
      if (alt) {
        IMovieDocument* document = GetMovieDocument();
        CUndoHistory* history = document ? document->GetUndoHistory() : nullptr;
        // With nothing to undo the id stays 0, and the key is reported as unhandled.
        if (history && history->CanUndo()) id = kUndoCommand;
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The first modifier that matches wins, so Ctrl+Shift+Enter plays the whole movie. Enter
      // alone needs an active object.
      if (ctrl) {
        id = kPlayMovie;
      } else if (shift) {
        id = kPlaySegment;
      } else if (alt) {
        id = kPreviewMotion;
      } else if (IEditEngine* engine = GetEngine(); engine && engine->GetActiveObject()) {
        id = kRenderObject;
      }
      break;
    case Qt::Key_Escape:
      // Playback comes first: with the controls hidden during a movie, one Escape stops it and the
      // next brings the controls back.
      if (IsPlayingHere()) {
        id = kStopPlayback;
      } else if (main && main->AreControlsHidden()) {
        id = kHideAllControls;
      }
      break;
    case Qt::Key_Space:
      id = shift ? kZoomFullScreen : kHideAllControls;
      break;
    case Qt::Key_Left:
      // Only the bare arrow keys step a frame; with Ctrl, Shift or Alt they are left to the
      // caller.
      if (!ctrl && !shift && !alt) id = kGoToPreviousFrame;
      break;
    case Qt::Key_Right:
      if (!ctrl && !shift && !alt) id = kGoToNextFrame;
      break;
    case Qt::Key_BracketLeft:
      if (ctrl) id = kEditFirstKeyframe;
      break;
    case Qt::Key_BracketRight:
      if (ctrl) id = kEditSecondKeyframe;
      break;
    case Qt::Key_H:
      if (ctrl && shift && alt && main) {
        // Done directly and not through a command id, hence its own return.
        main->AddTestMenu();
        return true;
      }
      break;
    default:
      break;
  }
  if (id == 0 || !main) return false;
  // Queued, so the command runs after this key event is finished and true means posted, not
  // carried out. The QPointer covers a main frame that is gone by then.
  QMetaObject::invokeMethod(
      main, [frame = QPointer<CMainFrame>(main), id] {
        if (frame) ui::RunCommandFrom(*frame, id);
      },
      Qt::QueuedConnection);
  return true;
}

}  // namespace mosaro::views
