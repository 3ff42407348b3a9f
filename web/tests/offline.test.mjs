// The page as an installed app in a real headless Chromium with a profile of its own: the manifest
// and its icons, play after the server has gone, and a new build taking the place of the old one.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, test } from 'node:test';
import { chromium } from 'playwright-core';
import { startServer } from '../serve.mjs';
import {
  HEIGHT,
  WIDTH,
  canvasRgb,
  chromiumOptions,
  presents,
  region,
  siteDir,
  statusText,
  tapLeft,
  titleScreenFile,
  waitForPresents,
} from './page_support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const workerScript = path.resolve(here, '..', 'service_worker.cmake');
const workerTemplate = path.resolve(here, '..', 'site', 'service_worker.js');
const compressScript = path.resolve(here, '..', 'compress_site.cmake');

// What each test made, undone after it whatever happened: browsers, servers, folders.
let cleanUps = [];
afterEach(async () => {
  for (const cleanUp of cleanUps.reverse()) await cleanUp();
  cleanUps = [];
});

function temporaryFolder(name) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `ravonik-${name}-`));
  cleanUps.push(() => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// A server for `root` on `port` (0: a free one), with a stop that really closes it: the browser's
// open connections too, so that nothing more reaches the site.
async function serve(root, port = 0) {
  const server = await startServer({ root, port });
  let running = true;
  const stop = async () => {
    if (!running) return;
    running = false;
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
  };
  cleanUps.push(stop);
  return { port: server.address().port, url: `http://127.0.0.1:${server.address().port}/`, stop };
}

// The build a site's service worker is named for.
function buildOf(site) {
  const found = /var BUILD = '([0-9a-f]{16})';/.exec(fs.readFileSync(path.join(site, 'service-worker.js'), 'utf8'));
  assert.ok(found, `no build name in the service worker of ${site}`);
  return found[1];
}

// A first visit to `site` on a server of its own, in Chromium with a new profile (which keeps
// service workers and caches as a player's does): runs `body` once a worker controls the page (it
// has kept the whole site by then), adding the page's log to any failure.
async function withFirstVisit(site, body) {
  const server = await serve(site);
  const context = await chromium.launchPersistentContext(temporaryFolder('profile'), chromiumOptions());
  cleanUps.push(() => context.close());
  const page = context.pages()[0] ?? (await context.newPage());
  const log = [];
  page.on('console', (message) => log.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => log.push(`page error: ${error.message}`));
  try {
    await page.goto(server.url);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15000 });
    await body({ server, context, page });
  } catch (error) {
    error.message += `\npage log:\n${log.join('\n')}`;
    throw error;
  }
}

async function cacheNames(page) {
  return page.evaluate(() => caches.keys());
}

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// The SHA-256 of each file the service worker should keep, by the path the site serves it at:
// every file but the worker itself and the compressed copies (the same files, as a server may send
// them), the page at the site's own address.
function siteDigests(site) {
  const digests = {};
  for (const name of fs.readdirSync(site, { recursive: true })) {
    const file = path.join(site, name);
    if (name === 'service-worker.js' || /\.(gz|br)$/.test(name) || !fs.statSync(file).isFile()) continue;
    digests[name === 'index.html' ? '/' : `/${name.split(path.sep).join('/')}`] = sha256(fs.readFileSync(file));
  }
  return digests;
}

// The SHA-256 of each response in a cache of the page's origin, by its path.
async function cachedDigests(page, cacheName) {
  return page.evaluate(async (name) => {
    const cache = await caches.open(name);
    const digests = {};
    for (const request of await cache.keys()) {
      const bytes = await (await cache.match(request)).arrayBuffer();
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
      digests[new URL(request.url).pathname] = Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
    }
    return digests;
  }, cacheName);
}

// The program runs the title screen, pixel for pixel as the headless backend draws it.
async function assertTitleScreen(page) {
  await waitForPresents(page, 1);
  const expected = fs.readFileSync(titleScreenFile);
  const shown = await canvasRgb(page);
  let differing = 0;
  for (let i = 0; i < WIDTH * HEIGHT * 3; ++i) if (shown[i] !== expected[i]) ++differing;
  assert.equal(differing, 0, `${differing} colour bytes of the title screen differ`);
  assert.equal(await statusText(page), 'Running');
}

// A tap on the road starts a race, whose road edges move from frame to frame.
async function assertRaceRuns(page) {
  await tapLeft(page, 160, 300);
  await waitForPresents(page, (await presents(page)) + 20);
  const first = await canvasRgb(page);
  await waitForPresents(page, (await presents(page)) + 10);
  const later = await canvasRgb(page);
  for (const column of [2, 315]) {
    const edge = [column, 1, column + 3, 478];
    assert.notDeepEqual(region(later, ...edge), region(first, ...edge), `the road edge at column ${column} stands still`);
  }
}

