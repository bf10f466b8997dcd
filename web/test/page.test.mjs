// page.test.mjs - the browser build played in headless Chromium: touch starts
// a run and holds a move button, the score text changes, the high score
// survives a reload, two tabs keep each other's progress, and a scripted
// headless game prints the same summary as the native game, and a game saved
// as a replay after its game over plays again to the same summary.
//
//   node --test web/test/page.test.mjs
// Environment: ZO_WEB_DIR (build/web/page), ZO_NATIVE_GAME (build/ci/zo-game),
// CHROMIUM (/usr/bin/chromium), ZO_WEB_TEST_OUT (build/web-test).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchChromium, phoneContext, repo, serve, webDir } from './harness.mjs';

const nativeGame = resolve(process.env.ZO_NATIVE_GAME ?? join(repo, 'build/ci/zo-game'));
const out = resolve(process.env.ZO_WEB_TEST_OUT ?? join(repo, 'build/web-test'));

let server, origin, browser;
// Every wait is for an event; this bound is for a hung page only, far beyond
// what a loaded two-core machine needs.
const bound = 180_000;

before(async () => {
  assert.ok(existsSync(join(webDir, 'index.html')), `no page in ${webDir}: build the web preset first`);
  mkdirSync(out, { recursive: true });
  // The scripted game's input, served beside the page.
  copyFileSync(join(repo, 'web/compare-input.txt'), join(webDir, 'compare-input.txt'));
  // The other tab's plays: ten counted plays, then the debug key A held (skins 10 to 13).
  const plays = Array.from({ length: 10 }, (_, i) => `${5 + i} call Database Zo_Qx_Database.SavePlaycount`);
  writeFileSync(join(webDir, 'two-tabs-input.txt'), [...plays, '20 keydown A', '22 keyup A', ''].join('\n'));
  [server, origin] = await serve();
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  server?.kill();
});

// A fresh phone: its own storage, its errors collected.
async function phone() {
  const context = await browser.newContext(phoneContext);
  context.setDefaultTimeout(bound);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  return { context, page, errors };
}

async function firstFrame(page, query = '', at = origin) {
  await page.goto(`${at}/index.html${query}`);
  await page.waitForFunction(() => window.Module && Module.firstFrameMs, null, { timeout: bound });
  return page.evaluate(() => Module.firstFrameMs);
}

const uiText = (page, path) => page.evaluate((p) => Module.ccall('zo_ui_text', 'string', ['string'], [p]), path);

// Where the element at path is on the page, or null when it is not shown.
const centre = (page, path) => page.evaluate((p) => {
  const r = Module.canvas.getBoundingClientRect();
  const b = Module._malloc(8);
  const ok = Module.ccall('zo_ui_centre', 'number', ['string', 'number'], [p, b]);
  const at = ok ? { x: r.left + HEAPF32[b >> 2], y: r.top + HEAPF32[(b >> 2) + 1] } : null;
  Module._free(b);
  return at;
}, path);

const positionX = (page, path) => page.evaluate((p) => {
  const b = Module._malloc(12);
  const ok = Module.ccall('zo_position', 'number', ['string', 'number'], [p, b]);
  const x = ok ? HEAPF32[b >> 2] : NaN;
  Module._free(b);
  return x;
}, path);

const frames = (page, n) => page.evaluate((n) => new Promise((done) => {
  const step = () => (--n <= 0 ? done() : requestAnimationFrame(step));
  requestAnimationFrame(step);
}), n);

