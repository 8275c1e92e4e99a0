// zyntar94 in a page: the player's own game files, picked from the disk and
// kept in this browser, run on the machine built for WebAssembly (zyntar94.js,
// see web/API.md), 70.086 frames a second, with the keyboard, a gamepad or the
// on-screen controls, sound through an AudioWorklet, and everything the game
// writes stored in IndexedDB as soon as the game closes the file.
import {store_all, store_clear, store_delete, store_get, store_persist, store_put, store_replace} from './store.js';
import {button_held, fire_button, first_pad, hot_keys, pad_retro, stick16, touch_keys} from './keys.js';

const $ = (id) => document.getElementById(id);
const canvas = $('canvas');
const ctx2d = canvas.getContext('2d', {alpha: false});
const picture = ctx2d.createImageData(320, 200);

const period_ms = 1000000 / 70086; // one frame of the machine: 1/70.086 s
const min_hold_frames = 3; // a key is held at least this long, so that a tap is seen
const save_slots = 4;

// What the page shows and counts; the tests and the bench read it.
const page = {
  zy: null,
  loaded: false, // a game is loaded
  ended: false,
  frames: 0, // frames run since the game was loaded
  samples_sent: 0, // samples posted to the sound worklet
  samples_sum: 0, // their 16-bit values, summed modulo 2^32
  samples_peak: 0, // the largest of them (its size)
  sound: null, // the worklet's last report
  keys_sent: [], // [libretro key code, down] handed to the machine, the last 256
  picked_at: 0, // performance.now() when files were last picked
  title_at: 0, // ... and when the first frame of that game was drawn
  // The clock can be stopped and frames run one by one (the tests and the
  // bench do): frozen from the start when the page is opened so.
  frozen: window.zyntar94_frozen === true,
  message: '',
  step(n = 1) {
    for (let i = 0; i < n && page.loaded && !page.ended; i++) run_one();
    if (page.loaded) draw();
  },
};
window.zyntar94_page = page;

// ---- messages ---------------------------------------------------------------

function say(text, refused = false) {
  page.message = text;
  const m = $('message');
  m.textContent = text;
  m.classList.toggle('refused', refused);
  fit_canvas();
}

function module_message() {
  return page.zy.UTF8ToString(page.zy._zy_message());
}

// ---- the machine's folders --------------------------------------------------

const base_name = (path) => path.slice(path.lastIndexOf('/') + 1);

// While the page itself fills a folder, the module's reports of files
// written and removed are the page's own doing: nothing to store.
let page_writes = false;

function clear_folder(dir) {
  const FS = page.zy.FS;
  for (const name of FS.readdir(dir)) if (name !== '.' && name !== '..') FS.unlink(`${dir}/${name}`);
}

function fill_folder(dir, entries) {
  page_writes = true;
  try {
    clear_folder(dir);
    for (const [name, bytes] of entries) page.zy.FS.writeFile(`${dir}/${name}`, bytes);
  } finally {
    page_writes = false;
  }
}

// What the game writes goes to IndexedDB the moment it is closed.
function file_closed(path) {
  if (page_writes || !path.startsWith('/save/')) return;
  const bytes = page.zy.FS.readFile(path);
  store_put('saves', base_name(path), bytes).catch((e) => say(`Could not keep ${base_name(path)}: ${e}`, true));
}

function file_removed(path) {
  if (!page_writes && path.startsWith('/save/')) store_delete('saves', base_name(path)).catch(() => {});
}

// ---- loading the game -------------------------------------------------------

// Loads the game from the files in /game/; false (and the program's own
// words shown) when the machine refuses it.
function load_game() {
  const zy = page.zy;
  flush_sound();
  page.loaded = zy.ccall('zy_load_game', 'number', ['string', 'number'], ['/game', 0]) === 1;
  page.ended = false;
  page.frames = 0;
  page.title_at = 0;
  release_all();
  if (!page.loaded) {
    say(module_message(), true);
    return false;
  }
  return true;
}

function show_game(on) {
  $('toolbar').hidden = !on;
  $('forget').hidden = !on;
  $('restart').hidden = true;
  $('start-hint').hidden = !on || audio.started;
  if (on) $('screen').focus();
}

