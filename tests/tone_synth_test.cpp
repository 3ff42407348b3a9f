// The speaker's samples for known schedules of switches: pitch, pulse length and spacing, clicks,
// phase, silence; and the game clock's placement of switches on the audio stream.
#include "platform/tone_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace ravonik {
namespace {

constexpr int kRate = 48'000;
constexpr std::int64_t kPulse = kTonePulseMicroseconds * kRate / 1'000'000;  // 240 samples
constexpr std::int64_t kRamp = kToneRampMicroseconds * kRate / 1'000'000;    // 12 samples
constexpr std::int64_t kFrame = 480;                                         // 10 ms

std::vector<float> Render(ToneSynth& synth, std::size_t samples, std::size_t block = 512) {
  std::vector<float> out(samples);
  // Rendered in audio-sized blocks, as the callback does, so switches fall inside and across them.
  for (std::size_t at = 0; at < samples; at += block)
    synth.Render(std::span<float>(out).subspan(at, std::min(block, samples - at)));
  return out;
}

// Runs of sound: [first, last] sample index of every stretch of non-zero samples.
struct SoundRun {
  std::int64_t first, last;
};
std::vector<SoundRun> SoundRunsOf(const std::vector<float>& s) {
  std::vector<SoundRun> runs;
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(s.size()); ++i) {
    if (s[i] == 0) continue;
    if (!runs.empty() && runs.back().last == i - 1)
      runs.back().last = i;
    else
      runs.push_back({i, i});
  }
  return runs;
}

// The positions where the wave changes polarity (the square's edges): sample i differs in sign
// from sample i - 1, both sounding.
std::vector<std::int64_t> Edges(const std::vector<float>& s) {
  std::vector<std::int64_t> edges;
  for (std::size_t i = 1; i < s.size(); ++i)
    if (s[i] * s[i - 1] < 0) edges.push_back(static_cast<std::int64_t>(i));
  return edges;
}

TEST(ToneSynth, SilentWithoutSwitchOn) {
  ToneSynth synth(kRate);
  EXPECT_TRUE(synth.Silent());
  std::vector<float> out = Render(synth, kRate);
  synth.Off(100);  // an off with nothing on schedules nothing
  const std::vector<float> more = Render(synth, kRate / 2);
  out.insert(out.end(), more.begin(), more.end());
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0; }));
  EXPECT_TRUE(synth.Silent());
  EXPECT_EQ(synth.position(), kRate + kRate / 2);
}

// A steady tone's frequency, from the count of its edges over one second.
TEST(ToneSynth, SteadyToneHasTheAskedFrequency) {
  for (unsigned hertz : {100u, 149u, 250u, 349u, 1000u}) {
    SCOPED_TRACE(hertz);
    ToneSynth synth(kRate);
    synth.On(0, hertz);
    const std::vector<float> out = Render(synth, 2 * kRate);
    const std::vector<float> second(out.begin() + kRate / 2, out.begin() + kRate / 2 + kRate);
    const double measured = Edges(second).size() / 2.0;
    EXPECT_NEAR(measured, hertz, 1.0);
    // A square wave: full height for all but the edges' neighbours.
    for (float v : second) EXPECT_FLOAT_EQ(std::abs(v), kToneAmplitude);
  }
}

// The race's schedule: a switch-on and a switch-off a few samples apart once per frame. Each is
// heard as one pulse of the pulse length, the pulses start exactly a frame apart, and between
// them there is silence.
TEST(ToneSynth, TapsOnceAFrameBecomePulsesAFrameApart) {
  struct Case {
    const char* name;
    std::int64_t off_after;  // samples from the switch-on to the switch-off
    std::int64_t sounding;   // how long the gate stays open
  };
  const Case cases[] = {
      {"tap", 1, kPulse},
      {"shorter than a pulse", kPulse / 2, kPulse},
      {"longer than a pulse", kPulse + 100, kPulse + 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToneSynth synth(kRate);
    const int frames = 20;
    for (int f = 0; f < frames; ++f) {
      synth.On(1000 + f * kFrame, 100 + 10 * f);
      synth.Off(1000 + f * kFrame + c.off_after);
    }
    const std::vector<float> out = Render(synth, 1000 + frames * kFrame + 1000);
    const std::vector<SoundRun> runs = SoundRunsOf(out);
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f) {
      EXPECT_EQ(runs[f].first, 1000 + f * kFrame) << f;
      // Open for `sounding` samples, then the fade of the ramp.
      EXPECT_EQ(runs[f].last - runs[f].first + 1, c.sounding + kRamp - 1) << f;
    }
    EXPECT_TRUE(synth.Silent());
  }
}

