// The page and the hall of fame, against a real hall this test starts (the built ravonik-hall on
// SQLite in a temporary state folder, verifying with the built replay tool on the data files the
// page was built with): a game played in the page is submitted under a name, shows in the table
// with the score its trace ends with and its name as plain text, and watched from the table plays
// the same trace; by hand every control of the hall is large enough and the picture stays put; a
// submission answered 202 is asked after until the answer comes; a hall on another origin (CORS)
// refuses bad submissions with its reason shown in the page; a page with no hall shows neither
// control.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';
import { startServer } from '../serve.mjs';
import { chromiumOptions, pagePoint, playGame, siteDir, startSession, waitForEnd, waitForPresents } from './page_support.mjs';

const dataDir = process.env.RAVONIK_WEB_DATA_DIR;
const replayTool = process.env.RAVONIK_REPLAY;
const hallTool = process.env.RAVONIK_HALL;
const demoScript = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..', 'tools', 'replay', 'scripts', 'demo.txt');
const ENDED = 'The recording has ended. Click the picture to play.';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Whether the hall can be started here; the test is skipped when not. Where every tool is
// installed (`./ravonik.sh test`), a missing one fails the test instead.
function toolsHere(t) {
  let missing = null;
  if (!dataDir || !replayTool) missing = 'RAVONIK_WEB_DATA_DIR and RAVONIK_REPLAY name the data and the replay tool';
  else if (!hallTool || !fs.existsSync(hallTool)) missing = `no hall of fame to test against (RAVONIK_HALL: ${hallTool ?? 'unset'})`;
  if (!missing) return true;
  assert.ok(process.env.RAVONIK_REQUIRE_TOOLS !== '1', missing);
  t.skip(missing);
  return false;
}

// The hall on 127.0.0.1 on a free port, in a state folder of its own; resolves once it has printed
// its address.
function startHall(state, extra = []) {
  const args = ['--data', dataDir, '--state', state, '--port', '0', '--replay', replayTool, '--submissions-per-minute', '0', ...extra];
  const child = spawn(hallTool, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let err = '';
  child.stderr.on('data', (chunk) => (err += chunk));
  const address = new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve(out.split('\n')[0]);
    });
    child.on('exit', (code) => reject(new Error(`the hall ended with status ${code} before it answered: ${err}`)));
  });
  return {
    address,
    stop: () => new Promise((resolve) => {
      if (child.exitCode !== null) return resolve();
      child.once('exit', resolve);
      child.kill();
    }),
  };
}

// A short game with real pointer events: a press on the title, steering along the road, and a
// right press that quits.
async function playAGame(page) {
  await waitForPresents(page, 1);
  const at = async (column, row) => {
    const point = await pagePoint(page, column, row);
    await page.mouse.move(point.x, point.y);
  };
  await at(200, 300);
  await page.mouse.down({ button: 'left' });
  await sleep(80);
  await page.mouse.up({ button: 'left' });
  for (let i = 0; i < 40; ++i) {
    await at(160 + ((i * 37) % 320), 100 + ((i * 53) % 300));
    await sleep(60);
  }
  await page.mouse.down({ button: 'right' });
  await waitForEnd(page);
  await page.mouse.up({ button: 'right' });
}

// The Score of the trace's last frame line.
function lastScore(trace) {
  const scores = [...trace.matchAll(/"Score": (-?\d+)/g)];
  assert.ok(scores.length > 0, 'the trace has no score');
  return Number(scores[scores.length - 1][1]);
}

// Sends the page's own recording, or `file`, under `name` with the page's form; resolves to the
// answer the page shows once the hall has answered (and, after a 202, once the page has it).
async function submit(page, name, file = null) {
  await page.click('#hall-submit');
  await page.fill('#hall-name', name);
  if (file) await page.setInputFiles('#hall-file', file);
  await page.click('#hall-send');
  await page.waitForFunction(() => !/^(Sending|The hall of fame is replaying)/.test(document.querySelector('#hall-answer').textContent), null, {
    timeout: 60000,
  });
  return page.textContent('#hall-answer');
}

// The table as the page shows it: place, name and score of each row.
async function tableRows(page) {
  return page.$$eval('#hall-table tbody tr', (rows) =>
    rows.map((row) => {
      const cells = row.querySelectorAll('td');
      return { place: cells[0].textContent, name: cells[1].textContent, score: cells[2].textContent };
    }),
  );
}

