// The page in Debian's Chromium, headless, driven by playwright-core:
//   node page_test.mjs SITE_DIR STANDIN_DATA WORK_DIR
// SITE_DIR is build-web/site, served by the test's own server on 127.0.0.1;
// STANDIN_DATA the stand-in game's files; WORK_DIR a scratch folder for the
// browser's profile. Two browser sessions on one profile:
//  1. a file that is not the game refused in the program's own words; the
//     stand-in's files picked; a key press starts a game; the canvas shows the
//     machine's frame pixel for pixel; a scripted gamepad moves the ship and
//     fires; a touch on the fire control fires; Esc leaving full screen never
//     reaches the game; the AudioWorklet receives every sample of the frames;
//     a state saved (button and Alt+F5); a game played to the high-score
//     table and a name typed;
//  2. the browser closed and opened again on the same profile with the server
//     gone and the network off: the page comes from its service worker, the
//     game from IndexedDB at once, the high score is there, and the state
//     loads before the first frame and goes on as the saved run went on.
// Frames are run one by one by the page's own step() where the outcome must
// not depend on the machine's speed. Every browser is closed, also on failure.
import {chromium} from 'playwright-core';
import {mkdirSync, readdirSync, readFileSync, rmSync} from 'node:fs';
import {join} from 'node:path';
import {serve} from './serve.mjs';
import {write_foreign_exe} from './fixtures.mjs';

const [site, standin, work] = process.argv.slice(2);
if (!work) {
  console.error('usage: node page_test.mjs SITE_DIR STANDIN_DATA WORK_DIR');
  process.exit(2);
}
const profile = join(work, 'profile');
rmSync(work, {recursive: true, force: true});
mkdirSync(profile, {recursive: true});
const game_files = readdirSync(standin).map((f) => join(standin, f));

let failed = false;
const late_failures = []; // checks that failed without stopping the ones after them
const fail = (what) => {
  throw new Error(what);
};
const ok = (what) => console.log(`ok: ${what}`);
const check = (cond, what, detail = '') => (cond ? ok(what) : fail(`${what}${detail ? `: ${detail}` : ''}`));

// The libretro key codes the page hands to the machine.
const retrok_escape = 27, retrok_f5 = 286;

const browsers = [];
async function open_browser(init) {
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    hasTouch: true,
    viewport: {width: 1660, height: 1640},
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-timer-throttling'],
    // Room for a loaded machine: limits only end a hang.
    timeout: 300000,
  });
  browsers.push(context);
  context.setDefaultTimeout(180000);
  // A gamepad of the test's own: navigator.getGamepads shows it, the test
  // sets its buttons and axes.
  await context.addInitScript((frozen) => {
    const pad = {id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
      axes: [0, 0, 0, 0], buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}))};
    window.test_pad = pad;
    navigator.getGamepads = () => [pad, null, null, null];
    if (frozen) window.zyntar94_frozen = true;
  }, init.frozen === true);
  const page = context.pages()[0] || (await context.newPage());
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  return {context, page};
}

async function close_browser(context) {
  await context.close();
  browsers.splice(browsers.indexOf(context), 1);
}

async function wait(page, fn, arg, timeout = 180000) {
  try {
    return await page.waitForFunction(fn, arg, {timeout, polling: 50});
  } catch (e) {
    throw new Error(`waiting for ${fn.toString().replace(/\s+/g, ' ').slice(0, 160)}: ${e.message.split('\n')[0]}`);
  }
}

// What the machine's picture shows: the title's logo (cyan, top rows), the
// ship (green, rows 184-190; its mean x) and a shot (a white column 4 rows
// or more between the score line and the ship).
function look(page) {
  return page.evaluate(() => {
    const pg = window.zyntar94_page, zy = pg.zy;
    const p = zy._zy_picture();
    const px = zy.HEAPU8.slice(p, p + 256000);
    let cyan = 0, green = 0, gx = 0, shot = false, yellow = 0;
    for (let y = 0; y < 200; y++)
      for (let x = 0; x < 320; x++) {
        const i = (y * 320 + x) * 4, r = px[i], g = px[i + 1], b = px[i + 2];
        if (y < 60 && r < 80 && g > 150 && b > 200) cyan++;
        if (y >= 60 && y < 85 && r > 230 && g > 200 && b < 80) yellow++;
        if (y >= 184 && y < 191 && g > 180 && r < 100 && b < 130) {
          green++;
          gx += x;
        }
      }
    for (let x = 0; x < 320 && !shot; x++) {
      let run = 0;
      for (let y = 10; y < 184 && !shot; y++) {
        const i = (y * 320 + x) * 4;
        run = px[i] > 240 && px[i + 1] > 240 && px[i + 2] > 240 ? run + 1 : 0;
        shot = run >= 4;
      }
    }
    return {title: cyan > 200, ship: green ? gx / green : null, shot, name: yellow > 150 && !green,
      frames: pg.frames, ended: pg.ended};
  });
}

