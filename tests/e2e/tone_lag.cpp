// Measures the speaker's lag on a PulseAudio server: plays a race's pulses, one every 10 ms on the
// game clock, through the window backend's speaker, while recording the server's null sink `rec`
// with the moment each recorded sample reached the recording. The lag of a pulse is the time
// from the moment its frame was paced to until the server played it. The speaker closes right
// after the last switch, so the recording also shows whether closing lets the last pulses play.
// Prints what it measured; the exit status says whether 97 % of the pulses sounded within 30 ms
// of their frames, the last one included.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_speaker.h"
#include "recorded_pulses.h"

namespace {

using Clock = std::chrono::steady_clock;
using ravonik::e2e::kRecordingRate;

constexpr int kFrames = 200;
constexpr std::uint64_t kFrameMicroseconds = 10'000;
constexpr std::uint64_t kMostLagMicroseconds = 30'000;

// The null sink's monitor, read in blocks of 10 ms, as parec reads it in the tone tests (smaller
// blocks make the server run the null sink in such small steps that the speaker's stream runs
// dry at times). A block can only be read after its last sample was played, so the earliest
// reads give the tightest bound on when each sample was.
class Recorder {
 public:
  explicit Recorder(Clock::time_point start) : start_(start) {}
  ~Recorder() { Stop(); }

  bool Start() {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRecordingRate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = kBlock * sizeof(std::int16_t);
    int error = 0;
    stream_ = pa_simple_new(nullptr, "ravonik-tone-lag", PA_STREAM_RECORD, "rec.monitor", "lag", &spec,
                            nullptr, &attr, &error);
    if (!stream_) {
      std::fprintf(stderr, "cannot record rec.monitor: %s\n", pa_strerror(error));
      return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (stream_) pa_simple_free(stream_);
    stream_ = nullptr;
  }
  std::size_t Samples() {
    std::lock_guard lock(mutex_);
    return samples_.size();
  }
  const std::vector<std::int16_t>& samples() const { return samples_; }
  // The latest game-clock time the recording's first sample can have been played at.
  double FirstSampleMicroseconds() const { return first_sample_; }

 private:
  static constexpr std::size_t kBlock = 441;

  void Run() {
    std::int16_t block[kBlock];
    int error = 0;
    while (!stop_ && pa_simple_read(stream_, block, sizeof block, &error) == 0) {
      const double now = std::chrono::duration<double, std::micro>(Clock::now() - start_).count();
      std::lock_guard lock(mutex_);
      samples_.insert(samples_.end(), block, block + kBlock);
      first_sample_ = std::min(first_sample_, now - samples_.size() * 1e6 / kRecordingRate);
    }
  }

  Clock::time_point start_;
  pa_simple* stream_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::int16_t> samples_;
  double first_sample_ = 1e300;
};

}  // namespace

int main() {
  const Clock::time_point start = Clock::now();
  auto micros = [&] {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
  };
  Recorder recorder(start);
  if (!recorder.Start()) return 1;
  // The recording and the speaker's stream both take a while to start.
  while (recorder.Samples() < kRecordingRate / 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::unique_ptr<ravonik::SdlSpeaker> speaker = ravonik::SdlSpeaker::Open(start);
  if (!speaker) {
    std::fprintf(stderr, "no sound device\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));

  std::vector<std::uint64_t> moments;
  std::vector<std::uint64_t> lateness;
  std::uint64_t moment = micros();
  for (int f = 0; f < kFrames; ++f) {
    moment += kFrameMicroseconds;
    speaker->WaitUntil(moment);
    std::this_thread::sleep_until(start + std::chrono::microseconds(moment));
    lateness.push_back(micros() - moment);
    speaker->ToneOn(325);
    speaker->ToneOff();
    moments.push_back(moment);
  }
  const std::uint64_t closing = micros();
  speaker.reset();
  const std::uint64_t closed = micros();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  recorder.Stop();

  const std::vector<ravonik::e2e::RecordedPulse> pulses = ravonik::e2e::FindPulses(recorder.samples());
  std::printf("%zu pulses of %d; closing the speaker took %.1f ms\n", pulses.size(), kFrames,
              static_cast<double>(closed - closing) / 1000);
  std::sort(lateness.begin(), lateness.end());
  std::printf("switches late by %.1f ms at most, %.1f ms in the median\n", lateness.back() / 1000.0,
              lateness[lateness.size() / 2] / 1000.0);
  // Each pulse's frame, counted from the first pulse's by the time between them, so that a pulse
  // lost, or run together with the next one, on a busy machine does not shift the rest.
  std::vector<double> lags;
  long frame = -1;
  for (std::size_t i = 0; i < pulses.size(); ++i) {
    const double frames =
        i == 0 ? 1 : (pulses[i].first - pulses[i - 1].first) * 1e6 / kRecordingRate / kFrameMicroseconds;
    // No pulse can stand for a frame that leaves too few frames for the pulses after it: a stream
    // that ran dry once delays every later pulse, by more than half a frame at times, which would
    // otherwise move all of them onto the next frame's moment.
    if (frames < 0.5) continue;  // run together with the one before
    const long frames_left_needed = static_cast<long>(pulses.size() - i);
    frame = std::max(frame + 1, std::min(frame + std::lround(frames), long{kFrames} - frames_left_needed));
    if (frame >= kFrames) continue;
    const double played = recorder.FirstSampleMicroseconds() + pulses[i].first * 1e6 / kRecordingRate;
    lags.push_back(played - static_cast<double>(moments[static_cast<std::size_t>(frame)]));
  }
  if (lags.empty()) return 1;
  const bool last_heard = frame == kFrames - 1;
  std::sort(lags.begin(), lags.end());
  const auto in_time =
      std::count_if(lags.begin(), lags.end(), [](double lag) { return lag <= kMostLagMicroseconds; });
  std::printf("lag: %.1f..%.1f ms, median %.1f ms; %ld of %d pulses within %.0f ms; the last pulse %s\n",
              lags.front() / 1000, lags.back() / 1000, lags[lags.size() / 2] / 1000,
              static_cast<long>(in_time), kFrames, kMostLagMicroseconds / 1000.0,
              last_heard ? "heard" : "MISSING");
  return in_time * 100 >= kFrames * 97 && last_heard ? 0 : 1;
}
