#pragma once
// The file browser form's controls with logic of their own: the directory
// list (the folder's path as an indented tree of its ancestors, then its
// sub-folders), the volume box (the mounted volumes with a picture of their
// kind and their label) and the file-name box (what the user types: a folder,
// a pattern or a file).

#include <QComboBox>
#include <QListWidget>
#include <filesystem>
#include <string>

#include "palettes/parsed_edit.h"

namespace mosaro::browser {

class CFileBrowser;

// Item kinds of the directory list.
enum DirectoryKind : int { kSubDirectory = 0, kAncestor = 1, kCurrentDirectory = 2 };
// Volume kinds of the volume box.
enum DriveKind : int { kRemovable = 2, kFixed = 3, kNetwork = 4, kCdRom = 5, kRamDisk = 6 };

// The kind of a volume from its file-system type.
DriveKind DriveKindOfFileSystem(const std::string& type);

class CDirectoryListBox : public QListWidget {
 public:
  static constexpr int kDepthRole = Qt::UserRole + 1;
  static constexpr int kKindRole = Qt::UserRole + 2;
  static constexpr int kPathRole = Qt::UserRole + 3;

  explicit CDirectoryListBox(QWidget* parent);
  // Lists the path's components and its visible sub-folders; false (and
  // nothing changed) when the folder cannot be read.
  bool Fill(const std::filesystem::path& path);
  const std::filesystem::path& Path() const { return path_; }
  // The folder an item stands for.
  std::filesystem::path ItemPath(int row) const;

 private:
  std::filesystem::path path_;
};

class CDriveComboBox : public QComboBox {
 public:
  static constexpr int kRootRole = Qt::UserRole + 1;
  static constexpr int kKindRole = Qt::UserRole + 2;

  explicit CDriveComboBox(QWidget* parent);
  // Lists the mounted volumes and selects the one holding `current`.
  void Fill(const std::filesystem::path& current);
  void SelectFor(const std::filesystem::path& current);
};

class CFileNameComboBox : public palettes::EnterComboBox {
 public:
  CFileNameComboBox(QWidget* parent, CFileBrowser& browser);
  // Applies the typed text: a folder goes there, a pattern (with a folder
  // before it) lists those files, a file opens.
  void OnEnter() override;
  // Applies text still pending after a folder change when it is a pattern;
  // anything else is replaced by the browser's patterns.
  void ReapplyTypedPattern();
  void MarkEdited() { edited_ = true; }

 private:
  CFileBrowser& browser_;
  bool edited_ = false;
};

}  // namespace mosaro::browser
