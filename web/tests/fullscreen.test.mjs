// Full screen in a real Chromium window on a desktop (Xvfb and openbox): the page's button, F11
// and Alt+Enter put the canvas on the whole screen at the largest whole scale, centred between
// black bars, with sharp pixels; the pointer on the bars reads as the picture's nearest edge; the
// game runs on through every change.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { openAppWindow, startDesktop } from './desktop_support.mjs';
import { HEIGHT, WIDTH, canvasBase64, dispatchTap } from './page_support.mjs';

// Twice the picture fits this screen: 1280x960 at 110,70, with bars on all four sides.
const SCREEN = { width: 1500, height: 1100 };
const PICTURE = { x: 110, y: 70, width: 1280, height: 960, scale: 2 };
const WINDOW = { width: 800, height: 700 };
// Where the window manager puts the window's page (the app window asks for 20,20).
const WINDOW_GEOMETRY = { x: 20, y: 20, ...WINDOW };
const QUIT_BANNER = '\nRavonik  Version 2.1\nWritten by the Ravonik developers, 2026\n\n';

let desktop;
let app;
before(async () => {
  desktop = await startDesktop(SCREEN);
  app = await openAppWindow(desktop, WINDOW);
});
after(async () => {
  await app?.close();
  await desktop?.close();
});

// Runs `body` on the game from its start in its window, with the desktop's log added to any
// failure.
async function withGame(body) {
  try {
    await app.reload();
    assert.deepEqual(await app.settledGeometry(WINDOW_GEOMETRY), WINDOW_GEOMETRY, 'the window is not in its place');
    await body();
  } catch (error) {
    error.message += `\ndesktop log (last lines):\n${desktop.log.slice(-40).join('\n')}`;
    throw error;
  }
}

// In the page: where the canvas is and how it is drawn, and what the game has done.
function pageState() {
  const canvas = document.querySelector('#screen');
  const box = canvas.getBoundingClientRect();
  const probe = window.Module.probe;
  return {
    layout: {
      fullScreen: document.fullscreenElement ? document.fullscreenElement.id : null,
      page: [window.innerWidth, window.innerHeight],
      canvas: [box.x, box.y, box.width, box.height],
      rendering: getComputedStyle(canvas).imageRendering,
      stageCursor: getComputedStyle(document.querySelector('#stage')).cursor,
    },
    game: {
      status: document.querySelector('#status').textContent,
      console: document.querySelector('#console').textContent,
      mouseResets: probe.mouseResets,
      mouseReads: probe.mouse.reads,
      presents: probe.presents,
      toneOns: probe.toneOns,
      audio: probe.audio ? { state: probe.audio.context.state, time: probe.audio.context.currentTime } : null,
    },
  };
}

const LAYOUT = {
  fullScreen: {
    fullScreen: 'stage',
    page: [SCREEN.width, SCREEN.height],
    canvas: [PICTURE.x, PICTURE.y, PICTURE.width, PICTURE.height],
    rendering: 'pixelated',
    stageCursor: 'none',
  },
  // Scale 1, in the middle of the page's top.
  window: {
    fullScreen: null,
    page: [WINDOW.width, WINDOW.height],
    canvas: [(WINDOW.width - WIDTH) / 2, 8, WIDTH, HEIGHT],
    rendering: 'pixelated',
    stageCursor: 'auto',
  },
};

// Waits until the page is in full screen (or out of it) and its canvas has been laid out for
// that, and gives back the page's state.
async function waitForFullScreen(on) {
  const layout = on ? LAYOUT.fullScreen : LAYOUT.window;
  const laidOut = `(want) => JSON.stringify((${pageState})().layout) === want`;
  await app.waitFor(laidOut, JSON.stringify(layout), { what: on ? 'full screen' : 'the window', timeout: 5000 }).catch(() => {
    // The assertion below tells how the page differs.
  });
  const state = await app.evaluate(pageState);
  assert.deepEqual(state.layout, layout, on ? 'in full screen' : 'back in the window');
  return state;
}

// The ways into full screen and out of it, as a player takes them.
async function take(way) {
  if (way === 'button') {
    const box = await app.evaluate(() => {
      const { x, y, width, height } = document.querySelector('#fullscreen').getBoundingClientRect();
      return { x: x + width / 2, y: y + height / 2 };
    });
    await app.moveToPage(box.x, box.y);
    await app.click(1);
  } else {
    await app.key(way);
  }
}

