/*
 * Exercises video layers that edit one movie together: inserting and removing frames, masked
 * writes, edit sessions, pending pictures and the snapshot items that undo them. LayerTest puts an
 * image, a selection and a mask layer over one movie of five frames; its tests change the movie
 * through a layer and compare what ImageAt finds in the movie with what ReadImage gets from the
 * layer's reader. A write reaches the movie at once or, when PutFrame's last argument is true,
 * waits as the layer's pending picture until it is written back. Where a test undoes several
 * steps, it applies them newest first.
 */
#include "model/avi_video_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "actions/action.h"
#include "actions/undo_history.h"
#include "actions/undo_step.h"
#include "core/extent.h"
#include "core/interface_list.h"
#include "model/frame_undo_calls.h"
#include "model/edit_engine.h"
#include "model/pending_frame.h"
#include "movie_fixture.h"
#include "platform/movie/movie_store.h"
#include "platform/movie/sample_source.h"
#include "platform/picture/picture.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_mask_buffer.h"
#include "tests/support/recording_time_edit.h"
#include "tests/support/recording_undo_step.h"
#include "tests/support/temp_files.h"

namespace mosaro {
namespace {

using test::FailingUndoStep;
using test::FrameColour;
using test::kFrame;
using test::kHeight;
using test::kWidth;
using test::MoviePixel;
using test::NewMovie;
using test::PixelAt;
using test::RecordingUndoStep;
using test::Rgba;
using test::SolidPicture;

constexpr std::uint16_t kImageAndAlpha = kChannelImage | kChannelAlpha;
const Rgba kRed{255, 0, 0, 255};
const Rgba kWhite{255, 255, 255, 255};

// An editing engine with no active object, over the test's companion.
class Engine final : public CEditEngine {
 public:
  IObjectInstance* GetActiveObject() override { return nullptr; }
  std::int16_t GetActiveObjectNumber() override { return 0; }
  IKeyTrack* GetActiveObjectExtents() override { return nullptr; }
  ITimeEdit* GetTimeEdit() override { return nullptr; }
};

// The three layers of a document over one movie of five frames.
class LayerTest : public ::testing::Test {
 protected:
  LayerTest()
      : movie(NewMovie(5)),
        companion(NewComObject<test::RecordingTimeEdit>()),
        document(NewComObject<test::RecordingMovieDocument>("movie")),
        image(CreateAviVideoLayer()),
        selection(CreateAviVideoLayer()),
        mask(CreateAviVideoLayer()) {
    document->engine->time_edit = companion;
    // The numbers 1, 2 and 3 tell the layers apart; the image layer's 1 is what the tests expect
    // in the list of trims.
    image->Init(movie, kImageAndAlpha, 1, document, true);
    selection->Init(movie, kChannelSelection, 2, document, false);
    mask->Init(movie, kChannelMask, 3, document, false);
  }

  CAviVideoLayer* Image() { return static_cast<CAviVideoLayer*>(image.get()); }
  // Reads past the layer's cache and pending picture, straight from the movie. A difference from
  // ReadImage therefore shows a picture that is not written yet.
  Rgba ImageAt(double time) { return MoviePixel(movie, kImageAndAlpha, time); }
  // The value a matte carries in its fourth component comes back as component 0 here: writing {0,
  // 0, 0, 200} makes this 200.
  std::uint8_t SelectionAt(double time) { return MoviePixel(movie, kChannelSelection, time)[0]; }
  // The pixel (1, 1) of what the image layer's reader answers at time.
  Rgba ReadImage(double time) {
    ComPtr<IPict> frame(image->GetFrameReader()->GetFrameAt(time));
    return PixelAt(frame, 1, 1);
  }

