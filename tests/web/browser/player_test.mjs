// The page as players find it, in Debian's Chromium, headless:
//   node player_test.mjs SITE_DIR STANDIN_DATA WORK_DIR SOURCE_DIR
// each case in a fresh browser context of its own:
//  - the picture's size for a table of windows and phones, before and after
//    the sound starts, against the largest whole multiple the window allows;
//    no scrolling, nothing over the picture;
//  - full screen on a phone, upright and on its side: the touch controls in
//    it, on screen, and a tap on them moves the ship;
//  - the toolbar only with a game; the browser's Ctrl and Alt shortcuts left
//    to the browser;
//  - the player's words: files without ZYNTAR.EXE, another program as
//    ZYNTAR.EXE (the game playing goes on as it was);
//  - storage: a quota too small and no IndexedDB at all, each told, the game
//    playing; two tabs, the second's high scores never overwriting the first's;
//  - an update of the site from one build to another that never mixes them.
// PLAYER_TESTS=picture_sizes,update (say) runs only those cases.
// SOURCE_DIR is the checkout (for scripts/web-service-worker.sh).
import {chromium} from 'playwright-core';
import {cpSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync, appendFileSync} from 'node:fs';
import {execFileSync} from 'node:child_process';
import {join} from 'node:path';
import {serve} from './serve.mjs';
import {write_foreign_exe} from './fixtures.mjs';

const [site, standin, work, source] = process.argv.slice(2);
if (!source) {
  console.error('usage: node player_test.mjs SITE_DIR STANDIN_DATA WORK_DIR SOURCE_DIR');
  process.exit(2);
}
rmSync(work, {recursive: true, force: true});
mkdirSync(work, {recursive: true});
const game_files = readdirSync(standin).map((f) => join(standin, f));
const voices = game_files.filter((f) => /\.voc$/i.test(f));

const failures = [];
const ok = (what) => console.log(`ok: ${what}`);
// A failed check is noted and the cases after it still run.
const check = (cond, what, detail = '') => {
  if (cond) ok(what);
  else {
    console.log(`not ok: ${what}${detail ? `: ${detail}` : ''}`);
    failures.push(what);
  }
};

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-timer-throttling'],
  timeout: 300000,
});
const phone = {deviceScaleFactor: 2.6, isMobile: true, hasTouch: true};

async function open_page(server, options = {}, init = null) {
  const context = await browser.newContext(options);
  context.setDefaultTimeout(180000);
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  await page.goto(server.url);
  await ready(page);
  return {context, page};
}

async function wait(page, fn, arg, timeout = 180000) {
  try {
    return await page.waitForFunction(fn, arg, {timeout, polling: 50});
  } catch (e) {
    const seen = await page.evaluate(() => window.zyntar94_page &&
      {message: window.zyntar94_page.message, loaded: window.zyntar94_page.loaded, frames: window.zyntar94_page.frames})
      .catch(() => null);
    throw new Error(`waiting for ${fn.toString().replace(/\s+/g, ' ').slice(0, 160)}: ${e.message.split('\n')[0]};` +
      ` the page: ${JSON.stringify(seen)}`);
  }
}
const ready = (page) => wait(page, () => window.zyntar94_page && window.zyntar94_page.ready);
const message = (page) => page.evaluate(() => window.zyntar94_page.message);
const detail = (page) => page.evaluate(() => window.zyntar94_page.detail);

// The stand-in's files picked: the game runs (or, frozen, is loaded).
async function pick_game(page) {
  await page.setInputFiles('#pick-files', game_files);
  await wait(page, () => window.zyntar94_page.loaded && (window.zyntar94_page.frozen || window.zyntar94_page.frames > 0));
}

// The ship's mean x on the machine's picture (green, rows 184-190), or null.
const ship = (page) => page.evaluate(() => {
  const zy = window.zyntar94_page.zy, p = zy._zy_picture();
  let n = 0, sx = 0;
  for (let y = 184; y < 191; y++)
    for (let x = 0; x < 320; x++) {
      const i = p + (y * 320 + x) * 4;
      if (zy.HEAPU8[i + 1] > 180 && zy.HEAPU8[i] < 100 && zy.HEAPU8[i + 2] < 130) {
        n++;
        sx += x;
      }
    }
  return n ? sx / n : null;
});
const step = (page, n) => page.evaluate((k) => window.zyntar94_page.step(k), n);

