// What the tests driven by puppeteer-core share (Firefox over WebDriver BiDi, and Chromium where a
// page must be hidden as a user's tab is): waiting on the page, its screen's pixels as points,
// and a fresh page on the game with what it logged kept for failure messages.
import { HEIGHT, WIDTH } from './page_support.mjs';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const waitFor = (page, fn, arg, timeout = 10000) => page.waitForFunction(fn, { timeout, polling: 20 }, arg);

// A point of the page inside a screen pixel, as the mouse events report it.
export async function pagePoint(page, column, row) {
  const box = await (await page.$('#screen')).boundingBox();
  return { x: box.x + Math.floor(((column + 0.5) * box.width) / WIDTH), y: box.y + Math.floor(((row + 0.5) * box.height) / HEIGHT) };
}

// Opens `address` in a new page of `browser` after `prepare(page)` (its viewport, scripts put in
// before the page's own), waits until the game runs and has shown its title, runs `body` with
// the page, adds what the page logged to any failure, and closes it.
export async function withGamePage(browser, address, prepare, body) {
  const page = await browser.newPage();
  const log = [];
  page.on('console', (message) => log.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => log.push(`page error: ${error.message}`));
  try {
    await prepare(page);
    await page.goto(address);
    await waitFor(page, () => document.querySelector('#status').textContent === 'Running');
    await waitFor(page, () => window.Module.probe.presents >= 1);
    await body(page);
  } catch (error) {
    error.message += `\npage log:\n${log.join('\n')}`;
    throw error;
  } finally {
    await page.close();
  }
}
