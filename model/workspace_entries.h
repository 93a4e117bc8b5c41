#pragma once
// The workspace entries of the profile's "Window" section: which movie files
// are open, with their time, segment, scope and time mode, and each movie
// window's placement and view state, in stacking order from the active
// window down (app/workspace.h writes them at close and reopens them).
//
// Entries: View<i> = "doc,view,flags,showCmd,minX,minY,maxX,maxY,left,top,
// right,bottom,time,zoom,scrollX,scrollY,barStart,thumbStep,grid,snap,gridX,
// gridY,gridW,gridH,onion,<eight onion settings>,mask,alpha", "-2" for the
// file browser, "-1" after the last; Document<n> = "path,time,start,end,
// scope,timeMode", the path being all before the last five fields (so paths
// with commas and spaces survive). Numbers are in the C locale. A movie that
// has no file writes no entry and its windows are left out. At most 99
// windows are written; keys of an earlier, longer list are deleted.
//
// Reading is outside input: a document index other than -1, -2 or 0..98, a
// zoom outside -3..5, a show command other than 1..3, a field that is missing
// or no number, or a missing Document entry fails the whole read, and the
// restore then opens nothing. Times read back are held to the movie's frames
// when the movie opens.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/int_rect.h"

namespace mosaro {

class Profile;

struct OnionSkinRecord {
  std::int16_t specific = 0;
  std::int16_t before_enabled = 1;
  std::int16_t after_enabled = 1;
  std::int32_t before_frame = 0;
  std::int32_t after_frame = 0;
  std::int16_t lock_previous = 0;
  std::int16_t lock_next = 0;
  std::int32_t before_frames = 2;
  friend bool operator==(const OnionSkinRecord&, const OnionSkinRecord&) = default;
};

inline constexpr int kWorkspaceEnd = -1;
inline constexpr int kWorkspaceBrowser = -2;
inline constexpr std::uint32_t kRestoreToMaximized = 2;

struct WorkspaceViewRecord {
  int document = 0;  // or kWorkspaceBrowser
  int view = 0;
  std::uint32_t flags = 0;
  std::uint32_t show_command = 1;
  IntPoint min_position{-1, -1};
  IntPoint max_position{-1, -1};
  IntRect normal;  // right and bottom outside
  double time = 0.0;
  std::int16_t zoom = 0;
  IntPoint scroll;
  double time_bar_start = 0.0;
  std::int16_t thumbnail_step = 1;
  bool grid_shown = false;
  bool snap = false;
  std::int16_t grid_x = 0, grid_y = 0, grid_width = 8, grid_height = 8;
  bool onion_shown = false;
  OnionSkinRecord onion;
  bool mask_shown = false;
  bool alpha_shown = false;
  friend bool operator==(const WorkspaceViewRecord&, const WorkspaceViewRecord&) = default;
};

struct WorkspaceDocumentRecord {
  std::string path;
  double time = 0.0;
  double segment_start = 0.0;
  double segment_end = 0.0;
  std::int16_t scope = 0;
  std::int16_t time_mode = 0;
  friend bool operator==(const WorkspaceDocumentRecord&, const WorkspaceDocumentRecord&) = default;
};

// A path an entry can hold: one line, no NUL (a file name with a line break
// is left out of the workspace like an untitled movie).
bool IsWritablePath(std::string_view path);

// The entries' texts and their reading; false for a bad text.
std::string FormatViewEntry(const WorkspaceViewRecord& record);
bool ParseViewEntry(const std::string& text, WorkspaceViewRecord& record);
std::string FormatDocumentEntry(const WorkspaceDocumentRecord& record);
bool ParseDocumentEntry(const std::string& text, WorkspaceDocumentRecord& record);

// Writes the records (at most 99 views, the end entry after them) and
// deletes the keys an earlier, longer list left.
void WriteWorkspace(Profile& profile, const std::vector<WorkspaceViewRecord>& views,
                    const std::vector<WorkspaceDocumentRecord>& documents);
// Reads the records; false (records cleared) for a damaged list.
bool ReadWorkspace(const Profile& profile, std::vector<WorkspaceViewRecord>& views,
                   std::vector<WorkspaceDocumentRecord>& documents);

}  // namespace mosaro
