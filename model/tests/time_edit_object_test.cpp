/*
 * Drives the engine's time-edit chain and checks the companion behind it, which renders frames
 * with the active object, caches them and passes changes on to the notifier, the time bar and the
 * views. The fixture's parts record what reaches them, so render counts, cached times and event
 * texts show whether a picture was drawn or came from the cache. The chain is only told of cuts
 * and insertions; a test therefore changes the layer's frame count first and then announces the
 * edit. The same order holds for undo: the count is restored before the recorded calls are
 * replayed.
 */
#include "model/time_edit_object.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/interface_list.h"
#include "core/interfaces/thumbnail_cache.h"
#include "core/interfaces/undo.h"
#include "model/key_track.h"
#include "model/tests/engine_fixture.h"
#include "platform/thumbs/thumbnail_cache.h"

namespace mosaro {
namespace {

using test::EngineFixture;
using test::MakePicture;
using test::RecordingStroke;
using test::RedAt;

// Takes over the reference the chain returns, so a call whose result is ignored still releases its
// picture.
ComPtr<IPict> FrameAt(ITimeEdit* chain, double t) { return ComPtr<IPict>(chain->GetFrameAt(t)); }

// The count is passed as a 16-bit number, which limits a list to 32767 times.
void SetKeyTimes(ITimeEdit* chain, std::vector<double> times) {
  chain->SetKeyTimes(times.data(), static_cast<std::int16_t>(times.size()));
}

// Invokes the call list's records newest first, as the undo history does.
void Replay(IInterfaceList* calls) {
  // The newest record is at the head. Each one is taken off before it is invoked, and the null
  // list keeps the invocation from recording an undo of its own, so the loop ends.
  while (calls->GetCount() > 0) {
    auto call = QueryAs<IUndoCall>(calls->RemoveHead().get());
    call->Invoke(nullptr);
  }
}

struct CompanionTest : testing::Test {
  CTimeEditObject& Companion() { return movie.engine->GetCompanion(); }
  ITimeEdit* Chain() { return movie.engine->GetTimeEdit(); }
  EngineFixture movie;
};

TEST_F(CompanionTest, AViewedTimeRendersOnceAndOtherTimesEveryTime) {
  SetKeyTimes(Chain(), {0.3});
  movie.CreateObject("Rectangle");
  ComPtr<IPict> first = FrameAt(Chain(), 0.3);
  ComPtr<IPict> second = FrameAt(Chain(), 0.3);
  EXPECT_EQ(movie.script->renders, 1);
  EXPECT_EQ(RedAt(second, 0, 0), 3);    // the target's frame
  EXPECT_EQ(RedAt(second, 1, 0), 200);  // with the object drawn in
  EXPECT_EQ(movie.notifier->events.back(), "cached 0.300 0.300");
  FrameAt(Chain(), 0.5);
  FrameAt(Chain(), 0.5);
  // One render for the two requests at 0.3 and one for each request at 0.5, which is not a key
  // time and so is not kept.
  EXPECT_EQ(movie.script->renders, 3);
  EXPECT_EQ(Companion().CachedTimes(), (std::vector<double>{0.3}));
}

TEST_F(CompanionTest, CachedPicturesAreSharedAndNeverWrittenThrough) {
  SetKeyTimes(Chain(), {0.3});
  ComPtr<IPict> handed = FrameAt(Chain(), 0.3);
  test::Draw(handed);
  // Draw leaves red 200 at (1, 0). Reading 0 there shows that drawing into the picture handed out
  // did not reach the cached one.
  EXPECT_EQ(RedAt(FrameAt(Chain(), 0.3), 1, 0), 0);
  // A picture handed in is copied before it is kept.
  ComPtr<IPict> mine = MakePicture(9);
  Chain()->SetCachedFrame(mine, 0.7);
  test::Draw(mine);
  EXPECT_EQ(RedAt(FrameAt(Chain(), 0.7), 1, 0), 0);
  // Red 9 comes from the picture handed in; it is kept although 0.7 is not among the key times.
  EXPECT_EQ(RedAt(FrameAt(Chain(), 0.7), 0, 0), 9);
  // Both temporaries live until the end of the statement, so two different addresses really mean
  // two pictures, one for each request.
  EXPECT_NE(FrameAt(Chain(), 0.7).get(), FrameAt(Chain(), 0.7).get());
}

TEST_F(CompanionTest, TheBusyGuardCoversEveryPathIntoTheCache) {
  // 0.4 is a key time too, so without the guard the nested reads below would leave a picture in
  // the cache.
  SetKeyTimes(Chain(), {0.3, 0.4});
  movie.CreateObject("Rectangle");
  std::vector<int> seen;
  movie.script->on_render = [&](IPict* picture, double) -> IStroke* {
    // A shaper that reads frames while it renders gets the target's own
    // pictures: no recursion, nothing cached.
    seen.push_back(RedAt(FrameAt(Chain(), 0.4), 1, 0));
    seen.push_back(RedAt(ComPtr<IPict>(Chain()->GetFrameInto(0.4, nullptr)), 1, 0));
    seen.push_back(RedAt(ComPtr<IPict>(movie.engine->GetTimeEditObject()->GetObjectPictureAt(0.4)), 1, 0));
    Chain()->SetCachedFrame(MakePicture(50), 0.4);
    test::Draw(picture);
    return nullptr;
  };
  FrameAt(Chain(), 0.3);
  EXPECT_EQ(movie.script->renders, 1);
  // Red 0 at (1, 0) in all three means that the object was not drawn into the nested pictures. The
  // render count of 1 says the same.
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 0}));
  // The picture handed in for 0.4 during the render was ignored as well, so only the outer frame
  // was cached.
  EXPECT_EQ(Companion().CachedTimes(), (std::vector<double>{0.3}));
  // A render that throws leaves the guard down.
  movie.script->on_render = [](IPict*, double) -> IStroke* { throw CUserException(); };
  EXPECT_THROW(FrameAt(Chain(), 0.4), CUserException);
  // Back to the shaper's default drawing. If the guard were still up after the throw, the next
  // request would get the plain target picture and 0.4 would not be cached.
  movie.script->on_render = nullptr;
  FrameAt(Chain(), 0.4);
  EXPECT_EQ(Companion().CachedTimes(), (std::vector<double>{0.4, 0.3}));
}

