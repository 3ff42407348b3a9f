// The page in the hand: Chromium as a phone (touch only, three device pixels to a CSS pixel),
// upright and sideways, with real touch events through the debugging protocol. A tap starts a
// game, a finger steers over the whole road and through every gear, lifting it ends nothing, a
// second finger confuses nothing, "End game" and "Quit" do what the mouse buttons do, a touch game
// saved from the page replays headless to the page's trace, and the layout holds at the common
// phone and tablet sizes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';
import { chromiumOptions, framesPerGame, startSession, statusText, traceOf, waitForEnd, waitForEvent, waitForPresents, waitForReads } from './page_support.mjs';

const dataDir = process.env.RAVONIK_WEB_DATA_DIR;
const replayTool = process.env.RAVONIK_REPLAY;

const UPRIGHT = { width: 390, height: 844 };
const SIDEWAYS = { width: 844, height: 390 };

let session;
let browser;
let url;
let scratch;
before(async () => {
  // Without the tests' usual autoplay switch: the page's sound must start from the touch itself.
  const options = chromiumOptions();
  options.args = options.args.filter((arg) => !arg.startsWith('--autoplay-policy'));
  session = await startSession({ launch: () => chromium.launch(options) });
  ({ browser, url } = session);
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'ravonik-touch-'));
});
after(async () => {
  await session?.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A page on a phone of this size, and fingers on it through the debugging protocol: each call
// says where every finger now is (a finger left out is lifted), as a touch screen reports them.
async function openPhone(viewport, { deviceScaleFactor = 3, query = '?trace' } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor, isMobile: true, hasTouch: true, acceptDownloads: true });
  const page = await context.newPage();
  const log = [];
  page.on('console', (message) => log.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => log.push(`page error: ${error.message}`));
  await page.goto(url + query);
  await page.waitForFunction(() => document.querySelector('#status').textContent === 'Running', null, { timeout: 10000 });
  await waitForPresents(page, 1);
  const cdp = await context.newCDPSession(page);
  // The protocol lifts the fingers a touchEnd lists (all of them when it lists none), and puts down
  // those of a touchStart that are not down yet.
  let down = [];
  const send = (type, touchPoints) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
  const fingers = async (points) => {
    const touchPoints = points.map(({ x, y, id }) => ({ x, y, id, radiusX: 8, radiusY: 8, force: 1 }));
    const ids = new Set(touchPoints.map((p) => p.id));
    const wasDown = new Set(down.map((p) => p.id));
    const lifted = down.filter((p) => !ids.has(p.id));
    if (touchPoints.length === 0) await send('touchEnd', []);
    else if (lifted.length > 0) await send('touchEnd', lifted);
    if (touchPoints.some((p) => !wasDown.has(p.id))) await send('touchStart', touchPoints);
    else if (touchPoints.length > 0) await send('touchMove', touchPoints);
    down = touchPoints;
  };
  const picture = await page.locator('#screen').boundingBox();
  return { page, context, fingers, picture, log, close: () => context.close() };
}

async function withPhone(viewport, options, body) {
  const phone = await openPhone(viewport, options);
  try {
    await body(phone);
  } catch (error) {
    error.message += `\npage log:\n${phone.log.join('\n')}`;
    throw error;
  } finally {
    await phone.close();
  }
}

// A point of the picture, by its fraction across and down.
function at(phone, fx, fy, id = 1) {
  return { x: phone.picture.x + fx * phone.picture.width, y: phone.picture.y + fy * phone.picture.height, id };
}

async function tap(phone, fx, fy) {
  await phone.fingers([at(phone, fx, fy)]);
  await sleep(40);
  await phone.fingers([]);
}

// A finger put down at `from` and drawn in `steps` to `to` (fractions of the picture).
async function drag(phone, from, to, { steps = 12, stepMs = 25, id = 1, others = [] } = {}) {
  for (let i = 0; i <= steps; ++i) {
    const fx = from[0] + ((to[0] - from[0]) * i) / steps;
    const fy = from[1] + ((to[1] - from[1]) * i) / steps;
    await phone.fingers([...others, at(phone, fx, fy, id)]);
    await sleep(stepMs);
  }
}

