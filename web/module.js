// Added to the top of zyntar94.js (--pre-js): what the page needs beside the
// exported functions (web/API.md). Module is the object handed to
// createZyntar94, which the factory's promise gives back.

// In node the .wasm beside this file is read directly: this emscripten
// would fetch it, and node's fetch takes no file paths.
if (typeof process === 'object' && process.versions && process.versions.node && !Module['wasmBinary'])
    Module['wasmBinary'] = require('fs').readFileSync(require('path').join(__dirname, 'zyntar94.wasm'));

// KeyboardEvent.code -> libretro key code, for every key zyntar94 maps (the
// core turns them into the PC's scan codes).
Module['keyOfCode'] = {
    Escape: 27, Digit1: 49, Digit2: 50, Digit3: 51, Digit4: 52, Digit5: 53, Digit6: 54, Digit7: 55,
    Digit8: 56, Digit9: 57, Digit0: 48, Minus: 45, Equal: 61, Backspace: 8, Tab: 9, KeyQ: 113,
    KeyW: 119, KeyE: 101, KeyR: 114, KeyT: 116, KeyY: 121, KeyU: 117, KeyI: 105, KeyO: 111,
    KeyP: 112, BracketLeft: 91, BracketRight: 93, Enter: 13, ControlLeft: 306, KeyA: 97, KeyS: 115,
    KeyD: 100, KeyF: 102, KeyG: 103, KeyH: 104, KeyJ: 106, KeyK: 107, KeyL: 108, Semicolon: 59,
    Quote: 39, Backquote: 96, ShiftLeft: 304, Backslash: 92, KeyZ: 122, KeyX: 120, KeyC: 99,
    KeyV: 118, KeyB: 98, KeyN: 110, KeyM: 109, Comma: 44, Period: 46, Slash: 47, ShiftRight: 303,
    NumpadMultiply: 268, AltLeft: 308, Space: 32, CapsLock: 301, F1: 282, F2: 283, F3: 284, F4: 285,
    F5: 286, F6: 287, F7: 288, F8: 289, F9: 290, F10: 291, Numpad7: 263, Numpad8: 264, Numpad9: 265,
    NumpadSubtract: 269, Numpad4: 260, Numpad5: 261, Numpad6: 262, NumpadAdd: 270, Numpad1: 257,
    Numpad2: 258, Numpad3: 259, Numpad0: 256, NumpadDecimal: 266, F11: 292, F12: 293,
    NumpadEnter: 271, ControlRight: 305, AltRight: 307, Home: 278, ArrowUp: 273, PageUp: 280,
    ArrowLeft: 276, ArrowRight: 275, End: 279, ArrowDown: 274, PageDown: 281, Insert: 277,
    Delete: 127,
};

// zy_pad's bits: libretro's RETRO_DEVICE_ID_JOYPAD_* numbers.
Module['padBits'] = {
    B: 0, Y: 1, Select: 2, Start: 3, Up: 4, Down: 5, Left: 6, Right: 7, A: 8, X: 9, L: 10, R: 11, L2: 12, R2: 13,
};

// The game's folder and the per-user folder, and the reports of what changes
// in the per-user folder: a file written (or truncated) and closed, a file
// deleted or renamed away. A file only read, even when opened for writing too,
// is not reported.
Module['preRun'] = [].concat(Module['preRun'] || [], function () {
    FS.mkdir('/game');
    FS.mkdir('/save');
    function report(name, path) {
        path = PATH_FS.resolve(path);
        if (path.indexOf('/save/') === 0 && typeof Module[name] === 'function') Module[name](path);
    }
    var open = FS.open, write = FS.write, ftruncate = FS.ftruncate, close = FS.close, unlink = FS.unlink,
        rename = FS.rename;
    FS.open = function (path, flags) {
        var stream = open.apply(this, arguments);
        if (typeof flags === 'number' && flags & 512) stream.changed = true;  // O_TRUNC
        return stream;
    };
    FS.write = function (stream) {
        stream.changed = true;
        return write.apply(this, arguments);
    };
    FS.ftruncate = function (fd) {
        var stream = FS.getStream(fd);
        if (stream) stream.changed = true;
        return ftruncate.apply(this, arguments);
    };
    FS.close = function (stream) {
        var result = close.apply(this, arguments);
        if (stream.changed && stream.path) report('onFileClosed', stream.path);
        return result;
    };
    FS.unlink = function (path) {
        var result = unlink.apply(this, arguments);
        report('onFileRemoved', path);
        return result;
    };
    FS.rename = function (oldPath, newPath) {
        var result = rename.apply(this, arguments);
        report('onFileRemoved', oldPath);
        report('onFileClosed', newPath);
        return result;
    };
});
