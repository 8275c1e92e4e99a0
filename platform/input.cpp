// The keyboard of the emulated PC: host keys and the game controller become
// PC set-1 scan codes in the key queue that feeds the keyboard interrupt. The
// event pump also closes the program with its window, toggles full screen on
// Alt+Enter and runs the automation hooks at a fixed point of each pass.
#include <SDL.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/machine.h"
#include "pc/state.h"
#include "pc/state_file.h"
#include "dos/timing.h"
#include "platform/joystick.h"
#include "platform/notice.h"
#include "platform/platform.h"

SDL_GameController* pad;

// The player's own choices from keys.ini, read once at start-up: a host key or
// a controller button marked here sends its code instead of what it sends by
// default (0: nothing).
static bool key_remapped[SDL_NUM_SCANCODES];
static int32_t key_remap_code[SDL_NUM_SCANCODES];
static bool button_remapped[SDL_CONTROLLER_BUTTON_MAX];
static int32_t button_remap_code[SDL_CONTROLLER_BUTTON_MAX];
static int32_t button_state[SDL_CONTROLLER_BUTTON_MAX];  // of the remapped buttons

// The host key of each PC key of key_pc_codes (dos/keyboard.h), in its order.
// Unlisted keys send nothing.
constexpr SDL_Scancode key_host[] = {
    SDL_SCANCODE_ESCAPE,      SDL_SCANCODE_1,           SDL_SCANCODE_2,
    SDL_SCANCODE_3,           SDL_SCANCODE_4,           SDL_SCANCODE_5,
    SDL_SCANCODE_6,           SDL_SCANCODE_7,           SDL_SCANCODE_8,
    SDL_SCANCODE_9,           SDL_SCANCODE_0,           SDL_SCANCODE_MINUS,
    SDL_SCANCODE_EQUALS,      SDL_SCANCODE_BACKSPACE,   SDL_SCANCODE_TAB,
    SDL_SCANCODE_Q,           SDL_SCANCODE_W,           SDL_SCANCODE_E,
    SDL_SCANCODE_R,           SDL_SCANCODE_T,           SDL_SCANCODE_Y,
    SDL_SCANCODE_U,           SDL_SCANCODE_I,           SDL_SCANCODE_O,
    SDL_SCANCODE_P,           SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_RIGHTBRACKET,
    SDL_SCANCODE_RETURN,      SDL_SCANCODE_LCTRL,       SDL_SCANCODE_A,
    SDL_SCANCODE_S,           SDL_SCANCODE_D,           SDL_SCANCODE_F,
    SDL_SCANCODE_G,           SDL_SCANCODE_H,           SDL_SCANCODE_J,
    SDL_SCANCODE_K,           SDL_SCANCODE_L,           SDL_SCANCODE_SEMICOLON,
    SDL_SCANCODE_APOSTROPHE,  SDL_SCANCODE_GRAVE,       SDL_SCANCODE_LSHIFT,
    SDL_SCANCODE_BACKSLASH,   SDL_SCANCODE_Z,           SDL_SCANCODE_X,
    SDL_SCANCODE_C,           SDL_SCANCODE_V,           SDL_SCANCODE_B,
    SDL_SCANCODE_N,           SDL_SCANCODE_M,           SDL_SCANCODE_COMMA,
    SDL_SCANCODE_PERIOD,      SDL_SCANCODE_SLASH,       SDL_SCANCODE_RSHIFT,
    SDL_SCANCODE_KP_MULTIPLY, SDL_SCANCODE_LALT,        SDL_SCANCODE_SPACE,
    SDL_SCANCODE_CAPSLOCK,    SDL_SCANCODE_F1,          SDL_SCANCODE_F2,
    SDL_SCANCODE_F3,          SDL_SCANCODE_F4,          SDL_SCANCODE_F5,
    SDL_SCANCODE_F6,          SDL_SCANCODE_F7,          SDL_SCANCODE_F8,
    SDL_SCANCODE_F9,          SDL_SCANCODE_F10,         SDL_SCANCODE_KP_7,
    SDL_SCANCODE_KP_8,        SDL_SCANCODE_KP_9,        SDL_SCANCODE_KP_MINUS,
    SDL_SCANCODE_KP_4,        SDL_SCANCODE_KP_5,        SDL_SCANCODE_KP_6,
    SDL_SCANCODE_KP_PLUS,     SDL_SCANCODE_KP_1,        SDL_SCANCODE_KP_2,
    SDL_SCANCODE_KP_3,        SDL_SCANCODE_KP_0,        SDL_SCANCODE_KP_PERIOD,
    SDL_SCANCODE_F11,         SDL_SCANCODE_F12,         SDL_SCANCODE_KP_ENTER,
    SDL_SCANCODE_RCTRL,       SDL_SCANCODE_RALT,        SDL_SCANCODE_HOME,
    SDL_SCANCODE_UP,          SDL_SCANCODE_PAGEUP,      SDL_SCANCODE_LEFT,
    SDL_SCANCODE_RIGHT,       SDL_SCANCODE_END,         SDL_SCANCODE_DOWN,
    SDL_SCANCODE_PAGEDOWN,    SDL_SCANCODE_INSERT,      SDL_SCANCODE_DELETE,
};
static_assert(sizeof key_host / sizeof key_host[0] == key_map_size, "a host key for every PC key");

