// zyntar94 as a libretro core: the same machine as the SDL program, driven
// frame by frame by a libretro front end (RetroArch and the like).
//
// Content is ZYNTAR.EXE (its folder is the data folder, the front end's save
// directory the per-user folder). The machine runs on the virtual clock: one
// retro_run is one 70.086 Hz display period, which ends at the first poll of
// the whole millisecond ceil((f + 1) * 1000 / 70.086) of frame f; its picture
// is the VGA picture at that poll (what a ZYNTAR_SHOT screenshot at that
// millisecond shows), and its sound the samples of exactly the period,
// floor((f + 1) * 44100 / 70.086) of them in all by its end, carried over in
// a small ring when the machine made a few more. Keys and RetroPad changes
// read at the start of retro_run f reach the machine at the first poll of the
// millisecond after the frame began, exactly as an entry of a ZYNTAR_INPUT key
// script at that time would.
#include <libretro.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core_state.h"
#include "pc/run.h"
#include "pc/start.h"
#include "pc/state.h"
#include "pc/state_file.h"
#include "dos/controls.h"
#include "dos/bios.h"
#include "dos/host_files.h"
#include "dos/timing.h"
#include "dos/keyboard.h"
#include "sound/sound.h"
#include "translated/translated.h"
#include "vga/vga.h"

#ifdef _WIN32
#define DIR_SEP_TEXT "\\"
#else
#define DIR_SEP_TEXT "/"
#endif