const step = (page, n) => page.evaluate((k) => window.zyntar94_page.step(k), n);
const set_pad = (page, pad) => page.evaluate((s) => {
  const p = window.test_pad;
  p.axes[0] = s.x || 0;
  p.buttons.forEach((b, i) => {
    b.pressed = (s.buttons || []).includes(i);
    b.value = b.pressed ? 1 : 0;
  });
  p.timestamp++;
}, pad);

// Steps frames until the picture shows what want() asks for; the picture.
async function step_until(page, want, what, most = 300) {
  let seen;
  for (let i = 0; i < most; i++) {
    seen = await look(page);
    if (want(seen)) return seen;
    await step(page, 1);
  }
  fail(`${what}: not within ${most} frames (${JSON.stringify(seen)})`);
}

// What the page keeps in IndexedDB: the bytes under key in store (null
// when none), or without a key the number of entries.
const stored = (page, store, key = null) => page.evaluate(async ([s, k]) => {
  const db = await new Promise((r) => {
    const q = indexedDB.open('zyntar94');
    q.onsuccess = () => r(q.result);
  });
  const os = db.transaction(s).objectStore(s);
  const v = await new Promise((r) => {
    const q = k === null ? os.count() : os.get(k);
    q.onsuccess = () => r(q.result);
  });
  db.close();
  return v === undefined ? null : typeof v === 'number' ? v : [...v];
}, [store, key]);

const message = (page) => page.evaluate(() => window.zyntar94_page.message);
const picture_digest = (page) => page.evaluate(() => {
  const zy = window.zyntar94_page.zy, p = zy._zy_picture();
  let h = 2166136261;
  for (const b of zy.HEAPU8.subarray(p, p + 256000)) h = Math.imul(h ^ b, 16777619);
  return h >>> 0;
});

