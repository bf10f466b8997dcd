// first-frame.mjs - how long the page takes to show its first frame in
// headless Chromium, and how much it downloads (compressed as a server would).
//   node web/test/first-frame.mjs [RUNS]        (after ./dev web has built build/web)
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { chromium } from 'playwright-core';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const webDir = resolve(process.env.ZO_WEB_DIR ?? join(repo, 'build/web'));
const runs = Number(process.argv[2] ?? 7);

let total = 0, packed = 0;
for (const f of ['index.html', 'index.js', 'index.wasm', 'index.data']) {
  const bytes = readFileSync(join(webDir, f));
  const gz = gzipSync(bytes, { level: 9 }).length;
  total += bytes.length;
  packed += gz;
  console.log(`${f.padEnd(11)} ${(bytes.length / 1e6).toFixed(2)} MB, gzip -9 ${(gz / 1e6).toFixed(2)} MB`);
}
console.log(`download    ${(total / 1e6).toFixed(2)} MB, gzip -9 ${(packed / 1e6).toFixed(2)} MB`);

const server = spawn(process.execPath, [join(repo, 'web/serve.mjs'), webDir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const origin = await new Promise((ok) => server.stdout.on('data', (d) => {
  const m = /serving (http:\/\/[^/]+)\//.exec(String(d));
  if (m) ok(m[1]);
}));
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking'],
});
const times = [];
for (let i = 0; i < runs; ++i) {
  // A fresh profile each time: nothing cached, as on a first visit.
  const context = await browser.newContext({ viewport: { width: 405, height: 720 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => window.Module && Module.firstFrameMs, null, { timeout: 60_000 });
  times.push(await page.evaluate(() => Module.firstFrameMs));
  await context.close();
}
await browser.close();
server.kill();
times.sort((a, b) => a - b);
console.log(`first frame after ${runs} loads: median ${times[runs >> 1].toFixed(0)} ms (min ${times[0].toFixed(0)}, max ${times[runs - 1].toFixed(0)})`);