for (const [orientation, viewport] of [['upright', UPRIGHT], ['sideways', SIDEWAYS]]) {
  describe(`a phone held ${orientation}`, () => {
    test('a tap starts a game with sound; a finger steers over the whole road and through all five gears; lifting it ends nothing', async () => {
      await withPhone(viewport, {}, async (phone) => {
        const { page } = phone;
        await tap(phone, 0.75, 0.5);
        await waitForEvent(page, 'GameStart');
        assert.equal(await page.evaluate(() => window.Module.probe.audio && window.Module.probe.audio.context.state), 'running');
        // The thumb rests on the title picture, away from the road and the car: strokes right, left,
        // up and down, the finger lifted after each. A crash puts the car back at the start, so the
        // strokes go again until the trace has seen both kerbs and every gear; a game the crashes
        // end is followed by a tap that starts the next.
        let frames = [];
        let events = [];
        let lifts = 0;
        let restarts = 0;
        const seen = () => {
          const xs = frames.map((f) => f.PlayerX);
          return Math.max(...xs) === 264 && Math.min(...xs) === 24 && new Set(frames.map((f) => f.Gear)).size === 5;
        };
        for (let round = 0; round < 6 && !seen(); ++round) {
          ({ events } = await traceOf(page));
          if (events[events.length - 1] === 'GameOver') {
            await tap(phone, 0.75, 0.5);
            ++restarts;
            await waitForEvent(page, 'RoundStart', events.filter((e) => e === 'RoundStart').length + 1);
          }
          for (const [from, to] of [[[0.55, 0.5], [0.99, 0.5]], [[0.99, 0.5], [0.55, 0.5]], [[0.8, 0.95], [0.8, 0.05]], [[0.8, 0.05], [0.8, 0.95]]]) {
            await drag(phone, from, to, { id: ++lifts });
            await phone.fingers([]);
            await sleep(60);
          }
          ({ frames, events } = await traceOf(page));
        }
        const xs = frames.map((f) => f.PlayerX);
        assert.equal(Math.max(...xs), 264, 'the car reaches the right kerb');
        assert.equal(Math.min(...xs), 24, 'the car reaches the left kerb');
        assert.deepEqual([...new Set(frames.map((f) => f.Gear))].sort(), [1, 2, 3, 4, 5]);
        // Every lift of the finger in a race ended nothing: each new game came from a tap after a
        // game over, and each game over from its three lives spent.
        assert.ok(lifts >= 4);
        assert.equal(events.filter((e) => e === 'GameStart').length, 1 + restarts, events.join(' '));
        let lives = 0;
        for (const e of events) {
          if (e === 'GameStart') lives = 0;
          if (e === 'CrashSequence' || e === 'ClockExpiry') ++lives;
          if (e === 'GameOver') assert.equal(lives, 3, events.join(' '));
        }
      });
    });

    test('a second finger moves nothing and lifting the first ends nothing; "End game" ends the race, a tap starts the next, "Quit" quits', async () => {
      await withPhone(viewport, {}, async (phone) => {
        const { page } = phone;
        await tap(phone, 0.75, 0.5);
        await waitForEvent(page, 'RoundStart');
        await page.waitForFunction(() => !document.querySelector('#end-game').disabled);
        // A crash between the strokes puts the car back at the start: the strokes go again then.
        let after;
        for (let attempt = 0; attempt < 3; ++attempt) {
          // A game the crashes have ended: a tap starts the next one.
          const { events } = await traceOf(page);
          if (events[events.length - 1] === 'GameOver') {
            await tap(phone, 0.75, 0.5);
            await waitForEvent(page, 'RoundStart', events.filter((e) => e === 'RoundStart').length + 1);
          }
          const first = at(phone, 0.8, 0.6, 10 * attempt + 1);
          await phone.fingers([first]);
          const before = await traceOf(page);
          // The second finger sweeps the whole picture while the first stays put.
          await drag(phone, [0.55, 0.1], [0.99, 0.99], { id: 10 * attempt + 2, others: [first] });
          const middle = await traceOf(page);
          // The first is lifted: the second steers on, left and back, wherever the car was.
          await drag(phone, [0.99, 0.99], [0.6, 0.99], { id: 10 * attempt + 2 });
          await drag(phone, [0.6, 0.99], [0.99, 0.99], { id: 10 * attempt + 2 });
          await phone.fingers([]);
          await sleep(100);
          after = await traceOf(page);
          if (after.events.length !== before.events.length) continue;
          const during = middle.frames.slice(before.frames.length);
          assert.ok(during.length > 5, `${during.length} frames while the second finger moved`);
          assert.equal(new Set(during.map((f) => f.PlayerX)).size, 1, 'the second finger steered');
          assert.equal(new Set(during.map((f) => f.Gear)).size, 1, 'the second finger changed gear');
          const steered = after.frames.slice(middle.frames.length).map((f) => f.PlayerX);
          assert.ok(steered.some((x) => x !== during[0].PlayerX), `the remaining finger did not steer: ${during[0].PlayerX} then ${steered.join(' ')}`);
          break;
        }
        if (after.events[after.events.length - 1] !== 'GameOver') {
          const box = await page.locator('#end-game').boundingBox();
          assert.ok(box.width >= 48 && box.height >= 48, `"End game" is ${box.width}x${box.height}`);
          await page.tap('#end-game');
          await waitForEvent(page, 'GameOver');
        }
        await page.waitForFunction(() => document.querySelector('#end-game').disabled);
        const started = (await traceOf(page)).events.filter((e) => e === 'GameStart').length;
        await tap(phone, 0.75, 0.5);
        await waitForEvent(page, 'GameStart', started + 1);
        await page.tap('#quit');
        assert.match(await waitForEnd(page), /exit status 0$/);
        assert.match(await page.textContent('#console'), /Version 2\.1/);
      });
    });

    test('a touch game saved from the page replays headless to the page trace; watched, it ends with words for the hand, and nothing scrolls', async () => {
      assert.ok(dataDir && replayTool, 'RAVONIK_WEB_DATA_DIR and RAVONIK_REPLAY name the data and the replay tool');
      let saved;
      let pageTrace;
      await withPhone(viewport, {}, async (phone) => {
        const { page } = phone;
        await tap(phone, 0.75, 0.5);
        await waitForEvent(page, 'GameStart');
        for (let i = 0; i < 4; ++i) {
          await drag(phone, [0.6 + 0.1 * i, 0.9 - 0.2 * i], [0.95 - 0.1 * i, 0.2 + 0.15 * i], { id: i + 1, steps: 8 });
          await phone.fingers([]);
        }
        await page.tap('#quit');
        await waitForEnd(page);
        const [download] = await Promise.all([page.waitForEvent('download'), page.tap('#save-recording')]);
        saved = path.join(scratch, download.suggestedFilename());
        await download.saveAs(saved);
        pageTrace = (await traceOf(page)).text;

        // Refused with its line in the text area; the page does not scroll to show it.
        const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.tap('#watch-recording')]);
        const bad = path.join(scratch, 'bad.txt');
        fs.writeFileSync(bad, 'mouse 700 0 -\n');
        await chooser.setFiles(bad);
        await page.waitForFunction(() => /Cannot watch bad\.txt:1:/.test(document.querySelector('#console').textContent));
        assert.equal(await page.evaluate(() => window.scrollY), 0);

        // The game just saved, watched in the page to its end; the page's words are for the hand.
        const [again] = await Promise.all([page.waitForEvent('filechooser'), page.tap('#watch-recording')]);
        await again.setFiles(saved);
        await page.waitForFunction(() => /The recording has ended/.test(document.querySelector('#console').textContent), null, { timeout: 60000 });
        assert.match(await page.textContent('#console'), /The recording has ended\. Tap the picture to play\./);
        assert.equal(await page.textContent('#words'), 'The recording has ended. Tap the picture to play.');
        assert.equal(await page.evaluate(() => window.scrollY), 0);
        assert.ok((await traceOf(page)).text === pageTrace, 'the watched trace differs from the played one');
        await tap(phone, 0.75, 0.5);
        await page.waitForFunction(() => document.querySelector('#status').textContent === 'Running');
      });
      assert.match(pageTrace, /"event": "Quit"/);
      const trace = path.join(scratch, `headless-${orientation}.jsonl`);
      execFileSync(replayTool, ['--data', dataDir, '--trace', trace, saved], { stdio: ['ignore', 'ignore', 'pipe'], timeout: 120000 });
      assert.ok(fs.readFileSync(trace, 'utf8') === pageTrace, 'the headless trace differs from the page trace');
    });
  });
}

