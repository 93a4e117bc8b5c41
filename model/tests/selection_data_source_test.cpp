// What a copy of the active object or of the selection offers: the formats in
// their order, the shape and descriptor made at once, the picture and the
// layer as they were when copied but made into bytes only when a reader asks,
// the layer released once when the clipboard is emptied, and layer bytes that
// are not this process's own refused.

#include <gtest/gtest.h>

#include <functional>

#include "core/archive.h"
#include "core/clip_formats.h"
#include "core/extent.h"
#include "core/interfaces/clipboard.h"
#include "core/setting_value.h"
#include "core/settings_archive.h"
#include "core/settings_table.h"
#include "engine_fixture.h"
#include "model/clipboard_formats.h"
#include "model/object_descriptor.h"
#include "model/selection_data_source.h"
#include "platform/dib/dib.h"
#include "tests/support/recording_document.h"
#include "tests/support/test_data_object.h"

namespace mosaro {
namespace {

ClipFormat DibFormat() { return kCfDib; }

// Reads shape bytes back into a table. An archive built over existing bytes loads, so the
// serialize call fills the empty pointer here instead of writing from it.
CSettingsTablePtr TableOf(const ClipBytes& bytes) {
  CArchive archive(bytes);
  CSettingsTablePtr table;
  SerializeSettingsTable(table, archive);
  return table;
}

// The references an object has now.
int References(IUnknown* object) {
  // Release returns the count that remains, so taking a reference first and giving it back yields
  // the count without changing it.
  object->AddRef();
  return static_cast<int>(object->Release());
}

// The clipboard and the layer tokens outlive a single test, so both ends of the fixture clear
// them. The destructor's body runs before the members are destroyed, which means that what the
// clipboard still holds is dropped while the engine exists.
class SelectionData : public ::testing::Test {
 protected:
  SelectionData() {
    Clipboard().Empty();
    // The frame reader counts its frames: each rendered picture reads one.
    fixture.readers[0]->frame_at = [this](double t) {
      ++frames_read;
      // The red value names the frame's time, 3 for 0.3 and 5 for 0.5, so a test can tell from a
      // pixel which moment was copied. Rounding keeps a product just below a whole number from
      // being cut to the one before it.
      return test::MakePicture(static_cast<int>(std::lround(t * 10))).Detach();
    };
  }
  ~SelectionData() override {
    Clipboard().Empty();
    RevokeLayerTokens();
  }

  // A copy of the selection keyed at `extent` (no object).
  SelectionCopy SelectionOf(const IntRect& extent, bool floating = true) {
    SelectionCopy copy;
    copy.engine = fixture.engine.get();
    copy.selection = true;
    copy.floating = floating;
    copy.extent = extent;
    return copy;
  }
  // Makes the object active as well as putting it into the copy; its picture can be rendered only
  // as long as it stays the active one.
  SelectionCopy ObjectCopy() {
    fixture.CreateObject("Rectangle");
    SelectionCopy copy;
    copy.engine = fixture.engine.get();
    copy.object = fixture.engine->GetActiveObject();
    return copy;
  }
  // Puts the copy on the clipboard, which releases the tokens when it loses it.
  void Publish(const SelectionCopy& copy) {
    DataOffer offer;
    FillSelectionData(copy, offer);
    Clipboard().SetData(std::move(offer), [] { RevokeLayerTokens(); });
  }

