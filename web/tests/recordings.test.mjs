// Recordings in the page: a game played with the pointer in Chromium, saved with the page's button,
// names the data files as sha256sum does, and replays to the page's own trace byte for byte, in
// the replay tool headless and in its window on a virtual X server; the demo watched in the page
// gives the replay tool's trace; damaged and hostile files are refused with a line, and the game
// goes on.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  consoleText,
  pagePoint,
  playGame,
  presents,
  startSession,
  statusText,
  tapLeft,
  waitForEnd,
  waitForPresents,
} from './page_support.mjs';
import { spawnXvfb } from './desktop_support.mjs';

const demoScript = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..', 'tools', 'replay', 'scripts', 'demo.txt');
const ENDED = 'The recording has ended. Click the picture to play.';

// The data files the page was built with, and the native replay tool (with its window where the
// build has one).
const dataDir = process.env.RAVONIK_WEB_DATA_DIR;
const replayTool = process.env.RAVONIK_REPLAY;

let session;
let scratch;
before(async () => {
  session = await startSession();
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'ravonik-recordings-'));
});
after(async () => {
  await session?.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

const withGame = (options, body) => playGame(session, options, body);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Holds a button long enough for the game, which reads buttons as held, to see it.
async function hold(page, button, ms) {
  await page.mouse.down({ button });
  await sleep(ms);
  await page.mouse.up({ button });
}

async function moveTo(page, column, row) {
  const at = await pagePoint(page, column, row);
  await page.mouse.move(at.x, at.y);
}

// A short game with the real pointer events Chromium makes for them: a press on the title, steering
// and gear changes along the road, and a right press that quits. `midway` runs halfway through.
async function playAGame(page, midway) {
  await waitForPresents(page, 1);
  await moveTo(page, 200, 300);
  await hold(page, 'left', 80);
  for (let i = 0; i < 40; ++i) {
    await moveTo(page, 160 + ((i * 37) % 320), 100 + ((i * 53) % 300));
    await sleep(60);
    if (i === 20) await midway();
  }
  await page.mouse.down({ button: 'right' });
  await waitForEnd(page);
  await page.mouse.up({ button: 'right' });
}

// The page's "Save recording" button, the file it downloads, and the count of the game's mouse
// reads the page had seen when the button took the recording. The game does not run while the
// page's click handler does, so the count read in that handler is the recording's moment.
async function saveRecording(page) {
  await page.evaluate(() => {
    const button = document.querySelector('#save-recording');
    button.addEventListener('click', () => (window.readsAtSave = window.Module.probe.mouse.reads), { capture: true, once: true });
  });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-recording')]);
  const file = path.join(scratch, download.suggestedFilename());
  await download.saveAs(file);
  const reads = await page.evaluate(() => window.readsAtSave);
  return { name: download.suggestedFilename(), file, text: fs.readFileSync(file, 'utf8'), reads };
}

// The mouse reads a recording answers: its `reads` lines added up.
function readsIn(text) {
  return [...text.matchAll(/^reads (\d+)$/gm)].reduce((sum, m) => sum + Number(m[1]), 0);
}

function sha256sum(file) {
  return execFileSync('sha256sum', [file], { encoding: 'utf8' }).split(' ')[0];
}

// The replay tool's trace of a script, headless or (with `display`) in its window there.
function replayTrace(script, { display } = {}) {
  const trace = path.join(scratch, display ? 'window.jsonl' : 'headless.jsonl');
  const args = ['--data', dataDir, '--trace', trace];
  if (display) args.push('--window');
  args.push(script);
  const env = display ? { ...process.env, DISPLAY: display, SDL_AUDIODRIVER: 'dummy' } : process.env;
  const run = spawnSyncQuiet(replayTool, args, env);
  return { ...run, trace: fs.existsSync(trace) ? fs.readFileSync(trace, 'utf8') : '' };
}

function spawnSyncQuiet(command, args, env) {
  try {
    execFileSync(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'], timeout: 240000 });
    return { status: 0, err: '' };
  } catch (error) {
    return { status: error.status, err: String(error.stderr) };
  }
}

// A virtual X server of the test's own; its display name, and how to stop it.
async function startXvfb() {
  const xvfb = spawnXvfb(1280, 1024);
  xvfb.process.stderr.resume();
  return { display: `:${await xvfb.number}`, stop: () => xvfb.process.kill() };
}

// Whether the replay tool has its window: a tool built without it refuses --window at once, before
// it opens any display, with a line saying so.
function windowReplayAvailable() {
  const script = path.join(scratch, 'probe.txt');
  fs.writeFileSync(script, 'mouse 0 0 R\nreads 1\n');
  const probe = spawnSyncQuiet(replayTool, ['--window', script], { ...process.env, DISPLAY: ':65535' });
  return !probe.err.includes('--window needs the window backend');
}

describe('a game played in the page', () => {
  test('saved with the button, names its data files and replays to the page trace', async (t) => {
    assert.ok(dataDir && replayTool, 'RAVONIK_WEB_DATA_DIR and RAVONIK_REPLAY name the data and the replay tool');
    let saved;
    let midway;
    let pageTrace;
    await withGame({ query: '?trace' }, async (page) => {
      await playAGame(page, async () => {
        midway = await saveRecording(page);
      });
      saved = await saveRecording(page);
      pageTrace = await page.evaluate(() => window.Module.traceText());
    });
    assert.match(saved.name, /^ravonik-\d{4}-\d{2}-\d{2}-\d{6}\.txt$/);
    const lines = saved.text.split('\n');
    assert.match(lines[0], /^# Recorded by the page/);
    assert.equal(lines[1], 'format 2');
    assert.match(lines[2], /^seed \d+$/);
    // The twenty data lines right after the seed, with the digests sha256sum gives.
    const dataLines = lines.slice(3, 23);
    const names = dataLines.map((line) => line.split(' ')[1]);
    assert.equal(names.length, 20);
    assert.equal(new Set(names).size, 20);
    for (const line of dataLines) {
      const [word, name, digest] = line.split(' ');
      assert.equal(word, 'data');
      assert.equal(digest, sha256sum(path.join(dataDir, name)), name);
    }
    assert.match(lines[23], /^mouse \d+ \d+ [-LRM]+$/);
    assert.match(pageTrace, /"event": "GameStart"/);
    assert.match(pageTrace, /"event": "Quit"/);
    t.diagnostic(`recording: ${saved.text.length} bytes; trace: ${pageTrace.split('\n').length - 1} lines`);

    // Saved while the game ran, the recording is what was recorded until then, with the run still
    // open at its end: replayed, it runs out in the middle of the game. It holds every read the
    // game had made then, the still-open run's included, as the page counted them.
    const openRun = midway.text.replace(/mouse [^\n]*\nreads \d+\n$/, '');
    assert.notEqual(openRun, midway.text);
    assert.ok(saved.text.startsWith(openRun), 'the recording saved midway is not the start of the whole one');
    assert.equal(readsIn(midway.text), midway.reads, 'the recording saved midway lacks reads the game made');
    assert.equal(readsIn(saved.text), saved.reads, 'the saved recording lacks reads the game made');
    assert.equal(replayTrace(midway.file).status, 124);

    const headless = replayTrace(saved.file);
    assert.equal(headless.status, 0, headless.err);
    assert.ok(headless.trace === pageTrace, 'the headless trace differs from the page trace');

    if (!windowReplayAvailable()) {
      // Where every tool is installed, as in `./ravonik.sh test`, a windowless tool is a fault.
      assert.ok(process.env.RAVONIK_REQUIRE_TOOLS !== '1', `${replayTool} has no window: build it with the window backend`);
      t.skip('the replay tool has no window in this build');
      return;
    }
    const xvfb = await startXvfb();
    try {
      const window = replayTrace(saved.file, { display: xvfb.display });
      assert.equal(window.status, 0, window.err);
      assert.ok(window.trace === pageTrace, 'the window trace differs from the page trace');
    } finally {
      xvfb.stop();
    }
  });
});

// Chooses a file to watch with the page's button and its file chooser.
async function chooseRecording(page, file) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#watch-recording')]);
  await chooser.setFiles(file);
}

describe('watching a recording in the page', () => {
  test('the demo plays with sound to the replay tool\'s trace, then a click starts the game afresh', async () => {
    assert.ok(dataDir && replayTool, 'RAVONIK_WEB_DATA_DIR and RAVONIK_REPLAY name the data and the replay tool');
    const headless = replayTrace(demoScript);
    assert.equal(headless.status, 0, headless.err);
    await withGame({ query: '?trace' }, async (page) => {
      await waitForPresents(page, 1);
      await chooseRecording(page, demoScript);
      await page.waitForFunction(() => document.querySelector('#status').textContent === 'Watching a recording');
      // The player's pointer is ignored meanwhile: a right button that would quit, a left one that
      // would start a game, and moves along the road change nothing of the trace.
      await sleep(2000);
      await moveTo(page, 600, 20);
      await hold(page, 'right', 300);
      await moveTo(page, 30, 400);
      await hold(page, 'left', 300);
      await page.waitForFunction((text) => document.querySelector('#console').textContent.includes(text), ENDED, {
        timeout: 180000,
        polling: 200,
      });
      const watched = await page.evaluate(() => window.Module.traceText());
      assert.ok(watched === headless.trace, 'the watched demo\'s trace differs from the replay tool\'s');
      assert.ok((await page.evaluate(() => window.Module.probe.toneOns)) > 100, 'the demo made no sound');
      // The demo quits at its end: the quit banner, then the page's line.
      assert.match(await consoleText(page), /Ravonik {2}Version 2\.1[\s\S]*The recording has ended/);
      // The line under the picture says so as well, and neither of the game's controls works.
      assert.equal(await page.textContent('#words'), ENDED);
      assert.ok(await page.isVisible('#words'), 'the line under the picture is hidden');
      assert.ok((await page.isDisabled('#end-game')) && (await page.isDisabled('#quit')), 'a game control works');

      // A click starts the player's own program: the title again, recorded afresh.
      const before = await presents(page);
      await tapLeft(page, 320, 240);
      await page.waitForFunction(() => document.querySelector('#status').textContent === 'Running');
      await waitForPresents(page, before + 1);
      assert.equal(await consoleText(page), '');
      const recording = await page.evaluate(() => window.Module.recordingText());
      assert.match(recording, /^# Recorded by the page[^\n]*\nformat 2\nseed \d+\ndata RAVONIK\.PIC /);
    });
  });

  test('a damaged or hostile file gets one line naming it and its line, and the game goes on', async () => {
    const fine = 'mouse 0 0 -\nreads 5\n';
    const cases = [
      { name: 'unknown.txt', text: '# a recording\nseed 3\njump 1\n', line: "unknown.txt:3: unknown command 'jump'" },
      {
        name: 'newer.txt',
        text: '# a recording\nformat 3\nseed 3\n' + fine,
        line: 'newer.txt:2: this recording is in format 3, newer than this program reads (format 1 to 2)',
      },
      { name: 'range.txt', text: fine + 'mouse 700 0 -\n', line: "range.txt:3: mouse X must be 0..639, not '700'" },
      {
        name: 'count.txt',
        text: fine + 'reads 99999999999999999999\n',
        line: "count.txt:3: reads needs a count of 1 or more, not '99999999999999999999'",
      },
      {
        name: 'pictures.txt',
        text: 'seed 1\ndata RAVONIK.PIC ' + '0'.repeat(64) + '\n' + fine,
        line: new RegExp('^pictures\\.txt:2: data file RAVONIK\\.PIC is not the one recorded: recorded 0{64}, found [0-9a-f]{64}$'),
      },
      { name: 'binary.bin', text: Buffer.from([0, 255, 10, 13, 7]), line: "binary.bin:1: unknown command '\\x00\\xFF'" },
      {
        name: 'huge.txt',
        text: Buffer.alloc(5 * 1024 * 1024, 'reads 1\n'),
        line: 'huge.txt:524289: the file goes on past 4 MB, longer than any recording',
        drop: true,
      },
    ];
    await withGame({}, async (page) => {
      await waitForPresents(page, 1);
      for (const c of cases) {
        const buffer = Buffer.isBuffer(c.text) ? c.text : Buffer.from(c.text);
        if (c.drop) {
          // Dropped on the page instead of chosen.
          await page.evaluate(
            ([name, base64]) => {
              const bytes = Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0));
              const dataTransfer = new DataTransfer();
              dataTransfer.items.add(new File([bytes], name, { type: 'text/plain' }));
              document.dispatchEvent(new DragEvent('drop', { dataTransfer, bubbles: true, cancelable: true }));
            },
            [c.name, buffer.toString('base64')],
          );
        } else {
          const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#watch-recording')]);
          await chooser.setFiles({ name: c.name, mimeType: 'text/plain', buffer });
        }
        await page.waitForFunction((name) => document.querySelector('#console').textContent.includes(name), c.name, {
          timeout: 20000,
        });
        const lines = (await consoleText(page)).split('\n').filter((l) => l.includes(c.name));
        assert.equal(lines.length, 1, c.name);
        const said = lines[0].replace(/^Cannot watch /, '');
        if (c.line instanceof RegExp) assert.match(said, c.line);
        else assert.equal(said, c.line);
      }
      // The title is still up and reading the pointer, and a tap still starts a race.
      assert.equal(await statusText(page), 'Running');
      const before = await presents(page);
      await tapLeft(page, 160, 300);
      await waitForPresents(page, before + 20);
    });
  });
});
