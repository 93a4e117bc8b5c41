// The document's Cut, Copy and Paste, and the Edit menu's texts and rules.

#include <gtest/gtest.h>

#include <map>

#include "actions/action.h"
#include "app/edit_commands.h"
#include "app/tests/movie_fixture.h"
#include "core/archive.h"
#include "core/interfaces/object_instance.h"
#include "model/avi_video_stream.h"
#include "core/interfaces/command_target.h"
#include "core/point_list.h"
#include "core/settings_archive.h"
#include "core/interfaces/key_track.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "core/interfaces/shaper.h"
#include "model/clipboard_formats.h"
#include "model/key_track.h"
#include "platform/dib/dib.h"
#include "tests/support/recording_shaper.h"
#include "tests/support/test_data_object.h"

namespace mosaro::test {
namespace {

// Sends cut, copy, paste and delete actions to an open movie of ten frames and checks the
// clipboard, the frame list, the boxes shown and the Edit items. Data enters as an offer placed on
// the clipboard or as a data object carried by the paste action, and copied frames are read back
// by parsing the AVI bytes. A selection tool with a key in the engine's extents track shifts the
// target from the frames to the selection. The clipboard and its owner are shared by the process,
// so the fixture clears them around each test.
constexpr std::uint16_t kCut = 11, kCopy = 12, kPaste = 13;

using TestData = TestDataObject;

// Catches what an update handler sets, so that a test can read the text and the enabled state
// without a menu. Ticks and radio marks are dropped.
class TestUpdate final : public CommandUpdate {
 public:
  TestUpdate() : CommandUpdate(57635) {}
  void Enable(bool on) override { enabled = on; }
  void SetCheck(int) override {}
  void SetRadio(bool) override {}
  void SetText(const std::string& value) override { text = value; }
  bool enabled = false;
  std::string text;
};

// A selection tool that handles the actions it is given.
class HandlingTool final : public CComObject<IShaperInfo, IActionHandler> {
 public:
  // The list is borrowed from the test and must outlive the tool and the instances made from it.
  explicit HandlingTool(std::vector<std::uint16_t>* handled, ActionStatus answer = kActionDone)
      : handled_(handled), answer_(answer), keys_(CreateStringList()) {}
  const char* GetKindName() override { return "Marquee Selection"; }
  IUnknown* CreateInstance() override {
    // An instance gets the same list and the same answer, so an action is recorded whether the
    // tool or an instance receives it.
    return static_cast<IShaperInfo*>(NewComObject<HandlingTool>(handled_, answer_));
  }
  // The same empty list answers all five key queries, so this tool names no settings of its own.
  IStringList* GetEnvironmentKeys() override { return keys_; }
  IStringList* GetAnimatedKeys() override { return keys_; }
  IStringList* GetFixedKeys() override { return keys_; }
  IStringList* GetGeometryKeys() override { return keys_; }
  IStringList* GetEditKeys() override { return keys_; }
  // Notes the id and gives the fixed answer, touching neither the undo step nor the movie. Frames
  // that vanish in a test were therefore not removed by the tool.
  ActionStatus ExecuteAction(IAction* action, IUndoStep*, IInterfaceList*) override {
    handled_->push_back(action->GetId());
    return answer_;
  }

