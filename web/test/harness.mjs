// harness.mjs - what the page's test and its measurement share: the page's
// folder, a local server for it, and the browser.
import { spawn } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const webDir = resolve(process.env.ZO_WEB_DIR ?? join(repo, 'build/web/page'));

// A phone in portrait: touch, twice the pixels per CSS pixel.
export const phoneContext = { viewport: { width: 405, height: 720 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

// Serves the page on a free port; resolves to [process, origin].
export async function serve() {
  const p = spawn(process.execPath, [join(repo, 'web/serve.mjs'), webDir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const at = await new Promise((ok, fail) => {
    p.stdout.on('data', (d) => {
      const m = /serving (http:\/\/[^/]+)\//.exec(String(d));
      if (m) ok(m[1]);
    });
    p.on('exit', (code) => fail(new Error(`the server stopped (${code})`)));
  });
  return [p, at];
}

// Debian's Chromium (CHROMIUM to choose another); WebGL 2 in software, as
// there is no GPU on the test machine.
export function launchChromium() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking'],
  });
}
