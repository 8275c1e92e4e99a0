// The WebAssembly module (build-web/site/zyntar94.js) driven in node as the
// page drives it (web/API.md), for the tests: the same runs as the native
// libretro core's test front ends, so that their outputs can be compared.
//
//   node web_tool.js play MODULE EXE ENGINE KEYS SHOTS OUT
//       as libretro_frontend play: plays EXE (with the files beside it) on
//       ENGINE (auto, static or exec), typing the key script KEYS (times in
//       ms, PC key codes) at the first frame whose keys reach the machine at
//       or after each time, until the program ends. Writes OUT/NAME.bmp for
//       each TIME:NAME of SHOTS (the first frame ending at or after TIME) and
//       OUT/sound.wav (the left channel; the right must equal it).
//   node web_tool.js save MODULE EXE ENGINE FRAMES OUT.state
//       plays FRAMES frames of the state pattern (native_states.cpp's) and
//       writes the state then taken.
//   node web_tool.js continue MODULE EXE ENGINE STATE FRAMES OUT [first]
//       loads EXE, runs one frame (none with "first": the state is loaded
//       before the first frame), loads STATE and plays FRAMES frames of the
//       pattern on from the state's frame: OUT.pictures (a 32-bit hash of each
//       frame's picture) and OUT.sound (its samples).
//   node web_tool.js shoot MODULE EXE ENGINE STATE TIME OUT.bmp
//       loads EXE, runs one frame, loads STATE and runs on without keys to the
//       first frame that ends at or after TIME (ms): writes its picture and
//       prints that frame's end (where a zyntar94 screenshot shows it).
//   node web_tool.js pad MODULE EXE
//       the same moves typed and given as the pad's state (B and the left
//       stick, B and the d-pad) give the same pictures.
//   node web_tool.js refuse MODULE FOREIGN.EXE OUT.txt
//       FOREIGN.EXE is refused: writes the module's message.
//   node web_tool.js config MODULE
//       setup's record writer, case by case (see config_cases).
// Exit status 0 when every check holds, 1 otherwise (with a line saying why).
'use strict';
const fs = require('fs');
const path = require('path');

function fail(msg) {
    console.log('FAIL: ' + msg);
    process.exit(1);
}

const engines = { auto: 0, static: 1, exec: 2 };

// The module with the game's folder holding the files beside exe (the
// executable as ZYNTAR.EXE).
async function start(modulePath, exe, options) {
    const create = require(path.resolve(modulePath));
    const zy = await create(options || {});
    if (exe) {
        const dir = path.dirname(exe);
        for (const f of fs.readdirSync(dir)) {
            const p = path.join(dir, f);
            if (fs.statSync(p).isFile() && p !== exe) zy.FS.writeFile('/game/' + f, fs.readFileSync(p));
        }
        zy.FS.writeFile('/game/ZYNTAR.EXE', fs.readFileSync(exe));
    }
    return zy;
}

function message(zy) {
    return zy.UTF8ToString(zy._zy_message());
}

function load(zy, engine) {
    if (!(engine in engines)) fail('no engine ' + engine);
    if (!zy.ccall('zy_load_game', 'number', ['string', 'number'], ['/game/ZYNTAR.EXE', engines[engine]]))
        fail('the module refused the game: ' + message(zy));
}

// ---- frames and their timing (as libretro_frontend's) ------------------------

const frameEndMs = (f) => Math.floor(((f + 1) * 1000000 + 70085) / 70086);
const keysMs = (f) => (f ? frameEndMs(f - 1) : 0) + 1;
const samplesByEndOf = (f) => Math.floor(((f + 1) * 44100000) / 70086);

// The keys the scripts here type, as libretro key codes.
const retroKeyOf = { 0x01: 27, 0x12: 101, 0x1c: 13, 0x1e: 97, 0x2e: 99, 0x39: 32, 0x14b: 276, 0x14d: 275 };

