// Whether an action costs the same however long the undo history is: the time
// of one setting change through Execute (and the undo that keeps the history
// at its length) with 10,000 entries, divided by the time with 10. Both
// histories live side by side and are timed paired (alternating in one loop,
// each call alone, medians; a call makes a batch of actions), so that both
// see the same machine load.
//
// undo_growth_paint: the same for an action that paints one frame of a movie
// of 200 frames, with 1000 painted steps in the history against 10. Each step
// keeps a version of the movie whose size depends on the movie's later
// versions, so the history measures every step again after such an action;
// this line shows what that walk costs.
//
// undo_depth: 200 strokes of 40 x 40 pixels painted on one 1920 x 1080 frame
// of noisy gradient (each its own action, kept pending as a single-frame
// render keeps it) within the default undo limits: every one must undo to the
// frame before it and redo to the frame after it, byte for byte. The line
// prints the bytes the history holds per step against the bytes of the pixels
// one stroke changed.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "actions/action.h"
#include "actions/action_executor.h"
#include "actions/undo_history.h"
#include "bench_support.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/com_object.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/application.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/object_instance.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "files/movie_file_layer.h"
#include "model/avi_video_layer.h"
#include "platform/movie/movie_store.h"
#include "platform/movie/undo_limits.h"
#include "platform/picture/picture.h"
#include "tests/support/recording_app.h"

namespace mosaro {
namespace {

// Just enough of a document with an active object, so that setting changes
// count as changes and stay undoable.
class Object final : public CComObject<IObjectInstance> {
 public:
  void Init(ISettingsTable*, std::int16_t, IShaper*, IMovieDocument*) override {}
  ISettingsTable* GetSettings() override { return settings_.get(); }
  std::int16_t GetNumber() override { return 1; }
  IShaper* GetShaper() override { return nullptr; }

 private:
  CSettingsTablePtr settings_{CreateSettingsTable()};
};

class Engine final : public CComObject<IEditEngine> {
 public:
  IMovieDocument* GetDocument() override { return nullptr; }
  IAviLayer* GetImageLayer() override { return nullptr; }
  IAviLayer* GetSelectionLayer() override { return nullptr; }
  IAviLayer* GetMaskLayer() override { return nullptr; }
  std::int32_t GetFrameWidth() override { return 320; }
  std::int32_t GetFrameHeight() override { return 240; }
  FrameSize GetFrameSize() override { return {320, 240}; }
  double GetMovieLength() override { return 1.0; }
  double GetFrameDuration() override { return 0.1; }
  std::int32_t TimeToFrame(double time) override { return static_cast<std::int32_t>(time * 10 + 0.5); }
  double FrameToTime(std::int32_t frame) override { return frame * 0.1; }
  double SnapTime(double time) override { return FrameToTime(TimeToFrame(time)); }
  double OffsetTimeByFrames(double time, std::int32_t frames) override {
    return FrameToTime(TimeToFrame(time) + frames);
  }
  double AddTimes(double a, double b) override { return SnapTime(a + b); }
  double GetCurrentTime() override { return 0.0; }
  void SetCurrentTime(double, IUndoStep*) override {}
  double GetSegmentStart() override { return 0.0; }
  void SetSegmentStart(double, IUndoStep*) override {}
  double GetSegmentEnd() override { return 0.9; }
  void SetSegmentEnd(double, IUndoStep*) override {}
  void MoveSegmentForward(IUndoStep*) override {}
  void MoveSegmentBack(IUndoStep*) override {}
  bool CanMoveSegmentForward() override { return false; }
  bool CanMoveSegmentBack() override { return false; }
  std::int16_t GetTimeMode() override { return 0; }
  void SetTimeMode(std::int16_t, IUndoStep*) override {}
  std::int16_t UpdateScope() override { return 0; }
  void SetScope(std::int16_t, IUndoStep*) override {}
  std::int16_t NewObjectNumber() override { return 1; }
  IAviLayer* ChooseInkTargetLayer() override { return nullptr; }
  std::int32_t GetEditTargetCount() override { return 2; }
  std::vector<std::int16_t> GetEditTargetNumbers() override { return {}; }
  std::int16_t GetMaskOn() override { return 0; }
  IKeyTrack* GetSelectionExtents() override { return nullptr; }
  void SetSelectionExtents(IKeyTrack*, IUndoStep*) override {}
  IAviLayer* GetFloatingLayer() override { return nullptr; }
  void SetFloatingLayer(IAviLayer*, IUndoStep*) override {}
  void ClearFloatingLayer(IUndoStep*) override {}
  IObjectInstance* GetActiveObject() override { return object_.get(); }
  std::int16_t GetActiveObjectNumber() override { return 1; }
  IShaper* GetActiveShaper() override { return nullptr; }
  IKeyTrack* GetActiveObjectExtents() override { return nullptr; }
  void CreateActiveObject(ISettingsTable*, IUndoStep*, IInterfaceList*) override {}
  void ClearActiveObject(IUndoStep*, IInterfaceList*) override {}
  ITimeEdit* GetTimeEdit() override { return nullptr; }
  ITimeEditPictures* GetTimeEditObject() override { return nullptr; }
  void SetAttachedInterface(IUnknown*) override {}
  IUnknown* GetAttachedInterface() override { return nullptr; }
  std::int32_t GetThumbnail(double, double, std::int32_t, std::int32_t, std::uint32_t, std::int32_t*) override {
    return 0;
  }

