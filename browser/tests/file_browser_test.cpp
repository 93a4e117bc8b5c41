/*
 * Drives the file browser as a user would, over a temporary folder of small fixture files. The
 * fixture supplies the host callbacks, a private thumbnail cache and scripted answers to message
 * boxes, and records the paths that the browser asks to open. A test writes its files first and
 * then calls Make, which reads the folder; files added later show up after Rescan. Results are
 * read from the file list, the status text, the backing picture's pixels, the recorded messages
 * and the disk itself.
 */
#include "browser/file_browser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <fstream>

#include "browser/tests/media_fixtures.h"
#include "core/interfaces/thumbnail_cache.h"
#include "platform/thumbs/thumbnail_cache.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_files.h"

namespace mosaro::browser {
namespace {

namespace fs = std::filesystem;

// A browser over a folder of fixtures, with a thumbnail cache of its own and
// a record of what it asked the application to open.
class BrowserTest : public ::testing::Test {
 protected:
  // The callbacks capture this and read the members when they are called, so a test can change
  // open_paths_ after the browser has been made.
  void SetUp() override {
    cache_.Reset(CreateThumbnailCache(cache_dir_.Path()));
    host_.open_file = [this](const std::string& path) {
      opened_.push_back(path);
      return true;
    };
    host_.open_paths = [this] { return open_paths_; };
    host_.thumbnails = [this] { return cache_.get(); };
  }

  std::unique_ptr<CFileBrowser> Make(const std::string& patterns = "*.avi;*.flc;*.bmp;*.gif;*.jpg") {
    auto browser = std::make_unique<CFileBrowser>(nullptr, nullptr, host_);
    browser->OnInitialUpdate();
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns one.
    EXPECT_TRUE(browser->GoToDirectory(dir_.Path()));
    browser->SetFilePatterns(patterns);
    browser->resize(browser->Geometry().left_offset + 3 * CFileBrowser::kCellWidth + 16, 400);
    browser->show();
    // Lets posted work, such as layout after the resize, finish before the test takes coordinates.
    QCoreApplication::processEvents();
    return browser;
  }

  // The text matters for letter keys: the browser is searched by the typed text, and tests pass
  // Key_A with other letters. Just the press is sent, so a key stays down until a test sends its
  // release.
  void Key(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
  }

  // The colour in the middle of an item's thumbnail box, after a paint.
  QRgb ThumbCentre(CFileBrowser& browser, int index) {
    // repaint draws at once, so the backing picture is current when the pixel is read. The box
    // begins 6 pixels inside the cell, and (40, 30) is half of its 80 by 60. The mask drops the
    // alpha byte, so that colours compare as plain RGB.
    browser.repaint();
    const QRect cell = browser.Geometry().ItemRect(index);
    const QPoint centre(cell.left() + 6 + 40, cell.top() + 6 + 30);
    return browser.Backing().pixel(centre) & 0xFFFFFF;
  }

