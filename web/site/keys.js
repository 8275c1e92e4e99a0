// The controller for the page: the Gamepad API's standard layout as the
// RetroPad that the machine reads (bit n = libretro's RETRO_DEVICE_ID_JOYPAD_*
// n). The buttons go by place, as zyntar94 reads a controller: the bottom face
// button fires (the SDL program's A), the right one is Enter, and so on; the
// machine maps the RetroPad onto keys and onto the game's joystick itself.
const pad_map = [
  [0, 0], // bottom face: B, Right Shift (fire), joystick button 1
  [1, 8], // right face: A, Enter, joystick button 2
  [3, 9], // top face: X, F2
  [8, 2], // back: Select, Esc
  [9, 3], // start: F1
  [12, 4], [13, 5], [14, 6], [15, 7], // d-pad up, down, left, right
];
const r2_bit = 13; // right trigger: Right Shift, beyond 16000 of 32767

export const fire_button = 0; // the button that takes a calibration point

export function button_held(pad, i) {
  const b = pad.buttons[i];
  return b !== undefined && (b.pressed || b.value > 0.5);
}

export const stick16 = (v) => Math.max(-32768, Math.min(32767, Math.round((v || 0) * 32767)));

// [buttons, lx, ly] for the machine's zy_pad.
export function pad_retro(pad) {
  let bits = 0;
  for (const [i, bit] of pad_map) if (button_held(pad, i)) bits |= 1 << bit;
  const rt = pad.buttons[7];
  if (rt !== undefined && rt.value * 32767 > 16000) bits |= 1 << r2_bit;
  return [bits, stick16(pad.axes[0]), stick16(pad.axes[1])];
}

// The first controller the browser shows, or null.
export function first_pad() {
  const pads = navigator.getGamepads ? navigator.getGamepads() : [];
  for (const p of pads) if (p && p.connected !== false) return p;
  return null;
}

// Keys of the page itself (not the game's), with Alt held: Alt+F5 saves a
// state, Alt+F9 loads it, Alt+Enter switches full screen, Alt+M the sound,
// as in the SDL program. The key and its release never reach the game; Alt
// does.
export const hot_keys = new Map([['F5', 'save'], ['F9', 'load'], ['Enter', 'fullscreen'], ['KeyM', 'mute']]);

// The on-screen controls send these keys.
export const touch_keys = {left: 'ArrowLeft', right: 'ArrowRight', up: 'ArrowUp', fire: 'ShiftRight',
  enter: 'Enter', f1: 'F1', esc: 'Escape'};

// The keys the game keeps while Ctrl, Alt or Meta is held: moving and firing
// (Ctrl fires). Every other key with one of those held is the browser's.
export const game_keys_with_modifiers = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Space',
  'ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight', 'MetaLeft', 'MetaRight', 'Enter',
  'Escape']);
