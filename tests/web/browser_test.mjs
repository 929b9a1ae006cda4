// The web build in a real browser (headless Chromium, WebGL on SwiftShader) against the desktop
// runner: a seeded autoplayed run through the page must give the desktop's scores, the title and
// result screens the desktop's pictures (within the golden tolerance), the best list must outlive
// a reload, a lost WebGL context must come back drawing the same, and the console must stay free
// of errors. Also prints the download (gzip) and the time to the first frame.
//   node tests/web/browser_test.mjs SITE_DIR KETTLE_EXE WORK_DIR
// playwright-core is found through NODE_PATH (tools/dev.sh installs it under build-web/).
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');
const [siteArg, kettle, work] = process.argv.slice(2);
const site = path.resolve(siteArg || '.');
if (!siteArg || !kettle || !work) {
  console.error('usage: browser_test.mjs SITE_DIR KETTLE_EXE WORK_DIR');
  process.exit(2);
}
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });

const SEED = 7, TITLE_FRAMES = 120, DEVICE = '640x960';
// tests/support/Golden.h: a pixel differs beyond 3 in a channel; more than 16 such fail. That
// holds between two pictures of one rasterizer; the desktop's are Mesa llvmpipe's and the
// browser's SwiftShader's, which filter and cover sprite edges a few levels apart (about 1600
// pixels of the title, 300 of the result, none in flat areas). The share allowed here, half a
// percent of the frame, still fails any other screen, layout, sprite, text or colour.
const CHANNEL = 3, GOLDEN_MAX_DIFFERING = 16, MAX_DIFFERING = Math.round(640 * 960 * 0.005);
let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

