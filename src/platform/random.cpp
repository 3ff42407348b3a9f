// xorshift64* seeded through SplitMix64, and the seed the clock gives.
#include "platform/random.h"

#include "platform/backend.h"

namespace ravonik {

std::uint64_t TimeOfDaySeed(const TimeOfDay& t) {
  return ((std::uint64_t(t.hours) * 60 + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
}

void RandomGenerator::Seed(std::uint64_t seed) {
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  state_ = z ? z : 0x9E3779B97F4A7C15ull;  // xorshift must never hold zero
}

std::uint64_t RandomGenerator::Next() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return state_ * 0x2545F4914F6CDD1Dull;
}

std::uint32_t RandomGenerator::Below(std::uint32_t n) {
  if (n == 0) return 0;
  // Take the top 32 bits and reject the incomplete last block of the range.
  const std::uint32_t limit = static_cast<std::uint32_t>(0x100000000ull - (0x100000000ull % n));
  for (;;) {
    const std::uint64_t r = Next() >> 32;
    if (limit == 0 || r < limit) return static_cast<std::uint32_t>(r % n);
  }
}

}  // namespace ravonik