// The width and height a PNG's header gives, or null for what is not a PNG.
function pngSize(bytes) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (bytes.length < 24 || !bytes.subarray(0, 8).equals(signature) || bytes.toString('latin1', 12, 16) !== 'IHDR') return null;
  return `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
}

describe('the page as an app', () => {
  test('Chromium finds the manifest and can install the page; its icons are PNGs of their sizes', async () => {
    await withFirstVisit(siteDir, async ({ server, context, page }) => {
      const cdp = await context.newCDPSession(page);
      const manifest = await cdp.send('Page.getAppManifest');
      assert.equal(manifest.url, `${server.url}manifest.webmanifest`);
      assert.deepEqual(manifest.errors, []);
      const parsed = manifest.manifest;
      assert.deepEqual(
        {
          name: parsed.name,
          display: parsed.display,
          startUrl: parsed.startUrl,
          scope: parsed.scope,
          backgroundColor: parsed.backgroundColor,
          themeColor: parsed.themeColor,
        },
        {
          name: 'Ravonik',
          display: 'kFullscreen',
          startUrl: server.url,
          scope: server.url,
          backgroundColor: 'rgba(0,0,0,1)',
          themeColor: 'rgba(0,0,0,1)',
        },
      );
      // Chromium's own verdict on whether the page installs: a manifest with the icons it needs,
      // served from a secure place, with a worker.
      assert.deepEqual((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors, []);

      // An app for a 4:3 game: sideways, and icons for every launcher, those that cut them to a
      // shape of their own among them.
      assert.equal(parsed.orientation, 'LANDSCAPE');
      // (Chromium's parsed manifest leaves the purposes out: they are read from what it fetched.)
      const icons = JSON.parse(manifest.data).icons.map((icon) => `${icon.sizes} ${icon.purpose ?? 'any'}`).sort();
      assert.deepEqual(icons, ['192x192 any', '192x192 maskable', '512x512 any', '512x512 maskable']);
      assert.equal(parsed.icons.length, 4);
      for (const icon of parsed.icons) {
        const loaded = await page.evaluate(async (url) => {
          const response = await fetch(url);
          const bytes = new Uint8Array(await response.arrayBuffer());
          return { status: response.status, type: response.headers.get('content-type'), base64: btoa(String.fromCharCode(...bytes)) };
        }, icon.url);
        assert.deepEqual({ status: loaded.status, type: loaded.type }, { status: 200, type: 'image/png' }, icon.url);
        assert.equal(pngSize(Buffer.from(loaded.base64, 'base64')), icon.sizes, `${icon.url} is not a PNG of ${icon.sizes}`);
      }
    });
  });

  test('after one visit the page starts and a race runs with the server stopped', async () => {
    await withFirstVisit(siteDir, async ({ server, context, page }) => {
      const cacheName = `ravonik ${server.url} ${buildOf(siteDir)}`;
      assert.deepEqual(await cacheNames(page), [cacheName]);
      await server.stop();
      await assert.rejects(fetch(server.url), 'the server still answers');
      // The cache holds every file of the site, byte for byte, with the server gone: the icons
      // and the manifest too, which the page itself does not fetch.
      assert.deepEqual(await cachedDigests(page, cacheName), siteDigests(siteDir));

      await page.reload();
      await assertTitleScreen(page);
      await assertRaceRuns(page);
      // A new tab opened on the address, as from the installed app's icon.
      const tab = await context.newPage();
      await tab.goto(server.url);
      await assertTitleScreen(tab);
    });
  });

  test('a second build served at the same address replaces the cached one', async () => {
    // The second build: the same site with a changed page, named by the build's own step.
    const second = temporaryFolder('second-build');
    fs.cpSync(siteDir, second, { recursive: true });
    const secondPage = path.join(second, 'index.html');
    const changed = fs.readFileSync(secondPage, 'utf8').replace('<title>Ravonik</title>', '<title>Ravonik, second build</title>');
    assert.ok(changed.includes('second build'), 'the page has no title to change');
    fs.writeFileSync(secondPage, changed);
    execFileSync('cmake', [`-DSITE=${second}`, `-DWORKER=${workerTemplate}`, '-P', workerScript]);
    execFileSync('cmake', [`-DSITE=${second}`, '-P', compressScript]);
    const [oldBuild, newBuild] = [buildOf(siteDir), buildOf(second)];
    assert.notEqual(newBuild, oldBuild, 'the changed site is not named for a new build');

    await withFirstVisit(siteDir, async ({ server: first, page }) => {
      assert.deepEqual(await cacheNames(page), [`ravonik ${first.url} ${oldBuild}`]);
      await first.stop();

      const next = await serve(second, first.port);
      assert.equal(next.url, first.url);
      // The old worker answers the reload; the new one takes over, and the page loads again
      // (maybe before the first load is over).
      await page.reload({ waitUntil: 'commit' });
      await page.waitForFunction(() => document.title === 'Ravonik, second build', null, { timeout: 15000 });
      // The new worker deleted the old cache before it took the page over.
      assert.deepEqual(await cacheNames(page), [`ravonik ${next.url} ${newBuild}`]);
      await assertTitleScreen(page);

      // It is the new build's cache that plays without the network.
      await next.stop();
      await page.reload();
      assert.equal(await page.title(), 'Ravonik, second build');
      await assertTitleScreen(page);
    });
  });
});