  ComPtr<test::RecordingMovieFileLayer> movie;
  ComPtr<test::RecordingTimeEdit> companion;
  ComPtr<test::RecordingMovieDocument> document;
  ComPtr<IAviLayer> image;
  ComPtr<IAviLayer> selection;
  ComPtr<IAviLayer> mask;
  test::RecordingMaskBufferCache trims;
};

TEST_F(LayerTest, DuplicatedFramesAreInsertedOnceStretchedOrRepeatedBackToBack) {
  struct Case {
    double first, last, target;
    std::int32_t repeat;
    std::vector<int> frames;
    // (time, span) of each insertion into one channel.
    std::vector<std::pair<double, double>> insertions;
  };
  // The copies go in at the target time. In the first case one frame is inserted once, over the
  // whole 4 x 0.1 = 0.4; in the second, frames 1 to 3 are inserted as a block of 0.3 per repeat,
  // the second block at 0.4 + 0.3 = 0.7.
  const Case cases[] = {
      {0.1, 0.1, 0.2, 4, {0, 1, 1, 1, 1, 1, 2, 3, 4}, {{0.2, 0.4}}},
      {0.1, 0.3, 0.4, 2, {0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4}, {{0.4, 0.3}, {0.7, 0.3}}},
  };
  for (const Case& c : cases) {
    // The write list is checked as a whole, so each case needs a movie with an empty one, and the
    // layer has to be attached to that movie.
    movie = NewMovie(5);
    image->Init(movie, kImageAndAlpha, 1, document, true);
    ComPtr<RecordingUndoStep> step(NewComObject<RecordingUndoStep>());
    image->DuplicateFrames(c.first, c.last, c.target, step, c.repeat);
    ASSERT_EQ(movie->GetFrameCount(), static_cast<std::int32_t>(c.frames.size()));
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      EXPECT_EQ(ImageAt(i * kFrame), FrameColour(c.frames[i])) << "frame " << i << " of repeat " << c.repeat;
    }
    std::vector<std::pair<double, double>> image_writes;
    for (const auto& w : movie->writes) {
      EXPECT_EQ(w.insert, 1);
      if (w.channel == kChannelImage) image_writes.emplace_back(w.time, w.span);
    }
    ASSERT_EQ(image_writes.size(), c.insertions.size());
    for (std::size_t i = 0; i < image_writes.size(); ++i) {
      EXPECT_NEAR(image_writes[i].first, c.insertions[i].first, 1e-9);
      EXPECT_NEAR(image_writes[i].second, c.insertions[i].second, 1e-9);
    }
    EXPECT_EQ(movie->writes.size(), 2 * c.insertions.size()) << "image and alpha";
    step->ApplyAll();
    EXPECT_EQ(movie->GetFrameCount(), 5);
    EXPECT_EQ(ImageAt(0.2), FrameColour(2));
  }
}

// The last time is included: 0.1 to 0.3 takes out frames 1, 2 and 3, which leaves 0 and 4, so
// frame 4 moves to 0.1.
TEST_F(LayerTest, RemovedFramesCountFromFirstToLastAndComeBackOnUndo) {
  ComPtr<RecordingUndoStep> step(NewComObject<RecordingUndoStep>());
  image->RemoveFrames(0.1, 0.3, step);
  EXPECT_EQ(movie->GetFrameCount(), 2);
  EXPECT_EQ(ImageAt(0.1), FrameColour(4));
  step->ApplyAll();
  EXPECT_EQ(movie->GetFrameCount(), 5);
  EXPECT_EQ(ImageAt(0.1), FrameColour(1));
}

// A mask that is set in the columns left of x = 4.
void SetLeftMask(IAviLayer* mask) {
  ComPtr<IPict> picture = SolidPicture(kPictKindMatte, {0, 0, 0, 0});
  ComPtr<IPictAccess> access;
  ASSERT_EQ(picture->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out()), S_OK);
  ASSERT_EQ(access->FillRect(0, 0, 4, kHeight, 0, 0, 0, 255), S_OK);
  mask->PutFrame(picture, nullptr, 0.0, nullptr, false);
}

TEST_F(LayerTest, AMaskedWriteKeepsTheOldFrameWhereTheMaskIsSetAndOnlyInsideItsExtent) {
  SetLeftMask(mask);
  ComPtr<IExtent> extent(CreateExtent(IntRect{2, 1, 6, 5}));
  image->PutFrameMasked(SolidPicture(kPictKindColor, kWhite), extent, 0.0, true, mask, nullptr, false);
  ComPtr<IPict> frame;
  ASSERT_EQ(movie->GetFramePicture(kImageAndAlpha, 0.0, nullptr, frame.Out(), nullptr), S_OK);
  struct Case {
    std::int32_t x, y;
    bool written;
  };
  // Right and bottom are exclusive, so the extent covers x 2 to 5 and y 1 to 4, and the mask takes
  // x 2 and 3 out of it. (3, 2) is kept by the mask, (6, 2) only by the extent, and (5, 4) is the
  // last corner that is written.
  for (const Case& c : {Case{1, 1, false}, Case{3, 2, false}, Case{5, 2, true}, Case{5, 4, true}, Case{7, 5, false},
                        Case{6, 2, false}}) {
    EXPECT_EQ(PixelAt(frame, c.x, c.y), c.written ? kWhite : FrameColour(0)) << c.x << "," << c.y;
  }
}

