// serve.mjs - serves the page's folder on localhost, for the browser build and its test.
//   node web/serve.mjs [FOLDER] [PORT]     (defaults: build/web/page, 8000; PORT 0 picks one)
// Prints "serving http://127.0.0.1:PORT/" once it listens.
//
// Only GET and HEAD (405 for anything else), only regular files that are
// under FOLDER once every link is resolved, and an error on one request
// (a file it may not open, a client gone) ends that request alone.
import { createServer } from 'node:http';
import { constants, realpathSync } from 'node:fs';
import { open, realpath } from 'node:fs/promises';
import { extname, join, sep } from 'node:path';

const root = realpathSync(process.argv[2] ?? 'build/web/page');
const port = Number(process.argv[3] ?? 8000);
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.json': 'application/json',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
};

function answer(res, code, text, headers = {}) {
  if (res.headersSent) {
    res.destroy();
    return;
  }
  res.writeHead(code, { 'Content-Type': 'text/plain; charset=utf-8', ...headers }).end(`${text}\n`);
}

async function handle(req, res) {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    answer(res, 405, 'method not allowed', { Allow: 'GET, HEAD' });
    return;
  }
  let path;
  try {
    path = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
  } catch {
    answer(res, 400, 'bad request');
    return;
  }
  if (path.includes('\0')) {
    answer(res, 400, 'bad request');
    return;
  }
  if (path.endsWith('/')) path += 'index.html';
  // Where the name really leads, links resolved: it must stay under the root.
  let file;
  try {
    file = await realpath(join(root, path));
  } catch {
    answer(res, 404, 'not found');
    return;
  }
  if (!file.startsWith(root + sep)) {
    answer(res, 403, 'forbidden');
    return;
  }
  // Opened first, then asked what it is: what is sent is what was checked.
  let handleOfFile;
  try {
    // Non-blocking: a named pipe must not hold the request (or a thread).
    handleOfFile = await open(file, constants.O_RDONLY | constants.O_NONBLOCK);
  } catch (e) {
    answer(res, e.code === 'EACCES' || e.code === 'EPERM' ? 403 : 404, e.code === 'EACCES' ? 'forbidden' : 'not found');
    return;
  }
  let size;
  try {
    const st = await handleOfFile.stat();
    if (!st.isFile()) {
      await handleOfFile.close();
      answer(res, 404, 'not found');
      return;
    }
    size = st.size;
  } catch {
    await handleOfFile.close().catch(() => {});
    answer(res, 500, 'cannot read the file');
    return;
  }
  res.writeHead(200, {
    'Content-Type': types[extname(file)] ?? 'application/octet-stream',
    'Content-Length': size,
    'Cache-Control': 'no-cache',
    'X-Content-Type-Options': 'nosniff',
  });
  if (req.method === 'HEAD' || size === 0) {
    await handleOfFile.close();
    res.end();
    return;
  }
  // The handle closes with its stream; a read error cuts this response only.
  const stream = handleOfFile.createReadStream({ start: 0, end: size - 1 });
  stream.on('error', () => res.destroy());
  res.on('close', () => stream.destroy());
  stream.pipe(res);
}

const server = createServer((req, res) => {
  res.on('error', () => {});
  handle(req, res).catch((e) => {
    console.error(`serve: ${req.method} ${JSON.stringify(req.url).slice(0, 200)}: ${e.message}`);
    answer(res, 500, 'server error');
  });
});
// A client that sends garbage or goes away ends its own connection only.
server.on('clientError', (_e, socket) => {
  if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n');
  else socket.destroy();
});

server.listen(port, '127.0.0.1', () => {
  console.log(`serving http://127.0.0.1:${server.address().port}/ from ${root}`);
});
