#include "core/message_table.h"

#include <algorithm>
#include <array>
#include <utility>

namespace mosaro {
namespace {

using Entry = std::pair<unsigned, std::string_view>;

// Sorted by id.
constexpr std::array kMessages = {
    Entry{101, "Rendering frames..."},
    Entry{102, "Rendering frames into movie."},
    Entry{125, "Render Mask"},
    Entry{126, "Rendering mask..."},
    Entry{3700, "System reports a file error."},
    Entry{3701, "File could not be found."},
    Entry{3702, "Directory path is not valid."},
    Entry{3703, "System has exceeded maximum number of open files."},
    Entry{3704, "The operating system has denied access to file."},
    Entry{3705, "System has encountered an invalid file."},
    Entry{3706, "Attempt was made to remove the current directory."},
    Entry{3707, "Directory is full.  No further entries can be made in directory."},
    Entry{3708, "Failed to set file pointer."},
    Entry{3709, "File operation failed due to hardware error."},
    Entry{3710, "Sharing violation.  Another application has locked out the file."},
    Entry{3711, "Lock Violation.  Attempted to lock a region which was already locked."},
    Entry{3712, "Current drive is full."},
    Entry{3713, "Reached end of file unexpectedly."},
    Entry{3714, "System reports an archive error."},
    Entry{3715, "Tried to write into a read-only archive."},
    Entry{3716, "Encountered an unexpected end of file while reading an archive."},
    Entry{3717, "Tried to read from a write-only archive."},
    Entry{3718, "Invalid file format for an archive."},
    Entry{3719, "Trying to read an archive of the wrong type."},
    Entry{3720, "Reading from an archive which is the incorrect version"},
    Entry{3721, "Request for feature that is unsupported."},
    Entry{3722, "Insufficient memory available to complete operation."},
    Entry{3723, "Insufficient Windows resources to complete operation."},
    Entry{3724, "Operation Not Completed"},
    Entry{3725, "Object Corruption: Interface Not Available"},
    Entry{3726, "Operation not Implemented"},
    Entry{3728, "The system is out of memory or other resources."},
    Entry{3729, "Animation Error: %s"},
    Entry{3730, "Animation Error: 0x%04x."},
    Entry{3731, "OLE Exception: Facility: %d, Error: 0x%04x."},
    Entry{60000, "The document referenced by the running macro is not open.\nEnding macro execution."},
    Entry{60013, "There is no redoable action.\nCanceling attempt to redo."},
    Entry{60021, "There is not enough memory to complete that operation.\nDiscard all Undo information and retry?"},
    Entry{60022, "Cannot complete Float operation.\nCanceling Float attempt."},
    Entry{60024,
          "Cannot run macro to completion.\nMacro was recorded while in time mode and cannot be rerun in frame "
          "mode.\nCanceling running macro."},
    Entry{60043, "The selected command halts macro recording.\nMacro recording complete."},
    Entry{60056, "An internal error occurred.\nCanceling current action."},
    Entry{61354, "Creating selection(s)"},
    Entry{61355, " "},
    Entry{61356, "Building alpha"},
    Entry{61357, "Updating frames in movie..."},
    Entry{61362, "Applying Ink..."},
    Entry{61363, "Applying ink to multiple frames of segment..."},
    Entry{61364, "Applying ink to multiple selection frames..."},
};

static_assert(std::is_sorted(kMessages.begin(), kMessages.end(),
                             [](const Entry& a, const Entry& b) { return a.first < b.first; }));

}  // namespace

std::string_view LoadMessageText(unsigned id) {
  auto it = std::lower_bound(kMessages.begin(), kMessages.end(), id,
                             [](const Entry& e, unsigned key) { return e.first < key; });
  return it != kMessages.end() && it->first == id ? it->second : std::string_view{};
}

}  // namespace mosaro
