/*
 * Exercises a cache of dialog pages whose controls are created directly in one parent dialog,
 * placed from an anchor control. AddPage records a page and builds it at once if asked;
 * ShowCachedPage builds it when needed and hides the page shown before. Too many built pages cause
 * discardable ones to be destroyed, to be built again when next shown. Hiding clears a page's
 * fixed captions, which come back from the template, but keeps texts that the program or the user
 * put in. RemovePage and FreeCache destroy the controls for good.
 */
#include "dialogs/page_template_cache.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/resource_set.h"

namespace mosaro::dialogs {
namespace {

// A dialog with an anchor and three pages: page A with a button, a plain
// static, a file-name static and an edit; B and C with one button each.
const char kPages[] =
    "DIALOG 1 0 0 200 120 \"Pages\" WS_POPUP\n"
    "  CONTROL 105 Button 10 20 180 90 \"\" BS_GROUPBOX\n"
    "END\n"
    "DIALOG PAGE_A 0 0 180 90 \"A\" WS_CHILD\n"
    "  CONTROL 11 Button 4 4 40 12 \"&First\" WS_TABSTOP\n"
    "  CONTROL 12 Static 4 20 40 8 \"Plain\"\n"
    "  CONTROL 13 Static 4 30 60 8 \"name.avi\" SS_NOPREFIX\n"
    "  CONTROL 14 Edit 4 40 40 12 \"\" WS_TABSTOP\n"
    "END\n"
    "DIALOG PAGE_B 0 0 180 90 \"B\" WS_CHILD\n"
    "  CONTROL 21 Button 4 4 40 12 \"&Second\"\n"
    "END\n"
    "DIALOG PAGE_C 0 0 180 90 \"C\" WS_CHILD\n"
    "  CONTROL 31 Button 4 4 40 12 \"T&hird\"\n"
    "END\n"
    "DIALOG PAGE_D 0 0 180 90 \"D\" WS_CHILD\n"
    "  CONTROL 51 Static 4 4 30 8 \"&Size\"\n"
    "  CONTROL 52 Edit 40 4 30 12 \"12\" WS_TABSTOP\n"
    "  CONTROL 53 Static 4 20 60 8 \"a&b.avi\" SS_NOPREFIX\n"
    "  CONTROL 54 Button 4 30 40 12 \"&Go\"\n"
    "  CONTROL 55 Static 4 50 40 8 \"&Orphan\"\n"
    "END\n"
    "DIALOG PAGE_BAD 0 0 180 90 \"Bad\" WS_CHILD\n"
    "  CONTROL 41 NoSuchClass 4 4 40 12 \"\"\n"
    "END\n";

// The cache works on the dialog's bare pointer, so it is declared after the dialog and goes first.
// All pages share this dialog, which is why control ids differ from page to page.
class PageCacheTest : public ::testing::Test {
 protected:
  PageCacheTest() {
    resources_.Parse(kPages, ".");
    // Fixed base units make pixel positions independent of the font. A unit is 6/4 pixels across
    // and 13/8 down, so a control at 4, 4 lies 6 and 6.5, rounded to 7, pixels from the anchor.
    dialog_ = std::make_unique<ui::Dialog>(resources_.Dialog("1"), nullptr, ui::BaseUnits{6, 13});
    EXPECT_TRUE(InitCache(&cache_, 0x1234, dialog_.get(), 105, 77));
  }
  // Gives null while a page is not built or after it was discarded, which the tests use to tell
  // whether it exists.
  QWidget* Control(int id) const { return dialog_->Control(id); }
  std::string Text(int id) const { return ui::ControlText(Control(id)); }

