// Measures the browser version against its budgets and prints a report: the page's code size
// gzipped, how soon the title screen shows after the page starts loading, the race's frame rate,
// the CPU the page takes while racing (beside an idle canvas page with a silent audio context
// running, the floor of a page ready to sound) and at the title (beside the idle canvas page
// alone), each the median of three runs of 20 s, how soon the car answers the mouse beside a bare
// page that draws a box at the pointer (page_costs.mjs), and Lighthouse's mobile scores, which
// phone pages are judged by. Usage: node web/bench/budgets.mjs [--latency-runs N] (after a build);
// with --latency-runs, only the latency, N times.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import * as chromeLauncher from 'chrome-launcher';
import lighthouse from 'lighthouse';
import puppeteer from 'puppeteer-core';
import { startServer } from '../serve.mjs';
import { chromiumOptions, chromiumPath, openGame, presents, siteDir, startSession, tapLeft, waitForPresents } from '../tests/page_support.mjs';
import {
  BOX_PLACES,
  boxStrip,
  cpuShares,
  GAME_PLACES,
  gameStrip,
  latencyWatcher,
  measureLatency,
  median,
  openFloor,
  resumeRace,
} from './page_costs.mjs';

const BUDGET = { codeKiB: 150, titleMs: 200, framesPerSecond: 100, cpuShare: 1 / 3 };
// Against the floors: the race's renderer CPU at most this many times the sounding idle canvas
// page's, the title's at most this many times the silent one's; the car's answer to a move of the mouse, median at most this many times the box page's, and its
// slowest at most the box page's slowest and one refresh.
const FLOOR_BUDGET = { raceRatio: 1.1, titleRatio: 0.2, hiddenRatio: 0.05, latencyMedianRatio: 1.25, latencyMaxRefreshes: 1 };
// Every CPU figure: the median of this many runs, each this long, the page and its floor side by
// side. A clock tick of 10 ms is 5 % of a 10 s figure of 2 % of a core.
const CPU_RUNS = 3;
const CPU_MS = 20000;
const LATENCY_MOVES = 80;
// Lighthouse's own mobile run (a slow phone on a slow network, simulated): the least score of each
// category, out of 100, and the most layout shift. Its scores vary from run to run: the median of
// LIGHTHOUSE_RUNS runs counts.
const LIGHTHOUSE_BUDGET = { performance: 95, accessibility: 100, 'best-practices': 100, seo: 100, layoutShift: 0.05 };
const LIGHTHOUSE_RUNS = 3;
const LOADS = 7;
// The shortest hold of a crash picture.
const CRASH_HOLD_MS = 220;

// The demo session, which the page watches as a recording chosen by the player.
const DEMO = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../tools/replay/scripts/demo.txt');

// Starts watching the demo from its beginning and returns once its race is under way.
async function watchDemo(page) {
  const frames = await page.evaluate(() => window.Module.probe.toneOns);
  await page.locator('#recording-file').setInputFiles(DEMO);
  await page.waitForFunction((before) => window.Module.probe.toneOns >= before + 20, frames, { timeout: 10000 });
}

// Measures the share of a core `page` takes beside `floor`'s, CPU_RUNS times over CPU_MS side by
// side, `before` awaited before each run; gives the medians of both shares and of their ratios,
// and the ratios of the runs.
async function cpuRuns(page, floor, { before = async () => {} } = {}) {
  const runs = [];
  for (let i = 0; i < CPU_RUNS; ++i) {
    await before();
    const frames0 = await page.evaluate(() => window.Module?.probe.toneOns ?? 0);
    const [pageShare, floorShare] = await cpuShares([page, floor], CPU_MS);
    const frames = (await page.evaluate(() => window.Module?.probe.toneOns ?? 0)) - frames0;
    runs.push({ pageShare, floorShare, ratio: pageShare / floorShare, frames });
  }
  return {
    page: median(runs.map((run) => run.pageShare)),
    floor: median(runs.map((run) => run.floorShare)),
    ratio: median(runs.map((run) => run.ratio)),
    runs,
  };
}

function cpuTold(what, measured) {
  const percent = (share) => `${(share * 100).toFixed(1)} %`;
  const runs = measured.runs.map((run) => `${run.ratio.toFixed(2)}${run.frames ? ` (${run.frames} frames)` : ''}`);
  return `${what}: median ${measured.ratio.toFixed(2)} (${percent(measured.page)} / ${percent(measured.floor)}); runs ${runs.join(', ')}`;
}

