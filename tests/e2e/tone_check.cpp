// Checks a recording of a race's engine tone, played through a sound server, against the race's
// trace (JSON Lines from ravonik-replay --trace): one pulse for each race frame, a frame apart,
// from the first race frame to the last, each at its gear's pitch. Prints what it measured; the
// exit status says whether it is right. With --pulses it only prints how many pulses the
// recording holds so far.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "recorded_pulses.h"

namespace {

using ravonik::e2e::kRecordingRate;
using ravonik::e2e::RecordedPulse;

constexpr double kFrameMs = 10.0;

double Ms(double samples) {
  return samples * 1000.0 / kRecordingRate;
}

// Every race frame's gear at its end, in order.
std::vector<int> RaceGears(const std::string& path) {
  std::ifstream in(path);
  std::vector<int> gears;
  const std::string_view key = "\"Gear\": ";
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find(key);
    if (at != std::string::npos) gears.push_back(std::atoi(line.c_str() + at + key.size()));
  }
  return gears;
}

}  // namespace

int main(int argc, char** argv) {
  const bool count_only = argc == 3 && std::string_view(argv[1]) == "--pulses";
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s RECORDING.raw TRACE.jsonl | --pulses RECORDING.raw\n", argv[0]);
    return 2;
  }
  const std::vector<RecordedPulse> pulses =
      ravonik::e2e::FindPulses(ravonik::e2e::ReadSamples(argv[count_only ? 2 : 1]));
  if (count_only) {
    std::printf("%zu\n", pulses.size());
    return 0;
  }
  const std::vector<int> gears = RaceGears(argv[2]);
  const long frames = static_cast<long>(gears.size());
  std::printf("%ld race frames, %zu pulses\n", frames, pulses.size());
  if (frames < 100 || pulses.size() < 2) return 1;
  bool ok = true;
  auto check = [&ok](bool right, const char* what) {
    if (!right) std::printf("WRONG: %s\n", what);
    ok = ok && right;
  };
  check(pulses.size() * 100 >= static_cast<std::size_t>(frames) * 97,
        "fewer than 97 % of the frames have a pulse");
  check(pulses.size() <= static_cast<std::size_t>(frames), "more pulses than frames");

  std::vector<double> spacings, lengths;
  for (std::size_t i = 0; i < pulses.size(); ++i) {
    lengths.push_back(Ms(pulses[i].last - pulses[i].first + 1));
    if (i > 0) spacings.push_back(Ms(pulses[i].first - pulses[i - 1].first));
  }
  const auto within = [](const std::vector<double>& v, double low, double high) {
    return std::count_if(v.begin(), v.end(), [&](double x) { return x >= low && x <= high; });
  };
  const long on_time = within(spacings, kFrameMs - 0.5, kFrameMs + 0.5);
  std::vector<double> sorted = spacings;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  std::printf("spacing: median %.3f ms, %.3f..%.3f ms, %ld of %zu (%.1f %%) within 9.5..10.5 ms\n", median,
              sorted.front(), sorted.back(), on_time, spacings.size(), 100.0 * on_time / spacings.size());
  check(std::abs(median - kFrameMs) <= 0.2, "the median spacing is not 10.0 +- 0.2 ms");
  check(on_time * 100 >= static_cast<long>(spacings.size()) * 95,
        "fewer than 95 % of the spacings within 9.5..10.5 ms");
  const double span = Ms(pulses.back().first - pulses.front().first);
  std::printf("from the first pulse to the last: %.1f ms for %ld frames\n", span, frames);
  // A pulse missing at either end shortens it by a frame; a server that loses time while
  // playing (its stream ran dry) only lengthens it.
  check(span >= (frames - 1) * kFrameMs - kFrameMs / 2,
        "the sound does not run from the first race frame to the last");
  const long whole = within(lengths, 4.8, 5.7);
  std::printf("pulse length: %ld of %zu within 4.8..5.7 ms\n", whole, lengths.size());
  check(whole * 100 >= static_cast<long>(lengths.size()) * 95,
        "fewer than 95 % of the pulses about 5 ms long");

  // Each frame's tone is 50 Hz a gear above 50 Hz, plus up to 49 Hz at random, in the gear the
  // frame before ended in (the first frame's is 1). A pulse's frame is found from its time; only
  // pulses three frames from any change of gear are measured, and 97 % of their half-periods
  // must lie in the gear's band.
  int measured[6] = {}, wrong[6] = {};
  for (const RecordedPulse& p : pulses) {
    const long frame = std::lround(Ms(p.first - pulses.front().first) / kFrameMs);  // 0 for the first
    bool steady = true;
    const auto gear_of = [&](long f) {
      return f <= 0 ? 1 : gears[static_cast<std::size_t>(std::min(f, frames) - 1)];
    };
    for (long f = frame - 3; f <= frame + 3; ++f) steady = steady && gear_of(f) == gear_of(frame);
    if (!steady || p.half_periods.empty()) continue;
    const int gear = gear_of(frame);
    const double lowest = 50.0 + 50 * gear, highest = lowest + 49;
    for (double half : p.half_periods) {
      const double hertz = kRecordingRate / (2 * half);
      ++measured[gear];
      if (hertz < lowest * 0.985 || hertz > highest * 1.015) ++wrong[gear];
    }
  }
  for (int gear = 1; gear <= 5; ++gear) {
    if (measured[gear] == 0) continue;
    std::printf("gear %d: %d half-periods measured, %d outside %d..%d Hz\n", gear, measured[gear],
                wrong[gear], 50 + 50 * gear, 99 + 50 * gear);
    // A pulse the server broke up (its stream ran dry for a moment) can give a stray one.
    check(wrong[gear] * 100 <= measured[gear] * 3, "pulses' pitch does not fit their gear");
  }
  check(measured[1] >= 10 && measured[5] >= 50, "too few pulses of gears 1 and 5 to measure their pitch");
  std::puts(ok ? "sound is right" : "sound is WRONG");
  return ok ? 0 : 1;
}