TEST_F(LayerTest, WithoutTheMaskAMaskedWriteStoresThePictureUnchanged) {
  struct Case {
    const char* label;
    bool use_mask;
    IAviLayer* mask_layer;
    bool movie_has_mask;
  };
  // The first case has to run while the movie still has no mask; the later ones put one in, and it
  // stays. Each of those takes away one other condition: the switch, then the layer.
  for (const Case& c : {Case{"no mask stream", true, mask.get(), false}, Case{"mask off", false, mask.get(), true},
                        Case{"no mask layer", true, nullptr, true}}) {
    if (c.movie_has_mask) SetLeftMask(mask);
    image->PutFrameMasked(SolidPicture(kPictKindColor, kWhite), nullptr, 0.1, c.use_mask, c.mask_layer, nullptr,
                          false);
    ComPtr<IPict> frame;
    ASSERT_EQ(movie->GetFramePicture(kImageAndAlpha, 0.1, nullptr, frame.Out(), nullptr), S_OK);
    EXPECT_EQ(PixelAt(frame, 1, 1), kWhite) << c.label;
    // Puts the frame's own colour back, as otherwise the white of this case would let the next one
    // pass without a write.
    image->PutFrame(SolidPicture(kPictKindColor, FrameColour(1)), nullptr, 0.1, nullptr, false);
  }
}

