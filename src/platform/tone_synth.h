// The PC speaker as samples: a square wave switched on and off at exact sample positions.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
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
  // The sample from which everything scheduled has finished sounding, the fade of the last
  // switch-off included; the largest sample while the tone is left on.
  std::int64_t QuietFrom() const {
    return scheduled_on_ ? std::numeric_limits<std::int64_t>::max() : last_switch_ + ramp_samples_;
  }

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

// Places the game's moments on the audio stream. A moment of the game clock maps to a sample at
// a fixed offset, so switches made a frame apart on the game clock land exactly a frame apart in
// the stream. Each time the audio side renders, it reports how far the stream is rendered at
// which moment of the game clock: its lead. The offset stays ahead of every lead by at least a
// guard, so a switch made now lands in samples not rendered yet, and so, as a rule, does one
// made some milliseconds after its moment (a game that woke late from its wait). The offset
// changes in single steps, and only when the leads show that it must:
//  - a lead that comes within the guard of the offset (the stream runs further ahead, as when it
//    starts or refills and asks for several buffers at once) moves it later at once, to the
//    margin ahead of that lead;
//  - when all the leads of the last window stayed well behind the offset (the stream started
//    late, or lost time while the machine was too busy to feed it), a switch-on moves it
//    earlier, to the margin ahead of the window's highest lead, as far as that keeps the
//    switch-on after the end of the pulse before it: a move earlier never makes pulses run
//    together.
// Callbacks that come late only show lower leads, which a window's highest lead passes over, so
// they move nothing.
class ToneClock {
 public:
  // The least the offset stays ahead of the leads.
  static constexpr std::uint64_t kGuardMicroseconds = 2'000;
  // How far ahead of a lead the offset goes when it moves: a switch made up to about this long
  // after its moment still lands in samples not rendered yet, and the leads can rise by most
  // of it before the offset must move again.
  static constexpr std::uint64_t kMarginMicroseconds = 6'000;
  // The offset moves earlier only when that gains more than this.
  static constexpr std::uint64_t kToleranceMicroseconds = 4'000;
  // How long the leads are watched before the offset moves earlier.
  static constexpr std::uint64_t kWindowMicroseconds = 500'000;

  explicit ToneClock(int sample_rate);

  // At game-clock time `now`, the stream is rendered up to (not including) sample `end`.
  void Rendered(std::int64_t end, std::uint64_t now);
  // The sample at which a switch meant for this moment sounds; 0 before the first Rendered (the
  // synth moves it up to the first open sample).
  std::int64_t SampleAt(std::uint64_t moment) const;
  // The same for a switch-on, which also makes a waiting move earlier, as far as the switch-on
  // stays at or after `quiet_from`, where the sound scheduled before it has ended.
  std::int64_t SampleForOn(std::uint64_t moment, std::int64_t quiet_from);

 private:
  std::int64_t SamplesOf(std::uint64_t microseconds) const;

  int sample_rate_;
  std::int64_t guard_, margin_, tolerance_;
  bool anchored_ = false;
  std::int64_t offset_ = 0;  // sample = game-clock time in samples + offset
  std::int64_t last_lead_ = 0;
  // The offset a switch-on may move it earlier to.
  std::optional<std::int64_t> earlier_;
  struct Lead {
    std::uint64_t time;
    std::int64_t lead;
  };
  // The leads of the last window that no later lead is as high as.
  std::deque<Lead> window_;
};

// The moment of the game clock a switch made at `now` belongs to: the end of the game's last wait
// when it is made within a frame's time of it, or before it by at most `early` (the moment the
// game paced its frame to, whatever the moment it happened to run at after the wait; a browser's
// wait may end a little early, or a refresh before its end), else `now` itself.
inline constexpr std::uint64_t kSwitchNearWaitMicroseconds = 10'000;
std::uint64_t SwitchMoment(std::optional<std::uint64_t> wait_end, std::uint64_t now,
                           std::uint64_t early = kSwitchNearWaitMicroseconds);

// The speaker as one audio stream: the game's switches placed on it by the tone clock, at their
// moments, and rendered by the synth. Not thread-safe: the audio side and the game side share it
// under a lock.
class ToneStream {
 public:
  explicit ToneStream(int sample_rate);

  // The game waits until this moment of the game clock.
  void WaitUntil(std::uint64_t moment) { wait_end_ = moment; }
  // The game's switches, made at game-clock time `now`.
  void On(unsigned hertz, std::uint64_t now);
  void Off(std::uint64_t now);
  // The audio side: the next samples, rendered at game-clock time `now`.
  void Render(std::span<std::int16_t> out, std::uint64_t now);
  // True once everything switched on has sounded and a further `samples` have been rendered.
  bool PlayedOut(std::int64_t samples) const;

 private:
  ToneSynth synth_;
  ToneClock clock_;
  std::optional<std::uint64_t> wait_end_;
};

}  // namespace ravonik