let scratch;
before(() => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'ravonik-hall-page-'));
});
after(() => {
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

// A real hall on SQLite, the site served with the hall on the page's own origin (as
// `./ravonik.sh web serve --hall` serves it) and a browser: `body` gets the session; all three end
// after it.
async function withOwnHall(body) {
  const hall = startHall(fs.mkdtempSync(path.join(scratch, 'state-')));
  const server = await startServer({ root: siteDir, port: 0, hall: new URL(await hall.address) });
  const browser = await chromium.launch(chromiumOptions());
  try {
    await body({ url: `http://127.0.0.1:${server.address().port}/`, browser });
  } finally {
    await browser.close();
    await new Promise((resolve) => server.close(resolve));
    await hall.stop();
  }
}

describe('the page and the hall of fame', () => {
  test('a game played in the page is submitted, shows in the table and is watched from it', async (t) => {
    if (!toolsHere(t)) return;
    await withOwnHall(async (session) => {
      await playGame(session, { query: '?trace' }, async (page) => {
        await playAGame(page);
        // The page looked for the hall on its own origin at the first press.
        await page.locator('#hall-submit').waitFor({ state: 'visible', timeout: 10000 });
        const played = await page.evaluate(() => window.Module.traceText());
        const score = lastScore(played);
        t.diagnostic(`the game played scored ${score}`);

        // An empty or blank name gets the hall's own words, not only the browser's.
        for (const [name, words] of [['', /the name is empty/], ['   ', /the name is blank/]]) {
          assert.match(await submit(page, name), new RegExp(`^The hall of fame refused the game: .*${words.source}`), `the name ${JSON.stringify(name)}`);
        }

        // A name with markup in it is the player's name, shown as typed.
        const name = '<b>Ada</b> & co';
        const answer = await submit(page, name);
        assert.equal(answer, `In the hall of fame: ${name}, score ${score}, place 1.`);
        await page.locator('#hall-table').waitFor({ state: 'visible' });
        assert.deepEqual(await tableRows(page), [{ place: '1', name, score: String(score) }]);
        assert.equal(await page.locator('#hall-table b').count(), 0, 'the name was read as markup');

        await page.getByRole('button', { name: `Watch the game of ${name}, place 1` }).click();
        await page.waitForFunction((text) => document.querySelector('#console').textContent.includes(text), ENDED, {
          timeout: 120000,
          polling: 200,
        });
        const watched = await page.evaluate(() => window.Module.traceText());
        assert.ok(watched === played, 'the game watched from the table differs from the one played');
      });

      // By hand, upright and sideways: every control of the hall, the table's included, at least
      // 48 CSS pixels each way, no sideways scroll, and the picture where it was before the hall
      // showed.
      for (const viewport of [{ width: 390, height: 844 }, { width: 844, height: 390 }]) {
        const context = await session.browser.newContext({ viewport, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
        try {
          const page = await context.newPage();
          await page.goto(session.url);
          await waitForPresents(page, 1);
          const picture = () => page.evaluate(() => JSON.stringify(document.getElementById('screen').getBoundingClientRect()));
          await sleep(300);
          assert.equal(await page.locator('#hall').isHidden(), true, 'the page looked for the hall before a press');
          const before = await picture();
          await page.keyboard.press('Shift');
          await page.locator('#hall-submit').waitFor({ state: 'visible', timeout: 10000 });
          assert.equal(await picture(), before, 'the hall\'s controls moved the picture');
          await page.tap('#hall-show');
          await page.locator('#hall-table button').first().waitFor({ state: 'visible' });
          await page.tap('#hall-close');
          await page.tap('#hall-submit');
          // The form opens on the screen, its name field focused, its Send button in reach.
          const form = await page.evaluate(() => {
            const inView = (id) => {
              const box = document.getElementById(id).getBoundingClientRect();
              const view = window.visualViewport;
              return box.top >= 0 && box.left >= 0 && box.bottom <= view.height && box.right <= view.width;
            };
            return { name: inView('hall-name'), send: inView('hall-send'), focused: document.activeElement && document.activeElement.id };
          });
          assert.deepEqual(form, { name: true, send: true, focused: 'hall-name' }, `${viewport.width}x${viewport.height}`);
          const sizes = await page.$$eval('#hall button, #hall input, #hall-submit, #hall-show', (controls) =>
            controls.map((c) => ({ what: c.id || c.textContent, box: c.getBoundingClientRect().toJSON() })),
          );
          const size = `${viewport.width}x${viewport.height}`;
          assert.ok(sizes.length >= 6, `${size}: only ${sizes.length} controls`);
          for (const { what, box } of sizes) assert.ok(box.width >= 48 && box.height >= 48, `${size}: ${what} is ${box.width}x${box.height}`);
          const wide = await page.evaluate(() => document.documentElement.scrollWidth);
          assert.ok(wide <= viewport.width, `${size}: the page is ${wide} wide`);
        } finally {
          await context.close();
        }
      }
    });
  });

  test('a submission answered 202 is asked after until its answer comes, a hall restarting between', async (t) => {
    if (!toolsHere(t)) return;
    await withOwnHall(async (session) => {
      await playGame(session, {}, async (page) => {
        await playAGame(page);
        await page.locator('#hall-submit').waitFor({ state: 'visible', timeout: 10000 });
        // The real hall's answer held back, as a hall on PostgreSQL gives it past its wait: 202 with
        // the submission to ask after; asked there, 202 again, then 502 (a hall restarting behind
        // nginx), then the hall's own answer.
        let held = null;
        let asked = [];
        await page.route('**/api/recordings', async (route) => {
          const real = await route.fetch();
          held = { status: real.status(), body: await real.text() };
          await route.fulfill({
            status: 202,
            contentType: 'application/json',
            headers: { 'Retry-After': '1', Location: '/api/submissions/77' },
            body: '{"id":77,"waiting":true}\n',
          });
        });
        await page.route('**/api/submissions/*', async (route) => {
          asked.push(new URL(route.request().url()).pathname);
          if (asked.length === 1) return route.fulfill({ status: 202, contentType: 'application/json', body: '{"id":77,"waiting":true}\n' });
          if (asked.length === 2) return route.fulfill({ status: 502, contentType: 'text/html', body: '<html>502 Bad Gateway</html>' });
          return route.fulfill({ status: held.status, contentType: 'application/json', body: held.body });
        });
        // name | the hall's own status | what the page shows once it has the answer
        const cases = [
          { name: 'Eve', status: 201, shown: (entry) => `In the hall of fame: Eve, score ${entry.score}, place ${entry.place}.` },
          { name: '   ', status: 400, shown: () => 'The hall of fame refused the game: the name is blank' },
        ];
        for (const c of cases) {
          asked = [];
          const answer = await submit(page, c.name);
          assert.equal(held.status, c.status, held.body);
          assert.equal(answer, c.shown(JSON.parse(held.body)));
          assert.deepEqual(asked, ['/api/submissions/77', '/api/submissions/77', '/api/submissions/77']);
          if (c.status !== 201) await page.click('#hall-cancel');
        }
      });
    });
  });

  test('a hall on another origin shows its refusals in the page, and a page without one shows no control', async (t) => {
    if (!toolsHere(t)) return;
    const session = await startSession();
    // A copy of the site with the hall's address in its page, as `./ravonik.sh web site DIR --hall
    // URL` writes it, on an origin of its own.
    const site = path.join(scratch, 'site');
    fs.cpSync(siteDir, site, { recursive: true });
    const other = await startServer({ root: site, port: 0 });
    const otherUrl = `http://127.0.0.1:${other.address().port}/`;
    const hall = startHall(fs.mkdtempSync(path.join(scratch, 'state-')), ['--allow-origin', otherUrl.replace(/\/$/, '')]);
    try {
      const address = await hall.address;
      const pageFile = path.join(site, 'index.html');
      const unset = '<meta name="ravonik-hall" content="">';
      const built = fs.readFileSync(pageFile, 'utf8');
      assert.ok(built.includes(unset), 'the page holds no hall address to set');
      fs.writeFileSync(pageFile, built.replace(unset, `<meta name="ravonik-hall" content="${address}">`));
      for (const copy of ['index.html.gz', 'index.html.br']) fs.rmSync(path.join(site, copy), { force: true });

      // Without a hall on its origin, the page shows neither control.
      await playGame(session, {}, async (page) => {
        await waitForPresents(page, 1);
        await page.keyboard.press('Shift');
        await sleep(500);
        assert.equal(await page.locator('#hall').isHidden(), true, 'the hall controls show with no hall');
      });
      const context = await session.browser.newContext();
      const page = await context.newPage();
      await page.goto(otherUrl);
      await page.locator('#hall-submit').waitFor({ state: 'visible', timeout: 10000 });
      await waitForPresents(page, 1);
      // name | a file to send instead of the page's recording | the reason the page shows
      const refusals = [
        { name: 'abcdefghijklmnopq', file: null, reason: 'the name is longer than 16 characters' },
        { name: 'Ada', file: null, reason: 'holds no game' },
        { name: 'Ada', file: demoScript, reason: 'names no data files' },
      ];
      for (const refusal of refusals) {
        const answer = await submit(page, refusal.name, refusal.file);
        assert.match(answer, /^The hall of fame refused the game: /, refusal.reason);
        assert.ok(answer.includes(refusal.reason), `${answer} does not say '${refusal.reason}'`);
        await page.click('#hall-cancel');
      }
      // Nothing refused was stored: the table is empty, and says so.
      await page.click('#hall-show');
      await page.waitForFunction(() => /empty/.test(document.querySelector('#hall-answer').textContent));
      assert.equal(await page.textContent('#hall-answer'), 'The hall of fame is empty: be the first.');
      assert.equal(await page.locator('#hall-table').isHidden(), true, 'an empty table is shown');
      await context.close();
    } finally {
      await hall.stop();
      await new Promise((resolve) => other.close(resolve));
      await session.close();
    }
  });
});
