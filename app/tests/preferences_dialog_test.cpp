/*
 * Drives the preferences dialog through its own controls. The fixture opens it on fixed starting
 * choices; the tests set or read controls by numeric id, call UpdateData(true) to take the texts
 * over into Choices(), and count the message boxes that the scripted UI recorded. The accepted
 * memory and disk numbers depend on the machine's undo limits, so these are pinned before the
 * dialog is built.
 */
#include "app/preferences_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QScrollBar>

#include "platform/movie/undo_limits.h"
#include "tests/support/scripted_ui.h"

namespace mosaro::test {
namespace {

// A machine of 1 GB of memory with 2 GB free on the spill disk: the limits
// go up to 262,144 KB and 2,048 MB.
struct SmallMachine {
  // The range outlives this object, so the destructor replaces it with an empty one; otherwise
  // later tests in the same process would run under these small limits.
  SmallMachine() { movie::SetMachineUndoLimitRange({256ull << 20, 2ull << 30}); }
  ~SmallMachine() { movie::SetMachineUndoLimitRange({}); }
};

class PreferencesDialogTest : public ::testing::Test {
 protected:
  PreferencesDialogTest() { dialog_.show(); }
  static PreferenceChoices Start() {
    PreferenceChoices start;
    start.values.handle_size = 1;
    start.values.drag_threshold = 6;
    start.memory_kb = 4096;
    start.disk_mb = 10;
    return start;
  }
  std::string Text(int id) { return Edit(id)->text().toStdString(); }
  // Null when the id belongs to another kind of control; callers dereference the result unchecked,
  // so pass only ids of edit fields.
  QLineEdit* Edit(int id) { return qobject_cast<QLineEdit*>(dialog_.Control(id)); }
  QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(dialog_.Control(id)); }

  // Keep this order: members are built top to bottom, so the scripted UI and the limits are in
  // place before the dialog exists, and they outlast it.
  ScriptedUi ui_;
  ScopedUi scoped_{&ui_};
  SmallMachine machine_;
  CPreferencesDialog dialog_{Start(), 3 * 1024 * 1024, 2 * 1048576, nullptr};
};

TEST_F(PreferencesDialogTest, ShowsTheOwnersValues) {
  EXPECT_EQ(Text(1518), "6");
  EXPECT_EQ(Text(1524), "4096");
  EXPECT_EQ(Text(1525), "10");
  EXPECT_TRUE(Button(1528)->isChecked());
  EXPECT_TRUE(Button(1522)->isChecked());
  EXPECT_FALSE(Button(1523)->isEnabled());
  EXPECT_TRUE(Button(1516)->isChecked());
  EXPECT_EQ(qobject_cast<QScrollBar*>(dialog_.Control(1519))->value(), 6);
}

TEST_F(PreferencesDialogTest, TheSliderAndTheEditFollowEachOther) {
  qobject_cast<QScrollBar*>(dialog_.Control(1519))->setValue(12);
  EXPECT_EQ(Text(1518), "12");
  ASSERT_TRUE(dialog_.UpdateData(true));
  EXPECT_EQ(dialog_.Choices().values.drag_threshold, 12);
}

TEST_F(PreferencesDialogTest, NumbersOutsideTheirRangesAreRefused) {
  struct Case {
    int id;
    const char* text;
    bool accepted;
  };
  const Case cases[] = {{1524, "511", false},    {1524, "512", true},   {1524, "262144", true},
                        {1524, "262145", false}, {1525, "3", false},    {1525, "2048", true},
                        {1525, "2049", false},   {1518, "17", false},   {1520, "3", true},
                        {1520, "4", false}};
  for (const Case& c : cases) {
    ui_.shown.clear();
    // All four fields go back to valid texts first; a refused text left from the previous case
    // would make the next one fail too.
    Edit(1524)->setText("4096");
    Edit(1525)->setText("10");
    Edit(1518)->setText("6");
    Edit(1520)->setText("1");
    Edit(c.id)->setText(c.text);
    EXPECT_EQ(dialog_.UpdateData(true), c.accepted) << c.id << " " << c.text;
    EXPECT_EQ(ui_.shown.size(), c.accepted ? 0u : 1u);
  }
  // The refused 4 left the last accepted level.
  EXPECT_EQ(dialog_.Choices().values.antialias_level, 3);
}

TEST(PreferencesDialogLinesTest, MemoryAndDiskUse) {
  EXPECT_EQ(CPreferencesDialog::MemoryLine(3 * 1024 * 1024, std::nullopt), "KB");
  EXPECT_EQ(CPreferencesDialog::MemoryLine(3 * 1024 * 1024, MemoryFigures{0, 0, 0, 256, 4096}),
            "3072 KB used, 1024 KB free");
  // Free space rounds to the nearest megabyte: 7 MB and 524,288 bytes is exactly half way and
  // gives 8, one byte less gives 7.
  EXPECT_EQ(CPreferencesDialog::DiskLine(2 * 1048576 + 5, 1048576 * 7 + 524288), "2 MB used, 8 MB free");
  EXPECT_EQ(CPreferencesDialog::DiskLine(0, 1048576 * 7 + 524287), "0 MB used, 7 MB free");
}

}  // namespace
}  // namespace mosaro::test
