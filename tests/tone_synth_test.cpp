// The speaker's samples for known schedules of switches: pitch, pulse length and spacing, clicks,
// phase, silence; and the game clock's placement of switches on the audio stream.
#include "platform/tone_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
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

// A sound server's stream as the audio side sees it. Its device plays what is queued at the
// sample rate once it has started, and stops while the queue is empty (an underrun costs it
// time). The stream asks for `first_queue` samples at first and keeps `queue` queued after that;
// the audio thread renders one buffer of 5 ms per callback whenever the queue is short of that,
// unless the thread is held up (a busy machine), and then catches up with several callbacks at
// once.
struct Server {
  const char* name;
  std::uint64_t device_starts;
  std::int64_t first_queue;
  std::int64_t queue;
  // From `late_from` on, every `late_every` microseconds the audio thread is held up for a
  // while of up to `late_up_to`.
  std::uint64_t late_from = 0, late_every = 0, late_up_to = 0;
  // Once, at `stall_at`, the audio thread is held up for `stall_for`.
  std::uint64_t stall_at = 0, stall_for = 0;
};

std::int64_t SamplesOf(std::uint64_t microseconds) {
  return static_cast<std::int64_t>(microseconds * kRate / 1'000'000);
}

struct RaceSound {
  std::vector<std::int64_t> onsets;      // the first sample of every pulse
  std::vector<std::uint64_t> played_at;  // when the device played each pulse's first sample
  std::vector<std::uint64_t> moments;    // each frame's paced moment
  std::vector<std::int64_t> lengths;     // samples of sound of every pulse
};

// Plays a race of `frames` frames from 1 s on through a ToneStream on the server, at 25 us steps.
// Each frame the game waits until its paced moment, wakes up to `wake_late_up_to` after it,
// switches the tone on and, 100 us later, off again.
RaceSound PlayRace(const Server& server, int frames, std::uint64_t wake_late_up_to = 300) {
  constexpr std::uint64_t kRaceFrom = 1'000'000;
  constexpr std::uint64_t kStep = 25;
  constexpr int kBuffer = 240;
  ToneStream stream(kRate);
  std::vector<std::int16_t> out;  // everything rendered
  std::vector<std::uint64_t> played_at;
  std::int64_t played = 0;
  std::uint64_t device_time = 0;  // how long the device has played
  bool asked_first = false;
  std::uint32_t noise = 12345;
  auto next_noise = [&] { return noise = noise * 1103515245u + 12345u; };
  std::uint64_t held_until = 0, next_late = server.late_from;
  RaceSound race;
  const std::uint64_t race_end = kRaceFrom + static_cast<std::uint64_t>(frames) * 10'000;
  int frame = 0;
  std::uint64_t wake_at = 0;
  bool waiting = false;
  for (std::uint64_t now = 0; now < race_end + 300'000; now += kStep) {
    // The device plays.
    if (now >= server.device_starts) {
      const std::int64_t can = SamplesOf(device_time + kStep);
      if (can <= static_cast<std::int64_t>(out.size())) {
        device_time += kStep;
        for (; played < can; ++played) played_at.push_back(now);
      }
    }
    // The game.
    if (frame < frames) {
      const std::uint64_t moment = kRaceFrom + static_cast<std::uint64_t>(frame) * 10'000;
      if (!waiting && now + 10'000 >= moment) {
        stream.WaitUntil(moment);
        waiting = true;
        wake_at = moment + next_noise() % (wake_late_up_to + 1);
      }
      if (waiting && now >= wake_at) {
        stream.On(100 + frame % 50, now);
        stream.Off(now + 100);
        race.moments.push_back(moment);
        waiting = false;
        ++frame;
      }
    }
    // The audio thread.
    if (server.late_every > 0 && now >= next_late) {
      held_until = now + next_noise() % (server.late_up_to + 1);
      next_late += server.late_every;
    }
    if (server.stall_for > 0 && now == server.stall_at) held_until = now + server.stall_for;
    if (now < held_until) continue;
    for (;;) {
      const std::int64_t queued = static_cast<std::int64_t>(out.size()) - played;
      if (queued >= (asked_first ? server.queue : server.first_queue)) break;
      std::vector<std::int16_t> buffer(kBuffer);
      stream.Render(buffer, now);
      out.insert(out.end(), buffer.begin(), buffer.end());
      if (static_cast<std::int64_t>(out.size()) - played >= server.first_queue) asked_first = true;
    }
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == 0) continue;
    if (i > 0 && out[i - 1] != 0) {
      ++race.lengths.back();
      continue;
    }
    race.onsets.push_back(static_cast<std::int64_t>(i));
    race.lengths.push_back(1);
    race.played_at.push_back(i < played_at.size() ? played_at[i] : UINT64_MAX);
  }
  return race;
}

