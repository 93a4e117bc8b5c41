/*
 * Fills and runs the controls of a file browser's form that need logic beyond Qt's own. The name
 * box acts on typed text by calling its browser, and a successful CFileBrowser::GoToDirectory
 * calls back here: the directory list refills, the volume box selects the matching volume and the
 * name box settles its pending text. The list and the volume box keep the real path or root in
 * item data roles, so what they display can be shorter or carry a label.
 */
#include "browser/browser_controls.h"

#include <QPainter>
#include <QStorageInfo>
#include <QStyledItemDelegate>
#include <algorithm>
#include <system_error>

#include "browser/file_browser.h"
#include "views/main_frame.h"

namespace mosaro::browser {

namespace fs = std::filesystem;

namespace {

// The pictures of the directory kinds and volume kinds, drawn here.
QPixmap FolderPicture(int kind) {
  QPixmap picture(16, 12);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  const QColor fill = kind == kCurrentDirectory ? QColor(255, 255, 160) : QColor(240, 200, 80);
  p.setPen(QColor(96, 64, 0));
  p.setBrush(fill);
  p.drawRect(0, 2, 14, 9);
  p.drawRect(0, 0, 6, 2);
  if (kind != kSubDirectory) p.drawLine(3, 6, 11, 6);
  return picture;
}

QPixmap DrivePicture(int kind) {
  QPixmap picture(16, 12);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setPen(Qt::black);
  switch (kind) {
    case kCdRom:
      p.setBrush(QColor(200, 200, 220));
      p.drawEllipse(2, 0, 11, 11);
      p.drawEllipse(6, 4, 3, 3);
      break;
    case kNetwork:
      p.setBrush(QColor(160, 200, 160));
      p.drawRect(1, 1, 13, 6);
      p.drawLine(7, 7, 7, 11);
      p.drawLine(2, 11, 12, 11);
      break;
    case kRamDisk:
      p.setBrush(QColor(120, 200, 120));
      p.drawRect(0, 3, 15, 6);
      for (int x = 2; x < 15; x += 3) p.drawLine(x, 9, x, 11);
      break;
    case kRemovable:
      p.setBrush(QColor(160, 160, 220));
      p.drawRect(1, 0, 13, 11);
      p.drawRect(4, 0, 7, 4);
      break;
    default:
      p.setBrush(QColor(192, 192, 192));
      p.drawRect(0, 3, 15, 7);
      p.fillRect(11, 6, 2, 2, Qt::green);
      break;
  }
  return picture;
}

// Indents each directory item by its depth.
class IndentDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem shifted = option;
    // Moves the left edge alone, by 4 pixels per level plus 4, so an item of depth 2 starts 12
    // pixels in.
    shifted.rect.adjust(index.data(CDirectoryListBox::kDepthRole).toInt() * 4 + 4, 0, 0, 0);
    QStyledItemDelegate::paint(painter, shifted, index);
  }
};

bool IsWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

DriveKind DriveKindOfFileSystem(const std::string& type) {
  static const struct {
    const char* type;
    DriveKind kind;
  } kinds[] = {{"vfat", kRemovable},   {"exfat", kRemovable}, {"msdos", kRemovable},     {"nfs", kNetwork},
               {"nfs4", kNetwork},     {"cifs", kNetwork},    {"smb3", kNetwork},        {"smbfs", kNetwork},
               {"fuse.sshfs", kNetwork}, {"9p", kNetwork},    {"iso9660", kCdRom},       {"udf", kCdRom},
               {"tmpfs", kRamDisk},    {"ramfs", kRamDisk}};
  // Names are compared exactly, case included; a type not in the table, such as ext4, counts as
  // kFixed.
  for (const auto& k : kinds) {
    if (type == k.type) return k.kind;
  }
  return kFixed;
}

CDirectoryListBox::CDirectoryListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new IndentDelegate(this));
  setIconSize(QSize(16, 12));
  setUniformItemSizes(true);
}

bool CDirectoryListBox::Fill(const fs::path& path) {
  std::error_code error;
  std::vector<std::string> subs;
  // Opening the folder comes before the list is touched, which is what keeps the old content when
  // this returns false.
  fs::directory_iterator it(path, error), end;
  if (error) return false;
  // An error while stepping ends the loop, and the names gathered so far are still listed.
  for (; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code e;
    // is_directory follows symbolic links, so a link to a folder is listed; an entry whose type
    // can't be read is skipped.
    if (name.empty() || name.front() == '.' || !it->is_directory(e) || e) continue;
    subs.push_back(name);
  }
  std::sort(subs.begin(), subs.end(), [](const auto& a, const auto& b) { return CompareNoCase(a, b) < 0; });
  setUpdatesEnabled(false);
  clear();
  path_ = path.lexically_normal();
  // A trailing slash leaves an empty filename, so "/home/media/" becomes "/home/media". The root
  // has no relative part and stays "/".
  if (path_.has_relative_path() && path_.filename().empty()) path_ = path_.parent_path();
  std::vector<fs::path> chain;
  // Walks up until a path is its own parent, as the root is. "/home/media" gives the chain "/",
  // "/home", "/home/media".
  for (fs::path p = path_;; p = p.parent_path()) {
    chain.insert(chain.begin(), p);
    if (p == p.parent_path()) break;
  }
  const auto add = [this](const QString& text, int depth, int kind, const fs::path& target) {
    auto* item = new QListWidgetItem(QIcon(FolderPicture(kind)), text, this);
    item->setData(kDepthRole, depth);
    item->setData(kKindRole, kind);
    item->setData(kPathRole, QString::fromStdString(target.string()));
  };
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const std::string text = i == 0 ? chain[i].string() : chain[i].filename().string();
    add(QString::fromStdString(text), static_cast<int>(i), i + 1 == chain.size() ? kCurrentDirectory : kAncestor,
        chain[i]);
  }
  // Sub-folders sit one level below the current folder: with a chain of 3 its depth is 2 and
  // theirs is 3.
  const int depth = static_cast<int>(chain.size());
  for (const std::string& name : subs) add(QString::fromStdString(name), depth, kSubDirectory, path_ / name);
  setUpdatesEnabled(true);
  // The chain fills the first rows, so the current folder's row equals its depth. Scrolling to the
  // row before it keeps the parent in view at the top.
  const int current = depth - 1;
  if (verticalScrollBar() && current > 0) scrollToItem(item(current - 1), QAbstractItemView::PositionAtTop);
  setCurrentRow(current);
  return true;
}