// ---- the desktop's answers: the same choices, headless, with GL for the pictures
function desktop(name, args) {
  const dir = path.join(work, 'desktop-' + name);
  fs.mkdirSync(dir);
  const out = execFileSync(kettle, ['--headless', '--device', DEVICE, '--seed', String(SEED), '--writable-dir', dir,
    '--screenshot', path.join(work, `desktop-${name}.png`), ...args],
    { env: { ...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy' }, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  return JSON.parse(out.trim().split('\n').pop());
}
const desktopTitle = desktop('title', ['--frames', String(TITLE_FRAMES)]);
const desktopRun = desktop('result', ['--autoplay', '--runs', '1', '--record', path.join(work, 'timeline.txt')]);

// ---- a static server on 127.0.0.1, as any would serve the folder
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://x');
  // The site, and the desktop's recorded timeline beside it.
  const file = url.pathname === '/timeline.txt' ? path.join(work, 'timeline.txt')
    : path.join(site, path.normalize(url.pathname === '/' ? '/index.html' : url.pathname));
  if (!(file.startsWith(site + path.sep) || file === path.join(work, 'timeline.txt')) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    res.writeHead(404); res.end(); return;
  }
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}/`;

const browser = await chromium.launch({
  executablePath: process.env.KE_CHROMIUM || '/usr/bin/chromium',
  args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required',
    '--no-sandbox'],
});
const context = await browser.newContext({ viewport: { width: 640, height: 960 }, deviceScaleFactor: 1 });
const page = await context.newPage();
const consoleErrors = [];
let lines = [];
page.on('console', (m) => {
  if (m.type() === 'error') consoleErrors.push(m.text());
  lines.push(m.text());
});
page.on('pageerror', (e) => consoleErrors.push(String(e)));

// Opens the page with these parameters and waits for the session's JSON line.
async function session(query, timeoutMs) {
  lines = [];
  await page.goto(base + 'index.html?' + query);
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const line = lines.find((l) => l.startsWith('{"frames"'));
    if (line) return JSON.parse(line);
    if (Date.now() > deadline) throw new Error(`no report from ?${query}; the page said:\n${lines.join('\n')}`);
    await page.waitForTimeout(100);
  }
}

// The canvas's pixels against a reference PNG, compared in the browser's own decoder.
async function differing(name, reference) {
  const shot = await page.locator('#canvas').screenshot();
  fs.writeFileSync(path.join(work, `web-${name}.png`), shot);
  const ref = fs.readFileSync(reference);
  return page.evaluate(async ([a, b, channel]) => {
    const load = async (b64) => {
      const blob = await (await fetch('data:image/png;base64,' + b64)).blob();
      const bmp = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      const c = new OffscreenCanvas(bmp.width, bmp.height);
      const g = c.getContext('2d');
      g.drawImage(bmp, 0, 0);
      return g.getImageData(0, 0, bmp.width, bmp.height);
    };
    const [x, y] = [await load(a), await load(b)];
    if (x.width !== y.width || x.height !== y.height) return { count: -1, size: `${x.width}x${x.height} vs ${y.width}x${y.height}` };
    let count = 0;
    for (let i = 0; i < x.data.length; i += 4) {
      for (let k = 0; k < 3; k++) {
        if (Math.abs(x.data[i + k] - y.data[i + k]) > channel) { count++; break; }
      }
    }
    return { count };
  }, [shot.toString('base64'), ref.toString('base64'), CHANNEL]);
}

function pictureCheck(result, what) {
  const within = result.count >= 0 && result.count <= GOLDEN_MAX_DIFFERING ? ', within the golden tolerance' : '';
  check(result.count >= 0 && result.count <= MAX_DIFFERING,
    `${what} matches the desktop (${result.count >= 0 ? result.count + ' pixels differ' + within : result.size})`);
}

try {
  // The title, on a fresh store.
  const title = await session(`seed=${SEED}&frames=${TITLE_FRAMES}&device=${DEVICE}`, 120000);
  const firstFrameMs = await page.evaluate(() => Module.firstFrameMs);
  check(title.frames === desktopTitle.frames && title.scene === desktopTitle.scene,
    `title session: ${title.frames} frames on ${title.scene}`);
  pictureCheck(await differing('title', path.join(work, 'desktop-title.png')), 'title screen');
  check(!lines.some((l) => l.includes('the game is silent')), 'the browser\'s OpenAL opened (sound on)');

  // A lost context comes back through the renderer's recovery, drawing the same screen.
  await page.evaluate(() => new Promise((resolve) => {
    const gl = Module.canvas.getContext('webgl');
    const lose = gl.getExtension('WEBGL_lose_context');
    Module.canvas.addEventListener('webglcontextrestored', () => setTimeout(resolve, 500), { once: true });
    lose.loseContext();
    setTimeout(() => lose.restoreContext(), 200);
  }));
  pictureCheck(await differing('title-restored', path.join(work, 'desktop-title.png')), 'title after a lost context');

  // The seeded autoplayed run: the desktop's scores and result screen.
  const run = await session(`seed=${SEED}&autoplay&runs=1&device=${DEVICE}`, 600000);
  check(JSON.stringify(run.scores) === JSON.stringify(desktopRun.scores) && run.frames === desktopRun.frames,
    `autoplayed run of seed ${SEED}: scores ${JSON.stringify(run.scores)} in ${run.frames} frames ` +
    `(desktop ${JSON.stringify(desktopRun.scores)} in ${desktopRun.frames})`);
  pictureCheck(await differing('result', path.join(work, 'desktop-result.png')), 'result screen');
  // Written back to IndexedDB before the page goes.
  await page.waitForFunction(() => (Module.savesSynced || 0) > 0, null, { timeout: 30000 });

  // A reload: the best list is read back from IndexedDB.
  const again = await session(`seed=${SEED}&frames=2&device=${DEVICE}`, 120000);
  check(JSON.stringify(again.best) === JSON.stringify(desktopRun.best),
    `best list after a reload: ${JSON.stringify(again.best)} (desktop ${JSON.stringify(desktopRun.best)})`);

  // The run's touches as the desktop recorded them, replayed through the page's timeline choice.
  const replay = await session(`seed=${SEED}&taps=timeline.txt&device=${DEVICE}`, 600000);
  check(JSON.stringify(replay.scores) === JSON.stringify(desktopRun.scores) && replay.frames === desktopRun.frames,
    `the recorded timeline replayed: scores ${JSON.stringify(replay.scores)} in ${replay.frames} frames`);

  // The player's hands: a click on START and, on a touch screen, a tap on it, each reach the game
  // (the session then leaves the title). START's middle in the 640 x 960 frame.
  const start = { x: 320, y: 668 };
  const playFrom = async (target, press, query = `&device=${DEVICE}`) => {
    lines = [];
    await target.goto(base + `index.html?seed=${SEED}&frames=600${query}`);
    await target.waitForFunction(() => Module.firstFrameMs !== undefined, null, { timeout: 60000 });
    await target.waitForTimeout(1500);
    await press();
    for (const deadline = Date.now() + 120000; Date.now() < deadline;) {
      const line = lines.find((l) => l.startsWith('{"frames"'));
      if (line) return JSON.parse(line).scene;
      await target.waitForTimeout(100);
    }
    return 'no report';
  };
  const clicked = await playFrom(page, () => page.mouse.click(start.x, start.y));
  check(clicked !== 'TitleLayer' && clicked !== 'no report', `a click on START leaves the title (${clicked})`);
  // A phone-like page, wider than the game and at two device pixels per CSS pixel: the canvas
  // keeps the game's shape in the middle (600 x 900 CSS pixels), drawn at 1200 x 1800.
  const touchContext = await browser.newContext({ viewport: { width: 800, height: 900 }, deviceScaleFactor: 2,
    hasTouch: true, isMobile: true });
  const touchPage = await touchContext.newPage();
  touchPage.on('console', (m) => {
    if (m.type() === 'error') consoleErrors.push(m.text());
    lines.push(m.text());
  });
  touchPage.on('pageerror', (e) => consoleErrors.push(String(e)));
  const tapped = await playFrom(touchPage, () => touchPage.touchscreen.tap(100 + start.x * 600 / 640,
    start.y * 900 / 960), '');
  check(tapped !== 'TitleLayer' && tapped !== 'no report', `a tap on START leaves the title (${tapped})`);
  // Near the canvas's top-left corner, away from every button, the title stays: touches land where
  // they were made.
  const missed = await playFrom(touchPage, () => touchPage.touchscreen.tap(110, 20), '');
  check(missed === 'TitleLayer', `a tap beside the buttons leaves the title as it is (${missed})`);
  const shape = await touchPage.evaluate(() => {
    const c = Module.canvas, r = c.getBoundingClientRect();
    return [r.left, r.top, r.width, r.height, c.width, c.height].map(Math.round);
  });
  check(JSON.stringify(shape) === '[100,0,600,900,1200,1800]',
    `letterboxed at CSS pixels x devicePixelRatio (left, top, CSS size, pixels: ${shape.join(' ')})`);
  await touchContext.close();

  check(consoleErrors.length === 0, `no error in the console${consoleErrors.length ? ':\n  ' + consoleErrors.join('\n  ') : ''}`);

  const gz = (f) => zlib.gzipSync(fs.readFileSync(path.join(site, f)), { level: 9 }).length;
  const kb = (n) => (n / 1024).toFixed(0) + ' kB';
  const [wasm, data, js] = [gz('kettle.wasm'), gz('kettle.data'), gz('kettle.js')];
  console.log(`download (gzip -9): wasm ${kb(wasm)} + data ${kb(data)} + js ${kb(js)} = ${kb(wasm + data + js)}`);
  console.log(`first frame: ${firstFrameMs.toFixed(0)} ms after navigation`);
} catch (e) {
  console.log('FAIL ' + e.message);
  failures++;
} finally {
  await browser.close();
  server.close();
}
process.exit(failures ? 1 : 0);
