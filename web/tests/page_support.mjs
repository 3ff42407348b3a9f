// The browser tests' common ground: the served site, Debian's Chromium through playwright-core,
// and the page's canvas, console and probe as the tests look at them.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startServer } from '../serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const siteDir = process.env.RAVONIK_WEB_SITE ?? path.resolve(here, '..', '..', 'build-web', 'wasm', 'site');
export const titleScreenFile =
  process.env.RAVONIK_WEB_TITLE_SCREEN ?? path.resolve(here, '..', '..', 'build-web', 'title-screen.rgb');
export const chromiumPath = process.env.RAVONIK_CHROMIUM ?? '/usr/bin/chromium';

export const WIDTH = 640;
export const HEIGHT = 480;

// How the tests start headless Chromium (chromium.launch, or launchPersistentContext for a profile).
export function chromiumOptions() {
  const args = [
    // Synthetic taps start the page's audio as a real click does.
    '--autoplay-policy=no-user-gesture-required',
  ];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return { executablePath: chromiumPath, headless: true, args };
}

// The site on a free loopback port and one browser, for a whole test file: headless Chromium
// through playwright-core unless `launch` starts another.
export async function startSession({ launch = () => chromium.launch(chromiumOptions()) } = {}) {
  if (!fs.existsSync(path.join(siteDir, 'index.html'))) throw new Error(`no built site in ${siteDir}`);
  const server = await startServer({ root: siteDir, port: 0 });
  const browser = await launch();
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {
    url,
    browser,
    async close() {
      await browser.close();
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// A fresh page on the game, with what it logged kept for failure messages. `viewport` sets the
// window size (the canvas scale follows it); `missing` names data files to take out of the page's
// list of packed files, as if the build had not found them; `query` is put after the address
// ("?trace").
export async function openGame(session, { viewport = { width: 800, height: 700 }, missing = [], query = '' } = {}) {
  const context = await session.browser.newContext({ viewport, acceptDownloads: true });
  const page = await context.newPage();
  const log = [];
  page.on('console', (message) => log.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => log.push(`page error: ${error.message}`));
  if (missing.length > 0) {
    await page.route(session.url, async (route) => {
      const response = await route.fetch();
      let body = await response.text();
      for (const name of missing) {
        const entry = new RegExp(`\\['${name.replace('.', '\\.')}', \\d+, \\d+\\],?`);
        if (!entry.test(body)) throw new Error(`the page lists no data file ${name}`);
        body = body.replace(entry, '');
      }
      await route.fulfill({ response, body });
    });
  }
  await page.goto(session.url + query);
  return {
    page,
    log,
    close: () => context.close(),
  };
}

// Opens the game, runs `body` with its page, and adds the page's log to any failure.
export async function playGame(session, options, body) {
  const game = await openGame(session, options);
  try {
    await body(game.page);
  } catch (error) {
    error.message += `\npage log:\n${game.log.join('\n')}`;
    throw error;
  } finally {
    await game.close();
  }
}

// Waits until the page has presented at least `count` screens.
export async function waitForPresents(page, count) {
  await page.waitForFunction((n) => window.Module && window.Module.probe && window.Module.probe.presents >= n, count, {
    timeout: 10000,
    polling: 5,
  });
}

export async function presents(page) {
  return page.evaluate(() => window.Module.probe.presents);
}

// In the page: the canvas's pixels as base64 of RGB bytes, row by row.
export function canvasBase64() {
  const canvas = document.querySelector('#screen');
  const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let binary = '';
  for (let i = 0; i < rgba.length; i += 4) binary += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
  return btoa(binary);
}

// The canvas's pixels as RGB bytes, row by row.
export async function canvasRgb(page) {
  return Buffer.from(await page.evaluate(canvasBase64), 'base64');
}

export function pixel(rgb, x, y) {
  const i = (y * WIDTH + x) * 3;
  return [rgb[i], rgb[i + 1], rgb[i + 2]];
}

// The pixels of a rectangle (inclusive corners) as one buffer, for comparing two moments.
export function region(rgb, x1, y1, x2, y2) {
  const rows = [];
  for (let y = y1; y <= y2; ++y) rows.push(rgb.subarray((y * WIDTH + x1) * 3, (y * WIDTH + x2 + 1) * 3));
  return Buffer.concat(rows);
}

// A point of the page, in whole CSS pixels (as mouse events report them), that lies inside a
// screen pixel: its centre, or the whole pixel at scale 1.
export async function pagePoint(page, column, row) {
  const box = await page.locator('#screen').boundingBox();
  return {
    x: box.x + Math.floor(((column + 0.5) * box.width) / WIDTH),
    y: box.y + Math.floor(((row + 0.5) * box.height) / HEIGHT),
  };
}

// In the page: a left click at a point of the page as quick as a tap. Press and release reach
// the page in one task, so the game's next button poll after its title wait sees the button up
// again. (A press still held at the first frame's button test ends the new game at once: the game
// reads held buttons, not clicks.)
export function dispatchTap([clientX, clientY]) {
  const canvas = document.querySelector('#screen');
  const at = { clientX, clientY, bubbles: true, cancelable: true, button: 0 };
  canvas.dispatchEvent(new PointerEvent('pointerdown', { ...at, buttons: 1, pointerId: 1, pointerType: 'mouse' }));
  canvas.dispatchEvent(new MouseEvent('mousedown', { ...at, buttons: 1 }));
  canvas.dispatchEvent(new PointerEvent('pointerup', { ...at, buttons: 0, pointerId: 1, pointerType: 'mouse' }));
  canvas.dispatchEvent(new MouseEvent('mouseup', { ...at, buttons: 0 }));
}

// A tap on a screen pixel (see dispatchTap).
export async function tapLeft(page, column, row) {
  const { x, y } = await pagePoint(page, column, row);
  await page.evaluate(dispatchTap, [x, y]);
}

export async function consoleText(page) {
  return page.textContent('#console');
}

export async function statusText(page) {
  return page.textContent('#status');
}

// The game's trace so far (the page asked for it with "?trace"): its text, its race frames, and
// its flow's events in order.
export async function traceOf(page) {
  const text = await page.evaluate(() => window.Module.traceText());
  const lines = text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
  return { text, lines, frames: lines.filter((line) => 'PlayerX' in line), events: lines.filter((line) => line.event).map((line) => line.event) };
}

// Waits until the trace holds the event `event` `count` times.
export async function waitForEvent(page, event, count = 1) {
  await page.waitForFunction(
    ([name, n]) => window.Module.traceText().split(`"event": "${name}"`).length - 1 >= n,
    [event, count],
    { timeout: 10000, polling: 20 },
  );
}

// Waits until the game reads the mouse again, twice: past a curtain or a panel that reads none.
export async function waitForReads(page) {
  const reads = await page.evaluate(() => window.Module.probe.mouse.reads);
  await page.waitForFunction((n) => window.Module.probe.mouse.reads > n + 1, reads, { timeout: 10000, polling: 20 });
}

// The race frames of each game in a trace, counted from its GameStart to its GameOver.
export function framesPerGame(lines) {
  const games = [];
  for (const line of lines) {
    if (line.event === 'GameStart') games.push(0);
    else if ('PlayerX' in line && games.length > 0) ++games[games.length - 1];
  }
  return games;
}

// Waits for the program's end and returns the status line.
export async function waitForEnd(page) {
  await page.waitForFunction(() => /exit status/.test(document.querySelector('#status').textContent), null, {
    timeout: 10000,
  });
  return statusText(page);
}