// A ratio of CPU medians against its budget, with the runs' ratios.
function cpuLine(what, measured, budget) {
  const within = measured.runs.filter((run) => run.ratio <= budget).length;
  console.log(`        ${cpuTold(what, measured)}; ${within} of ${measured.runs.length} runs within`);
  return line(
    `${what} CPU, median of ${measured.runs.length} x ${CPU_MS / 1000} s`,
    `${measured.ratio.toFixed(2)}`,
    `<= ${budget}`,
    measured.ratio <= budget,
  );
}

function line(name, measured, budget, pass) {
  console.log(`${pass ? 'within' : 'OVER  '}  ${name.padEnd(44)} ${measured.padEnd(28)} budget ${budget}`);
  return pass;
}

// A page hidden mid-race (another tab of its window in front) beside the silent idle canvas page
// in a window of its own, in a browser whose tabs hide one another as a user's do (puppeteer's;
// the tests' browser keeps every page visible). Gives the CPU runs, as cpuRuns does.
async function hiddenRuns(url) {
  const { executablePath, args } = chromiumOptions();
  const browser = await puppeteer.launch({ executablePath, args, headless: true });
  try {
    const idleContext = await browser.createBrowserContext();
    const idle = await idleContext.newPage();
    const floorAddress = `${url}bench-floor/idle_canvas.html`;
    await idle.setRequestInterception(true);
    idle.on('request', (request) =>
      request.url() === floorAddress
        ? request.respond({ contentType: 'text/html', body: fs.readFileSync(path.join(path.dirname(fileURLToPath(import.meta.url)), 'idle_canvas.html'), 'utf8') })
        : request.continue(),
    );
    await idle.goto(floorAddress);
    const game = await browser.newPage();
    await game.setViewport({ width: 800, height: 700 });
    await game.goto(url);
    await game.waitForFunction(() => window.Module?.probe?.presents >= 1, { timeout: 10000 });
    const file = await game.$('#recording-file');
    await file.uploadFile(DEMO);
    await game.waitForFunction(() => window.Module.probe.toneOns >= 20, { timeout: 10000 });
    const cover = await browser.newPage();
    await cover.bringToFront();
    await game.waitForFunction(() => document.hidden, { timeout: 10000 });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const seconds = async (page) => {
      const cdp = await page.createCDPSession();
      try {
        await cdp.send('Performance.enable');
        const { metrics } = await cdp.send('Performance.getMetrics');
        return metrics.find((metric) => metric.name === 'ProcessTime').value;
      } finally {
        await cdp.detach();
      }
    };
    const runs = [];
    for (let i = 0; i < CPU_RUNS; ++i) {
      const visible = await idle.evaluate(() => !document.hidden);
      if (!visible) throw new Error('the idle canvas page is hidden too');
      const frames0 = await game.evaluate(() => window.Module.probe.toneOns);
      const [g0, f0] = [await seconds(game), await seconds(idle)];
      const wall0 = Date.now();
      await new Promise((resolve) => setTimeout(resolve, CPU_MS));
      const [g1, f1] = [await seconds(game), await seconds(idle)];
      const wall = (Date.now() - wall0) / 1000;
      const frames = (await game.evaluate(() => window.Module.probe.toneOns)) - frames0;
      runs.push({ pageShare: (g1 - g0) / wall, floorShare: (f1 - f0) / wall, ratio: (g1 - g0) / (f1 - f0), frames });
    }
    return {
      page: median(runs.map((run) => run.pageShare)),
      floor: median(runs.map((run) => run.floorShare)),
      ratio: median(runs.map((run) => run.ratio)),
      runs,
    };
  } finally {
    await browser.close();
  }
}