constexpr std::array<key_map_entry, key_map_size> key_map_of_hosts() {
    std::array<key_map_entry, key_map_size> m{};
    for (int i = 0; i < key_map_size; i++) m[size_t(i)] = {key_host[i], key_pc_codes[i]};
    return m;
}
constexpr std::array<key_map_entry, key_map_size> key_map = key_map_of_hosts();

int32_t key_map_code(int32_t scancode) {
    for (const key_map_entry& k : key_map)
        if (k.scancode == scancode) return k.code;
    return 0;
}

// The hot keys held down (bit 0 F5, bit 1 F9): their release is taken too.
static int32_t state_keys_held;

int state_hot_key(const SDL_KeyboardEvent& k) {
    SDL_Scancode sc = k.keysym.scancode;
    int32_t bit = sc == SDL_SCANCODE_F5 ? 1 : sc == SDL_SCANCODE_F9 ? 2 : 0;
    if (!bit) return 0;
    if (k.type == SDL_KEYDOWN) {
        if (!(k.keysym.mod & KMOD_ALT) && !(state_keys_held & bit)) return 0;
        state_keys_held |= bit;
        if (!k.repeat) state_request = bit == 1 ? state_request_save : state_request_load;
        return 1;
    }
    if (!(state_keys_held & bit)) return 0;
    state_keys_held &= ~bit;
    return 1;
}

static void toggle_fullscreen() {
    if (!win) return;
    bool full = (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(win, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Alt+M: sound off, and on again. Neither the M nor its release reaches the
// program; Alt does, as with the other Alt keys.
static bool mute_key_held;
static bool mute_key(const SDL_KeyboardEvent& k) {
    if (k.keysym.scancode != SDL_SCANCODE_M) return false;
    if (k.type == SDL_KEYDOWN) {
        if (!(k.keysym.mod & KMOD_ALT) && !mute_key_held) return false;
        mute_key_held = true;
        if (!k.repeat) platform_toggle_mute();
        return true;
    }
    if (!mute_key_held) return false;
    mute_key_held = false;
    return true;
}

static void handle_key(const SDL_KeyboardEvent& k) {
    SDL_Scancode sc = k.keysym.scancode;
    int down = k.type == SDL_KEYDOWN;
    if (state_hot_key(k)) return;  // Alt+F5, Alt+F9: saved states
    if (mute_key(k)) return;
    if (down && sc == SDL_SCANCODE_RETURN && (k.keysym.mod & (KMOD_LALT | KMOD_RALT))) {
        toggle_fullscreen();  // before the repeat test: every repeat toggles again
        return;
    }
    if (k.repeat) return;
    if (down && sc == SDL_SCANCODE_PRINTSCREEN) {
        automation_save_png();  // not a PC key: the program never sees it
        return;
    }
    if (sc >= 0 && sc < SDL_NUM_SCANCODES && key_remapped[sc]) {
        send_key(key_remap_code[sc], down);  // in place of everything the key sends by default
        return;
    }
    // Left Ctrl and Space also hold the game's fire key (dos/controls.h). It
    // goes through send_key like any key, so a recording replays it too.
    int32_t code = key_map_code(sc);
    if (key_also_fires(code)) send_key(key_fire_code, down);
    send_key(code, down);
}

static void handle_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: machine_exit(0); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: handle_key(e.key); break;
    case SDL_CONTROLLERDEVICEADDED:
        if (!pad) pad = SDL_GameControllerOpen(e.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (pad && e.cdevice.which == SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
        }
        break;
    default: break;
    }
}

// The controller's mapped inputs in kb_pad_state order (each sends its code
// from pad_codes).
static void pad_active(bool active[pad_inputs]) {
    // A remapped button leaves its default input (the stick still moves).
    pad_inputs_active(joystick_pad_reading(pad, button_remapped), active);
}

static void poll_pad() {
    if (!pad) return;
    bool active[pad_inputs];
    pad_active(active);
    for (int i = 0; i < pad_inputs; i++) {
        if (int32_t(active[i]) == kb_pad_state[i]) continue;
        kb_pad_state[i] = active[i];
        send_key(pad_codes[i], active[i]);
    }
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++) {
        if (!button_remapped[b]) continue;
        int32_t on = SDL_GameControllerGetButton(pad, SDL_GameControllerButton(b)) != 0;
        if (on == button_state[b]) continue;
        button_state[b] = on;
        send_key(button_remap_code[b], on);
    }
}

// Set when a state was loaded. The program then holds the keys it held when
// the state was saved, while the player may hold others: at the next pass
// what the player holds now (keys, and the controller's inputs) is set
// against it, so that no key stays held that nobody holds, and a key held
// through the load goes on being held. A key or controller script holds only
// what it holds, and is left alone.
static bool input_align_due;
void input_state_loaded() { input_align_due = true; }

// Keys whose presses the program never sees while they serve the host.
static bool host_key_taken(int sc) {
    return (sc == SDL_SCANCODE_F5 && (state_keys_held & 1)) || (sc == SDL_SCANCODE_F9 && (state_keys_held & 2)) ||
           (sc == SDL_SCANCODE_M && mute_key_held);
}

static void align_to_player() {
    input_align_due = false;
    if (automation_drives_input()) return;
    uint8_t held[kb_held_bytes] = {};
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (int sc = 0; sc < count && sc < SDL_NUM_SCANCODES; sc++) {
        if (!keys[sc] || host_key_taken(sc)) continue;
        if (key_remapped[sc]) {
            kb_code_put(held, key_remap_code[sc], true);
            continue;
        }
        if (key_also_fires(key_map_code(sc))) kb_code_put(held, key_fire_code, true);
        kb_code_put(held, key_map_code(sc), true);
    }
    if (pad) {
        bool active[pad_inputs];
        pad_active(active);
        for (int i = 0; i < pad_inputs; i++) {
            kb_pad_state[i] = active[i];
            if (active[i]) kb_code_put(held, pad_codes[i], true);
        }
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++) {
            if (!button_remapped[b]) continue;
            button_state[b] = SDL_GameControllerGetButton(pad, SDL_GameControllerButton(b)) != 0;
            if (button_state[b]) kb_code_put(held, button_remap_code[b], true);
        }
    } else {
        for (int32_t& s : kb_pad_state) s = 0;  // what a controller held is released below
    }
    kb_align(held);
}

