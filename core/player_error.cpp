/*
 * Holds the error record in a function-local static, built at the first call.
 */
#include "core/player_error.h"

namespace mosaro {

PlayerErrorRecord& LastPlayerError() {
  static PlayerErrorRecord record;
  return record;
}

}  // namespace mosaro