// Taps on the page's controls, each with the number of mouse reads the game had made when the
// click reached the page: the game does not run while the page handles an event, so the next read
// is the one the click belongs to.
async function tapControl(page, id) {
  await page.evaluate((control) => {
    window.ravonikClickedAt = null;
    document.getElementById(control).addEventListener('click', () => {
      window.ravonikClickedAt = window.Module.probe.mouse.reads;
    }, { capture: true, once: true });
  }, id);
  await page.tap(`#${id}`);
  await page.waitForFunction(() => window.ravonikClickedAt !== null);
  return page.evaluate(() => window.ravonikClickedAt);
}

// The buttons the game read at read number `read`, once it has been made.
async function buttonsAtRead(page, read) {
  await page.waitForFunction((n) => window.Module.probe.mouse.reads >= n, read, { timeout: 10000, polling: 10 });
  return page.evaluate((n) => {
    const entry = window.Module.probe.mouse.recent.find(([number]) => number === n);
    return entry ? entry[1] : null;
  }, read);
}

async function gameStarts(page) {
  return (await traceOf(page)).events.filter((e) => e === 'GameStart').length;
}

describe('taps in the hand', () => {
  test('two games in a row by touch race; "End game" and "Quit" are read by the next read of the game', async () => {
    await withPhone(UPRIGHT, {}, async (phone) => {
      const { page } = phone;
      await tap(phone, 0.75, 0.5);
      await waitForEvent(page, 'RoundStart');
      await sleep(400);
      const endAt = await tapControl(page, 'end-game');
      assert.equal(await buttonsAtRead(page, endAt + 1), 1, '"End game" was not seen by the read after it');
      await waitForEvent(page, 'GameOver');
      await waitForReads(page);
      await tap(phone, 0.75, 0.5);
      await waitForEvent(page, 'RoundStart', 2);
      await sleep(400);
      await tapControl(page, 'end-game');
      await waitForEvent(page, 'GameOver', 2);
      const { lines, events } = await traceOf(page);
      const games = framesPerGame(lines);
      assert.equal(games.length, 2, events.join(' '));
      for (const frames of games) assert.ok(frames > 10, `${games.join(' and ')} race frames in the two games: ${events.join(' ')}`);
      await waitForReads(page);
      const quitAt = await tapControl(page, 'quit');
      assert.equal(await buttonsAtRead(page, quitAt + 1), 2, '"Quit" was not seen by the read after it');
      assert.match(await waitForEnd(page), /exit status 0$/);
      // The way back: a swipe or a long press on the picture does nothing, a tap starts the
      // program again from its title.
      assert.match(await page.textContent('#words'), /The program has ended\. Tap the picture to start it again\./);
      await drag(phone, [0.3, 0.5], [0.7, 0.5], { id: 20 });
      await phone.fingers([]);
      await phone.fingers([at(phone, 0.5, 0.5, 21)]);
      await sleep(700);
      await phone.fingers([]);
      await sleep(300);
      assert.match(await statusText(page), /exit status/);
      const resets = await page.evaluate(() => window.Module.probe.mouseResets);
      await tap(phone, 0.5, 0.5);
      await page.waitForFunction((n) => window.Module.probe.mouseResets > n, resets);
      assert.equal(await statusText(page), 'Running');
      assert.match(await page.textContent('#words'), /Tap the picture to race/);
      await tap(phone, 0.5, 0.5);
      await waitForEvent(page, 'RoundStart');
      assert.equal(await gameStarts(page), 1, 'the fresh run has a trace of its own');
    });
  });

  test('at the title and the game-over wait, a swipe, a long press and fingers in any order start nothing; a short still tap does', async () => {
    await withPhone(SIDEWAYS, {}, async (phone) => {
      const { page } = phone;
      // Each way of touching, then a pause in which a game it started would have begun.
      const ways = {
        swipe: async () => {
          await drag(phone, [0.3, 0.5], [0.7, 0.5], { id: 1 });
          await phone.fingers([]);
        },
        'long press': async () => {
          await phone.fingers([at(phone, 0.5, 0.5, 2)]);
          await sleep(800);
          await phone.fingers([]);
        },
        'a finger that strays and comes back': async () => {
          await drag(phone, [0.5, 0.5], [0.5, 0.3], { id: 3, steps: 4, stepMs: 20 });
          await drag(phone, [0.5, 0.3], [0.5, 0.5], { id: 3, steps: 4, stepMs: 20 });
          await phone.fingers([]);
        },
      };
      // A steering finger (a), then others (b, c) put down and lifted in each order, each step
      // naming the fingers down: none of them taps.
      const orders = {
        'two fingers, the first lifted first': ['ab', 'b', ''],
        'two fingers, the second lifted first': ['ab', 'a', ''],
        'three fingers, lifted the other way round': ['ab', 'abc', 'ab', 'a', ''],
        'three fingers, the middle one lifted first': ['abc', 'ac', 'c', ''],
        'the second steering, a third put down and lifted': ['ab', 'b', 'bc', 'b', ''],
      };
      let ids = 100;
      for (const [name, steps] of Object.entries(orders)) {
        ways[name] = async () => {
          ids += 3;
          await drag(phone, [0.3, 0.5], [0.6, 0.5], { id: ids, steps: 6 });
          const places = { a: at(phone, 0.6, 0.5, ids), b: at(phone, 0.8, 0.8, ids + 1), c: at(phone, 0.2, 0.2, ids + 2) };
          for (const down of steps) {
            await phone.fingers([...down].map((finger) => places[finger]));
            await sleep(30);
          }
        };
      }
      for (const [wait, started] of [['the title', 0], ['the game-over wait', 1]]) {
        for (const [name, touch] of Object.entries(ways)) {
          await touch();
          await sleep(300);
          assert.equal(await gameStarts(page), started, `${name} at ${wait} started a game`);
        }
        await tap(phone, 0.5, 0.5);
        await waitForEvent(page, 'RoundStart', started + 1);
        await tapControl(page, 'end-game');
        await waitForEvent(page, 'GameOver', started + 1);
        await waitForReads(page);
      }
    });
  });
});

