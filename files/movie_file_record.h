#pragma once
// One open movie, shared by every movie-file layer that opened the same file.
// Records live in one list; a record is destroyed when its last layer lets it
// go. Names are canonical, case-sensitive paths (empty for an untitled movie)
// and each record keeps its own copy of its name.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/movie/movie_store.h"

namespace mosaro {

// Open-mode bits of the special name forms; records match only within one form.
inline constexpr std::uint32_t kNameFormBits = 0x0C00;

struct MovieFileRecord {
  std::string name;
  std::int32_t extra = 0;
  std::string kind;
  std::uint32_t open_mode = 0;
  std::int32_t use_count = 0;
  // The channel bits of the streams present.
  std::uint16_t channels = 0;
  std::shared_ptr<movie::MovieStore> store = std::make_shared<movie::MovieStore>();
  // The store's change count when the movie was opened or last saved.
  std::uint64_t saved_changes = 0;
  // The file the samples are read from on demand (null when the movie was
  // read whole or made new), and whether its change by another program has
  // been told.
  std::shared_ptr<const movie::FileSource> source;
  bool change_told = false;
  // Opened from a file cut short, with the frames that could be read of
  // those the file claims. The movie is not changed by that (only the user's
  // edits change it); a save over that file asks first, for the frames that
  // could not be read are gone once it is written.
  bool cut_short = false;
  std::uint32_t frames_read = 0;
  std::uint32_t frames_claimed = 0;
  // Frame size and duration given at creation, for a movie that has no image
  // stream yet.
  std::int32_t width = 0;
  std::int32_t height = 0;
  double frame_duration = 1.0 / 15.0;
};

// A canonical path: names of one file compare equal, letter case kept.
std::string CanonicalMoviePath(const std::string& path);

// The record open under that name with the same name-form bits, or null.
MovieFileRecord* FindMovieFileRecord(const std::string& name, std::uint32_t name_form_bits);
// A new record at the head of the list, used by nobody yet.
MovieFileRecord* AddMovieFileRecord();
// One user fewer; destroys the record at 0.
void ReleaseMovieFileRecord(MovieFileRecord* record);
// The open records, for tests.
int OpenMovieFileRecordCount();
// Calls visit for every open record.
void ForEachMovieFileRecord(const std::function<void(MovieFileRecord&)>& visit);

}  // namespace mosaro