  // Members are destroyed in reverse order, which matters twice: the cache is released before its
  // folder is removed, and scoped_ lets go of ui_ before ui_ goes away.
  test::TempDir dir_;
  test::TempDir cache_dir_;
  ComPtr<IThumbnailCache> cache_;
  BrowserHost host_;
  std::vector<std::string> opened_;
  std::vector<std::string> open_paths_;
  test::ScriptedUi ui_;
  ScopedUi scoped_{&ui_};
};

TEST(FileBrowserText, KilobytesAndTheLabelFont) {
  const struct {
    std::uintmax_t bytes;
    long long kb;
  } cases[] = {{0, 1}, {499, 1}, {1499, 1}, {1500, 2}, {45000, 45}, {45499, 45}, {45500, 46}};
  // A kilobyte is 1000 bytes here, rounded to the nearest with halves going up, and never less
  // than 1: 1499 gives 1, 1500 gives 2, and an empty file still gives 1.
  for (const auto& c : cases) EXPECT_EQ(KilobytesOf(c.bytes), c.kb) << c.bytes;
  const int height = FitFontHeight("Arial", "MMMMMMMM.MMM", QSize(92, 16));
  QFont font("Arial");
  font.setPixelSize(height);
  // Measured again with a font of the returned height, so the check rests on the real text size
  // and not on the function's own arithmetic.
  const QSize size = QFontMetrics(font).size(Qt::TextSingleLine, "MMMMMMMM.MMM");
  EXPECT_LE(height, 16);
  EXPECT_LE(size.width(), 92);
  EXPECT_LE(size.height(), 16);
}

TEST_F(BrowserTest, AnEmptyFolderShowsOneEmptyRow) {
  auto browser = Make();
  EXPECT_EQ(browser->Files().Size(), 0);
  EXPECT_EQ(browser->Geometry().Rows(), 1);
  EXPECT_EQ(browser->Geometry().HitTest({browser->Geometry().left_offset + 5, 5}, nullptr, nullptr), -1);
}

TEST_F(BrowserTest, ListsTheMatchingFilesAndShowsTheirStatus) {
  test::WriteAviFixture(dir_.Path() / "clip.avi", 320, 200, 10);
  test::WriteBmpFixture(dir_.Path() / "still.BMP", 64, 48);
  std::ofstream(dir_.Path() / "notes.txt") << "x";
  std::ofstream(dir_.Path() / ".hidden.avi") << "x";
  auto browser = Make();
  // Two of the four files remain: still.BMP matches *.bmp despite its case, notes.txt matches no
  // pattern, and the name with a leading dot is left out.
  ASSERT_EQ(browser->Files().Size(), 2);
  EXPECT_EQ(browser->Files().At(0)->name, "clip.avi");
  browser->SetSelection(0);
  const long long kb = KilobytesOf(fs::file_size(dir_.Path() / "clip.avi"));
  EXPECT_EQ(browser->StatusText(), "320 x 200, 10 frames, " + std::to_string(kb) + " Kb");
  EXPECT_EQ(browser->NameBox()->GetEditText(), "clip.avi");
  browser->SetSelection(1);
  // 64 x 3 x 48 = 9216 bytes of pixels, and the headers are too small to lift the rounded size
  // above 9.
  EXPECT_EQ(browser->StatusText(), "64 x 48, 1 frames, 9 Kb");
  std::ofstream(dir_.Path() / "broken.avi") << "RIFF....AVI junk";
  browser->Rescan();
  // Looked up by name because the new file sorts ahead of clip.avi and shifts the indices.
  browser->SetSelection(browser->FindEntryByName("BROKEN.avi"));
  EXPECT_EQ(browser->StatusText(), "");
}

TEST_F(BrowserTest, ThumbnailsShowTheFirstFrameAndCrossesWhereThereIsNone) {
  test::WriteAviFixture(dir_.Path() / "a.avi", 160, 120, 3);
  test::WriteFlcFixture(dir_.Path() / "b.flc", 64, 48, 3);
  test::WriteBmpFixture(dir_.Path() / "c.bmp", 32, 32);
  test::WriteBmpFixture(dir_.Path() / "d.GIF", 32, 32);  // even a readable one
  test::WriteBmpFixture(dir_.Path() / "e.jpg", 32, 32);
  std::ofstream(dir_.Path() / "f.avi") << "damaged";
  auto browser = Make();
  ASSERT_EQ(browser->Files().Size(), 6);
  const QRgb black = 0x000000;
  EXPECT_EQ(ThumbCentre(*browser, 0), 0x282828u);  // 40 in every channel
  // An FLC pixel is a palette index, not a colour, so the test asks just for something other than
  // the black of a cross.
  EXPECT_NE(ThumbCentre(*browser, 1), black);
  EXPECT_EQ(ThumbCentre(*browser, 2), 0x808080u);
  for (int crossed : {3, 4, 5}) EXPECT_EQ(ThumbCentre(*browser, crossed), black) << crossed;
  // While Escape is held every thumbnail is a cross.
  Key(browser.get(), Qt::Key_Escape);
  browser->Invalidate();
  EXPECT_EQ(ThumbCentre(*browser, 0), black);
  // Key sends no release, so Escape has counted as held until this event. Invalidate must follow
  // each change, since the test wants the thumbnail drawn anew under the new key state.
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(browser.get(), &release);
  browser->Invalidate();
  EXPECT_EQ(ThumbCentre(*browser, 0), 0x282828u);
}

TEST_F(BrowserTest, ALetterWalksThroughTheNamesStartingWithItAndWraps) {
  for (const char* name : {"apple.bmp", "Bear.bmp", "bird.bmp", "cat.bmp"}) test::WriteBmpFixture(dir_.Path() / name, 4, 4);
  auto browser = Make();
  const struct {
    const char* key;
    // The sorted names are apple 0, Bear 1, bird 2, cat 3. The third "b" finds nothing after bird
    // and wraps to Bear; "z" matches nothing and leaves cat selected; "A" finds apple without
    // regard to case.
    int selected;
  } steps[] = {{"b", 1}, {"b", 2}, {"b", 1}, {"c", 3}, {"z", 3}, {"A", 0}};
  for (const auto& s : steps) {
    Key(browser.get(), Qt::Key_A, s.key);
    EXPECT_EQ(browser->Selection(), s.selected) << s.key;
  }
  // Return opens the selected item, which the last step left on apple.bmp, and the host receives
  // its full path.
  Key(browser.get(), Qt::Key_Return);
  EXPECT_EQ(opened_, std::vector<std::string>{(dir_.Path() / "apple.bmp").string()});
}

TEST_F(BrowserTest, SortOrdersReorderTheGrid) {
  test::WriteBmpFixture(dir_.Path() / "a.bmp", 4, 4);
  test::WriteAviFixture(dir_.Path() / "b.AVI", 4, 4, 1);
  auto browser = Make();
  EXPECT_EQ(browser->Files().At(0)->name, "a.bmp");
  // By media type AVI comes before BMP, which reverses the alphabetical order of these two names.
  browser->SetSortOrder(kSortMediaType);
  EXPECT_EQ(browser->Files().At(0)->name, "b.AVI");
  browser->Rescan();  // the order stays after a rescan
  EXPECT_EQ(browser->Files().At(0)->name, "b.AVI");
}

TEST_F(BrowserTest, DeleteAsksAndRefusesOpenFiles) {
  test::WriteBmpFixture(dir_.Path() / "keep.bmp", 4, 4);
  test::WriteBmpFixture(dir_.Path() / "open.bmp", 4, 4);
  test::WriteBmpFixture(dir_.Path() / "zap.bmp", 4, 4);
  auto browser = Make();
  // The open document is named through another spelling of the same path.
  open_paths_ = {(dir_.Path() / "." / "open.bmp").string()};
  browser->SetSelection(1);
  Key(browser.get(), Qt::Key_Delete);
  // One message and no question: the open-file check comes before the user is asked to confirm.
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text, "Cannot delete an open file.");
  EXPECT_TRUE(fs::exists(dir_.Path() / "open.bmp"));