test('touch plays a run, and the high score survives a reload', async () => {
  const { context, page, errors } = await phone();
  const loadMs = await firstFrame(page, '?platform=android');
  console.log(`first frame ${loadMs.toFixed(0)} ms after the page started loading`);

  // The canvas fills the portrait screen and draws at the device's pixels.
  const canvas = await page.evaluate(() => {
    const r = Module.canvas.getBoundingClientRect();
    return { w: r.width, h: r.height, pw: Module.canvas.width, ph: Module.canvas.height };
  });
  assert.equal(canvas.h, 720);
  assert.ok(Math.abs(canvas.w - 405) <= 1, `canvas ${canvas.w} wide`);
  assert.ok(Math.abs(canvas.pw - 2 * canvas.w) <= 2 && Math.abs(canvas.ph - 2 * canvas.h) <= 2,
    `drawing buffer ${canvas.pw}x${canvas.ph}`);
  assert.equal(await uiText(page, 'Canvas/HiScoreText'), '0');

  const start = await centre(page, 'Canvas/StartButton');
  assert.ok(start, 'the start button is shown');
  await page.touchscreen.tap(start.x, start.y);
  await page.waitForFunction(() => {
    const b = Module._malloc(8);
    const shown = Module.ccall('zo_ui_centre', 'number', ['string', 'number'], ['Canvas/StartButton', b]);
    Module._free(b);
    return !shown;
  }, null, { timeout: bound });

  // A held finger on a move button keeps the player sliding; lifting it stops him.
  const right = await centre(page, 'Canvas/RightButton');
  assert.ok(right, 'the right button is shown');
  const cdp = await context.newCDPSession(page);
  const x0 = await positionX(page, 'Playercore');
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: right.x, y: right.y, id: 1 }] });
  await frames(page, 10);
  const x1 = await positionX(page, 'Playercore');
  await frames(page, 10);
  const x2 = await positionX(page, 'Playercore');
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await frames(page, 5);
  const x3 = await positionX(page, 'Playercore');
  await frames(page, 20);
  const x4 = await positionX(page, 'Playercore');
  // Still inside the bounds after 20 frames, so each stretch moves the same way.
  assert.ok(x1 > x0 && x2 > x1, `the player slid right while the finger stayed down: ${x0} -> ${x1} -> ${x2}`);
  assert.equal(x4, x3, 'the player stops when the finger lifts');

  // Obstacles that get past score.
  await page.waitForFunction(() => Module.ccall('zo_ui_text', 'string', ['string'], ['Canvas/ScoreText']) !== '0',
    null, { timeout: bound, polling: 100 });
  const score = Number(await uiText(page, 'Canvas/ScoreText'));
  assert.ok(score > 0);
  await page.screenshot({ path: join(out, 'page.png') });

  // Pausing ends the run's stretch and stores the high score.
  const pause = await centre(page, 'Canvas/PauseButton');
  assert.ok(pause, 'the pause button is shown');
  await page.touchscreen.tap(pause.x, pause.y);
  await page.waitForFunction(() => /"High":[1-9]/.test(localStorage.getItem('zo-game.settings') ?? ''), null,
    { timeout: bound });
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('zo-game.settings')));
  assert.ok(stored.High >= score, `stored ${stored.High}, scored ${score}`);

  await page.reload();
  await page.waitForFunction(() => window.Module && Module.firstFrameMs, null, { timeout: bound });
  await frames(page, 2);
  assert.equal(await uiText(page, 'Canvas/HiScoreText'), String(stored.High));
  assert.deepEqual(errors, []);
  await context.close();
});

// The page's sound: SDL's Web Audio context starts with the first touch and
// mixes audible samples; the sound and music switches are kept in the
// page's storage, so a reload stays silent.
test('a touch starts the sound, and muting is kept across a reload', async () => {
  const { context, page, errors } = await phone();
  await firstFrame(page, '?platform=android');
  const audio = () => page.evaluate(() => ({
    state: Module.SDL2?.audioContext?.state ?? 'none',
    frames: Module.ccall('zo_audio_frames', 'number', [], []),
    loud: Module.ccall('zo_audio_loud_frames', 'number', [], []),
  }));
  const tap = async (path) => {
    const at = await centre(page, path);
    assert.ok(at, `${path} is shown`);
    await page.touchscreen.tap(at.x, at.y);
  };
  const waitAudio = (what, check, arg) => page.waitForFunction(check, arg, { timeout: bound, polling: 50 })
    .catch(async () => assert.fail(`${what}; the sound is ${JSON.stringify(await audio())}`));
  // Headless Chromium lets a page play before any gesture; a phone's browser
  // holds the context until the first touch, which resumes it.
  console.log(`sound before the first touch: ${JSON.stringify(await audio())}`);

  // The touch that starts the game starts the sound: the context runs and mixes audible samples.
  await tap('Canvas/StartButton');
  await waitAudio('the audio context did not start with the touch', () => Module.SDL2?.audioContext?.state === 'running');
  const started = await audio();
  await waitAudio('no audible samples after the touch',
    (l) => Module.ccall('zo_audio_loud_frames', 'number', [], []) > l + 4800, started.loud);

  // On a fresh start screen both switches go off and are stored.
  await page.reload();
  await page.waitForFunction(() => window.Module && Module.firstFrameMs, null, { timeout: bound });
  await frames(page, 2);
  await tap('Canvas/StartUI/SoundButton');
  await tap('Canvas/StartUI/MusicButton');
  await page.waitForFunction(() => /"music":0/.test(localStorage.getItem('zo-game.preferences') ?? '') &&
    /"sound":0/.test(localStorage.getItem('zo-game.preferences') ?? ''), null, { timeout: bound });
  assert.equal(await uiText(page, 'Canvas/StartUI/SoundButton'), 'Sound: off');
  assert.equal(await uiText(page, 'Canvas/StartUI/MusicButton'), 'Music: off');

  await page.reload();
  await page.waitForFunction(() => window.Module && Module.firstFrameMs, null, { timeout: bound });
  await frames(page, 2);
  assert.equal(await uiText(page, 'Canvas/StartUI/SoundButton'), 'Sound: off');
  assert.equal(await uiText(page, 'Canvas/StartUI/MusicButton'), 'Music: off');
  await tap('Canvas/StartButton');
  await waitAudio('the audio context did not start after the reload', () => Module.SDL2?.audioContext?.state === 'running');
  const muted = await audio();
  await waitAudio('the muted page mixes nothing', (f) => Module.ccall('zo_audio_frames', 'number', [], []) > f + 48000,
    muted.frames);
  assert.equal((await audio()).loud, 0, 'the muted page made a sound');
  assert.deepEqual(errors, []);
  await context.close();
});

