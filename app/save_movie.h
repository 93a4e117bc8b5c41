#pragma once
// The save road of a movie document: File > Save, Save As, Save All and the
// save on closing decide to save; DoSaveMovie chooses or takes the name,
// decides from its extension what is written (the movie in its own or
// another format, one frame or a numbered series of pictures, the mask file,
// or the macro being recorded), writes it and decides whether the document
// takes the name.
//
// Faults mended: a failed save deletes only a file that this save created
// (never a file that was there before), and the undo history is replaced
// only once the movie was written.

#include <string>

namespace mosaro {

class CWispApp;
class IMovieDocument;
class IMovieLayer;

// What the save road needs of a movie document beyond IMovieDocument.
class IMovieSaveSite {
 public:
  virtual IMovieDocument& Document() = 0;
  // The document takes the path.
  virtual void AdoptPathName(const std::string& path) = 0;
  // The document template's filter extension ("" for the main one).
  virtual std::string FilterExtension() = 0;
  // A new, empty undo history in place of the old one.
  virtual void ReplaceUndoHistory() = 0;
  // Writes the engine's selection extents into the movie's information
  // channel; false when they cannot be written.
  virtual bool SaveSelectionExtents(IMovieLayer* movie) = 0;
  // The views' picture caches keep only the times the views show.
  virtual void SetViewedTimes() = 0;

 protected:
  ~IMovieSaveSite() = default;
};

// path empty: the user is asked for a name (the Save As dialog).
bool DoSaveMovie(CWispApp& app, IMovieSaveSite& site, std::string path, bool allow_macro_file);
// The document's save slot: the mask file for a mask extension, else the
// movie. Message 128 and false for a format the writers do not handle.
bool SaveMovieDocument(IMovieSaveSite& site, const std::string& path);
// The movie's mask channel alone as a mask file; message 130 and false
// when the movie has none.
bool SaveMaskFile(const std::string& path, IMovieLayer* mask_movie, IMovieDocument* document);
// Cuts the information channel's samples past the last frame.
void TrimInformationChannel(IMovieLayer* movie);
// Writes the frame at time (-1.0: this document's current time) as a
// one-frame movie of image and alpha.
bool SaveFrameAs(IMovieDocument& document, const std::string& path, double time);

}  // namespace mosaro
