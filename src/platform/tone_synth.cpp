// The speaker's square wave rendered from a schedule of switches, and the game clock's mapping
// onto the audio stream.
#include "platform/tone_synth.h"

#include <algorithm>
#include <cmath>

namespace ravonik {
namespace {

// Rounds to the nearest sample, halves up: 5'000 microseconds at 44100 Hz are 220.5 samples and
// give 221.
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
  // Never going back before the last switch keeps pending_ in sample order, so RenderAs need only
  // look at its front.
  const std::int64_t at = std::max({sample, position_, last_switch_});
  pending_.push_back({at, hertz});
  last_switch_ = at;
  last_on_ = at;
  scheduled_on_ = true;
}

void ToneSynth::Off(std::int64_t sample) {
  if (!scheduled_on_) return;
  // With a pulse of 221 samples, an On at 1000 followed by an Off at 1010 ends at 1221, and an On
  // at 1100 after that waits until 1221 too.
  const std::int64_t at = std::max({sample, last_on_ + pulse_samples_, position_, last_switch_});
  pending_.push_back({at, 0});
  last_switch_ = at;
  scheduled_on_ = false;
}

void ToneSynth::Apply(const Switch& s) {
  if (s.hertz == 0) {
    // step_ is kept, so the phase runs on at the old frequency through the fade and the silence.
    gate_ = false;
    return;
  }
  gate_ = true;
  // Frequencies at or above half the sample rate cannot be rendered; they stay just below it.
  const std::uint64_t hertz =
      std::min<std::uint64_t>(s.hertz, static_cast<std::uint64_t>(sample_rate_ / 2 - 1));
  const auto rate = static_cast<std::uint64_t>(sample_rate_);
  // The share of the 32-bit period per sample, rounded: 12000 Hz at 48000 gives 2^30, two samples
  // up and two down.
  step_ = static_cast<std::uint32_t>(((hertz << 32) + rate / 2) / rate);
}

template <typename Sample>
void ToneSynth::RenderAs(std::span<Sample> out, float scale) {
  std::size_t i = 0;
  while (i < out.size()) {
    // All switches due by now apply before the next sample: an off and an on at the same one leave
    // the gate open, with no fade between.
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
      // Wraps exactly as `run` single steps would, so skipping the silence leaves the same phase.
      phase_ += static_cast<std::uint32_t>(step_ * static_cast<std::uint64_t>(run));
    } else {
      const float height = kToneAmplitude * scale / static_cast<float>(ramp_samples_);
      for (std::size_t k = 0; k < run; ++k) {
        // Moves one step per sample from wherever it stands, so a switch during a fade turns it
        // round without a jump.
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

ToneClock::ToneClock(int sample_rate)
    : sample_rate_(sample_rate),
      guard_(SamplesOf(kGuardMicroseconds)),
      margin_(SamplesOf(kMarginMicroseconds)),
      tolerance_(SamplesOf(kToleranceMicroseconds)) {}

std::int64_t ToneClock::SamplesOf(std::uint64_t microseconds) const {
  return ravonik::SamplesOf(microseconds, sample_rate_);
}

void ToneClock::Rendered(std::int64_t end, std::uint64_t now) {
  const std::int64_t lead = end - SamplesOf(now);
  last_lead_ = lead;
  // The leads of the window, latest last, each higher than every later one: the first is the
  // window's highest.
  while (!window_.empty() && (window_.back().lead <= lead || window_.back().time > now)) window_.pop_back();
  window_.push_back({now, lead});
  while (window_.front().time + kWindowMicroseconds < now) window_.pop_front();
  // At 48000 Hz the guard is 96 and the margin 288: a first lead of 1000 sets the offset to 1288,
  // a lead of 1192 leaves it there, and 1193 moves it to 1481.
  if (!anchored_ || lead + guard_ > offset_) {
    anchored_ = true;
    offset_ = lead + margin_;
    earlier_.reset();
    return;
  }
  // Only noted here, for SampleForOn to apply: with an offset of 1288 and a highest lead of 700,
  // the target 988 is more than the tolerance of 192 below.
  const std::int64_t target = window_.front().lead + margin_;
  if (target + tolerance_ < offset_)
    earlier_ = target;
  else
    earlier_.reset();
}

std::int64_t ToneClock::SampleAt(std::uint64_t moment) const {
  return anchored_ ? SamplesOf(moment) + offset_ : 0;
}

std::int64_t ToneClock::SampleForOn(std::uint64_t moment, std::int64_t quiet_from) {
  if (earlier_) {
    // Never so early that the switch-on would land in samples already rendered.
    const std::int64_t to = std::max({*earlier_, quiet_from - SamplesOf(moment), last_lead_ + guard_});
    // While the tone is on, quiet_from is the largest sample, so a frequency change moves nothing.
    if (to < offset_) offset_ = to;
    // A move cut short stays waiting, and a later switch-on can finish it.
    if (to <= *earlier_) earlier_.reset();
  }
  return SampleAt(moment);
}

ToneStream::ToneStream(int sample_rate) : synth_(sample_rate), clock_(sample_rate) {}

std::uint64_t SwitchMoment(std::optional<std::uint64_t> wait_end, std::uint64_t now, std::uint64_t early) {
  if (!wait_end) return now;
  // The unsigned difference is taken larger minus smaller, so it cannot wrap. After a wait ending
  // at 50'000, a switch at 53'000 counts as 50'000, one at 61'000 as itself.
  const bool near =
      *wait_end <= now ? now - *wait_end <= kSwitchNearWaitMicroseconds : *wait_end - now <= early;
  return near ? *wait_end : now;
}

void ToneStream::On(unsigned hertz, std::uint64_t now) {
  synth_.On(clock_.SampleForOn(SwitchMoment(wait_end_, now), synth_.QuietFrom()), hertz);
}

void ToneStream::Off(std::uint64_t now) {
  synth_.Off(clock_.SampleAt(SwitchMoment(wait_end_, now)));
}

void ToneStream::Render(std::span<std::int16_t> out, std::uint64_t now) {
  // Must come before the synth renders: position() then still excludes this buffer, which would
  // otherwise count twice.
  clock_.Rendered(synth_.position() + static_cast<std::int64_t>(out.size()), now);
  synth_.Render(out);
}

bool ToneStream::PlayedOut(std::int64_t samples) const {
  const std::int64_t quiet = synth_.QuietFrom();
  // Testing for the largest sample first keeps the sum from overflowing while the tone is on.
  return quiet != std::numeric_limits<std::int64_t>::max() && synth_.position() >= quiet + samples;
}

}  // namespace ravonik