async function first_session(server) {
  const {context, page} = await open_browser({});
  await page.goto(server.url);
  await wait(page, () => window.zyntar94_page && window.zyntar94_page.ready);

  // A file that is not the game: refused in the program's own words, kept nowhere.
  const foreign = join(work, 'ZYNTAR.EXE');
  write_foreign_exe(foreign);
  await page.setInputFiles('#pick-files', [foreign]);
  await wait(page, () => document.querySelector('#message').classList.contains('refused'));
  const refusal = await page.evaluate(() => ({
    shown: document.querySelector('#message').textContent,
    detail: document.querySelector('#detail').textContent,
    module: window.zyntar94_page.zy.UTF8ToString(window.zyntar94_page.zy._zy_message()),
    loaded: window.zyntar94_page.loaded,
  }));
  check(/^This is not Zyntar '94's ZYNTAR\.EXE/.test(refusal.shown) && refusal.detail.startsWith(refusal.module) &&
    /^zyntar94: /.test(refusal.module) && !refusal.loaded,
  `a foreign ZYNTAR.EXE is refused ("${refusal.shown}"), the program's words behind Details`, JSON.stringify(refusal));

  // The stand-in's files: the title comes.
  await page.setInputFiles('#pick-files', game_files);
  await wait(page, () => window.zyntar94_page.loaded && window.zyntar94_page.frames > 0);
  await wait(page, () => {
    const pg = window.zyntar94_page, zy = pg.zy, p = zy._zy_picture();
    let cyan = 0;
    for (let i = 0; i < 320 * 60; i++) {
      const r = zy.HEAPU8[p + 4 * i], g = zy.HEAPU8[p + 4 * i + 1], b = zy.HEAPU8[p + 4 * i + 2];
      if (r < 80 && g > 150 && b > 200) cyan++;
    }
    return cyan > 200;
  });
  ok('the stand-in\'s files picked: the title shows');

  // A key press starts a game (and the sound).
  await page.locator('#screen').focus();
  await page.keyboard.press('Space');
  await wait(page, () => window.zyntar94_page.sound && window.zyntar94_page.sound.received > 0);
  await page.evaluate(() => {
    window.zyntar94_page.frozen = true;
  });
  let seen = await step_until(page, (s) => !s.title && s.ship !== null, 'a game after Space');
  ok('Space starts a game');

  // The canvas shows the machine's frame pixel for pixel, each source pixel a
  // whole block of the screen (5 x 6 in a 1600 x 1200 area).
  await step(page, 1);
  const box = await page.evaluate(() => {
    const r = document.querySelector('#canvas').getBoundingClientRect();
    return {x: r.left, y: r.top, width: r.width, height: r.height};
  });
  const png = await page.screenshot({clip: box});
  const compared = await page.evaluate(async (b64) => {
    const blob = await (await fetch(`data:image/png;base64,${b64}`)).blob();
    const bmp = await createImageBitmap(blob);
    const c = new OffscreenCanvas(bmp.width, bmp.height);
    const g = c.getContext('2d');
    g.drawImage(bmp, 0, 0);
    const shot = g.getImageData(0, 0, bmp.width, bmp.height).data;
    const zy = window.zyntar94_page.zy, p = zy._zy_picture(), px = zy.HEAPU8.slice(p, p + 256000);
    const sx = bmp.width / 320, sy = bmp.height / 200;
    let bad = 0, first = null;
    for (let y = 0; y < bmp.height; y++)
      for (let x = 0; x < bmp.width; x++) {
        const s = (Math.floor(y / sy) * 320 + Math.floor(x / sx)) * 4, d = (y * bmp.width + x) * 4;
        if (shot[d] !== px[s] || shot[d + 1] !== px[s + 1] || shot[d + 2] !== px[s + 2]) {
          bad++;
          first = first || [x, y, [...shot.slice(d, d + 3)], [...px.slice(s, s + 3)]];
        }
      }
    return {w: bmp.width, h: bmp.height, bad, first};
  }, png.toString('base64'));
  compared.box = box;
  check(compared.w === 1600 && compared.h === 1200 && compared.bad === 0,
    `the canvas shows the machine's frame pixel for pixel (1600 x 1200 at ${box.x}, ${box.y}, blocks of 5 x 6)`,
    JSON.stringify(compared));


  // The gamepad: the stick right moves the ship right, the bottom button fires.
  const before = seen.ship;
  await set_pad(page, {x: 1});
  await step(page, 12);
  await set_pad(page, {});
  seen = await look(page);
  check(seen.ship !== null && seen.ship >= before + 16, `the gamepad's stick moves the ship (x ${before} to ${seen.ship})`);
  await step_until(page, (s) => !s.shot, 'no shot in the air');
  await set_pad(page, {buttons: [0]});
  await step_until(page, (s) => s.shot, 'a shot after the gamepad\'s fire button', 20);
  await set_pad(page, {});
  ok('the gamepad\'s bottom button fires');

  // A touch on the fire control fires.
  await step_until(page, (s) => !s.shot, 'no shot in the air');
  await page.locator('#touch-fire').tap();
  await step_until(page, (s) => s.shot, 'a shot after a tap on Fire', 20);
  ok('a tap on the fire control fires');

  // Esc leaving full screen does not reach the game.
  await page.click('#fullscreen');
  await wait(page, () => document.fullscreenElement !== null);
  await page.keyboard.press('Escape');
  await wait(page, () => document.fullscreenElement === null);
  await step(page, 140);
  seen = await look(page);
  const escapes = await page.evaluate((k) => window.zyntar94_page.keys_sent.filter(([c]) => c === k).length, retrok_escape);
  check(escapes === 0 && !seen.title && !seen.ended, 'Esc leaving full screen never reaches the game',
    `Esc sent ${escapes} times, ${JSON.stringify(seen)}`);

  // The AudioWorklet receives every sample of the frames, as the machine made them.
  await step(page, 30);
  const sound = await page.evaluate(async () => {
    const pg = window.zyntar94_page;
    const sent = pg.samples_sent;
    for (let i = 0; i < 200 && !(pg.sound && pg.sound.received === sent); i++) await new Promise((r) => setTimeout(r, 50));
    return {sent, sum: pg.samples_sum >>> 0, peak: pg.samples_peak, frames: pg.frames, worklet: pg.sound};
  });
  check(sound.sent > 0 && sound.worklet.received === sound.sent && sound.worklet.sum === sound.sum && sound.peak > 0,
    `the AudioWorklet received the frames' ${sound.sent} samples (sum ${sound.sum}, peak ${sound.peak})`,
    JSON.stringify(sound));

  // A hidden tab pauses the game and its sound; shown again, both go on. (A
  // headless browser never hides a tab: the page is told as a browser tells it.)
  const set_hidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', {configurable: true, get: () => h});
    Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => (h ? 'hidden' : 'visible')});
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await page.evaluate(() => {
    window.zyntar94_page.frozen = false;
  });
  await set_hidden(true);
  await wait(page, () => window.zyntar94_page.sound_state() === 'suspended');
  const hidden_at = await page.evaluate(() => window.zyntar94_page.frames);
  // 30 refreshes of the display, at each of which a shown page runs frames.
  await page.evaluate(() => new Promise((r) => {
    let n = 0;
    const f = () => (++n >= 30 ? r() : requestAnimationFrame(f));
    requestAnimationFrame(f);
  }));
  const hidden_after = await page.evaluate(() => window.zyntar94_page.frames);
  await set_hidden(false);
  await wait(page, (f) => window.zyntar94_page.frames > f + 10 && window.zyntar94_page.sound_state() === 'running', hidden_after);
  await page.evaluate(() => {
    window.zyntar94_page.frozen = true;
  });
  check(hidden_after === hidden_at, `a hidden tab pauses the game and its sound (frames ${hidden_at} to ${hidden_after})`);

  // States: the button saves slot 0; Alt+F5 saves slot 1 and F5 never reaches the game.
  await page.click('#state-save');
  await wait(page, () => window.zyntar94_page.message.startsWith('State saved in slot 0.'));
  await step(page, 1);
  const after_save = await picture_digest(page);
  await page.selectOption('#slot', '1');
  await page.locator('#screen').focus();
  await page.keyboard.down('Alt');
  await page.keyboard.press('F5');
  await page.keyboard.up('Alt');
  await wait(page, () => window.zyntar94_page.message.startsWith('State saved in slot 1.'));
  const f5 = await page.evaluate((k) => window.zyntar94_page.keys_sent.filter(([c]) => c === k).length, retrok_f5);
  check(f5 === 0, 'Alt+F5 saves a state and F5 does not reach the game');
  await page.selectOption('#slot', '0');

  // A whole game: fire held, the ship moving, until the lives are gone and
  // the game asks for a name; the name typed.
  await page.locator('#screen').focus();
  await page.keyboard.down('Space');
  for (let i = 0; !(seen = await look(page)).name; i++) {
    if (i === 150) fail(`no name asked for after a game of ${seen.frames} frames: ${JSON.stringify(seen)}`);
    await set_pad(page, {x: i % 4 < 2 ? 1 : -1});
    await step(page, 35);
  }
  await set_pad(page, {});
  await page.keyboard.up('Space');
  await step(page, 35);
  for (const k of ['a', 'c', 'e']) {
    await page.keyboard.press(k);
    await step(page, 20);
  }
  await page.keyboard.press('Enter');
  await step(page, 70);
  const hi = await stored(page, 'saves', 'zyntar.hi');
  const kept = hi && String.fromCharCode(...hi);
  check(kept !== null && kept.includes('ACE'), 'the high score is in IndexedDB once the game closed zyntar.hi',
    JSON.stringify(kept));

  // Exports: the high-score file and slot 0's state as downloads.
  const exported = {};
  for (const [button, name] of [['#hi-export', 'hi'], ['#state-export', 'state']]) {
    if (!(await page.locator(button).isVisible())) await page.click('#more summary');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
    exported[name] = join(work, download.suggestedFilename());
    await download.saveAs(exported[name]);
  }
  check(readFileSync(exported.hi).includes('ACE') && /zyntar94-slot0\.state$/.test(exported.state) &&
    readFileSync(exported.state).length > 1000, 'the high scores and a state export as downloads');

  // Settings: the joystick calibrated with the gamepad (left, right, at rest,
  // fire at each) and the speaker, written by setup's own code.
  await page.click('#settings-open');
  await page.check('input[name=sound][value="1"]');
  await page.click('#calibrate');
  for (const [x, n] of [[-1, 1], [1, 2], [0, 3]]) {
    await set_pad(page, {x, buttons: [0]});
    await wait(page, (k) => window.zyntar94_page.settings_points === k, n);
    await set_pad(page, {x});
    await wait(page, () => window.zyntar94_page.calibration_waits !== 'release');
  }
  await page.click('#settings-save');
  await wait(page, () => /^Settings saved/.test(window.zyntar94_page.message));
  let cfg = null;
  for (let i = 0; i < 200 && !cfg; i++) cfg = await stored(page, 'saves', 'zyntar.cfg');
  // Speaker, joystick on, no card; thresholds halfway between the readings
  // 0 (left), 255 (right) and 128 (rest): 64 and 192.
  check(JSON.stringify(cfg) === JSON.stringify([1, 1, 0, 0, 0, 0, 0, 0, 64, 0, 192, 0]),
    'the settings write zyntar.cfg with the gamepad\'s calibration', JSON.stringify(cfg));
  // The on-screen Esc asks first: cancelled, nothing reaches the game; sent
  // on the title, it ends the game as Esc does there.
  // The picture keeps the last game's title until the game started anew has
  // run a frame: the title wanted is one the new game drew.
  await step_until(page, (s) => s.title && s.frames > 0, 'the title after the settings');
  const esc_count = () => page.evaluate((k) => window.zyntar94_page.keys_sent.filter(([c]) => c === k).length, retrok_escape);
  await page.locator('#touch-esc').tap();
  await wait(page, () => document.querySelector('#esc-ask').open);
  await page.click('#esc-ask button[value=no]');
  await step(page, 30);
  check(await esc_count() === 0 && !(await look(page)).ended, 'the on-screen Esc cancelled sends nothing');
  await page.locator('#touch-esc').tap();
  await page.click('#esc-yes');
  // The game ends in its own time (a jingle may play first): frames until it
  // has, or 600 of them.
  for (let i = 0; i < 600 && !(await look(page)).ended; i++) await step(page, 1);
  const end = await page.evaluate(() => ({ended: window.zyntar94_page.ended, message: window.zyntar94_page.message,
    restart: !document.querySelector('#restart').hidden}));
  check(await esc_count() === 2 && end.ended && end.restart && end.message === 'The game has ended.',
    `the on-screen Esc confirmed ends the game ("${end.message}")`,
    JSON.stringify(end));
  await wait(page, () => navigator.serviceWorker.controller !== null || navigator.serviceWorker.ready);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await close_browser(context);
  return {after_save, exported};
}