// The common phone and tablet sizes, CSS pixels upright, with their device pixels to a CSS pixel.
const SIZES = [
  [320, 568, 2],
  [360, 640, 3],
  [375, 667, 2],
  [390, 844, 3],
  [412, 915, 2.625],
  [430, 932, 3],
  [768, 1024, 2],
  [820, 1180, 2],
  [1024, 1366, 2],
];

// Where the page shows: the layout viewport's scroll and the visual viewport's place and zoom.
function viewOf() {
  const view = window.visualViewport;
  return { scrollX: window.scrollX, scrollY: window.scrollY, left: view.pageLeft, top: view.pageTop, scale: view.scale };
}

describe('nothing scrolls in the hand', () => {
  test('at every common size, both ways, swipes and a pinch on every part of the page mid-race move nothing; once the program has ended, the page scrolls', async () => {
    const failures = [];
    for (const [w, h, ratio] of SIZES) {
      for (const viewport of [{ width: w, height: h }, { width: h, height: w }]) {
        const size = `${viewport.width}x${viewport.height}`;
        const phone = await openPhone(viewport, { deviceScaleFactor: ratio });
        const { page } = phone;
        try {
          await tap(phone, 0.75, 0.5);
          await waitForEvent(page, 'RoundStart');
          // The middle of each part of the page that shows, and the screen's last row.
          const parts = await page.evaluate(() => {
            const points = {};
            for (const id of ['screen', 'words', 'game-controls', 'buttons', 'console', 'status']) {
              const box = document.getElementById(id).getBoundingClientRect();
              const y = Math.min(box.top + box.height / 2, window.visualViewport.height - 20);
              if (box.width > 0 && y > box.top) points[id] = { x: box.left + box.width / 2, y };
            }
            points['the bottom of the screen'] = { x: window.visualViewport.width / 2, y: window.visualViewport.height - 4 };
            return points;
          });
          const before = await page.evaluate(viewOf);
          const points = (fx, fy, id) => ({ x: fx, y: fy, id });
          let id = 100;
          for (const [part, p] of Object.entries(parts)) {
            for (const dy of [-160, 160]) {
              ++id;
              for (let i = 0; i <= 3; ++i) {
                await phone.fingers([points(p.x, Math.max(1, Math.min(viewport.height - 1, p.y + (dy * i) / 3)), id)]);
                await sleep(10);
              }
              await phone.fingers([]);
            }
            // Two fingers spread apart: the browser's pinch to zoom.
            ++id;
            for (let i = 0; i <= 3; ++i) {
              await phone.fingers([points(p.x - 10 - 20 * i, p.y, id), points(p.x + 10 + 20 * i, p.y, id + 1000)]);
              await sleep(10);
            }
            await phone.fingers([]);
            const now = await page.evaluate(viewOf);
            if (JSON.stringify(now) !== JSON.stringify(before)) failures.push(`${size}: on ${part}: ${JSON.stringify(before)} became ${JSON.stringify(now)}`);
          }
        } finally {
          await phone.close();
        }
      }
    }
    assert.deepEqual(failures, []);

    // Once the program waits for nothing, what lies below the picture can be reached.
    await withPhone(SIDEWAYS, {}, async (phone) => {
      const { page } = phone;
      await page.tap('#quit');
      await waitForEnd(page);
      const box = await page.locator('#buttons').boundingBox();
      for (let i = 0; i <= 8; ++i) {
        await phone.fingers([{ x: box.x + box.width / 2, y: SIDEWAYS.height - 20 - 25 * i, id: 1 }]);
        await sleep(16);
      }
      await phone.fingers([]);
      await page.waitForFunction(() => window.scrollY > 0, null, { timeout: 3000 });
    });
  });
});