// Where the picture is, in device pixels, and what else shows.
const layout = (page) => page.evaluate(() => {
  const dpr = window.devicePixelRatio;
  const box = (el) => {
    const r = el.getBoundingClientRect();
    return {x: r.left, y: r.top, w: r.width, h: r.height};
  };
  const c = box(document.querySelector('#canvas'));
  const over = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  // In full screen only the full-screen element shows.
  const top = document.fullscreenElement || document.body;
  const shown = [...document.querySelectorAll('#side > *, .touch')].filter((el) => el.offsetParent !== null &&
    getComputedStyle(el).visibility !== 'hidden' && top.contains(el));
  return {w: Math.round(c.w * dpr), h: Math.round(c.h * dpr), x: c.x * dpr, y: c.y * dpr,
    covered: shown.filter((el) => over(c, box(el))).map((el) => el.id || el.className),
    out: c.x < 0 || c.y < 0 || c.x + c.w > innerWidth + 0.01 || c.y + c.h > innerHeight + 0.01,
    scrolls: document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth};
});

// ---- the picture's size ---------------------------------------------------------

// Each window with the multiple m it must show the picture at: the largest
// whole m with 320m x 240m device pixels within the window (less, only for a
// phone on its side, by the touch controls and the page beside the game).
const windows = [
  ['a laptop window 1366 x 660', {viewport: {width: 1366, height: 660}}, 2],
  ['a laptop maximised 1366 x 768', {viewport: {width: 1366, height: 768}}, 3],
  ['a desktop 1920 x 1080', {viewport: {width: 1920, height: 1080}}, 4],
  ['a phone upright 412 x 915', {viewport: {width: 412, height: 915}, ...phone}, 3],
  ['a phone on its side 915 x 412', {viewport: {width: 915, height: 412}, ...phone}, 3],
];

async function picture_sizes(server) {
  for (const [what, options, m] of windows) {
    const {context, page} = await open_page(server, options);
    await pick_game(page);
    const before = await layout(page);
    // The sound starts with the first tap or key, and its figures come.
    await page.locator('#screen').click();
    await wait(page, () => window.zyntar94_page.sound && window.zyntar94_page.sound.received > 0);
    await wait(page, (f) => window.zyntar94_page.frames > f + 70, await page.evaluate(() => window.zyntar94_page.frames));
    const after = await layout(page);
    const right = (l) => l.w === 320 * m && l.h === 240 * m && !l.covered.length && !l.out && !l.scrolls;
    check(right(before) && right(after), `${what}: the picture is ${320 * m} x ${240 * m} before and after the sound starts,` +
      ' nothing over it, no scrolling', JSON.stringify({before, after}));
    await context.close();
  }
}

// ---- full screen on a phone -------------------------------------------------------

async function phone_full_screen(server) {
  for (const [what, viewport, m] of [['upright', {width: 412, height: 915}, 3], ['on its side', {width: 915, height: 412}, 4]]) {
    const {context, page} = await open_page(server, {viewport, ...phone}, () => {
      window.zyntar94_frozen = true;
    });
    await pick_game(page);
    await page.click('#fullscreen');
    await wait(page, () => document.fullscreenElement !== null);
    await wait(page, () => window.zyntar94_page.layout && window.zyntar94_page.layout.area[0] === innerWidth &&
      window.zyntar94_page.layout.area[1] === innerHeight);
    const shown = await page.evaluate(() => [...document.querySelectorAll('.touch button')].map((b) => {
      const r = b.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return document.fullscreenElement.contains(b) && r.left >= 0 && r.top >= 0 && r.right <= innerWidth &&
        r.bottom <= innerHeight && hit === b;
    }));
    const l = await layout(page);
    check(shown.length === 7 && shown.every(Boolean) && l.w === 320 * m && !l.covered.length && !l.out,
      `a phone ${what} in full screen: the 7 touch controls on screen, the picture ${320 * m} x ${240 * m} beside them`,
      JSON.stringify({shown, l}));
    await page.locator('#screen').focus();
    await page.keyboard.press('Space');
    let x = null;
    for (let i = 0; i < 300 && (x = await ship(page)) === null; i++) await step(page, 1);
    const right = page.locator('.touch [data-touch=right]');
    const box = await right.boundingBox();
    // A finger held on the control: the ship goes right while it is held.
    const cdp = await context.newCDPSession(page);
    const point = [{x: box.x + box.width / 2, y: box.y + box.height / 2}];
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: point});
    await wait(page, () => document.querySelector('.touch [data-touch=right]').classList.contains('held'));
    await step(page, 20);
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
    const moved = await ship(page);
    check(x !== null && moved !== null && moved >= x + 16 && await page.evaluate(() => document.fullscreenElement !== null),
      `a phone ${what} in full screen: a finger on the right control moves the ship (x ${x} to ${moved})`);
    await context.close();
  }
}