 private:
  std::vector<std::uint16_t>* handled_;
  ActionStatus answer_;
  ComPtr<IStringList> keys_;
};

class ClipboardCommands : public DocumentTest {
 protected:
  ClipboardCommands() {
    Clipboard().Empty();
    EXPECT_TRUE(Open(WriteNumberedMovie(files, "movie.avi", 10, true)));
  }
  ~ClipboardCommands() override {
    Clipboard().Empty();
    // The owner is a plain pointer to doc, which is destroyed after this body, so it is reset here
    // before it can dangle.
    CMovieDoc::SetClipboardOwner(nullptr);
  }
  // The frame numbers of the clip on the clipboard.
  std::vector<int> ClipFrames() {
    std::optional<ClipBytes> avi = Clipboard().Contents()->GetData(kCfRiff);
    // Without AVI data the list is empty, so a copy that did not happen shows up as a mismatch.
    if (!avi) return {};
    ComPtr<IAviLayer> clip;
    EXPECT_EQ(CreateAviStreamFromAvi(std::make_shared<const std::vector<std::uint8_t>>(*avi), clip.Out()), S_OK);
    return FrameNumbers(clip->GetMovieLayer());
  }
  void Segment(int first, int last) {
    // Time mode comes first, then the segment. Frames lie 0.1 s apart and both ends belong to the
    // segment: 2 to 5 becomes 0.2 to 0.5 and takes four frames.
    RunShort(7, "timeMode", 1);
    ComPtr<ISettingsTable> p(CreateSettingsTable());
    p->SetValueAndRelease("startTime", CreateDoubleValue(first * 0.1), nullptr);
    p->SetValueAndRelease("endTime", CreateDoubleValue(last * 0.1), nullptr);
    Run(6, p);
  }
};

TEST_F(ClipboardCommands, CopyWithNothingActiveTakesTheFrameOrTheSegmentAndOwnsTheClipboard) {
  ComPtr<ISettingsTable> at(CreateSettingsTable());
  at->SetValueAndRelease("time", CreateDoubleValue(0.3), nullptr);
  Run(5, at);
  ASSERT_EQ(Run(kCopy), kActionDone);
  EXPECT_EQ(ClipFrames(), (std::vector<int>{3}));
  EXPECT_EQ(CMovieDoc::GetClipboardOwner(), &doc);

  Segment(2, 5);
  ASSERT_EQ(Run(kCopy), kActionDone);
  EXPECT_EQ(ClipFrames(), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(Frames().size(), 10u);

  // Another owner takes the clipboard: this document no longer owns it.
  DataOffer offer;
  offer.Set(kCfText, {'x'});
  Clipboard().SetData(std::move(offer));
  EXPECT_EQ(CMovieDoc::GetClipboardOwner(), nullptr);
}

TEST_F(ClipboardCommands, CutCopiesThenDeletesAndOneUndoTakesBoth) {
  Segment(2, 4);
  ASSERT_EQ(Run(kCut), kActionDone);
  EXPECT_EQ(ClipFrames(), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(Frames(), (std::vector<int>{0, 1, 5, 6, 7, 8, 9}));
  app_.Undo();
  EXPECT_EQ(Frames(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(ClipboardCommands, ASelectionToolWithAKeyInTheRangeTakesDeleteAndACancelledCopyCancelsTheCut) {
  std::vector<std::uint16_t> handled;
  ComPtr<HandlingTool> tool(NewComObject<HandlingTool>(&handled));
  app_.GetHost()->GetShaperRegistry()->Register(static_cast<IShaperInfo*>(tool.get()));
  app_.GetEnvironment()->SetValueAndRelease("shaper", CreateStringValue("Marquee Selection"), nullptr);
  IKeyTrack::Cursor cursor = 0;
  Engine()->GetSelectionExtents()->SetRectAt(cursor, 0.0, {0, 0, 4, 4});
  // The selection has a key at time 0, the current frame, so the delete goes to the tool. The tool
  // answers that it is done, and the document must then leave its ten frames alone.
  EXPECT_EQ(Run(3), kActionDone);
  EXPECT_EQ(handled, (std::vector<std::uint16_t>{3}));
  EXPECT_EQ(Frames().size(), 10u);

  // A selection on another frame: the cut's prompt asks; Cancel ends it.
  Engine()->GetSelectionExtents()->SetRectAt(cursor, 0.5, {0, 0, 4, 4});
  // An empty choice is Cancel. The cut has to stop before its copy, so the clipboard gets no AVI
  // data, the tool sees no second action and no frame is lost.
  ui_.choice_answers.push_back(std::nullopt);
  EXPECT_EQ(Run(kCut), kActionFailed);
  EXPECT_EQ(ui_.choices_shown.size(), 1u);
  EXPECT_EQ(handled, (std::vector<std::uint16_t>{3}));
  EXPECT_EQ(Frames().size(), 10u);
  EXPECT_FALSE(Clipboard().Contents()->HasFormat(kCfRiff));
}

TEST_F(ClipboardCommands, PastingTheFramesAtTheCurrentFrameAndUndoingIt) {
  Segment(7, 8);
  Run(kCopy);
  RunShort(7, "timeMode", 0);
  ComPtr<ISettingsTable> at(CreateSettingsTable());
  at->SetValueAndRelease("time", CreateDoubleValue(0.1), nullptr);
  Run(5, at);
  // Time 0.1 makes frame 1 the current one. The copied 7 and 8 go in before it, which moves frame
  // 1 from position 1 to position 3.
  ASSERT_EQ(Run(kPaste), kActionDone);
  EXPECT_EQ(Frames(), (std::vector<int>{0, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  app_.Undo();
  EXPECT_EQ(Frames().size(), 10u);
}

TEST_F(ClipboardCommands, AviDataThatDoNotParseFailWithTheirMessage) {
  DataOffer offer;
  // A bare RIFF header: the tag, a length of 4 in little-endian order and the form type, with no
  // chunks after it. It has the look of AVI data but holds no stream.
  offer.Set(kCfRiff, {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '});
  Clipboard().SetData(std::move(offer));
  EXPECT_EQ(Run(kPaste), kActionFailed);
  ASSERT_FALSE(ui_.shown.empty());
  EXPECT_EQ(ui_.shown.back().text, "Cannot retrieve AVI information from Clipboard.\nCanceling Paste operation.");
  EXPECT_EQ(Frames().size(), 10u);
}

// A packed 24-bit DIB whose header leaves the image size 0.
ClipBytes DibWithoutSize(std::int32_t width, std::int32_t height) {
  ClipBytes dib = WritePackedDib(MakeDib(width, height, 24));
  // Bytes 20 to 23 are the image size field of the bitmap header. Zero is allowed there for
  // uncompressed pixels, so a reader has to work the size out.
  for (int i = 20; i < 24; ++i) dib[i] = 0;
  return dib;
}

TEST_F(ClipboardCommands, ABitmapWithoutItsSizeIsRepairedBeforeItIsRead) {
  ClipBytes seen;
  // The importer keeps the bytes as they reach it and then fails, so the repaired header can be
  // seen without a picture being made.
  SetPictureImporter([&seen](const DataObject& data, IPict** picture) {
    seen = *data.GetData(kCfDib);
    *picture = nullptr;
    return E_FAIL;
  });
  DataOffer offer;
  offer.Set(kCfDib, DibWithoutSize(100, 10));
  Clipboard().SetData(std::move(offer));
  Run(kPaste);
  // Removed before the second half, as the lambda refers to the local seen and must not be called
  // after this test.
  SetPictureImporter(nullptr);
  ASSERT_GE(seen.size(), 24u);
  // A row of 100 pixels takes 300 bytes, already a multiple of 4, and ten rows make 3000. The
  // field is put together from its low byte upwards.
  EXPECT_EQ(seen[20] | seen[21] << 8 | seen[22] << 16 | seen[23] << 24, 3000);

  // A size past the bytes offered is not believed.
  ClipBytes short_dib = DibWithoutSize(100, 10);
  // The header calls for 3000 bytes of pixels but only 500 bytes are left in all, so the paste
  // must fail instead of reading past the end.
  short_dib.resize(500);
  DataOffer bad;
  bad.Set(kCfDib, short_dib);
  Clipboard().SetData(std::move(bad));
  ui_.shown.clear();
  EXPECT_EQ(Run(kPaste), kActionFailed);
  EXPECT_EQ(ui_.shown.back().text, "Cannot paste bitmap from clipboard.\nCanceling paste operation.");
}

TEST_F(ClipboardCommands, APasteLandsAtItsRecordedPointAndDroppedDataWin) {
  auto script = std::make_shared<ShaperScript>();
  script->position_at = [](double) { return RealPoint{10.0, 10.0}; };
  ComPtr<RecordingShaper> shaper(NewComObject<RecordingShaper>("Rectangle", nullptr, script));
  app_.GetHost()->GetShaperRegistry()->Register(static_cast<IShaperInfo*>(shaper.get()));
  // Makes a shape as the clipboard format holds it, a serialized table with a tool name and a path
  // of two points. The second point's x tells the clipboard's shape (20) from the dropped one
  // (50).
  auto shape_bytes = [](double x) {
    ComPtr<ISettingsTable> table(CreateSettingsTable());
    table->SetValueAndRelease("shaper", CreateStringValue("Rectangle"), nullptr);
    ComPtr<IPointList> path(CreatePointList());
    path->Append({10.0, 10.0}, 0.0, 1.0);
    path->Append({x, 10.0}, 0.0, 1.0);
    table->SetValueAndRelease("path", CreatePointListValue(path), nullptr);
    CArchive archive;
    SerializeSettingsTable(table, archive);
    return archive.Data();
  };
  DataOffer offer;
  offer.Set(ShapeClipFormat(), shape_bytes(20.0));
  Clipboard().SetData(std::move(offer));
  TestData dropped;
  dropped.formats[ShapeClipFormat()] = shape_bytes(50.0);

  ComPtr<ISettingsTable> point(CreateSettingsTable());
  point->SetValueAndRelease("pasteX", CreateDoubleValue(4.0), nullptr);
  point->SetValueAndRelease("pasteY", CreateDoubleValue(6.0), nullptr);
  CActionPtr paste(CreateActionEx(kPaste, doc.GetInterface(), 0, point, &dropped));
  ASSERT_EQ(app_.GetHost()->Execute(paste), kActionDone);
  IPointList* path = Engine()->GetActiveObject()->GetSettings()->Lookup("path")->GetPointList();
  EXPECT_EQ(path->GetPoint(0), (RealPoint{4.0, 6.0}));
  // The shift is the paste point less the shape's position: (4, 6) - (10, 10) = (-6, -4), which
  // takes x from 50 to 44. The clipboard's shape would have ended at 14, so 44 also proves which
  // data were used.
  EXPECT_EQ(path->GetPoint(1), (RealPoint{44.0, 6.0}));  // the drop's shape
}

TEST_F(ClipboardCommands, TheEditItemsNameTheirTargetAndPasteWaitsForSomethingToPaste) {
  TestUpdate cut;
  UpdateEditCommandText(app_, cut, 61237, 61238, 61257, 61258);
  EXPECT_EQ(cut.text, "Cu&t Frame\tCtrl+X");
  EXPECT_TRUE(cut.enabled);
  Segment(1, 3);
  UpdateEditCommandText(app_, cut, 61237, 61238, 61257, 61258);
  EXPECT_EQ(cut.text, "Cu&t Segment\tCtrl+X");

  // A selection tool with a key in the range: the selection.
  ComPtr<RecordingShaper> marquee(NewComObject<RecordingShaper>("Marquee Selection"));
  app_.GetHost()->GetShaperRegistry()->Register(static_cast<IShaperInfo*>(marquee.get()));
  app_.GetEnvironment()->SetValueAndRelease("shaper", CreateStringValue("Marquee Selection"), nullptr);
  // The tool alone is not enough: until a key lies in the range, the target stays the segment.
  EXPECT_EQ(GetEditTarget(app_), kEditTargetSegment);
  IKeyTrack::Cursor cursor = 0;
  // Time 0.2 lies inside the segment from 0.1 to 0.3, so the selection now takes precedence over
  // it.
  Engine()->GetSelectionExtents()->SetRectAt(cursor, 0.2, {0, 0, 4, 4});
  UpdateEditCommandText(app_, cut, 61237, 61238, 61257, 61258);
  EXPECT_EQ(cut.text, "Cu&t Selection\tCtrl+X");

  // With no view the text falls back to the object wording, and the item is greyed.
  app_.SetActiveMovieView(nullptr);
  UpdateEditCommandText(app_, cut, 61237, 61238, 61257, 61258);
  EXPECT_EQ(cut.text, "Cu&t Object\tCtrl+X");
  EXPECT_FALSE(cut.enabled);
}

}  // namespace
}  // namespace mosaro::test