async function second_session(server, first) {
  // No server, no network: only the service worker's copy of the site.
  await server.close();
  const {context, page} = await open_browser({frozen: true});
  await context.setOffline(true);
  await page.goto(server.url);
  await wait(page, () => window.zyntar94_page && window.zyntar94_page.ready);
  const back = await page.evaluate(() => ({loaded: window.zyntar94_page.loaded, frames: window.zyntar94_page.frames,
    hi: String.fromCharCode(...window.zyntar94_page.zy.FS.readFile('/save/zyntar.hi'))}));
  check(back.loaded && back.frames === 0, 'offline, with the server gone: the page and the kept game start at once',
    JSON.stringify(back));
  check(back.hi.includes('ACE'), 'the high score survives closing the browser');
  await page.click('#state-load');
  await wait(page, () => /^State loaded|does not belong/.test(window.zyntar94_page.message));
  const first_load = await message(page);
  if (first_load === 'State loaded from slot 0.') ok('the state loads before the first frame');
  else {
    // Noted, and the rest checked with the state loaded after a frame.
    late_failures.push(`the state loads before the first frame: ${first_load}`);
    await step(page, 1);
    await page.click('#state-load');
    await wait(page, () => window.zyntar94_page.message === 'State loaded from slot 0.');
  }
  await step(page, 1);
  check(await picture_digest(page) === first.after_save, 'the loaded state goes on as the saved run went on');

  // The exported state imported into slot 2: loaded, and kept there.
  await page.selectOption('#slot', '2');
  await page.setInputFiles('#state-import', first.exported.state);
  await wait(page, () => /^State .* loaded and kept in slot 2\.|does not belong/.test(window.zyntar94_page.message));
  await step(page, 1);
  check(await picture_digest(page) === first.after_save, 'an exported state imports and goes on the same way',
    await message(page));

  // "Forget the game": its files leave the browser; the high scores stay.
  await page.click('#forget');
  await wait(page, () => /^The game's files are gone/.test(window.zyntar94_page.message));
  const left = {game: await stored(page, 'game'), saves: await stored(page, 'saves'),
    ...(await page.evaluate(() => ({loaded: window.zyntar94_page.loaded,
      folder: window.zyntar94_page.zy.FS.readdir('/game').length - 2})))};
  check(left.game === 0 && left.folder === 0 && !left.loaded && left.saves > 0,
    'forgetting the game removes its files and keeps what it wrote', JSON.stringify(left));
  await close_browser(context);
}

try {
  const server = await serve(site);
  const first = await first_session(server);
  await second_session(server, first);
  if (late_failures.length) fail(late_failures.join('; '));
} catch (e) {
  failed = true;
  console.log(`FAIL: ${e.message}`);
} finally {
  for (const b of [...browsers]) await b.close().catch(() => {});
}
process.exit(failed ? 1 : 0);
