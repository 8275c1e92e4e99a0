// The page's figures in Debian's Chromium, headless (software rendering):
//   node bench/web_page.mjs [SITE_DIR [STANDIN_DATA]]
// (default build-web/site and build/tools/standin/data; playwright-core from
// tests/web/browser: run `npm ci` there first). Prints:
//  - the payload: every file of the site and the gzipped total of what a
//    player's browser loads (page, JavaScript, WebAssembly, worklet, manifest;
//    the icons apart);
//  - the time from the files picked to the stand-in's title on the canvas;
//  - the CPU used by all of Chromium's processes (utime + stime from /proc)
//    over 10 s at the title and 10 s in play, in percent of one core;
//  - their memory (PSS, /proc/PID/smaps_rollup) with the game at the title,
//    less the same browser showing a blank page;
//  - the sound's underruns in a minute of play (fire held, the ship moving).
import {createRequire} from 'node:module';
import {readdirSync, readFileSync, statSync} from 'node:fs';
import {gzipSync} from 'node:zlib';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

const top = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const site = resolve(process.argv[2] || join(top, 'build-web/site'));
const standin = resolve(process.argv[3] || join(top, 'build/tools/standin/data'));
const require = createRequire(join(top, 'tests/web/browser/package.json'));
const {chromium} = require('playwright-core');
const {serve} = await import(pathToFileURL(join(top, 'tests/web/browser/serve.mjs')));

const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;

// ---- payload ----
let raw = 0, gz = 0, icons_gz = 0;
console.log(`site: ${site}`);
for (const f of readdirSync(site).sort()) {
  const bytes = readFileSync(join(site, f));
  if (!statSync(join(site, f)).isFile()) continue;
  const z = gzipSync(bytes, {level: 9}).length;
  const icon = /^icon/.test(f);
  if (icon) icons_gz += z;
  else {
    raw += bytes.length;
    gz += z;
  }
  console.log(`  ${f.padEnd(24)} ${kib(bytes.length).padStart(11)}  gzipped ${kib(z).padStart(10)}${icon ? '  (icon)' : ''}`);
}
console.log(`payload: ${kib(raw)}, gzipped ${kib(gz)} (icons ${kib(icons_gz)} more)`);

// ---- Chromium's processes ----
function descendants(root) {
  const parent = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const all = [root];
  for (let i = 0; i < all.length; i++) for (const [p, pp] of parent) if (pp === all[i]) all.push(p);
  return all.filter((p) => p !== process.pid);
}

function cpu_ticks(pids) {
  let t = 0;
  for (const p of pids) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      t += Number(f[11]) + Number(f[12]); // utime, stime
    } catch {
      // ended
    }
  }
  return t;
}

function pss_kib(pids) {
  let t = 0;
  for (const p of pids) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'));
      if (m) t += Number(m[1]);
    } catch {
      // ended
    }
  }
  return t;
}

const ticks_per_s = 100; // USER_HZ on Linux
async function cpu_percent(pid, seconds) {
  const pids0 = descendants(pid);
  const t0 = cpu_ticks(pids0), w0 = performance.now();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const pids = [...new Set([...pids0, ...descendants(pid)])];
  const t1 = cpu_ticks(pids), w1 = performance.now();
  return (100 * (t1 - t0) / ticks_per_s) / ((w1 - w0) / 1000);
}

async function launch() {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
  });
  const context = await browser.newContext({viewport: {width: 1280, height: 900}});
  const page = await context.newPage();
  return {browser, context, page, pid: process.pid}; // the browser's processes are this one's descendants
}