// The mouse driver's next reads once the page has seen the pointer move to a point of the screen.
async function readAt(x, y) {
  await app.evaluate(() => {
    if (!('lastMove' in window)) document.addEventListener('mousemove', (e) => (window.lastMove = [e.screenX, e.screenY]), true);
    window.lastMove = null;
  });
  await app.moveToScreen(x, y);
  const reads = await app.waitFor(
    (at) => window.lastMove && window.lastMove.join() === at.join() && window.Module.probe.mouse.reads,
    [x, y],
    { what: `the pointer at ${x},${y}` },
  );
  await app.waitFor((n) => window.Module.probe.mouse.reads > n + 2, reads, { what: 'mouse reads' });
  const { x: readX, y: readY, buttons } = await app.evaluate(() => window.Module.probe.mouse);
  return { x: readX, y: readY, buttons };
}

describe('full screen on a desktop', () => {
  test('the button, F11 and Alt+Enter fill the screen with the canvas at the largest whole scale; the window comes back', async () => {
    const ways = [
      { enter: 'button', leave: 'F11' },
      { enter: 'F11', leave: 'F11' },
      { enter: 'alt+Return', leave: 'alt+Return' },
      { enter: 'F11', leave: 'alt+Return' },
      // The browser's own way out.
      { enter: 'button', leave: 'Escape' },
    ];
    await withGame(async () => {
      const start = await waitForFullScreen(false);
      const title = await app.evaluate(canvasBase64);
      for (const { enter, leave } of ways) {
        const where = `${enter}, then ${leave}`;
        await take(enter);
        const full = await waitForFullScreen(true);
        const screen = { x: 0, y: 0, ...SCREEN };
        assert.deepEqual(await app.settledGeometry(screen), screen, `the window does not cover the screen (${where})`);

        await take(leave);
        const back = await waitForFullScreen(false);
        assert.deepEqual(await app.settledGeometry(WINDOW_GEOMETRY), WINDOW_GEOMETRY, `the window is not back (${where})`);
        // The game has run on undisturbed: it still reads the mouse (at the title, when the
        // pointer has news, and a few times a second without), never reset it, and shows its title.
        const readsOn = await app
          .waitFor((since) => window.Module.probe.mouse.reads > since, full.game.mouseReads, { timeout: 2000 })
          .then(() => true, () => false);
        assert.ok(readsOn, `the game stopped reading the mouse (${where})`);
        assert.deepEqual({ ...back.game, mouseReads: 0 }, { ...start.game, mouseReads: 0 }, where);
      }
      assert.equal(await app.evaluate(canvasBase64), title, 'the title screen changed');

      // Other keys do nothing, the button (clicked above) among them: the page sees every key,
      // and only the last one changes anything.
      await app.evaluate(() => {
        window.seen = { keys: [], changes: 0 };
        document.addEventListener('keydown', (event) => window.seen.keys.push(event.key), true);
        document.addEventListener('fullscreenchange', () => ++window.seen.changes);
      });
      await app.key('Return', 'space', 'a', 'ctrl+Return', 'shift+F11', 'Left', 'Escape', 'F11');
      await waitForFullScreen(true);
      const seen = await app.evaluate(() => window.seen);
      assert.deepEqual(seen, { keys: ['Enter', ' ', 'a', 'Control', 'Enter', 'Shift', 'F11', 'ArrowLeft', 'Escape', 'F11'], changes: 1 });
      const after = await app.evaluate(pageState);
      assert.deepEqual({ ...after.game, mouseReads: 0 }, { ...start.game, mouseReads: 0 });
      assert.equal(await app.evaluate(canvasBase64), title, 'a key changed the title screen');
      await app.key('F11');
      await waitForFullScreen(false);
    });
  });

  test('the screen shows every canvas pixel as a 2x2 block, centred between black bars', async () => {
    await withGame(async () => {
      await app.key('F11');
      await waitForFullScreen(true);
      const canvas = Buffer.from(await app.evaluate(canvasBase64), 'base64');
      // For its first seconds in full screen the browser shows its own "Press Esc" bubble over
      // the top of the screen: look again until it has gone.
      let differing;
      let first;
      for (const end = Date.now() + 15000; differing !== 0 && Date.now() < end; ) {
        await app.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        const { width, height, rgb } = await desktop.screenshot();
        assert.deepEqual([width, height], [SCREEN.width, SCREEN.height]);
        differing = 0;
        first = null;
        for (let y = 0; y < height; ++y) {
          for (let x = 0; x < width; ++x) {
            const column = Math.floor((x - PICTURE.x) / PICTURE.scale);
            const row = Math.floor((y - PICTURE.y) / PICTURE.scale);
            const inside = column >= 0 && column < WIDTH && row >= 0 && row < HEIGHT;
            const at = (y * width + x) * 3;
            const from = (row * WIDTH + column) * 3;
            for (let c = 0; c < 3; ++c) {
              if (rgb[at + c] !== (inside ? canvas[from + c] : 0)) {
                if (differing++ === 0) first = { x, y, shown: [...rgb.subarray(at, at + 3)], inside };
                break;
              }
            }
          }
        }
        if (differing !== 0) await new Promise((resolve) => setTimeout(resolve, 250));
      }
      assert.equal(differing, 0, `${differing} screen pixels differ, the first ${JSON.stringify(first)}`);
      await app.key('F11');
      await waitForFullScreen(false);
    });
  });

  test('the pointer on a bar reads as the nearest edge of the picture; a right click on a bar quits', async () => {
    // Screen points and the driver's position there: column, and row * 200 / 480. None lies
    // under the browser's "Press Esc" bubble (at the top, between x 490 and 1010, y 45 and 95).
    const points = [
      { at: [0, 0], x: 0, y: 0 },
      { at: [SCREEN.width - 1, SCREEN.height - 1], x: 639, y: 199 },
      { at: [750, 10], x: 320, y: 0 },
      { at: [20, 550], x: 0, y: 100 },
      { at: [1450, 300], x: 639, y: 47 },
      { at: [600, 1090], x: 245, y: 199 },
      { at: [1450, 30], x: 639, y: 0 },
      // On the picture: the corners, a pixel's two halves, and rows 383 and 384, on either side of
      // the border between gears 2 and 1.
      { at: [110, 70], x: 0, y: 0 },
      { at: [1389, 1029], x: 639, y: 199 },
      { at: [110 + 2 * 17, 70 + 2 * 12], x: 17, y: 5 },
      { at: [110 + 2 * 17 + 1, 70 + 2 * 12 + 1], x: 17, y: 5 },
      { at: [310, 70 + 2 * 383 + 1], x: 100, y: 159 },
      { at: [310, 70 + 2 * 384], x: 100, y: 160 },
    ];
    await withGame(async () => {
      await take('button');
      await waitForFullScreen(true);
      for (const { at, x, y } of points) {
        assert.deepEqual(await readAt(...at), { x, y, buttons: 0 }, `screen point ${at}`);
      }
      // A right click on the bar below the picture: the game quits, and the page shows no menu.
      await app.evaluate(() => {
        window.menus = [];
        window.addEventListener('contextmenu', (event) => window.menus.push(event.defaultPrevented));
      });
      await app.moveToScreen(40, 1095);
      await app.click(3);
      await app.waitFor(() => /exit status/.test(document.querySelector('#status').textContent), undefined, { what: 'the end' });
      const end = await app.evaluate(pageState);
      assert.equal(end.game.status, 'Program ended with exit status 0');
      assert.equal(end.game.console, QUIT_BANNER);
      assert.deepEqual(await app.evaluate(() => window.menus), [true], 'the bar let the context menu through');
      await app.key('F11');
      await waitForFullScreen(false);
    });
  });

  test('a race runs on through full screen and back: its frames and its tone go on', async () => {
    await withGame(async () => {
      // A tap on the road starts the race and the page's audio.
      const road = await app.evaluate(() => {
        const box = document.querySelector('#screen').getBoundingClientRect();
        return [box.x + 160, box.y + 300];
      });
      await app.evaluate(dispatchTap, road);
      await app.waitFor(() => window.Module.probe.toneOns > 2, undefined, { what: 'the race' });
      // An untouched car crashes within a second; the next round starts some seconds later, and
      // the tone with it.
      for (const on of [true, false]) {
        await app.key('F11');
        await waitForFullScreen(on);
        const { game } = await app.evaluate(pageState);
        const later = await app.waitFor(
          (before) => {
            const probe = window.Module.probe;
            return probe.toneOns > before.toneOns && probe.presents > before.presents && probe.audio.context.currentTime > before.audio.time
              ? { toneOns: probe.toneOns, state: probe.audio.context.state }
              : null;
          },
          game,
          { what: `race frames ${on ? 'in full screen' : 'back in the window'}` },
        );
        assert.equal(later.state, 'running');
        assert.equal(game.status, 'Running');
      }
    });
  });
});
