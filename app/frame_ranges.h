#pragma once
// The movie-wide operations on a range of frames that the document's
// executors run inside an action: fill with a colour, delete, insert copies
// and stretch to a new frame count. Each works on the engine's image,
// selection and mask layers together, records every change on the undo
// step (may be null), keeps the selection-extent track in step, and tells
// the image layer's frame reader and the time-edit companion what changed,
// adding their undo calls to the call list (may be null).
//
// Times are seconds; a range [start, end] is the frames from the one at
// start through the one at end. Failures are thrown; Cancel in a progress
// window throws the silent CUserException. The action's roll-back then puts
// the layers and the extents back.

#include <cstdint>

#include "core/color.h"

namespace mosaro {

class CEditEngine;
class IInterfaceList;
class IUndoStep;

// Fills the frames start..end (never past the movie's last frame) with the
// colour, premultiplied by its alpha, through the mask when it is on.
void FillFramesWithColor(CEditEngine* engine, IInterfaceList* call_list, IUndoStep* recorder, double end,
                         double start, RGBAColor colour);
// Removes the frames start..end of the three layers, and of the sound when
// "IncludeSoundInCutCopyPaste" is on.
void DeleteFrames(CEditEngine* engine, IInterfaceList* call_list, IUndoStep* recorder, double end, double start);
// Inserts count copies of the frames start..end right after end.
void CloneFrames(CEditEngine* engine, std::int32_t count, IInterfaceList* call_list, IUndoStep* recorder,
                 double end, double start);
// Resamples the movie to count frames (growing, old frame r fills new frames
// n r / v through n (r + 1) / v - 1; shrinking, new frame r shows old frame
// v (r + 1) / n - 1), with a progress window.
void StretchFrameCount(CEditEngine* engine, IInterfaceList* call_list, IUndoStep* recorder, std::int32_t count);

}  // namespace mosaro
