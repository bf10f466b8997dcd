// first-frame.mjs - how long the page takes to show its first frame in
// headless Chromium, and how much it downloads (compressed as a server would).
//   node web/test/first-frame.mjs [RUNS] [--json FILE]   (after ./dev web has built build/web/page)
// With --json, the figures also go to FILE for bench/table: each load's first
// frame and the moment its last file had arrived, and the download's sizes.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launchChromium, phoneContext, serve, webDir } from './harness.mjs';

const args = process.argv.slice(2);
const jsonAt = args.indexOf('--json');
const jsonFile = jsonAt >= 0 ? args.splice(jsonAt, 2)[1] : null;
const runs = Number(args[0] ?? 7);

let total = 0, packed = 0;
const files = ['index.html', 'index.js', 'index.wasm', 'index.data'];
for (const f of files) {
  const bytes = readFileSync(join(webDir, f));
  const gz = gzipSync(bytes, { level: 9 }).length;
  total += bytes.length;
  packed += gz;
  console.log(`${f.padEnd(11)} ${(bytes.length / 1e6).toFixed(2)} MB, gzip -9 ${(gz / 1e6).toFixed(2)} MB`);
}
console.log(`download    ${(total / 1e6).toFixed(2)} MB, gzip -9 ${(packed / 1e6).toFixed(2)} MB`);

const [server, origin] = await serve();
const browser = await launchChromium();
const times = [], downloaded = [];
for (let i = 0; i < runs; ++i) {
  // A fresh profile each time: nothing cached, as on a first visit.
  const context = await browser.newContext(phoneContext);
  const page = await context.newPage();
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => window.Module && Module.firstFrameMs, null, { timeout: 180_000 });
  times.push(await page.evaluate(() => Module.firstFrameMs));
  downloaded.push(await page.evaluate((names) => Math.max(...performance.getEntriesByType('resource')
    .filter((e) => names.includes(e.name.split('/').pop())).map((e) => e.responseEnd)), files));
  await context.close();
}
await browser.close();
server.kill();
const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
const sorted = [...times].sort((a, b) => a - b);
console.log(`first frame after ${runs} loads: median ${median(times).toFixed(0)} ms (min ${sorted[0].toFixed(0)}, max ${sorted[runs - 1].toFixed(0)}); files in by ${median(downloaded).toFixed(0)} ms`);
if (jsonFile) writeFileSync(jsonFile, JSON.stringify({ firstFrameMs: times, downloadedMs: downloaded, bytes: total, gzipBytes: packed }));