TEST_F(CompanionTest, StrokesAreFlushedOrHandedToTheNotifier) {
  SetKeyTimes(Chain(), {0.3});
  movie.CreateObject("Rectangle");
  ComPtr<RecordingStroke> stroke(NewComObject<RecordingStroke>());
  // Each render returns a new reference that passes to its caller, while the test keeps its own
  // for the checks.
  movie.script->on_render = [&](IPict*, double) { return static_cast<IStroke*>(stroke.AddRef()); };
  FrameAt(Chain(), 0.3);
  // A render for the cache has no use for the stroke afterwards, so it is flushed at once, with a
  // null argument.
  EXPECT_EQ(stroke->flushes, (std::vector<IUnknown*>{nullptr}));
  // GetFrameInto on a registered frame with no ready render draws again and
  // gives the stroke to the notifier.
  movie.notifier->registered = true;
  ComPtr<IPict> into(Chain()->GetFrameInto(0.3, nullptr));
  EXPECT_EQ(movie.script->renders, 2);
  ASSERT_EQ(movie.notifier->taken.size(), 1u);
  EXPECT_EQ(movie.notifier->taken[0], stroke.get());
  // A ready render, or an unregistered frame, answers the cached picture.
  movie.notifier->rendered_ready = true;
  // GetFrameInto returns a reference the caller owns, which is given back here because only the
  // render count matters.
  Chain()->GetFrameInto(0.3, nullptr)->Release();
  movie.notifier->registered = false;
  Chain()->GetFrameInto(0.3, nullptr)->Release();
  EXPECT_EQ(movie.script->renders, 2);
}

