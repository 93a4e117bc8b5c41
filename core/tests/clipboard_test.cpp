/*
 * Checks that registered format names get stable numbers and that the process clipboard renders
 * delayed data on demand, once, and notifies its owner on loss.
 */
#include <gtest/gtest.h>

#include "core/clip_formats.h"
#include "core/interfaces/clipboard.h"

namespace mosaro {
namespace {

TEST(ClipFormatTest, OneNumberPerNameFromTheRegisteredRange) {
  const ClipFormat a = RegisterClipboardFormat("Object Descriptor");
  // Names differing only in case are different formats.
  const ClipFormat b = RegisterClipboardFormat("object descriptor");
  EXPECT_GE(a, kFirstRegisteredFormat);
  EXPECT_NE(a, b);
  EXPECT_EQ(RegisterClipboardFormat("Object Descriptor"), a);
  EXPECT_EQ(ClipboardFormatName(a), "Object Descriptor");
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
  EXPECT_FALSE(ClipboardFormatName(kCfDib));
  // A number in the registered range that no name was given has no name either.
  EXPECT_FALSE(ClipboardFormatName(kFirstRegisteredFormat + 100000));
}

TEST(ProcessClipboardTest, RendersOnceOnDemandAndTellsTheOwnerWhenItGoes) {
  ClipboardService& clipboard = Clipboard();
  int renders = 0, lost = 0;
  DataOffer offer;
  offer.SetDelayed(kCfText, [&] {
    ++renders;
    return ClipBytes{'h', 'i'};
  });
  clipboard.SetData(offer, [&] { ++lost; });
  const auto contents = clipboard.Contents();
  EXPECT_EQ(renders, 0);
  EXPECT_EQ(contents->GetData(kCfText), (ClipBytes{'h', 'i'}));
  EXPECT_EQ(contents->GetData(kCfText), (ClipBytes{'h', 'i'}));
  // The second read returned the kept bytes without calling the renderer.
  EXPECT_EQ(renders, 1);
  EXPECT_FALSE(contents->GetData(kCfDib));
  EXPECT_TRUE(clipboard.OwnsClipboard());
  // Both callbacks capture locals by reference, so the clipboard must be emptied before the test
  // returns.
  clipboard.Empty();
  EXPECT_EQ(lost, 1);
  EXPECT_FALSE(clipboard.OwnsClipboard());
  EXPECT_FALSE(clipboard.Contents()->HasFormat(kCfText));
}

}  // namespace
}  // namespace mosaro
