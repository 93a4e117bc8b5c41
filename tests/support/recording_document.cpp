/*
 * Implements the parts of the document doubles that need more than a stored field. Key tracks
 * answer with labels, the layer hands out its cached picture by time, and the document builds its
 * engine, which in turn builds its image layer. The pending progress text follows a first-one-wins
 * rule.
 */
#include "tests/support/recording_document.h"

#include "core/extent.h"
#include "core/settings_table.h"

namespace mosaro::test {

IKeyTrack* RecordingKeyTrack::UnionedWith(IKeyTrack* other) {
  // The result is a new track: "a" united with "b" is "a+b", and with null it is "a+".
  return NewComObject<RecordingKeyTrack>(label + "+" + TrackLabel(other));
}

IExtent* RecordingKeyTrack::GetTotalExtent() { return CreateExtent(); }

double RecordingKeyTrack::GetNextKey(Cursor& cursor, IExtent** value) {
  // Ends a walk over the keys at its first step, as there are none.
  cursor = -1;
  if (value) *value = nullptr;
  return 0.0;
}

std::string TrackLabel(IKeyTrack* track) {
  auto* recorded = dynamic_cast<RecordingKeyTrack*>(track);
  return recorded ? recorded->label : "";
}

RecordingObjectInstance::RecordingObjectInstance() : settings(CreateSettingsTable()) {}

void RecordingObjectInstance::Init(ISettingsTable* table, std::int16_t value, IShaper* object_shaper,
                                   IMovieDocument* owner) {
  settings = ComPtr<ISettingsTable>::Share(table);
  number = value;
  shaper = ComPtr<IShaper>::Share(object_shaper);
  document = owner;
}

IPict* RecordingAviLayer::GetCachedFrameAt(double time) {
  // The distance is taken in both directions, and the tolerance absorbs rounding: 0.1 + 0.2 still
  // finds a picture cached at 0.3.
  const double gap = time > cached_time ? time - cached_time : cached_time - time;
  return gap <= 1e-10 ? cached_picture.AddRef() : nullptr;
}

RecordingEditEngine::RecordingEditEngine() : image_layer(NewComObject<RecordingAviLayer>()) {}

IKeyTrack* RecordingEditEngine::GetActiveObjectExtents() {
  return active_object ? NewComObject<RecordingKeyTrack>(extents_label) : nullptr;
}

void RecordingEditEngine::SetActiveObject(bool present) {
  // Each call with true makes a fresh instance, so settings put into the previous one are gone.
  active_object = present ? ComPtr<RecordingObjectInstance>(NewComObject<RecordingObjectInstance>()) : nullptr;
}

RecordingMovieDocument::RecordingMovieDocument(std::string title, std::string path, bool with_engine)
    : title(std::move(title)), path(std::move(path)) {
  if (with_engine) {
    engine.Reset(NewComObject<RecordingEditEngine>());
    // A plain pointer back to the owner, so document and engine do not keep each other alive.
    engine->document = this;
  }
}

bool RecordingMovieDocument::GetPendingProgressText(int& caption, int& message) {
  caption = pending_caption;
  message = pending_message;
  return caption != -1 || message != -1;
}

void RecordingMovieDocument::SetPendingProgressText(int caption, int message) {
  // Logged before the rules below apply, so calls that change nothing are listed as well.
  pending_calls.emplace_back(caption, message);
  if (caption == -1 && message == -1) {
    pending_caption = pending_message = -1;
  } else if (pending_caption == -1 && pending_message == -1) {
    // Taken only while nothing is pending: after (5, 6) a call with (7, 8) leaves (5, 6) in place
    // until (-1, -1) clears it.
    pending_caption = caption;
    pending_message = message;
  }
}

}  // namespace mosaro::test
