// The page's server against a hostile client: a table of requests and what
// each must get, over one server that must still answer at the end.
//   node --test web/test/serve.test.mjs      (needs no build)
// As root the server runs as nobody, so a file it may not open is one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { request } from 'node:http';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

function makeRoot() {
  const base = mkdtempSync(join(tmpdir(), 'zo-serve-'));
  chmodSync(base, 0o755);
  const root = join(base, 'page');
  mkdirSync(join(root, 'sub'), { recursive: true });
  writeFileSync(join(root, 'index.html'), '<p>the page</p>\n');
  writeFileSync(join(root, 'index.js'), 'console.log(1);\n');
  writeFileSync(join(root, 'sub', 'b.txt'), 'bee\n');
  writeFileSync(join(root, 'empty.txt'), '');
  writeFileSync(join(base, 'CMakeCache.txt'), 'beside the page, never served\n');
  writeFileSync(join(root, 'secret.txt'), 'nobody may read this\n');
  chmodSync(join(root, 'secret.txt'), 0o000);
  symlinkSync('/etc/passwd', join(root, 'passwd'));
  symlinkSync('/etc', join(root, 'etc'));
  symlinkSync('../CMakeCache.txt', join(root, 'cache.txt'));
  symlinkSync('index.html', join(root, 'home.html'));
  execFileSync('mkfifo', [join(root, 'fifo')]);
  for (const d of [root, join(root, 'sub')]) chmodSync(d, 0o755);
  return { base, root };
}

function serve(root) {
  const asNobody = process.getuid?.() === 0 ? { uid: 65534, gid: 65534 } : {};
  const p = spawn(process.execPath, [join(repo, 'web/serve.mjs'), root, '0'], { stdio: ['ignore', 'pipe', 'pipe'], ...asNobody });
  let errors = '';
  p.stderr.on('data', (d) => { errors += d; });
  const at = new Promise((ok, fail) => {
    p.stdout.on('data', (d) => {
      const m = /serving http:\/\/127\.0\.0\.1:(\d+)\//.exec(String(d));
      if (m) ok(Number(m[1]));
    });
    p.on('exit', (code) => fail(new Error(`the server stopped (${code}): ${errors}`)));
  });
  return [p, at];
}

// A raw request: the path goes out as written (no client-side clean-up).
function ask(port, method, path) {
  return new Promise((ok, fail) => {
    const req = request({ host: '127.0.0.1', port, method, path, headers: { Connection: 'close' } }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString() }));
    });
    req.setTimeout(20000, () => req.destroy(new Error(`no answer to ${method} ${path} in 20 s`)));
    req.on('error', fail);
    req.end();
  });
}

const cases = [
  // method, path, status, what the body must (or must not) hold
  ['GET', '/', 200, { has: 'the page' }],
  ['GET', '/index.html', 200, { has: 'the page', type: 'text/html' }],
  ['HEAD', '/index.html', 200, { body: '', length: '16' }],
  ['GET', '/index.js', 200, { type: 'text/javascript' }],
  ['GET', '/sub/b.txt', 200, { has: 'bee' }],
  ['GET', '/empty.txt', 200, { body: '' }],
  ['GET', '/home.html', 200, { has: 'the page' }],
  ['GET', '/passwd', 403, { lacks: 'root:' }],
  ['GET', '/etc/passwd', 403, { lacks: 'root:' }],
  ['GET', '/cache.txt', 403, { lacks: 'never served' }],
  ['GET', '/../CMakeCache.txt', 404, { lacks: 'never served' }],
  ['GET', '/%2e%2e/CMakeCache.txt', 404, { lacks: 'never served' }],
  ['GET', '/sub/..%2f..%2fCMakeCache.txt', 403, { lacks: 'never served' }],
  ['GET', '/secret.txt', process.getuid?.() === 0 ? 403 : 403, { lacks: 'nobody may' }],
  ['GET', '/fifo', 404, {}],
  ['GET', '/sub', 404, {}],
  ['GET', '/sub/', 404, {}],
  ['GET', '/missing.js', 404, {}],
  ['GET', '/%zz', 400, {}],
  ['GET', '/a%00b', 400, {}],
  ['POST', '/index.html', 405, { lacks: 'the page', allow: 'GET, HEAD' }],
  ['PUT', '/index.html', 405, { lacks: 'the page', allow: 'GET, HEAD' }],
  ['DELETE', '/index.html', 405, { lacks: 'the page', allow: 'GET, HEAD' }],
  ['OPTIONS', '/', 405, { allow: 'GET, HEAD' }],
  ['GET', '/index.html', 200, { has: 'the page' }],  // still serving after all of the above
];

test('the server answers each request as the table says and keeps serving', async (t) => {
  const { base, root } = makeRoot();
  const [server, listening] = serve(root);
  t.after(() => {
    server.kill();
    rmSync(base, { recursive: true, force: true });
  });
  const port = await listening;
  for (const [method, path, status, want] of cases) {
    const r = await ask(port, method, path);
    const what = `${method} ${path}`;
    assert.equal(r.status, status, `${what}: ${r.status} ${r.body}`);
    if (want.has) assert.ok(r.body.includes(want.has), `${what}: ${r.body}`);
    if (want.lacks) assert.ok(!r.body.includes(want.lacks), `${what} gave away: ${r.body}`);
    if ('body' in want) assert.equal(r.body, want.body, what);
    if (want.type) assert.ok(r.headers['content-type'].startsWith(want.type), `${what}: ${r.headers['content-type']}`);
    if (want.length) assert.equal(r.headers['content-length'], want.length, what);
    if (want.allow) assert.equal(r.headers.allow, want.allow, what);
  }
  assert.equal(server.exitCode, null, 'the server is still running');
});
