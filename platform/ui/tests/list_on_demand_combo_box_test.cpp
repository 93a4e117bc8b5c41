// The combo box whose drop-down list waits for its first drop-down: it holds
// no list before, looks and measures as a plain combo box with the same
// font, and its list shows in the box's font.

#include "platform/ui/list_on_demand_combo_box.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFont>
#include <QWidget>

namespace mosaro::ui {
namespace {

QFont SmallFont() {
  QFont font("MS Sans Serif");
  font.setPixelSize(8);
  return font;
}

void Fill(QComboBox& box) {
  for (const char* item : {"Paint", "A much longer item than the others", "Tint"}) box.addItem(item);
}

QAbstractItemView* ListOf(const QComboBox& box) { return box.findChild<QAbstractItemView*>(); }

TEST(ListOnDemandComboBox, AFontSetAsItIsBuiltMakesNoListAndReachesTheListWhenItDrops) {
  QWidget window;
  ListOnDemandComboBox box(&window);
  box.setFont(SmallFont());
  Fill(box);
  QComboBox plain(&window);
  plain.setFont(SmallFont());
  Fill(plain);
  EXPECT_EQ(ListOf(box), nullptr);
  EXPECT_EQ(box.sizeHint(), plain.sizeHint());
  EXPECT_EQ(box.minimumSizeHint(), plain.minimumSizeHint());
  EXPECT_FALSE(box.IsDroppedDown());
  EXPECT_EQ(ListOf(box), nullptr);

  window.show();
  box.showPopup();
  ASSERT_NE(ListOf(box), nullptr);
  EXPECT_TRUE(box.IsDroppedDown());
  EXPECT_EQ(ListOf(box)->font().pixelSize(), 8);
  EXPECT_EQ(ListOf(box)->window()->font().pixelSize(), 8);
  EXPECT_EQ(ListOf(box)->model()->rowCount(), 3);
  box.hidePopup();
  EXPECT_FALSE(box.IsDroppedDown());
}

TEST(ListOnDemandComboBox, AFontChangeAfterTheSizeWasAskedGoesToTheSizeAndTheListAtOnce) {
  QWidget window;
  ListOnDemandComboBox box(&window);
  Fill(box);
  const QSize before = box.sizeHint();
  QFont large = box.font();
  large.setPixelSize(30);
  box.setFont(large);
  QComboBox plain(&window);
  Fill(plain);
  (void)plain.sizeHint();
  plain.setFont(large);
  EXPECT_NE(box.sizeHint(), before);
  EXPECT_EQ(box.sizeHint(), plain.sizeHint());
  ASSERT_NE(ListOf(box), nullptr);
  EXPECT_EQ(ListOf(box)->font().pixelSize(), 30);
}

TEST(ListOnDemandComboBox, AListMadeEarlierForOtherReasonsStillTakesTheFontWhenItDrops) {
  QWidget window;
  ListOnDemandComboBox box(&window);
  box.setFont(SmallFont());
  Fill(box);
  ASSERT_NE(box.view(), nullptr);  // asking for the view makes the list
  EXPECT_FALSE(box.IsDroppedDown());
  window.show();
  box.showPopup();
  EXPECT_EQ(box.view()->font().pixelSize(), 8);
  EXPECT_TRUE(box.IsDroppedDown());
  box.hidePopup();
}

}  // namespace
}  // namespace mosaro::ui