  ui::ResourceSet resources_;
  std::unique_ptr<ui::Dialog> dialog_;
  PageTemplateCache cache_;
};

TEST_F(PageCacheTest, APageAddedWithoutFlagsIsBuiltWhenFirstShown) {
  // The answer is the number of pages after adding, and 0 would mean failure. Without flags only
  // the record is made.
  EXPECT_EQ(AddPage(&cache_, &resources_, "PAGE_A", 0, 0, 5), 1);
  EXPECT_EQ(Control(11), nullptr) << "not built yet";
  EXPECT_EQ(cache_.built_count, 0);
  EXPECT_TRUE(ShowCachedPage(&cache_, 0));
  ASSERT_NE(Control(11), nullptr);
  EXPECT_EQ(cache_.built_count, 1);
  EXPECT_EQ(GetCacheCurrentPage(&cache_), 0);
  // The 5 belongs to this page, the 77 below to the cache as a whole.
  EXPECT_EQ(FindPage(&cache_, 0)->extra, 5);
  EXPECT_EQ(GetCacheExtra(&cache_), 77);
  // Placed from the anchor's corner, in the dialog's units.
  EXPECT_EQ(Control(11)->pos(), Control(105)->pos() + QPoint(6, 7));
  EXPECT_TRUE(ShowCachedPage(&cache_, 0)) << "the page shown again";
}

TEST_F(PageCacheTest, HidingAPageClearsItsTextsButTheProgramsOwn) {
  ASSERT_EQ(AddPage(&cache_, &resources_, "PAGE_A", 0, kPageBuildNow, 0), 1);
  ASSERT_EQ(AddPage(&cache_, &resources_, "PAGE_B", 1, kPageBuildNow, 0), 2);
  ASSERT_TRUE(ShowCachedPage(&cache_, 0));
  ui::SetControlText(Control(13), "other.avi");
  ui::SetControlText(Control(14), "42");
  ASSERT_TRUE(ShowCachedPage(&cache_, 1));
  // The dialog is not shown, so isVisible would be false for every control. isVisibleTo tells
  // whether the control itself was hidden.
  EXPECT_FALSE(Control(11)->isVisibleTo(dialog_.get()));
  EXPECT_EQ(Text(11), "");
  EXPECT_EQ(Text(12), "");
  EXPECT_EQ(Text(13), "other.avi") << "SS_NOPREFIX static keeps its text";
  EXPECT_EQ(Text(14), "42") << "edit keeps its text";
  EXPECT_EQ(Text(21), "&Second");
  EXPECT_TRUE(Control(21)->isVisibleTo(dialog_.get()));

  ASSERT_TRUE(ShowCachedPage(&cache_, 0));
  // The template's caption returns, while control 13 below keeps "other.avi" and does not fall
  // back to the template's "name.avi".
  EXPECT_EQ(Text(11), "&First");
  EXPECT_EQ(Text(12), "Plain");
  EXPECT_EQ(Text(13), "other.avi");
  EXPECT_EQ(Text(21), "");
}

TEST_F(PageCacheTest, PagesBuiltAtOnceLoseTheirTextsWhenTheOthersAreHidden) {
  ASSERT_EQ(AddPage(&cache_, &resources_, "PAGE_A", 0, kPageBuildNow, 0), 1);
  ASSERT_EQ(AddPage(&cache_, &resources_, "PAGE_B", 1, kPageBuildNow, 0), 2);
  EXPECT_EQ(Text(21), "&Second") << "built with its texts";
  ASSERT_TRUE(ShowCachedPage(&cache_, 0));
  // This hides the built pages other than the current one, so page 0 keeps its texts and page 1
  // loses those it was built with.
  ASSERT_TRUE(HideOtherPages(&cache_));
  EXPECT_EQ(Text(11), "&First");
  EXPECT_EQ(Text(21), "");
  EXPECT_FALSE(Control(21)->isVisibleTo(dialog_.get()));
  EXPECT_FALSE(HideOtherPages(nullptr));
}

TEST_F(PageCacheTest, PassingTheHighLimitDiscardsTheFirstDiscardablePageNotShown) {
  // The low limit is 1 and the high limit 2. Discarding starts when the count goes above the high
  // one and stops at the low one.
  ASSERT_TRUE(SetCacheLimits(&cache_, 1, 2));
  // Not built yet, so adding three pages does not count against the limits.
  ASSERT_EQ(AddPage(&cache_, &resources_, "PAGE_A", 0, kPageDiscardable, 0), 1);
  ASSERT_EQ(AddPage(&cache_, &resources_, "PAGE_B", 1, kPageDiscardable, 0), 2);
  ASSERT_EQ(AddPage(&cache_, &resources_, "PAGE_C", 2, kPageDiscardable, 0), 3);
  ASSERT_TRUE(ShowCachedPage(&cache_, 0));
  ASSERT_TRUE(ShowCachedPage(&cache_, 1));
  // Two pages reach the high limit without passing it, so both stay.
  EXPECT_EQ(cache_.built_count, 2);
  // The third build passes the high limit: the pages not shown go in
  // record order until the low limit is left.
  ASSERT_TRUE(ShowCachedPage(&cache_, 2));
  // The third build makes 3, which is above 2. Page 0 goes, leaving 2, then page 1, leaving 1; the
  // page being shown stays.
  EXPECT_EQ(cache_.built_count, 1);
  EXPECT_EQ(Control(11), nullptr);
  EXPECT_EQ(Control(21), nullptr);
  EXPECT_NE(Control(31), nullptr);
  // Only the controls are gone. The record stays, so the same index can build the page again.
  EXPECT_FALSE(FindPage(&cache_, 0)->built);
  // A page shown again is built again.
  ASSERT_TRUE(ShowCachedPage(&cache_, 0));
  EXPECT_NE(Control(11), nullptr);
}

// A page built hidden at once ends as a page built with its texts and then
// hidden: the same texts (the program's own kept), the same mnemonic
// buddies, and the template's texts once shown.
TEST_F(PageCacheTest, APageBuiltHiddenIsAPageBuiltAndHidden) {
  // Holds what can be seen of a page while hidden and once shown, so the two ways of building can
  // be compared as a whole.
  struct Seen {
    std::vector<std::string> hidden, shown;
    bool buddy = false;  // the label's buddy is the edit after it
    bool operator==(const Seen&) const = default;
  };
  // Every call uses its own dialog and cache, so one way of building cannot affect the other.
  auto build = [&](int flags) {
    auto dialog = std::make_unique<ui::Dialog>(resources_.Dialog("1"), nullptr, ui::BaseUnits{6, 13});
    PageTemplateCache cache;
    EXPECT_TRUE(InitCache(&cache, 1, dialog.get(), 105, 0));
    EXPECT_EQ(AddPage(&cache, &resources_, "PAGE_A", 0, kPageBuildNow, 0), 1);
    EXPECT_EQ(AddPage(&cache, &resources_, "PAGE_D", 1, flags, 0), 2);
    // Page 0 is made current so that the page under test is one of the others and gets hidden by
    // the next call.
    EXPECT_TRUE(ShowCachedPage(&cache, 0));
    EXPECT_TRUE(HideOtherPages(&cache));
    Seen seen;
    for (int id = 51; id <= 55; ++id) seen.hidden.push_back(ui::ControlText(dialog->Control(id)));
    EXPECT_TRUE(ShowCachedPage(&cache, 1));
    for (int id = 51; id <= 55; ++id) seen.shown.push_back(ui::ControlText(dialog->Control(id)));
    auto* label = qobject_cast<QLabel*>(dialog->Control(51));
    seen.buddy = label && label->buddy() == dialog->Control(52);
    // The texts have been copied into seen by now, so the controls can be destroyed.
    FreeCache(&cache);
    return seen;
  };
  const Seen built = build(kPageBuildNow);
  // For ids 51 to 55, the label, the button and the last static are cleared. The edit and the
  // SS_NOPREFIX static keep theirs, the latter with its literal ampersand.
  EXPECT_EQ(built.hidden, (std::vector<std::string>{"", "12", "a&b.avi", "", ""}));
  EXPECT_EQ(built.shown, (std::vector<std::string>{"&Size", "12", "a&b.avi", "&Go", "&Orphan"}));
  EXPECT_TRUE(built.buddy);
  // The first build is checked against written-out values, so this comparison cannot pass merely
  // because both ways are wrong alike.
  EXPECT_EQ(build(kPageBuildNow | kPageBuildHidden), built);
}

TEST_F(PageCacheTest, OnlyDiscardablePagesAreDiscarded) {
  // With both limits at 1, the second page built already passes them. Page 0 comes first in the
  // records but may not be discarded, so page 1 is the first that can go.
  ASSERT_TRUE(SetCacheLimits(&cache_, 1, 1));
  ASSERT_EQ(AddPage(&cache_, &resources_, "PAGE_A", 0, kPageBuildNow, 0), 1);
  ASSERT_EQ(AddPage(&cache_, &resources_, "PAGE_B", 1, kPageBuildNow | kPageDiscardable, 0), 2);
  ASSERT_EQ(AddPage(&cache_, &resources_, "PAGE_C", 2, kPageBuildNow | kPageDiscardable, 0), 3);
  EXPECT_NE(Control(11), nullptr) << "kept: not discardable";
  EXPECT_EQ(Control(21), nullptr) << "the first discardable page goes";
}

TEST_F(PageCacheTest, AnUnknownIndexHidesThePageShownAndAnswersFalse) {
  ASSERT_EQ(AddPage(&cache_, &resources_, "PAGE_A", 0, kPageBuildNow, 0), 1);
  ASSERT_TRUE(ShowCachedPage(&cache_, 0));
  EXPECT_FALSE(ShowCachedPage(&cache_, 9));
  // The unknown index is kept as the current one, which affects the next call below.
  EXPECT_EQ(GetCacheCurrentPage(&cache_), 9);
  EXPECT_FALSE(Control(11)->isVisibleTo(dialog_.get()));
  // The old record is missing now: showing page 0 answers false but shows it.
  EXPECT_FALSE(ShowCachedPage(&cache_, 0));
  EXPECT_TRUE(Control(11)->isVisibleTo(dialog_.get()));
}

TEST_F(PageCacheTest, BadPagesAndRemoval) {
  // An empty name, no resource set and a missing template are each refused with 0.
  EXPECT_EQ(AddPage(&cache_, &resources_, "", 0, 0, 0), 0);
  EXPECT_EQ(AddPage(&cache_, nullptr, "PAGE_A", 0, 0, 0), 0);
  EXPECT_EQ(AddPage(&cache_, &resources_, "PAGE_NONE", 0, 0, 0), 0);
  // An unknown control class makes the build fail, and no record may be left behind, as the count
  // below shows.
  EXPECT_EQ(AddPage(&cache_, &resources_, "PAGE_BAD", 0, kPageBuildNow, 0), 0);
  EXPECT_EQ(GetPageCount(&cache_), 0);
  ASSERT_EQ(AddPage(&cache_, &resources_, "PAGE_A", 0, kPageBuildNow, 0), 1);
  ASSERT_EQ(AddPage(&cache_, &resources_, "PAGE_B", 1, kPageBuildNow, 0), 2);
  ASSERT_TRUE(ShowCachedPage(&cache_, 0));
  // The answer is the number of pages left. The removed page was the one shown, so the current
  // index becomes -1, and removing it again finds nothing.
  EXPECT_EQ(RemovePage(&cache_, 0), 1);
  EXPECT_EQ(GetCacheCurrentPage(&cache_), -1);
  EXPECT_EQ(Control(11), nullptr);
  EXPECT_EQ(RemovePage(&cache_, 0), -1);
  // Freeing also destroys controls of pages that were not shown, and the emptied cache can still
  // be asked for its count.
  EXPECT_TRUE(FreeCache(&cache_));
  EXPECT_EQ(Control(21), nullptr);
  EXPECT_EQ(GetPageCount(&cache_), 0);

  QWidget plain;
  PageTemplateCache other;
  EXPECT_FALSE(InitCache(&other, 0, dialog_.get(), 999, 0)) << "no anchor";
  EXPECT_FALSE(InitCache(nullptr, 0, dialog_.get(), 105, 0));
  // Without a cache, each call gives its own failure value: false, -1, null, or 0 from AddPage.
  EXPECT_FALSE(ShowCachedPage(nullptr, 0));
  EXPECT_EQ(GetPageCount(nullptr), -1);
  EXPECT_EQ(GetCacheCurrentPage(nullptr), -1);
  EXPECT_EQ(RemovePage(nullptr, 0), -1);
  EXPECT_EQ(FindPage(nullptr, 0), nullptr);
  EXPECT_EQ(AddPage(nullptr, &resources_, "PAGE_A", 0, 0, 0), 0);
}

}  // namespace
}  // namespace mosaro::dialogs
