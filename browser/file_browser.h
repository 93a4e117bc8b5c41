#pragma once
// CFileBrowser: the files of one folder that match the browser's patterns,
// as a grid of 80 x 60 thumbnails with their names (or as names only) right
// of a form with the file-name box, the folder history, the directory list
// and the volume box. CWispFileBrowser adds opening by double-click and by
// dragging a file onto the main window.
//
// Thumbnails come from the application's thumbnail cache; a file's stamp
// hashes its canonical path, size and modification time, so an edited file
// gets a new thumbnail. A file that cannot be read shows a cross and an
// empty status text; GIF and JPG files always show a cross.

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "browser/array_view.h"
#include "browser/browser_controls.h"
#include "browser/browser_host.h"
#include "browser/file_entries.h"
#include "core/com_ptr.h"
#include "core/interfaces/thumbnail_cache.h"
#include "views/file_browser_link.h"

namespace mosaro::browser {

class CFileBrowserFrame;

// The status text of a movie file: "320 x 200, 10 frames, 45 Kb"; empty when
// the file holds no readable video.
std::string FileStatusText(const std::string& path);
// Kilobytes as the browser shows them: (bytes + 500) / 1000, at least 1.
long long KilobytesOf(std::uintmax_t bytes);
// A thumbnail stamp: a hash of the canonical path, the size and the time.
std::uint32_t FileStamp(const std::string& path);
// Draws the file's first frame, opaque, scaled into (0, 0, width, height) of
// the target; 0 when the file holds no readable video, else 1.
std::int32_t RenderFileThumbnail(const std::string& path, DrawTarget& target, int width, int height);
// The largest label font height (from 16 down) at which the text fits the box.
int FitFontHeight(const std::string& family, const std::string& text, QSize box);

class CFileBrowser : public CArrayView, public views::FileBrowserLink {
 public:
  static constexpr int kThumbWidth = 80;
  static constexpr int kThumbHeight = 60;
  static constexpr int kSpacing = 6;
  static constexpr int kCellWidth = 2 * kSpacing + kThumbWidth;
  static constexpr ui::ColorRef kGridColor = 0xC0FFFF;  // red 255, green 255, blue 192 as 0xBBGGRR

  CFileBrowser(ui::Document* document, QWidget* parent, BrowserHost host);
  ~CFileBrowser() override;

  // FileBrowserLink.
  void SetFilePatterns(const std::string& patterns) override;
  void AddPatternChoice(const std::string& pattern) override;
  void SetSortOrder(int order) override;
  int Columns() const override { return Geometry().columns; }
  QWidget* Frame() override;

  void AddDirectoryChoice(const std::filesystem::path& path);
  void Rescan();
  void SetThumbnailMode(bool on);
  bool ThumbnailMode() const { return thumbnails_; }
  // False (nothing changed) when the folder cannot be listed.
  bool GoToDirectory(const std::filesystem::path& path);
  int FindEntryByName(const std::string& name) const;
  const CFileNameEntry* GetSelectedEntry() const { return files_.At(Selection()); }
  const FileList& Files() const { return files_; }
  const std::filesystem::path& Folder() const { return folder_; }
  std::string PatternText() const;
  int SortOrder() const { return files_.GetSortOrder(); }
  const std::string& StatusText() const { return status_; }
  int TextHeight() const { return text_height_; }
  const QFont& LabelFont() const { return font_; }

  virtual int GetPopupSubmenu() const { return 1; }
  virtual int GetDefaultColumns() const { return 2; }

  void SetSelection(int index) override;
  // Opens the selected file and remembers its name in the file-name box.
  bool OpenSelected();
  // Deletes the selected file after asking; open files are refused.
  void DeleteSelected();
  // Selects the next entry after the selection whose name starts with the
  // character (case folded), wrapping around.
  bool SelectByLetter(char letter);

  CFileNameComboBox* NameBox() const { return name_box_; }
  QComboBox* HistoryBox() const { return history_; }
  CDirectoryListBox* DirectoryList() const { return directories_; }
  CDriveComboBox* DriveBox() const { return drives_; }
  const BrowserHost& Host() const { return host_; }
  // Shows a message of the string table with %s / %ls replaced by the text.
  static void ShowMessage(int id, const std::string& text);

  void OnInitialUpdate() override;
  bool Initialised() const { return initialised_; }
  void SetFrame(CFileBrowserFrame* frame) { frame_ = frame; }

 protected:
  void BeginDraw(ui::DeviceContext& dc) override;
  void EndDraw(ui::DeviceContext& dc) override;
  void DrawCell(ui::DeviceContext& dc, const QRect& rect, int index) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  int press_index_ = -1;
  QPoint press_point_;

 private:
  void BuildForm();
  void LayOutForm();
  void DrawThumbnail(ui::DeviceContext& dc, const QRect& box, const CFileNameEntry& entry);
  std::int32_t RenderThumbnail(DrawTarget& target);
  void ShowStatus();
  void ChangeFolderFromHistory();

  BrowserHost host_;
  FileList files_;
  std::vector<std::string> patterns_;
  std::filesystem::path folder_;
  bool thumbnails_ = true;
  bool initialised_ = false;
  bool escape_down_ = false;
  bool escape_pressed_ = false;
  int vertical_spacing_ = kSpacing;
  int text_height_ = 16;
  int thumb_cell_height_ = 0;
  int name_cell_height_ = 0;
  QFont font_;
  std::string status_;
  std::string rendering_path_;
  ComPtr<IThumbnailClient> thumbs_;
  QWidget* form_ = nullptr;
  CFileNameComboBox* name_box_ = nullptr;
  QComboBox* history_ = nullptr;
  CDirectoryListBox* directories_ = nullptr;
  QLabel* drives_label_ = nullptr;
  CDriveComboBox* drives_ = nullptr;
  CFileBrowserFrame* frame_ = nullptr;
};

class CWispFileBrowser : public CFileBrowser {
 public:
  using CFileBrowser::CFileBrowser;
  int GetDefaultColumns() const override;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool dragging_ = false;
};

}  // namespace mosaro::browser