 private:
  ComPtr<Object> object_{NewComObject<Object>()};
};

class Document final : public CComObject<IMovieDocument> {
 public:
  IEditEngine* GetEditEngine() override { return engine_.get(); }
  IAppHost* GetHost() override { return nullptr; }
  IMovieViewSite* GetActiveViewSite() override { return nullptr; }
  std::int16_t GetDocumentNumber() override { return 1; }
  double GetDragStartTime() override { return -1.0; }
  std::vector<IMovieViewSite*> GetViewSites() override { return {}; }
  std::string GetEditMode() override { return "modify"; }
  void SetEditMode(const std::string&, IUndoStep*) override {}
  void UpdateAllViews(IMovieViewSite*, std::int32_t, IUnknown*) override {}
  ISettingsTable* GetDocumentSettings() override { return nullptr; }
  bool GetPendingProgressText(int&, int&) override { return false; }
  void SetPendingProgressText(int, int) override {}
  CUndoHistory* GetUndoHistory() override { return history; }
  std::string GetPathName() override { return "/bench/movie.avi"; }
  std::string GetTitle() override { return "movie.avi"; }
  bool IsModified() override { return modified_; }
  void SetModifiedFlag(bool modified) override { modified_ = modified; }

  CUndoHistory* history = nullptr;

 private:
  ComPtr<Engine> engine_{NewComObject<Engine>()};
  bool modified_ = false;
};

// The application's handler of setting changes: every key goes into the
// environment table through the recorder.
class SettingsHandler final : public CComObject<IActionHandler> {
 public:
  ActionStatus ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList*) override {
    ISettingsTable* params = action->GetParameters();
    ComPtr<IStringList> keys(params->GetKeyList());
    for (int i = 0; i < keys->GetCount(); ++i) {
      const std::string& key = keys->GetAt(i);
      environment_->SetValueAndRelease(key, params->Lookup(key)->Clone(), recorder);
    }
    return kActionDone;
  }

 private:
  CSettingsTablePtr environment_{CreateSettingsTable()};
};

// Paints the frame the action's argument names, in one colour per action.
class PaintHandler final : public CComObject<IActionHandler> {
 public:
  explicit PaintHandler(IAviLayer* image) : image_(image) {}
  ActionStatus ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList*) override {
    ComPtr<IPict> picture;
    ThrowIfFailed(CreatePicture(kPictKindColor, image_->GetWidth(), image_->GetHeight(), picture.Out()));
    ComPtr<IPictAccess> access;
    ThrowIfFailed(picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()));
    access->FillRect(0, 0, image_->GetWidth(), image_->GetHeight(), static_cast<std::uint8_t>(++colour_), 0, 0, 255);
    access = nullptr;
    image_->PutFrame(picture, nullptr, action->GetArgument() * 0.1, recorder, false);
    return kActionDone;
  }

 private:
  IAviLayer* image_;
  int colour_ = 0;
};

