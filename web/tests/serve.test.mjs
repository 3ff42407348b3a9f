// The page's server sends the site's compressed copies to the clients that take them, each the same
// file once decoded, and the file itself to any other; the build wrote a copy of every text file
// and the program. With a hall beside it, /api/ goes to the hall and back as it came, and a hall
// that does not answer is said in the hall's own shape of refusal.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import { startServer } from '../serve.mjs';
import { siteDir } from './page_support.mjs';

let server;
before(async () => {
  server = await startServer({ root: siteDir, port: 0 });
});
after(async () => {
  if (server) await new Promise((resolve) => server.close(resolve));
});

function get(name, acceptEncoding, to = server) {
  return new Promise((resolve, reject) => {
    const headers = acceptEncoding === undefined ? {} : { 'accept-encoding': acceptEncoding };
    http
      .get({ host: '127.0.0.1', port: to.address().port, path: `/${name}`, headers }, (response) => {
        const chunks = [];
        response.on('data', (chunk) => chunks.push(chunk));
        response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
      })
      .on('error', reject);
  });
}

const DECODE = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync };

describe('the server', () => {
  test('sends the best compressed copy a client takes, and the file itself to the others', async () => {
    const cases = [
      { accept: 'gzip, deflate, br', encoding: 'br' },
      { accept: 'gzip', encoding: 'gzip' },
      { accept: 'br;q=0, gzip;q=0.5', encoding: 'gzip' },
      { accept: 'identity', encoding: undefined },
      { accept: undefined, encoding: undefined },
    ];
    for (const name of ['index.html', 'ravonik.js', 'ravonik.wasm', 'ravonik.dat', 'manifest.webmanifest', 'service-worker.js']) {
      const file = fs.readFileSync(path.join(siteDir, name));
      for (const { accept, encoding } of cases) {
        const what = `${name} for "${accept}"`;
        const reply = await get(name, accept);
        assert.equal(reply.status, 200, what);
        assert.equal(reply.headers['content-encoding'], encoding, what);
        assert.ok((encoding ? DECODE[encoding](reply.body) : reply.body).equals(file), `${what}: not the file once decoded`);
        if (encoding) assert.ok(reply.body.length < file.length, `${what}: the copy is no smaller`);
      }
    }
    // The icons are compressed already: they have no copies and go as they are.
    const icon = await get('icons/ravonik-192.png', 'gzip, br');
    assert.equal(icon.headers['content-encoding'], undefined);
    assert.equal(icon.headers['content-type'], 'image/png');
  });

  test('passes /api/ on to a hall beside it, and says when the hall does not answer', async () => {
    // A stand-in for the hall's side of the wire only: what it was asked, answered with a status
    // and a header of its own.
    const asked = [];
    const hall = http.createServer((request, response) => {
      asked.push(`${request.method} ${request.url}`);
      response.writeHead(418, { 'content-type': 'application/json', 'x-from': 'the hall' });
      response.end('{"error":"teapot"}\n');
    });
    await new Promise((resolve) => hall.listen(0, '127.0.0.1', resolve));
    const hallUrl = new URL(`http://127.0.0.1:${hall.address().port}/`);
    const front = await startServer({ root: siteDir, port: 0, hall: hallUrl });
    try {
      const reply = await get('api/scores?limit=3', undefined, front);
      assert.deepEqual([reply.status, reply.headers['x-from'], String(reply.body)], [418, 'the hall', '{"error":"teapot"}\n']);
      assert.equal((await get('index.html', undefined, front)).status, 200);
      assert.deepEqual(asked, ['GET /api/scores?limit=3']);
      await new Promise((resolve) => hall.close(resolve));
      const down = await get('api/scores', undefined, front);
      assert.equal(down.status, 502);
      assert.match(JSON.parse(String(down.body)).error, /^the hall of fame does not answer/);
    } finally {
      hall.close();
      await new Promise((resolve) => front.close(resolve));
    }
  });
});