TEST_F(CompanionTest, GetFrameIntoCachesAtAnyTimeOnlyWithAnActiveObject) {
  Chain()->GetFrameInto(0.5, nullptr)->Release();
  EXPECT_TRUE(Companion().CachedTimes().empty());
  movie.CreateObject("Rectangle");
  Chain()->GetFrameInto(0.5, nullptr)->Release();
  // No key times are set in this test. FrameAt would not keep a picture at 0.5, but GetFrameInto
  // does as soon as an object is active.
  EXPECT_EQ(Companion().CachedTimes(), (std::vector<double>{0.5}));
  EXPECT_EQ(movie.script->renders, 1);
}

TEST_F(CompanionTest, ObjectPictureOnlyWhereTheObjectIs) {
  movie.CreateObject("Rectangle");
  // From 0.5 on the object has no extent, which means it is not there: the request at 0.6 must
  // give no picture instead of the bare frame.
  movie.script->extent_at = [](double t) -> IExtent* { return t < 0.5 ? CreateExtent(IntRect{0, 0, 2, 2}) : nullptr; };
  EXPECT_EQ(ComPtr<IPict>(movie.engine->GetTimeEditObject()->GetObjectPictureAt(0.6)), nullptr);
  ComPtr<IPict> drawn(movie.engine->GetTimeEditObject()->GetObjectPictureAt(0.2));
  EXPECT_EQ(RedAt(drawn, 1, 0), 200);
  // The same moment without the object, so (1, 0) stays untouched.
  ComPtr<IPict> plain(movie.engine->GetTimeEditObject()->GetTargetPictureAt(0.2));
  EXPECT_EQ(RedAt(plain, 1, 0), 0);
}

TEST_F(CompanionTest, NewViewedTimesDropAndReportTheOthers) {
  SetKeyTimes(Chain(), {0.1, 0.2, 0.3});
  for (double t : {0.1, 0.2, 0.3}) FrameAt(Chain(), t);
  movie.notifier->events.clear();
  SetKeyTimes(Chain(), {0.2});
  EXPECT_EQ(Companion().CachedTimes(), (std::vector<double>{0.2}));
  // Each dropped picture is announced as a range of its own, the latest first, and nothing is said
  // of 0.2, which stays.
  EXPECT_EQ(movie.notifier->events, (std::vector<std::string>{"invalidate 0.300 0.300", "invalidate 0.100 0.100"}));
  // The new key times also travel down the chain to the readers, which log how many they got.
  for (auto& reader : movie.readers) EXPECT_EQ(reader->log.back(), "key times 1");
}

// Frames cut and inserted with d = 0.5.
struct CutCompanionTest : testing::Test {
  // Ten frames of half a second, so the frame at time t has the number t / 0.5.
  CutCompanionTest() : movie(10, 0.5) {}
  ITimeEdit* Chain() { return movie.engine->GetTimeEdit(); }
  EngineFixture movie;
};

TEST_F(CutCompanionTest, RemovedFramesMoveAndDropCachedTimes) {
  // The times are given out of order on purpose; the cache still lists them from latest to
  // earliest.
  SetKeyTimes(Chain(), {1.5, 3.0, 0.5});
  for (double t : {0.5, 1.5, 3.0}) FrameAt(Chain(), t);
  movie.layers[0]->frames = 7;  // the movie after the cut
  // The second time is the start of the last removed frame. The frames at 1.0, 1.5 and 2.0 go,
  // which is why the layer now has 7.
  Chain()->FramesRemoved(1.0, 2.0, nullptr);
  EXPECT_EQ(movie.engine->GetCompanion().CachedTimes(), (std::vector<double>{1.5, 0.5}));
  // Frame number 3.0 / 0.5 = 6, now found at 3.0 - 1.5 = 1.5. The picture moved along in the cache
  // and was not rendered again.
  EXPECT_EQ(RedAt(FrameAt(Chain(), 1.5)), 6);  // the frame that was at 3.0
  EXPECT_EQ(movie.notifier->events.back(), "cached 1.500 1.500");
  // The change reaches to 5.0, the length before the cut, so that the part of the bar the movie no
  // longer fills is updated too.
  EXPECT_EQ(movie.time_bar->events, (std::vector<std::string>{"update", "changed 1.000 5.000"}));
}

