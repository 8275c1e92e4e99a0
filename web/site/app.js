// zyntar94 in a page: the player's own game files, picked from the disk and
// kept in this browser, run on the machine built for WebAssembly (zyntar94.js,
// see web/API.md), 70.086 frames a second, with the keyboard, a gamepad or the
// on-screen controls, sound through an AudioWorklet, and everything the game
// writes stored in IndexedDB as soon as the game closes the file.
import {store_all, store_clear, store_delete, store_get, store_persist, store_put, store_replace, store_take_writer}
  from './store.js';
import {button_held, fire_button, first_pad, game_keys_with_modifiers, hot_keys, pad_retro, stick16, touch_keys}
  from './keys.js';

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

// The line above the game, in the player's words; the program's own words
// (a developer's detail) behind "Details".
function say(text, refused = false, detail = '') {
  page.message = text;
  page.detail = detail;
  const m = $('message');
  m.textContent = text;
  m.title = text;
  m.classList.toggle('refused', refused);
  $('detail').textContent = detail;
  $('detail').hidden = true;
  $('detail-open').hidden = !detail;
  $('detail-open').setAttribute('aria-expanded', 'false');
}

function toggle_detail() {
  const d = $('detail');
  d.hidden = !d.hidden;
  $('detail-open').setAttribute('aria-expanded', String(!d.hidden));
}

// What failed, as a player can act on it.
function storage_reason(e) {
  const name = e && e.name;
  if (name === 'QuotaExceededError') return 'the room this browser gives the page is full';
  if (name === 'InvalidStateError' || name === 'UnknownError') return 'this browser refused to store it';
  return 'this browser could not store it';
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
  const name = base_name(path);
  const what = name.toLowerCase() === 'zyntar.hi' ? 'The high scores' : name.toLowerCase() === 'zyntar.cfg' ? 'The settings' : name;
  keep('saves', name, page.zy.FS.readFile(path), {
    failed: (why) => say(`${what} could not be kept in this browser (${why}): they last until this page closes.` +
      ' Export the high scores to keep a copy.', true),
  });
}

function file_removed(path) {
  if (!page_writes && path.startsWith('/save/') && storage.writer && storage.db) store_delete('saves', base_name(path)).catch(() => {});
}

// ---- what the browser keeps ---------------------------------------------------

// db: IndexedDB answers at all; writer: this tab holds the page's files (a
// second tab of the page plays but writes nothing, so that a table it read
// earlier never overwrites a newer one); told: what the player was told once.
const storage = {db: true, writer: true, told: new Set(), persist_asked: false};
page.storage = storage;

function tell_once(what, text) {
  if (storage.told.has(what)) return;
  storage.told.add(what);
  say(text, true);
}

const no_storage_words = 'This browser keeps nothing for this page (no storage here, as in some private windows): the game' +
  ' plays from the files you pick, but high scores and states last only until the page closes.';
const reader_words = 'The game is open in another tab of this browser: this tab plays, but keeps nothing it writes' +
  ' (high scores, states, settings) so as not to overwrite that tab\'s. Play there, or close it and reload this page.';

// Every write of the page: resolves true once stored; false when this tab
// may not or cannot store (the player told: once when nothing can be stored
// here at all, each time a write fails, through how.failed(reason)).
async function keep(store, key, value, how = {}) {
  if (!storage.writer) {
    tell_once('reader', reader_words);
    return false;
  }
  if (!storage.db) {
    tell_once('no-db', no_storage_words);
    return false;
  }
  try {
    if (key === null) await store_replace(store, value);
    else await store_put(store, key, value);
  } catch (e) {
    page.storage_failures = (page.storage_failures || 0) + 1;
    if (how.failed) how.failed(storage_reason(e));
    return false;
  }
  if (store === 'saves' || store === 'states') ask_persist();
  return true;
}

// Once something worth keeping is kept (a high score, a state), the browser
// is asked to keep the page's storage for good; when it will not, the player
// is told what that means and what to do.
async function ask_persist() {
  if (storage.persist_asked) return;
  storage.persist_asked = true;
  page.persisted = await store_persist();
  if (page.persisted) return;
  const installed = window.matchMedia('(display-mode: standalone), (display-mode: fullscreen)').matches;
  say(`${page.message} This browser may clear what it keeps for this page (when space runs short, or after some weeks` +
    ` without a visit): export the high scores and states to keep a copy${installed ? '' :
      ', or install the page (Add to Home screen), where the browser keeps them'}.`, false, page.detail);
}

// ---- loading the game -------------------------------------------------------

// Loads the game from the files in /game/; false when the machine refuses
// it (its words in zy_message()).
function load_game() {
  const zy = page.zy;
  flush_sound();
  page.loaded = zy.ccall('zy_load_game', 'number', ['string', 'number'], ['/game', 0]) === 1;
  page.ended = false;
  page.frames = 0;
  page.title_at = 0;
  release_all();
  return page.loaded;
}