// The page's headless game against the native one: same seed and input, same
// log and summary (wall time aside).
const runs = [
  ['autopilot', 'seed=4242&autopilot', ['--seed', '4242', '--autopilot']],
  ['scripted', 'seed=99&platform=android&input=compare-input.txt',
    ['--seed', '99', '--platform', 'android', '--input', join(repo, 'web/compare-input.txt')]],
];
for (const [name, query, args] of runs) {
  test(`a headless ${name} game in the page prints the native game's log and summary`, async () => {
    assert.ok(existsSync(nativeGame), `no native game at ${nativeGame}`);
    const common = ['--headless', '--offline', '--frames', '1800', '--log'];
    const data = mkdtempSync(join(tmpdir(), 'zo-web-test-'));
    let native;
    try {
      native = execFileSync(nativeGame, [...common, ...args, '--assets', join(repo, 'assets'), '--data-dir', data],
        { encoding: 'utf8' });
    } finally {
      rmSync(data, { recursive: true, force: true });
    }
    const { context, page } = await phone();
    const lines = [];
    page.on('console', (m) => lines.push(m.text()));
    await page.goto(`${origin}/index.html?headless&offline&frames=1800&log&${query}`);
    await page.waitForFunction(() => window.Module && Module.headlessExit !== undefined, null, { timeout: bound });
    assert.equal(await page.evaluate(() => Module.headlessExit), 0);
    await context.close();
    const strip = (text) => text.split('\n').filter((l) => l !== '' && !l.includes('wall time'));
    const web = strip(lines.join('\n'));
    const want = strip(native);
    assert.ok(want.length > 20, `the native game printed ${want.length} lines`);
    assert.deepEqual(web, want);
    console.log(`${name}: page and native agree on ${want.length} lines`);
  });
}

// A game played by touch until its game over, saved with the page's control,
// plays again headless in the page and natively to the same log and summary.
test('after a game over the page saves the game as a replay, and ?replay= plays it as the native game does', async () => {
  const { context, page, errors } = await phone();
  await firstFrame(page, '?seed=8&offline');
  const start = await centre(page, 'Canvas/StartButton');
  assert.ok(start, 'the start button is shown');
  await page.touchscreen.tap(start.x, start.y);
  await frames(page, 30);
  const left = await centre(page, 'Canvas/LeftButton');
  assert.ok(left, 'the left button is shown');
  const cdp = await context.newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: left.x, y: left.y, id: 1 }] });
  await frames(page, 20);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  // Nobody dodges: the first obstacle to arrive ends the run, and the control appears.
  await page.waitForSelector('#save-replay', { state: 'visible', timeout: bound });
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: bound }), page.click('#save-replay')]);
  assert.match(download.suggestedFilename(), /^zo-game-.*\.replay$/);
  const saved = join(webDir, 'saved.replay');
  await download.saveAs(saved);
  assert.deepEqual(errors, []);
  await context.close();
  const text = readFileSync(saved, 'utf8');
  for (const line of [/^replay 1$/m, /^seed 8$/m, /^offline$/m, /^ads player$/m, / touchdown /, / touchup /])
    assert.match(text, line);

  assert.ok(existsSync(nativeGame), `no native game at ${nativeGame}`);
  const data = mkdtempSync(join(tmpdir(), 'zo-web-test-'));
  let native;
  try {
    native = execFileSync(nativeGame, ['--headless', '--log', '--input', saved, '--assets', join(repo, 'assets'),
      '--data-dir', data], { encoding: 'utf8' });
  } finally {
    rmSync(data, { recursive: true, force: true });
  }
  assert.match(native, /run flag went true +yes/);
  const again = await phone();
  const lines = [];
  again.page.on('console', (m) => lines.push(m.text()));
  await again.page.goto(`${origin}/index.html?headless&log&replay=saved.replay`);
  await again.page.waitForFunction(() => window.Module && Module.headlessExit !== undefined, null, { timeout: bound });
  assert.equal(await again.page.evaluate(() => Module.headlessExit), 0);
  await again.context.close();
  const strip = (t) => t.split('\n').filter((l) => l !== '' && !l.includes('wall time'));
  assert.deepEqual(strip(lines.join('\n')), strip(native));
});

