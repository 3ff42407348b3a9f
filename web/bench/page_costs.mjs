// What the page costs beside its floors, bare pages written apart from the game and measured in
// the same run: how soon the shown picture answers a move of the pointer (against a page that
// draws a box at the pointer on each refresh), and the renderer's CPU while racing (against a
// page that runs an empty animation loop over a canvas drawn once, measured at the same time).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { pagePoint, tapLeft } from '../tests/page_support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

// Opens one of the floor pages (pointer_box.html, idle_canvas.html) at the game's address, so
// that it runs in the same browser under the same origin as the game; `hash` is given to the page.
export async function openFloor(session, name, { viewport = { width: 800, height: 700 }, initScript, hash = '' } = {}) {
  const context = await session.browser.newContext({ viewport });
  if (initScript) await context.addInitScript(initScript);
  const address = `${session.url}bench-floor/${name}`;
  await context.route(address, (route) =>
    route.fulfill({ contentType: 'text/html', body: fs.readFileSync(path.join(here, name), 'utf8') }),
  );
  const page = await context.newPage();
  await page.goto(address + hash);
  return { page, close: () => context.close() };
}

// The CPU seconds of the renderer process a page runs in, as Chromium counts them. Each page of
// the bench opens in a browser context of its own, which shares no renderer with another.
async function processSeconds(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send('Performance.enable');
    const { metrics } = await cdp.send('Performance.getMetrics');
    const time = metrics.find((metric) => metric.name === 'ProcessTime');
    if (!time) throw new Error('the browser tells no ProcessTime of the page');
    return time.value;
  } finally {
    await cdp.detach();
  }
}

// The share of a core each of these pages' renderers takes over the same `ms` of wall time from
// now, side by side, so that what else the machine does meanwhile weighs on them alike.
export async function cpuShares(pages, ms) {
  const cpu0 = await Promise.all(pages.map(processSeconds));
  const wall0 = Date.now();
  await pages[0].waitForTimeout(ms);
  const cpu1 = await Promise.all(pages.map(processSeconds));
  const seconds = (Date.now() - wall0) / 1000;
  return pages.map((_, i) => (cpu1[i] - cpu0[i]) / seconds);
}