namespace {

retro_environment_t environ_cb;
retro_video_refresh_t video_cb;
retro_audio_sample_batch_t audio_batch_cb;
retro_input_poll_t input_poll_cb;
retro_input_state_t input_state_cb;
retro_log_printf_t log_cb;

constexpr unsigned frame_w = 320, frame_h = 200;
constexpr double frame_hz = 70.086;
// 70.086 Hz as a fraction, for whole-millisecond frame ends and sample counts
// that never drift: period = 1000000 / 70086 ms.
constexpr uint64_t hz_num = 70086, hz_den = 1000;
const char* const backend_key = "zyntar94_backend";

// The loaded program (named as zyntar94 names it in its messages).
std::vector<uint8_t> exe;
const char* const exe_name = "ZYNTAR.EXE";
bool loaded;
bool ended_reported;

// The frame in progress and its picture.
uint64_t frame_index;  // frames run so far
uint32_t frame_end_ms;
int frame_ready;
uint32_t video[frame_w * frame_h];
// Whether the front end shows this frame's picture and plays its sound
// (RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE; run-ahead's hidden frames have
// neither): a frame not shown is not converted, and is handed over as a
// duplicate where the front end takes those.
bool video_wanted = true, audio_wanted = true;
bool can_dupe;

// Key events of the frame, due at the first poll of event_ms.
struct key_event {
    int32_t code;
    int32_t down;
};
key_event events[256];
int event_count, event_next;
uint32_t event_ms;
// What the keyboard callback has seen since the last frame began, and which
// keys it holds (a repeated press is dropped, as the SDL program drops them).
key_event typed[256];
int typed_count;
bool key_held[RETROK_LAST];
// Set by a load: the keys the loaded state holds are set against the
// keyboard's own at the next frame.
bool keys_to_align;

// Samples made by the machine and not yet handed to the front end.
constexpr int ring_size = 16384;
int16_t ring[ring_size];
int ring_start, ring_count;
int16_t stereo[2 * ring_size];

// A finished line to the front end's log (standard error without one).
void log_line(retro_log_level level, const char* msg) {
    if (log_cb) log_cb(level, "%s\n", msg);
    else std::fprintf(stderr, "%s\n", msg);
}
void log(retro_log_level level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void log(retro_log_level level, const char* fmt, ...) {
    char msg[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    log_line(level, msg);
}

// What the player should see (a refused state or game, the program's end):
// in the log, and on screen through the front end's messages, the newer
// interface where it has one.
void notify(retro_log_level level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void notify(retro_log_level level, const char* fmt, ...) {
    char msg[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    log_line(level, msg);
    if (!environ_cb) return;
    unsigned version = 0;
    if (!environ_cb(RETRO_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION, &version)) version = 0;
    constexpr unsigned shown_ms = 4000;
    if (version >= 1) {
        retro_message_ext m{msg, shown_ms, 3, level, RETRO_MESSAGE_TARGET_OSD, RETRO_MESSAGE_TYPE_NOTIFICATION, -1};
        if (environ_cb(RETRO_ENVIRONMENT_SET_MESSAGE_EXT, &m)) return;
    }
    retro_message m{msg, unsigned(shown_ms * frame_hz / 1000)};
    environ_cb(RETRO_ENVIRONMENT_SET_MESSAGE, &m);
}

uint32_t frame_end_of(uint64_t f) { return uint32_t(((f + 1) * 1000 * hz_den + hz_num - 1) / hz_num); }
uint64_t samples_by_end_of(uint64_t f) { return (f + 1) * uint64_t(sound_rate) * hz_den / hz_num; }

// ---- the machine's host hooks -------------------------------------------------

// Once per millisecond of the clock, as the SDL program's pump: the frame's
// key events when they are due, and the end of the frame.
void core_pump() {
    uint32_t ticks = timing_ticks();
    if (ticks == kb.last_pump) return;
    kb.last_pump = ticks;
    kb.pass_now = ticks;
    if (ticks >= event_ms)
        for (; event_next < event_count; event_next++) send_key(events[event_next].code, events[event_next].down);
    if (!frame_ready && ticks >= frame_end_ms) {
        if (video_wanted) vga_render(video);
        frame_ready = 1;
        timing_request_pause();
    }
}

void core_present() {}  // the frame's picture is taken at its end

// The pump does nothing until the frame's key events are due or the frame
// ends, so a wait is skipped straight to its end (and, the frame ended, not
// at all until the run pauses).
double core_quiet_until(double) {
    double until = double(frame_end_ms);
    if (event_next < event_count && double(event_ms) < until) until = double(event_ms);
    return until;
}

void core_tap(const int16_t* s, int n) {
    for (int i = 0; i < n; i++) {
        if (ring_count == ring_size) {  // never in a run: the ring holds many frames
            ring_start = (ring_start + 1) % ring_size;
            ring_count--;
        }
        ring[(ring_start + ring_count++) % ring_size] = s[i];
    }
}

// ---- input ------------------------------------------------------------------

// The front end's key for each PC key of key_pc_codes (dos/keyboard.h), in its
// order: every key the SDL program maps.
const unsigned key_host[] = {
    RETROK_ESCAPE,      RETROK_1,           RETROK_2,
    RETROK_3,           RETROK_4,           RETROK_5,
    RETROK_6,           RETROK_7,           RETROK_8,
    RETROK_9,           RETROK_0,           RETROK_MINUS,
    RETROK_EQUALS,      RETROK_BACKSPACE,   RETROK_TAB,
    RETROK_q,           RETROK_w,           RETROK_e,
    RETROK_r,           RETROK_t,           RETROK_y,
    RETROK_u,           RETROK_i,           RETROK_o,
    RETROK_p,           RETROK_LEFTBRACKET, RETROK_RIGHTBRACKET,
    RETROK_RETURN,      RETROK_LCTRL,       RETROK_a,
    RETROK_s,           RETROK_d,           RETROK_f,
    RETROK_g,           RETROK_h,           RETROK_j,
    RETROK_k,           RETROK_l,           RETROK_SEMICOLON,
    RETROK_QUOTE,       RETROK_BACKQUOTE,   RETROK_LSHIFT,
    RETROK_BACKSLASH,   RETROK_z,           RETROK_x,
    RETROK_c,           RETROK_v,           RETROK_b,
    RETROK_n,           RETROK_m,           RETROK_COMMA,
    RETROK_PERIOD,      RETROK_SLASH,       RETROK_RSHIFT,
    RETROK_KP_MULTIPLY, RETROK_LALT,        RETROK_SPACE,
    RETROK_CAPSLOCK,    RETROK_F1,          RETROK_F2,
    RETROK_F3,          RETROK_F4,          RETROK_F5,
    RETROK_F6,          RETROK_F7,          RETROK_F8,
    RETROK_F9,          RETROK_F10,         RETROK_KP7,
    RETROK_KP8,         RETROK_KP9,         RETROK_KP_MINUS,
    RETROK_KP4,         RETROK_KP5,         RETROK_KP6,
    RETROK_KP_PLUS,     RETROK_KP1,         RETROK_KP2,
    RETROK_KP3,         RETROK_KP0,         RETROK_KP_PERIOD,
    RETROK_F11,         RETROK_F12,         RETROK_KP_ENTER,
    RETROK_RCTRL,       RETROK_RALT,        RETROK_HOME,
    RETROK_UP,          RETROK_PAGEUP,      RETROK_LEFT,
    RETROK_RIGHT,       RETROK_END,         RETROK_DOWN,
    RETROK_PAGEDOWN,    RETROK_INSERT,      RETROK_DELETE,
};
static_assert(sizeof key_host / sizeof key_host[0] == key_map_size, "a front end key for every PC key");

int32_t code_of_key(unsigned key) {
    for (int i = 0; i < key_map_size; i++)
        if (key_host[i] == key) return key_pc_codes[i];
    return 0;
}

void add_typed(int32_t code, int down) {
    if (typed_count < int(sizeof typed / sizeof typed[0])) typed[typed_count++] = {code, down};
}

void RETRO_CALLCONV keyboard_event(bool down, unsigned keycode, uint32_t, uint16_t) {
    if (keycode >= RETROK_LAST || key_held[keycode] == down) return;  // a repeat, or a release never pressed
    key_held[keycode] = down;
    int32_t code = code_of_key(keycode);
    if (!code) return;
    // Left Ctrl and Space also hold the game's fire key (dos/controls.h).
    if (key_also_fires(code)) add_typed(key_fire_code, down);
    add_typed(code, down);
}

// Select is Esc, asked first, as Esc on the title ends the game: a first
// press says so on screen, and a second within esc_ask_frames sends Esc for
// as long as it is held. Part of the state (a replay must ask the same).
constexpr uint64_t esc_ask_frames = 3 * 70;
uint64_t esc_ask_until;  // the last frame a second press sends Esc, when esc_asked
bool esc_asked, select_held, esc_sending;

bool esc_from_select(bool select) {
    if (select && !select_held) {
        if (esc_asked && frame_index <= esc_ask_until) {
            esc_sending = true;
            esc_asked = false;
        } else {
            esc_asked = true;
            esc_ask_until = frame_index + esc_ask_frames;
            notify(RETRO_LOG_INFO, "zyntar94: press Select again for Esc");
        }
    }
    if (!select) esc_sending = false;
    select_held = select;
    return esc_sending;
}

// The RetroPad as the SDL program reads a controller (kb_pad_state order), with
// the face buttons by place: the bottom one (B) as the controller's A.
pad_reading retro_pad_reading() {
    auto button = [](unsigned id) { return input_state_cb(0, RETRO_DEVICE_JOYPAD, 0, id) != 0; };
    pad_reading p{};
    p.held[pad_left] = button(RETRO_DEVICE_ID_JOYPAD_LEFT);
    p.held[pad_right] = button(RETRO_DEVICE_ID_JOYPAD_RIGHT);
    p.held[pad_up] = button(RETRO_DEVICE_ID_JOYPAD_UP);
    p.held[pad_down] = button(RETRO_DEVICE_ID_JOYPAD_DOWN);
    p.held[pad_south] = button(RETRO_DEVICE_ID_JOYPAD_B);
    p.held[pad_east] = button(RETRO_DEVICE_ID_JOYPAD_A);
    p.held[pad_north] = button(RETRO_DEVICE_ID_JOYPAD_X);
    p.held[pad_start] = button(RETRO_DEVICE_ID_JOYPAD_START);
    p.held[pad_back] = button(RETRO_DEVICE_ID_JOYPAD_SELECT);
    p.lx = input_state_cb(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X);
    p.ly = input_state_cb(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y);
    p.right_trigger = button(RETRO_DEVICE_ID_JOYPAD_R2) ? 32767 : 0;  // a button on the RetroPad
    return p;
}
void read_pad(bool active[pad_inputs]) {
    pad_inputs_active(retro_pad_reading(), active);
    active[6] = esc_from_select(active[6]);  // Back (Select) is Esc, asked first
}

// The BIOS joystick (int 15h AH=84h) as zyntar94 reads a controller: joystick
// A's buttons 1 and 2 are the bottom and right face buttons (B and A), its
// position the left stick, a pressed d-pad direction the stick pushed all the
// way. Read once a frame, so that every read within a frame agrees.
struct {
    uint8_t buttons;
    uint16_t x, y;
} joystick = {0xF0, 128, 128};

int core_joystick_read(uint8_t* buttons, uint16_t* x, uint16_t* y) {
    *buttons = joystick.buttons;
    *x = joystick.x;
    *y = joystick.y;
    return 1;
}

void read_joystick() { pad_joystick(retro_pad_reading(), &joystick.buttons, &joystick.x, &joystick.y); }

// The frame's events: what was typed since the last frame, then the RetroPad's changes.
void take_input() {
    input_poll_cb();
    if (keys_to_align) {
        // After a load: a key the state holds that is up now is released, one
        // held now that the state does not hold is pressed.
        keys_to_align = false;
        for (unsigned k = 0; k < RETROK_LAST; k++) {
            bool down = input_state_cb(0, RETRO_DEVICE_KEYBOARD, 0, k) != 0;
            if (down != key_held[k]) keyboard_event(down, k, 0, 0);
        }
    }
    event_count = event_next = 0;
    for (int i = 0; i < typed_count; i++) events[event_count++] = typed[i];
    typed_count = 0;
    read_joystick();
    bool active[pad_inputs];
    read_pad(active);
    for (int i = 0; i < pad_inputs; i++) {
        if (int32_t(active[i]) == kb_pad_state[i]) continue;
        kb_pad_state[i] = active[i];
        if (event_count < int(sizeof events / sizeof events[0])) events[event_count++] = {pad_codes[i], active[i]};
    }
    event_ms = (frame_index ? frame_end_of(frame_index - 1) : 0) + 1;
}

// The machine's memory for cheats and achievements, laid out as the
// achievement tools lay out a DOS machine: the game's part of conventional
// memory (from its first memory block, the environment, up to 640 KiB) at
// $000000, so that its addresses stay the same whatever lies below it; the
// part below it (the interrupt table, the BIOS data, DOS) at $100000; the
// VGA's four planes each in an address space of its own at $10000000 up,
// beyond every region of that layout. The game's own files are its saves: no
// save RAM. The system RAM is the game's part, as at $000000.
constexpr size_t conventional_bytes = 0xA0000;
constexpr size_t game_memory_at = size_t(env_seg) * 16;
constexpr size_t game_memory_bytes = conventional_bytes - game_memory_at;
constexpr size_t os_memory_start = 0x100000;
constexpr size_t vga_planes_start = 0x10000000;
void set_memory_maps() {
    static retro_memory_descriptor desc[6];
    static const char* const plane_spaces[4] = {"VGA0", "VGA1", "VGA2", "VGA3"};
    desc[0] = {RETRO_MEMDESC_SYSTEM_RAM, M, game_memory_at, 0, 0, 0, game_memory_bytes, nullptr};
    desc[1] = {RETRO_MEMDESC_SYSTEM_RAM, M, 0, os_memory_start, 0, 0, game_memory_at, nullptr};
    for (int p = 0; p < 4; p++)
        desc[2 + p] = {
            RETRO_MEMDESC_VIDEO_RAM, vga_planes + p * 65536, 0, vga_planes_start + size_t(p) * 65536, 0, 0, 65536,
            plane_spaces[p]};
    retro_memory_map map{desc, 6};
    environ_cb(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &map);
    bool achievements = true;
    environ_cb(RETRO_ENVIRONMENT_SET_SUPPORT_ACHIEVEMENTS, &achievements);
}

void set_input_descriptors() {
    static const retro_input_descriptor desc[] = {
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Left arrow (move left)"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Right arrow (move right)"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "Up arrow"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "Right Shift (fire)"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "Enter"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START, "F1"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_SELECT, "Esc (press twice)"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_X, "F2"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R2, "Right Shift (fire)"},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X, "Left/Right arrows"},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y, "Up arrow"},
        {0, 0, 0, 0, nullptr},
    };
    environ_cb(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, const_cast<retro_input_descriptor*>(desc));
}

// ---- sound ------------------------------------------------------------------

// This frame's share of the samples, the same on both channels.
void hand_over_sound() {
    uint64_t due = samples_by_end_of(frame_index) - (frame_index ? samples_by_end_of(frame_index - 1) : 0);
    int n = int(due < uint64_t(ring_count) ? due : uint64_t(ring_count));
    for (int i = 0; i < n; i++) stereo[2 * i] = stereo[2 * i + 1] = ring[(ring_start + i) % ring_size];
    ring_start = (ring_start + n) % ring_size;
    ring_count -= n;
    if (n && audio_wanted) audio_batch_cb(stereo, size_t(n));
}

// ---- options ------------------------------------------------------------------

// The back end option: "auto" (the static translation when it was made from
// the loaded code, otherwise the executor), "exec", and "static" only in a
// build that holds a translation. A value the build cannot honour (a saved
// option file of another build, a front end that hands over any text) is
// refused on screen and the core goes on as "auto".
bool backend_offers_static() { return static_translation_linked != nullptr; }

void declare_options(retro_environment_t cb) {
    unsigned version = 0;
    if (!cb(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version)) version = 0;
    if (version >= 2) {
        static retro_core_option_v2_category categories[] = {
            {"machine", "Machine", "How the game's code runs on the emulated PC."},
            {nullptr, nullptr, nullptr},
        };
        static retro_core_option_v2_definition defs[2];
        retro_core_option_v2_definition& d = defs[0];
        d = {};
        d.key = backend_key;
        d.desc = "Back end";
        d.desc_categorized = "Back end";
        d.info = backend_offers_static()
                     ? "Runs the game's code on its static translation or on the executor; both follow the same "
                       "rules. Auto takes the translation when it was made from this game's code. The executor "
                       "applies at once, the translation from the next start of the game (Restart)."
                     : "This build holds no static translation: the game's code runs on the executor.";
        d.category_key = "machine";
        int n = 0;
        d.values[n++] = {"auto", "Auto"};
        if (backend_offers_static()) d.values[n++] = {"static", "Static translation"};
        d.values[n++] = {"exec", "Executor"};
        d.default_value = "auto";
        defs[1] = {};
        retro_core_options_v2 options{categories, defs};
        if (cb(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, &options)) return;
    }
    static const retro_variable with_static[] = {
        {backend_key, "Back end (static: from the next start); auto|static|exec"},
        {nullptr, nullptr},
    };
    static const retro_variable without_static[] = {
        {backend_key, "Back end; auto|exec"},
        {nullptr, nullptr},
    };
    cb(RETRO_ENVIRONMENT_SET_VARIABLES,
       const_cast<retro_variable*>(backend_offers_static() ? with_static : without_static));
}

// Whether the static translation was made from the program loaded: known at
// its start only, as the bytes the digest takes in beyond the code may be the
// program's data, which changes as it runs.
bool translation_fits;
// What backend_choice returns for a choice that applies at the next start.
const char* const backend_unchanged = "";

// The back end the option asks for, as engine_select takes it (null: by the
// program). A value that cannot be honoured for the program loaded is said
// on screen and taken as "auto"; the translation chosen during play applies
// from the next start of the game (Restart), the run going on as it is.
const char* backend_choice(bool at_start) {
    retro_variable var{backend_key, nullptr};
    if (!environ_cb(RETRO_ENVIRONMENT_GET_VARIABLE, &var) || !var.value || std::strcmp(var.value, "auto") == 0)
        return nullptr;
    if (std::strcmp(var.value, "exec") == 0) return "exec";
    if (std::strcmp(var.value, "static") == 0) {
        if (!translation_fits) {
            notify(RETRO_LOG_WARN, "zyntar94: back end \"static\" refused: %s; running on auto",
                   static_translation_linked ? "the translation in this build was made from other code"
                                             : "this build holds no static translation");
            return nullptr;
        }
        if (at_start) return "static";
        notify(RETRO_LOG_INFO, "zyntar94: back end \"static\" applies from the next start of the game (Restart)");
        return backend_unchanged;
    }
    notify(RETRO_LOG_WARN, "zyntar94: back end \"%.40s\" is not known; running on auto", var.value);
    return nullptr;
}

void check_options() {
    bool updated = false;
    if (!environ_cb(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) || !updated || !loaded) return;
    // Both back ends keep the whole machine in R and M: between two frames
    // the run may go on on the other one.
    const char* want = backend_choice(false);
    if (want == backend_unchanged) return;
    engine_select(code_map_main, exe_name, want, backend_key);
    if (machine_ended()) log(RETRO_LOG_ERROR, "zyntar94: %s", machine_fatal_message());
}

// ---- start and end ------------------------------------------------------------

void install_hooks() {
    timing_use_virtual(1);
    timing_pump = core_pump;
    timing_present = core_present;
    timing_host_quiet_until = core_quiet_until;
    sound_tap = core_tap;
    sound_by_clock = 1;
    bios_joystick_read = core_joystick_read;
}

void clear_frontend_state() {
    frame_index = 0;
    frame_ready = 0;
    event_count = event_next = typed_count = 0;
    ring_start = ring_count = 0;
    ended_reported = false;
    for (bool& h : key_held) h = false;
    keys_to_align = false;
    esc_asked = select_held = esc_sending = false;
    esc_ask_until = 0;
}

// Builds the process from the loaded executable and chooses the back end;
// false with the message logged when the machine refused it.
bool start_program() {
    clear_frontend_state();
    if (!loader_build_process(exe.data(), uint32_t(exe.size()), exe_name, code_map_main)) return false;
    kb_input_reset();
    translation_fits = static_translation_linked && static_translation_linked->digest == code_digest(code_map_main);
    engine_select(code_map_main, exe_name, backend_choice(true), backend_key);
    return !machine_ended();
}

// The state image is made once per stop of the machine: the front end asks
// for its size and then for the bytes.
std::vector<uint8_t> image;
uint64_t image_frame = UINT64_MAX;
bool image_valid;
// After the state image: the front end's own part of the state. The frame
// count; which RetroPad inputs and which keys the machine was last told are
// held (a bit each), so that a load goes on with the releases and presses the
// run that saved it would have made, as netplay's replays and run-ahead need;
// where Select's question for Esc stands (the last frame it holds for, and
// asked, Select held, Esc sent: a bit each); then the samples not yet handed
// over.
constexpr char trailer_magic[8] = {'Z', 'L', 'R', 'T', 'R', 'L', '0', '3'};
constexpr size_t trailer_keys = (RETROK_LAST + 7) / 8;
constexpr size_t trailer_pad_at = 16, trailer_esc_at = trailer_pad_at + 2, trailer_keys_at = trailer_esc_at + 9,
                 trailer_count_at = trailer_keys_at + trailer_keys, trailer_fixed = trailer_count_at + 4;
static_assert(pad_inputs <= 16, "a bit for each RetroPad input");
// A front end that acknowledged variable sizes asks for the size before each
// save and gets the exact one; any other is told one size from the load on,
// the most a state can take (a voice beyond its room, state_image_room,
// excepted: such a state is refused with a message), and gets it padded.
bool front_variable_size;
size_t fixed_state_size;
bool too_large_reported;

size_t state_size_now() { return image.size() + trailer_fixed + 2 * size_t(ring_count); }

// The bytes of a fixed-size buffer past the state are zeros. A front end hands
// the same buffers again and again (run-ahead one, rewind two in turn), and
// zeroing most of a megabyte each time would cost run-ahead a quarter of a
// millisecond a frame: a buffer seen before holds zeros past the end of the
// state written into it last, so only the part of that state beyond the new
// one's end is zeroed again. A buffer not seen before is zeroed whole.
struct padded_buffer {
    const void* data;
    size_t size;
    size_t written;  // the end of the state written into it last
};
padded_buffer padded[4];
int padded_next;

void zero_past_state(uint8_t* data, size_t size, size_t need) {
    padded_buffer* b = nullptr;
    for (padded_buffer& p : padded)
        if (p.data == data && p.size == size) b = &p;
    if (!b) {
        b = &padded[padded_next];
        padded_next = (padded_next + 1) % 4;
        *b = {data, size, size};
    }
    if (b->written > need) std::memset(data + need, 0, b->written - need);
    b->written = need;
}
void forget_padded_buffers() {
    for (padded_buffer& p : padded) p = {};
}

void make_image() {
    if (image_valid && image_frame == frame_index) return;
    state_write_image(image);
    image_frame = frame_index;
    image_valid = true;
}

}  // namespace

bool core_state_of_program_state(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    constexpr size_t clock_at = state_header_bytes + 1 + 5 + 4;  // the first record: "clock", 8 bytes
    if (state_image_size(data, size) != size || size < clock_at + 8) return false;
    double now;
    std::memcpy(&now, data + clock_at, 8);
    if (!(now >= 0 && now < 1e12)) return false;
    // The frames whose ends, ceil((f + 1) * 1000 * den / num) ms, are at or before now.
    uint64_t frames = uint64_t(now) * hz_num / (1000 * uint64_t(hz_den));
    out.assign(data, data + size);
    out.resize(size + trailer_fixed, 0);  // nothing held, no samples waiting
    std::memcpy(out.data() + size, trailer_magic, sizeof trailer_magic);
    std::memcpy(out.data() + size + 8, &frames, 8);
    return true;
}

// ---- the libretro interface ----------------------------------------------------

RETRO_API unsigned retro_api_version() { return RETRO_API_VERSION; }

RETRO_API void retro_set_environment(retro_environment_t cb) {
    environ_cb = cb;
    declare_options(cb);
    // A RetroPad or a keyboard in the first port: a front end that offers the
    // keyboard as a device hands the keys to the game with it.
    static const retro_controller_description devices[] = {
        {"RetroPad", RETRO_DEVICE_JOYPAD},
        {"Keyboard", RETRO_DEVICE_KEYBOARD},
    };
    static const retro_controller_info ports[] = {{devices, 2}, {nullptr, 0}};
    cb(RETRO_ENVIRONMENT_SET_CONTROLLER_INFO, const_cast<retro_controller_info*>(ports));
    bool no_game = false;
    cb(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &no_game);
    retro_log_callback logging;
    log_cb = cb(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging) ? logging.log : nullptr;
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t cb) { video_cb = cb; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) { audio_batch_cb = cb; }
RETRO_API void retro_set_input_poll(retro_input_poll_t cb) { input_poll_cb = cb; }
RETRO_API void retro_set_input_state(retro_input_state_t cb) { input_state_cb = cb; }
RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API void retro_get_system_info(retro_system_info* info) {
    std::memset(info, 0, sizeof *info);
    info->library_name = "zyntar94";
    info->library_version = "1.0";
    info->valid_extensions = "exe";
    info->need_fullpath = true;
    info->block_extract = true;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
    std::memset(info, 0, sizeof *info);
    info->geometry.base_width = info->geometry.max_width = frame_w;
    info->geometry.base_height = info->geometry.max_height = frame_h;
    info->geometry.aspect_ratio = 4.0f / 3.0f;
    info->timing.fps = frame_hz;
    info->timing.sample_rate = sound_rate;
}

RETRO_API void retro_init() {}

RETRO_API void retro_deinit() {
    exe.clear();
    image.clear();
    loaded = false;
}

RETRO_API bool retro_load_game(const retro_game_info* game) {
    loaded = false;
    if (!game || !game->path) return false;
    retro_pixel_format fmt = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!environ_cb(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &fmt)) {
        log(RETRO_LOG_ERROR, "zyntar94: the front end cannot show 32-bit pixels");
        return false;
    }
    // As zyntar94 given the game on its command line: the executable, its
    // folder the data folder.
    uint32_t size = 0;
    uint8_t* file = host_file_use_game_path(game->path) ? host_file_load_game(&size) : nullptr;
    if (!file) {
        notify(RETRO_LOG_ERROR, "zyntar94: %s", host_file_game_missing());
        return false;
    }
    exe.assign(file, file + size);
    std::free(file);
    const char* saves = nullptr;
    if (!environ_cb(RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY, &saves) || !saves || !*saves) saves = nullptr;
    if (saves) std::snprintf(host_save_dir, sizeof host_save_dir, "%s%s", saves, DIR_SEP_TEXT);
    else std::snprintf(host_save_dir, sizeof host_save_dir, "%s", host_data_dir);