// No clicks: apart from the square's own edges (a change of polarity, at most twice the
// amplitude), no two neighbouring samples differ by more than one step of the ramp. A switch that
// cut the wave in or out at once, or a pulse whose level jumped, breaks this bound.
TEST(ToneSynth, NoClicksAtSwitches) {
  ToneSynth synth(kRate);
  std::int64_t at = 300;
  // Pulses, frequency changes while on, an on right at an off, and back-to-back pulses.
  for (int i = 0; i < 30; ++i) {
    synth.On(at, 100 + 37 * i);
    if (i % 3 == 0) synth.On(at + 50, 400 + 11 * i);  // frequency change while sounding
    synth.Off(at + 1);
    at += (i % 4 == 0) ? kPulse : kFrame + 17 * i;  // sometimes the next on comes at the off
  }
  const std::vector<float> out = Render(synth, at + 2 * kFrame, 333);
  const float ramp_step = kToneAmplitude / kRamp;
  float worst_level_jump = 0;
  for (std::size_t i = 1; i < out.size(); ++i) {
    const float jump = std::abs(out[i] - out[i - 1]);
    if (out[i] * out[i - 1] < 0) {
      EXPECT_LE(jump, 2 * kToneAmplitude + 1e-6f) << i;
    } else {
      worst_level_jump = std::max(worst_level_jump, jump);
    }
  }
  EXPECT_LE(worst_level_jump, ramp_step * 1.001f);
  EXPECT_GT(worst_level_jump, 0);
}

// The phase runs on through silence and through changes of frequency: every edge of a later
// pulse lies where a tone that had never stopped would have its edges. A phase restarted at a
// switch-on would put them a part of a period off, since the frame is no multiple of the
// half-period here (150 samples at 160 Hz).
TEST(ToneSynth, PhaseRunsOnThroughSilence) {
  ToneSynth synth(kRate);
  const unsigned hertz = 160;
  const std::int64_t half_period = kRate / hertz / 2;
  ASSERT_NE(kFrame % half_period, 0);
  for (int f = 0; f < 12; ++f) {
    synth.On(f * kFrame + 7, hertz);
    synth.Off(f * kFrame + 8);
  }
  const std::vector<float> out = Render(synth, 13 * kFrame);
  const std::vector<std::int64_t> edges = Edges(out);
  ASSERT_GE(edges.size(), 12u);
  // The wave starts at the first switch-on, sample 7; its edges are 7 plus whole half-periods.
  for (std::int64_t e : edges) {
    const std::int64_t off = (e - 7) % half_period;
    EXPECT_LE(std::min(off, half_period - off), 1) << e;  // the step's rounding moves an edge a sample
  }

  // A frequency change between pulses keeps the phase too. At the switch to 320 Hz (sample 480)
  // the 160 Hz phase stands 0.6 of a period on (480 of 300 samples a period), in its negative
  // half; the first edge comes when the remaining 0.4 period has run at the new speed, 60 samples
  // later. A phase restarted at the switch would start positive and turn at 75.
  ToneSynth changing(kRate);
  changing.On(0, 160);
  changing.Off(1);
  changing.On(kFrame, 320);
  changing.Off(kFrame + 1);
  const std::vector<float> two = Render(changing, 2 * kFrame);
  EXPECT_LT(two[kFrame + 1], 0);
  const std::vector<std::int64_t> later = Edges(std::vector<float>(two.begin() + kFrame, two.end()));
  ASSERT_FALSE(later.empty());
  EXPECT_NEAR(static_cast<double>(later.front()), 60, 1);
}

// Switches that come too late for their place (already rendered, or before the previous switch)
// sound at the first open sample, and still for a whole pulse.
TEST(ToneSynth, LateSwitchesMoveUp) {
  ToneSynth synth(kRate);
  Render(synth, 1000);
  synth.On(10, 200);  // long rendered
  synth.Off(11);
  synth.On(500, 200);  // before the pending off at 1240: joins the pulse
  synth.Off(501);
  const std::vector<SoundRun> runs = SoundRunsOf(Render(synth, 2000));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].first, 0);  // sample 1000 of the stream
  EXPECT_EQ(runs[0].last, 2 * kPulse + kRamp - 2);
}