// ---- controls and shortcuts ------------------------------------------------------------

async function controls_and_shortcuts(server) {
  const {context, page} = await open_page(server, {viewport: {width: 1366, height: 768}});
  const bare = await page.evaluate(() => ['toolbar', 'forget', 'fullscreen', 'state-save']
    .filter((id) => document.getElementById(id).offsetParent !== null));
  check(bare.length === 0, 'before a game is picked no game control shows', bare.join(', '));
  await pick_game(page);
  check(await page.locator('#state-save').isVisible(), 'with a game the toolbar shows');
  // A table of keys with Ctrl or Alt: the browser's stay the browser's, the
  // game's moves and fire stay the game's.
  const keys = [['KeyR', 'ctrlKey', false], ['KeyL', 'ctrlKey', false], ['KeyF', 'ctrlKey', false],
    ['Equal', 'ctrlKey', false], ['Minus', 'ctrlKey', false], ['Digit0', 'ctrlKey', false], ['KeyD', 'altKey', false],
    ['F5', 'ctrlKey', false], ['ArrowLeft', 'ctrlKey', true], ['Space', 'ctrlKey', true], ['ControlLeft', 'ctrlKey', true]];
  const seen = await page.evaluate((table) => table.map(([code, mod]) => {
    const pg = window.zyntar94_page;
    const sent = pg.keys_sent.length;
    const down = new KeyboardEvent('keydown', {code, [mod]: true, cancelable: true, bubbles: true});
    window.dispatchEvent(down);
    window.dispatchEvent(new KeyboardEvent('keyup', {code, [mod]: true, cancelable: true, bubbles: true}));
    return [code, down.defaultPrevented, pg.keys_sent.length > sent];
  }), keys);
  const wrong = seen.filter(([, prevented, sent], i) => prevented !== keys[i][2] || sent !== keys[i][2]);
  check(wrong.length === 0, 'Ctrl and Alt shortcuts reach the browser; moves and fire with Ctrl reach the game',
    JSON.stringify(wrong));
  await context.close();
}

// ---- the player's words -------------------------------------------------------------