// Files picked from the disk (a folder's or several): the game's files by
// their names (a folder's data/ folder counts as the folder itself).
async function files_picked(input) {
  const list = [...input.files];
  input.value = ''; // the same files can be picked again
  if (list.length === 0) return;
  page.picked_at = performance.now();
  await module_ready;
  const entries = [];
  for (const f of list) {
    const parts = (f.webkitRelativePath || f.name).split('/');
    if (parts.length > 3 || (parts.length === 3 && parts[1].toLowerCase() !== 'data')) continue;
    entries.push([f.name, new Uint8Array(await f.arrayBuffer())]);
  }
  fill_folder('/game', entries);
  await restore_saves();
  if (!load_game()) {
    clear_folder('/game');
    show_game(false);
    return;
  }
  say(`Playing ${entries.length} file${entries.length === 1 ? '' : 's'} from your disk. They stay in this browser.`);
  show_game(true);
  // Kept for the next visit once the game has been taken.
  await store_replace('game', entries);
  store_persist();
}

async function restore_saves() {
  fill_folder('/save', await store_all('saves'));
}

async function forget_game() {
  if (page.loaded) page.zy._zy_unload_game();
  page.loaded = false;
  clear_folder('/game');
  await store_clear('game');
  show_game(false);
  clear_picture();
  say('The game\'s files are gone from this browser. High scores and states are kept. Pick the files to play again.');
}

// ---- pictures -----------------------------------------------------------------

function draw() {
  const p = page.zy._zy_picture();
  picture.data.set(page.zy.HEAPU8.subarray(p, p + 256000));
  ctx2d.putImageData(picture, 0, 0);
}

function clear_picture() {
  ctx2d.fillStyle = '#000';
  ctx2d.fillRect(0, 0, 320, 200);
}

// The canvas takes the largest 4:3 area of the screen area: 320m x 240m
// device pixels for the largest whole m that fits (every column m pixels
// wide; rows 6m/5 pixels tall, whole when m is a multiple of 5, as at 1600 x
// 1200), or the whole 4:3 area when not even m = 1 fits.
function fit_canvas() {
  const area = $('screen');
  const dpr = window.devicePixelRatio || 1;
  const w = area.clientWidth * dpr;
  // Out of full screen: the window's height less what the rest of the page takes.
  const rest = document.documentElement.scrollHeight - area.offsetHeight;
  const h = (document.fullscreenElement ? area.clientHeight : Math.max(200, window.innerHeight - rest)) * dpr;
  const m = Math.floor(Math.min(w / 320, h / 240));
  let cw, ch;
  if (m >= 1) [cw, ch] = [320 * m, 240 * m];
  else [cw, ch] = w / h > 4 / 3 ? [h * 4 / 3, h] : [w, w * 3 / 4];
  canvas.style.width = `${cw / dpr}px`;
  canvas.style.height = `${ch / dpr}px`;
  // On whole device pixels, so that every block of the picture is whole.
  canvas.style.transform = '';
  const r = canvas.getBoundingClientRect();
  const dx = (r.left * dpr) % 1, dy = (r.top * dpr) % 1;
  if (dx || dy) canvas.style.transform = `translate(${-dx / dpr}px, ${-dy / dpr}px)`;
}

// ---- sound --------------------------------------------------------------------

const audio = {ctx: null, node: null, gain: null, started: false, muted: false, pending: null};
page.sound_state = () => (audio.ctx ? audio.ctx.state : 'none');

// Browsers let a page make sound only after the player did something: the
// first click, tap or key starts it.
function start_sound() {
  if (audio.started) return;
  audio.started = true;
  $('start-hint').hidden = true;
  try {
    audio.ctx = new AudioContext({sampleRate: 44100, latencyHint: 'interactive'});
  } catch (e) {
    say(`No sound: ${e.message}`);
    return;
  }
  audio.pending = audio.ctx.audioWorklet.addModule('audio-worklet.js').then(() => {
    audio.node = new AudioWorkletNode(audio.ctx, 'zyntar-sound', {outputChannelCount: [1]});
    audio.gain = audio.ctx.createGain();
    audio.gain.gain.value = audio.muted ? 0 : 1;
    audio.node.connect(audio.gain).connect(audio.ctx.destination);
    audio.node.port.onmessage = (e) => {
      page.sound = e.data;
      show_stats();
    };
  }).catch((e) => say(`No sound: ${e.message}`));
  audio.ctx.resume();
}

