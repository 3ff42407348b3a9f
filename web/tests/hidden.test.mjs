// A hidden page in Chromium (another tab brought to the front): at the title and mid-race the game
// stands still, with no animation callback, no mouse read and no tone, and its audio suspended;
// shown again, it goes on from where it stood, and a game played across the hidden time saved
// with the page's button replays headless to the page's trace. Driven by puppeteer-core, whose
// tabs in one window hide one another as a user's do.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import puppeteer from 'puppeteer-core';
import { chromiumOptions, startSession } from './page_support.mjs';
import { pagePoint, sleep, waitFor, withGamePage } from './puppeteer_support.mjs';

const dataDir = process.env.RAVONIK_WEB_DATA_DIR;
const replayTool = process.env.RAVONIK_REPLAY;
const HIDDEN_MS = 2000;

let session;
let browser;
let url;
let scratch;
before(async () => {
  const { executablePath, args } = chromiumOptions();
  session = await startSession({ launch: () => puppeteer.launch({ executablePath, args, headless: true }) });
  ({ browser, url } = session);
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'ravonik-hidden-'));
});
after(async () => {
  await session?.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

// What the page has done so far: animation callbacks run, mouse reads, presents and tones, and
// its audio's state.
const doings = (page) =>
  page.evaluate(() => {
    const probe = window.Module.probe;
    return {
      callbacks: window.animationCallbacks,
      reads: probe.mouse.reads,
      presents: probe.presents,
      tones: probe.toneOns,
      audio: probe.audio ? probe.audio.context.state : 'none',
    };
  });

// Hides `page` behind a new tab for HIDDEN_MS, checks that it did nothing meanwhile, and shows it
// again.
async function hideAWhile(page) {
  const cover = await browser.newPage();
  await cover.bringToFront();
  await waitFor(page, () => document.hidden);
  // What was under way as it hid has ended: a wait's time out, the audio's suspension.
  await sleep(300);
  const hidden = await doings(page);
  await sleep(HIDDEN_MS);
  const later = await doings(page);
  assert.deepEqual(later, { ...hidden, audio: later.audio }, 'the hidden page went on');
  assert.notEqual(later.audio, 'running', 'the hidden page kept its audio running');
  await page.bringToFront();
  await cover.close();
  await waitFor(page, () => !document.hidden);
  return hidden;
}

function withPage(body) {
  const prepare = async (page) => {
    await page.evaluateOnNewDocument(() => {
      window.animationCallbacks = 0;
      const request = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) =>
        request((time) => {
          ++window.animationCallbacks;
          callback(time);
        });
    });
    await page.setViewport({ width: 800, height: 700 });
  };
  return withGamePage(browser, url + '?trace', prepare, body);
}

describe('a hidden page', () => {
  test('stands still at the title and mid-race, and goes on once shown', async () => {
    await withPage(async (page) => {
      // The title's wait reads the mouse in turns: none while hidden, again once shown.
      await sleep(300);
      const title = await hideAWhile(page);
      await waitFor(page, (n) => window.Module.probe.mouse.reads > n + 2, title.reads);

      const start = await pagePoint(page, 200, 300);
      await page.mouse.move(start.x, start.y);
      await page.mouse.down();
      await sleep(80);
      await page.mouse.up();
      await waitFor(page, () => window.Module.probe.toneOns >= 30 && window.Module.probe.audio?.context.state === 'running');
      const race = await hideAWhile(page);
      // Shown again: the race goes on, frames, tones and sound.
      await waitFor(page, (n) => window.Module.probe.toneOns >= n + 30, race.tones);
      await waitFor(page, () => window.Module.probe.audio.context.state === 'running');
      const events = await page.evaluate(() => window.Module.traceText().match(/"event": "\w+"/g).join(' '));
      assert.doesNotMatch(events, /GameOver/, 'the hidden time ended the game');
    });
  });

  test('a game played across a hidden time replays headless to the page trace', async () => {
    assert.ok(dataDir && replayTool, 'RAVONIK_WEB_DATA_DIR and RAVONIK_REPLAY name the data and the replay tool');
    let recording;
    let pageTrace;
    await withPage(async (page) => {
      const start = await pagePoint(page, 240, 300);
      await page.mouse.move(start.x, start.y);
      await page.mouse.down();
      await sleep(80);
      await page.mouse.up();
      for (let i = 0; i < 3; ++i) {
        for (let j = 0; j < 8; ++j) {
          const at = await pagePoint(page, 160 + ((j * 37 + i * 11) % 320), 100 + ((j * 53) % 300));
          await page.mouse.move(at.x, at.y);
          await sleep(40);
        }
        await hideAWhile(page);
      }
      await page.mouse.down({ button: 'right' });
      await waitFor(page, () => /exit status 0$/.test(document.querySelector('#status').textContent));
      await page.mouse.up({ button: 'right' });
      recording = await page.evaluate(() => window.Module.recordingText());
      pageTrace = await page.evaluate(() => window.Module.traceText());
    });
    assert.match(pageTrace, /"event": "Quit"/);
    const saved = path.join(scratch, 'hidden.txt');
    fs.writeFileSync(saved, recording);
    const trace = path.join(scratch, 'headless.jsonl');
    execFileSync(replayTool, ['--data', dataDir, '--trace', trace, saved], { stdio: ['ignore', 'ignore', 'pipe'], timeout: 120000 });
    assert.ok(fs.readFileSync(trace, 'utf8') === pageTrace, 'the headless trace differs from the page trace');
  });
});