TEST_F(LayerTest, ClosingASessionAbortsRestoresOrOnlyResetsByItsState) {
  struct Case {
    const char* label;
    // What happens between opening and closing.
    void (*between)(ILayerEditSession*);
    bool movie_changed;
  };
  // An open session is aborted, one whose commit threw is restored, and a committed one has
  // nothing left to take back. In all three the layer ends idle, the movie's edit depth is 0 and
  // one trim is noted for layer 1.
  const Case cases[] = {
      {"open", [](ILayerEditSession*) {}, false},
      {"committing",
       [](ILayerEditSession* session) {
         // Commit throws with this step, so the session is closed with its commit started but not
         // finished.
         ComPtr<FailingUndoStep> failing(NewComObject<FailingUndoStep>());
         EXPECT_THROW(session->Commit(failing), CMemoryException);
       },
       false},
      {"committed", [](ILayerEditSession* session) { session->Commit(nullptr); }, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(movie->ReplaceFrame(kImageAndAlpha, 0.2, SolidPicture(kPictKindColor, FrameColour(2))), S_OK);
    ILayerEditSession* session = image->GetEditSession();
    ASSERT_NE(session, nullptr) << c.label;
    EXPECT_EQ(image->GetEditSession(), nullptr) << "edits of one layer do not nest";
    ASSERT_EQ(movie->ReplaceFrame(kImageAndAlpha, 0.2, SolidPicture(kPictKindColor, kRed)), S_OK);
    c.between(session);
    trims.trims.clear();
    session->Release();
    EXPECT_EQ(Image()->GetSessionState(), CLayerEditSession::kIdle) << c.label;
    EXPECT_EQ(movie->GetEditDepth(), 0) << c.label;
    EXPECT_EQ(ImageAt(0.2), c.movie_changed ? kRed : FrameColour(2)) << c.label;
    EXPECT_EQ(trims.trims, std::vector<std::int16_t>{1}) << c.label;
  }
}

// The selection layer's session holds the movie's edit open, and the image layer writes inside it.
// Unwinding destroys the session pointer, which abandons the edit with both layers' writes, so the
// operation needs no clean-up code of its own.
TEST_F(LayerTest, AnExceptionBeforeTheCommitLeavesTheMovieUnchanged) {
  auto operation = [&] {
    CLayerEditSessionPtr session(selection->GetEditSession());
    ASSERT_EQ(movie->ReplaceFrame(kChannelSelection, 0.3, SolidPicture(kPictKindMatte, {0, 0, 0, 90})), S_OK);
    image->PutFrame(SolidPicture(kPictKindColor, kRed), nullptr, 0.3, nullptr, false);
    throw std::runtime_error("the operation failed");
  };
  EXPECT_THROW(operation(), std::runtime_error);
  EXPECT_EQ(movie->GetEditDepth(), 0);
  EXPECT_EQ(SelectionAt(0.3), 0);
  EXPECT_EQ(ImageAt(0.3), FrameColour(3));
  EXPECT_NE(CLayerEditSessionPtr(selection->GetEditSession()), nullptr);
}

TEST_F(LayerTest, AWriteInsideAnOpenSessionLeavesTheCommitToItsOpener) {
  ComPtr<RecordingUndoStep> step(NewComObject<RecordingUndoStep>());
  {
    // With this session open, each PutFrame joins it and adds no item of its own; Commit then
    // records one item that undoes both.
    CLayerEditSessionPtr session(image->GetEditSession());
    image->PutFrame(SolidPicture(kPictKindColor, kRed), nullptr, 0.3, step, false);
    image->PutFrame(SolidPicture(kPictKindColor, kWhite), nullptr, 0.4, step, false);
    EXPECT_EQ(step->ItemCount(), 0);
    EXPECT_EQ(movie->GetEditDepth(), 1);
    session->Commit(step);
  }
  EXPECT_EQ(step->ItemCount(), 1);
  step->ApplyAll();
  EXPECT_EQ(ImageAt(0.3), FrameColour(3));
  EXPECT_EQ(ImageAt(0.4), FrameColour(4));
}

TEST_F(LayerTest, ACommittedWriteIsUndoneByItsSnapshotItem) {
  // Fills the reader's cache with the old picture, so the read after the write shows whether the
  // cache was dropped.
  EXPECT_EQ(ReadImage(0.1), FrameColour(1));
  ComPtr<RecordingUndoStep> step(NewComObject<RecordingUndoStep>());
  trims.trims.clear();
  image->PutFrame(SolidPicture(kPictKindColor, kRed), nullptr, 0.1, step, false);
  EXPECT_EQ(trims.trims, (std::vector<std::int16_t>{1, 1, 0}));
  EXPECT_EQ(ImageAt(0.1), kRed);
  EXPECT_EQ(ReadImage(0.1), kRed);
  ASSERT_EQ(step->ItemCount(), 1);
  // An item's own size is 26 bytes, so anything above that is what the history keeps of the
  // replaced frame.
  EXPECT_GT(step->items[0]->GetMemorySize(0), 26u);
  step->ApplyAll();
  EXPECT_EQ(ImageAt(0.1), FrameColour(1));
  EXPECT_EQ(ReadImage(0.1), FrameColour(1)) << "the reader's cache was dropped";
}

TEST_F(LayerTest, TheReaderUsesItsCacheWithinTheTimeTolerance) {
  struct Case {
    double offset;
    int reads;
  };
  // Times 5e-11 apart count as the same frame and times 2e-10 apart do not, so the last case goes
  // to the movie twice.
  for (const Case& c : {Case{0.0, 1}, Case{5e-11, 1}, Case{-5e-11, 1}, Case{2e-10, 2}}) {
    // Without this the first read could be answered from the previous case's cache, and the count
    // would be one too low.
    image->GetFrameReader()->DropCachedFrame(0.0, 0.0);
    movie->frame_reads = 0;
    ComPtr<IPict> first(image->GetFrameReader()->GetFrameAt(0.2));
    ComPtr<IPict> second(image->GetFrameReader()->GetFrameAt(0.2 + c.offset));
    EXPECT_EQ(movie->frame_reads, c.reads) << c.offset;
    EXPECT_NE(first.get(), second.get()) << "each answer is a copy of its own";
    EXPECT_EQ(PixelAt(second, 1, 1), FrameColour(2));
  }
}

TEST_F(LayerTest, ReaderNoticesDropTheCacheAndRecordTheirInverse) {
  ITimeEdit* reader = image->GetFrameReader();
  CInterfaceListPtr calls(CreateInterfaceList());
  // Fills the cache, so that the read after the notice goes to the movie only if the notice
  // dropped it.
  ComPtr<IPict> frame(reader->GetFrameAt(0.2));
  reader->FramesRemoved(0.1, 0.2, calls);
  movie->frame_reads = 0;
  frame.Reset(reader->GetFrameAt(0.2));
  EXPECT_EQ(movie->frame_reads, 1);
  reader->FramesInserted(0.1, 0.2, calls, 2);
  ComPtr<test::RecordingKeyTrack> track(NewComObject<test::RecordingKeyTrack>("changed"));
  reader->FramesChanged(track, 0.3, 0.4, calls);
  EXPECT_EQ(companion->keys_changed, std::vector<IKeyTrack*>{track.get()});
  EXPECT_TRUE(calls->GetFlag());
  ASSERT_EQ(calls->GetCount(), 3);
  // Newest first: the change announced again, the insertion taken out, the
  // cut put back.
  auto first = calls->RemoveHead();
  auto second = calls->RemoveHead();
  auto third = calls->RemoveHead();
  // The list holds plain interfaces, so the casts look for the concrete class. The repeated change
  // is recognised by being an undo call of neither frame class; an insertion is answered by a
  // removal, and a removal by an insertion.
  EXPECT_TRUE(dynamic_cast<CUndoCall*>(QueryAs<IUndoCall>(first.get()).get()));
  EXPECT_FALSE(dynamic_cast<CFramesRemovedCall*>(QueryAs<IUndoCall>(first.get()).get()));
  EXPECT_FALSE(dynamic_cast<CFramesInsertedCall*>(QueryAs<IUndoCall>(first.get()).get()));
  EXPECT_TRUE(dynamic_cast<CFramesRemovedCall*>(QueryAs<IUndoCall>(second.get()).get()));
  EXPECT_TRUE(dynamic_cast<CFramesInsertedCall*>(QueryAs<IUndoCall>(third.get()).get()));
}

TEST_F(LayerTest, APendingPictureWinsOverTheMovieUntilTheTimeMoves) {
  ComPtr<Engine> engine(NewComObject<Engine>());
  engine->Attach(document, image, selection, mask);
  ComPtr<RecordingUndoStep> paint(NewComObject<RecordingUndoStep>());
  ComPtr<IExtent> extent(CreateExtent(IntRect{0, 0, 4, 4}));
  // The last argument keeps the picture pending: the reader answers with it while the movie still
  // has frame 1.
  image->PutFrame(SolidPicture(kPictKindColor, kRed), extent, 0.1, paint, true);
  EXPECT_TRUE(image->HasCachedFrame());
  EXPECT_EQ(ImageAt(0.1), FrameColour(1)) << "nothing is written yet";
  EXPECT_EQ(ReadImage(0.1), kRed);
  EXPECT_EQ(ComPtr<IPict>(image->GetCachedFrameAt(0.1 + 5e-11)) != nullptr, true);
  EXPECT_EQ(ComPtr<IPict>(image->GetCachedFrameAt(0.2)), nullptr);

  ComPtr<RecordingUndoStep> move(NewComObject<RecordingUndoStep>());
  // Leaving the time writes the pending picture back; the move's step records that, so undoing it
  // makes the picture pending again.
  engine->SetCurrentTime(0.3, move);
  EXPECT_FALSE(image->HasCachedFrame());
  EXPECT_EQ(ImageAt(0.1), kRed);

  move->ApplyAll();
  EXPECT_TRUE(image->HasCachedFrame()) << "undoing the move gives the picture back to the pending frame";
  EXPECT_EQ(ReadImage(0.1), kRed);
  paint->ApplyAll();
  EXPECT_FALSE(image->HasCachedFrame());
  EXPECT_EQ(ImageAt(0.1), FrameColour(1));
  EXPECT_EQ(ReadImage(0.1), FrameColour(1));
}

TEST_F(LayerTest, APendingPictureForAnotherTimeWritesTheHeldOneBackFirst) {
  ComPtr<RecordingUndoStep> step(NewComObject<RecordingUndoStep>());
  image->PutFrame(SolidPicture(kPictKindColor, kRed), nullptr, 0.1, step, true);
  image->PutFrame(SolidPicture(kPictKindColor, kRed), nullptr, 0.1 + 5e-11, step, true);
  EXPECT_EQ(ImageAt(0.1), FrameColour(1)) << "the same time stays pending";
  // The layer holds one pending picture at a time, so the one for 0.1 goes to the movie before the
  // one for 0.3 is taken.
  image->PutFrame(SolidPicture(kPictKindColor, kWhite), nullptr, 0.3, step, true);
  EXPECT_EQ(ImageAt(0.1), kRed);
  EXPECT_EQ(ImageAt(0.3), FrameColour(3));
  EXPECT_EQ(ComPtr<IPict>(image->GetCachedFrameAt(0.1)), nullptr);
  EXPECT_EQ(ReadImage(0.3), kWhite);
  step->ApplyAll();
  EXPECT_FALSE(image->HasCachedFrame());
  EXPECT_EQ(ImageAt(0.1), FrameColour(1));
  EXPECT_EQ(ImageAt(0.3), FrameColour(3));
}

TEST(PendingFrameUndo, CountsThePicturePixelsInWideArithmetic) {
  ComPtr<CPendingFrame> frame(NewComObject<CPendingFrame>());
  ComPtr<CPendingFrameUndo> empty(NewComObject<CPendingFrameUndo>(frame, nullptr, -1.0));
  EXPECT_EQ(empty->GetMemorySize(0), 42u);
  // 300 x 300 colour pixels: 360000 bytes, more than 16 bits hold.
  ComPtr<CPendingFrameUndo> full(
      NewComObject<CPendingFrameUndo>(frame, SolidPicture(kPictKindColor, kRed, 300, 300), 0.5));
  EXPECT_EQ(full->GetMemorySize(0), 42u + 360000u);
}

// Three actions, each with its step: the image layer keeps a painted frame
// pending, the selection layer commits an edit of the same movie, and a move
// of the current time writes the painted frame back.
struct PaintSelectMove {
  // The members stand in the order of the actions, and a structured binding of this struct takes
  // its names in that order.
  ComPtr<RecordingUndoStep> paint{NewComObject<RecordingUndoStep>()};
  ComPtr<RecordingUndoStep> select{NewComObject<RecordingUndoStep>()};
  ComPtr<RecordingUndoStep> move{NewComObject<RecordingUndoStep>()};

  // The order gives the history its shape: the paint stays pending while the selection's edit is
  // committed, so the write-back made by the move is the newer edit of the movie although its
  // picture was stored first.
  PaintSelectMove(IMovieDocument* document, IAviLayer* image, IAviLayer* selection, IAviLayer* mask) {
    ComPtr<Engine> engine(NewComObject<Engine>());
    engine->Attach(document, image, selection, mask);
    image->PutFrame(SolidPicture(kPictKindColor, kRed), nullptr, 0.1, paint, true);
    selection->PutFrame(SolidPicture(kPictKindMatte, {0, 0, 0, 200}), nullptr, 0.2, select, false);
    engine->SetCurrentTime(0.3, move);
  }
};

TEST_F(LayerTest, TwoLayersWritingInTurnUndoStepByStep) {
  PaintSelectMove actions(document, image, selection, mask);
  auto& [paint, select, move] = actions;
  EXPECT_EQ(ImageAt(0.1), kRed);
  EXPECT_EQ(SelectionAt(0.2), 200);

  // Undoing the move reverts the write-back and makes the red picture pending again; undoing the
  // selection's edit then has to leave that picture alone.
  move->ApplyAll();
  EXPECT_EQ(ReadImage(0.1), kRed);
  select->ApplyAll();
  EXPECT_EQ(SelectionAt(0.2), 0);
  EXPECT_EQ(ReadImage(0.1), kRed) << "the painted frame is still pending";
  paint->ApplyAll();
  EXPECT_FALSE(image->HasCachedFrame());
  EXPECT_EQ(ImageAt(0.1), FrameColour(1));
  EXPECT_EQ(ReadImage(0.1), FrameColour(1));
}

// Discarding the oldest step must not take the history that a newer step
// still needs, though the oldest step's snapshot is the newer one.
TEST_F(LayerTest, DiscardingThePaintStepKeepsWhatTheSelectionStepNeeds) {
  PaintSelectMove actions(document, image, selection, mask);
  actions.paint.Reset();
  actions.move->ApplyAll();
  actions.select->ApplyAll();
  EXPECT_EQ(SelectionAt(0.2), 0);
  EXPECT_EQ(ImageAt(0.1), FrameColour(1));
}

// Another layer commits between the store and the write-back: the pending
// frame's snapshot item reverts the write-back's edit and leaves the other.
TEST_F(LayerTest, APendingFramesSnapshotIsTheOneItsWriteBackMade) {
  ComPtr<RecordingUndoStep> paint(NewComObject<RecordingUndoStep>());
  image->PutFrame(SolidPicture(kPictKindColor, kRed), nullptr, 0.1, paint, true);
  selection->PutFrame(SolidPicture(kPictKindMatte, {0, 0, 0, 200}), nullptr, 0.2, nullptr, false);
  // Written back without a step of its own: the snapshot goes into the item the paint step already
  // holds, which was made before there was anything to revert.
  image->CommitCachedFrame(0.1, nullptr);
  EXPECT_EQ(ImageAt(0.1), kRed);
  paint->ApplyAll();
  EXPECT_EQ(ImageAt(0.1), FrameColour(1));
  EXPECT_EQ(SelectionAt(0.2), 200);
}

TEST_F(LayerTest, ASnapshotItemMadeInsideAnOpenEditNeitherRevertsNorDrops) {
  // The test opens the edit itself, so the layer's commit ends only a nested one, and its item has
  // no edit of its own to revert.
  ASSERT_EQ(movie->BeginEdit(), S_OK);
  ComPtr<RecordingUndoStep> step(NewComObject<RecordingUndoStep>());
  selection->PutFrame(SolidPicture(kPictKindMatte, {0, 0, 0, 70}), nullptr, 0.2, step, false);
  std::int32_t version = 0;
  ASSERT_EQ(movie->EndEdit(&version), S_OK);
  const std::int32_t levels = movie->GetHistoryLevels();
  step->ApplyAll();
  EXPECT_EQ(SelectionAt(0.2), 70);
  EXPECT_EQ(movie->GetHistoryLevels(), levels);
}

// Nothing can undo a write no recorder keeps, so the frames it replaced go at
// once; history an earlier step can still revert to stays.
TEST_F(LayerTest, AnUnrecordedWriteKeepsOnlyTheHistoryEarlierStepsNeed) {
  for (std::uint8_t value : {70, 80, 90})
    selection->PutFrame(SolidPicture(kPictKindMatte, {0, 0, 0, value}), nullptr, 0.2, nullptr, false);
  EXPECT_EQ(movie->GetHistoryLevels(), 0);
  EXPECT_EQ(movie->GetHistoryMemorySize(), 0);

  ComPtr<RecordingUndoStep> earlier(NewComObject<RecordingUndoStep>());
  image->PutFrame(SolidPicture(kPictKindColor, kRed), nullptr, 0.1, earlier, false);
  // Unrecorded as well, but the earlier step still has to revert the edit before it, so history
  // stays.
  selection->PutFrame(SolidPicture(kPictKindMatte, {0, 0, 0, 100}), nullptr, 0.2, nullptr, false);
  EXPECT_GT(movie->GetHistoryLevels(), 0);
  earlier->ApplyAll();
  EXPECT_EQ(ImageAt(0.1), FrameColour(1));
  // 90 is the last value of the loop; the 100 written after the step was made is gone as well.
  EXPECT_EQ(SelectionAt(0.2), 90) << "the step reverts past the later write";
}

// A stretch writes every layer inside the image layer's edit: the items of
// the nested writes keep nothing, so they count only themselves, and the
// history the edit keeps is counted once, by the outer item.
TEST_F(LayerTest, NestedWritesCountOnlyTheOuterEditsHistory) {
  image->PutFrame(SolidPicture(kPictKindColor, kRed), nullptr, 0.1, nullptr, false);
  ComPtr<RecordingUndoStep> earlier(NewComObject<RecordingUndoStep>());
  image->PutFrame(SolidPicture(kPictKindColor, kWhite), nullptr, 0.1, earlier, false);
  ComPtr<RecordingUndoStep> step(NewComObject<RecordingUndoStep>());
  {
    CLayerEditSessionPtr session(image->GetEditSession());
    for (double t : {0.2, 0.3, 0.4}) selection->PutFrame(SolidPicture(kPictKindMatte, {0, 0, 0, 70}), nullptr, t, step, false);
    image->PutFrame(SolidPicture(kPictKindColor, kRed), nullptr, 0.1, step, false);
    session->Commit(step);
  }
  // Three items come from the selection writes and one from the session's commit; the image write
  // inside its own layer's session adds none.
  ASSERT_EQ(step->ItemCount(), 4);
  std::vector<std::uint32_t> sizes;
  for (const auto& item : step->items) sizes.push_back(item->GetMemorySize(0));
  std::sort(sizes.begin(), sizes.end());
  // After sorting, the third size is the largest of the nested items, so none of them exceeds 26,
  // and the fourth is the outer item's.
  EXPECT_EQ(sizes[2], 26u) << "three nested items of 26 bytes";
  EXPECT_GT(sizes[3], 26u) << "the outer item counts the history";
  step->ApplyAll();
  EXPECT_EQ(ImageAt(0.1), kWhite);
  EXPECT_EQ(SelectionAt(0.3), MoviePixel(NewMovie(5), kChannelSelection, 0.3)[0]);
}

// Steps kept in a history whose snapshot items change size with no action of
// the history's own: a write-back fills a pending frame's snapshot, a later
// commit moves the kept frames to the spill file, the movie drops its oldest
// level. The history's next re-measure finds each change.
TEST_F(LayerTest, AHistoryFollowsSnapshotsThatChangeAfterTheirStep) {
  test::TempDir spill;
  movie::SetSpillDirectory(spill.Path());
  test::RecordingApplication app;
  CUndoHistory history(document, app);
  // The step is appended before the action runs, so it enters the history still empty; it is
  // measured afterwards, when its items exist.
  auto record = [&](const std::function<void(IUndoStep*)>& action) {
    CUndoStepPtr step(CreateUndoStep());
    CActionPtr made(CreateAction(9, nullptr, 0, nullptr));
    history.Append(made, 0, true, step, CInterfaceListPtr(CreateInterfaceList()));
    action(step);
    history.MeasureStep(step);
    history.Remeasure();
  };
  record([&](IUndoStep* step) { image->PutFrame(SolidPicture(kPictKindColor, kRed), nullptr, 0.1, step, false); });
  const std::int32_t first_version = movie->GetVersion();
  record([&](IUndoStep* step) { image->PutFrame(SolidPicture(kPictKindColor, kWhite), nullptr, 0.3, step, true); });

  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a write-back fills the pending frame's snapshot", [&] { image->CommitCachedFrame(0.3, nullptr); }},
      {"a commit moves the kept frames to the spill file",
       [&] {
         // A limit of 1 byte cannot hold a frame, so the commit under it pushes the kept frames to
         // the file; the limit then goes back to 0, so that it does not act on the last case.
         movie::SetHistoryMemoryLimit(1);
         selection->PutFrame(SolidPicture(kPictKindMatte, {0, 0, 0, 70}), nullptr, 0.2, nullptr, false);
         movie::SetHistoryMemoryLimit(0);
       }},
      {"the movie drops the oldest step's level", [&] { movie->DropHistoryBefore(first_version + 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint64_t memory = 0, disk = 0, fresh_memory = 0, fresh_disk = 0;
    // MeasureSizes looks at the items afresh, while GetSizes gives the totals the history has
    // stored; the two have to agree once Remeasure has run.
    history.MeasureSizes(memory, disk);
    c.change();
    history.MeasureSizes(fresh_memory, fresh_disk);
    EXPECT_TRUE(fresh_memory != memory || fresh_disk != disk) << "the sizes changed";
    history.Remeasure();
    history.GetSizes(memory, disk);
    EXPECT_EQ(memory, fresh_memory);
    EXPECT_EQ(disk, fresh_disk);
  }
  // The spill directory is not a setting of this test's objects and would outlast them, so it is
  // reset before the temporary directory's object ends.
  movie::SetSpillDirectory({});
}

}  // namespace
}  // namespace mosaro

namespace mosaro {
namespace {

// Noise with a square of one colour painted over it per stroke.
ComPtr<IPict> Painted(IPict* under, int stroke) {
  ComPtr<IPict> picture;
  if (under) {
    // Paints on a copy, because the picture underneath is kept to compare an undo against.
    ThrowIfFailed(under->Clone(picture.Out()));
  } else {
    ThrowIfFailed(CreatePicture(kPictKindColor, 300, 300, picture.Out()));
    ComPtr<IPictAccess> access;
    ThrowIfFailed(picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()));
    // A fixed seed gives the same noise in each run; the top byte of the state is taken for each
    // of the 300 x 4 bytes of a row.
    std::uint32_t state = 99;
    for (int y = 0; y < 300; ++y) {
      std::uint8_t* row = access->GetRunPointerForWrite(0, y, 300);
      for (int x = 0; x < 1200; ++x) row[x] = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    }
    return picture;
  }
  ComPtr<IPictAccess> access;
  ThrowIfFailed(picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()));
  // Squares of neighbouring strokes overlap: stroke 1 covers x 20 to 59 and y 15 to 54, and stroke
  // 2 starts at (40, 30). Undoing stroke 2 thus has to bring back both noise and stroke 1's
  // colour.
  access->FillRect(20 * stroke, 15 * stroke, 40, 40, static_cast<std::uint8_t>(40 * stroke), 7, 9, 255);
  return picture;
}

// Only a's size is used, so b has to be at least as large; each row is compared over all 4 bytes
// of its pixels.
bool SamePixels(IPict* a, IPict* b) {
  ComPtr<IPictAccess> ra, rb;
  ThrowIfFailed(a->OpenAccess(kPictKindColor, kPictAccessRead, ra.Out()));
  ThrowIfFailed(b->OpenAccess(kPictKindColor, kPictAccessRead, rb.Out()));
  for (int y = 0; y < a->GetHeight(); ++y) {
    if (std::memcmp(ra->GetRunPointer(0, y, a->GetWidth()), rb->GetRunPointer(0, y, a->GetWidth()),
                    static_cast<std::size_t>(a->GetWidth()) * 4) != 0)
      return false;
  }
  return true;
}

// Strokes on a pending frame keep what they changed, not the frame, and
// undo to the very pixels before them, also after a change that nothing
// recorded.
TEST(PendingFrameUndo, StrokesKeepWhatTheyChangedAndUndoToTheSamePixels) {
  for (const bool unrecorded : {false, true}) {
    SCOPED_TRACE(unrecorded ? "with an unrecorded change at the end" : "every change recorded");
    ComPtr<CPendingFrame> frame(NewComObject<CPendingFrame>());
    std::vector<ComPtr<IPict>> pictures;
    pictures.push_back(Painted(nullptr, 0));
    // pictures[i] is the state after stroke i, with the plain noise at 0, and is what undoing
    // stroke i + 1 has to give.
    for (int stroke = 1; stroke <= 3; ++stroke) pictures.push_back(Painted(pictures.back(), stroke));
    std::vector<ComPtr<test::RecordingUndoStep>> steps;
    for (const ComPtr<IPict>& picture : pictures) {
      steps.push_back(ComPtr<test::RecordingUndoStep>(NewComObject<test::RecordingUndoStep>()));
      frame->Store(picture, 0.5, steps.back());
    }
    for (std::size_t i = 1; i < steps.size(); ++i) {
      ASSERT_EQ(steps[i]->ItemCount(), 1);
      // The item's 42 bytes, one square of 40 x 40 x 4 = 6400 bytes and 400 to spare make 6842,
      // against 360000 for the whole frame.
      EXPECT_LT(steps[i]->items[0]->GetMemorySize(0), 42u + 40 * 40 * 4 + 400) << "stroke " << i;
    }
    // No step knows of this change, so stroke 3's item finds other pixels than its stroke left and
    // must still give pictures[2].
    if (unrecorded) frame->Store(Painted(pictures.back(), 4), 0.5, nullptr);
    for (std::size_t i = steps.size() - 1; i > 0; --i) {
      steps[i]->ApplyAll();
      ASSERT_FALSE(frame->IsEmpty());
      EXPECT_TRUE(SamePixels(frame->CopyPicture(), pictures[i - 1])) << "undoing stroke " << i;
    }
    // The first store found the frame empty, so its undo leaves it empty again.
    steps[0]->ApplyAll();
    EXPECT_TRUE(frame->IsEmpty());
  }
}

}  // namespace
}  // namespace mosaro