// The frame's samples (interleaved stereo, both the same) to the worklet.
function queue_sound() {
  const zy = page.zy;
  const n = zy._zy_audio_frames();
  if (!n || !audio.node || audio.ctx.state !== 'running') return;
  const at = zy._zy_audio() >> 1;
  const s16 = zy.HEAP16.subarray(at, at + 2 * n);
  const out = new Float32Array(n);
  let sum = page.samples_sum, peak = page.samples_peak;
  for (let i = 0; i < n; i++) {
    const v = s16[2 * i];
    out[i] = v / 32768;
    sum = (sum + v) | 0;
    if (v > peak || -v > peak) peak = Math.abs(v);
  }
  page.samples_sum = sum;
  page.samples_peak = peak;
  page.samples_sent += n;
  audio.node.port.postMessage(out); // copied: cheaper here than a transfer
}

function flush_sound() {
  if (audio.node) audio.node.port.postMessage('flush');
}

function toggle_mute() {
  audio.muted = !audio.muted;
  if (audio.gain) audio.gain.gain.value = audio.muted ? 0 : 1;
  $('mute').textContent = audio.muted ? 'Sound on' : 'Sound off';
  say(audio.muted ? 'Sound off' : 'Sound on');
}

function show_stats() {
  const s = page.sound;
  $('stats').textContent = s ? `Sound underruns: ${s.underruns}` : '';
}

setInterval(() => {
  if (audio.node) audio.node.port.postMessage('report');
}, 1000);

// ---- keys ---------------------------------------------------------------------

const held = new Map(); // libretro key code -> frame of its press
const releases = []; // releases waiting for their key's least hold
const held_back = new Set(); // KeyboardEvent.code of keys the page took for itself

function key_to_machine(key, down) {
  if (!page.loaded) return;
  if (down) {
    if (held.has(key)) return;
    held.set(key, page.frames);
  } else {
    if (!held.has(key)) return;
    if (page.frames - held.get(key) < min_hold_frames) {
      if (!releases.includes(key)) releases.push(key);
      return;
    }
    held.delete(key);
  }
  page.zy._zy_key(key, down ? 1 : 0);
  page.keys_sent.push([key, down ? 1 : 0]);
  if (page.keys_sent.length > 256) page.keys_sent.shift();
}

function due_releases() {
  for (let i = releases.length - 1; i >= 0; i--) {
    const key = releases[i];
    if (held.has(key) && page.frames - held.get(key) < min_hold_frames) continue;
    releases.splice(i, 1);
    key_to_machine(key, false);
  }
}

function release_all() {
  if (page.loaded) for (const key of [...held.keys()]) page.zy._zy_key(key, 0);
  held.clear();
  releases.length = 0;
}

// The game has the keys unless a dialog or a form field has them.
function game_has_focus() {
  if (!page.loaded || document.querySelector('dialog[open]')) return false;
  const a = document.activeElement;
  return !a || !['INPUT', 'SELECT', 'TEXTAREA'].includes(a.tagName);
}

function on_key(e, down) {
  if (down) start_sound();
  if (!game_has_focus()) return;
  const key = page.zy.keyOfCode[e.code];
  // Alt+F5, Alt+F9, Alt+Enter, Alt+M: the page's, with their releases.
  const hot = hot_keys.get(e.code);
  if (down && hot && e.altKey) {
    e.preventDefault();
    held_back.add(e.code);
    if (!e.repeat) page_action(hot);
    return;
  }
  if (held_back.has(e.code)) {
    e.preventDefault();
    if (!down) held_back.delete(e.code);
    return;
  }
  // Esc in full screen leaves full screen; the game never sees it.
  if (e.code === 'Escape' && (document.fullscreenElement || fullscreen_left_at > performance.now() - 500)) {
    if (down && document.fullscreenElement) document.exitFullscreen().catch(() => {});
    if (down) held_back.add(e.code);
    return;
  }
  if (key === undefined) return; // not the game's: the browser's
  e.preventDefault(); // F1, F5, Tab, Space, the arrows ... are the game's
  if (down && e.repeat) return;
  key_to_machine(key, down);
}