// Paints stroke n (the action's "stroke" parameter): a 40 x 40 block of one
// colour at a place and in a colour that follow from n, on frame 0, kept
// pending.
class StrokeHandler final : public CComObject<IActionHandler> {
 public:
  static constexpr int kSide = 40;
  explicit StrokeHandler(IAviLayer* image) : image_(image) {}
  ActionStatus ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList*) override {
    const int n = action->GetParameters()->Lookup("stroke")->GetShort();
    ComPtr<IPict> frame(image_->GetFrameReader()->GetFrameAt(0.0));
    ComPtr<IPictAccess> access;
    ThrowIfFailed(frame->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()));
    const std::uint32_t h = static_cast<std::uint32_t>(n) * 2654435761u;
    const int x = static_cast<int>(h % static_cast<std::uint32_t>(image_->GetWidth() - kSide));
    const int y = static_cast<int>((h >> 11) % static_cast<std::uint32_t>(image_->GetHeight() - kSide));
    access->FillRect(x, y, kSide, kSide, static_cast<std::uint8_t>(h >> 3), static_cast<std::uint8_t>(n * 7 + 1),
                     static_cast<std::uint8_t>(h >> 21), 255);
    access = nullptr;
    image_->PutFrame(frame, nullptr, 0.0, recorder, true);
    return kActionDone;
  }

 private:
  IAviLayer* image_;
};

class Application final : public IApplication {
 public:
  Application();
  IAppHost* GetHost() override;
  IActionHandler* GetActionHandler() override {
    if (stroke) return stroke.get();
    if (paint) return paint.get();
    return handler_.get();
  }
  bool HasActiveMovieView() override { return true; }
  std::vector<IMovieDocument*> GetOpenDocuments() override { return {document.get()}; }
  void RefreshToolSettings() override {}
  void RefreshActiveView() override {}
  void RefreshAfterAction() override {}
  void InvalidateBrushTipPicture() override {}
  IMacroLog* GetRecordingMacroLog() override { return nullptr; }
  ISelectionPrompt* GetSelectionPrompt() override { return nullptr; }
  IFloatReplay* GetFloatReplay() override { return nullptr; }

  ComPtr<Document> document{NewComObject<Document>()};
  CActionExecutor road{*this};
  // When set, handles every action in place of the setting changes.
  ComPtr<PaintHandler> paint;
  ComPtr<StrokeHandler> stroke;

 private:
  ComPtr<SettingsHandler> handler_{NewComObject<SettingsHandler>()};
  ComPtr<test::RecordingAppHost> host_;
};

Application::Application() : host_(NewComObject<test::RecordingAppHost>()) {
  host_->execute = [this](IAction* action) { return road.Execute(action); };
  host_->active_document = document.get();
}
IAppHost* Application::GetHost() { return host_.get(); }

// What a growth line times: one more action and the undo that brings the
// history back to its length; kept tells whether the history holds its
// entries, every action undoable.
struct Side {
  std::function<void()> step;
  std::function<bool()> kept;
};
using WithSide = std::function<void(const Side&)>;

// Fills a history of app with `entries` actions made by act, then hands the
// side to `then` while the history lives.
void WithHistory(Application& app, int entries, const std::function<void()>& act, const WithSide& then) {
  CUndoHistory history(app.document.get(), app);
  app.document->history = &history;
  for (int i = 0; i < entries; ++i) act();
  then({[&] {
          act();
          history.UndoGroup(false);
        },
        [&] { return history.CountUndoable() == entries; }});
  app.document->history = nullptr;
}

// Setting changes, `entries` of them in the history.
void WithChanges(int entries, const WithSide& then) {
  Application app;
  std::int16_t color = 0;
  auto change = [&] {
    CSettingsTablePtr params(CreateSettingsTable());
    params->SetValueAndRelease("lineWidth", CreateShortValue(++color), nullptr);
    CActionPtr action(CreateAction(1, nullptr, 1, params));
    app.road.Execute(action);
  };
  WithHistory(app, entries, change, then);
}

// Paint actions on a movie of 200 frames, `steps` of them in the history.
void WithPaints(int steps, const WithSide& then) {
  constexpr int kFrames = 200;
  ComPtr<CMovieFileLayer> movie(NewComObject<CMovieFileLayer>());
  ThrowIfFailed(movie->CreateNew("AVIVideo", 0x1020, 16, 12, 0.1, 0, 0, 0, 255, kFrames));
  Application app;
  ComPtr<IAviLayer> image(CreateAviVideoLayer());
  image->Init(movie.get(), kChannelImage | kChannelAlpha, 1, app.document.get(), false);
  app.paint.Reset(NewComObject<PaintHandler>(image.get()));
  int frame = 0;
  auto paint = [&] {
    CActionPtr action(CreateAction(9, nullptr, static_cast<std::int16_t>(frame++ % kFrames), nullptr));
    app.road.Execute(action);
  };
  WithHistory(app, steps, paint, then);
}

