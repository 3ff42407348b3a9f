// The browser version in a real headless Chromium: the title screen, a race started by a tap, the
// engine tone, the quit banner and the run-time error report, all through the served page.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  HEIGHT,
  WIDTH,
  canvasRgb,
  consoleText,
  playGame,
  pagePoint,
  pixel,
  presents,
  region,
  startSession,
  statusText,
  tapLeft,
  titleScreenFile,
  framesPerGame,
  traceOf,
  waitForEnd,
  waitForEvent,
  waitForPresents,
  waitForReads,
} from './page_support.mjs';

const QUIT_BANNER = '\nRavonik  Version 2.1\nWritten by the Ravonik developers, 2026\n\n';
// The pulse finder of the window's tone tests (tests/e2e/pulses.cpp), built by ./ravonik.sh web.
const pulseTool = process.env.RAVONIK_PULSES;
// The palette's colour 4, in which the panel's labels are drawn.
const RED = [170, 0, 0];

let session;
before(async () => {
  session = await startSession();
});
after(async () => {
  await session?.close();
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Opens the game, runs `body` with it, and adds the page's log to any failure.
const withGame = (options, body) => playGame(session, options, body);

// Starts a race from the title screen with a tap on the road and waits for its first frames.
async function startRace(page) {
  await waitForPresents(page, 1);
  const before = await presents(page);
  await tapLeft(page, 160, 300);
  await waitForPresents(page, before + 20);
}

describe('title screen', () => {
  test('the canvas shows the same pixels as the headless backend for the same data', async () => {
    const expected = fs.readFileSync(titleScreenFile);
    assert.equal(expected.length, WIDTH * HEIGHT * 3);
    await withGame({}, async (page) => {
      await waitForPresents(page, 1);
      const shown = await canvasRgb(page);
      let differing = 0;
      let first = null;
      for (let i = 0; i < WIDTH * HEIGHT; ++i) {
        if (shown[3 * i] !== expected[3 * i] || shown[3 * i + 1] !== expected[3 * i + 1] || shown[3 * i + 2] !== expected[3 * i + 2]) {
          if (differing++ === 0) first = { x: i % WIDTH, y: Math.floor(i / WIDTH) };
        }
      }
      assert.equal(differing, 0, `${differing} pixels differ, the first at ${JSON.stringify(first)}`);
      assert.equal(await statusText(page), 'Running');
    });
  });

  test('the canvas is scaled by the largest whole number that fits, without smoothing', async () => {
    const cases = [
      { viewport: { width: 800, height: 700 }, scale: 1 },
      { viewport: { width: 500, height: 400 }, scale: 1 },
      { viewport: { width: 1400, height: 1100 }, scale: 2 },
      { viewport: { width: 1400, height: 900 }, scale: 1 },
      { viewport: { width: 2000, height: 1500 }, scale: 3 },
    ];
    for (const { viewport, scale } of cases) {
      await withGame({ viewport }, async (page) => {
        await waitForPresents(page, 1);
        const shape = await page.evaluate(() => {
          const canvas = document.querySelector('#screen');
          const box = canvas.getBoundingClientRect();
          return { width: canvas.width, height: canvas.height, cssWidth: box.width, cssHeight: box.height, rendering: getComputedStyle(canvas).imageRendering };
        });
        assert.deepEqual(
          shape,
          { width: 640, height: 480, cssWidth: 640 * scale, cssHeight: 480 * scale, rendering: 'pixelated' },
          `viewport ${viewport.width}x${viewport.height}`,
        );
      });
    }
  });
});

describe('mouse', () => {
  // Columns map one to one; a screen row r is the driver's row r * 200 / 480, the range the game's
  // gear bands expect. Rows 383 and 384 lie on either side of the border between gears 2 and 1.
  test('canvas pixels map to the driver positions 0..639 by 0..199 at every scale', async () => {
    const points = [
      { column: 0, row: 0, x: 0, y: 0 },
      { column: 639, row: 479, x: 639, y: 199 },
      { column: 320, row: 240, x: 320, y: 100 },
      { column: 17, row: 12, x: 17, y: 5 },
      { column: 100, row: 383, x: 100, y: 159 },
      { column: 100, row: 384, x: 100, y: 160 },
    ];
    for (const viewport of [
      { width: 800, height: 700 },
      { width: 1400, height: 1100 },
    ]) {
      await withGame({ viewport }, async (page) => {
        await waitForPresents(page, 1);
        for (const { column, row, x, y } of points) {
          const at = await pagePoint(page, column, row);
          await page.mouse.move(at.x, at.y);
          // The title wait keeps reading the driver: wait for a read after the move.
          const reads = await page.evaluate(() => window.Module.probe.mouse.reads);
          await page.waitForFunction((n) => window.Module.probe.mouse.reads > n + 2, reads);
          const read = await page.evaluate(() => window.Module.probe.mouse);
          assert.deepEqual(
            { x: read.x, y: read.y, buttons: read.buttons },
            { x, y, buttons: 0 },
            `pixel (${column}, ${row}) at ${viewport.width}x${viewport.height}`,
          );
        }
      });
    }
  });
});

describe('race', () => {
  test('a left tap starts a race: the panel appears and the road edges move', async () => {
    await withGame({}, async (page) => {
      await waitForPresents(page, 1);
      const title = await canvasRgb(page);
      await startRace(page);
      const first = await canvasRgb(page);
      await waitForPresents(page, (await presents(page)) + 10);
      const later = await canvasRgb(page);

      const panel = [453, 366, 621, 421];
      assert.notDeepEqual(region(first, ...panel), region(title, ...panel), 'the panel is not drawn');
      let red = 0;
      for (let y = 376; y < 412; ++y) for (let x = 465; x < 513; ++x) if (pixel(first, x, y).join() === RED.join()) ++red;
      assert.ok(red > 50, `the panel's labels have ${red} red pixels`);
      for (const column of [2, 315]) {
        const edge = [column, 1, column + 3, 478];
        assert.notDeepEqual(region(later, ...edge), region(first, ...edge), `the road edge at column ${column} stands still`);
      }
      assert.equal(await statusText(page), 'Running');
    });
  });

  // What the audio side plays: its oscillator's frequency, sampled every 7 ms (a spacing that
  // walks through every phase of the 10 ms frames), the last 85 ms of the wave itself, and the
  // game's counts around them.
  async function sampleTone(page, count) {
    return page.evaluate(async (n) => {
      const probe = window.Module.probe;
      const audio = probe.audio;
      if (!audio.analyser) {
        audio.analyser = audio.context.createAnalyser();
        audio.analyser.fftSize = 4096;
        audio.gate.connect(audio.analyser);
      }
      const start = { resets: probe.mouseResets, toneOns: probe.toneOns, time: audio.context.currentTime };
      const hertz = [];
      for (let i = 0; i < n; ++i) {
        hertz.push(audio.oscillator.frequency.value);
        await new Promise((resolve) => setTimeout(resolve, 7));
      }
      const wave = new Float32Array(audio.analyser.fftSize);
      audio.analyser.getFloatTimeDomainData(wave);
      const end = { resets: probe.mouseResets, toneOns: probe.toneOns, time: audio.context.currentTime };
      // The switch-ons placed inside the analysed stretch of the wave, which ends about where the
      // audio clock stands now.
      const from = end.time - wave.length / audio.context.sampleRate;
      const placed = probe.tones.filter((tone) => tone.at >= from && tone.at < end.time).map((tone) => tone.at);
      let widestGap = 0;
      [from, ...placed, end.time].reduce((previous, at) => {
        widestGap = Math.max(widestGap, at - previous);
        return at;
      });
      // The stretches of silence between the pulses: at least a millisecond without sound (a
      // band-limited square wave passes through zero within a pulse, but never stays there).
      const quiet = Math.round(audio.context.sampleRate / 1000);
      let gaps = 0;
      let silent = 0;
      let peak = 0;
      for (let i = 0, run = 0; i <= wave.length; ++i) {
        if (i < wave.length && Math.abs(wave[i]) < 1e-4) {
          ++run;
          continue;
        }
        if (run >= quiet) {
          ++gaps;
          silent += run;
        }
        run = 0;
        if (i < wave.length) peak = Math.max(peak, Math.abs(wave[i]));
      }
      return {
        state: audio.context.state,
        start,
        end,
        hertz,
        wave: { samples: wave.length, gaps, silent, peak },
        frames: { placed: placed.length, widestGapMs: widestGap * 1000 },
      };
    }, count);
  }

  // A measurement of race frames running one after another: no new round began while it was
  // taken, and a frame's switch-on was placed at least every two frames across the whole analysed
  // wave (a crash, a game over or a machine too busy to run the frames leaves a stretch without).
  function undisturbed(samples) {
    return samples.end.resets === samples.start.resets && samples.frames.widestGapMs <= 20;
  }

  // Samples the tone until a measurement of undisturbed race frames comes, `attempts` times at most.
  async function sampleRacingTone(page, count, attempts = 8) {
    let samples;
    for (let attempt = 0; attempt < attempts; ++attempt) {
      samples = await sampleTone(page, count);
      if (undisturbed(samples)) return samples;
    }
    assert.fail(`no undisturbed race frames in ${attempts} measurements, the last: ${JSON.stringify(samples.frames)}`);
  }

  // Each frame's tone is 50 + 50 * gear plus a random 0..49 Hz, a 5 ms pulse of a square wave
  // every 10 ms frame.
  function assertBand(samples, gear, where) {
    const low = 50 + 50 * gear;
    assert.equal(samples.state, 'running', where);
    assert.ok(samples.end.time > samples.start.time, `the audio clock stands still (${where})`);
    for (const hertz of samples.hertz) assert.ok(hertz >= low && hertz <= low + 49, `${hertz} Hz in gear ${gear} (${where})`);
    // About half of the time sounds, in pulses of the speaker's height, one a frame.
    const { samples: total, gaps, silent, peak } = samples.wave;
    const shape = `${JSON.stringify(samples.wave)} (${where})`;
    assert.ok(silent > total * 0.3 && silent < total * 0.7, `the wave is not pulsed: ${shape}`);
    assert.ok(gaps >= 6 && gaps <= 11, `not one pulse a frame: ${shape}`);
    assert.ok(peak > 0.18 && peak < 0.26, `not the speaker's height: ${shape}`);
  }

  test('the engine tone in gear 1 lies in 100..149 Hz, pulsing with the frames', async () => {
    // A round starts with the mouse placed in gear 1's band; crashes start new rounds the same way.
    await withGame({}, async (page) => {
      await startRace(page);
      await page.waitForTimeout(100);
      assertBand(await sampleRacingTone(page, 60), 1, 'untouched mouse');
    });
  });

  // The gear bands are 40 driver rows each over 0..199: screen rows 383 and 384 lie on either side
  // of the border between gears 2 and 1.
  test('the mouse row chooses the gear, and so the tone, at every scale', async () => {
    const bands = [
      { row: 479, gear: 1 },
      { row: 384, gear: 1 },
      { row: 383, gear: 2 },
      { row: 0, gear: 5 },
    ];
    for (const viewport of [
      { width: 800, height: 700 },
      { width: 1400, height: 1100 },
    ]) {
      await withGame({ viewport }, async (page) => {
        await startRace(page);
        for (const { row, gear } of bands) {
          const where = `row ${row} at ${viewport.width}x${viewport.height}`;
          // A crash puts the mouse back into gear 1 for the next round: a window in which a new
          // round began, or no frame ran, is measured again.
          let samples;
          for (let attempt = 0; attempt < 8 && !samples; ++attempt) {
            // Frames are running again (a crash sequence has no frames).
            const toneOns = await page.evaluate(() => window.Module.probe.toneOns);
            await page.waitForFunction((n) => window.Module.probe.toneOns > n + 2, toneOns, { timeout: 10000 });
            const at = await pagePoint(page, 100 + attempt, row);
            const before = await page.evaluate(() => window.Module.probe.mouseResets);
            await page.mouse.move(at.x, at.y);
            // The audio side plays a frame's tone some milliseconds after the frame.
            await page.waitForTimeout(60);
            const measured = await sampleTone(page, 16);
            if (measured.end.resets === before && measured.end.toneOns - measured.start.toneOns >= 8 && undisturbed(measured))
              samples = measured;
          }
          assert.ok(samples, `no undisturbed race frames (${where})`);
          assertBand(samples, gear, where);
        }
      });
    }
  });
});

// The page's own audio: what its speaker's gate puts out, recorded sample by sample on the audio
// thread, with each recorded block's place on the audio clock.
const RECORDER = `
class RavonikRecorder extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.port.onmessage = () => {
      this.port.postMessage(this.blocks);
      this.blocks = [];
    };
  }
  process(inputs) {
    // A block without an input channel (before the gate's connection reaches the audio thread)
    // holds no recording: it is left out, so that it parts the stretches like a skipped block.
    const channel = inputs[0] && inputs[0][0];
    if (channel) this.blocks.push({ frame: currentFrame, samples: channel.slice() });
    return true;
  }
}
registerProcessor('ravonik-recorder', RavonikRecorder);
`;

async function startRecording(page) {
  await page.evaluate(async (source) => {
    const audio = window.Module.probe.audio;
    const url = URL.createObjectURL(new Blob([source], { type: 'application/javascript' }));
    await audio.context.audioWorklet.addModule(url);
    const recorder = new AudioWorkletNode(audio.context, 'ravonik-recorder');
    // A node the destination pulls, so that it runs, silently.
    const mute = audio.context.createGain();
    mute.gain.value = 0;
    audio.gate.connect(recorder);
    recorder.connect(mute);
    mute.connect(audio.context.destination);
    audio.recorder = recorder;
  }, RECORDER);
}

// The recording's pulses (a first and last frame of the audio clock, the wave's half-periods
// inside, and the stretch of unbroken recording they lie in), the switch-ons the page scheduled
// and those whose pulses lie in the recording, and the audio clock's output moment. A busy
// machine can make the audio thread skip a few blocks: the recording is measured in unbroken
// stretches, each by the window's tone tests' pulse finder (ravonik_pulses).
async function stopRecording(page) {
  const recorded = await page.evaluate(async () => {
    const probe = window.Module.probe;
    const audio = probe.audio;
    const blocks = await new Promise((resolve) => {
      audio.recorder.port.onmessage = (event) => resolve(event.data);
      audio.recorder.port.postMessage('stop');
    });
    const rate = audio.context.sampleRate;
    const stretches = [];
    for (const block of blocks) {
      const stretch = stretches[stretches.length - 1];
      if (stretch && stretch.last === block.frame) {
        stretch.blocks.push(block);
        stretch.last += block.samples.length;
      } else {
        stretches.push({ first: block.frame, last: block.frame + block.samples.length, blocks: [block] });
      }
    }
    const tones = [];
    const waves = stretches.map((stretch) => {
      const wave = new Float32Array(stretch.last - stretch.first);
      for (const block of stretch.blocks) wave.set(block.samples, block.frame - stretch.first);
      const within = (tone) => tone.at * rate > stretch.first && tone.at * rate < stretch.last - rate / 100;
      tones.push(...probe.tones.filter(within));
      let text = '';
      const bytes = new Uint8Array(wave.buffer);
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return { first: stretch.first, length: wave.length, base64: btoa(text) };
    });
    return { rate, waves, tones, allTones: probe.tones, output: audio.context.getOutputTimestamp() };
  });
  const pulses = [];
  recorded.waves.forEach((wave, index) => {
    const file = path.join(os.tmpdir(), `ravonik-wave-${process.pid}-${index}.f32`);
    fs.writeFileSync(file, Buffer.from(wave.base64, 'base64'));
    let lines;
    try {
      lines = execFileSync(pulseTool, [String(recorded.rate), '0.02', file], { encoding: 'utf8' }).split('\n');
    } finally {
      fs.rmSync(file, { force: true });
    }
    const found = lines.filter((line) => line !== '').map((line) => {
      const [first, last, ...halfPeriods] = line.split(' ').map(Number);
      return { first, last, halfPeriods, stretch: index };
    });
    // One that the stretch's start or end cuts is not measured.
    if (found.length > 0 && found[0].first === 0) found.shift();
    if (found.length > 0 && found[found.length - 1].last === wave.length - 1) found.pop();
    for (const pulse of found) {
      pulse.first += wave.first;
      pulse.last += wave.first;
      pulses.push(pulse);
    }
  });
  const { rate, tones, allTones, output } = recorded;
  return { rate, pulses, tones, allTones, output };
}

describe('engine tone', () => {
  // As the window's speaker does on a sound server: every race frame is heard, each pulse lies a
  // frame after the one before on the audio clock whatever the moment the page ran the frame at,
  // and sounds at its frame's pitch, in gear 1 and in gear 5.
  test('one pulse a frame, a frame apart, at the pitch of the gear', async (t) => {
    await withGame({}, async (page) => {
      await startRace(page);
      await startRecording(page);
      // A hundred frames in gear 1, then a hundred in gear 5, at the road's left edge, where the
      // traffic meets the car less often. The mouse moves a little every 100 ms, since a crash
      // starts the next round with the mouse placed in gear 1 until it moves; a game over starts
      // a new game.
      const since = await page.evaluate(() => window.Module.probe.tones.length);
      for (const { row, gear } of [
        { row: 479, gear: 1 },
        { row: 0, gear: 5 },
      ]) {
        const low = 50 + 50 * gear;
        let toneOns = -1;
        let changed = 0;
        for (let step = 0; step < 200; ++step) {
          const at = await pagePoint(page, step % 2, row);
          await page.mouse.move(at.x, at.y);
          await page.waitForTimeout(100);
          const now = await page.evaluate(
            ([from, hertz]) => {
              const probe = window.Module.probe;
              const heard = probe.tones.slice(from).filter((tone) => tone.hertz >= hertz && tone.hertz < hertz + 50);
              return { heard: heard.length, toneOns: probe.toneOns };
            },
            [since, low],
          );
          if (now.heard >= 100) break;
          // Three seconds without a frame is longer than a crash lasts: the game is over.
          if (now.toneOns !== toneOns) {
            toneOns = now.toneOns;
            changed = step;
          } else if (step - changed >= 30) {
            await tapLeft(page, 160, 300);
            changed = step;
          }
        }
      }
      const { rate, pulses, tones, allTones, output } = await stopRecording(page);

      assert.ok(tones.length >= 200, `only ${tones.length} switch-ons recorded`);
      assert.ok(pulses.length >= tones.length * 0.97, `${pulses.length} pulses for ${tones.length} frames`);
      assert.ok(pulses.length <= tones.length + 1, `${pulses.length} pulses for ${tones.length} frames`);
      // Spacings within a round (a crash's pauses part the rounds) and a stretch of recording.
      const spacings = [];
      for (let i = 1; i < pulses.length; ++i) {
        const ms = ((pulses[i].first - pulses[i - 1].first) * 1000) / rate;
        if (ms < 100 && pulses[i].stretch === pulses[i - 1].stretch) spacings.push(ms);
      }
      const sorted = [...spacings].sort((a, b) => a - b);
      const median = sorted[Math.floor(sorted.length / 2)];
      const onTime = spacings.filter((ms) => ms >= 9.5 && ms <= 10.5).length;
      t.diagnostic(
        `${pulses.length} pulses for ${tones.length} frames; spacing median ${median.toFixed(3)} ms, ` +
          `${sorted[0].toFixed(3)}..${sorted[sorted.length - 1].toFixed(3)} ms, ` +
          `${onTime} of ${spacings.length} within 9.5..10.5 ms`,
      );
      assert.ok(Math.abs(median - 10) <= 0.2, `median spacing ${median} ms`);
      assert.ok(onTime >= spacings.length * 0.95, `${onTime} of ${spacings.length} spacings within 9.5..10.5 ms`);

      // Each pulse starts where its switch-on was placed and sounds at its frequency; the
      // frequencies are gear 1's while the mouse is low and gear 5's once it is high.
      const bands = [0, 0, 0, 0, 0, 0];
      let lags = [];
      let latePulses = 0;
      const lengths = [];
      for (const pulse of pulses) {
        // The onset shows once the gate's ramp and the wave are past the threshold.
        const placed = (tone) => tone.at * rate - pulse.first;
        // A switch-on placed in the past, when the page was too busy to keep its lead, sounds once
        // the audio thread takes it: at the start of one of its next blocks.
        const late = (candidate) =>
          candidate.at < candidate.scheduledAt &&
          pulse.first >= candidate.at * rate &&
          pulse.first <= candidate.scheduledAt * rate + rate / 50;
        let tone = allTones.find((candidate) => Math.abs(placed(candidate)) <= rate / 1000);
        if (!tone) {
          tone = allTones.find(late);
          if (tone) ++latePulses;
        }
        assert.ok(tone, `a pulse at frame ${pulse.first} that no switch-on placed`);
        // A pulse run together with the next (two frames close together) changes pitch inside.
        const inside = allTones.filter(
          (candidate) => placed(candidate) > -rate / 1000 && placed(candidate) < pulse.last - pulse.first,
        );
        if (inside.length > 1) continue;
        lengths.push(((pulse.last - pulse.first + 1) * 1000) / rate);
        for (const half of pulse.halfPeriods) {
          const hertz = rate / (2 * half);
          assert.ok(Math.abs(hertz - tone.hertz) <= tone.hertz * 0.02, `${hertz} Hz for a tone of ${tone.hertz} Hz`);
        }
        ++bands[Math.floor((tone.hertz - 50) / 50)];
        lags.push(output.performanceTime + (tone.at - output.contextTime) * 1000 - tone.moment);
      }
      assert.ok(bands[1] >= 50 && bands[5] >= 50, `pulses in the bands of gears 0..5: ${bands}`);
      // Each pulse rings as long as the window's speaker lets a tap ring, 5 ms: the race switches
      // the tone off again microseconds after it switched it on.
      const byLength = [...lengths].sort((a, b) => a - b);
      const ringing = byLength.filter((ms) => ms >= 4.75 && ms <= 5.25).length;
      t.diagnostic(
        `pulses ${byLength[0].toFixed(3)}..${byLength[byLength.length - 1].toFixed(3)} ms long, ` +
          `${ringing} of ${byLength.length} within 4.75..5.25 ms`,
      );
      assert.ok(ringing >= byLength.length * 0.95, `${ringing} of ${byLength.length} pulses 4.75..5.25 ms long`);
      // A page that keeps its lead places nearly every switch ahead of the audio clock.
      t.diagnostic(`${latePulses} of ${pulses.length} pulses from switch-ons placed too late`);
      assert.ok(latePulses <= pulses.length * 0.03, `${latePulses} of ${pulses.length} pulses from switch-ons placed too late`);
      lags = lags.sort((a, b) => a - b);
      t.diagnostic(
        `lag to the output: ${lags[0].toFixed(1)}..${lags[lags.length - 1].toFixed(1)} ms, ` +
          `median ${lags[Math.floor(lags.length / 2)].toFixed(1)} ms`,
      );
    });
  });
});

describe('audio at rest', () => {
  // A running audio context costs its thread's work, sound or none: the page suspends it while it
  // waits at a game over, and the next race sounds again, its switches placed just ahead of the
  // audio clock, which stood still meanwhile while the game's clock ran on.
  test('the audio is suspended at a game over and runs again for the next game', async () => {
    await withGame({}, async (page) => {
      const audioState = () => page.evaluate(() => window.Module.probe.audio?.context.state ?? null);
      await startRace(page);
      assert.equal(await audioState(), 'running');
      // A left click in a race ends the game.
      await tapLeft(page, 160, 300);
      await page.waitForFunction(() => window.Module.probe.audio.context.state === 'suspended', null, { timeout: 5000 });
      // The curtain falls (a two-millisecond step a row), then a tap starts a new game.
      await page.waitForTimeout(1500);
      const since = await page.evaluate(() => window.Module.probe.tones.length);
      await startRace(page);
      await page.waitForFunction((n) => window.Module.probe.tones.length >= n + 50, since, { timeout: 5000 });
      assert.equal(await audioState(), 'running');
      const ahead = await page.evaluate(
        (n) => window.Module.probe.tones.slice(n).map((tone) => tone.at - tone.scheduledAt),
        since,
      );
      // Each switch is placed a little ahead of the audio clock, never seconds on.
      const sorted = [...ahead].sort((a, b) => a - b);
      assert.ok(sorted[sorted.length - 1] < 0.25, `switch-ons placed up to ${sorted[sorted.length - 1].toFixed(3)} s ahead`);
      assert.ok(sorted[Math.floor(sorted.length / 2)] >= 0, `most switch-ons placed in the past: ${sorted}`);
    });
  });
});

describe('two games in a row by mouse', () => {
  // Presses held as a player holds a click, shorter than a new game's panel: the game reads held
  // buttons, and a click at the game-over wait starts a game that races, as in the window.
  for (const holdMs of [80, 150]) {
    test(`a click held ${holdMs} ms at the title and at the game-over wait starts a game that races`, async () => {
      await withGame({ query: '?trace' }, async (page) => {
        await waitForPresents(page, 1);
        const at = await pagePoint(page, 320, 300);
        await page.mouse.move(at.x, at.y);
        const click = async () => {
          await page.mouse.down();
          await sleep(holdMs);
          await page.mouse.up();
        };
        await click();
        await waitForEvent(page, 'RoundStart');
        await sleep(500);
        // The left button in a race ends the game, held until the game has seen it: a click made
        // while a crash's pictures show is not seen, as in the window.
        await page.mouse.down();
        await waitForEvent(page, 'GameOver');
        await page.mouse.up();
        // The curtain reads no buttons; the wait after it does.
        await waitForReads(page);
        await click();
        await waitForEvent(page, 'RoundStart', 2);
        await sleep(500);
        const { lines, events } = await traceOf(page);
        const games = framesPerGame(lines);
        assert.equal(games.length, 2, events.join(' '));
        for (const frames of games) assert.ok(frames > 10, `${games.join(' and ')} race frames in the two games: ${events.join(' ')}`);
        assert.equal(events[events.length - 1], 'RoundStart', events.join(' '));
      });
    });
  }
});

describe('program end', () => {
  for (const when of ['title', 'race']) {
    test(`a right click at the ${when} ends the program with the quit banner under the canvas`, async () => {
      await withGame({}, async (page) => {
        if (when === 'race') await startRace(page);
        else await waitForPresents(page, 1);
        const at = await pagePoint(page, 320, 240);
        await page.mouse.move(at.x, at.y);
        await page.mouse.down({ button: 'right' });
        const status = await waitForEnd(page);
        await page.mouse.up({ button: 'right' });
        assert.equal(status, 'Program ended with exit status 0');
        assert.equal(await consoleText(page), QUIT_BANNER);
        // Back in text mode: the canvas is black.
        const screen = await canvasRgb(page);
        assert.ok(screen.every((v) => v === 0), 'the canvas still shows a picture');
      });
    });
  }

  test('after the end, a click on the picture starts the program again from its title, as a fresh run, and it quits again', async () => {
    const title = fs.readFileSync(titleScreenFile);
    await withGame({ query: '?trace' }, async (page) => {
      await startRace(page);
      const at = await pagePoint(page, 320, 240);
      await page.mouse.move(at.x, at.y);
      for (let run = 1; run <= 2; ++run) {
        await page.mouse.down({ button: 'right' });
        assert.equal(await waitForEnd(page), 'Program ended with exit status 0');
        await page.mouse.up({ button: 'right' });
        assert.equal(await consoleText(page), QUIT_BANNER);
        assert.match(await page.textContent('#words'), /The program has ended\. Click the picture to start it again\./);
        // Nothing but a click of the left button on the picture starts it again.
        await sleep(300);
        assert.match(await statusText(page), /exit status/);
        const resets = await page.evaluate(() => window.Module.probe.mouseResets);
        await page.mouse.down();
        await sleep(80);
        await page.mouse.up();
        await page.waitForFunction((n) => window.Module.probe.mouseResets > n, resets);
        assert.equal(await statusText(page), 'Running');
        assert.ok((await canvasRgb(page)).equals(title), 'the title screen is not drawn again');
        assert.equal(await consoleText(page), '');
        assert.match(await page.textContent('#words'), /Click the picture to race/);
        // A fresh run: its recording and its trace begin again, at the title.
        const recording = await page.evaluate(() => window.Module.recordingText());
        assert.equal(recording.match(/^seed /gm).length, 1, recording.slice(0, 400));
        assert.deepEqual((await traceOf(page)).events, []);
      }
    });
  });

  test('a missing data file shows the run-time error report and its exit status', async () => {
    const cases = [
      { missing: 'CARPIC_1.ART', race: false },
      { missing: 'RAVONIK.PIC', race: false },
      // The life icon is read only when a game starts.
      { missing: 'CARBPROF.ART', race: true },
    ];
    for (const { missing, race } of cases) {
      await withGame({ missing: [missing] }, async (page) => {
        if (race) {
          await waitForPresents(page, 1);
          await tapLeft(page, 160, 300);
        }
        assert.equal(await waitForEnd(page), 'Program ended with exit status 2', missing);
        assert.match(await consoleText(page), /^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.\n$/, missing);
        // After an error too, a click on the picture runs the program afresh: here, to the same end.
        if (!race) {
          const opened = await page.evaluate(() => window.Module.probe.openedMs);
          await tapLeft(page, 320, 240);
          await page.waitForFunction((before) => window.Module.probe.openedMs > before, opened);
          assert.equal(await waitForEnd(page), 'Program ended with exit status 2', missing);
          assert.match(await consoleText(page), /^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.\n$/, missing);
        }
      });
    }
  });
});