// The game's controls show only while there is a game.
function show_game(on) {
  $('toolbar').hidden = !on;
  $('forget').hidden = !on;
  $('touch-pad').hidden = $('touch-keys').hidden = !(on && touch_screen);
  place_screen();
  $('restart').hidden = true;
  $('start-hint').hidden = !on || audio.started;
  if (on) $('screen').focus();
}

const is_exe = ([name]) => name.toLowerCase() === 'zyntar.exe';
const plural = (n, what) => `${n} ${what}${n === 1 ? '' : 's'}`;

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
  const names = `Files picked: ${list.map((f) => f.webkitRelativePath || f.name).join(', ')}`;
  const as_was = page.loaded ? ' Your game goes on as it was.' : '';
  if (!entries.some(is_exe)) {
    say(`ZYNTAR.EXE is not among the files you picked: pick it together with the game's other files.${as_was}`, true, names);
    return;
  }
  // What runs now, to go back to should the machine refuse the pick.
  const before = page.loaded ? {entries: page.game_entries, state: take_state()} : null;
  fill_folder('/game', entries);
  if (!load_game()) {
    const detail = `${module_message()}\n${names}`;
    if (before) {
      fill_folder('/game', before.entries);
      if (load_game() && before.state) put_state(before.state);
    } else clear_folder('/game');
    say(`This is not Zyntar '94's ZYNTAR.EXE: the file you picked is another program.${as_was}`, true, detail);
    show_game(page.loaded);
    return;
  }
  page.game_entries = entries;
  const playing = `Playing ${plural(entries.length, 'file')} from your disk`;
  say(`${playing}.`);
  show_game(true);
  // Kept for the next visit once the game has been taken; said only once it is.
  const kept = await keep('game', null, entries, {
    failed: (why) => say(`${playing}, but this browser could not keep them (${why}): pick them again next time.` +
      ' High scores and states are kept as before.', true),
  });
  if (kept) say(`${playing}. They are kept in this browser for the next visit; nothing is uploaded.`);
}

// The per-user folder as stored (nothing when nothing can be read).
async function restore_saves() {
  let saves = [];
  try {
    saves = await store_all('saves');
  } catch (e) {
    storage.db = false;
  }
  fill_folder('/save', saves);
}

