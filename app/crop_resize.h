#pragma once
// Utilities > Create Cropped... and Create Resized...: the new movie made
// from a rectangle and a run of frames of the active one, or from all of it
// scaled to a new frame size. The source is only read.
//
// Times are seconds; frames count from 0 here and from 1 in the dialog.
// The workers throw on any failure (a status of the movie files through
// ThrowIfFailed, Cancel in their progress window as a silent
// CUserException) after abandoning the new movie's edit.

#include <cstdint>
#include <string>

#include "core/com_ptr.h"
#include "core/int_rect.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_file.h"

namespace mosaro {

class IEditEngine;

// The Create Cropped dialog's values: left, top, width, height, start frame
// (from 1) and duration in frames.
struct CropValues {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t start = 1;
  std::int32_t duration = 1;
  friend bool operator==(const CropValues&, const CropValues&) = default;
};

// What the dialog opens with: the whole frame and the segment; with
// selection extents whose union over the segment is not empty, that
// rectangle and the frames from the track's first key to its last.
CropValues CropStartValues(IEditEngine& engine);
// The values read back, each held to its field's range (left 0..width - 1,
// top 0..height - 1, width and height from 1, start and duration 1..frame
// count), then width to the frame width - left, height to the frame height
// - top and duration to frame count + 1 - start.
CropValues ClampCropValues(CropValues values, std::int32_t frame_width, std::int32_t frame_height,
                           std::int32_t frame_count);

// The selection extents of the cropped movie: every key inside the cropped
// frames [first, first + count) whose rectangle meets the crop rectangle,
// at its time less the first frame's, holding the intersection moved by
// (-left, -top). The source keeps its times relative to its own first
// frame, so a key must move with the frames it belongs to.
ComPtr<IKeyTrack> CroppedSelectionExtents(IKeyTrack* source, const IntRect& crop, std::int32_t first,
                                          std::int32_t count, double frame_duration);
// The selection extents of the resized movie: each rectangle scaled by
// (xs, ys), each edge + 0.5 and truncated.
ComPtr<IKeyTrack> ResizedSelectionExtents(IKeyTrack* source, double xs, double ys);

// The scale mode: 1 (repeat pixels) when the new size is a whole multiple of
// the source's on both axes, else 2 (bilinear).
int ResizeScaleMode(std::int32_t source_width, std::int32_t source_height, std::int32_t new_width,
                    std::int32_t new_height);

// "Cropped1", "Cropped2", ... and "Resized1", ...: two counters for the run.
std::string NextCroppedTitle();
std::string NextResizedTitle();

// The new movies, untitled, of the source's frame duration.
ComPtr<IMovieLayer> CropMovie(IMovieLayer* source, const IntRect& crop, std::int32_t first, std::int32_t count);
ComPtr<IMovieLayer> ResizeMovie(IMovieLayer* source, std::int32_t width, std::int32_t height);

}  // namespace mosaro