// The clock with the patterns of callbacks sound servers give: the race's pulses, 10 ms apart on
// the game clock, sound exactly a frame apart, every one of them, whole, and within 30 ms, from
// the race's first frame.
TEST(ToneClock, PulsesKeepTheirSpacingWhateverTheCallbacks) {
  constexpr std::int64_t b = 240;  // a buffer
  const Server servers[] = {
      {"steady callbacks", 0, 2 * b, 2 * b},
      // The stream asks for many buffers at once when it starts, then keeps two queued.
      {"a burst at the start", 0, 16 * b, 2 * b},
      // PulseAudio with its null sink here: a buffer, then nothing until the device starts.
      {"a late start", 600'000, b, 2 * b},
      // The audio thread is held up for up to 8 ms every 23 ms of the race: late callbacks, then
      // quick ones to catch up, with the queue never running dry.
      {"late callbacks", 0, 2 * b, 2 * b, 1'000'000, 23'000, 8'000},
      // Late callbacks from the start of the stream on.
      {"late from the start", 0, 2 * b, 2 * b, 0, 31'000, 7'000},
  };
  for (const Server& server : servers) {
    SCOPED_TRACE(server.name);
    const int frames = 250;
    const RaceSound race = PlayRace(server, frames);
    ASSERT_EQ(race.onsets.size(), static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f) {
      EXPECT_EQ(race.lengths[f], kPulse + kRamp - 1) << f;
      if (f > 0) {
        EXPECT_EQ(race.onsets[f] - race.onsets[f - 1], kFrame) << f;
      }
      ASSERT_NE(race.played_at[f], UINT64_MAX) << f;
      EXPECT_LE(race.played_at[f], race.moments[f] + 30'000) << f;
    }
  }
}

// A game that wakes from its waits up to a frame late still has its switches placed at the
// moments it paced them to.
TEST(ToneClock, SwitchesBelongToTheEndOfTheWait) {
  const Server server{"steady callbacks", 0, 480, 480};
  for (std::uint64_t late : {0u, 2'000u, 5'000u}) {
    SCOPED_TRACE(late);
    const RaceSound race = PlayRace(server, 100, late);
    ASSERT_EQ(race.onsets.size(), 100u);
    for (std::size_t f = 1; f < race.onsets.size(); ++f)
      EXPECT_EQ(race.onsets[f] - race.onsets[f - 1], kFrame) << f;
  }
}

// A switch belongs to the end of the game's last wait when it comes within a frame's time of it,
// on either side: a browser's wait can end a little early, and the page's frame waits up to a
// refresh early.
TEST(ToneClock, SwitchMomentIsTheNearbyEndOfAWait) {
  struct Case {
    std::optional<std::uint64_t> wait_end;
    std::uint64_t now, early, moment;
  };
  constexpr std::uint64_t kNear = kSwitchNearWaitMicroseconds;
  const Case cases[] = {
      {std::nullopt, 50'000, kNear, 50'000},                                    // no wait yet
      {50'000, 50'000, kNear, 50'000},       {50'000, 53'000, kNear, 50'000},   // woke late
      {50'000, 60'000, kNear, 50'000},       {50'000, 60'001, kNear, 60'001},   // long after: a pause
      {50'000, 49'200, kNear, 50'000},                                          // the wait ended early
      {50'000, 39'999, kNear, 39'999},       {50'000, 30'000, 20'000, 50'000},  // a refresh early
      {50'000, 29'999, 20'000, 29'999},      {50'000, 70'001, 20'000, 70'001},  // late is late
  };
  for (const Case& c : cases) EXPECT_EQ(SwitchMoment(c.wait_end, c.now, c.early), c.moment) << c.now;
}

// The audio thread stalls for 150 ms in the middle of a race: the device runs dry and stops, so
// the stream loses that time. The clock moves with it in steps between pulses; no pulse is lost,
// each sounds whole, only the spacings of those steps change, and the lag comes back under 30 ms.
TEST(ToneClock, RecoversFromAStallBetweenPulses) {
  const Server server{"a stall", 0, 480, 480, 0, 0, 0, 2'000'000, 150'000};
  const int frames = 350;  // 1 s to 4.5 s
  const RaceSound race = PlayRace(server, frames);
  ASSERT_EQ(race.onsets.size(), static_cast<std::size_t>(frames));
  int changed = 0;
  for (int f = 0; f < frames; ++f) {
    EXPECT_EQ(race.lengths[f], kPulse + kRamp - 1) << f;
    if (f > 0 && race.onsets[f] - race.onsets[f - 1] != kFrame) {
      ++changed;
      // Shorter, but a pulse starts only once the one before has faded out.
      EXPECT_GE(race.onsets[f] - race.onsets[f - 1], kPulse + kRamp) << f;
    }
    // Before the stall (for switches the audio had rendered when it came) and from a while
    // after it, the lag is as usual.
    if (race.moments[f] < 1'970'000 || race.moments[f] > 3'000'000) {
      EXPECT_LE(race.played_at[f], race.moments[f] + 30'000) << f;
    }
  }
  EXPECT_GT(changed, 0);
  EXPECT_LE(changed, 40);
}

}  // namespace
}  // namespace ravonik