// How soon the picture answers the mouse: the box page, then the game's car in a race; prints the
// figures and gives whether both latency budgets were met.
async function latencyRun(session) {
  const results = [];
  const box = await openFloor(session, 'pointer_box.html', { initScript: latencyWatcher });
  await box.page.waitForTimeout(300);
  const floor = await measureLatency(box.page, { places: BOX_PLACES, strip: boxStrip, moves: LATENCY_MOVES });
  await box.close();
  const racer = await openGame(session);
  await racer.page.context().addInitScript(latencyWatcher);
  await racer.page.reload();
  await waitForPresents(racer.page, 1);
  const before = await presents(racer.page);
  await tapLeft(racer.page, 160, 300);
  await waitForPresents(racer.page, before + 20);
  const car = await measureLatency(racer.page, {
    places: GAME_PLACES,
    strip: gameStrip,
    moves: LATENCY_MOVES,
    recover: () => resumeRace(racer.page),
    frames: 'window.Module.probe.toneOns',
    framesPerSecond: 100,
  });
  await racer.close();
  const ms = (value) => `${value.toFixed(1)} ms`;
  console.log(
    `        box page: ${floor.count} moves, median ${ms(floor.median)}, p90 ${ms(floor.p90)}, max ${ms(floor.max)}; ` +
      `refresh ${ms(floor.refreshMs)}`,
  );
  console.log(
    `        game:     ${car.count} moves (${car.lost} left out: crashes), median ${ms(car.median)}, p90 ${ms(car.p90)}, ` +
      `max ${ms(car.max)}`,
  );
  results.push(
    line(
      'mouse to car shown: median / box page median',
      `${(car.median / floor.median).toFixed(2)} (${ms(car.median)} / ${ms(floor.median)})`,
      `<= ${FLOOR_BUDGET.latencyMedianRatio}`,
      car.count >= LATENCY_MOVES && car.median <= floor.median * FLOOR_BUDGET.latencyMedianRatio,
    ),
  );
  const slowest = floor.max + FLOOR_BUDGET.latencyMaxRefreshes * floor.refreshMs;
  results.push(
    line(
      'mouse to car shown: max',
      ms(car.max),
      `<= box page max + a refresh (${ms(slowest)})`,
      car.count >= LATENCY_MOVES && car.max <= slowest,
    ),
  );
  return results.every((pass) => pass);
}

// With --latency-runs N, only the latency is measured, N times over, each run judged alone.
const latencyArgument = process.argv.indexOf('--latency-runs');
if (latencyArgument >= 0) {
  const runs = Number(process.argv[latencyArgument + 1]);
  if (!Number.isInteger(runs) || runs < 1) {
    console.error('usage: node web/bench/budgets.mjs [--latency-runs N]');
    process.exit(2);
  }
  const session = await startSession();
  let met = 0;
  try {
    for (let run = 1; run <= runs; ++run) {
      console.log(`== latency run ${run} of ${runs}`);
      if (await latencyRun(session)) ++met;
    }
  } finally {
    await session.close();
  }
  console.log(`latency budgets met in ${met} of ${runs} runs`);
  process.exit(met === runs ? 0 : 1);
}

const results = [];

// The page's code: the program's JavaScript and WebAssembly, as a server would send them gzipped.
let codeBytes = 0;
for (const file of ['ravonik.js', 'ravonik.wasm']) codeBytes += zlib.gzipSync(fs.readFileSync(path.join(siteDir, file)), { level: 9 }).length;
results.push(line('page code (wasm + js), gzipped', `${(codeBytes / 1024).toFixed(1)} KiB`, `< ${BUDGET.codeKiB} KiB`, codeBytes < BUDGET.codeKiB * 1024));

