/*
 * Builds a complete movie view over recording doubles, so that a test can send it commands or
 * drops and read back what it asked for. The view turns input into actions and passes them to the
 * host, whose callback stores each one as text together with its extra pointer and returns the
 * answer the test chose. Frames come from a fixed grey picture, and playback and drag state are
 * plain fields on the document. The fixture wires the document, engine, host and frame source
 * together before it initialises the view, which reaches them through the document.
 */
#pragma once
// Doubles for the movie view's tests: the application, a document that
// plays and takes part in drags, a frame source, and a readable form of the
// actions the view asks the host for.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/interfaces/action.h"
#include "core/interfaces/point_list.h"
#include "core/interfaces/settings.h"
#include "platform/picture/picture.h"
#include "platform/ui/document.h"
#include "tests/support/recording_document.h"
#include "core/extent.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_editor.h"
#include "tests/support/recording_shaper.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/recording_time_edit.h"
#include "views/frame_view.h"

namespace mosaro::test {

using views::CFrameView;

// Makes an opaque picture of one colour and returns it with its reference. The checks use EXPECT
// because ASSERT needs a function that returns nothing.
inline ComPtr<IPict> Solid(std::int32_t w, std::int32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  ComPtr<IPict> p;
  EXPECT_EQ(CreatePicture(kPictKindColor, w, h, p.Out()), S_OK);
  ComPtr<IPictAccess> access;
  p->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
  access->FillRect(0, 0, w, h, r, g, b, 255);
  return p;
}

// The frame as edited is grey; cached pictures are recorded.
class Frames final : public RecordingTimeEdit {
 public:
  // Hands out a new reference on each call, so the caller can release its own and leave the shared
  // frame alive. The time and the target picture are ignored.
  IPict* GetFrameInto(double, IPict*) override { return frame.AddRef(); }
  void SetCachedFrame(IPict* picture, double) override { log.push_back(picture ? "cache picture" : "cache none"); }
  ComPtr<IPict> frame = Solid(32, 24, 100, 100, 100);
};

class App final : public views::FrameViewApp {
 public:
  IMovieViewSite* GetActiveMovieView() const override { return active; }
  void SetActiveMovieView(IMovieViewSite* view) override { active = view; }
  // Share takes an extra reference and Detach passes it to the caller, so the application keeps
  // its own.
  IEditor* GetCurrentEditor() override { return ComPtr<IEditor>::Share(editor.get()).Detach(); }
  tablet::TabletContext* GetTablet() override { return nullptr; }
  // Answers with the caller's default, so dialog settings do not influence a test.
  std::int32_t GetDialogVariable(std::string_view, std::int32_t fallback) override { return fallback; }
  IMovieViewSite* active = nullptr;
  ComPtr<RecordingEditor> editor{NewComObject<RecordingEditor>()};
};

class Document final : public ui::Document,
                       public views::FrameViewDocument,
                       public views::MoviePlayback,
                       public views::MovieDocumentControl {
 public:
  explicit Document(App& app) : app_(app) {
    // The image layer must have the same size that GetFrameSize reports, or image and client
    // positions would disagree.
    movie->engine->image_layer->width = 32;
    movie->engine->image_layer->height = 24;
  }
  IMovieDocument* GetMovieInterface() override { return movie.get(); }
  FrameSize GetFrameSize() const override { return {32, 24}; }
  void SetViewedTimes() override {}
  views::FrameViewApp& GetViewApp() override { return app_; }
  // Clears only the playing view. The ranges in the history stay, so a test can still check them
  // after a stop.
  void StopPlayback() override { playing = nullptr; }
  ui::View* GetPlayingView() const override { return playing; }
  void StartPlayback(CFrameView* view, double from, double to) override {
    playing = view;
    plays.push_back({from, to});
  }
  bool IsDragSource() const override { return drag_source; }
  void SetDragSource(bool flag) override { drag_source = flag; }
  // The start time is stored in the movie double and not here, so the view and a test that reads
  // the movie see one value.
  double GetDragStartTime() const override { return movie->drag_start_time; }
  void SetDragStartTime(double time) override { movie->drag_start_time = time; }
  RealPoint GetDragStartPoint() const override { return drag_start_point; }
  void SetDragStartPoint(RealPoint point) override { drag_start_point = point; }

  ComPtr<RecordingMovieDocument> movie{NewComObject<RecordingMovieDocument>("movie.avi")};
  ui::View* playing = nullptr;
  std::vector<std::pair<double, double>> plays;
  bool drag_source = false;
  RealPoint drag_start_point{-1.0, -1.0};

 private:
  App& app_;
};

// Default stream formatting keeps six significant digits without trailing zeros. So 0.1 added up
// to 0.6 prints as "0.6" despite rounding error, and 5.0 prints as "5".
inline std::string Number(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// "code aN key=value ..." of an action.
inline std::string Describe(IAction* action) {
  std::string text = std::to_string(action->GetId()) + " a" + std::to_string(action->GetArgument());
  ISettingsTable* table = action->GetParameters();
  // Parameters appear in the order of the key list, so expected strings must follow that order.
  ComPtr<IStringList> keys(table->GetKeyList());
  for (int i = 0; i < keys->GetCount(); ++i) {
    const std::string& key = keys->GetAt(i);
    ISettingValue* v = table->Lookup(key);
    text += " " + key + "=";
    switch (v->GetType()) {
      case SettingType::kDouble: text += Number(v->GetDouble()); break;
      case SettingType::kShort: text += std::to_string(v->GetShort()); break;
      // Points are joined without a separator, so two of them read as "(1,2)(3,4)".
      case SettingType::kPointList: {
        IPointList* list = v->GetPointList();
        for (int p = 0; p < list->GetCount(); ++p)
          text += "(" + Number(list->GetPoint(p).x) + "," + Number(list->GetPoint(p).y) + ")";
        break;
      }
      // An unsupported type still leaves its key in the text, so a comparison fails visibly and
      // the parameter is not lost.
      default: text += "?"; break;
    }
  }
  return text;
}

// A view over the doubles, 64 x 48, the active movie view; the host records
// the actions it runs.
class ViewFixture : public ::testing::Test {
 protected:
  ViewFixture() {
    // Records first and throws afterwards, so a test can see an action that failed. Actions and
    // extras grow together, and the same index refers to the same action in both.
    host->execute = [this](IAction* action) {
      actions.push_back(Describe(action));
      extras.push_back(action->GetExtra());
      if (throwing) throw CNotSupportedException();
      return answer;
    };
    // Document and host refer to each other, and the engine gets its frame source. This has to be
    // in place before the view's initial update below.
    document.movie->host = host.get();
    host->active_document = document.movie.get();
    document.movie->engine->time_edit = frames.get();
    frames->frame_at = [this](double) { return frames->frame.AddRef(); };
    document.movie->engine->image_layer->frame_reader = frames.get();
    view.resize(64, 48);
    // The view gets its size and its initial update only after the wiring, and its site is then
    // made the active one.
    view.OnInitialUpdate();
    app.active = view.GetSite();
  }
  // An active object of a shaper whose extent is (10, 8)-(20, 14) and whose
  // position is (15, 11), unless told it has no extent.
  void GiveActiveObject(bool extent = true) {
    ComPtr<RecordingShaper> shaper(NewComObject<RecordingShaper>("Rectangle"));
    shaper->script->position_at = [](double) { return RealPoint{15.0, 11.0}; };
    // Makes a new extent for each call, since the caller receives it as its own. A null return
    // stands for an object without one.
    shaper->script->extent_at = [extent](double) -> IExtent* {
      return extent ? CreateExtent(IntRect{10, 8, 20, 14}) : nullptr;
    };
    document.movie->engine->SetActiveObject(true);
    // Share adds a reference, so the shaper lives on in the active object after the local pointer
    // is gone.
    document.movie->engine->active_object->shaper = ComPtr<IShaper>::Share(static_cast<IShaper*>(shaper.get()));
  }
  // The client point where the image point lies (zoom 0).
  QPoint ClientOf(double x, double y) { return view.ImageToClient(QPoint(0, 0)) + QPoint(int(x), int(y)); }

  // The order of these members matters: the scope takes the scripted interface, the document keeps
  // a reference to the application, and the view takes the document's address. Destruction runs in
  // reverse, so the view goes before what it uses.
  ScriptedUi ui;
  ScopedUi scoped{&ui};
  App app;
  Document document{app};
  ComPtr<RecordingAppHost> host{NewComObject<RecordingAppHost>()};
  ComPtr<Frames> frames{NewComObject<Frames>()};
  CFrameView view{&document, nullptr};
  std::vector<std::string> actions;
  std::vector<void*> extras;
  // Tests change this to see how the view treats a failed or unhandled action.
  ActionStatus answer = kActionDone;
  bool throwing = false;
};

}  // namespace mosaro::test
