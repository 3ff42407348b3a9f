// The run time's random generator: small, portable, and the same sequence for a seed everywhere.
#pragma once

#include <cstdint>

namespace ravonik {

struct TimeOfDay;

// The seed the game takes from the clock: hundredths of a second since midnight.
std::uint64_t TimeOfDaySeed(const TimeOfDay& t);

// xorshift64* with a SplitMix64-scrambled seed; Below(n) is unbiased by rejection, so a recorded
// game replays identically on every compiler and library.
class RandomGenerator {
 public:
  void Seed(std::uint64_t seed);
  std::uint64_t Next();
  // A uniformly distributed integer in 0..n-1 (0 when n is 0).
  std::uint32_t Below(std::uint32_t n);

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace ravonik