TEST(ToneSynth, SixteenBitSamplesFollowTheFloatWave) {
  ToneSynth a(kRate), b(kRate);
  for (ToneSynth* s : {&a, &b}) {
    s->On(100, 220);
    s->Off(101);
  }
  std::vector<float> f(1000);
  std::vector<std::int16_t> i(1000);
  a.Render(std::span<float>(f));
  b.Render(std::span<std::int16_t>(i));
  for (std::size_t k = 0; k < f.size(); ++k) EXPECT_NEAR(i[k], f[k] * 32767, 1.0) << k;
  EXPECT_EQ(*std::max_element(i.begin(), i.end()), static_cast<std::int16_t>(kToneAmplitude * 32767));
}

// The clock: switches made a frame apart on the game clock land exactly a frame apart in the
// stream, ahead of everything rendered so far, whatever the jitter of the audio callbacks.
TEST(ToneClock, KeepsSpacingAndStaysAheadOfTheAudio) {
  const std::int64_t buffer = 512;
  const std::uint64_t latency = 3 * buffer * 1'000'000 / kRate;  // 32 ms
  ToneClock clock(kRate, latency);
  EXPECT_EQ(clock.SampleAt(5000), 0);  // no mapping before the audio has started

  std::int64_t rendered = 0;  // samples rendered so far
  std::vector<std::int64_t> placed;
  std::uint64_t next_callback = 0;
  std::srand(7);
  for (std::uint64_t now = 0; now < 2'000'000; now += 250) {
    if (now >= next_callback) {
      clock.Rendering(rendered, now);
      rendered += buffer;
      // Callbacks come about a buffer apart, a few milliseconds early or late.
      const std::int64_t jitter = std::rand() % 6000 - 3000;
      next_callback = static_cast<std::uint64_t>(
          static_cast<std::int64_t>(buffer * 1'000'000 / kRate) * (rendered / buffer) + jitter);
    }
    if (now % 10'000 == 0 && now > 0) {
      const std::int64_t at = clock.SampleAt(now);
      EXPECT_GE(at, rendered) << now;
      placed.push_back(at);
    }
  }
  ASSERT_GT(placed.size(), 100u);
  for (std::size_t k = 1; k < placed.size(); ++k) EXPECT_EQ(placed[k] - placed[k - 1], kFrame) << k;
}

// The mapping follows the audio when it runs ahead of the game clock, ignores callbacks that
// come late, and follows the audio back only after a second of it running behind.
TEST(ToneClock, FollowsTheEarliestCallbacks) {
  const std::uint64_t latency = 30'000;                                       // 1440 samples
  const std::int64_t lat = latency * kRate / 1'000'000, tolerance = lat / 6;  // 240 samples
  ToneClock clock(kRate, latency);
  clock.Rendering(0, 0);
  EXPECT_EQ(clock.SampleAt(0), lat);
  EXPECT_EQ(clock.SampleAt(10'000), lat + kFrame);

  // Ahead by less than the tolerance: no move; by more: follows at once.
  clock.Rendering(48'000 + tolerance - 10, 1'000'000);
  EXPECT_EQ(clock.SampleAt(1'000'000), 48'000 + lat);
  clock.Rendering(96'000 + 500, 2'000'000);
  EXPECT_EQ(clock.SampleAt(2'000'000), 96'000 + 500 + lat);

  // Callbacks up to 25 ms late for more than a second: nothing moves, one on time among them.
  for (std::uint64_t t = 2'010'000; t < 3'500'000; t += 10'000) {
    const std::int64_t sample = static_cast<std::int64_t>(t) * 48 / 1000 + 500;
    clock.Rendering(sample, t + (t % 30'000 == 0 ? 0 : 25'000));
    ASSERT_EQ(clock.SampleAt(t), sample + lat) << t;
  }

  // The audio falls behind by 20 ms and stays there: after a second the mapping follows it,
  // gradually: switches a frame apart keep at least nine tenths of their spacing meanwhile.
  std::int64_t moved_at = -1, previous = -1;
  for (std::uint64_t t = 3'500'000; t < 6'000'000; t += 10'000) {
    const std::int64_t sample = static_cast<std::int64_t>(t) * 48 / 1000 + 500 - 960;
    clock.Rendering(sample, t);
    const std::int64_t at = clock.SampleAt(t);
    if (previous >= 0) {
      ASSERT_GE(at - previous, kFrame * 9 / 10) << t;
      ASSERT_LE(at - previous, kFrame) << t;
    }
    previous = at;
    if (moved_at < 0 && at == sample + lat) moved_at = static_cast<std::int64_t>(t);
  }
  EXPECT_GE(moved_at, 4'500'000);
  EXPECT_LE(moved_at, 5'800'000);
}

}  // namespace
}  // namespace ravonik
