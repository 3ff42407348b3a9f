// A desktop for the browser tests that need a real window, as a player has one: Xvfb with the
// openbox window manager (which honours full-screen requests), a headed Chromium showing the
// game as an app window, pointer and keys sent through the X server with xdotool, screenshots of
// the whole screen with xwd, and the page read with Runtime.evaluate over the DevTools protocol.
// (A page driven by Playwright keeps its window's size in full screen, so the tests talk to
// Chromium themselves, on its DevTools pipe.)
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { startServer } from '../serve.mjs';
import { chromiumPath, siteDir } from './page_support.mjs';

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The last lines a process wrote, for failure messages.
function keepTail(stream, lines, name) {
  stream?.on('data', (data) => {
    // Chromium's complaints about the missing session bus say nothing about the page.
    for (const line of String(data).split('\n')) if (line && !/dbus/i.test(line)) lines.push(`${name}: ${line}`);
    lines.splice(0, Math.max(0, lines.length - 200));
  });
}

// Ends a child process: SIGTERM, then SIGKILL if it has not gone after a while.
async function stop(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
  await gone;
  clearTimeout(timer);
}

// The DevTools protocol on Chromium's pipe: JSON messages ended by a NUL byte.
class DevToolsPipe {
  constructor(toBrowser, fromBrowser) {
    this.toBrowser = toBrowser;
    this.nextId = 1;
    this.pending = new Map();
    let buffered = '';
    fromBrowser.setEncoding('utf8');
    fromBrowser.on('data', (data) => {
      buffered += data;
      for (let end = buffered.indexOf('\0'); end >= 0; end = buffered.indexOf('\0')) {
        const message = JSON.parse(buffered.slice(0, end));
        buffered = buffered.slice(end + 1);
        const waiting = this.pending.get(message.id);
        if (!waiting) continue;
        this.pending.delete(message.id);
        if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
        else waiting.resolve(message.result);
      }
    });
    fromBrowser.on('close', () => this.fail(new Error('Chromium closed its DevTools pipe')));
  }

  send(method, params = {}, sessionId = undefined) {
    return new Promise((resolve, reject) => {
      const id = this.nextId++;
      this.pending.set(id, { method, resolve, reject });
      this.toBrowser.write(JSON.stringify({ id, method, params, sessionId }) + '\0');
    });
  }

  fail(error) {
    for (const waiting of this.pending.values()) waiting.reject(error);
    this.pending.clear();
  }
}

// An X screen of this size with openbox on it, and the site served on a free loopback port.
// A virtual X server of our own on a free display: its process, and its display number once it
// is ready. -noreset: the server would reset when its last client leaves (a short-lived tool) and
// drop the connection a program is setting up meanwhile. `describe` adds to the error when it
// ends first.
export function spawnXvfb(width, height, describe = () => '') {
  const process = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const number = new Promise((resolve, reject) => {
    let text = '';
    process.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    process.once('exit', (status) => reject(new Error(`Xvfb ended with status ${status}${describe()}`)));
  });
  return { process, number };
}

export async function startDesktop({ width, height }) {
  if (!fs.existsSync(path.join(siteDir, 'index.html'))) throw new Error(`no built site in ${siteDir}`);
  const log = [];
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'ravonik-desktop-'));
  const children = [];
  const endAll = () => children.forEach((child) => child.exitCode === null && child.kill('SIGKILL'));
  process.once('exit', endAll);

  let env;
  let x;
  try {
    const xvfb = spawnXvfb(width, height, () => `:\n${log.join('\n')}`);
    children.push(xvfb.process);
    keepTail(xvfb.process.stderr, log, 'Xvfb');
    const number = await xvfb.number;
    // Its own home and settings: the user's window manager and browser settings stay out.
    env = {
      ...process.env,
      DISPLAY: `:${number}`,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
    };
    const wm = spawn('openbox', [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    children.push(wm);
    keepTail(wm.stderr, log, 'openbox');
    x = (command, args, options = {}) =>
      run(command, args, { env, timeout: 10000, ...options }).catch((error) => {
        error.message += `${error.killed ? ' (timed out)' : ''}\n${error.stderr ?? ''}`;
        throw error;
      });
    // The window manager is there once the root window names its check window.
    for (let tries = 0; ; ++tries) {
      const answer = await x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).catch(() => ({ stdout: '' }));
      if (/window id/.test(answer.stdout)) break;
      if (tries > 200) throw new Error(`openbox did not start:\n${log.join('\n')}`);
      await sleep(25);
    }
  } catch (error) {
    endAll();
    process.removeListener('exit', endAll);
    fs.rmSync(home, { recursive: true, force: true });
    throw error;
  }
  const server = await startServer({ root: siteDir, port: 0 });

  return {
    env,
    log,
    children,
    url: `http://127.0.0.1:${server.address().port}/`,
    x,
    // The whole screen as RGB bytes, row by row, as the X server holds it (xwd's ZPixmap format).
    async screenshot() {
      const { stdout } = await x('xwd', ['-root', '-silent'], { encoding: 'buffer', maxBuffer: 1 << 28 });
      return readXwd(stdout);
    },
    async close() {
      try {
        for (const child of children.slice().reverse()) await stop(child);
        await new Promise((resolve) => server.close(resolve));
      } finally {
        process.removeListener('exit', endAll);
        fs.rmSync(home, { recursive: true, force: true });
      }
    },
  };
}

