/*
 * Checks how a step stores, finds, measures and frees its undo items. The step keeps them in a
 * list with the newest at the head and stamps each with the sequence number set last, so lookups
 * by number can be tested without a history. The log shows which items were applied or released,
 * and in what order.
 */
#include "actions/undo_step.h"

#include <gtest/gtest.h>

#include "core/interfaces/undo.h"
#include "tests/support/recording_undo.h"

namespace mosaro {
namespace {

using test::RecordingUndoItem;

class UndoStepTest : public ::testing::Test {
 protected:
  // Adds an item numbered sequence.
  void Add(std::uint32_t sequence, const std::string& name, std::uint32_t memory = 1, std::uint32_t disk = 0) {
    step_->SetSequence(sequence);
    test::RecordItem(step_.get(), &log_, name, memory, disk);
  }

  std::vector<std::string> log_;
  CUndoStepPtr step_{CreateUndoStep()};
};

TEST_F(UndoStepTest, SizesCountTheStepAndEachRecord) {
  EXPECT_EQ(step_->GetMemorySize(), 44u);
  EXPECT_EQ(step_->GetDiskSize(), 0u);
  Add(2, "a", 100, 7);
  Add(2, "b", 1, 5);
  // Each record costs 8 bytes on top of its item: 100 + 8 and 1 + 8.
  EXPECT_EQ(step_->GetMemorySize(), 44u + 108u + 9u);
  EXPECT_EQ(step_->GetDiskSize(), 12u);
}

TEST_F(UndoStepTest, ItemsComeOutNewestFirst) {
  Add(2, "time");
  Add(2, "setting");
  while (ComPtr<IUndoItem> item{step_->RemoveFirstItem()}) item->Apply();
  EXPECT_EQ(log_, (std::vector<std::string>{"setting", "time"}));
  EXPECT_EQ(step_->RemoveFirstItem(), nullptr);
}

TEST_F(UndoStepTest, FindBySequenceScansFromTheOldest) {
  Add(2, "d");
  Add(4, "c");
  Add(5, "b");
  Add(5, "a");  // head to tail: 5, 5, 4, 2
  // A number without items finds the next higher one present: 3 gives the item of 4 at position 2,
  // while 6, above the newest, gives -1.
  struct Case {
    std::uint32_t sequence;
    int first, last;
  } cases[] = {{5, 0, 1}, {4, 2, 2}, {3, 2, 2}, {2, 3, 3}, {1, 3, 3}, {6, -1, -1}};
  for (const auto& c : cases) {
    int first = 9, last = 9;
    EXPECT_EQ(step_->FindBySequence(c.sequence, first, last), c.first) << c.sequence;
    EXPECT_EQ(first, c.first) << c.sequence;
    EXPECT_EQ(last, c.last) << c.sequence;
  }
  EXPECT_EQ(step_->GetFirstSequence(), 5u);
}

TEST_F(UndoStepTest, ADetachedItemLeavesTheNullItemInItsPlace) {
  Add(2, "a", 50);
  Add(3, "b", 60);
  // Position 1 is the older item, a. The null item left there costs 16 + 8 bytes, and applying it
  // adds nothing to the log.
  ComPtr<IUndoItem> detached(step_->DetachItem(1));
  EXPECT_EQ(static_cast<RecordingUndoItem*>(detached.get())->name, "a");
  EXPECT_EQ(step_->GetItemCount(), 2);
  EXPECT_EQ(step_->GetMemorySize(), 44u + 68u + 24u);
  while (ComPtr<IUndoItem> item{step_->RemoveFirstItem()}) item->Apply();
  EXPECT_EQ(log_, (std::vector<std::string>{"b"}));
}

TEST_F(UndoStepTest, DiscardAllReleasesOldestFirstAndSumsWhatItFrees) {
  int releases = 0;
  struct Counted : RecordingUndoItem {
    Counted(std::vector<std::string>* log, std::string name, int* released)
        : RecordingUndoItem(log, std::move(name), 3, 2), released(released) {}
    ~Counted() override {
      log->push_back("released " + name);
      ++*released;
    }
    // DiscardAll has to ask with flag 1 to reach the expected 60 bytes; another flag would give 6.
    std::uint32_t GetMemorySize(int flag) override { return flag == 1 ? 30 : 3; }
    int* released;
  };
  for (const char* name : {"old", "new"}) {
    // The local reference ends with each round, so the step holds the last one and DiscardAll
    // destroys the items.
    ComPtr<Counted> item(NewComObject<Counted>(&log_, name, &releases));
    step_->AddItem(item.get());
  }
  std::uint32_t memory = 0, disk = 0;
  step_->DiscardAll(memory, disk);
  EXPECT_EQ(memory, 60u);
  EXPECT_EQ(disk, 4u);
  EXPECT_EQ(releases, 2);
  EXPECT_EQ(log_, (std::vector<std::string>{"released old", "released new"}));
  EXPECT_EQ(step_->GetItemCount(), 0);
}

TEST(NullUndoItemTest, IsSharedAndMeasuresSixteenBytes) {
  IUndoItem* item = NullUndoItem();
  EXPECT_EQ(item, NullUndoItem());
  EXPECT_EQ(item->GetMemorySize(0), 16u);
  EXPECT_EQ(item->GetDiskSize(0), 0u);
  item->AddRef();
  item->Release();
  // One more Release than AddRef leaves the shared item usable, so its count does not destroy it.
  item->Release();
  item->Apply();
}

}  // namespace
}  // namespace mosaro