const settle = () => new Promise((r) => setTimeout(r, 3000));
const server = await serve(site);
try {
  // A blank page for the memory's base line.
  {
    const b = await launch();
    await b.page.goto('about:blank');
    await settle();
    var blank_pss = pss_kib(descendants(b.pid));
    await b.browser.close();
  }

  const b = await launch();
  const {page} = b;
  await page.goto(server.url);
  await page.waitForFunction(() => window.zyntar94_page && window.zyntar94_page.ready, null, {timeout: 60000});
  const files = readdirSync(standin).map((f) => join(standin, f));
  await page.setInputFiles('#pick-files', files);
  const to_title = await page.waitForFunction(() => {
    const pg = window.zyntar94_page;
    if (!pg.loaded || !pg.frames) return false;
    const zy = pg.zy, p = zy._zy_picture();
    let cyan = 0;
    for (let i = 0; i < 320 * 60; i++) {
      const r = zy.HEAPU8[p + 4 * i], g = zy.HEAPU8[p + 4 * i + 1], bl = zy.HEAPU8[p + 4 * i + 2];
      if (r < 80 && g > 150 && bl > 200) cyan++;
    }
    return cyan > 200 ? performance.now() - pg.picked_at : false;
  }, null, {timeout: 60000, polling: 'raf'});
  console.log(`files picked to the title: ${(await to_title.jsonValue()).toFixed(0)} ms`);

  await page.locator('#screen').focus();
  await settle();
  console.log(`CPU at the title (10 s, all of Chromium): ${(await cpu_percent(b.pid, 10)).toFixed(1)} % of a core`);
  const game_pss = pss_kib(descendants(b.pid));
  console.log(`memory (PSS) at the title: ${(game_pss / 1024).toFixed(1)} MiB, a blank page ${(blank_pss / 1024).toFixed(1)} MiB: ` +
    `${((game_pss - blank_pss) / 1024).toFixed(1)} MiB more`);

  // Play: Space starts the game (and the sound); fire held, the ship moving.
  await page.keyboard.press('Space');
  await page.keyboard.down('Space');
  let moving = true;
  const mover = (async () => {
    for (let i = 0; moving; i++) {
      const key = i % 2 ? 'ArrowLeft' : 'ArrowRight';
      await page.keyboard.down(key);
      await new Promise((r) => setTimeout(r, 400));
      await page.keyboard.up(key);
    }
  })();
  await new Promise((r) => setTimeout(r, 1000));
  // The machine's own share: the time spent in its frames, timed in the page.
  await page.evaluate(() => {
    const zy = window.zyntar94_page.zy, run = zy._zy_run_frame;
    window.bench_run = {ms: 0, frames: 0};
    zy._zy_run_frame = () => {
      const t = performance.now();
      const r = run();
      window.bench_run.ms += performance.now() - t;
      window.bench_run.frames++;
      return r;
    };
  });
  console.log(`CPU in play (10 s, all of Chromium): ${(await cpu_percent(b.pid, 10)).toFixed(1)} % of a core`);
  const core = await page.evaluate(() => window.bench_run);
  console.log(`  of which the machine's frames: ${(core.ms / core.frames).toFixed(2)} ms a frame ` +
    `(${(core.ms / core.frames * 70.086 / 10).toFixed(1)} % of a core at 70.086 frames a second)`);
  const u0 = await page.evaluate(() => window.zyntar94_page.sound);
  const f0 = await page.evaluate(() => window.zyntar94_page.frames);
  const w0 = performance.now();
  await new Promise((r) => setTimeout(r, 60000));
  const u1 = await page.evaluate(() => window.zyntar94_page.sound);
  const f1 = await page.evaluate(() => window.zyntar94_page.frames);
  const secs = (performance.now() - w0) / 1000;
  moving = false;
  await mover;
  if (u0 && u1)
    console.log(`sound underruns in a minute of play: ${u1.underruns - u0.underruns} ` +
      `(samples played ${u1.played - u0.played}, dropped ${u1.dropped - u0.dropped}; ${((f1 - f0) / secs).toFixed(2)} frames/s)`);
  else console.log('sound: the AudioWorklet did not start');
  await b.browser.close();
} finally {
  await server.close();
}
