#pragma once
// The record of the movie player's last failure. The movie-file layer fills it
// whenever a player call fails; the exception reporter reads it to name the
// failure of a status of the player's facility.

#include <cstdint>
#include <string>

namespace mosaro {

struct PlayerErrorRecord {
  std::uint16_t code = 0;
  // At most 255 characters; empty when the player gave no text.
  std::string text;
};

// The one record of the process.
PlayerErrorRecord& LastPlayerError();

}  // namespace mosaro
