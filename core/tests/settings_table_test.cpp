/*
 * Drives a keyed settings table through its interface: key order, replacement, removal, copying
 * between tables and undo. A test that checks undo passes a recording step along with the change,
 * then applies the recorded items and compares keys and values with the starting state. Null in
 * place of the step makes the change without a record.
 */
#include "core/settings_table.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/setting_value.h"
#include "core/string_list.h"
#include "tests/support/recording_undo_step.h"
#include "tests/support/table_keys.h"

namespace mosaro {
namespace {

using test::KeysOf;
using test::RecordingUndoStep;

// "a" = 1, "b" = 2, "c" = 3, in that order.
CSettingsTablePtr ThreeShorts() {
  CSettingsTablePtr table(CreateSettingsTable());
  table->SetValueAndRelease("a", CreateShortValue(1), nullptr);
  table->SetValueAndRelease("b", CreateShortValue(2), nullptr);
  table->SetValueAndRelease("c", CreateShortValue(3), nullptr);
  return table;
}

TEST(SettingsTableTest, KeysKeepInsertionOrderAndAReplacedKeyItsPlace) {
  CSettingsTablePtr table = ThreeShorts();
  // Replacing keeps the key's place, while "A" is appended: keys differ by case.
  table->SetValueAndRelease("a", CreateShortValue(7), nullptr);
  table->SetValueAndRelease("A", CreateShortValue(8), nullptr);
  EXPECT_EQ(KeysOf(table), (std::vector<std::string>{"a", "b", "c", "A"}));
  EXPECT_EQ(table->Lookup("a")->GetShort(), 7);
  EXPECT_EQ(table->Lookup("A")->GetShort(), 8);
  // Removal gives up the place, so "b" comes back last: a, b, c, A becomes a, c, A and then a, c,
  // A, b.
  table->RemoveValue("b", nullptr);
  table->SetValueAndRelease("b", CreateShortValue(2), nullptr);
  EXPECT_EQ(KeysOf(table), (std::vector<std::string>{"a", "c", "A", "b"}));
  EXPECT_EQ(table->Lookup("c")->GetShort(), 3);
  EXPECT_EQ(table->Lookup("missing"), nullptr);
  EXPECT_EQ(table->GetCount(), 4);
  table->RemoveAll();
  EXPECT_EQ(table->GetCount(), 0);
  EXPECT_TRUE(KeysOf(table).empty());
}

TEST(SettingsTableTest, UndoItemsPutEveryKeyBackInItsPlace) {
  // keys_after is the order straight after the change. Each case runs on a fresh table, and
  // undoing must lead back to a, b, c whatever the change did.
  struct Case {
    const char* name;
    std::function<void(ISettingsTable*, IUndoStep*)> change;
    std::vector<std::string> keys_after;
  } cases[] = {
      {"add", [](ISettingsTable* t, IUndoStep* r) { t->SetValueAndRelease("d", CreateShortValue(4), r); },
       {"a", "b", "c", "d"}},
      {"replace", [](ISettingsTable* t, IUndoStep* r) { t->SetValueAndRelease("b", CreateShortValue(20), r); },
       {"a", "b", "c"}},
      {"remove middle", [](ISettingsTable* t, IUndoStep* r) { t->RemoveValue("b", r); }, {"a", "c"}},
      {"remove absent", [](ISettingsTable* t, IUndoStep* r) { t->RemoveValue("z", r); }, {"a", "b", "c"}},
      {"remove then add again",
       [](ISettingsTable* t, IUndoStep* r) {
         // The change leaves "a" last, so undo has to restore its place in front of "b" as well as
         // its old value.
         t->RemoveValue("a", r);
         t->SetValueAndRelease("a", CreateShortValue(10), r);
       },
       {"b", "c", "a"}},
      {"replace, add, remove",
       [](ISettingsTable* t, IUndoStep* r) {
         // The keys go from a, b, c to a, b, c, d, then b, c, d and finally b, d. Undo must put
         // "a" and "c" back on either side of the surviving "b" and drop "d".
         t->SetValueAndRelease("b", CreateShortValue(20), r);
         t->SetValueAndRelease("d", CreateShortValue(4), r);
         t->RemoveValue("a", r);
         t->RemoveValue("c", r);
       },
       {"b", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSettingsTablePtr table = ThreeShorts();
    // Lookup adds no reference, so these pointers are borrowed. A replaced or removed value lives
    // on until the comparison below because its undo item holds it.
    ISettingValue* before[] = {table->Lookup("a"), table->Lookup("b"), table->Lookup("c")};
    ComPtr<RecordingUndoStep> step(NewComObject<RecordingUndoStep>());
    c.change(table, step);
    EXPECT_EQ(KeysOf(table), c.keys_after);
    step->ApplyAll();
    EXPECT_EQ(KeysOf(table), (std::vector<std::string>{"a", "b", "c"}));
    // The very objects come back, not copies.
    EXPECT_EQ(table->Lookup("a"), before[0]);
    EXPECT_EQ(table->Lookup("b"), before[1]);
    EXPECT_EQ(table->Lookup("c"), before[2]);
  }
}

TEST(SettingsTableTest, ChangesWithoutARecorderRecordNothingAndApplyingRecordsNothing) {
  CSettingsTablePtr table = ThreeShorts();
  ComPtr<RecordingUndoStep> step(NewComObject<RecordingUndoStep>());
  table->SetValueAndRelease("a", CreateShortValue(5), step);
  ASSERT_EQ(step->ItemCount(), 1);
  // Taking the item out empties the step, so the count of 0 after Apply shows that undoing adds no
  // item of its own.
  ComPtr<IUndoItem> item(step->RemoveFirstItem());
  EXPECT_EQ(item->GetMemorySize(0), 1u);
  EXPECT_EQ(item->GetMemorySize(1), 1u);
  EXPECT_EQ(item->GetDiskSize(0), 0u);
  EXPECT_EQ(item->GetDiskSize(1), 0u);
  item->Apply();
  EXPECT_EQ(table->Lookup("a")->GetShort(), 1);
  EXPECT_EQ(step->ItemCount(), 0);
}

TEST(SettingsTableTest, AnUndoItemKeepsItsTableAndOldValueAlive) {
  ComPtr<RecordingUndoStep> step(NewComObject<RecordingUndoStep>());
  // Detach hands the smart pointer's reference to the raw pointer, so the Release below gives up
  // the test's only claim on the table.
  ISettingsTable* table = ThreeShorts().Detach();
  table->RemoveValue("b", step);
  EXPECT_EQ(table->Release(), 1);  // the item's reference remains
  // From here the table lives only through this item, which must stay in scope while the raw
  // pointer is used.
  ComPtr<IUndoItem> item(step->RemoveFirstItem());
  item->Apply();
  EXPECT_EQ(table->Lookup("b")->GetShort(), 2);
}

TEST(SettingsTableTest, StoringTheValueAKeyAlreadyHoldsIsSafe) {
  CSettingsTablePtr table(CreateSettingsTable());
  table->SetValueAndRelease("k", CreateShortValue(3), nullptr);
  ISettingValue* value = table->Lookup("k");
  // The value going in is the one being replaced. If the table released the old value before
  // referencing the new one, the count would fall from 1 to 0 and the object would be gone.
  table->SetValue("k", value, nullptr);
  EXPECT_EQ(table->Lookup("k"), value);
  EXPECT_EQ(value->GetShort(), 3);
  // SetValueAndRelease of a fresh value leaves the table's one reference.
  EXPECT_EQ(value->AddRef(), 2);
  // Gives back the reference taken by the count check, leaving the table's own.
  value->Release();
}

TEST(SettingsTableTest, CopyFromClonesTheListedKeysTheSourceHolds) {
  CSettingsTablePtr source = ThreeShorts();
  CSettingsTablePtr target(CreateSettingsTable());
  target->SetValueAndRelease("b", CreateShortValue(0), nullptr);
  CStringListPtr keys(CreateStringList());
  // The list order differs from the target's on purpose: "b" is already there and keeps its place,
  // "c" is appended, and "missing" is skipped without an undo item, hence two items for three
  // keys.
  keys->Add("c");
  keys->Add("missing");
  keys->Add("b");
  ComPtr<RecordingUndoStep> step(NewComObject<RecordingUndoStep>());
  target->CopyFrom(source, step, keys);
  EXPECT_EQ(KeysOf(target), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(target->Lookup("b")->GetShort(), 2);
  // Different pointers show that the target got its own object, not a shared reference.
  EXPECT_NE(target->Lookup("c"), source->Lookup("c"));
  EXPECT_EQ(step->ItemCount(), 2);
  step->ApplyAll();
  EXPECT_EQ(KeysOf(target), (std::vector<std::string>{"b"}));
  EXPECT_EQ(target->Lookup("b")->GetShort(), 0);

  CSettingsTablePtr all(CreateSettingsTable());
  // A null key list copies every key, in the source's order.
  all->CopyFrom(source, nullptr, nullptr);
  EXPECT_EQ(KeysOf(all), KeysOf(source));
}

}  // namespace
}  // namespace mosaro
