#pragma once
// The program's seeded random numbers: a 15-bit linear congruential
// generator with a 32-bit state. Seeding with s sets the state to s; each
// draw sets state = state x 214013 + 2531011 (mod 2^32) and answers
// (state >> 16) & 0x7FFF. The sprays draw from it and must repeat, so
// display code keeps a generator of its own.

#include <cstdint>

namespace mosaro {

class CRandom15 {
 public:
  static constexpr std::int32_t kMax = 32767;

  void Seed(std::uint32_t seed) { state_ = seed; }
  std::int32_t Draw() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<std::int32_t>((state_ >> 16) & 0x7FFF);
  }
  // trunc(draw x length / 32767): 0..length.
  std::int32_t Fraction(std::int32_t length) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(Draw()) * length / kMax);
  }

 private:
  std::uint32_t state_ = 1;
};

// The program-wide generator.
CRandom15& ProgramRandom();

}  // namespace mosaro
