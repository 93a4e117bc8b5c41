#pragma once
// BuildSelectionMask: the one routine that turns a selection gesture into
// selection pixels, for the selection tools ("marquee", "lasso", "wand",
// "separator") and the fills ("floodFill", "edgeFill").
//
// It reads the gesture ("points") and the combine mode ("addSubRep": 0
// replace, 1 add, 2 subtract; other values replace) from the action, and the
// tool's settings, prefix P followed by:
//   "Slip"              0 off, 1 colours under the gesture, 2 the background
//                       colour; the wand, separator and fills take 0 as 1
//   "Jump"              0 regions connected to the gesture, else every
//                       matching pixel
//   "SlipTolerance"     percent, held within 0 and 100
//   "HueAlphaRGB"       0 RGB, 1 hue, 2 alpha (another value: RGB)
//   "FeatherEdgeAmount" soft edge in pixels, held within 0 and the frame's
//                       larger side (NaN as 0)
// and "backgroundColor". Each frame of the edit span (the current frame, or
// the segment in time mode, with a progress window) gets a mask:
//   - marquee and lasso: the polygon of the gesture's pixels with its
//     one-pixel outline; with Slip, the matching pixels inside the gesture's
//     box (Jump) or the matching regions connected to the gesture within
//     that box are cut out of it;
//   - the others: the pixels matching the seed colours that are connected
//     to the gesture's pixels, or all of them with Jump. The pixel selection
//     picks the matching pixels, or with Slip 2 those that do not match the
//     background colour (the region grows to the background);
// then the optional despeckle (time-mode option), the soft edge (the box
// around the region, padded by F / 2 on each side, F = the feather amount
// made even, blurred with a box of side 2F + 1 whose edge pixels repeat,
// mapped inward and kept within the hard mask), and the combination with
// the frame's current selection. The selection layer's frames and the
// selection-extent keys change as one undoable step.
//
// Over a segment the region kinds compute the frames' masks on the band pool
// when no frame depends on another (no overlap tracking, the key colours from
// the first frame), while the calling thread writes the finished masks and
// counts them in the progress window, in order. The frames are read on the
// calling thread, ahead of the computing, or, when the masks go into a movie
// other than the image layer's (the fills' own), on the pool straight from
// the image layer's movie (frames the layer holds pending excepted).
//
// The gesture's first 8000 pixels serve as seeds and polygon points. In
// overlap tracking the colours collected under the previous frame's mask
// may be more than that: the seed set grows to hold them.

#include <cstdint>
#include <string>

#include "core/com_ptr.h"
#include "core/interfaces/action.h"
#include "core/interfaces/key_track.h"

namespace mosaro {

class IAviLayer;
class IMovieDocument;

inline constexpr std::int32_t kMaxSelectionSeeds = 8000;

// The five program-wide values of the Time Mode Selection Options, read when
// a span of more than one frame is processed. Not kept in the profile.
struct TimeModeSelectionOptions {
  // 0 the gesture is used on every frame; 1 from the second frame on, the
  // regions overlapping the previous frame's mask are taken.
  std::int16_t tracking = 0;
  // The drag path's colours: 0 from the first frame, 1 from each frame.
  std::int16_t key_colours = 0;
  // In overlap tracking: 0 colours under the first frame's mask, 1 under
  // the previous frame's, 2 the drag path's colours of the first frame.
  std::int16_t region_colours = 0;
  std::int16_t despeckle = 0;
  // 0 to 20 pixels.
  std::int16_t despeckle_radius = 4;
  friend bool operator==(const TimeModeSelectionOptions&, const TimeModeSelectionOptions&) = default;
};

TimeModeSelectionOptions GetTimeModeSelectionOptions();
// Stores the options, each held to its range.
void SetTimeModeSelectionOptions(const TimeModeSelectionOptions& options);

// Builds the selection of the action for the host document's current frame
// or segment. Without a target layer the engine's selection layer is
// written and its extent track replaced (recorded). A fill hands in its own
// layer and extent track: frame times are then relative to the track's first
// key, every mask replaces, and the updated track comes back through
// extent_track. Answers kActionDone; kActionFailed (with the error id set)
// when a frame picture has no image-engine image; a cancelled progress
// window throws the silent CUserException. Either way nothing is changed
// unless it is done.
ActionStatus BuildSelectionMask(IMovieDocument* host, IAction* action, IUndoStep* recorder,
                                IInterfaceList* call_list, std::string prefix, IAviLayer* target_layer = nullptr,
                                CKeyTrackPtr* extent_track = nullptr);

}  // namespace mosaro