// Times a step with the long history against one with the short, paired
// (alternating in one loop, each call alone, medians) so that both see the
// same machine load, `per_call` steps in each timed call; the check runs
// before and after the timing. Seconds per step, or nothing on a mismatch.
std::optional<bench::PairedSeconds> TimeGrowth(const char* name, const Side& large, const Side& small, int per_call) {
  auto kept = [&] { return large.kept() && small.kept(); };
  large.step();
  small.step();
  if (!kept()) {
    bench::ReportMismatch(name, "the history did not keep its length");
    return std::nullopt;
  }
  auto batch = [per_call](const Side& side) {
    return [&side, per_call] {
      for (int i = 0; i < per_call; ++i) side.step();
    };
  };
  bench::PairedSeconds s = bench::TimePaired(batch(large), batch(small));
  if (!kept()) {
    bench::ReportMismatch(name, "the history did not keep its length");
    return std::nullopt;
  }
  s.ours /= per_call;
  s.ref /= per_call;
  return s;
}

// The frame's bytes, hashed (FNV-1a over 64-bit words).
std::uint64_t FrameHash(IAviLayer* image) {
  ComPtr<IPict> frame(image->GetFrameReader()->GetFrameAt(0.0));
  ComPtr<IPictAccess> access;
  ThrowIfFailed(frame->OpenAccess(kPictKindColor, kPictAccessRead, access.Out()));
  std::uint64_t hash = 1469598103934665603ull;
  for (int y = 0; y < frame->GetHeight(); ++y) {
    const std::uint8_t* row = access->GetRunPointer(0, y, frame->GetWidth());
    for (int x = 0; x < frame->GetWidth(); ++x) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, row + 4 * x, 4);
      hash = (hash ^ pixel) * 1099511628211ull;
    }
  }
  return hash;
}

// Pixels that differ between two pictures of one size.
std::int64_t ChangedPixels(IPict* a, IPict* b) {
  ComPtr<IPictAccess> ra, rb;
  ThrowIfFailed(a->OpenAccess(kPictKindColor, kPictAccessRead, ra.Out()));
  ThrowIfFailed(b->OpenAccess(kPictKindColor, kPictAccessRead, rb.Out()));
  std::int64_t changed = 0;
  for (int y = 0; y < a->GetHeight(); ++y) {
    const std::uint8_t* pa = ra->GetRunPointer(0, y, a->GetWidth());
    const std::uint8_t* pb = rb->GetRunPointer(0, y, a->GetWidth());
    for (int x = 0; x < a->GetWidth(); ++x) changed += std::memcmp(pa + 4 * x, pb + 4 * x, 4) != 0;
  }
  return changed;
}

// A noisy gradient, as a photograph gives: the bytes under a stroke do not
// compress to nothing.
void PaintBackground(IAviLayer* image) {
  ComPtr<IPict> picture;
  ThrowIfFailed(CreatePicture(kPictKindColor, image->GetWidth(), image->GetHeight(), picture.Out()));
  ComPtr<IPictAccess> access;
  ThrowIfFailed(picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()));
  std::uint32_t state = 12345;
  for (int y = 0; y < picture->GetHeight(); ++y) {
    std::uint8_t* row = access->GetRunPointerForWrite(0, y, picture->GetWidth());
    for (int x = 0; x < picture->GetWidth(); ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>(state >> 28);
      row[4 * x] = static_cast<std::uint8_t>(x * 255 / picture->GetWidth() + noise);
      row[4 * x + 1] = static_cast<std::uint8_t>(y * 255 / picture->GetHeight() + noise);
      row[4 * x + 2] = static_cast<std::uint8_t>((x + y) / 12 + noise);
      row[4 * x + 3] = 255;
    }
    access->EndRun();
  }
  access = nullptr;
  image->PutFrame(picture, nullptr, 0.0, nullptr, false);
}

