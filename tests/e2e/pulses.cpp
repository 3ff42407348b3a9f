// ravonik_pulses RATE THRESHOLD FILE: the speaker's pulses in a recording of 32-bit floating-point
// samples at RATE per second (the page's audio, as its tests record it), found as the window's
// tone tests find them in theirs. Writes one line a pulse: its first and last sample above
// THRESHOLD, then the lengths of the wave's half-periods whole inside it, in samples.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recorded_pulses.h"

int main(int argc, char** argv) {
  char* end = nullptr;
  const double rate = argc == 4 ? std::strtod(argv[1], &end) : 0;
  const bool rate_ok = argc == 4 && *end == '\0' && rate > 0;
  const double threshold = rate_ok ? std::strtod(argv[2], &end) : 0;
  if (!rate_ok || *end != '\0' || threshold <= 0) {
    std::fprintf(stderr, "usage: ravonik_pulses RATE THRESHOLD SAMPLES.f32\n");
    return 2;
  }
  std::ifstream in(argv[3], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "ravonik_pulses: cannot read %s\n", argv[3]);
    return 2;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::copy_n(bytes.data(), samples.size() * sizeof(float), reinterpret_cast<char*>(samples.data()));
  for (const ravonik::e2e::RecordedPulse& p : ravonik::e2e::FindPulses(samples, threshold, rate / 1000)) {
    std::printf("%ld %ld", p.first, p.last);
    for (const double h : p.half_periods) std::printf(" %.17g", h);
    std::printf("\n");
  }
  return 0;
}