let fullscreen_left_at = -1e9;
document.addEventListener('fullscreenchange', () => {
  if (!document.fullscreenElement) fullscreen_left_at = performance.now();
  fit_canvas();
});

window.addEventListener('keydown', (e) => on_key(e, true));
window.addEventListener('keyup', (e) => on_key(e, false));
window.addEventListener('blur', release_all);
window.addEventListener('pointerdown', start_sound);

function page_action(what) {
  if (what === 'save') save_state();
  else if (what === 'load') load_state();
  else if (what === 'fullscreen') toggle_fullscreen();
  else if (what === 'mute') toggle_mute();
}

function toggle_fullscreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else $('screen').requestFullscreen().catch((e) => say(`No full screen: ${e.message}`));
}

// ---- touch controls -----------------------------------------------------------

function press_touch(button, down) {
  const key = page.zy.keyOfCode[touch_keys[button.dataset.touch]];
  button.classList.toggle('held', down);
  key_to_machine(key, down);
}

function setup_touch() {
  const touch = 'ontouchstart' in window || navigator.maxTouchPoints > 0;
  $('touch').hidden = !touch;
  for (const b of document.querySelectorAll('#touch [data-touch]')) {
    b.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      b.setPointerCapture(e.pointerId);
      start_sound();
      press_touch(b, true);
    });
    for (const end of ['pointerup', 'pointercancel', 'lostpointercapture'])
      b.addEventListener(end, () => b.classList.contains('held') && press_touch(b, false));
    b.addEventListener('contextmenu', (e) => e.preventDefault());
  }
  // Esc ends the game on its title: the on-screen Esc asks first.
  $('touch-esc').addEventListener('click', () => $('esc-ask').showModal());
  $('esc-ask').addEventListener('close', () => {
    if ($('esc-ask').returnValue !== 'yes') return;
    const esc = page.zy.keyOfCode.Escape;
    key_to_machine(esc, true);
    key_to_machine(esc, false);
  });
}

// ---- the gamepad --------------------------------------------------------------

let pad_last = '';
function poll_pad() {
  const pad = first_pad();
  const [bits, lx, ly] = pad ? pad_retro(pad) : [0, 0, 0];
  const now = `${bits},${lx},${ly}`;
  if (now === pad_last) return;
  pad_last = now;
  page.zy._zy_pad(bits, lx, ly);
  if (bits) start_sound_soon();
}

// A gamepad button counts as the player's gesture where the browser allows.
function start_sound_soon() {
  if (!audio.started && navigator.userActivation && navigator.userActivation.isActive) start_sound();
}

// ---- states -------------------------------------------------------------------

const slot = () => Number($('slot').value);

function take_state() {
  const zy = page.zy;
  const n = zy._zy_state_save();
  if (!n) return null;
  const p = zy._zy_state_data();
  return zy.HEAPU8.slice(p, p + n);
}

function put_state(bytes) {
  const zy = page.zy;
  const p = zy._zy_buffer(bytes.length);
  zy.HEAPU8.set(bytes, p);
  if (!zy._zy_state_load(p, bytes.length)) {
    say(module_message(), true);
    return false;
  }
  release_all();
  flush_sound();
  page.ended = false;
  $('restart').hidden = true;
  return true;
}

async function save_state() {
  if (!page.loaded) return;
  const bytes = take_state();
  if (!bytes) return say('No state to save: the game has ended.', true);
  await store_put('states', `slot${slot()}`, bytes);
  say(`State saved in slot ${slot()}.`);
}

async function load_state() {
  if (!page.loaded) return;
  const bytes = await store_get('states', `slot${slot()}`);
  if (!bytes) return say(`Slot ${slot()} holds no state.`, true);
  if (put_state(bytes)) say(`State loaded from slot ${slot()}.`);
}