// ZYNTAR_INPUT's syntax: TIME:CODE taps (released 100 ms later), TIME:CODE+ and TIME:CODE- press and release.
function parseKeys(s) {
    const out = [];
    for (const item of s.split(',').filter((x) => x)) {
        const m = /^(\d+):([0-9a-fA-F]+)([+-]?)$/.exec(item);
        if (!m) fail('a key entry ' + item);
        const t = +m[1],
            code = parseInt(m[2], 16);
        if (!(code in retroKeyOf)) fail('the script types ' + m[2] + ', which this tool has no key for');
        if (m[3]) out.push({ t, code, down: m[3] === '+' });
        else out.push({ t, code, down: true }, { t: t + 100, code, down: false });
    }
    return out.map((e, i) => [e, i]).sort((a, b) => a[0].t - b[0].t || a[1] - b[1]).map((x) => x[0]);
}

// Runs frame f: its sound (left channel) and picture (RGBA, copied).
function runFrame(zy, f, checkSound) {
    const running = zy._zy_run_frame();
    const n = zy._zy_audio_frames();
    const due = samplesByEndOf(f) - (f ? samplesByEndOf(f - 1) : 0);
    if (checkSound && running && n !== due) fail(`frame ${f} handed over ${n} samples, not ${due}`);
    const a = zy._zy_audio() >> 1;
    const stereo = zy.HEAP16.subarray(a, a + 2 * n);
    const left = new Int16Array(n);
    for (let i = 0; i < n; i++) {
        if (stereo[2 * i] !== stereo[2 * i + 1]) fail(`frame ${f}: the channels differ`);
        left[i] = stereo[2 * i];
    }
    const p = zy._zy_picture();
    return { running, left, picture: zy.HEAPU8.slice(p, p + 320 * 200 * 4) };
}

// A 32-bit BMP of an RGBA picture, as SDL_SaveBMP writes an ARGB8888 surface's pixels.
function bmp(rgba) {
    const w = 320,
        h = 200,
        data = w * h * 4,
        b = Buffer.alloc(54 + data);
    b.write('BM', 0);
    b.writeUInt32LE(54 + data, 2);
    b.writeUInt32LE(54, 10);
    b.writeUInt32LE(40, 14);
    b.writeInt32LE(w, 18);
    b.writeInt32LE(h, 22);
    b.writeUInt16LE(1, 26);
    b.writeUInt16LE(32, 28);
    b.writeUInt32LE(data, 34);
    for (let y = 0; y < h; y++)
        for (let x = 0; x < w; x++) {
            const s = 4 * (y * w + x),
                d = 54 + 4 * ((h - 1 - y) * w + x);
            b[d] = rgba[s + 2];
            b[d + 1] = rgba[s + 1];
            b[d + 2] = rgba[s];
            b[d + 3] = 255;
        }
    return b;
}

function wav(samples) {
    const bytes = samples.length * 2,
        b = Buffer.alloc(44 + bytes);
    b.write('RIFF', 0);
    b.writeUInt32LE(36 + bytes, 4);
    b.write('WAVEfmt ', 8);
    b.writeUInt32LE(16, 16);
    b.writeUInt16LE(1, 20);
    b.writeUInt16LE(1, 22);
    b.writeUInt32LE(44100, 24);
    b.writeUInt32LE(88200, 28);
    b.writeUInt16LE(2, 32);
    b.writeUInt16LE(16, 34);
    b.write('data', 36);
    b.writeUInt32LE(bytes, 40);
    Buffer.from(samples.buffer, samples.byteOffset, bytes).copy(b, 44);
    return b;
}

// FNV-1a over the pixels as 0x00RRGGBB little-endian words (native_states.cpp's).
function pictureHash(rgba) {
    let h = 0x811c9dc5;
    for (let i = 0; i < rgba.length; i += 4) {
        h = Math.imul(h ^ rgba[i + 2], 0x01000193);
        h = Math.imul(h ^ rgba[i + 1], 0x01000193);
        h = Math.imul(h ^ rgba[i], 0x01000193);
        h = Math.imul(h, 0x01000193);
    }
    return h >>> 0;
}