// An xwd picture of 32 bits a pixel, read through its colour masks into RGB bytes.
function readXwd(file) {
  const field = (i) => file.readUInt32BE(4 * i);
  const [headerSize, width, height, byteOrder, bitsPerPixel, bytesPerLine] = [
    field(0), field(4), field(5), field(7), field(11), field(12)];
  const masks = [field(14), field(15), field(16)];
  if (field(2) !== 2 || bitsPerPixel !== 32) throw new Error(`xwd: format ${field(2)}, ${bitsPerPixel} bits a pixel`);
  const shifts = masks.map((mask) => Math.log2(mask & -mask));
  const pixels = headerSize + 12 * field(19);
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const at = pixels + y * bytesPerLine + 4 * x;
      const value = byteOrder === 0 ? file.readUInt32LE(at) : file.readUInt32BE(at);
      for (let c = 0; c < 3; ++c) rgb[(y * width + x) * 3 + c] = ((value & masks[c]) >>> shifts[c]) & 0xff;
    }
  }
  return { width, height, rgb };
}

// Chromium showing the game in an app window of this size (no tabs, no address bar), at the
// window manager's mercy like any other window.
export async function openAppWindow(desktop, { width, height }) {
  const profile = path.join(desktop.env.HOME, `chromium-${desktop.children.length}`);
  const args = [
    '--test-type',
    '--remote-debugging-pipe',
    `--user-data-dir=${profile}`,
    '--no-first-run',
    '--no-default-browser-check',
    '--password-store=basic',
    '--autoplay-policy=no-user-gesture-required',
    '--window-position=20,20',
    `--window-size=${width},${height}`,
    `--app=${desktop.url}`,
  ];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  const browser = spawn(chromiumPath, args, { env: desktop.env, stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  desktop.children.push(browser);
  keepTail(browser.stderr, desktop.log, 'chromium');
  const devTools = new DevToolsPipe(browser.stdio[3], browser.stdio[4]);
  browser.once('exit', () => devTools.fail(new Error('Chromium ended')));

  let target;
  for (let tries = 0; !target; ++tries) {
    const { targetInfos } = await devTools.send('Target.getTargets');
    target = targetInfos.find((info) => info.type === 'page' && info.url.startsWith(desktop.url));
    if (tries > 400) throw new Error('Chromium shows no page of the game');
    if (!target) await sleep(25);
  }
  const { sessionId } = await devTools.send('Target.attachToTarget', { targetId: target.targetId, flatten: true });

  // Runs `fn(arg)` in the page and gives back its result (awaited, as JSON); `fn` is a function
  // or its source.
  async function evaluate(fn, arg) {
    const { result, exceptionDetails } = await devTools.send(
      'Runtime.evaluate',
      { expression: `(${fn})(${JSON.stringify(arg)})`, awaitPromise: true, returnByValue: true },
      sessionId,
    );
    if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
    return result.value;
  }

  // Waits until `fn(arg)` in the page gives a true value, and gives it back. The page may be
  // between two documents meanwhile.
  async function waitFor(fn, arg, { timeout = 10000, what = String(fn) } = {}) {
    const end = Date.now() + timeout;
    let last;
    for (;;) {
      try {
        last = await evaluate(fn, arg);
        if (last) return last;
      } catch (error) {
        last = error.message;
      }
      if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
      await sleep(10);
    }
  }

  const app = {
    evaluate,
    waitFor,
    window: null,
    // The game from its start, shown in the window with its title screen drawn.
    async reload() {
      const origin = await evaluate(() => performance.timeOrigin);
      await devTools.send('Page.reload', { ignoreCache: true }, sessionId);
      await waitFor(
        (before) => performance.timeOrigin !== before && window.Module?.probe?.presents >= 1 && document.fullscreenElement === null,
        origin,
        { what: 'the reloaded title screen' },
      );
    },
    // The app window's place on the screen, as the X server has it.
    async geometry() {
      const { stdout } = await desktop.x('xwininfo', ['-id', app.window]);
      const read = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(stdout)[1]);
      return { x: read('Absolute upper-left X'), y: read('Absolute upper-left Y'), width: read('Width'), height: read('Height') };
    },
    // The window's place once it is `want`, or as it is after some seconds: the page may be laid
    // out for its new size before the X server has the window there.
    async settledGeometry(want) {
      let now;
      for (const end = Date.now() + 5000; Date.now() < end; await sleep(20)) {
        now = await app.geometry();
        if (JSON.stringify(now) === JSON.stringify(want)) break;
      }
      return now;
    },
    // Keys typed into the focused window, as a player types them.
    async key(...names) {
      await desktop.x('xdotool', ['windowactivate', '--sync', app.window]);
      await desktop.x('xdotool', ['key', ...names]);
    },
    // The pointer to a point of the page (client pixels; the app window has nothing above its page).
    async moveToPage(x, y) {
      const origin = await app.geometry();
      await app.moveToScreen(Math.round(origin.x + x), Math.round(origin.y + y));
    },
    // The pointer to a point of the screen. (xdotool's --sync waits for ever when the pointer
    // is there already; the X server keeps the order of what follows anyway.)
    async moveToScreen(x, y) {
      await desktop.x('xdotool', ['mousemove', String(x), String(y)]);
    },
    async click(button) {
      await desktop.x('xdotool', ['click', String(button)]);
    },
    async close() {
      await devTools.send('Browser.close').catch(() => {});
      await stop(browser);
    },
  };
  await waitFor(() => window.Module?.probe?.presents >= 1, undefined, { what: 'the title screen' });
  const findWindow = path.resolve(here, '..', '..', 'tests', 'e2e', 'find_game_window.sh');
  const { stdout } = await desktop.x('bash', [findWindow, '10'], { timeout: 15000 }).catch(() => {
    throw new Error('no window titled Ravonik appeared');
  });
  app.window = stdout.trim();
  return app;
}