  test::EngineFixture fixture;
  int frames_read = 0;
};

TEST_F(SelectionData, FormatsComeInTheirOrderAndTheLayerOnlyWhenAsked) {
  struct Case {
    const char* name;
    bool floating;
    std::vector<ClipFormat> order;
  };
  // The order is part of what is tested. The layer format follows from the floating flag alone: it
  // is listed last even though no floating layer has been set here.
  const Case cases[] = {
      {"plain", false, {ShapeClipFormat(), ObjectDescriptorClipFormat(), DibFormat()}},
      {"floating", true, {ShapeClipFormat(), ObjectDescriptorClipFormat(), DibFormat(), LayerClipFormat()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataOffer offer;
    FillSelectionData(SelectionOf({1, 1, 3, 4}, c.floating), offer);
    EXPECT_EQ(offer.Order(), c.order);
  }
}

TEST_F(SelectionData, ASelectionBecomesAFloatingSelectionOverItsExtent) {
  DataOffer offer;
  SelectionCopy copy = SelectionOf({2, 4, 12, 10});
  copy.grab_x = 3;
  copy.grab_y = -2;
  FillSelectionData(copy, offer);
  // An entry is a function that makes the bytes, hence the second pair of parentheses: at() finds
  // the function and the call renders it.
  CSettingsTablePtr table = TableOf(offer.Entries().at(ShapeClipFormat())());
  ASSERT_TRUE(table);
  EXPECT_EQ(std::string(table->Lookup("shaper")->GetString()), "Floating Selection");
  for (const char* key : {"xScale", "yScale"}) EXPECT_EQ(table->Lookup(key)->GetDouble(), 1.0) << key;
  for (const char* key : {"xRotation", "yRotation", "zRotation"}) EXPECT_EQ(table->Lookup(key)->GetDouble(), 0.0) << key;
  for (const char* key : {"timeMode", "floaterFirstFrame", "floaterLoopType", "grabEnvironment"})
    EXPECT_EQ(table->Lookup(key)->GetShort(), 0) << key;
  // The reference offsets are half the extent's size: it is 12 - 2 = 10 wide and 10 - 4 = 6 high,
  // which gives 5 and 3.
  EXPECT_EQ(table->Lookup("floaterXRefOffset")->GetShort(), 5);
  EXPECT_EQ(table->Lookup("floaterYRefOffset")->GetShort(), 3);
  IPointList* path = table->Lookup("path")->GetPointList();
  ASSERT_EQ(path->GetCount(), 2);
  // Both path points lie at the extent's centre, (2 + 5, 4 + 3) = (7, 7), so the floating
  // selection starts out without any movement.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(path->GetPoint(i), (RealPoint{7.0, 7.0})) << i;

  const std::optional<DropObjectInfo> info = ParseObjectDescriptor(offer.Entries().at(ObjectDescriptorClipFormat())());
  ASSERT_TRUE(info);
  // The descriptor carries the size, 10 x 6, and then the grab point unchanged, negative values
  // included.
  EXPECT_EQ(*info, (DropObjectInfo{10, 6, 3, -2}));
}

TEST_F(SelectionData, AnObjectCarriesItsOwnSettingsAndItsShapersExtent) {
  fixture.script->extent_at = [](double) { return CreateExtent(IntRect{1, 0, 3, 2}); };
  SelectionCopy copy = ObjectCopy();
  ISettingsTable* own = copy.object->GetSettings();
  // A key that only this object has: finding it in the copied table shows that the object's own
  // settings were written and not a fresh set for the same shaper.
  own->SetValueAndRelease("marker", CreateShortValue(7), nullptr);
  DataOffer offer;
  FillSelectionData(copy, offer);
  CSettingsTablePtr table = TableOf(offer.Entries().at(ShapeClipFormat())());
  ASSERT_TRUE(table);
  EXPECT_EQ(std::string(table->Lookup("shaper")->GetString()), "Rectangle");
  EXPECT_EQ(table->Lookup("marker")->GetShort(), 7);
  // Only the size of the extent {1, 0, 3, 2} reaches the descriptor, as 2 x 2. The grab point was
  // not set and stays at zero.
  EXPECT_EQ(ParseObjectDescriptor(offer.Entries().at(ObjectDescriptorClipFormat())()), (DropObjectInfo{2, 2, 0, 0}));
}

TEST_F(SelectionData, ThePictureIsTheFrameAsEditedWithinTheExtentWhenCopied) {
  fixture.engine->SetCurrentTime(0.3, nullptr);
  // The frame reader's picture has red 3 at (0, 0); (1, 0) gets red 200
  // when the object draws, which a plain selection has none of.
  Publish(SelectionOf({0, 0, 2, 3}));
  // Time moves on before another program asks.
  fixture.engine->SetCurrentTime(0.5, nullptr);
  std::unique_ptr<DataObject> contents = Clipboard().Contents();
  const std::optional<ClipBytes> first = contents->GetData(kCfDib);
  ASSERT_TRUE(first && !first->empty());
  // A second request has to give the same bytes, although the engine's current time is no longer
  // the copied one.
  EXPECT_EQ(contents->GetData(kCfDib), first);

  const Dib dib = ParsePackedDib(*first);
  ASSERT_EQ(dib.Width(), 2);
  ASSERT_EQ(dib.Height(), 3);
  ASSERT_EQ(dib.BitCount(), 24);
  // BGR: (0, 0) red 3; the rest of the test picture is clear, so white.
  EXPECT_EQ(dib.Row(0)[2], 3);
  EXPECT_EQ(dib.Row(0)[0], 0);
  // The first row starts at x = 1 because (0, 0) was checked above. White at (1, 0) also shows
  // that no object was drawn, since that would have made its red 200.
  for (int y = 0; y < 3; ++y)
    for (int x = (y == 0 ? 1 : 0); x < 2; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(dib.Row(y)[x * 3 + c], 255) << x << "," << y;
}

TEST_F(SelectionData, AnObjectsPictureShowsItAndIsGoneOnceAnotherObjectIsActive) {
  fixture.script->extent_at = [](double) { return CreateExtent(IntRect{0, 0, 2, 1}); };
  SelectionCopy copy = ObjectCopy();
  auto source = CSelectionDataSource::Create();
  source->SetSource(copy.object, copy.engine);
  DataOffer offer;
  // The source is driven directly here, without the clipboard, so that the same source can be
  // asked again after the active object has changed.
  source->SetFloatingSelection(0, 0, false, false, {}, offer);
  const Dib dib = ParsePackedDib(source->RenderPicture());
  ASSERT_EQ(dib.Width(), 2);
  // Skips one pixel of three bytes and then blue and green, which gives the red of (1, 0), the
  // pixel the object paints.
  EXPECT_EQ(dib.Row(0)[3 + 2], 200) << "the object drawn";

  fixture.engine->ClearActiveObject(nullptr, nullptr);
  EXPECT_TRUE(source->RenderPicture().empty());
  // The new object has the same shaper name, so the check must be on the object itself and not on
  // its kind.
  fixture.CreateObject("Rectangle");
  EXPECT_TRUE(source->RenderPicture().empty()) << "another object";
}

TEST_F(SelectionData, WithoutAnExtentThereIsNoPicture) {
  // An extent without a rectangle stands for an object that covers nothing; the other copy has the
  // same condition through its empty rectangle.
  fixture.script->extent_at = [](double) { return CreateExtent(); };
  const SelectionCopy copies[] = {SelectionOf({}), ObjectCopy()};
  for (const SelectionCopy& copy : copies) {
    DataOffer offer;
    FillSelectionData(copy, offer);
    // The format is still offered, or at() would throw. Its renderer answers with no bytes, and
    // the descriptor falls back to its default values.
    EXPECT_TRUE(offer.Entries().at(kCfDib)().empty());
    EXPECT_EQ(ParseObjectDescriptor(offer.Entries().at(ObjectDescriptorClipFormat())()), (DropObjectInfo{}));
  }
}

TEST_F(SelectionData, TheFloatingLayerIsHandedOutOnceAndReleasedOnceWhenTheClipboardEmpties) {
  ComPtr<test::RecordingAviLayer> layer(NewComObject<test::RecordingAviLayer>(4, 4, 1, 0.1));
  fixture.engine->SetFloatingLayer(layer, nullptr);
  // Counts are compared with a measured start instead of fixed numbers, because the engine and
  // this test hold references of their own.
  const int before = References(layer.get());
  Publish(SelectionOf({0, 0, 2, 2}));
  EXPECT_EQ(References(layer.get()), before + 1) << "the copy holds it, no token yet";
  // The float goes before the paste: the copy still has it.
  fixture.engine->SetFloatingLayer(nullptr, nullptr);
  // Measured after the engine has let go and before a token exists, so it includes the copy's
  // reference but not the token's.
  const int copied = References(layer.get());

  std::unique_ptr<DataObject> contents = Clipboard().Contents();
  const std::optional<ClipBytes> token = contents->GetData(LayerClipFormat());
  ASSERT_TRUE(token && !token->empty());
  EXPECT_EQ(contents->GetData(LayerClipFormat()), token) << "rendered once";
  // The resolved pointer is a temporary that is released at the end of this statement, so it does
  // not disturb the count taken next.
  EXPECT_EQ(ResolveLayerToken(*contents).get(), layer.get());
  EXPECT_EQ(References(layer.get()), copied + 1) << "the token's";

  contents.reset();
  Clipboard().Empty();
  // From copied + 1 the count falls by two, one for the copy and one for the token, which the
  // callback given to SetData revokes.
  EXPECT_EQ(References(layer.get()), copied - 1) << "the copy's and the token's";
  // Emptying an empty clipboard and revoking again must not release anything; a second release
  // would take away the reference this test still holds.
  Clipboard().Empty();
  RevokeLayerTokens();
  EXPECT_EQ(References(layer.get()), copied - 1) << "released once";
}

TEST_F(SelectionData, NoLayerGivesNoLayerData) {
  // Neither a floating layer nor a selection to copy from.
  SelectionCopy copy = SelectionOf({0, 0, 2, 2});
  auto source = CSelectionDataSource::Create();
  source->SetSource(nullptr, copy.engine);
  DataOffer offer;
  source->SetFloatingSelection(0, 0, true, false, copy.extent, offer);
  // With nothing to take a layer from, rendering answers with empty bytes and does not throw.
  EXPECT_TRUE(source->RenderLayer().empty());
}

TEST_F(SelectionData, LayerBytesThatAreNotThisProcessesOwnAreRefused) {
  ComPtr<test::RecordingAviLayer> layer(NewComObject<test::RecordingAviLayer>(4, 4, 1, 0.1));
  const ClipBytes token = IssueLayerToken(layer);
  struct Case {
    const char* name;
    ClipBytes bytes;
    bool ours;
    bool resolves;
  };
  ClipBytes other_process = token;
  // Flipping one bit keeps the length and all the other bytes, so only a comparison with the
  // tokens really issued can tell the two apart.
  other_process.back() ^= 1;
  // A layer comes back only if both conditions hold: the data object is this process's own, and
  // its bytes are a token that has been issued. The second case fails the first condition with
  // correct bytes, and the cases after it fail the second.
  const Case cases[] = {
      {"its own token", token, true, true},
      {"from another program", token, false, false},
      {"an unknown token", other_process, true, false},
      {"empty", {}, true, false},
      {"a pointer's bytes", {0x10, 0x20, 0x30, 0x40}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestDataObject data;
    data.formats[LayerClipFormat()] = c.bytes;
    data.ours = c.ours;
    EXPECT_EQ(ResolveLayerToken(data).get(), c.resolves ? layer.get() : nullptr);
  }
  // The very bytes that resolved above must stop doing so once the tokens are revoked, although
  // the layer itself is still alive.
  RevokeLayerTokens();
  test::TestDataObject data;
  data.formats[LayerClipFormat()] = token;
  EXPECT_EQ(ResolveLayerToken(data).get(), nullptr) << "revoked";
}

}  // namespace
}  // namespace mosaro