// The state pattern: Right held 25 frames in 40, Space (fire, and the start
// of a game) 4 in 9, by the core's frame number.
function patternKeys(zy, f) {
    if (f % 40 === 0) zy._zy_key(275, 1);
    if (f % 40 === 25) zy._zy_key(275, 0);
    if (f % 9 === 0) zy._zy_key(32, 1);
    if (f % 9 === 4) zy._zy_key(32, 0);
}

// ---- the modes -----------------------------------------------------------------

async function play(modulePath, exe, engine, keys, shots, out) {
    fs.mkdirSync(out, { recursive: true });
    const zy = await start(modulePath, exe);
    load(zy, engine);
    if (zy._zy_sample_rate() !== 44100 || zy._zy_frame_rate_millis() !== 70086)
        fail(`the module reports ${zy._zy_sample_rate()} samples and ${zy._zy_frame_rate_millis()} mHz`);
    const script = parseKeys(keys);
    const wanted = shots
        .split(',')
        .filter((x) => x)
        .map((s) => ({ t: +s.split(':')[0], name: s.split(':')[1] }));
    const sound = [];
    let nextKey = 0,
        nextShot = 0,
        f = 0,
        running = 1;
    for (; f < 60 * 70 && running; f++) {
        const at = keysMs(f);
        for (; nextKey < script.length && script[nextKey].t <= at; nextKey++)
            zy._zy_key(retroKeyOf[script[nextKey].code], script[nextKey].down ? 1 : 0);
        const r = runFrame(zy, f, true);
        running = r.running;
        sound.push(r.left);
        for (; nextShot < wanted.length && wanted[nextShot].t <= frameEndMs(f); nextShot++)
            fs.writeFileSync(path.join(out, wanted[nextShot].name), bmp(r.picture));
    }
    if (running) fail(`the program did not end within ${f} frames`);
    if (nextShot !== wanted.length) fail('the program ended before every picture was taken');
    const all = new Int16Array(sound.reduce((n, s) => n + s.length, 0));
    sound.reduce((at, s) => (all.set(s, at), at + s.length), 0);
    fs.writeFileSync(path.join(out, 'sound.wav'), wav(all));
    console.log(`ok: ${f} frames, ${all.length} samples, ${wanted.length} pictures on the ${engine} back end`);
}

async function save(modulePath, exe, engine, frames, out) {
    const zy = await start(modulePath, exe);
    load(zy, engine);
    for (let f = 0; f < frames; f++) {
        patternKeys(zy, f);
        if (!runFrame(zy, f, true).running) fail(`the program ended at frame ${f}`);
    }
    const n = zy._zy_state_save();
    if (!n) fail('no state: ' + message(zy));
    fs.writeFileSync(out, zy.HEAPU8.slice(zy._zy_state_data(), zy._zy_state_data() + n));
    console.log(`ok: a state of ${n} bytes after ${frames} frames`);
}

async function continueFrom(modulePath, exe, engine, statePath, frames, out, first) {
    const zy = await start(modulePath, exe);
    load(zy, engine);
    if (first !== 'first') runFrame(zy, 0, false);
    const bytes = fs.readFileSync(statePath);
    const p = zy._zy_buffer(bytes.length);
    zy.HEAPU8.set(bytes, p);
    if (!zy._zy_state_load(p, bytes.length)) fail('the state was refused: ' + message(zy));
    // The frame the state was taken after: the core's own part of the state.
    const image = 40 + Number(bytes.readBigUInt64LE(24));
    // A state file of the zyntar94 program has none: the frame its clock is in
    // (the clock is its first record, a double at byte 50).
    const plain = image === bytes.length;
    const from = !plain
            ? Number(bytes.readBigUInt64LE(image + 8))
            : Math.floor((Math.floor(bytes.readDoubleLE(50)) * 70086) / 1000000);
    const hashes = Buffer.alloc(4 * frames),
        sound = [];
    for (let i = 0; i < frames; i++) {
        patternKeys(zy, from + i);
        // The samples the machine had made ahead of the frames are in the core's
        // part: without it the first few frames hand over fewer.
        const r = runFrame(zy, from + i, !plain);
        if (!r.running) fail(`the program ended at frame ${from + i}`);
        hashes.writeUInt32LE(pictureHash(r.picture), 4 * i);
        sound.push(Buffer.from(r.left.buffer));
    }
    fs.writeFileSync(out + '.pictures', hashes);
    fs.writeFileSync(out + '.sound', Buffer.concat(sound));
    console.log(`ok: ${frames} frames from frame ${from}`);
}