// How far apart two boxes on the page are, in CSS pixels (0 when they touch or overlap).
function apart(a, b) {
  const dx = Math.max(0, b.left - a.right, a.left - b.right);
  const dy = Math.max(0, b.top - a.bottom, a.top - b.bottom);
  return Math.hypot(dx, dy);
}

describe('the layout in the hand', () => {
  test('at every common size, both ways: the whole picture on the screen, large, sharp, no sideways scroll, controls in reach, nothing moved while loading', async () => {
    const failures = [];
    for (const [w, h, ratio] of SIZES) {
      for (const viewport of [{ width: w, height: h }, { width: h, height: w }]) {
        const size = `${viewport.width}x${viewport.height}@${ratio}`;
        const context = await browser.newContext({ viewport, deviceScaleFactor: ratio, isMobile: true, hasTouch: true });
        const page = await context.newPage();
        // Every layout shift from the first paint on.
        await page.addInitScript(() => {
          window.ravonikShifts = 0;
          new PerformanceObserver((list) => {
            for (const entry of list.getEntries()) window.ravonikShifts += entry.value;
          }).observe({ type: 'layout-shift', buffered: true });
        });
        await page.goto(url);
        await page.waitForFunction(() => document.querySelector('#status').textContent === 'Running', null, { timeout: 10000 });
        await sleep(100);
        const m = await page.evaluate(() => {
          const box = (id) => document.getElementById(id).getBoundingClientRect();
          return {
            picture: box('screen'),
            canvasCss: [parseFloat(document.getElementById('screen').style.width), parseFloat(document.getElementById('screen').style.height)],
            endGame: box('end-game'),
            quit: box('quit'),
            buttons: ['fullscreen', 'save-recording', 'watch-recording'].map(box),
            scrollWidth: document.documentElement.scrollWidth,
            consoleWidth: document.getElementById('console').scrollWidth,
            shifts: window.ravonikShifts,
            words: document.documentElement.classList.contains('hand'),
          };
        });
        const check = (ok, what) => {
          if (!ok) failures.push(`${size}: ${what}`);
        };
        const p = m.picture;
        check(m.words, 'not laid out for the hand');
        check(p.left >= 0 && p.top >= 0 && p.right <= viewport.width + 0.01 && p.bottom <= viewport.height + 0.01, `picture ${p.left},${p.top} to ${p.right},${p.bottom} leaves the screen`);
        check(m.scrollWidth <= viewport.width, `the page is ${m.scrollWidth} wide`);
        check(m.consoleWidth <= viewport.width, `the console is ${m.consoleWidth} wide`);
        if (viewport.width < viewport.height) check(p.width >= 0.9 * viewport.width, `picture ${p.width} wide upright`);
        else check(p.height >= 0.75 * viewport.height, `picture ${p.height} tall sideways`);
        // Sharp: whole device pixels, 4:3, and a whole number of them per game pixel wherever one
        // would reach the size the hand needs.
        const [cssWidth, cssHeight] = m.canvasCss;
        const deviceWidth = cssWidth * ratio;
        const deviceHeight = cssHeight * ratio;
        // (The style keeps six digits.)
        const whole = (v) => Math.abs(v - Math.round(v)) < 0.01;
        check(whole(deviceWidth) && whole(deviceHeight) && Math.round(deviceWidth) * 3 === Math.round(deviceHeight) * 4, `picture ${deviceWidth}x${deviceHeight} device pixels is not whole device pixels at 4:3`);
        const needed = viewport.width < viewport.height ? 0.9 * viewport.width * ratio : 0.75 * viewport.height * ratio * 4 / 3;
        const scale = Math.floor(Math.round(deviceWidth) / 640);
        if (scale >= 1 && 640 * scale >= needed) check(Math.round(deviceWidth) === 640 * scale, `picture ${deviceWidth} device pixels wide where ${640 * scale} is a whole scale`);
        for (const [name, b] of [['End game', m.endGame], ['Quit', m.quit], ...m.buttons.map((b) => ['a button', b])]) {
          check(b.width >= 48 && b.height >= 48, `${name} is ${b.width}x${b.height}`);
        }
        for (const [name, b] of [['End game', m.endGame], ['Quit', m.quit]]) {
          check(b.left >= 0 && b.right <= viewport.width && b.top >= 0 && b.bottom <= viewport.height, `${name} is off the screen`);
          check(apart(p, b) >= 32, `${name} is ${apart(p, b)} px from the picture`);
        }
        check(m.shifts <= 0.001, `the layout shifted by ${m.shifts}`);
        await context.close();
      }
    }
    assert.deepEqual(failures, []);
  });

  // On a narrow screen sideways, the controls' width decides the picture's: it fills the short
  // side where that leaves them room, the width beside them where it does not.
  for (const viewport of [SIDEWAYS, { width: 480, height: 320 }]) {
    test(`full screen on a phone ${viewport.width}x${viewport.height} fills the short side or the room beside the game's controls`, async () => {
      await withPhone(viewport, { query: '' }, async (phone) => {
        const { page } = phone;
        await page.tap('#fullscreen');
        await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === 'player', null, { timeout: 3000 });
        await sleep(200);
        const m = await page.evaluate(() => ({
          picture: document.getElementById('screen').getBoundingClientRect().toJSON(),
          controls: ['end-game', 'quit'].map((id) => document.getElementById(id).getBoundingClientRect().toJSON()),
          column: document.getElementById('game-controls').getBoundingClientRect().toJSON(),
          screen: [window.innerWidth, window.innerHeight],
        }));
        const [width, height] = m.screen;
        const p = m.picture;
        assert.ok(p.left >= 0 && p.top >= 0 && p.right <= width + 0.01 && p.bottom <= height + 0.01, `picture ${JSON.stringify(p)} leaves ${m.screen}`);
        // The room beside the controls' column and its margin.
        const room = width - m.column.right - 24;
        if ((height * 4) / 3 <= room) assert.ok(Math.abs(p.height - height) < 1, `picture ${p.width}x${p.height} on ${m.screen}: not the short side`);
        else assert.ok(p.width >= room - 4, `picture ${p.width}x${p.height} on ${m.screen}: not the ${room} px beside the controls`);
        for (const b of m.controls) {
          assert.ok(b.width >= 48 && b.height >= 48 && b.left >= 0 && b.right <= width && b.bottom <= height, `a control at ${JSON.stringify(b)} on ${m.screen}`);
          assert.ok(apart(p, b) >= 32, `a control ${apart(p, b)} px from the picture`);
        }
        assert.match(await statusText(page), /Running/);
      });
    });
  }
});