  browser->SetSelection(2);
  // The answer has to be queued before the key, because the message box is answered while the key
  // event is being handled.
  ui_.Answer(kIdNo);
  Key(browser.get(), Qt::Key_Delete);
  EXPECT_EQ(ui_.shown.back().text, "Delete zap.bmp?");
  EXPECT_TRUE(fs::exists(dir_.Path() / "zap.bmp"));

  ui_.Answer(kIdYes);
  Key(browser.get(), Qt::Key_Delete);
  EXPECT_FALSE(fs::exists(dir_.Path() / "zap.bmp"));
  EXPECT_EQ(browser->Files().Size(), 2);
  // The indices shift when a file goes, so the selection is cleared and does not slide to a
  // neighbour.
  EXPECT_EQ(browser->Selection(), -1);

  // A file that cannot be removed: its folder is read-only.
  fs::create_directory(dir_.Path() / "locked");
  test::WriteBmpFixture(dir_.Path() / "locked" / "fixed.bmp", 4, 4);
  ASSERT_TRUE(browser->GoToDirectory(dir_.Path() / "locked"));
  // Removing a file needs write permission on its folder, not on the file. Execute permission
  // stays so that the file can still be looked up. The folder is entered before it is locked.
  fs::permissions(dir_.Path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  browser->SetSelection(0);
  ui_.Answer(kIdYes);
  Key(browser.get(), Qt::Key_Delete);
  // Restored before the checks, so that the temporary folder can be removed however they turn out.
  fs::permissions(dir_.Path() / "locked", fs::perms::owner_all);
  // Root is not held back by the permission bits, so the deletion would succeed and the failure
  // message could not be expected.
  if (::geteuid() != 0) {
    EXPECT_EQ(ui_.shown.back().text, "Cannot delete " + (dir_.Path() / "locked" / "fixed.bmp").string() + ".");
    EXPECT_TRUE(fs::exists(dir_.Path() / "locked" / "fixed.bmp"));
  }
}

TEST_F(BrowserTest, TypedTextGoesToFoldersListsPatternsAndOpensFiles) {
  fs::create_directory(dir_.Path() / "Sub Folder");
  test::WriteBmpFixture(dir_.Path() / "up.bmp", 4, 4);
  test::WriteAviFixture(dir_.Path() / "up.avi", 4, 4, 1);
  test::WriteBmpFixture(dir_.Path() / "Sub Folder" / "In Here.bmp", 4, 4);
  auto browser = Make();
  CFileNameComboBox* box = browser->NameBox();
  // Enters text the way a user does: fill the box, then press Enter. What happens depends on
  // whether the text names a folder, a file or a pattern.
  const auto type = [&](const std::string& text) {
    box->SetEditText(text);
    box->OnEnter();
  };
  type("Sub Folder");  // case and the inner blank are kept
  EXPECT_EQ(browser->Folder(), dir_.Path() / "Sub Folder");
  type("In Here.bmp");
  EXPECT_EQ(opened_, std::vector<std::string>{(dir_.Path() / "Sub Folder" / "In Here.bmp").string()});
  // The path part is taken relative to the current folder, Sub Folder, and the last part becomes
  // the new pattern, which leaves up.avi out.
  type("../*.bmp");
  EXPECT_EQ(browser->Folder(), dir_.Path());
  ASSERT_EQ(browser->Files().Size(), 1);
  EXPECT_EQ(browser->Files().At(0)->name, "up.bmp");
  EXPECT_EQ(browser->PatternText(), "*.bmp");
  EXPECT_TRUE(ui_.shown.empty());
  type("missing.bmp");
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text, "missing.bmp\nThis filename is not valid.");
  type("nowhere/missing.bmp");
  EXPECT_EQ(ui_.shown.back().text, "nowhere/missing.bmp\nPath does not exist.\n\nPlease verify that the correct path is given.");
  type("nowhere/*.bmp");
  // A third message, so a pattern behind a missing folder is reported as well, and the browser
  // stays in its folder.
  EXPECT_EQ(ui_.shown.size(), 3u);
  EXPECT_EQ(browser->Folder(), dir_.Path());
  EXPECT_EQ(browser->PatternText(), "*.bmp");
}

TEST_F(BrowserTest, TheDirectoryListShowsAncestorsAndSubFolders) {
  fs::create_directories(dir_.Path() / "b" / "inner");
  fs::create_directory(dir_.Path() / "A");
  fs::create_directory(dir_.Path() / ".secret");
  auto browser = Make();
  CDirectoryListBox* list = browser->DirectoryList();
  int depth = 0;
  // Counts the steps up to the root, which is its own parent. For a folder /x/y the depth is 2:
  // rows 0 and 1 are the ancestors, row 2 is the folder itself and rows 3 and 4 are A and b. The
  // hidden folder and the nested "inner" get no row.
  for (fs::path p = dir_.Path(); p != p.parent_path(); p = p.parent_path()) ++depth;
  ASSERT_EQ(list->count(), depth + 1 + 2);
  const auto item = [&](int row, int role) { return list->item(row)->data(role).toInt(); };
  EXPECT_EQ(list->item(0)->text(), "/");
  EXPECT_EQ(item(0, CDirectoryListBox::kKindRole), kAncestor);
  EXPECT_EQ(item(depth, CDirectoryListBox::kKindRole), kCurrentDirectory);
  EXPECT_EQ(item(depth, CDirectoryListBox::kDepthRole), depth);
  EXPECT_EQ(list->currentRow(), depth);
  EXPECT_EQ(list->item(depth + 1)->text(), "A");
  EXPECT_EQ(list->item(depth + 2)->text(), "b");
  EXPECT_EQ(item(depth + 2, CDirectoryListBox::kKindRole), kSubDirectory);
  EXPECT_EQ(item(depth + 2, CDirectoryListBox::kDepthRole), depth + 1);
  // Emitting the signal stands in for a mouse double click. The list is refilled on each move, so
  // the next call fetches its item afresh.
  emit list->itemDoubleClicked(list->item(depth + 2));
  EXPECT_EQ(browser->Folder(), dir_.Path() / "b");
  emit list->itemDoubleClicked(list->item(0));
  EXPECT_EQ(browser->Folder(), fs::path("/"));
  EXPECT_EQ(browser->HistoryBox()->currentText(), "/");
}

TEST(DriveKinds, ComeFromTheFileSystemType) {
  const struct {
    const char* type;
    DriveKind kind;
  } cases[] = {{"ext4", kFixed}, {"vfat", kRemovable}, {"nfs4", kNetwork}, {"cifs", kNetwork},
               {"iso9660", kCdRom}, {"tmpfs", kRamDisk}, {"", kFixed}};
  // An empty type counts as a fixed drive.
  for (const auto& c : cases) EXPECT_EQ(DriveKindOfFileSystem(c.type), c.kind) << c.type;
}

}  // namespace
}  // namespace mosaro::browser
