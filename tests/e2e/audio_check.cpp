// Checks the speaker's sound as the game wrote it through SDL's disk audio driver (16-bit mono
// samples): silence at the title, then the race's engine buzz, one pulse of about 5 ms per 10 ms
// frame. Prints what it measured; the exit status says whether it is right. With --pulses it
// only prints how many pulses the stream holds so far.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

constexpr int kRate = 48'000;
constexpr long kFrame = kRate / 100;       // 10 ms
constexpr long kPulse = kRate / 200;       // 5 ms
constexpr long kRamp = kRate / 4000;       // 0.25 ms
constexpr long kTitleSilence = kRate / 4;  // the title wait lasts longer than this

struct Run {
  long first, last;
};

}  // namespace

int main(int argc, char** argv) {
  const bool count_only = argc == 3 && std::string_view(argv[1]) == "--pulses";
  if (argc != 2 && !count_only) {
    std::fprintf(stderr, "usage: %s [--pulses] SAMPLES.raw\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[argc - 1], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> s(bytes.size() / 2);
  std::copy_n(bytes.data(), s.size() * 2, reinterpret_cast<char*>(s.data()));

  std::vector<Run> runs;
  for (long i = 0; i < static_cast<long>(s.size()); ++i) {
    if (s[i] == 0) continue;
    if (!runs.empty() && runs.back().last == i - 1)
      runs.back().last = i;
    else
      runs.push_back({i, i});
  }
  if (count_only) {
    std::printf("%zu\n", runs.size());
    return 0;
  }
  std::printf("%zu samples, %zu pulses\n", s.size(), runs.size());
  if (runs.size() < 2) return 1;
  std::printf("silence before the first pulse: %ld samples\n", runs.front().first);
  bool ok = runs.front().first >= kTitleSilence;

  // The pulses that follow the one before by about a frame: the race's buzz, which a crash's
  // pauses interrupt.
  std::vector<long> lengths, spacings;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    lengths.push_back(runs[i].last - runs[i].first + 1);
    const long spacing = i > 0 ? runs[i].first - runs[i - 1].first : 0;
    if (i > 0 && std::labs(spacing - kFrame) <= kFrame / 10) spacings.push_back(spacing);
  }
  std::printf("pulses a frame after the one before: %zu\n", spacings.size());
  ok = ok && spacings.size() >= 40;
  if (!spacings.empty()) {
    std::sort(spacings.begin(), spacings.end());
    const long median = spacings[spacings.size() / 2];
    std::printf("their spacing: median %ld samples (%ld..%ld)\n", median, spacings.front(), spacings.back());
    ok = ok && std::labs(median - kFrame) <= kFrame / 50;
  }
  // The last pulse may be cut short by the end of the stream. A busy machine can run two frames'
  // switch-ons together into one longer pulse now and then, never more than rarely.
  lengths.pop_back();
  const long right = std::count_if(lengths.begin(), lengths.end(),
                                   [](long n) { return n >= kPulse && n <= kPulse + kRamp + 2; });
  std::sort(lengths.begin(), lengths.end());
  std::printf("pulse length: %ld..%ld samples, %ld of %zu within %ld..%ld\n", lengths.front(), lengths.back(),
              right, lengths.size(), kPulse, kPulse + kRamp + 2);
  ok = ok && lengths.front() >= kPulse && right * 10 >= static_cast<long>(lengths.size()) * 9;

  // No clicks: neighbours differ by at most a ramp step unless the wave changes polarity.
  const int height = *std::max_element(s.begin(), s.end());
  int worst = 0;
  for (std::size_t i = 1; i < s.size(); ++i)
    if (static_cast<int>(s[i]) * s[i - 1] >= 0) worst = std::max(worst, std::abs(s[i] - s[i - 1]));
  std::printf("height %d, largest step outside the edges %d\n", height, worst);
  ok = ok && height > 0 && worst <= height / kRamp + 1;
  std::puts(ok ? "sound is right" : "sound is WRONG");
  return ok ? 0 : 1;
}