const session = await startSession();
try {
  // The title screen: the first present, in milliseconds after the page's navigation began.
  const titleTimes = [];
  for (let i = 0; i < LOADS; ++i) {
    const game = await openGame(session);
    await waitForPresents(game.page, 1);
    titleTimes.push(await game.page.evaluate(() => window.Module.probe.firstPresentMs));
    await game.close();
  }
  const titleMedian = median(titleTimes);
  results.push(
    line(
      `title screen shown after page load (${LOADS} loads)`,
      `median ${titleMedian.toFixed(0)} ms, max ${Math.max(...titleTimes).toFixed(0)} ms`,
      `< ${BUDGET.titleMs} ms`,
      titleMedian < BUDGET.titleMs,
    ),
  );

  // The race: the moment of every frame (each sounds the engine tone once) and the renderer's CPU
  // while racing, side by side with its floor, the idle canvas page (a canvas drawn once under an
  // empty animation loop) with a silent audio context running, as a page ready to sound must
  // have; the title screen beside the idle canvas page without one. A crash holds its pictures
  // for seconds by design: the pauses between two frames longer than a crash picture's shortest
  // hold split the race into stretches, and the frame rate is that of the stretches.
  const idle = await openFloor(session, 'idle_canvas.html');
  const sounding = await openFloor(session, 'idle_canvas.html', { hash: '#audio' });
  await sounding.page.waitForFunction(() => window.idleAudio?.state === 'running');
  const game = await openGame(session);
  const { page } = game;
  await waitForPresents(page, 1);
  await page.evaluate(() => {
    const probe = window.Module.probe;
    let count = probe.toneOns;
    window.frameTimes = [];
    Object.defineProperty(probe, 'toneOns', {
      get: () => count,
      set: (value) => {
        count = value;
        window.frameTimes.push({ ranMs: performance.now(), momentMs: probe.toneMoment });
      },
    });
  });
  // The title screen waiting for a click, beside the idle page, a second after it loaded.
  await page.waitForTimeout(1000);
  const title = await cpuRuns(page, idle.page);
  // Each run races: the page watches the demo session from its start, a game played with crashes
  // and bonuses, so that the race lasts the whole run; a car nobody steers would spend its time
  // in crash pictures.
  const race = await cpuRuns(page, sounding.page, { before: () => watchDemo(page) });
  const times = await page.evaluate(() => window.frameTimes);
  await game.close();
  // Told, not judged: what the sounding floor costs beside the silent one, and what of the race's
  // cost is the engine tone (a race with the page's audio suspended).
  const floors = await cpuRuns(sounding.page, idle.page);
  // And what showing a changing picture costs a page that does nothing else: the sounding floor
  // putting a road-sized picture at every refresh, beside the sounding floor, and the race beside
  // it.
  const drawing = await openFloor(session, 'idle_canvas.html', { hash: '#audio-draw' });
  await drawing.page.waitForFunction(() => window.idleAudio?.state === 'running');
  const drawingFloor = await cpuRuns(drawing.page, sounding.page);
  const againstDrawing = await openGame(session);
  await waitForPresents(againstDrawing.page, 1);
  const raceOverDrawing = await cpuRuns(againstDrawing.page, drawing.page, { before: () => watchDemo(againstDrawing.page) });
  await againstDrawing.close();
  await drawing.close();
  const quiet = await openGame(session);
  await waitForPresents(quiet.page, 1);
  const quietRace = await cpuRuns(quiet.page, idle.page, {
    before: async () => {
      await watchDemo(quiet.page);
      await quiet.page.evaluate(() => window.Module.probe.audio?.context.suspend());
    },
  });
  await quiet.close();
  // And a race nobody steers, as the player's first race after a tap: its car crashes again and
  // again, so that it spends much of its time in crash pictures.
  const untouched = await openGame(session);
  await waitForPresents(untouched.page, 1);
  const untouchedShown = await presents(untouched.page);
  await tapLeft(untouched.page, 160, 300);
  await waitForPresents(untouched.page, untouchedShown + 20);
  const untouchedRace = await cpuRuns(untouched.page, sounding.page, { before: () => resumeRace(untouched.page) });
  await untouched.close();
  await sounding.close();
  await idle.close();
  // The frames' pace is that of their moments, the deadlines they were held to; each runs in the
  // page's refresh before its moment, and how far ahead it ran is told beside.
  let frames = 0;
  let racing = 0;
  let late = 0;
  const ahead = [];
  for (let i = 1; i < times.length; ++i) {
    const gap = times[i].momentMs - times[i - 1].momentMs;
    if (gap >= CRASH_HOLD_MS) continue;
    ++frames;
    racing += gap;
    if (gap > 12.5) ++late;
    ahead.push(times[i].momentMs - times[i].ranMs);
  }
  const rate = frames / (racing / 1000);
  results.push(
    line(
      `race frames per second (${frames} frames)`,
      `${rate.toFixed(1)}, ${((100 * late) / Math.max(frames, 1)).toFixed(1)} % over 12.5 ms`,
      `${BUDGET.framesPerSecond} (within 2%)`,
      frames > 100 && rate >= BUDGET.framesPerSecond * 0.98,
    ),
  );
  const sortedAhead = [...ahead].sort((a, b) => a - b);
  console.log(
    `        frames ran ahead of their moments: median ${median(ahead).toFixed(1)} ms, ` +
      `${sortedAhead[0].toFixed(1)} to ${sortedAhead[sortedAhead.length - 1].toFixed(1)} ms`,
  );
  results.push(
    line(
      `page CPU while racing (renderer process)`,
      `median ${(race.page * 100).toFixed(1)} % of a core`,
      `< ${(BUDGET.cpuShare * 100).toFixed(1)} %`,
      race.page < BUDGET.cpuShare,
    ),
  );
  results.push(cpuLine('race / sounding idle canvas page', race, FLOOR_BUDGET.raceRatio));
  results.push(cpuLine('title / idle canvas page', title, FLOOR_BUDGET.titleRatio));
  // A hidden page runs no frame: its tones counted over the runs must be none.
  const hidden = await hiddenRuns(session.url);
  results.push(cpuLine('hidden mid-race / idle canvas page', hidden, FLOOR_BUDGET.hiddenRatio));
  results.push(line('frames run while hidden', `${hidden.runs.reduce((sum, run) => sum + run.frames, 0)}`, '0', hidden.runs.every((run) => run.frames === 0)));
  console.log(`        ${cpuTold('sounding idle canvas page / idle canvas page', floors)}`);
  console.log(`        ${cpuTold('sounding page drawing at every refresh / sounding idle canvas page', drawingFloor)}`);
  console.log(`        ${cpuTold('race / sounding page drawing at every refresh', raceOverDrawing)}`);
  console.log(`        ${cpuTold('race with its audio suspended / idle canvas page', quietRace)}`);
  console.log(`        ${cpuTold('a race nobody steers / sounding idle canvas page', untouchedRace)}`);

  results.push(await latencyRun(session));
} finally {
  await session.close();
}