int platform_joystick_read(uint8_t* buttons, uint16_t* x, uint16_t* y) { return joystick_read(pad, buttons, x, y); }

static bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One line of keys.ini: "key NAME = CODE" or "button NAME = CODE", NAME as SDL
// names keys and controller buttons, CODE a PC code in hexadecimal as in the
// key script. Returns the problem, written into why, or nullptr when applied.
static const char* keys_line(char* line, char* why, size_t why_size) {
    char* p = line;
    while (blank(*p)) p++;
    if (!*p || *p == '#') return nullptr;
    bool is_key = std::strncmp(p, "key", 3) == 0 && blank(p[3]);
    bool is_button = std::strncmp(p, "button", 6) == 0 && blank(p[6]);
    char* eq = std::strchr(p, '=');
    if ((!is_key && !is_button) || !eq) return "expected \"key NAME = CODE\" or \"button NAME = CODE\"";
    auto trim = [](char* a, char* b) {  // [a, b) without the blanks around it, NUL-terminated
        while (a < b && blank(*a)) a++;
        while (b > a && blank(b[-1])) b--;
        *b = 0;
        return a;
    };
    char* end = eq + std::strlen(eq);
    char* name = trim(p + (is_key ? 3 : 6), eq);
    char* text = trim(eq + 1, end);
    char* stop = nullptr;
    long code = *text ? std::strtol(text, &stop, 16) : -1;
    // A make code (below 0x80), optionally extended (0x100 and up).
    if (!stop || *stop || code < 0 || code > 0x17F || (code & 0x80)) {
        std::snprintf(why, why_size, "bad PC code \"%s\"", text);
        return why;
    }
    int index = is_key ? int(SDL_GetScancodeFromName(name)) : int(SDL_GameControllerGetButtonFromString(name));
    if (is_key ? index == SDL_SCANCODE_UNKNOWN : index == SDL_CONTROLLER_BUTTON_INVALID) {
        std::snprintf(why, why_size, "unknown %s name \"%s\"", is_key ? "key" : "button", name);
        return why;
    }
    (is_key ? key_remapped : button_remapped)[index] = true;
    (is_key ? key_remap_code : button_remap_code)[index] = int32_t(code);
    return nullptr;
}

void input_load_keys(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return;  // no file: the built-in tables
    char line[512], why[600];
    int number = 0;
    while (std::fgets(line, sizeof line, f)) {
        number++;
        size_t len = std::strlen(line);
        if (len == sizeof line - 1 && line[len - 1] != '\n') {  // the rest of a long line goes with it
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
            std::fprintf(stderr, "zyntar94: keys.ini line %d: line too long\n", number);
            continue;
        }
        if (const char* problem = keys_line(line, why, sizeof why))
            std::fprintf(stderr, "zyntar94: keys.ini line %d: %s\n", number, problem);
    }
    std::fclose(f);
}

// One pass at most per millisecond of the clock; events wait in SDL's queue.
void platform_pump() {
    uint32_t ticks = timing_ticks();
    if (ticks == kb.last_pump) return;
    kb.last_pump = ticks;
    automation_pass();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(e);
    if (input_align_due) align_to_player();  // after the queued events, which SDL's key state already holds
    poll_pad();
}

void platform_pump_reset() {
    kb_input_reset();
    input_align_due = false;
    for (bool& r : key_remapped) r = false;
    for (bool& r : button_remapped) r = false;
    for (int32_t& s : button_state) s = 0;
}
