/*
 * Keeps a fixed table of numbered message texts, built at compile time, and finds a text by its
 * number with a binary search. Control passes from the compile-time order check, which guards the
 * table, to the one lookup function, which relies on that order and reads nothing else. Nothing is
 * written after compilation, so calls need no set-up, may come in any order and share only
 * constant data. The texts go out unformatted: filling in marks such as %s, 0x%04x or %1 is left
 * to the caller, whose arguments must suit the marks in the text.
 */
#include "core/message_table.h"

#include <algorithm>
#include <array>
#include <utility>

namespace mosaro {
namespace {

using Entry = std::pair<unsigned, std::string_view>;

// Sorted by id.
constexpr std::array kMessages = {
    Entry{100, "OLE 2.0 initialization failed.  Make sure the OLE libraries are the correct version."},
    Entry{101, "Rendering frames..."},
    Entry{102, "Rendering frames into movie."},
    Entry{117, "Time segment was near end of movie.   The program has shifted the time segment right, but the time segment is now shorter than it used to be."},
    Entry{120, "Cropped"},
    Entry{121, "Resized"},
    Entry{122, "Couldn't complete operation because of an Image Engine error."},
    Entry{123, "Pasting frames..."},
    Entry{124, "Pasting frames into movie."},
    Entry{125, "Render Mask"},
    Entry{126, "Rendering mask..."},
    Entry{128, "The specified file format or compression type is not supported."},
    Entry{129, "There is no active macro for this operation."},
    Entry{130, "A mask has not been defined for this movie."},
    Entry{131, "Save Mask..."},
    Entry{132, "Saving the mask for the movie..."},
    Entry{133, "Load a movie before loading a mask."},
    Entry{134, "Initializing..."},
    Entry{135, "Registering inks..."},
    Entry{136, "Loading frame..."},
    Entry{137, "OLE registration..."},
    Entry{138, "Registering shapes..."},
    Entry{139, "Building environment table..."},
    Entry{140, "This movie doesn't have an audio channel."},
    Entry{141, "Add Video to Sound"},
    Entry{142, "This file format cannot save all of the data in this movie. Consider saving this movie as an AVI file. The following data will not be saved:"},
    Entry{143, "Video Channel"},
    Entry{144, "Audio Channel"},
    Entry{145, "Alpha Channel"},
    Entry{146, "Selection Channel"},
    Entry{147, "Mask Channel"},
    Entry{148, "Unknown Data Type"},
    Entry{3001, "Can't initialize Help System.  Try reinstalling or call tech support."},
    Entry{3002, "Mosaro"},
    Entry{3003, "Mosaro Cuewriter"},
    Entry{3004, "Mosaro Tonewell"},
    Entry{3005, "Mosaro Help"},
    Entry{3006, "Too many instances of  Mosaro Help are running.  Close 1 or more help sessions."},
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
    Entry{60001, "Cannot retrieve AVI information from Clipboard.\nCanceling Paste operation."},
    Entry{60002, "Cannot connect to Clipboard.\nCanceling attempt to paste object."},
    Entry{60005, "There is no active object.\nCanceling Render operation."},
    Entry{60006, "There is no active object or selection.\nCanceling Duplicate operation."},
    Entry{60008, "Cannot set segment start time to out-of-range value.\nCanceling change to current time."},
    Entry{60009, "Cannot set segment end time to out-of-range value.\nCanceling change to current time."},
    Entry{60010, "There is no active object or selection.\nCanceling Reverse Keyframes operation."},
    Entry{60011, "There is no active object or selection.\nCanceling Set Keyframes To Current Frame operation."},
    Entry{60013, "There is no redoable action.\nCanceling attempt to redo."},
    Entry{60018, "Cannot set segment start and end time to less than two frames.\nCanceling change to current time."},
    Entry{60019,
          "5 megabytes of free Extended Memory is required to run Mosaro Studio's paint module.\nRead Tips and "
          "Tricks for instructions on how to measure and increase free memory."},
    Entry{60020, "Cannot access amount of free available memory.\nPlease close running applications and restart Windows."},
    Entry{60021, "There is not enough memory to complete that operation.\nDiscard all Undo information and retry?"},
    Entry{60022, "Cannot complete Float operation.\nCanceling Float attempt."},
    Entry{60023, "Cannot perform a Repeat command.\nCanceling Repeat attempt."},
    Entry{60024,
          "Cannot run macro to completion.\nMacro was recorded while in time mode and cannot be rerun in frame "
          "mode.\nCanceling running macro."},
    Entry{60026, "Cannot paste bitmap from clipboard.\nCanceling paste operation."},
    Entry{60027, "Cannot find image data on clipboard.\nCanceling paste operation."},
    Entry{60028,
          "The size of free extended memory and the swap file together must be at least 19 megabytes. The 386 "
          "Enhanced Icon in the Control Panel will show swap file size. Change the swap file size to the size "
          "recommended by Windows."},
    Entry{60033, "Clearing object..."},
    Entry{60034, "Clearing object from movie."},
    Entry{60035, "The object is located outside of the frame window.\nEnlarge the frame window or zoom out to see it."},
    Entry{60036,
          "The object is located outside of the frame window.\nGo to the first keyframe and\nenlarge the frame window "
          "(or zoom out) to see it."},
    Entry{60037,
          "The object's center point is located outside of the frame window.\nEnlarge the frame window or zoom out to "
          "see it."},
    Entry{60038,
          "The object's center point is located outside of the frame window.\nGo to the first keyframeand\nenlarge the "
          "frame window (or zoom out) to see it."},
    Entry{60039, "Stretching movie..."},
    Entry{60040, "Editing frames to produce requested length."},
    Entry{60041, "Ping-ponging movie..."},
    Entry{60042, "Appending reversed copy of movie."},
    Entry{60043, "The selected command halts macro recording.\nMacro recording complete."},
    Entry{60046, "Resizing movie..."},
    Entry{60047, "Editing frames to produce requested size."},
    Entry{60048,
          "A low level of undo resources may make\nUndo and Float unavailable after large\npaint operations. If this "
          "happens too\noften, increase undo resources."},
    Entry{60056, "An internal error occurred.\nCanceling current action."},
    Entry{60057, "FLI files must be 320 x 200 pixels. You can save this movie as a FLC, or you can crop or resize the movie before saving it as a FLI."},
    Entry{60058, "A portion of this movie has been copied to the clipboard. Do you want to clear the clipboard and close the file?"},
    Entry{60070, "The shape on the Clipboard cannot be read.\nCanceling paste operation."},
    Entry{61247, "This will cut off frames at the end of the movie."},
    Entry{61337, "Not enough memory to run the application."},
    Entry{61354, "Creating selection(s)"},
    Entry{61355, " "},
    Entry{61356, "Building alpha"},
    Entry{61357, "Updating frames in movie..."},
    Entry{61362, "Applying Ink..."},
    Entry{61363, "Applying ink to multiple frames of segment..."},
    Entry{61364, "Applying ink to multiple selection frames..."},
    Entry{61365, "%lu KB used, %lu KB free"},
    Entry{61366, "KB"},
    Entry{61367, "%d MB used, %d MB free"},
    Entry{61440, "File Open"},
    Entry{61442, "All Files (*.*)"},
    Entry{61443, "Untitled"},
    Entry{61699, "Save Changes to %1?"},
    Entry{61700, "Failed to create empty document."},
};

// The binary search below is only correct on ascending ids, so a misplaced entry has to stop the
// build instead of making some ids unfindable at run time. With 3701 placed before 3700, for
// example, the comparison finds 3700 < 3701 for a later entry and the assertion fails. Gaps
// between ids are fine. The test is a strict less-than, so two neighbours with the same id also
// pass; uniqueness is not checked here. The check can run at compile time because the table is
// constexpr, which a new entry must keep possible.
static_assert(std::is_sorted(kMessages.begin(), kMessages.end(),
                             [](const Entry& a, const Entry& b) { return a.first < b.first; }));

}  // namespace

// The answer is a view into a string literal, not a copy: nothing is allocated, the caller frees
// nothing, and the view stays valid for the whole run of the program. A text that was found is
// followed by a terminating zero, as literals are, so its data() can serve as a C string. The view
// for an unknown id is default-constructed, and its data() is null, so test for empty before
// handing the pointer to a function that expects a C string.
std::string_view LoadMessageText(unsigned id) {
  // The search gives the first entry whose id is not less than the one asked for, which is the
  // entry itself when the id exists, or else its next larger neighbour. Asking for 118 skips 117
  // and stops at 120; asking for 5 stops at the first entry, 100; asking for 61701 runs past the
  // last entry, 61700, and gives end(). If an id stood twice, the earlier entry would be the one
  // found. The comparison takes an entry and a bare number, so no dummy entry has to be built for
  // the search.
  auto it = std::lower_bound(kMessages.begin(), kMessages.end(), id,
                             [](const Entry& e, unsigned key) { return e.first < key; });
  // Both tests are needed, and in this order. The end test comes first because end() must not be
  // dereferenced, as would happen for 61701. The id test then rejects a neighbour found in place
  // of a missing id: 3727 stops at 3728, and without the test the caller would get the
  // out-of-memory text for an id that has none. An exact hit such as 3728 passes both and gives
  // its text. Id 61355 holds a single space, so its view has length 1 and doesn't count as empty.
  return it != kMessages.end() && it->first == id ? it->second : std::string_view{};
}

}  // namespace mosaro
