// An ink instance applied to pictures: the wrapper hands the ink plain rows of
// the rectangle, clipped to every picture given.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/interfaces/pict.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/picture/picture.h"
#include "platform/plugins/plugin_loader.h"
#include "shapers/ink_registry.h"
#include "tests/support/plugin_directory.h"

namespace mosaro {
namespace {

using Pixel = std::array<int, 4>;

// The last value is the fourth byte of a colour picture. For mask and matte pictures it acts as
// the coverage, with 255 letting the ink through and 0 keeping it out.
ComPtr<IPict> Filled(const Guid& kind, std::int32_t w, std::int32_t h, std::uint8_t value) {
  ComPtr<IPict> picture;
  EXPECT_EQ(CreatePicture(kind, w, h, picture.Out()), S_OK);
  ComPtr<IPictAccess> access;
  EXPECT_EQ(picture->OpenAccess(kind, kPictAccessWrite, access.Out()), S_OK);
  access->FillRect(0, 0, w, h, 200, 100, 50, value);
  return picture;
}

// Reads four bytes, so it suits colour pictures and not the masks, which may hold fewer bytes per
// pixel.
Pixel At(IPict* picture, std::int32_t x, std::int32_t y) {
  ComPtr<IPictAccess> access;
  picture->OpenAccess(picture->GetKind(), kPictAccessRead, access.Out());
  const std::uint8_t* p = access->GetPixelPointer(x, y);
  return {p[0], p[1], p[2], p[3]};
}

class InkApplyTest : public ::testing::Test {
 protected:
  // The set-up is done here and not in a constructor because the fatal ASSERT macros need a
  // function that returns void.
  void SetUp() override {
    auto context = std::make_shared<PluginHostContext>();
    context->environment.Reset(CreateSettingsTable());
    registry.Reset(CreateInkRegistry(std::move(context)));
    std::vector<std::string> files = {std::string(MOSARO_INK_DIR) + "/Darken Ink.ink"};
    test::PluginDirectory dir(files);
    LoadPlugins(registry.get(), dir.Path(), "*.ink", [](const std::string& m) { ADD_FAILURE() << m; });
    ink.Reset(registry->CreateInk("Darken Ink"));
    ASSERT_TRUE(ink);
    ComPtr<ISettingsTable> ink_settings(CreateSettingsTable());
    // At intensity 255 the ink takes 200, 100, 50 down to 0, 0, 0 and leaves the fourth byte
    // alone, so painted pixels are easy to tell from untouched ones.
    ink_settings->SetValueAndRelease("intensity", CreateShortValue(255), nullptr);
    // The ink looks for its own values in a nested table under "inkSettings", so they are wrapped
    // before SetSettings.
    settings->SetValueAndRelease("inkSettings", CreateTableValue(ink_settings.get()), nullptr);
    ASSERT_EQ(ink->SetSettings(settings.get()), S_OK);
  }

  ComPtr<CInkRegistry> registry;
  ComPtr<IInkInstance> ink;
  ComPtr<ISettingsTable> settings{CreateSettingsTable()};
};

TEST_F(InkApplyTest, PaintsOnlyWhereEveryPictureCoversTheRectangle) {
  // The target covers x 0 to 3 and y 0 to 2. A 2 by 2 rectangle at (3, 2) therefore keeps one
  // pixel, (3, 2), and its neighbours to the left and above must not change.
  ComPtr<IPict> target = Filled(kPictKindColor, 4, 3, 255);
  ComPtr<IPict> mask = Filled(kPictKindMask, 2, 2, 255);
  // The rectangle hangs over the target's corner: one pixel is left.
  ASSERT_EQ(ink->Apply(target, 3, 2, 2, 2, nullptr, 0, 0, mask, 0, 0, nullptr, 0, 0, 1), S_OK);
  EXPECT_EQ(At(target, 3, 2), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(At(target, 2, 2), (Pixel{200, 100, 50, 255}));
  EXPECT_EQ(At(target, 3, 1), (Pixel{200, 100, 50, 255}));

  // The mask read from its own point; the document mask opens one pixel.
  target = Filled(kPictKindColor, 4, 3, 255);
  // Read from (2, 2), a 6 by 5 mask has exactly 4 by 3 pixels left, enough for the whole target,
  // so the mask clips nothing here.
  ComPtr<IPict> wide_mask = Filled(kPictKindMask, 6, 5, 255);
  ComPtr<IPict> document_mask = Filled(kPictKindMatte, 4, 3, 0);
  {
    // The inner block ends the write access before Apply needs the picture.
    ComPtr<IPictAccess> access;
    document_mask->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out());
    const std::uint8_t open = 255;
    access->WritePixel(&open, 1, 1);
  }
  ASSERT_EQ(ink->Apply(target, 0, 0, 4, 3, nullptr, 0, 0, wide_mask, 2, 2, document_mask, 0, 0, 1), S_OK);
  for (std::int32_t y = 0; y < 3; ++y)
    for (std::int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(At(target, x, y), (x == 1 && y == 1 ? Pixel{0, 0, 0, 255} : Pixel{200, 100, 50, 255})) << x << y;
}

// The three refusals are a target that is a mask, a missing mask, and a colour picture given as
// document mask. A null document mask is accepted, as the last call shows.
TEST_F(InkApplyTest, RefusesPicturesOfTheWrongKind) {
  ComPtr<IPict> target = Filled(kPictKindColor, 2, 2, 255);
  ComPtr<IPict> mask = Filled(kPictKindMask, 2, 2, 255);
  EXPECT_EQ(ink->Apply(mask, 0, 0, 2, 2, nullptr, 0, 0, mask, 0, 0, nullptr, 0, 0, 1), E_INVALIDARG);
  EXPECT_EQ(ink->Apply(target, 0, 0, 2, 2, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0, 1), E_INVALIDARG);
  EXPECT_EQ(ink->Apply(target, 0, 0, 2, 2, nullptr, 0, 0, mask, 0, 0, target, 0, 0, 1), E_INVALIDARG);
  // Nothing left after clipping is no failure.
  EXPECT_EQ(ink->Apply(target, 5, 5, 2, 2, nullptr, 0, 0, mask, 0, 0, nullptr, 0, 0, 1), S_OK);
}

}  // namespace
}  // namespace mosaro
