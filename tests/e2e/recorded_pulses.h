// The speaker's pulses in a recording of a sound server's output: 16-bit mono samples at 44.1 kHz,
// the game's 48 kHz stream resampled by the server, so edges are no longer single steps.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ravonik::e2e {

constexpr int kRecordingRate = 44'100;

struct RecordedPulse {
  long first = 0, last = 0;  // the first and last sample above the threshold
  // The lengths of the wave's half-periods that lie whole inside the pulse, in samples.
  std::vector<double> half_periods;
};

inline std::vector<std::int16_t> ReadSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> s(bytes.size() / 2);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return s;
}

// Pulses: stretches of samples above a threshold, a fraction of the wave's height, with gaps of
// at most `longest_gap` samples (the wave passing through zero; a millisecond) inside them. The
// one pulse finder of the tests: the window's recordings (16-bit samples) and the page's (its
// audio clock's floating-point samples, through ravonik_pulses) are measured by it alike.
template <typename Sample>
std::vector<RecordedPulse> FindPulses(const std::vector<Sample>& s, double threshold, double longest_gap) {
  std::vector<RecordedPulse> pulses;
  for (long i = 0; i < static_cast<long>(s.size()); ++i) {
    if (std::abs(static_cast<double>(s[i])) <= threshold) continue;
    if (!pulses.empty() && static_cast<double>(i - pulses.back().last) <= longest_gap)
      pulses.back().last = i;
    else
      pulses.push_back({i, i, {}});
  }
  // The wave's zero crossings between full-height samples, placed between the two samples.
  for (RecordedPulse& p : pulses) {
    double previous = -1;
    for (long i = p.first + 1; i <= p.last; ++i) {
      const double a = static_cast<double>(s[i - 1]), b = static_cast<double>(s[i]);
      if ((a < 0) == (b < 0) || std::max(std::abs(a), std::abs(b)) <= threshold) continue;
      const double crossing = static_cast<double>(i - 1) + a / (a - b);
      if (previous >= 0) p.half_periods.push_back(crossing - previous);
      previous = crossing;
    }
  }
  return pulses;
}

// The pulses of a sound server's recording: above 1000 of the 16-bit range.
inline std::vector<RecordedPulse> FindPulses(const std::vector<std::int16_t>& s) {
  return FindPulses(s, 1000, kRecordingRate / 1000);
}

}  // namespace ravonik::e2e
