#pragma once
// The one selection build behind BuildSelectionMask (selection_builder.h),
// shared by its two files: selection_builder.cpp holds the region rules (the
// tool's settings, seeds, polygon and region masks, soft edge, combining and
// writing), selection_build_frames.cpp the frames in flight (the masks of
// independent frames computed on the band pool while this thread writes
// them in order). Not for other users.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/color.h"
#include "core/com_ptr.h"
#include "core/interfaces/action.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/point_list.h"
#include "model/channel_frames.h"
#include "platform/imaging/image.h"
#include "platform/imaging/values.h"
#include "shapes/selection_builder.h"

namespace mosaro {

class IAviLayer;
class IMovieLayer;

namespace selection_build {

enum class Combine { kReplace, kAdd, kSubtract };
enum class Compare { kRgb, kHue, kAlpha };

// The tool's settings, read through the host and held to their ranges.
struct ToolSettings {
  std::int16_t slip = 0;
  bool jump = false;
  double tolerance = 0.0;  // 0..1
  Compare compare = Compare::kRgb;
  double feather = 0.0;
  RGBAColor background;
};

// The seeds of a frame: positions of the gesture's pixels, and the colours
// (or grey values) the pixel selection compares with.
struct Seeds {
  std::vector<VXPOINT> positions;
  std::vector<std::uint32_t> colours;
  std::vector<std::uint8_t> greys;
  std::int32_t Count(Compare compare) const {
    return static_cast<std::int32_t>(compare == Compare::kAlpha ? greys.size() : colours.size());
  }
};

class SelectionBuild {
 public:
  SelectionBuild(IMovieDocument* host, IAction* action, IUndoStep* recorder, IInterfaceList* call_list,
                 std::string prefix, IAviLayer* target, CKeyTrackPtr* extent_track)
      : host_(host),
        engine_(host->GetEditEngine()),
        action_(action),
        recorder_(recorder),
        call_list_(call_list),
        prefix_(std::move(prefix)),
        target_(target),
        extent_track_(extent_track) {}

  ActionStatus Run();

 private:
  // One frame's work: read (in order), its mask computed (on any thread
  // when no frame depends on another), then written (in order).
  struct FrameWork {
    double t = 0.0;
    std::int32_t i = 0;
    ComPtr<IPict> image;  // the frame read; the working image shares its pixels
    VXIMG working;
    // The frame's colour bytes where the movie holds them, taken instead of
    // working when the mask needs only them.
    StoredColourRows stored;
    VXIMG hard;
    VXIMG grey;
    IntRect extent;
    std::exception_ptr error;  // what reading or computing the mask raised
    bool read = false;         // working holds the frame
    bool unreadable = false;   // the frame has no image-engine image
  };
  ActionStatus Frame(double t, std::int32_t i);
  // Every frame of the range when they are independent: the masks are
  // computed on the band pool, from a thread of their own, while this thread
  // writes the finished ones in order, stepping the progress window. The
  // first frame (its colours are the seeds) and any frame the layer holds
  // pending are read here through the layer's reader; the others are read
  // on the pool straight from the layer's movie when MovieToReadAside allows
  // it (a region by colour or hue tests the colour bytes where the movie
  // holds them), else here, in order, ahead of the computing. With a pool of one
  // thread all of it runs on this thread, a frame at a time.
  ActionStatus OverlappedFrames(const ChannelFrames& frames, ChannelProgress& progress);
  ActionStatus ReadFrame(FrameWork& work);
  // The working image of a frame read (the picture's image, or its alpha in
  // alpha mode); false when the picture has no image-engine image.
  bool TakeWorkingImage(IPict* picture, FrameWork& work) const;
  // The frame's colour bytes as the movie holds them (work.stored), when
  // the mask tests only those: a region by colour or hue over the image
  // channel, read aside; false (nothing taken) otherwise.
  bool TakeStoredRows(IStoredColourFrames* frames, std::uint16_t channels, FrameWork& work) const;
  // The image layer's movie when its frames may be read on the band pool
  // while the masks are written: the masks go into another movie, and the
  // movie's frames are the layer's (no other size).
  IMovieLayer* MovieToReadAside() const;
  void ComputeMask(FrameWork& work);
  ActionStatus WriteFrame(FrameWork& work);
  // Whether the frames' masks are independent once the first frame's seed
  // colours are known: no overlap tracking, the key colours from the first
  // frame. Only the region kinds: a polygon is drawn by the renderer.
  bool FramesIndependent() const {
    return multi_frame_ && !polygon_ && options_.tracking == 0 && options_.key_colours == 0;
  }
  // Whether the gesture's seeds select anything: a polygon without key
  // colours uses them only to follow the region over the frames.
  bool SeedsUsed() const { return !polygon_ || settings_.slip != 0 || options_.tracking == 1; }
  // The region; extent gets its bounds when they are known on the way.
  VXIMG RegionMask(const FrameWork& work, std::optional<IntRect>& extent);
  VXIMG PolygonMask(const VXIMG& working);
  void GestureSeeds(const VXIMG& working);

  IMovieDocument* host_;
  IEditEngine* engine_;
  IAction* action_;
  IUndoStep* recorder_;
  IInterfaceList* call_list_;
  std::string prefix_;
  IAviLayer* target_;
  CKeyTrackPtr* extent_track_;

  FrameSize frame_;
  ToolSettings settings_;
  TimeModeSelectionOptions options_;
  Combine combine_ = Combine::kReplace;
  bool polygon_ = false;
  bool multi_frame_ = false;
  bool single_frame_ = false;
  double offset_ = 0.0;
  CKeyTrackPtr track_;
  IKeyTrack::Cursor cursor_ = 0;
  ComPtr<IExtent> full_frame_;

  CPointListPtr raster_;
  std::int32_t n_ = 0;
  IntRect gesture_box_;
  Seeds seeds_;
  // Overlap tracking: the previous frame's mask and working image.
  std::optional<VXIMG> previous_mask_;
  std::optional<VXIMG> previous_working_;
};

}  // namespace selection_build
}  // namespace mosaro