TEST_F(CutCompanionTest, InsertedFramesShiftCachedTimes) {
  SetKeyTimes(Chain(), {1.0, 0.5});
  for (double t : {0.5, 1.0}) FrameAt(Chain(), t);
  movie.layers[0]->frames = 14;
  ComPtr<IInterfaceList> calls(CreateInterfaceList());
  // The range 1.0 to 1.5 is two frames, inserted twice: four frames or 2.0 seconds. The layer
  // grows from 10 to 14 and the picture at 1.0 moves to 3.0, while 0.5 lies before the insertion
  // and stays.
  Chain()->FramesInserted(1.0, 1.5, calls, 2);
  EXPECT_EQ(movie.engine->GetCompanion().CachedTimes(), (std::vector<double>{3.0, 0.5}));
  EXPECT_EQ(movie.notifier->events.back(), "shift 1.000 2.000");
  // Undo removes the inserted length again: frames 1.0 .. 2.5.
  movie.layers[0]->frames = 10;
  Replay(calls);
  EXPECT_EQ(movie.notifier->events.back(), "shift 1.000 -2.000");
  EXPECT_EQ(movie.engine->GetCompanion().CachedTimes(), (std::vector<double>{1.0, 0.5}));
}

// from and last are the starts of the first and last frames cut; before and after are the time of
// an inactive view on either side of the cut.
struct ViewTimeCase {
  const char* name;
  double from, last;
  double before;
  double after;
};

// Found by the test library through the argument's namespace, so that a failure shows the case's
// name and not the bytes of the struct.
void PrintTo(const ViewTimeCase& c, std::ostream* out) { *out << c.name; }

class ViewTimesAfterCutTest : public testing::TestWithParam<ViewTimeCase> {};

// Ten frames of one second; the engine's length is already the length after
// the cut when the companion hears of it.
TEST_P(ViewTimesAfterCutTest, InactiveViewsFollowTheCut) {
  const ViewTimeCase& c = GetParam();
  EngineFixture movie(10, 1.0);
  auto& view = movie.AddView(c.before);
  auto& active = movie.AddView(c.before);
  movie.document->active_view = &active;
  // Both ends are counted: a cut from 7.0 to 9.0 takes 9 - 7 + 1 = 3 frames and leaves 7.
  movie.layers[0]->frames = 10 - static_cast<int>(c.last - c.from + 1.0);
  movie.engine->GetTimeEdit()->FramesRemoved(c.from, c.last, nullptr);
  EXPECT_EQ(view.time, c.after);
  // The companion leaves the active view's time alone, even where the same time in another view
  // moves.
  EXPECT_EQ(active.time, c.before);
  const double last_frame = movie.engine->GetMovieLength() - 1.0;
  // A view is repainted only if it ends at or after the cut. In the first case 8.0 is brought back
  // to the new last frame, 6.0, which lies before 7.0, so there is no redraw. In the middle cut
  // 8.0 becomes 6.0, past 2.0, and is redrawn from 2.0 to 7.0.
  const bool repaints = c.after >= c.from;
  EXPECT_EQ(view.redraws.size(), repaints ? 1u : 0u);
  if (repaints) {
    EXPECT_EQ(view.redraws[0].first, c.from);
    EXPECT_EQ(view.redraws[0].last, last_frame);
  }
  EXPECT_EQ(movie.document->views_updated, 1);
}

