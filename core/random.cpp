/*
 * Holds the one generator that callers across the program share and advance.
 */
#include "core/random.h"

namespace mosaro {

CRandom15& ProgramRandom() {
  static CRandom15 random;
  return random;
}

}  // namespace mosaro
