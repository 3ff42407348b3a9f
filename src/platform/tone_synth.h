// The PC speaker as samples: a square wave switched on and off at exact sample positions.
#pragma once

#include <cstdint>
#include <deque>
#include <span>

namespace ravonik {

// Every switch-on sounds at least this long. The race switches its engine tone on and off a few
// microseconds apart once per frame; a real speaker cone still moves for a while after such a
// tap, and this is how long our speaker lets each tap ring: about half a frame, so a race buzzes
// at its frame rate.
inline constexpr std::uint64_t kTonePulseMicroseconds = 5'000;

// The wave fades in and out over this long at each switch, so no switch clicks.
inline constexpr std::uint64_t kToneRampMicroseconds = 250;

// The wave's height, in full-scale units.
inline constexpr float kToneAmplitude = 0.2f;

// Renders the speaker's wave from a schedule of switches given in samples. The wave's phase runs
// on through silence and frequency changes, so the only jumps in the output are the square
// wave's own edges. Not thread-safe: the audio side and the game side share it under a lock.
class ToneSynth {
 public:
  explicit ToneSynth(int sample_rate);

  int sample_rate() const { return sample_rate_; }
  // The next sample Render produces.
  std::int64_t position() const { return position_; }
  // True while nothing sounds and no switch is waiting.
  bool Silent() const { return pending_.empty() && !gate_ && envelope_ == 0; }

  // Switches the tone on at a sample position, or changes its frequency if it is on. A position
  // already rendered, or before the previous switch, is moved up to the earliest one still open.
  void On(std::int64_t sample, unsigned hertz);
  // Switches the tone off, but no earlier than the pulse length after the last switch-on.
  void Off(std::int64_t sample);

  // The next samples of the wave, in -1..1 or as 16-bit values.
  void Render(std::span<float> out);
  void Render(std::span<std::int16_t> out);

 private:
  struct Switch {
    std::int64_t sample;
    unsigned hertz;  // 0 for off
  };
  void Apply(const Switch& s);
  template <typename Sample>
  void RenderAs(std::span<Sample> out, float scale);

  int sample_rate_;
  std::int64_t pulse_samples_;
  int ramp_samples_;
  std::deque<Switch> pending_;
  // The schedule as it stands after every pending switch, for placing new ones.
  std::int64_t last_switch_ = 0;
  std::int64_t last_on_ = 0;
  bool scheduled_on_ = false;

  std::int64_t position_ = 0;
  bool gate_ = false;
  int envelope_ = 0;         // the gate's envelope, 0..ramp_samples_
  std::uint32_t phase_ = 0;  // one period is the full 32-bit range
  std::uint32_t step_ = 0;   // phase advance per sample
};

// Places the game's moments on the audio stream. The audio side reports, each time it renders,
// which sample it starts at and the game clock's time; a moment of the game clock then maps to
// the sample being rendered at that time plus a fixed latency, so a switch made "now" is still
// ahead of the audio. A callback that comes late (a busy machine) only makes the audio look
// further behind than it is, so the mapping follows the earliest callbacks: it moves later at
// once when a callback shows the audio ahead of it by more than a small tolerance, and earlier
// only when a whole second of callbacks has shown the audio behind it by half the latency (the
// audio lost time: the machine was too busy to feed it). It moves earlier gradually, a tenth of
// the time that passes, so switches made meanwhile keep their order and never run together. In
// between it stays put, so switches keep their exact spacing.
class ToneClock {
 public:
  ToneClock(int sample_rate, std::uint64_t latency_microseconds);

  // The audio side is about to render from `sample` on, at game-clock time `now_microseconds`.
  void Rendering(std::int64_t sample, std::uint64_t now_microseconds);
  // The sample at which a switch made at this game-clock time sounds; 0 before the first
  // Rendering (the synth moves it up to the first open sample).
  std::int64_t SampleAt(std::uint64_t microseconds) const;

 private:
  double SamplesFor(std::uint64_t microseconds) const;

  int sample_rate_;
  double latency_samples_;
  double tolerance_samples_;
  bool anchored_ = false;
  double offset_ = 0;  // sample = microseconds in samples + offset
  // Where a move earlier is heading.
  double target_ = 0;
  std::uint64_t last_time_ = 0;
  // The highest offset the callbacks of the current second have shown.
  double second_best_ = 0;
  std::uint64_t second_start_ = 0;
};

}  // namespace ravonik
