// The document's mask, selection and channel executors.

#include <gtest/gtest.h>

#include "actions/action.h"
#include "app/tests/movie_fixture.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "files/movie_file_layer.h"
#include "platform/picture/picture.h"
#include "tests/support/recording_shaper.h"

namespace mosaro::test {
namespace {

// Runs the numbered document actions that move data between the mask, the selection, the alpha
// channel and the image, then reads single channel bytes back. The constructor registers two
// recording tools, chooses the Paintbrush and opens a movie of four frames. Tests write the
// selection straight into its layer and start the actions by their codes. The current tool is
// watched too, because Select All changes it.
class ChannelExecutors : public DocumentTest {
 protected:
  ChannelExecutors() {
    for (const char* kind : {"Paintbrush", "Marquee Selection"}) {
      ComPtr<RecordingShaper> shaper(NewComObject<RecordingShaper>(kind));
      app_.GetHost()->GetShaperRegistry()->Register(static_cast<IShaperInfo*>(shaper.get()));
    }
    app_.GetEnvironment()->SetValueAndRelease("shaper", CreateStringValue("Paintbrush"), nullptr);
    EXPECT_TRUE(Open(WriteNumberedMovie(files, "movie.avi", 4, true)));
  }
  // The channel's byte at (x, y) of frame 0.
  int ChannelAt(std::uint16_t channel, int x = 1, int y = 1) {
    ComPtr<IPict> picture;
    EXPECT_EQ(Movie()->GetFramePicture(channel, 0.0, nullptr, picture.Out(), nullptr), S_OK);
    // -1 lies outside the range of a byte, so a missing picture cannot pass for a channel value.
    if (!picture) return -1;
    ComPtr<IPictAccess> access;
    picture->OpenAccess(picture->GetKind(), kPictAccessRead, access.Out());
    // A picture with four bytes to a pixel holds the wanted value in the fourth; otherwise it is
    // the first.
    return access->GetPixelPointer(x, y)[picture->GetBytesPerPixel() == 4 ? 3 : 0];
  }
  // Selects the left half of frame 0.
  void SelectLeftHalf() {
    ComPtr<IPict> matte;
    CreatePicture(kPictKindMatte, kMovieWidth, kMovieHeight, matte.Out());
    ComPtr<IPictAccess> access;
    matte->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out());
    // Columns below half the width are filled, so x = 1 is selected and x = kMovieWidth - 1 is
    // not. The tests sample these two columns.
    access->FillRect(0, 0, kMovieWidth / 2, kMovieHeight, 0, 0, 0, 255);
    Engine()->GetSelectionLayer()->PutFrame(matte, nullptr, 0.0, nullptr, false);
  }
  std::string Tool() {
    ComPtr<ISettingValue> tool(app_.GetHost()->GetSettingValue("shaper"));
    return tool->GetString();
  }
};

TEST_F(ChannelExecutors, MaskSelectionMasksTheSelectedOrTheUnselectedAreaAndSwitchesTheMaskOn) {
  SelectLeftHalf();
  struct Case {
    std::int16_t invert;
    int left, right;
  };
  for (const Case& c : {Case{0, 255, 0}, Case{1, 0, 255}}) {
    // Switched off before each case, so that the 1 read at its end can only come from the action.
    Engine()->SetMaskOn(0, nullptr, nullptr);
    ASSERT_EQ(RunShort(31, "invertMask", c.invert), kActionDone);
    EXPECT_EQ(ChannelAt(kChannelMask, 1, 1), c.left) << c.invert;
    EXPECT_EQ(ChannelAt(kChannelMask, kMovieWidth - 1, 1), c.right) << c.invert;
    EXPECT_EQ(Engine()->GetMaskOn(), 1);
  }
  ASSERT_EQ(RunShort(29, "maskOn", 0), kActionDone);
  EXPECT_EQ(Engine()->GetMaskOn(), 0);
}

TEST_F(ChannelExecutors, TheCodesRunTheirOperations) {
  SelectLeftHalf();
  struct Case {
    std::uint16_t code;
    std::uint16_t channel;
    int x, value;
  };
  // The rows share one document and build on each other: 30 fills the mask with the alpha's 255,
  // 27 makes a selection of it that now reaches the right edge, 36 clears the mask, 35 adds that
  // selection to it and 38 turns 255 into 0. In another order the expected bytes would differ.
  const Case cases[] = {
      {30, kChannelMask, kMovieWidth - 1, 255},       // mask from alpha
      {27, kChannelSelection, kMovieWidth - 1, 255},  // select from the mask
      {36, kChannelMask, 1, 0},                       // clear mask
      {35, kChannelMask, kMovieWidth - 1, 255},       // add the selection to the mask
      {38, kChannelMask, 1, 0},                       // invert mask
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(c.code), kActionDone) << c.code;
    EXPECT_EQ(ChannelAt(c.channel, c.x, 1), c.value) << c.code;
  }
}

TEST_F(ChannelExecutors, SelectAllWithThePaintbrushTakesTheMarqueeAndOneUndoTakesBoth) {
  ASSERT_EQ(Run(39), kActionDone);
  EXPECT_EQ(Tool(), "Marquee Selection");
  EXPECT_EQ(ChannelAt(kChannelSelection), 255);
  // The tool and the selection must go into the same undo step, or one of the two would survive
  // this call.
  app_.Undo();
  EXPECT_EQ(Tool(), "Paintbrush");
  EXPECT_EQ(ChannelAt(kChannelSelection), 0);
}

TEST_F(ChannelExecutors, ASelectionFilterRadiusTheCommandWouldNotOfferFails) {
  // An action can carry any short, so the executor checks the radius itself. It must refuse before
  // it changes the tool, which is why the Paintbrush is still expected afterwards.
  for (std::int16_t radius : {0, 21, 30000}) {
    EXPECT_EQ(RunShort(52, "filterParam1", radius), kActionFailed) << radius;
  }
  EXPECT_EQ(Tool(), "Paintbrush");
  EXPECT_EQ(RunShort(52, "filterParam1", 2), kActionDone);
}

TEST_F(ChannelExecutors, LoadMaskTakesTheMaskThenTheAlphaThenTheImage) {
  // A movie with alpha 255 and no mask: the mask becomes its alpha.
  CSettingsTablePtr p(CreateSettingsTable());
  p->SetValueAndRelease("srcMovieName", CreateStringValue(WriteNumberedMovie(files, "alpha.avi", 2, true)), nullptr);
  ASSERT_EQ(Run(43, p), kActionDone);
  EXPECT_EQ(ChannelAt(kChannelMask), 255);
  // Without srcMovieName there is no movie to load from, and the action has to fail.
  CSettingsTablePtr none(CreateSettingsTable());
  EXPECT_EQ(Run(43, none), kActionFailed);
}

}  // namespace
}  // namespace mosaro::test
