// The speaker's square wave rendered from a schedule of switches, and the game clock's mapping
// onto the audio stream.
#include "platform/tone_synth.h"

#include <algorithm>
#include <cmath>

namespace ravonik {
namespace {

std::int64_t SamplesOf(std::uint64_t microseconds, int sample_rate) {
  return static_cast<std::int64_t>((microseconds * static_cast<std::uint64_t>(sample_rate) + 500'000) /
                                   1'000'000);
}

}  // namespace

ToneSynth::ToneSynth(int sample_rate)
    : sample_rate_(sample_rate),
      pulse_samples_(SamplesOf(kTonePulseMicroseconds, sample_rate)),
      ramp_samples_(
          static_cast<int>(std::max<std::int64_t>(1, SamplesOf(kToneRampMicroseconds, sample_rate)))) {}

void ToneSynth::On(std::int64_t sample, unsigned hertz) {
  if (hertz == 0) {
    Off(sample);
    return;
  }
  const std::int64_t at = std::max({sample, position_, last_switch_});
  pending_.push_back({at, hertz});
  last_switch_ = at;
  last_on_ = at;
  scheduled_on_ = true;
}

void ToneSynth::Off(std::int64_t sample) {
  if (!scheduled_on_) return;
  const std::int64_t at = std::max({sample, last_on_ + pulse_samples_, position_, last_switch_});
  pending_.push_back({at, 0});
  last_switch_ = at;
  scheduled_on_ = false;
}

void ToneSynth::Apply(const Switch& s) {
  if (s.hertz == 0) {
    gate_ = false;
    return;
  }
  gate_ = true;
  // Frequencies at or above half the sample rate cannot be rendered; they stay just below it.
  const std::uint64_t hertz =
      std::min<std::uint64_t>(s.hertz, static_cast<std::uint64_t>(sample_rate_ / 2 - 1));
  const auto rate = static_cast<std::uint64_t>(sample_rate_);
  step_ = static_cast<std::uint32_t>(((hertz << 32) + rate / 2) / rate);
}

template <typename Sample>
void ToneSynth::RenderAs(std::span<Sample> out, float scale) {
  std::size_t i = 0;
  while (i < out.size()) {
    while (!pending_.empty() && pending_.front().sample <= position_) {
      Apply(pending_.front());
      pending_.pop_front();
    }
    // Up to the next switch nothing changes but the wave and its envelope.
    std::size_t run = out.size() - i;
    if (!pending_.empty())
      run = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(run), pending_.front().sample - position_));
    if (!gate_ && envelope_ == 0) {
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(i), run, Sample{0});
      phase_ += static_cast<std::uint32_t>(step_ * static_cast<std::uint64_t>(run));
    } else {
      const float height = kToneAmplitude * scale / static_cast<float>(ramp_samples_);
      for (std::size_t k = 0; k < run; ++k) {
        envelope_ = gate_ ? std::min(envelope_ + 1, ramp_samples_) : std::max(envelope_ - 1, 0);
        const float v = height * static_cast<float>(envelope_);
        out[i + k] = static_cast<Sample>(phase_ < 0x8000'0000u ? v : -v);
        phase_ += step_;
      }
    }
    i += run;
    position_ += static_cast<std::int64_t>(run);
  }
}

void ToneSynth::Render(std::span<float> out) {
  RenderAs(out, 1.0f);
}

void ToneSynth::Render(std::span<std::int16_t> out) {
  RenderAs(out, 32767.0f);
}

ToneClock::ToneClock(int sample_rate, std::uint64_t latency_microseconds)
    : sample_rate_(sample_rate),
      latency_samples_(static_cast<double>(latency_microseconds) * sample_rate / 1e6),
      tolerance_samples_(latency_samples_ / 6) {}

double ToneClock::SamplesFor(std::uint64_t microseconds) const {
  return static_cast<double>(microseconds) * sample_rate_ / 1e6;
}

void ToneClock::Rendering(std::int64_t sample, std::uint64_t now_microseconds) {
  constexpr std::uint64_t kSecond = 1'000'000;
  constexpr double kSlewPerSample = 0.1;
  const double offset = static_cast<double>(sample) - SamplesFor(now_microseconds) + latency_samples_;
  if (!anchored_) {
    anchored_ = true;
    offset_ = target_ = second_best_ = offset;
    second_start_ = last_time_ = now_microseconds;
    return;
  }
  const double elapsed = SamplesFor(now_microseconds - std::min(last_time_, now_microseconds));
  last_time_ = now_microseconds;
  if (offset > offset_ + tolerance_samples_) offset_ = target_ = offset;
  second_best_ = std::max(second_best_, offset);
  if (now_microseconds - second_start_ >= kSecond) {
    if (second_best_ < offset_ - latency_samples_ / 2) target_ = second_best_;
    second_best_ = offset;
    second_start_ = now_microseconds;
  }
  if (target_ < offset_) offset_ = std::max(target_, offset_ - elapsed * kSlewPerSample);
}

std::int64_t ToneClock::SampleAt(std::uint64_t microseconds) const {
  if (!anchored_) return 0;
  return static_cast<std::int64_t>(std::llround(SamplesFor(microseconds) + offset_));
}

}  // namespace ravonik