// Put into a page before its own scripts: notes the time stamp of the first pointer event after
// the measurer arms it, and after each refresh reads a strip of the canvas's pixels until it
// matches what the armed move should show. The strip is read in a task posted from the frame's
// animation callback, which runs once the frame's picture has been made; its time is the moment
// the move is taken as shown.
export function latencyWatcher() {
  const state = { armed: null, frames: [] };
  window.latencyWatch = state;
  addEventListener(
    'pointermove',
    (event) => {
      if (state.armed && state.armed.eventMs < 0) state.armed.eventMs = event.timeStamp;
    },
    { capture: true },
  );
  const strip = ({ x, y, width }) => {
    const canvas = document.querySelector('#screen');
    return Array.from(canvas.getContext('2d').getImageData(x, y, width, 1).data);
  };
  state.snap = strip;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const armed = state.armed;
    if (!armed || armed.shownMs >= 0 || armed.eventMs < 0) return;
    const now = strip(armed);
    if (now.every((value, i) => value === armed.ref[i])) armed.shownMs = performance.now();
  };
  const frame = (time) => {
    state.frames.push(time);
    if (state.frames.length > 600) state.frames.splice(0, 300);
    requestAnimationFrame(frame);
    if (state.armed && state.armed.eventMs >= 0 && state.armed.shownMs < 0) channel.port2.postMessage(0);
  };
  requestAnimationFrame(frame);
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Moves the pointer `moves` times between two places, each after a pause with a random part, so
// that the moves fall at every phase of the page's frames and refreshes, and returns the times
// from each move's event to the refresh that showed it. `places` are two screen pixels to point
// at; `strip(place)` is the row of canvas pixels that shows the answer to pointing there. A move
// not shown within `giveUpMs` (the game's car crashed meanwhile) is left out and counted;
// `recover` is called after a few such in a row. `frames`, evaluated in the page, counts the
// frames a page has run, `framesPerSecond` of them when it runs steadily: a move during which
// they stalled (a crash's pictures held) is left out and counted too.
export async function measureLatency(
  page,
  { places, strip, moves = 80, giveUpMs = 500, recover = async () => {}, frames = null, framesPerSecond = 0 },
) {
  const progress = () => page.evaluate((counter) => ({ count: counter ? eval(counter) : 0, ms: performance.now() }), frames);
  const points = [];
  for (const place of places) points.push(await pagePoint(page, place.column, place.row));
  const refs = [];
  for (let i = 0; i < places.length; ++i) {
    await page.mouse.move(points[i].x, points[i].y);
    await page.waitForTimeout(400);
    refs.push(await page.evaluate((at) => window.latencyWatch.snap(at), strip(places[i])));
  }
  // Pointing at the second place, the first place's strip shows something else.
  const away = await page.evaluate((at) => window.latencyWatch.snap(at), strip(places[0]));
  if (away.every((value, i) => value === refs[0][i])) throw new Error('the strip looks the same with the pointer away');
  const times = [];
  let lost = 0;
  let lostInARow = 0;
  let at = places.length - 1;
  for (let attempt = 0; times.length < moves && attempt < 3 * moves; ++attempt) {
    at = 1 - at;
    await page.waitForTimeout(20 + Math.random() * 50);
    await page.evaluate(({ target, ref }) => {
      window.latencyWatch.armed = { ...target, ref, eventMs: -1, shownMs: -1 };
    }, { target: strip(places[at]), ref: refs[at] });
    const before = await progress();
    await page.mouse.move(points[at].x, points[at].y);
    let shown = null;
    try {
      const handle = await page.waitForFunction(
        () => {
          const armed = window.latencyWatch.armed;
          return armed.shownMs >= 0 && armed.shownMs - armed.eventMs;
        },
        null,
        { timeout: giveUpMs, polling: 5 },
      );
      shown = await handle.jsonValue();
    } catch {
      shown = null;
    }
    const after = await progress();
    if (frames && after.count - before.count < ((after.ms - before.ms) * framesPerSecond) / 1000 - 3) shown = null;
    await page.evaluate(() => {
      window.latencyWatch.armed = null;
    });
    if (shown === null) {
      ++lost;
      if (++lostInARow >= 4) {
        await recover();
        lostInARow = 0;
      }
      continue;
    }
    lostInARow = 0;
    times.push(shown);
  }
  const refreshes = await page.evaluate(() => window.latencyWatch.frames);
  const gaps = [];
  for (let i = 1; i < refreshes.length; ++i) gaps.push(refreshes[i] - refreshes[i - 1]);
  const sorted = [...times].sort((a, b) => a - b);
  return {
    count: times.length,
    lost,
    median: median(times),
    p90: sorted[Math.floor(sorted.length * 0.9)],
    max: sorted[sorted.length - 1],
    refreshMs: median(gaps),
  };
}

// The game's car at the two places across the road, steered in gear 1 (the pointer on the
// picture's bottom row), where the traffic is slowest: screen column 0 puts the car at column 24,
// column 213 at column 104. The car's rows are 430 to 474.
export const GAME_PLACES = [
  { column: 0, row: 479 },
  { column: 213, row: 479 },
];
const CAR_COLUMN = (column) => Math.round((3 * column) / 8) + 24;
export const gameStrip = (place) => ({ x: CAR_COLUMN(place.column), y: 452, width: 35 });

// The bare page's box at the same canvas places as the car.
export const BOX_PLACES = [
  { column: 24, row: 430 },
  { column: 104, row: 430 },
];
export const boxStrip = (place) => ({ x: place.column, y: place.row + 22, width: 35 });

// After a crash the race goes on by itself some seconds later; after a game over (three seconds
// without a frame, longer than a crash lasts) a tap on the road starts a new game.
export async function resumeRace(page) {
  const frames = () => page.evaluate(() => window.Module.probe.toneOns);
  const before = await frames();
  for (let waited = 0; waited < 3000; waited += 100) {
    await page.waitForTimeout(100);
    if ((await frames()) !== before) return;
  }
  await tapLeft(page, 160, 300);
  await page.waitForTimeout(500);
}