// Lighthouse, on the site as serve.mjs sends it (with its compressed copies), in Debian's Chromium.
const server = await startServer({ root: siteDir, port: 0 });
const chrome = await chromeLauncher.launch({
  chromePath: chromiumPath,
  chromeFlags: ['--headless=new', '--no-sandbox', '--disable-gpu'],
});
try {
  const url = `http://127.0.0.1:${server.address().port}/`;
  const runs = [];
  for (let i = 0; i < LIGHTHOUSE_RUNS; ++i) {
    const { lhr } = await lighthouse(url, {
      port: chrome.port,
      output: 'json',
      logLevel: 'error',
      onlyCategories: ['performance', 'accessibility', 'best-practices', 'seo'],
    });
    if (lhr.runtimeError) throw new Error(`Lighthouse: ${lhr.runtimeError.message}`);
    runs.push(lhr);
  }
  for (const category of ['performance', 'accessibility', 'best-practices', 'seo']) {
    const scores = runs.map((lhr) => Math.round(lhr.categories[category].score * 100));
    const least = LIGHTHOUSE_BUDGET[category];
    results.push(line(`Lighthouse mobile: ${category}`, `median ${median(scores)} (${scores.join(', ')})`, `>= ${least}`, median(scores) >= least));
  }
  const shifts = runs.map((lhr) => lhr.audits['cumulative-layout-shift'].numericValue);
  const lcp = runs.map((lhr) => lhr.audits['largest-contentful-paint'].numericValue);
  results.push(
    line('Lighthouse mobile: layout shift', `median ${median(shifts).toFixed(3)} (LCP median ${(median(lcp) / 1000).toFixed(1)} s)`, `<= ${LIGHTHOUSE_BUDGET.layoutShift}`, median(shifts) <= LIGHTHOUSE_BUDGET.layoutShift),
  );
  // What any run found short of full marks, once each.
  const short = new Map();
  for (const lhr of runs) {
    for (const audit of Object.values(lhr.audits)) {
      if (audit.score !== null && audit.score < 1 && ['binary', 'numeric', 'metricSavings'].includes(audit.scoreDisplayMode)) {
        short.set(audit.id, `${audit.title}${audit.displayValue ? ` (${audit.displayValue})` : ''}`);
      }
    }
  }
  for (const [id, what] of short) console.log(`        Lighthouse: ${id}: ${what}`);
} finally {
  await chrome.kill();
  await new Promise((resolve) => server.close(resolve));
}

const over = results.filter((pass) => !pass).length;
console.log(over ? `${over} budget(s) exceeded` : 'all budgets met');
process.exitCode = over ? 1 : 0;