// Two tabs of the game on one site share localStorage: what one saves, the
// other hears of at once (the storage event) and keeps when it saves itself.
test('two tabs keep each other\'s unlocks and plays', async () => {
  const context = await browser.newContext(phoneContext);
  const errors = [];
  const open = async (query = '') => {
    const page = await context.newPage();
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    await firstFrame(page, query);
    return page;
  };
  const record = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('zo-game.settings') ?? '{}'));
  const waitRecord = (page, what, check) => page.waitForFunction(check, null, { timeout: bound, polling: 50 })
    .catch(async () => assert.fail(`${what}; the record is ${JSON.stringify(await record(page))}`));
  const tap = async (page, path) => {
    await page.waitForFunction((p) => {
      const b = Module._malloc(8);
      const shown = Module.ccall('zo_ui_centre', 'number', ['string', 'number'], [p, b]);
      Module._free(b);
      return shown;
    }, path, { timeout: bound }).catch(() => assert.fail(`${path} is not shown`));
    const at = await centre(page, path);
    await page.touchscreen.tap(at.x, at.y);
  };

  // This tab reads the empty store first; the other one then plays.
  const mine = await open();
  const other = await open('?input=two-tabs-input.txt');
  await waitRecord(other, 'the other tab stores its plays and unlocks', () => {
    const r = JSON.parse(localStorage.getItem('zo-game.settings') ?? '{}');
    return r.playcount === 10 && r.bSkinUnlock13 === 1;
  });

  // Skin 11 was locked when this tab started; it can be chosen here now.
  await tap(mine, 'Canvas/StartButton/SkinButton');
  await tap(mine, 'Canvas/SkinScreen/Grid/Skin11');
  await waitRecord(mine, 'skin 11 chosen in this tab', () =>
    JSON.parse(localStorage.getItem('zo-game.settings') ?? '{}').skinnum === 10);
  await tap(mine, 'Canvas/SkinScreen/CloseButton');

  // A play here counts on top of the other tab's ten.
  await tap(mine, 'Canvas/StartButton');
  await waitRecord(mine, 'this tab\'s play is added', () =>
    JSON.parse(localStorage.getItem('zo-game.settings') ?? '{}').playcount === 11);
  const r = await record(mine);
  for (const n of [10, 11, 12, 13]) assert.equal(r[`bSkinUnlock${n}`], 1, `skin ${n} stays unlocked`);
  assert.equal(r.skinnum, 10);
  assert.deepEqual(errors, []);
  await context.close();
});

// The headless game runs inside one call: a run that would hold the tab for
// hours is refused at once, and the page says why.
test('a headless run longer than the page allows is refused at once', async () => {
  const { context, page } = await phone();
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  await page.goto(`${origin}/index.html?headless&autopilot&frames=1099511627776`);
  await page.waitForFunction(() => window.Module && Module.headlessExit !== undefined, null, { timeout: bound });
  assert.equal(await page.evaluate(() => Module.headlessExit), 2);
  assert.ok(lines.some((l) => l.includes('--frames: at most 36000 in the page')), lines.join('\n'));
  await context.close();
});

test('after one visit the page starts without the server', async () => {
  const [own, at] = await serve();
  const { context, page, errors } = await phone();
  await firstFrame(page, '', at);
  // The worker has stored every file of the page.
  await page.waitForFunction(async () => {
    await navigator.serviceWorker.ready;
    const cache = await caches.open('zo-game');
    return navigator.serviceWorker.controller && (await cache.keys()).length >= 8;
  }, null, { timeout: bound, polling: 200 });
  own.kill();
  await new Promise((done) => own.on('exit', done));
  await assert.rejects(fetch(`${at}/index.html`), 'the server is gone');
  await page.reload();
  await page.waitForFunction(() => window.Module && Module.firstFrameMs, null, { timeout: bound });
  assert.ok(await centre(page, 'Canvas/StartButton'), 'the start screen is up');
  assert.deepEqual(errors, []);
  await context.close();
});