async function shoot(modulePath, exe, engine, statePath, time, out) {
    const zy = await start(modulePath, exe);
    load(zy, engine);
    runFrame(zy, 0, false);
    const bytes = fs.readFileSync(statePath);
    const p = zy._zy_buffer(bytes.length);
    zy.HEAPU8.set(bytes, p);
    if (!zy._zy_state_load(p, bytes.length)) fail('the state was refused: ' + message(zy));
    const from = Number(bytes.readBigUInt64LE(40 + Number(bytes.readBigUInt64LE(24)) + 8));
    let f = from;
    for (; frameEndMs(f) < time; f++) if (!runFrame(zy, f, true).running) fail(`the program ended at frame ${f}`);
    fs.writeFileSync(out, bmp(runFrame(zy, f, true).picture));
    console.log(frameEndMs(f));
}

// The same moves on the keyboard and on the pad: Right Shift (fire, which
// starts a game) and Right at the same frames; B and the left stick, or B
// and the d-pad, must give every frame's picture the keys give.
async function pad(modulePath, exe) {
    const zy = await start(modulePath, exe);
    const bits = zy.padBits;
    const moves = [
        [100, 'fire', 1], [104, 'fire', 0], [150, 'right', 1], [200, 'right', 0], [220, 'fire', 1], [224, 'fire', 0],
    ];
    const ways = {
        keys: (held) => {
            for (const [what, down] of held)
                zy._zy_key(what === 'fire' ? zy.keyOfCode.ShiftRight : zy.keyOfCode.ArrowRight, down);
        },
        stick: (held, state) => zy._zy_pad(state.fire ? 1 << bits.B : 0, state.right ? 32767 : 0, 0),
        dpad: (held, state) => zy._zy_pad((state.fire ? 1 << bits.B : 0) | (state.right ? 1 << bits.Right : 0), 0, 0),
        none: () => {},
    };
    const runs = {};
    for (const [way, give] of Object.entries(ways)) {
        load(zy, 'exec');
        const state = { fire: 0, right: 0 },
            hashes = [];
        for (let f = 0; f < 300; f++) {
            const held = moves.filter((m) => m[0] === f).map((m) => [m[1], m[2]]);
            for (const [what, down] of held) state[what] = down;
            give(held, state);
            hashes.push(pictureHash(runFrame(zy, f, true).picture));
        }
        runs[way] = hashes.join();
    }
    if (runs.keys === runs.none) fail('the keys change nothing: the test shows nothing');
    if (runs.stick !== runs.keys) fail("the pad's B and left stick do not give the keys' pictures");
    if (runs.dpad !== runs.keys) fail("the pad's B and d-pad do not give the keys' pictures");
    console.log("ok: the pad's B, stick and d-pad give the keys' pictures over 300 frames");
}

async function refuse(modulePath, foreign, out) {
    const zy = await start(modulePath, null);
    zy.FS.writeFile('/game/ZYNTAR.EXE', fs.readFileSync(foreign));
    if (zy.ccall('zy_load_game', 'number', ['string', 'number'], ['/game/ZYNTAR.EXE', 0]))
        fail('the module took a foreign executable');
    if (zy._zy_run_frame()) fail('a refused game runs');
    fs.writeFileSync(out, message(zy));
    console.log('ok: refused: ' + message(zy));
}

