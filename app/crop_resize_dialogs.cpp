/*
 * Runs the two commands that make a new movie from the open one, either cropped or resized. Each
 * command seeds a modal dialog from the edit engine and loops. On OK the dialog's values go to a
 * build function, which first commits the cached frame, then builds the movie and its selection
 * extents, opens the movie and attaches the extents. A build that throws is reported and returns
 * false, so the loop shows a fresh dialog holding the same values. The dialogs only collect and
 * limit numbers and never touch the movie.
 */
#include "app/crop_resize_dialogs.h"

#include <algorithm>
#include <exception>

#include "core/exception_reporter.h"
#include "core/exceptions.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "palettes/parsed_edit.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog_builder.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"

namespace mosaro {
namespace {

constexpr int kCropEdits[6] = {1332, 1333, 1334, 1335, 1336, 1337};
constexpr int kResizeEdits[2] = {1380, 1381};
constexpr std::int32_t kMaxSize = 32767;

// Fills edits in the order of ids, so an index means the same field in the id table, the range
// table and the exchange. A control that is missing or of another class throws here, which lets
// the later code use the pointers unchecked.
void FindEdits(QWidget* dialog, const int* ids, palettes::NumberParsedEdit** edits, int count) {
  for (int i = 0; i < count; ++i) {
    edits[i] = qobject_cast<palettes::NumberParsedEdit*>(ui::FindControl(dialog, ids[i]));
    if (!edits[i]) throw CResourceException("a dialog lacks its number field " + std::to_string(ids[i]));
  }
}

// An empty field keeps the value it showed.
std::int32_t Read(palettes::NumberParsedEdit* edit, std::int32_t shown) {
  return edit->text().isEmpty() ? shown : edit->GetValue();
}

IEditEngine& EngineOf(IMovieDocument& document) {
  IEditEngine* engine = document.GetEditEngine();
  if (!engine) throw CNotSupportedException("the document has no movie");
  return *engine;
}

// The source movie with the image layer's cached frame written back.
IMovieLayer* SourceMovie(IEditEngine& engine) {
  IAviLayer* image = engine.GetImageLayer();
  // The commit must precede any read of the movie layer, or changes held only in the cached frame
  // would be absent from the new movie.
  image->CommitCachedFrame(engine.GetCurrentTime(), nullptr);
  return image->GetMovieLayer();
}

// Runs the build, reporting what it throws.
template <typename Build>
bool Reported(Build&& build) {
  // Turns every exception into false, which the command loops take as the signal to ask again.
  try {
    build();
    return true;
  } catch (...) {
    ReportException(std::current_exception());
    return false;
  }
}

}  // namespace

CCropMovieDialog::CCropMovieDialog(const CropValues& start, std::int32_t frame_width, std::int32_t frame_height,
                                   std::int32_t frame_count, QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog("192"), parent),
      values_(start),
      frame_width_(frame_width),
      frame_height_(frame_height),
      frame_count_(frame_count) {}

void CCropMovieDialog::OnInitDialog() {
  FindEdits(this, kCropEdits, edits_, 6);
  // These limits treat each field alone. In a 320-wide frame, left 300 and width 320 both pass
  // here; ClampCropValues later cuts the width to 20.
  const std::int32_t ranges[6][2] = {{0, frame_width_ - 1}, {0, frame_height_ - 1}, {1, frame_width_},
                                     {1, frame_height_},    {1, frame_count_},      {1, frame_count_}};
  for (int i = 0; i < 6; ++i) edits_[i]->SubclassEdit(kCropEdits[i], this, ranges[i][0], ranges[i][1]);
  views::CenterWindowOnOwner(this);
  ModalDialogBase::OnInitDialog();
}

void CCropMovieDialog::DoDataExchange(ui::DataExchange& dx) {
  // Until OnInitDialog has found the fields there is nothing to exchange, which is why it calls
  // FindEdits before the base class.
  if (!edits_[0]) return;
  std::int32_t* fields[6] = {&values_.left, &values_.top, &values_.width, &values_.height, &values_.start,
                             &values_.duration};
  if (!dx.Saving()) {
    for (int i = 0; i < 6; ++i) edits_[i]->SetValue(*fields[i]);
    return;
  }
  // Each stored value doubles as the fallback for its own field, so the raw reads must finish
  // before the combined clamp adjusts width, height and duration.
  for (int i = 0; i < 6; ++i) *fields[i] = Read(edits_[i], *fields[i]);
  values_ = ClampCropValues(values_, frame_width_, frame_height_, frame_count_);
}

CResizeMovieDialog::CResizeMovieDialog(std::int32_t width, std::int32_t height, QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog("196"), parent), width_(width), height_(height) {}

void CResizeMovieDialog::OnInitDialog() {
  FindEdits(this, kResizeEdits, edits_, 2);
  for (int i = 0; i < 2; ++i) edits_[i]->SubclassEdit(kResizeEdits[i], this, 1, kMaxSize);
  views::CenterWindowOnOwner(this);
  ModalDialogBase::OnInitDialog();
}

void CResizeMovieDialog::DoDataExchange(ui::DataExchange& dx) {
  if (!edits_[0]) return;
  if (!dx.Saving()) {
    edits_[0]->SetValue(width_);
    edits_[1]->SetValue(height_);
    return;
  }
  // The clamp holds the result to 1..32767 whatever the field returns, so a size of zero never
  // reaches the scaling.
  width_ = std::clamp(Read(edits_[0], width_), 1, kMaxSize);
  height_ = std::clamp(Read(edits_[1], height_), 1, kMaxSize);
}

bool MakeCroppedDocument(IMovieDocument& document, const CropValues& v, const OpenNewMovieDocument& open) {
  return Reported([&] {
    IEditEngine& engine = EngineOf(document);
    IMovieLayer* source = SourceMovie(engine);
    // The rectangle takes edges, not sizes: left 10, top 20, width 100, height 50 gives {10, 20,
    // 110, 70}. Start 5 with duration 3 becomes first 4, covering frames 4 to 6 counted from 0.
    const IntRect crop{v.left, v.top, v.left + v.width, v.top + v.height};
    const std::int32_t first = v.start - 1;
    ComPtr<IMovieLayer> movie = CropMovie(source, crop, first, v.duration);
    ComPtr<IKeyTrack> extents =
        CroppedSelectionExtents(engine.GetSelectionExtents(), crop, first, v.duration, engine.GetFrameDuration());
    // Opening comes after both the movie and the extents exist, so a failure in either opens no
    // document and uses up no title number.
    IMovieDocument* opened = open(movie, NextCroppedTitle());
    if (opened && opened->GetEditEngine()) opened->GetEditEngine()->SetSelectionExtents(extents, nullptr);
  });
}

bool MakeResizedDocument(IMovieDocument& document, std::int32_t width, std::int32_t height,
                         const OpenNewMovieDocument& open) {
  return Reported([&] {
    IEditEngine& engine = EngineOf(document);
    IMovieLayer* source = SourceMovie(engine);
    ComPtr<IMovieLayer> movie = ResizeMovie(source, width, height);
    // The casts keep the division from truncating: 320 to 160 wide gives 0.5, where integers would
    // give 0. The two axes scale independently.
    ComPtr<IKeyTrack> extents = ResizedSelectionExtents(engine.GetSelectionExtents(),
                                                        static_cast<double>(width) / source->GetWidth(),
                                                        static_cast<double>(height) / source->GetHeight());
    IMovieDocument* opened = open(movie, NextResizedTitle());
    if (opened && opened->GetEditEngine()) opened->GetEditEngine()->SetSelectionExtents(extents, nullptr);
  });
}

void CreateCroppedMovie(IMovieDocument& document, const OpenNewMovieDocument& open) {
  // This runs outside Reported, so a document without a movie throws to the caller instead of
  // bringing up the dialog.
  IEditEngine& engine = EngineOf(document);
  CropValues values = CropStartValues(engine);
  const std::int32_t frames = engine.TimeToFrame(engine.GetMovieLength());
  for (;;) {
    CCropMovieDialog dialog(values, engine.GetFrameWidth(), engine.GetFrameHeight(), frames);
    if (dialog.DoModal() != ui::kIdOkButton) return;
    values = dialog.Values();
    if (MakeCroppedDocument(document, values, open)) return;
  }
}

void CreateResizedMovie(IMovieDocument& document, const OpenNewMovieDocument& open) {
  IEditEngine& engine = EngineOf(document);
  std::int32_t width = engine.GetFrameWidth(), height = engine.GetFrameHeight();
  // Width and height live outside the loop so that a failed build reopens the dialog with the size
  // just entered. Any answer but OK leaves without building.
  for (;;) {
    CResizeMovieDialog dialog(width, height);
    if (dialog.DoModal() != ui::kIdOkButton) return;
    width = dialog.Width();
    height = dialog.Height();
    if (MakeResizedDocument(document, width, height, open)) return;
  }
}

}  // namespace mosaro