// Paints the strokes, undoes and redoes every one, checking the frame each
// time; the history's bytes per step over the changed pixels' bytes.
int UndoDepth() {
  constexpr int kStrokes = 200;
  ComPtr<CMovieFileLayer> movie(NewComObject<CMovieFileLayer>());
  ThrowIfFailed(movie->CreateNew("AVIVideo", 0x1020, 1920, 1080, 0.1, 0, 0, 0, 255, 2));
  Application app;
  std::uint64_t memory_limit = 0, disk_limit = 0;
  movie::DefaultUndoLimits(movie::MachineUndoLimitRange(), memory_limit, disk_limit);
  app.road.SetUndoLimits(memory_limit, disk_limit);
  movie::SetHistoryMemoryLimit(static_cast<std::int64_t>(memory_limit));
  ComPtr<IAviLayer> image(CreateAviVideoLayer());
  image->Init(movie.get(), kChannelImage | kChannelAlpha, 1, app.document.get(), true);
  PaintBackground(image);
  CUndoHistory history(app.document.get(), app);
  app.document->history = &history;
  app.stroke.Reset(NewComObject<StrokeHandler>(image.get()));

  std::vector<std::uint64_t> hashes{FrameHash(image)};
  std::int64_t changed = 0;
  for (int i = 0; i < kStrokes; ++i) {
    ComPtr<IPict> before(image->GetFrameReader()->GetFrameAt(0.0));
    CSettingsTablePtr params(CreateSettingsTable());
    params->SetValueAndRelease("stroke", CreateShortValue(static_cast<std::int16_t>(i)), nullptr);
    CActionPtr action(CreateAction(9, nullptr, 0, params));
    app.road.Execute(action);
    ComPtr<IPict> after(image->GetFrameReader()->GetFrameAt(0.0));
    changed += ChangedPixels(before, after) * 4;
    hashes.push_back(FrameHash(image));
  }
  std::uint64_t memory = 0, disk = 0;
  app.road.GetUndoTotals(memory, disk);
  if (history.CountUndoable() != kStrokes) {
    bench::ReportMismatch("undo_depth", "the history kept " + std::to_string(history.CountUndoable()) + " of " +
                                            std::to_string(kStrokes) + " strokes");
    return 1;
  }
  for (int i = kStrokes; i > 0; --i) {
    app.road.Undo();
    if (FrameHash(image) != hashes[static_cast<std::size_t>(i - 1)]) {
      bench::ReportMismatch("undo_depth", "undoing stroke " + std::to_string(i) + " did not give the frame back");
      return 1;
    }
  }
  for (int i = 1; i <= kStrokes; ++i) {
    app.road.Redo();
    if (FrameHash(image) != hashes[static_cast<std::size_t>(i)]) {
      bench::ReportMismatch("undo_depth", "redoing stroke " + std::to_string(i) + " did not give the frame back");
      return 1;
    }
  }
  app.document->history = nullptr;
  const double per_step = static_cast<double>(memory + disk) / kStrokes;
  const double per_stroke = static_cast<double>(changed) / kStrokes;
  char note[160];
  std::snprintf(note, sizeof note, "(%d strokes of 40x40 on 1920x1080: %.0f bytes held per step, %.0f changed; limits %llu MB, %llu MB)",
                kStrokes, per_step, per_stroke, static_cast<unsigned long long>(memory_limit >> 20),
                static_cast<unsigned long long>(disk_limit >> 20));
  bench::ReportPlainRatio("undo_depth", per_step / per_stroke, note);
  return 0;
}

}  // namespace
}  // namespace mosaro

int main() {
  using mosaro::Side;
  char note[128];
  mosaro::WithChanges(10, [&](const Side& small) {
    mosaro::WithChanges(10'000, [&](const Side& large) {
      if (const auto s = mosaro::TimeGrowth("undo_growth", large, small, 1000)) {
        std::snprintf(note, sizeof note, "(10000 entries %.0f ns, 10 entries %.0f ns, paired)", s->ours * 1e9,
                      s->ref * 1e9);
        mosaro::bench::ReportPlainRatio("undo_growth", s->ours / s->ref, note);
      }
    });
  });
  mosaro::WithPaints(10, [&](const Side& few) {
    mosaro::WithPaints(1000, [&](const Side& many) {
      if (const auto s = mosaro::TimeGrowth("undo_growth_paint", many, few, 50)) {
        std::snprintf(note, sizeof note, "(1000 steps %.0f ns, 10 steps %.0f ns, 200 frames, paired)",
                      s->ours * 1e9, s->ref * 1e9);
        mosaro::bench::ReportPlainRatio("undo_growth_paint", s->ours / s->ref, note);
      }
    });
  });
  return mosaro::UndoDepth();
}
