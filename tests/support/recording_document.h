#pragma once
// Doubles of a movie document and what hangs off it: the editing engine, its
// active object, its image layer and key tracks. Fields are public so tests
// can set the state the road reads and look at what it changed.

#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/object_instance.h"

namespace mosaro::test {

// A key track known by its label; a union is labelled "a+b".
class RecordingKeyTrack : public CComObject<IKeyTrack> {
 public:
  explicit RecordingKeyTrack(std::string label) : label(std::move(label)) {}
  IKeyTrack* UnionedWith(IKeyTrack* other) override;
  std::string label;
};

// The label of a track made by RecordingKeyTrack, "" for null.
std::string TrackLabel(IKeyTrack* track);

class RecordingObjectInstance : public CComObject<IObjectInstance> {
 public:
  RecordingObjectInstance();
  ISettingsTable* GetSettings() override { return settings.get(); }
  ComPtr<ISettingsTable> settings;
};

class RecordingAviLayer : public CComObject<IAviLayer> {
 public:
  IMovieLayer* GetMovieLayer() override { return movie_layer; }
  bool HasCachedFrame() override { return cached_frame; }
  IMovieLayer* movie_layer = nullptr;
  bool cached_frame = false;
};

class RecordingEditEngine : public CComObject<IEditEngine> {
 public:
  RecordingEditEngine();
  IMovieDocument* GetDocument() override { return document; }
  IAviLayer* GetImageLayer() override { return image_layer.get(); }
  std::int32_t TimeToFrame(double time) override {
    return static_cast<std::int32_t>(time / frame_duration + 0.5);
  }
  IObjectInstance* GetActiveObject() override { return active_object.get(); }
  std::int16_t GetActiveObjectNumber() override { return active_object ? active_object_number : 0; }
  // A new track labelled extents_label while there is an active object.
  IKeyTrack* GetActiveObjectExtents() override;

  // Gives the engine an active object (numbered 7); false takes it away.
  void SetActiveObject(bool present);

  IMovieDocument* document = nullptr;
  ComPtr<RecordingAviLayer> image_layer;
  ComPtr<RecordingObjectInstance> active_object;
  std::int16_t active_object_number = 7;
  double frame_duration = 0.1;
  std::string extents_label = "object";
};

class RecordingMovieDocument : public CComObject<IMovieDocument> {
 public:
  // With an engine unless told otherwise.
  explicit RecordingMovieDocument(std::string title, std::string path = {}, bool with_engine = true);
  IEditEngine* GetEditEngine() override { return engine.get(); }
  IAppHost* GetHost() override { return host; }
  bool GetPendingProgressText(int& caption, int& message) override;
  void SetPendingProgressText(int caption, int message) override;
  CUndoHistory* GetUndoHistory() override { return history; }
  std::string GetPathName() override { return path; }
  std::string GetTitle() override { return title; }
  bool IsModified() override { return modified; }
  void SetModifiedFlag(bool value) override { modified = value; }

  std::string title;
  std::string path;
  ComPtr<RecordingEditEngine> engine;
  IAppHost* host = nullptr;
  // Owned by the test; the document only hands it out.
  CUndoHistory* history = nullptr;
  bool modified = false;
  int pending_caption = -1;
  int pending_message = -1;
  std::vector<std::pair<int, int>> pending_calls;
};

}  // namespace mosaro::test