// setup's record for the page's choices: [arguments, the 12 bytes setup
// writes (by its rules: the irq, port and DMA only for the digital card, the
// thresholds halfway between the calibration points), or null for a refusal].
const config_cases = [
    [[0, 0, 0, 0, 0, 0, 0, 0], '000000000000000000000000'],
    [[1, 0, 0, 0, 0, 0, 0, 0], '010000000000000000000000'],
    [[2, 5, 0x220, 1, 0, 0, 0, 0], '020005002002010000000000'],
    [[2, 10, 0x330, 0, 0, 0, 0, 0], '02000a003003010000000000'], // DMA kept from the last record,
    // The stick at -32768, 32767 and 0: readings 0, 255 and 128; 0 + 64, 255 - 63.
    [[0, 0, 0, 0, 1, -32768, 32767, 0], '00010000000000004000c000'],
    // Keys again: the thresholds stay.
    [[1, 0, 0, 0, 0, 0, 0, 0], '01000000000000004000c000'],
    [[3, 0, 0, 0, 0, 0, 0, 0], null],
    [[2, 4, 0x220, 1, 0, 0, 0, 0], null],
    [[2, 5, 0x230, 1, 0, 0, 0, 0], null],
    [[0, 0, 0, 0, 1, -40000, 0, 0], null],
];

async function config(modulePath) {
    const closed = [];
    const zy = await start(modulePath, null, { onFileClosed: (p) => closed.push(p) });
    for (const [args, want] of config_cases) {
        closed.length = 0;
        const before = zy.FS.analyzePath('/save/zyntar.cfg').exists ? zy.FS.readFile('/save/zyntar.cfg') : null;
        const ok = zy._zy_config_write(...args);
        const now = zy.FS.analyzePath('/save/zyntar.cfg').exists ? zy.FS.readFile('/save/zyntar.cfg') : null;
        if (want === null) {
            if (ok) fail(`zy_config_write(${args}) wrote a record`);
            if (!/^zyntar94: /.test(message(zy))) fail(`zy_config_write(${args}) said "${message(zy)}"`);
            if (closed.length || String(before) !== String(now)) fail(`zy_config_write(${args}) changed zyntar.cfg`);
            continue;
        }
        if (!ok) fail(`zy_config_write(${args}) refused: ${message(zy)}`);
        if (!now) fail(`zy_config_write(${args}) wrote no /save/zyntar.cfg`);
        const got = Buffer.from(now).toString('hex');
        if (got !== want) fail(`zy_config_write(${args}) wrote ${got}, setup writes ${want}`);
        if (closed.join() !== '/save/zyntar.cfg') fail(`onFileClosed was called for [${closed}]`);
    }
    // DMA "keep": the record's DMA stays what the file held.
    zy.FS.writeFile('/save/zyntar.cfg', Buffer.from('020003002002010000000000', 'hex'));
    zy._zy_config_write(2, 7, 0x240, 0, 0, 0, 0, 0);
    const kept = Buffer.from(zy.FS.readFile('/save/zyntar.cfg')).toString('hex');
    if (kept !== '020007004002010000000000') fail(`a kept DMA gave ${kept}`);
    console.log(`ok: ${config_cases.length + 1} records as setup writes them`);
}

const [mode, ...args] = process.argv.slice(2);
const modes = {
    play: [6, () => play(...args)],
    save: [5, () => save(args[0], args[1], args[2], +args[3], args[4])],
    continue: [6, () => continueFrom(args[0], args[1], args[2], args[3], +args[4], args[5], args[6])],
    shoot: [6, () => shoot(args[0], args[1], args[2], args[3], +args[4], args[5])],
    pad: [2, () => pad(...args)],
    refuse: [3, () => refuse(...args)],
    config: [1, () => config(...args)],
};
if (!modes[mode] || args.length < modes[mode][0]) {
    console.error('usage: node web_tool.js play|save|continue|shoot|pad|refuse|config MODULE ...');
    process.exit(2);
}
modes[mode][1]().catch((e) => fail(String(e && e.stack ? e.stack : e)));
