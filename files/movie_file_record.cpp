/*
 * Keeps the open movies in one list that owns them, so a record's pointer holds until its last
 * user lets go. AddMovieFileRecord hands out a record with a use count of 0, and whoever takes it
 * must raise the count. ReleaseMovieFileRecord lowers it again and destroys the record.
 */
#include "files/movie_file_record.h"

#include <algorithm>
#include <filesystem>
#include <list>

namespace mosaro {

namespace {

std::list<std::unique_ptr<MovieFileRecord>>& Records() {
  static std::list<std::unique_ptr<MovieFileRecord>> records;
  return records;
}

}  // namespace

std::string CanonicalMoviePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  return error ? path : full.string();
}

MovieFileRecord* FindMovieFileRecord(const std::string& name, std::uint32_t name_form_bits) {
  for (const auto& record : Records()) {
    if (record->name == name && (record->open_mode & kNameFormBits) == (name_form_bits & kNameFormBits)) {
      return record.get();
    }
  }
  return nullptr;
}

MovieFileRecord* AddMovieFileRecord() {
  Records().push_front(std::make_unique<MovieFileRecord>());
  return Records().front().get();
}

void ReleaseMovieFileRecord(MovieFileRecord* record) {
  // A record that nobody has taken yet drops below 0 here and is removed as well.
  if (!record || --record->use_count > 0) return;
  Records().remove_if([record](const auto& held) { return held.get() == record; });
}

int OpenMovieFileRecordCount() { return static_cast<int>(Records().size()); }

void ForEachMovieFileRecord(const std::function<void(MovieFileRecord&)>& visit) {
  for (const auto& record : Records()) visit(*record);
}

}  // namespace mosaro