// The names become part of the test names, where the library accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cuts, ViewTimesAfterCutTest,
                         testing::Values(ViewTimeCase{"inside_the_cut_at_the_end", 7.0, 9.0, 8.0, 6.0},
                                         ViewTimeCase{"before_the_cut_at_the_end", 7.0, 9.0, 5.0, 5.0},
                                         ViewTimeCase{"after_a_cut_in_the_middle", 2.0, 3.0, 8.0, 6.0},
                                         ViewTimeCase{"on_the_first_cut_frame", 2.0, 3.0, 2.0, 2.0},
                                         ViewTimeCase{"before_a_cut_in_the_middle", 2.0, 3.0, 1.0, 1.0}),
                         [](const testing::TestParamInfo<ViewTimeCase>& info) { return std::string(info.param.name); });

TEST(CompanionInsert, ViewsAtOrAfterTheInsertionMoveLater) {
  EngineFixture movie(10, 1.0);
  auto& before = movie.AddView(1.0);
  auto& after = movie.AddView(4.0);
  auto& active = movie.AddView(4.0);
  movie.document->active_view = &active;
  movie.layers[0]->frames = 12;
  // Two frames of one second inserted once: the view at 4.0 moves to 6.0, and its redraw runs to
  // the new last frame, 12 - 1 = 11.
  movie.engine->GetTimeEdit()->FramesInserted(2.0, 3.0, nullptr, 1);
  EXPECT_EQ(before.time, 1.0);
  EXPECT_EQ(after.time, 6.0);
  EXPECT_EQ(active.time, 4.0);
  EXPECT_TRUE(before.redraws.empty());
  ASSERT_EQ(after.redraws.size(), 1u);
  EXPECT_EQ(after.redraws[0].last, 11.0);
}

TEST(CompanionUndo, ReplayingTheCallListAnnouncesTheFramesAgain) {
  EngineFixture movie(10, 1.0);
  ITimeEdit* chain = movie.engine->GetTimeEdit();
  ComPtr<IInterfaceList> calls(CreateInterfaceList());
  chain->FramesChanged(nullptr, 2.0, 4.0, calls);
  // Recording a call also sets the list's flag.
  EXPECT_TRUE(calls->GetFlag());
  movie.layers[0]->frames = 8;
  chain->FramesRemoved(5.0, 6.0, calls);
  ASSERT_EQ(calls->GetCount(), 2);
  movie.time_bar->events.clear();
  // The movie gets its length back before the replay, since the range announced for the frames put
  // back runs to the movie's end, now 10.0.
  movie.layers[0]->frames = 10;
  Replay(calls);
  // Newest first: the cut is inserted back, then the change is announced.
  EXPECT_EQ(movie.time_bar->events,
            (std::vector<std::string>{"update", "changed 5.000 10.000", "changed 2.000 4.000"}));
  EXPECT_EQ(calls->GetCount(), 0);  // invoking records nothing new
}

TEST(CompanionKeys, KeysChangedDropsUnkeptPicturesAndRepaintsTheRectangles) {
  EngineFixture movie;
  auto& view = movie.AddView(0.2);
  ITimeEdit* chain = movie.engine->GetTimeEdit();
  SetKeyTimes(chain, {0.2, 0.4});
  FrameAt(chain, 0.2);
  FrameAt(chain, 0.4);
  // Handing a picture in marks it as kept, although one rendered for the same time is already
  // cached. The picture at 0.2 stays unmarked and is the one that goes.
  chain->SetCachedFrame(MakePicture(1), 0.4);  // kept: handed in for its layer
  ComPtr<IKeyTrack> track(CreateKeyTrack());
  IKeyTrack::Cursor cursor = 0;
  track->SetRectAt(cursor, 0.2, IntRect{0, 0, 2, 2});
  track->SetRectAt(cursor, 0.4, IntRect{0, 0, 2, 2});
  chain->FramesChanged(track, 0.2, 0.4, nullptr);
  EXPECT_EQ(movie.engine->GetCompanion().CachedTimes(), (std::vector<double>{0.4}));
  // The notifier's range goes one frame further than the last changed time, from 0.4 to 0.5, so
  // that the last frame is covered in full.
  EXPECT_EQ(movie.notifier->events.back(), "forget 0.200 0.500");
  ASSERT_EQ(view.redraws.size(), 1u);
  // The view receives the track itself, whose rectangles tell it what to repaint.
  EXPECT_EQ(view.redraws[0].track, track.get());
  chain->DropCachedFrame(0.0, 1.0);  // kept pictures survive this too
  EXPECT_EQ(movie.engine->GetCompanion().CachedTimes(), (std::vector<double>{0.4}));
}

