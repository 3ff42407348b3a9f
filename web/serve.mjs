// Serves the built site (page, program and data files) on the loopback address, for play and for the tests;
// with a hall of fame, its /api/ beside them, passed on to the hall, so that the page finds it on its own origin.
// Usage: node web/serve.mjs [--root DIR] [--port PORT] [--hall URL]   (PORT 0 picks a free one)
import fs from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// The file a request path names inside root, or null when it would leave root.
export function resolveInside(root, requestPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(requestPath.split('?')[0].split('#')[0]);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  const relative = decoded.endsWith('/') ? `${decoded}index.html` : decoded;
  const file = path.resolve(root, `.${path.posix.normalize(`/${relative}`)}`);
  return file === root || file.startsWith(root + path.sep) ? file : null;
}

// The compressed copies the site keeps beside its files (compress_site.cmake), best first.
const ENCODINGS = [
  { name: 'br', suffix: '.br' },
  { name: 'gzip', suffix: '.gz' },
];

// The encodings a request's Accept-Encoding takes (those it names without q=0).
export function acceptedEncodings(header) {
  const accepted = new Set();
  for (const item of (header ?? '').split(',')) {
    const [name, ...parameters] = item.trim().toLowerCase().split(';');
    const q = parameters.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) accepted.add(name);
  }
  return accepted;
}

// The file's body as it is sent: its best compressed copy the request takes, or the file itself.
async function readForRequest(file, acceptEncoding) {
  const accepted = acceptedEncodings(acceptEncoding);
  for (const encoding of ENCODINGS) {
    if (!accepted.has(encoding.name)) continue;
    try {
      return { body: await fs.readFile(file + encoding.suffix), encoding: encoding.name };
    } catch {
      // No such copy: the next one, or the file itself.
    }
  }
  return { body: await fs.readFile(file), encoding: null };
}

// Passes a request on to the hall at `hall` (a URL) as it came, its Host too, and its answer back
// as it comes: the hall takes submissions from pages on its own origin, which is this server's.
function passToHall(hall, request, response, log) {
  const target = new URL(request.url, hall);
  const headers = { ...request.headers };
  const onward = http.request(target, { method: request.method, headers }, (answer) => {
    response.writeHead(answer.statusCode, answer.headers);
    answer.pipe(response);
    if (log) console.log(`${answer.statusCode} ${request.method} ${request.url} (the hall)`);
  });
  onward.on('error', (error) => {
    if (response.headersSent) {
      response.destroy();
      return;
    }
    response.writeHead(502, { 'content-type': 'application/json' });
    response.end(`${JSON.stringify({ error: `the hall of fame does not answer: ${error.message}` })}\n`);
  });
  request.pipe(onward);
}

// Starts a server for `root` on 127.0.0.1, with `hall`'s /api/ beside it where one is given;
// resolves to the running http.Server.
export async function startServer({ root, port = 0, log = false, hall = null }) {
  const base = path.resolve(root);
  const server = http.createServer(async (request, response) => {
    const reply = (status, headers, body) => {
      response.writeHead(status, { 'cache-control': 'no-store', ...headers });
      response.end(request.method === 'HEAD' ? undefined : body);
      if (log) console.log(`${status} ${request.method} ${request.url}`);
    };
    if (hall && request.url.startsWith('/api/')) {
      passToHall(hall, request, response, log);
      return;
    }
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      reply(405, { allow: 'GET, HEAD' }, 'Method not allowed\n');
      return;
    }
    const file = resolveInside(base, request.url);
    if (!file) {
      reply(404, { 'content-type': TYPES['.txt'] }, 'Not found\n');
      return;
    }
    try {
      const { body, encoding } = await readForRequest(file, request.headers['accept-encoding']);
      const headers = { 'content-type': TYPES[path.extname(file).toLowerCase()] ?? 'application/octet-stream', vary: 'accept-encoding' };
      if (encoding) headers['content-encoding'] = encoding;
      reply(200, headers, body);
    } catch {
      reply(404, { 'content-type': TYPES['.txt'] }, 'Not found\n');
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return server;
}

async function main(args) {
  const here = path.dirname(fileURLToPath(import.meta.url));
  let root = path.resolve(here, '..', 'build-web', 'wasm', 'site');
  let port = 8080;
  let hall = null;
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--root') root = path.resolve(args[++i]);
    else if (args[i] === '--port') port = Number(args[++i]);
    else if (args[i] === '--hall') hall = new URL(args[++i]);
    else throw new Error(`unknown argument ${args[i]}`);
  }
  if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error('the port must be 0..65535');
  await fs.access(path.join(root, 'index.html'));
  const server = await startServer({ root, port, log: true, hall });
  const beside = hall ? `, with the hall of fame at ${hall}` : '';
  console.log(`Ravonik is served at http://127.0.0.1:${server.address().port}/${beside} (Ctrl-C stops)`);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main(process.argv.slice(2)).catch((error) => {
    console.error(`serve: ${error.message}`);
    process.exitCode = 1;
  });
}