function download(bytes, name) {
  const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

async function export_state() {
  const bytes = await store_get('states', `slot${slot()}`);
  if (!bytes) return say(`Slot ${slot()} holds no state.`, true);
  download(bytes, `zyntar94-slot${slot()}.state`);
}

async function import_state(file) {
  if (!page.loaded) return say('Pick the game first: a state belongs to it.', true);
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (!put_state(bytes)) return;
  await store_put('states', `slot${slot()}`, bytes);
  say(`State ${file.name} loaded and kept in slot ${slot()}.`);
}

// The high-score file: the game's own, where it reads it from.
function find_file(name) {
  const FS = page.zy.FS;
  for (const dir of ['/save', '/game'])
    for (const f of FS.readdir(dir)) if (f.toLowerCase() === name) return `${dir}/${f}`;
  return null;
}

function export_scores() {
  const path = find_file('zyntar.hi');
  if (!path) return say('There is no high-score file yet.', true);
  download(page.zy.FS.readFile(path), 'zyntar.hi');
}

async function import_scores(file) {
  if (!page.loaded) return say('Pick the game first.', true);
  const bytes = new Uint8Array(await file.arrayBuffer());
  const old = find_file('zyntar.hi');
  if (old && old.startsWith('/save/') && old !== '/save/zyntar.hi') page.zy.FS.unlink(old);
  page.zy.FS.writeFile('/save/zyntar.hi', bytes); // stored as the game's own writes are
  restart_game();
  say('High scores imported: the game starts anew to read them.');
}

function restart_game() {
  flush_sound();
  release_all();
  page.zy._zy_reset();
  page.ended = false;
  page.frames = 0;
  $('restart').hidden = true;
}

// ---- settings: zyntar.cfg through setup's own writer ---------------------------

const calibration = {points: [], running: false};

function read_config() {
  const path = find_file('zyntar.cfg');
  const b = path ? page.zy.FS.readFile(path) : new Uint8Array(12);
  return {sound: b.length >= 12 ? b[0] : 2, joystick: b.length >= 12 ? b[1] : 0,
    irq: b[2] | (b[3] << 8), port: b[4] | (b[5] << 8)};
}

function open_settings() {
  const cfg = read_config();
  const form = $('settings-form');
  form.sound.value = String(Math.min(cfg.sound, 2));
  form.joystick.value = String(cfg.joystick ? 1 : 0);
  if ([3, 5, 7, 10].includes(cfg.irq)) form.irq.value = String(cfg.irq);
  if ([0x220, 0x240, 0x330].includes(cfg.port)) form.port.value = String(cfg.port);
  calibration.points = [];
  $('calibrate-step').textContent = cfg.joystick ? 'Calibrate again to change the joystick\'s thresholds.' : '';
  release_all();
  $('settings').showModal();
}

// Setup's calibration with the gamepad: the stick held left, right and at
// rest, fire pressed at each and let go before the next.
async function calibrate() {
  if (calibration.running) return;
  calibration.running = true;
  calibration.points = [];
  page.settings_points = 0;
  const steps = ['Hold the stick all the way left and press fire (the bottom button).',
    'Hold it all the way right and press fire.', 'Let it rest in the middle and press fire.'];
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  for (const step of steps) {
    $('calibrate-step').textContent = step;
    let pad;
    page.calibration_waits = 'press';
    while (!(pad = first_pad()) || !button_held(pad, fire_button)) await frame();
    calibration.points.push(stick16(pad.axes[0]));
    page.settings_points = calibration.points.length;
    page.calibration_waits = 'release';
    while ((pad = first_pad()) && button_held(pad, fire_button)) await frame();
  }
  $('calibrate-step').textContent = 'Calibrated.';
  page.calibration_waits = '';
  $('settings-form').joystick.value = '1';
  calibration.running = false;
}

function save_settings() {
  const form = $('settings-form');
  const sound = Number(form.sound.value);
  const joystick = Number(form.joystick.value);
  // As in setup, choosing the joystick means calibrating it.
  if (joystick && calibration.points.length !== 3)
    return say('Calibrate the joystick first (Settings, Calibrate with the gamepad).', true);
  const digital = sound === 2;
  const [left, right, centre] = joystick ? calibration.points : [0, 0, 0];
  const ok = page.zy._zy_config_write(sound, digital ? Number(form.irq.value) : 0, digital ? Number(form.port.value) : 0,
    digital ? 1 : 0, joystick, left, right, centre);
  if (!ok) return say(module_message(), true);
  restart_game();
  say('Settings saved in zyntar.cfg; the game starts anew.');
}

// ---- the frame loop -------------------------------------------------------------

const clock = {last: 0, acc: 0};

function run_one() {
  due_releases();
  poll_pad();
  const zy = page.zy;
  const goes_on = zy._zy_run_frame() === 1;
  page.frames++;
  queue_sound();
  if (!goes_on) {
    page.ended = true;
    release_all();
    say(module_message() || 'The game has ended.');
    $('restart').hidden = false;
  }
}

// 70.086 frames a second by the display's refresh, with a time accumulator:
// 60, 120 or 144 Hz all show the game at its own speed. After a long stall
// (a hidden tab, a quarter of a second or more) the game goes on from where
// it was instead of catching up.
function tick(now) {
  requestAnimationFrame(tick);
  let dt = now - clock.last;
  clock.last = now;
  if (!page.loaded || page.ended || page.frozen || document.hidden) return;
  if (dt > 250 || dt < 0) dt = period_ms;
  clock.acc += dt;
  let n = 0;
  while (clock.acc >= period_ms && n < 8 && !page.ended) {
    run_one();
    clock.acc -= period_ms;
    n++;
  }
  // A slow moment is caught up over the next few displays, not forgotten
  // (the sound would run short), within bounds.
  if (clock.acc > 8 * period_ms) clock.acc = 8 * period_ms;
  if (n) {
    draw();
    if (!page.title_at) page.title_at = performance.now();
  }
}

// A hidden tab pauses the game and its sound.
document.addEventListener('visibilitychange', () => {
  if (!audio.ctx) return;
  if (document.hidden) audio.ctx.suspend();
  else {
    flush_sound();
    audio.ctx.resume();
  }
  clock.acc = 0;
});

// ---- start ---------------------------------------------------------------------

function wire() {
  const folder = $('pick-folder');
  if ('webkitdirectory' in folder && !/Android|iPhone|iPad/.test(navigator.userAgent)) $('pick-folder-label').hidden = false;
  folder.addEventListener('change', () => files_picked(folder));
  $('pick-files').addEventListener('change', () => files_picked($('pick-files')));
  $('forget').addEventListener('click', forget_game);
  $('restart').addEventListener('click', restart_game);
  $('fullscreen').addEventListener('click', toggle_fullscreen);
  $('state-save').addEventListener('click', save_state);
  $('state-load').addEventListener('click', load_state);
  $('state-export').addEventListener('click', export_state);
  const one_file = (take) => (e) => {
    const f = e.target.files[0];
    e.target.value = '';
    if (f) take(f);
  };
  $('state-import').addEventListener('change', one_file(import_state));
  $('hi-export').addEventListener('click', export_scores);
  $('hi-import').addEventListener('change', one_file(import_scores));
  $('settings-open').addEventListener('click', open_settings);
  $('calibrate').addEventListener('click', calibrate);
  $('settings').addEventListener('close', () => $('settings').returnValue === 'save' && save_settings());
  $('mute').addEventListener('click', toggle_mute);
  // Buttons give the keys back to the game once clicked.
  for (const b of document.querySelectorAll('#toolbar button, #game-controls button'))
    b.addEventListener('click', () => $('screen').focus());
  $('screen').addEventListener('pointerdown', () => $('screen').focus());
  // The canvas is sized and placed again whenever the page's layout moves.
  const moves = new ResizeObserver(fit_canvas);
  for (const part of [document.body, ...document.body.children]) moves.observe(part);
  setup_touch();
  fit_canvas();
  clear_picture();
}

// Files may be picked before the machine has arrived: they wait for it.
let module_arrived;
const module_ready = new Promise((resolve) => {
  module_arrived = resolve;
});

async function start() {
  wire();
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
  page.zy = await createZyntar94({onFileClosed: file_closed, onFileRemoved: file_removed});
  module_arrived();
  // The game kept from the last visit starts at once.
  const kept = await store_all('game');
  if (kept.length) {
    page.picked_at = performance.now();
    fill_folder('/game', kept);
    await restore_saves();
    if (load_game()) {
      say('Your game, kept in this browser from the last visit.');
      show_game(true);
    } else show_game(false);
  }
  requestAnimationFrame(tick);
  page.ready = true;
}

start().catch((e) => say(`The page could not start: ${e.message}`, true));