fs::path CDirectoryListBox::ItemPath(int row) const {
  const QListWidgetItem* it = item(row);
  return it ? fs::path(it->data(kPathRole).toString().toStdString()) : path_;
}

CDriveComboBox::CDriveComboBox(QWidget* parent) : QComboBox(parent) { setIconSize(QSize(16, 12)); }

void CDriveComboBox::Fill(const fs::path& current) {
  clear();
  QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
  std::sort(volumes.begin(), volumes.end(),
            [](const QStorageInfo& a, const QStorageInfo& b) { return a.rootPath() < b.rootPath(); });
  for (const QStorageInfo& volume : volumes) {
    if (!volume.isValid() || !volume.isReady()) continue;
    const DriveKind kind = DriveKindOfFileSystem(volume.fileSystemType().toStdString());
    QString label = volume.rootPath();
    const QString name = volume.name().isEmpty() ? QString() : volume.name();
    if (!name.isEmpty()) label += "  " + name;
    addItem(QIcon(DrivePicture(kind)), label);
    setItemData(count() - 1, volume.rootPath(), kRootRole);
    setItemData(count() - 1, static_cast<int>(kind), kKindRole);
  }
  SelectFor(current);
}

// QStorageInfo finds the volume that holds the path, and its root is looked up among the items. A
// volume not listed leaves the selection alone. setCurrentIndex does not emit activated, so no
// folder change starts from here.
void CDriveComboBox::SelectFor(const fs::path& current) {
  const QString root = QStorageInfo(QString::fromStdString(current.string())).rootPath();
  const int at = findData(root, kRootRole);
  if (at >= 0) setCurrentIndex(at);
}

CFileNameComboBox::CFileNameComboBox(QWidget* parent, CFileBrowser& browser)
    : palettes::EnterComboBox(parent), browser_(browser) {
  setEditable(true);
  // Enter must not add the raw text to the list; entries come from AddPatternChoice.
  setInsertPolicy(QComboBox::NoInsert);
}

void CFileNameComboBox::OnEnter() {
  // Cleared before the folder changes below, since GoToDirectory ends with ReapplyTypedPattern,
  // which would otherwise apply this same text again.
  edited_ = false;
  // Names keep their case and inner blanks; only the ends are trimmed.
  const std::string text = Trim(GetEditText());
  if (text.empty()) return;
  const fs::path typed(text);
  const fs::path full = typed.is_absolute() ? typed : browser_.Folder() / typed;
  std::error_code error;
  // The folder test comes before the wildcard test, so a folder whose name holds a * can still be
  // entered.
  if (fs::is_directory(full, error)) {
    if (!browser_.GoToDirectory(full)) CFileBrowser::ShowMessage(61300, text);
    SetEditText(browser_.PatternText());
    return;
  }
  if (IsWildcard(text)) {
    const auto slash = text.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? text : text.substr(slash + 1);
    if (!folder.empty()) {
      const fs::path dir = fs::path(folder).is_absolute() ? fs::path(folder) : browser_.Folder() / folder;
      if (!fs::is_directory(dir, error)) {
        CFileBrowser::ShowMessage(61300, text);
        return;
      }
      if (!browser_.GoToDirectory(dir)) {
        CFileBrowser::ShowMessage(61300, text);
        return;
      }
    }
    browser_.SetFilePatterns(pattern);
    browser_.AddPatternChoice(pattern);
    if (views::CMainFrame* main = views::CMainFrame::Get()) main->SelectFileTypeByPattern(pattern);
    return;
  }
  if (fs::is_regular_file(full, error)) {
    // The host's function is tested first, as calling an empty std::function throws. The text is
    // remembered once the file has opened.
    if (browser_.Host().open_file && browser_.Host().open_file(full.string())) browser_.AddPatternChoice(text);
    return;
  }
  const fs::path parent = full.parent_path();
  // 61301 is for a name not found in a folder that exists, 61300 for a parent that is no folder.
  CFileBrowser::ShowMessage(fs::is_directory(parent, error) ? 61301 : 61300, text);
}

void CFileNameComboBox::ReapplyTypedPattern() {
  if (!edited_) return;
  edited_ = false;
  const std::string text = Trim(GetEditText());
  if (IsWildcard(text)) {
    // The folder has changed already: the pattern part applies there.
    const auto slash = text.rfind('/');
    const std::string pattern = slash == std::string::npos ? text : text.substr(slash + 1);
    browser_.SetFilePatterns(pattern);
    browser_.AddPatternChoice(pattern);
    return;
  }
  SetEditText(browser_.PatternText());
}

}  // namespace mosaro::browser