async function words(server) {
  const {context, page} = await open_page(server, {viewport: {width: 1366, height: 768}});
  await page.setInputFiles('#pick-files', voices);
  await wait(page, () => /not among/.test(window.zyntar94_page.message));
  check(/^ZYNTAR\.EXE is not among the files you picked/.test(await message(page)) &&
    !(await page.evaluate(() => window.zyntar94_page.loaded)), 'the game\'s other files alone: "ZYNTAR.EXE is not among' +
    ' the files you picked"', await message(page));
  await pick_game(page);
  // Another program as ZYNTAR.EXE while the game plays: told, and the game
  // goes on as it was, from the same picture.
  const foreign = join(work, 'ZYNTAR.EXE');
  write_foreign_exe(foreign);
  await page.evaluate(() => {
    window.zyntar94_page.frozen = true;
  });
  const digest = () => page.evaluate(() => {
    const pg = window.zyntar94_page;
    pg.step(1);
    const zy = pg.zy, p = zy._zy_picture();
    let h = 2166136261;
    for (const b of zy.HEAPU8.subarray(p, p + 256000)) h = Math.imul(h ^ b, 16777619);
    return h >>> 0;
  });
  const state = await page.evaluate(() => window.zyntar94_page.zy._zy_state_save() > 0);
  const before = await digest();
  await page.evaluate(() => {
    const zy = window.zyntar94_page.zy;
    window.test_state = zy.HEAPU8.slice(zy._zy_state_data(), zy._zy_state_data() + zy._zy_state_save());
  });
  await page.setInputFiles('#pick-files', [foreign]);
  await wait(page, () => /another program/.test(window.zyntar94_page.message));
  const after = await page.evaluate(() => ({loaded: window.zyntar94_page.loaded,
    toolbar: !document.querySelector('#toolbar').hidden}));
  const next = await digest();
  // The same next frame as a run loaded from the state taken before the pick.
  const expected = await page.evaluate(() => {
    const zy = window.zyntar94_page.zy;
    const keep = zy.HEAPU8.slice(zy._zy_state_data(), zy._zy_state_data() + zy._zy_state_save());
    const load = (b) => {
      const p = zy._zy_buffer(b.length);
      zy.HEAPU8.set(b, p);
      return zy._zy_state_load(p, b.length);
    };
    load(window.test_state);
    zy._zy_run_frame();
    const p = zy._zy_picture();
    let h = 2166136261;
    for (const b of zy.HEAPU8.subarray(p, p + 256000)) h = Math.imul(h ^ b, 16777619);
    load(keep);
    return h >>> 0;
  });
  const text = await message(page), why = await detail(page);
  check(state && before !== 0 && /^This is not Zyntar '94's ZYNTAR\.EXE: the file you picked is another program\. Your game goes on as it was\.$/
    .test(text) && /^zyntar94: /.test(why) && after.loaded && after.toolbar && next === expected,
  `another program as ZYNTAR.EXE: "${text}", the program's words behind Details, the game as it was`,
  JSON.stringify({after, next, expected, why}));
  await page.click('#detail-open');
  check(await page.locator('#detail').isVisible() && (await page.locator('#detail').textContent()).startsWith('zyntar94: '),
    'Details shows the program\'s own words');
  await context.close();
}

// ---- storage ------------------------------------------------------------------------

async function quota_too_small(server) {
  const context = await browser.newContext({viewport: {width: 1366, height: 768}});
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Storage.overrideQuotaForOrigin', {origin: server.url.replace(/\/$/, ''), quotaSize: 4096});
  await page.goto(server.url);
  await ready(page);
  await pick_game(page);
  await wait(page, () => /could not keep/.test(window.zyntar94_page.message));
  const text = await message(page);
  const f = await page.evaluate(() => window.zyntar94_page.frames);
  await wait(page, (n) => window.zyntar94_page.frames > n + 30, f);
  check(/^Playing 4 files from your disk, but this browser could not keep them \(the room this browser gives the page is full\)/
    .test(text), `a quota too small: told ("${text}"), and the game plays`);
  await page.click('#state-save');
  await wait(page, () => /^State saved in slot 0, but only until this page closes/.test(window.zyntar94_page.message));
  await page.click('#state-load');
  await wait(page, () => window.zyntar94_page.message === 'State loaded from slot 0.');
  ok('a quota too small: a state that could not be kept is told, and loads during the visit');
  await context.close();
}

async function no_indexeddb(server) {
  const {context, page} = await open_page(server, {viewport: {width: 1366, height: 768}}, () => {
    Object.defineProperty(window, 'indexedDB', {value: undefined, configurable: true});
  });
  const first = await message(page);
  await pick_game(page);
  const f = await page.evaluate(() => window.zyntar94_page.frames);
  await wait(page, (n) => window.zyntar94_page.frames > n + 30, f);
  check(/^This browser keeps nothing for this page/.test(first) && /^Playing 4 files from your disk\.$/.test(await message(page)),
    `no IndexedDB: told once ("${first}"), and the picked game plays`, await message(page));
  await context.close();
}