TEST(CompanionThumbnails, RenderedOncePerSizeAndFromDiskUntilTheMovieChanges) {
  const auto directory = std::filesystem::path(MOSARO_BINARY_DIR) / "engine_thumbs";
  // Files left by an earlier run would answer the first fetch, which must find nothing.
  std::filesystem::remove_all(directory);
  ComPtr<IThumbnailCache> cache(CreateThumbnailCache(directory));
  // Each fetch runs on a new engine; without a picture to draw from, only
  // the disk cache can answer.
  auto fetch = [&](std::int32_t width, bool drawable) {
    EngineFixture movie;
    movie.host->thumbnail_cache = cache;
    // The image layer's pending picture is what the thumbnail shows.
    if (drawable) movie.layers[0]->cached_picture = MakePicture(77);
    movie.layers[0]->cached_time = 0.3;
    std::int32_t out = 0;
    const std::int32_t id = movie.engine->GetThumbnail(0.3, 0.4, width, 2, 5, &out);
    EXPECT_EQ(out, id);
    const ThumbnailImage* image = cache->GetImage(static_cast<std::uint32_t>(id));
    // The image's first byte is enough to recognize the picture made with 77; -1 means that the
    // cache has no image for the number returned.
    return image ? image->pixels[0] : -1;
  };
  // The order of these fetches matters. The first shows that a miss is not stored, the second
  // draws and stores, and the third can only be answered by what the second left behind.
  EXPECT_EQ(fetch(2, false), -1);
  EXPECT_EQ(fetch(2, true), 77);
  EXPECT_EQ(fetch(2, false), 77);
  EXPECT_EQ(fetch(3, false), -1);  // another size renders on its own
  EXPECT_EQ(fetch(3, true), 77);
  // The path is made of the size, the fifth argument padded to eight digits and the start time in
  // millionths of a second: 0.3 becomes 300000.
  EXPECT_TRUE(std::filesystem::exists(directory / "2x2" / "00000005" / "300000.thumb"));

  EngineFixture movie;
  movie.host->thumbnail_cache = cache;
  movie.engine->GetThumbnail(0.3, 0.4, 2, 2, 5, nullptr);
  IThumbnailClient* client = movie.engine->GetThumbnailClient();
  movie.engine->GetThumbnail(0.3, 0.4, 2, 2, 5, nullptr);
  EXPECT_EQ(movie.engine->GetThumbnailClient(), client);  // same size: same client
  // A change that touches the thumbnail's time has to delete its file, or later engines would go
  // on showing the old picture.
  movie.engine->GetTimeEdit()->FramesChanged(nullptr, 0.3, 0.3, nullptr);
  EXPECT_FALSE(std::filesystem::exists(directory / "2x2" / "00000005" / "300000.thumb"));
  movie.engine->GetThumbnail(0.3, 0.4, 4, 4, 5, nullptr);
  // Another size replaces the client instead of resizing what it has already made.
  EXPECT_EQ(movie.engine->GetThumbnailClient()->GetWidth(), 4);
  // Without a picture or a movie to draw from, nothing is kept.
  EXPECT_EQ(movie.engine->GetThumbnail(0.5, 0.6, 4, 4, 5, nullptr), 0);
  EngineFixture no_cache;
  std::int32_t untouched = -7;
  EXPECT_EQ(no_cache.engine->GetThumbnail(0.3, 0.4, 2, 2, 5, &untouched), 0);
  // Without a cache the result is 0 and the output is not written at all, so a caller must not
  // read it without a value of its own in it.
  EXPECT_EQ(untouched, -7);
}

}  // namespace
}  // namespace mosaro
