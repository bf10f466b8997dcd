// first-frame.mjs - how long the page takes to show its first frame in
// headless Chromium, and how much it downloads (compressed as a server would).
//   node web/test/first-frame.mjs [RUNS]        (after ./dev web has built build/web/page)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launchChromium, phoneContext, serve, webDir } from './harness.mjs';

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

const [server, origin] = await serve();
const browser = await launchChromium();
const times = [];
for (let i = 0; i < runs; ++i) {
  // A fresh profile each time: nothing cached, as on a first visit.
  const context = await browser.newContext(phoneContext);
  const page = await context.newPage();
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => window.Module && Module.firstFrameMs, null, { timeout: 180_000 });
  times.push(await page.evaluate(() => Module.firstFrameMs));
  await context.close();
}
await browser.close();
server.kill();
times.sort((a, b) => a - b);
console.log(`first frame after ${runs} loads: median ${times[runs >> 1].toFixed(0)} ms (min ${times[0].toFixed(0)}, max ${times[runs - 1].toFixed(0)})`);