async function two_tabs(server) {
  const {context, page: one} = await open_page(server, {viewport: {width: 1366, height: 768}});
  await pick_game(one);
  await wait(one, () => /kept in this browser/.test(window.zyntar94_page.message));
  const two = await context.newPage();
  await two.goto(server.url);
  await ready(two);
  await wait(two, () => window.zyntar94_page.loaded);
  const told = await message(two);
  // Tab one writes its table, then tab two, holding the older one, its own.
  const table = (who) => {
    const f = join(work, `zyntar-${who}.hi`);
    writeFileSync(f, Buffer.from(`${who}${who}${who}`));
    return f;
  };
  await one.setInputFiles('#hi-import', table('A'));
  await wait(one, () => /^High scores imported/.test(window.zyntar94_page.message));
  const stored = () => one.evaluate(() => new Promise((r) => {
    const q = indexedDB.open('zyntar94');
    q.onsuccess = () => {
      const g = q.result.transaction('saves').objectStore('saves').get('zyntar.hi');
      g.onsuccess = () => r(g.result ? String.fromCharCode(...g.result) : null);
    };
  }));
  await wait(one, () => true);
  for (let i = 0; i < 100 && (await stored()) !== 'AAA'; i++) await one.waitForTimeout(20);
  await two.setInputFiles('#hi-import', table('B'));
  await wait(two, () => /^High scores imported/.test(window.zyntar94_page.message));
  const left = await stored();
  check(/^The game is open in another tab/.test(told) && left === 'AAA',
    `two tabs: the second says it keeps nothing ("${told}"), and the first's high scores stay (${left})`);
  await context.close();
}

// ---- an update of the site ----------------------------------------------------------

async function update(server_dir_a) {
  // Build b: the same site with a mark in the page's script and in the
  // module's, and its own service worker as build-web.sh writes it.
  const b = join(work, 'site-b');
  cpSync(server_dir_a, b, {recursive: true});
  appendFileSync(join(b, 'app.js'), '\nwindow.zyntar94_build_app = "b";\n');
  appendFileSync(join(b, 'zyntar94.js'), '\nwindow.zyntar94_build_module = "b";\n');
  execFileSync('bash', [join(source, 'scripts/web-service-worker.sh'), join(source, 'web/site/sw.js'), b]);
  const server = await serve(server_dir_a);
  const {context, page} = await open_page(server, {viewport: {width: 1366, height: 768}});
  await page.evaluate(() => navigator.serviceWorker.ready);
  await wait(page, () => navigator.serviceWorker.controller !== null);
  const builds = () => page.evaluate(async () => ({app: window.zyntar94_build_app || 'a',
    module: window.zyntar94_build_module || 'a', caches: await caches.keys()}));
  const a = await builds();
  server.set_dir(b);
  // The page opened again while the new build waits: still build a, whole.
  await page.evaluate(() => window.zyntar94_page.service_worker.update());
  await wait(page, () => window.zyntar94_page.update_waiting === true);
  await page.reload();
  await ready(page);
  const again = await builds();
  await wait(page, () => window.zyntar94_page.update_waiting === true);
  await Promise.all([page.waitForEvent('load'), page.click('#update')]);
  await wait(page, () => window.zyntar94_build_app === 'b' && window.zyntar94_page && window.zyntar94_page.ready);
  const taken = await builds();
  const digest = (dir) => /site_digest = '([0-9a-f]+)'/.exec(readFileSync(join(dir, 'sw.js'), 'utf8'))[1];
  const [da, db] = [digest(server_dir_a), digest(b)];
  check(a.app === 'a' && a.module === 'a' && JSON.stringify(a.caches) === JSON.stringify([`zyntar94-${da}`]) &&
    again.app === 'a' && again.module === 'a' && taken.app === 'b' && taken.module === 'b' &&
    JSON.stringify(taken.caches) === JSON.stringify([`zyntar94-${db}`]) && da !== db,
  'an update never mixes builds: a whole until "Update now", then b whole and a\'s cache gone',
  JSON.stringify({a, again, taken, da, db}));
  await context.close();
  await server.close();
}

// PLAYER_TESTS=name,name runs only those cases (the functions' names).
const only = process.env.PLAYER_TESTS ? process.env.PLAYER_TESTS.split(',') : null;
const wanted = (test) => !only || only.includes(test.name);
let status = 0;
try {
  const server = await serve(site);
  for (const test of [picture_sizes, phone_full_screen, controls_and_shortcuts, words, quota_too_small, no_indexeddb,
    two_tabs].filter(wanted)) {
    try {
      await test(server);
    } catch (e) {
      console.log(`not ok: ${test.name}: ${e.message}`);
      failures.push(test.name);
    }
  }
  await server.close();
  if (wanted(update)) try {
    await update(site);
  } catch (e) {
    console.log(`not ok: update: ${e.message}`);
    failures.push('update');
  }
} finally {
  await browser.close().catch(() => {});
}
if (failures.length) {
  console.log(`FAIL: ${failures.join('; ')}`);
  status = 1;
}
process.exit(status);