    install_hooks();
    char why[400];
    if (loader_entry_mismatch(exe.data(), uint32_t(exe.size()), exe_name, code_map_main, why, sizeof why)) {
        notify(RETRO_LOG_ERROR, "zyntar94: %s", why);
        return false;
    }
    if (!start_program()) {
        notify(RETRO_LOG_ERROR, "zyntar94: %s", machine_fatal_message());
        machine_reset();
        return false;
    }
    can_dupe = false;
    if (!environ_cb(RETRO_ENVIRONMENT_GET_CAN_DUPE, &can_dupe)) can_dupe = false;
    retro_keyboard_callback keys{keyboard_event};
    environ_cb(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &keys);
    set_input_descriptors();
    set_memory_maps();
    // RetroArch's hotkeys (Space, Esc, the letters of its RetroPad on the
    // keyboard) take the keys before the game unless its Game Focus is on,
    // which no core can turn on for the player: say so once.
    notify(RETRO_LOG_INFO, "zyntar94: Scroll Lock gives the keyboard to the game");
    // The exact size follows the voice playing and the files open: a front
    // end that can take that says so in its answer. A state is the same bytes
    // on every host (fixed-width little-endian fields, open files by folder
    // and name), so it is neither endian- nor platform-dependent.
    uint64_t quirks = RETRO_SERIALIZATION_QUIRK_CORE_VARIABLE_SIZE;
    front_variable_size = environ_cb(RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS, &quirks) &&
                          (quirks & RETRO_SERIALIZATION_QUIRK_FRONT_VARIABLE_SIZE);
    fixed_state_size = state_image_room() + trailer_fixed + 2 * size_t(ring_size);
    forget_padded_buffers();
    too_large_reported = false;
    loaded = true;
    image_valid = false;
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }

RETRO_API void retro_unload_game() {
    loaded = false;
    image_valid = false;
    forget_padded_buffers();
    machine_reset();
}

RETRO_API unsigned retro_get_region() { return RETRO_REGION_NTSC; }

RETRO_API void retro_reset() {
    if (!loaded) return;
    image_valid = false;
    if (!start_program()) log(RETRO_LOG_ERROR, "zyntar94: %s", machine_fatal_message());
}

RETRO_API void retro_run() {
    check_options();
    int av = 3;
    if (!environ_cb(RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE, &av)) av = 3;
    video_wanted = (av & 1) != 0;
    audio_wanted = (av & 2) != 0;
    take_input();
    if (loaded && !machine_ended()) {
        frame_end_ms = frame_end_of(frame_index);
        frame_ready = 0;
        while (!frame_ready && machine_run_frame()) {
        }
    }
    if (machine_ended() && !ended_reported) {
        ended_reported = true;
        if (machine_stop == machine_stop_fatal) notify(RETRO_LOG_ERROR, "zyntar94: %s", machine_fatal_message());
        else log(RETRO_LOG_INFO, "zyntar94: the program ended with status %d", machine_status);
        environ_cb(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
    }
    video_cb(video_wanted || !can_dupe ? video : nullptr, frame_w, frame_h, frame_w * 4);
    hand_over_sound();
    frame_index++;
    image_valid = false;
}

RETRO_API size_t retro_serialize_size() {
    if (!loaded || machine_ended()) return 0;
    if (!front_variable_size) return fixed_state_size;
    make_image();
    return state_size_now();
}

RETRO_API bool retro_serialize(void* data, size_t size) {
    if (!loaded || machine_ended()) return false;
    uint8_t* p = static_cast<uint8_t*>(data);
    size_t tail = trailer_fixed + 2 * size_t(ring_count), image_size;
    if (front_variable_size) {
        // The image whose exact size the front end was told.
        make_image();
        image_size = image.size();
        if (size >= image_size + tail) std::memcpy(p, image.data(), image_size);
    } else {
        // Straight into the front end's buffer, as run-ahead takes one every frame.
        image_size = state_write_image_to(p, size > tail ? size - tail : 0);
    }
    size_t need = image_size + tail;
    if (size < need) {
        if (!too_large_reported)
            notify(RETRO_LOG_ERROR, "zyntar94: state not saved: it takes %zu bytes, more than the %zu kept for it%s",
                   need, size, front_variable_size ? "" : " (the voice playing is too long)");
        too_large_reported = true;
        return false;
    }
    too_large_reported = false;
    p += image_size;
    std::memcpy(p, trailer_magic, sizeof trailer_magic);
    std::memcpy(p + 8, &frame_index, 8);
    uint16_t pad_bits = 0;
    for (int i = 0; i < pad_inputs; i++) pad_bits = uint16_t(pad_bits | (kb_pad_state[i] ? 1 << i : 0));
    std::memcpy(p + trailer_pad_at, &pad_bits, 2);
    std::memcpy(p + trailer_esc_at, &esc_ask_until, 8);
    p[trailer_esc_at + 8] = uint8_t((esc_asked ? 1 : 0) | (select_held ? 2 : 0) | (esc_sending ? 4 : 0));
    std::memset(p + trailer_keys_at, 0, trailer_keys);
    for (unsigned k = 0; k < RETROK_LAST; k++)
        if (key_held[k]) p[trailer_keys_at + k / 8] = uint8_t(p[trailer_keys_at + k / 8] | 1 << (k % 8));
    uint32_t n = uint32_t(ring_count);
    std::memcpy(p + trailer_count_at, &n, 4);
    for (int i = 0; i < ring_count; i++) std::memcpy(p + trailer_fixed + 2 * i, &ring[(ring_start + i) % ring_size], 2);
    zero_past_state(static_cast<uint8_t*>(data), size, need);
    return true;
}

RETRO_API bool retro_unserialize(const void* data, size_t size) {
    if (!loaded) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t image_size = state_image_size(p, size);
    if (image_size == 0 || size < image_size + trailer_fixed ||
        std::memcmp(p + image_size, trailer_magic, sizeof trailer_magic) != 0) {
        notify(RETRO_LOG_ERROR, "zyntar94: state not loaded: the data is no state of this core");
        return false;
    }
    const uint8_t* t = p + image_size;
    uint64_t frames;
    uint32_t n;
    std::memcpy(&frames, t + 8, 8);
    std::memcpy(&n, t + trailer_count_at, 4);
    if (n > uint32_t(ring_size) || size < image_size + trailer_fixed + 2 * size_t(n)) {
        notify(RETRO_LOG_ERROR, "zyntar94: state not loaded: the data is cut short");
        return false;
    }
    char msg[1600];
    if (!machine_load_state(p, image_size, "the state", msg, sizeof msg)) {
        notify(RETRO_LOG_ERROR, "zyntar94: state not loaded: %s", msg);
        return false;
    }
    frame_index = frames;
    uint16_t pad_bits;
    std::memcpy(&pad_bits, t + trailer_pad_at, 2);
    for (int i = 0; i < pad_inputs; i++) kb_pad_state[i] = (pad_bits >> i) & 1;
    std::memcpy(&esc_ask_until, t + trailer_esc_at, 8);
    esc_asked = t[trailer_esc_at + 8] & 1;
    select_held = t[trailer_esc_at + 8] & 2;
    esc_sending = t[trailer_esc_at + 8] & 4;
    for (unsigned k = 0; k < RETROK_LAST; k++) key_held[k] = (t[trailer_keys_at + k / 8] >> (k % 8)) & 1;
    keys_to_align = true;
    ring_start = 0;
    ring_count = int(n);
    for (uint32_t i = 0; i < n; i++) std::memcpy(&ring[i], t + trailer_fixed + 2 * i, 2);
    image_valid = false;
    return true;
}

RETRO_API void retro_cheat_reset() {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}
RETRO_API void* retro_get_memory_data(unsigned id) {
    return loaded && id == RETRO_MEMORY_SYSTEM_RAM ? static_cast<void*>(M + game_memory_at) : nullptr;
}
RETRO_API size_t retro_get_memory_size(unsigned id) {
    return loaded && id == RETRO_MEMORY_SYSTEM_RAM ? game_memory_bytes : 0;
}
