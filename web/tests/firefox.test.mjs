// The page's main paths in Debian's Firefox ESR, driven by puppeteer-core over WebDriver BiDi: the
// title's pixels, two games in a row by mouse, a recording saved with the page's button and
// replayed headless to the page's trace, steering by touch, and play from the service worker's
// cache with the server gone.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import puppeteer from 'puppeteer-core';
import { startServer } from '../serve.mjs';
import { pagePoint, sleep, waitFor, withGamePage } from './puppeteer_support.mjs';
import { HEIGHT, WIDTH, canvasBase64, framesPerGame, siteDir, titleScreenFile } from './page_support.mjs';

const firefoxPath = process.env.RAVONIK_FIREFOX ?? '/usr/bin/firefox-esr';
const dataDir = process.env.RAVONIK_WEB_DATA_DIR;
const replayTool = process.env.RAVONIK_REPLAY;

// Firefox as the tests drive it: sound without a gesture of the user's (as the Chromium tests
// have it), and touch events, which a desktop Firefox offers only where it finds a touch screen.
function launchFirefox() {
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: firefoxPath,
    headless: true,
    extraPrefsFirefox: { 'media.autoplay.default': 0, 'dom.w3c_touch_events.enabled': 1 },
  });
}

// A server with a stop that really closes it, the browser's open connections too.
async function serve() {
  const server = await startServer({ root: siteDir, port: 0 });
  let running = true;
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    async stop() {
      if (!running) return;
      running = false;
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

let server;
let browser;
let scratch;
before(async () => {
  server = await serve();
  browser = await launchFirefox();
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'ravonik-firefox-'));
});
after(async () => {
  await browser?.close();
  await server?.stop();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

// A fresh page on the game, running, with what it logged kept for failure messages.
function withPage(options, body) {
  const { url = server.url, query = '?trace', on = browser } = options;
  // The viewport through WebDriver BiDi's own command: puppeteer's setViewport also sends a
  // screen orientation override, which Firefox ESR 140 (Debian 12's, without its security
  // updates) does not know, and fails.
  const prepare = (page) => page.mainFrame().browsingContext.setViewport({ viewport: { width: 800, height: 700 } });
  return withGamePage(on, url + query, prepare, body);
}

async function canvasRgb(page) {
  return Buffer.from(await page.evaluate(canvasBase64), 'base64');
}

function assertTitle(shown) {
  const expected = fs.readFileSync(titleScreenFile);
  assert.equal(expected.length, WIDTH * HEIGHT * 3);
  let differing = 0;
  for (let i = 0; i < expected.length; ++i) if (shown[i] !== expected[i]) ++differing;
  assert.equal(differing, 0, `${differing} colour bytes of the title screen differ`);
}

async function traceOf(page) {
  const text = await page.evaluate(() => window.Module.traceText());
  const lines = text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
  return { text, lines, events: lines.filter((line) => line.event).map((line) => line.event) };
}

const waitForEvent = (page, event, count = 1) =>
  waitFor(page, ([name, n]) => window.Module.traceText().split(`"event": "${name}"`).length - 1 >= n, [event, count]);

// Past a curtain or a panel that reads no buttons: two more reads of the game's.
async function waitForReads(page) {
  const reads = await page.evaluate(() => window.Module.probe.mouse.reads);
  await waitFor(page, (n) => window.Module.probe.mouse.reads > n + 1, reads);
}

async function click(page, button = 'left', ms = 150) {
  await page.mouse.down({ button });
  await sleep(ms);
  await page.mouse.up({ button });
}

// The left button ends the race, held until the game has seen it (a click made while a crash's
// pictures show is not seen, as in the window); then the game waits for the next.
async function endRace(page) {
  const at = await pagePoint(page, 320, 240);
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  await waitForEvent(page, 'GameOver');
  await page.mouse.up();
  await waitForReads(page);
}

// Steering along the road, across its width and through the gears.
async function steer(page, moves) {
  for (let i = 0; i < moves; ++i) {
    const at = await pagePoint(page, 160 + ((i * 37) % 320), 100 + ((i * 53) % 300));
    await page.mouse.move(at.x, at.y);
    await sleep(40);
  }
}

describe('the page in Firefox', () => {
  test('the title screen shows the same pixels as the headless backend', async () => {
    await withPage({}, async (page) => {
      assertTitle(await canvasRgb(page));
      assert.match(await page.$eval('#words', (words) => words.textContent), /Click the picture to race/);
    });
  });

  test('two games in a row by mouse race and steer, as in the window', async () => {
    await withPage({}, async (page) => {
      const start = await pagePoint(page, 320, 300);
      await page.mouse.move(start.x, start.y);
      await click(page);
      await waitForEvent(page, 'RoundStart');
      await steer(page, 12);
      await endRace(page);
      await click(page);
      await waitForEvent(page, 'RoundStart', 2);
      await steer(page, 12);
      const { lines, events } = await traceOf(page);
      const games = framesPerGame(lines);
      assert.equal(games.length, 2, events.join(' '));
      for (const frames of games) assert.ok(frames > 10, `${games.join(' and ')} race frames in the two games: ${events.join(' ')}`);
      const xs = new Set(lines.filter((line) => 'PlayerX' in line).map((line) => line.PlayerX));
      assert.ok(xs.size > 3, `the mouse steered the car to ${[...xs].join(' ')} only`);
    });
  });

  test('a game saved with the page\'s button replays headless to the page trace', async () => {
    assert.ok(dataDir && replayTool, 'RAVONIK_WEB_DATA_DIR and RAVONIK_REPLAY name the data and the replay tool');
    let saved;
    let pageTrace;
    await withPage({}, async (page) => {
      const start = await pagePoint(page, 200, 300);
      await page.mouse.move(start.x, start.y);
      await click(page, 'left', 80);
      await steer(page, 30);
      await page.mouse.down({ button: 'right' });
      await waitFor(page, () => /exit status 0$/.test(document.querySelector('#status').textContent));
      await page.mouse.up({ button: 'right' });
      // What the button hands the browser to download: the blob it links to, and its name.
      await page.evaluate(() => {
        const made = URL.createObjectURL;
        URL.createObjectURL = (blob) => {
          window.ravonikSaved = blob;
          return made.call(URL, blob);
        };
        document.addEventListener('click', (event) => {
          if (event.target.download) window.ravonikSavedName = event.target.download;
        }, true);
      });
      await page.click('#save-recording');
      await waitFor(page, () => window.ravonikSaved && window.ravonikSavedName);
      const file = await page.evaluate(async () => ({ name: window.ravonikSavedName, text: await window.ravonikSaved.text() }));
      assert.match(file.name, /^ravonik-\d{4}-\d\d-\d\d-\d{6}\.txt$/);
      saved = path.join(scratch, file.name);
      fs.writeFileSync(saved, file.text);
      pageTrace = (await traceOf(page)).text;
    });
    assert.match(pageTrace, /"event": "Quit"/);
    const trace = path.join(scratch, 'headless.jsonl');
    execFileSync(replayTool, ['--data', dataDir, '--trace', trace, saved], { stdio: ['ignore', 'ignore', 'pipe'], timeout: 120000 });
    assert.ok(fs.readFileSync(trace, 'utf8') === pageTrace, 'the headless trace differs from the page trace');
  });

  test('a tap starts a game and a finger steers it; a swipe at the game-over wait starts nothing', async () => {
    await withPage({}, async (page) => {
      assert.equal(await page.evaluate(() => typeof TouchEvent), 'function', 'Firefox offers no touch events');
      const box = await (await page.$('#screen')).boundingBox();
      const point = (fx, fy) => [box.x + fx * box.width, box.y + fy * box.height];
      await page.touchscreen.tap(...point(0.75, 0.5));
      await waitForEvent(page, 'RoundStart');
      for (const [from, to] of [[0.55, 0.95], [0.95, 0.55]]) {
        await page.touchscreen.touchStart(...point(from, 0.5));
        for (let i = 1; i <= 8; ++i) {
          await page.touchscreen.touchMove(...point(from + ((to - from) * i) / 8, 0.5));
          await sleep(25);
        }
        await page.touchscreen.touchEnd();
      }
      const xs = new Set((await traceOf(page)).lines.filter((line) => 'PlayerX' in line).map((line) => line.PlayerX));
      assert.ok(xs.size > 3, `the finger steered the car to ${[...xs].join(' ')} only`);
      await endRace(page);
      await page.touchscreen.touchStart(...point(0.3, 0.5));
      for (let i = 1; i <= 8; ++i) await page.touchscreen.touchMove(...point(0.3 + 0.05 * i, 0.5));
      await page.touchscreen.touchEnd();
      await sleep(300);
      assert.equal((await traceOf(page)).events.filter((e) => e === 'GameStart').length, 1, 'a swipe started a game');
    });
  });

  test('after one visit the page starts and a race runs with the server stopped', async () => {
    const own = await serve();
    const firefox = await launchFirefox();
    try {
      await withPage({ url: own.url, query: '', on: firefox }, async (page) => {
        await waitFor(page, () => navigator.serviceWorker.controller !== null, undefined, 15000);
        await own.stop();
        await assert.rejects(fetch(own.url), 'the server still answers');
        await page.reload();
        await waitFor(page, () => document.querySelector('#status').textContent === 'Running');
        await waitFor(page, () => window.Module.probe.presents >= 1);
        assertTitle(await canvasRgb(page));
        const at = await pagePoint(page, 160, 300);
        await page.mouse.move(at.x, at.y);
        const presents = await page.evaluate(() => window.Module.probe.presents);
        await click(page, 'left', 80);
        await waitFor(page, (n) => window.Module.probe.presents >= n + 20, presents);
      });
    } finally {
      await firefox.close();
      await own.stop();
    }
  });
});