async function forget_game() {
  if (page.loaded) page.zy._zy_unload_game();
  page.loaded = false;
  page.game_entries = [];
  clear_folder('/game');
  show_game(false);
  clear_picture();
  if (!storage.db || !storage.writer) {
    say('The game is closed. Pick the files to play again.');
    return;
  }
  try {
    await store_clear('game');
  } catch (e) {
    say(`The game is closed, but its files could not be removed from this browser (${storage_reason(e)}):` +
      ' they come back at the next visit.', true, String(e));
    return;
  }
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

// The largest 4:3 area within w x h device pixels: 320m x 240m for the
// largest whole m that fits (every column m pixels wide; rows 6m/5 pixels
// tall, whole when m is a multiple of 5, as at 1600 x 1200), or the whole 4:3
// area when not even m = 1 fits.
function fit_size(w, h) {
  w = Math.max(0, w);
  h = Math.max(0, h);
  const m = Math.floor(Math.min(w / 320, h / 240));
  if (m >= 1) return [320 * m, 240 * m];
  return w / h > 4 / 3 ? [h * 4 / 3, h] : [w, w * 3 / 4];
}

// The game's area (#screen) takes the room the page's layout leaves it, and
// takes none itself: the canvas and the touch controls are placed in it
// here. With touch controls, the picture goes above them (the pad under the
// left thumb, Fire and the keys under the right) or between them, whichever
// gives the larger picture; every edge on whole device pixels.
function place_screen() {
  const area = $('screen'), pad = $('touch-pad'), keys = $('touch-keys');
  const dpr = window.devicePixelRatio || 1;
  const w = area.clientWidth, h = area.clientHeight, gap = 8;
  const touch = !pad.hidden;
  const [pw, ph, kw, kh] = touch ? [pad.offsetWidth, pad.offsetHeight, keys.offsetWidth, keys.offsetHeight] : [0, 0, 0, 0];
  const ways = touch ? [
    {name: 'below', x: 0, w, h: h - Math.max(ph, kh) - 2 * gap},
    {name: 'sides', x: pw + 2 * gap, w: w - pw - kw - 4 * gap, h},
  ] : [{name: 'alone', x: 0, w, h}];
  let best = null;
  for (const way of ways) {
    way.size = fit_size(way.w * dpr, way.h * dpr);
    if (!best || way.size[0] > best.size[0]) best = way;
  }
  const [cw, ch] = best.size;
  const r = area.getBoundingClientRect();
  // From the area's corner, a length in CSS pixels that ends on a device pixel.
  const snap = (v, origin) => Math.round((origin + v) * dpr) / dpr - origin;
  const x = snap(best.x + (best.w - cw / dpr) / 2, r.left), y = snap(Math.max(0, (best.h - ch / dpr) / 2), r.top);
  Object.assign(canvas.style, {width: `${cw / dpr}px`, height: `${ch / dpr}px`, left: `${x}px`, top: `${y}px`});
  canvas.classList.add('placed');
  if (touch) {
    const bottom = (eh) => `${h - eh - gap}px`;
    Object.assign(pad.style, {left: `${gap}px`, top: bottom(ph)});
    Object.assign(keys.style, {left: `${w - kw - gap}px`, top: bottom(kh)});
  }
  page.layout = {way: best.name, area: [w, h], picture: [cw, ch], dpr};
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
  audio.pending = worklet_fetched.then(() => audio.ctx.audioWorklet.addModule(worklet_url)).then(() => {
    audio.node = new AudioWorkletNode(audio.ctx, 'zyntar-sound', {outputChannelCount: [1]});
    audio.gain = audio.ctx.createGain();
    audio.gain.gain.value = audio.muted ? 0 : 1;
    audio.node.connect(audio.gain).connect(audio.ctx.destination);
    audio.node.port.onmessage = (e) => {
      report_sound(e.data);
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

// The worklet's figures are a developer's: in page.sound, and in the
// console when the sound ran dry.
function report_sound(s) {
  if (page.sound && s.underruns > page.sound.underruns)
    console.info(`zyntar94: sound underruns ${s.underruns} (ring ${s.fill} samples, starting at ${s.start_fill})`);
  page.sound = s;
}

// The worklet's code, fetched with the page (not later, at the first key,
// when an updated site could answer with another build's).
let worklet_url = 'audio-worklet.js';
const worklet_fetched = fetch(worklet_url).then((r) => (r.ok ? r.blob() : null)).then((b) => {
  if (b) worklet_url = URL.createObjectURL(new Blob([b], {type: 'text/javascript'}));
}).catch(() => {});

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
  // With Ctrl, Alt or Meta held, the browser's shortcuts (reload, the
  // address bar, find, zoom ...) are the browser's; the game only keeps its
  // moves and fire (Ctrl itself fires).
  if ((e.ctrlKey || e.altKey || e.metaKey) && !game_keys_with_modifiers.has(e.code)) {
    if (!down && key !== undefined) key_to_machine(key, false);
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
  place_screen();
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

const touch_screen = 'ontouchstart' in window || navigator.maxTouchPoints > 0;

function setup_touch() {
  for (const b of document.querySelectorAll('.touch [data-touch]')) {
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
    say('This state does not belong to this game: the game goes on as it was.', true, module_message());
    return false;
  }
  release_all();
  flush_sound();
  page.ended = false;
  $('restart').hidden = true;
  return true;
}

// The states of this visit, by slot: what a slot holds when the browser
// could not keep it.
const states_here = new Map();

// Keeps a state in slot n: this visit's, and the browser's when it can.
async function keep_state(n, bytes, done) {
  states_here.set(n, bytes);
  const kept = await keep('states', `slot${n}`, bytes, {
    failed: (why) => say(`${done}, but only until this page closes: this browser could not keep it (${why}).` +
      ' Export state keeps a copy on your disk.', true),
  });
  if (kept || storage.told.has('no-db') || storage.told.has('reader')) say(`${done}.`);
}

async function stored_state(n) {
  if (states_here.has(n)) return states_here.get(n);
  if (!storage.db) return null;
  try {
    return await store_get('states', `slot${n}`);
  } catch (e) {
    return null;
  }
}

async function save_state() {
  if (!page.loaded) return;
  const bytes = take_state();
  if (!bytes) return say('No state to save: the game has ended.', true, module_message());
  const n = slot();
  await keep_state(n, bytes, `State saved in slot ${n}`);
}

async function load_state() {
  if (!page.loaded) return;
  const n = slot();
  const bytes = await stored_state(n);
  if (!bytes) return say(`Slot ${n} holds no state.`, true);
  if (put_state(bytes)) say(`State loaded from slot ${n}.`);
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
  const bytes = await stored_state(slot());
  if (!bytes) return say(`Slot ${slot()} holds no state.`, true);
  download(bytes, `zyntar94-slot${slot()}.state`);
}

async function import_state(file) {
  if (!page.loaded) return say('Pick the game first: a state belongs to it.', true);
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (!put_state(bytes)) return;
  const n = slot();
  await keep_state(n, bytes, `State ${file.name} loaded and kept in slot ${n}`);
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
  if (!page.loaded) return;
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
  if (!ok) return say('The settings could not be written.', true, module_message());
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
    say('The game has ended.', false, module_message());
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

// ---- updates of the site ---------------------------------------------------------

// The service worker (sw.js) keeps one build of the site whole. A newer
// build waits until the player takes it: the page reloads with it at once,
// so that no page ever runs files of two builds.
async function watch_updates() {
  if (!('serviceWorker' in navigator)) return;
  let reg;
  try {
    reg = await navigator.serviceWorker.register('sw.js');
  } catch (e) {
    console.info(`zyntar94: no service worker: ${e.message}`);
    return;
  }
  page.service_worker = reg;
  const offer = () => {
    if (!reg.waiting || !navigator.serviceWorker.controller) return;
    page.update_waiting = true;
    $('update').hidden = false;
    say('A new version of this page is ready: it starts the next time the page opens, or now with "Update now"' +
      ' (a running game starts anew; high scores and states stay).');
  };
  reg.addEventListener('updatefound', () => {
    const next = reg.installing;
    if (next) next.addEventListener('statechange', () => next.state === 'installed' && offer());
  });
  offer();
  let reloading = false;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (!page.update_taken || reloading) return;
    reloading = true;
    location.reload();
  });
}

function take_update() {
  const reg = page.service_worker;
  if (!reg || !reg.waiting) return;
  page.update_taken = true;
  reg.waiting.postMessage('take-over');
}

// ---- start ---------------------------------------------------------------------

// A handler's failure is told, never lost in the console.
const guarded = (handler) => async (...args) => {
  try {
    await handler(...args);
  } catch (e) {
    say('Something went wrong: the game goes on as it was.', true, String(e && e.stack || e));
  }
};

function wire() {
  const folder = $('pick-folder');
  if ('webkitdirectory' in folder && !/Android|iPhone|iPad/.test(navigator.userAgent)) $('pick-folder-label').hidden = false;
  const on = (id, type, handler) => $(id).addEventListener(type, guarded(handler));
  on('pick-folder', 'change', () => files_picked(folder));
  on('pick-files', 'change', () => files_picked($('pick-files')));
  on('forget', 'click', forget_game);
  on('restart', 'click', restart_game);
  on('update', 'click', take_update);
  on('detail-open', 'click', toggle_detail);
  on('fullscreen', 'click', toggle_fullscreen);
  on('state-save', 'click', save_state);
  on('state-load', 'click', load_state);
  on('state-export', 'click', export_state);
  const one_file = (take) => (e) => {
    const f = e.target.files[0];
    e.target.value = '';
    return f ? take(f) : null;
  };
  on('state-import', 'change', one_file(import_state));
  on('hi-export', 'click', export_scores);
  on('hi-import', 'change', one_file(import_scores));
  on('settings-open', 'click', open_settings);
  on('calibrate', 'click', calibrate);
  on('settings', 'close', () => $('settings').returnValue === 'save' && save_settings());
  on('mute', 'click', toggle_mute);
  // Buttons give the keys back to the game once clicked.
  for (const b of document.querySelectorAll('#toolbar button, #game-controls button, #message-actions button'))
    b.addEventListener('click', () => $('screen').focus());
  $('screen').addEventListener('pointerdown', () => $('screen').focus());
  // The canvas and the controls are placed again whenever the game's area
  // changes its size.
  const moves = new ResizeObserver(place_screen);
  for (const part of [$('screen'), $('touch-pad'), $('touch-keys')]) moves.observe(part);
  setup_touch();
  place_screen();
  clear_picture();
}

// Files may be picked before the machine has arrived: they wait for it.
let module_arrived;
const module_ready = new Promise((resolve) => {
  module_arrived = resolve;
});

async function start() {
  wire();
  watch_updates();
  page.zy = await createZyntar94({onFileClosed: file_closed, onFileRemoved: file_removed});
  // One tab writes the page's files; another one plays without writing.
  storage.writer = await store_take_writer(() => {
    if (page.loaded) say('The other tab with the game has closed: reload this page to keep its high scores and states.');
  });
  if (!storage.writer) tell_once('reader', reader_words);
  // The game kept from the last visit starts at once.
  let kept = [];
  try {
    kept = await store_all('game');
  } catch (e) {
    storage.db = false;
    tell_once('no-db', no_storage_words);
  }
  await restore_saves();
  module_arrived();
  if (kept.length) {
    page.picked_at = performance.now();
    fill_folder('/game', kept);
    if (load_game()) {
      page.game_entries = kept;
      if (storage.writer) say('Your game, kept in this browser from the last visit.');
      show_game(true);
    } else {
      clear_folder('/game');
      say('The game kept in this browser does not start: pick its files again.', true, module_message());
      show_game(false);
    }
  }
  requestAnimationFrame(tick);
  page.ready = true;
}

start().catch((e) => say('The page could not start in this browser.', true, String(e && e.stack || e)));
