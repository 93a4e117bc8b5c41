// The cost of one drag step of a shape tool against the size of the view.
//
// feedback_step: one pointer step of the ellipse tool mid-drag (the old
// feedback erased, the box rebuilt, the 60-point ellipse and the handles
// drawn inverted again, the readout and prompt updated) on a 3840 x 2160
// view, over the same step on a 640 x 360 view: a plain ratio. Near 1 means
// a step touches the outline, not the whole view.
// Checked first: on both views the step leaves the image as it was once the
// drag is cancelled.

#include <QGuiApplication>
#include <QImage>
#include <string>

#include "bench_support.h"
#include "core/interfaces/movie_view_site.h"
#include "core/settings_table.h"
#include "platform/ui/device_context.h"
#include "shapers/editor.h"
#include "shapes/shape_editors.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_view_site.h"

namespace {

using namespace mosaro;

class QuietStatus : public EditorStatus {
 public:
  void SetPrompt(int) override {}
  void SetValueText(int, const std::string&) override {}
  void ShowXY(int, int, int) override {}
  void ShowDegrees(int, int, int, int) override {}
  void ClearValue(int) override {}
};

// An ellipse tool pressed at (100, 100) on a view of the size, dragged on.
struct Drag {
  Drag(int width, int height) : dc(width, height) {
    document->engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>(width, height, 10, 0.1));
    document->host = host.get();
    host->settings.Reset(CreateSettingsTable());
    host->execute = [](IAction*) { return kActionDone; };
    dc.FillSolidRect(QRect(0, 0, width, height), ui::Rgb(90, 140, 200));
    start = dc.Image().copy();
    view->document = document.get();
    view->dc = &dc;
    editor->BeginEdit(view.get());
    editor->OnButtonDown({100, 100}, kKeyLeftButton, 0, 1.0);
    editor->OnMouseMove({150, 140}, kKeyLeftButton, 1.0);
  }
  void Step() {
    flip = !flip;
    editor->OnMouseMove(flip ? IntPoint{200, 180} : IntPoint{201, 181}, kKeyLeftButton, 1.0);
  }
  bool LeavesTheImage() {
    editor->OnKey(27, false, false);
    editor->EndEdit(1);
    return dc.Image() == start;
  }

  ui::MemoryDC dc;
  QImage start;
  ComPtr<test::RecordingMovieDocument> document{NewComObject<test::RecordingMovieDocument>("doc", "", true)};
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
  ComPtr<test::RecordingViewSite> view{NewComObject<test::RecordingViewSite>()};
  ComPtr<CEllipseEditor> editor{NewComObject<CEllipseEditor>()};
  bool flip = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QuietStatus status;
  SetEditorStatus(&status);
  {
    Drag big(3840, 2160), small(640, 360);
    for (int i = 0; i < 3; ++i) {
      big.Step();
      small.Step();
    }
    if (!big.LeavesTheImage() || !small.LeavesTheImage()) {
      bench::ReportMismatch("feedback_step", "the drag left feedback on the view");
      SetEditorStatus(nullptr);
      return 0;
    }
  }
  Drag big(3840, 2160), small(640, 360);
  const bench::PairedSeconds seconds = bench::TimePaired([&] { big.Step(); }, [&] { small.Step(); });
  bench::ReportPlainRatio("feedback_step", seconds.ours / seconds.ref,
                          "3840x2160 view over 640x360, " + std::to_string(seconds.ours * 1e6) + " us a step");
  big.LeavesTheImage();
  small.LeavesTheImage();
  SetEditorStatus(nullptr);
  return 0;
}
