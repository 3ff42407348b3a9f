// The page's server sends the site's compressed copies to the clients that take them, each the same
// file once decoded, and the file itself to any other; the build wrote a copy of every text file
// and the program.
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

function get(name, acceptEncoding) {
  return new Promise((resolve, reject) => {
    const headers = acceptEncoding === undefined ? {} : { 'accept-encoding': acceptEncoding };
    http
      .get({ host: '127.0.0.1', port: server.address().port, path: `/${name}`, headers }, (response) => {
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
});
