/*
 * Checks what Invoke on the two kinds of deferred-call record reports to the target. A recording
 * target stores each notice with its track and times, so the tests can tell the extent passed to
 * Invoke from a track that the record holds itself, and can compare reference counts around the
 * record's life.
 */
#include "actions/undo_call.h"

#include <gtest/gtest.h>

#include "tests/support/recording_document.h"
#include "tests/support/recording_time_edit.h"

namespace mosaro {
namespace {

using test::RecordingKeyTrack;
using test::RecordingTimeEdit;

TEST(UndoCallTest, AnnouncesItsFramesOverTheCollectedExtent) {
  ComPtr<RecordingTimeEdit> target(NewComObject<RecordingTimeEdit>());
  ComPtr<RecordingKeyTrack> extent(NewComObject<RecordingKeyTrack>("collected"));
  CUndoCallPtr call(NewComObject<CUndoCall>()->Init(target.get(), 0.5, 1.5, 0));
  call->Invoke(extent.get());
  ASSERT_EQ(target->notices.size(), 1u);
  EXPECT_EQ(target->notices[0].track, extent.get());
  EXPECT_EQ(target->notices[0].t0, 0.5);
  EXPECT_EQ(target->notices[0].t1, 1.5);
  EXPECT_EQ(target->notices[0].call_list, nullptr);
}

TEST(UndoCallTest, ARecordWithAHeldTrackAnnouncesThatOneAndReleasesIt) {
  ComPtr<RecordingTimeEdit> target(NewComObject<RecordingTimeEdit>());
  ComPtr<RecordingKeyTrack> held(NewComObject<RecordingKeyTrack>("held"));
  ComPtr<RecordingKeyTrack> extent(NewComObject<RecordingKeyTrack>("collected"));
  {
    ComPtr<CUndoCallRef> call(NewComObject<CUndoCallRef>());
    call->Init(target.get(), 0.0, 2.0, 1);
    call->SetHeldInterface(static_cast<IKeyTrack*>(held.get()));
    // One reference is the local pointer's and the other the record's. The latter goes when the
    // record dies at the end of the block, before the count is checked again.
    EXPECT_EQ(held->RefCountForTesting(), 2);
    call->Invoke(extent.get());
  }
  EXPECT_EQ(held->RefCountForTesting(), 1);
  ASSERT_EQ(target->notices.size(), 1u);
  EXPECT_EQ(target->notices[0].track, held.get());
}

}  // namespace
}  // namespace mosaro
