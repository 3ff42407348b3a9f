// Recordings in the page: a game played with the pointer in Chromium, saved with the page's button,
// names the data files as sha256sum does, and replays to the page's own trace byte for byte, in
// the replay tool headless and in its window on a virtual X server.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pagePoint, playGame, startSession, waitForEnd, waitForPresents } from './page_support.mjs';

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

// The page's "Save recording" button, and the file it downloads.
async function saveRecording(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-recording')]);
  const file = path.join(scratch, download.suggestedFilename());
  await download.saveAs(file);
  return { name: download.suggestedFilename(), file, text: fs.readFileSync(file, 'utf8') };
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
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    server.on('exit', () => reject(new Error('Xvfb ended before it opened a display')));
  });
  return { display: `:${number}`, stop: () => server.kill() };
}

function windowReplayAvailable() {
  const help = execFileSync(replayTool, ['--help'], { encoding: 'utf8' });
  const probe = spawnSyncQuiet(replayTool, ['--window', path.join(scratch, 'none.txt')], process.env);
  return help.includes('--window') && !probe.err.includes('does not have');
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
    assert.match(lines[1], /^seed \d+$/);
    // The twenty data lines right after the seed, with the digests sha256sum gives.
    const dataLines = lines.slice(2, 22);
    const names = dataLines.map((line) => line.split(' ')[1]);
    assert.equal(names.length, 20);
    assert.equal(new Set(names).size, 20);
    for (const line of dataLines) {
      const [word, name, digest] = line.split(' ');
      assert.equal(word, 'data');
      assert.equal(digest, sha256sum(path.join(dataDir, name)), name);
    }
    assert.match(lines[22], /^mouse \d+ \d+ [-LRM]+$/);
    assert.match(pageTrace, /"event": "GameStart"/);
    assert.match(pageTrace, /"event": "Quit"/);
    t.diagnostic(`recording: ${saved.text.length} bytes; trace: ${pageTrace.split('\n').length - 1} lines`);

    // Saved while the game ran, the recording is what was recorded until then, with the run still
    // open at its end: replayed, it runs out in the middle of the game.
    const openRun = midway.text.replace(/mouse [^\n]*\nreads \d+\n$/, '');
    assert.notEqual(openRun, midway.text);
    assert.ok(saved.text.startsWith(openRun), 'the recording saved midway is not the start of the whole one');
    assert.equal(replayTrace(midway.file).status, 124);

    const headless = replayTrace(saved.file);
    assert.equal(headless.status, 0, headless.err);
    assert.ok(headless.trace === pageTrace, 'the headless trace differs from the page trace');

    if (!windowReplayAvailable()) {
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
