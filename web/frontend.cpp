// zyntar94 in the browser: a small libretro front end of our own around the
// core (libretro/core.cpp, linked into the same module), with the functions
// the page calls (web/API.md). The page puts the game's files in /game and
// the per-user folder's in /save, then runs one frame per display period of
// the game; everything about the machine, its frames, sound, keys and states
// is the core's.
#include <emscripten/emscripten.h>
#include <libretro.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frontend.h"
#include "core_state.h"
#include "pc/state_file.h"
#include "translated/translated.h"

namespace {

// The page's zy_ calls drive a libretro core, which answers through the callbacks that start()
// registers. Pad input waits in globals until the core asks for it; running a frame collects
// picture and sound in fixed arrays, which the page then reads through pointers. No frame runs
// without a loaded game, or once the core has asked to shut down, until a reset, a load or a
// restored state clears that flag.
constexpr unsigned frame_w = 320, frame_h = 200;
const char* const save_folder = "/save";

// What the page has handed in.
int engine_wanted;  // 0 auto, 1 static, 2 exec
// Bit n is the button with libretro joypad id n.
unsigned pad_buttons;
int pad_x, pad_y;

// What the core has handed out.
retro_keyboard_event_t keyboard;
bool ended;
// Holds one text at a time: a log line from the core or a refusal replaces whatever was there.
char message[2048];
uint32_t picture[frame_w * frame_h];  // RGBA bytes
constexpr int audio_max = 4096;       // stereo frames; a frame brings 630
int16_t audio[2 * audio_max];
int audio_frames;

// Either vector may move when it grows, so a pointer the page got earlier must then be fetched
// again.
std::vector<uint8_t> state, buffer;
bool started, loaded;

void RETRO_CALLCONV log_line(retro_log_level, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    size_t n = std::strlen(message);
    while (n && (message[n - 1] == '\n' || message[n - 1] == '\r')) message[--n] = 0;
}

bool RETRO_CALLCONV environment(unsigned cmd, void* data) {
    switch (cmd) {
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        // Any other format is refused, because video() reads the frame as 32-bit words.
        return *static_cast<retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_XRGB8888;
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY: *static_cast<const char**>(data) = save_folder; return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE: static_cast<retro_log_callback*>(data)->log = log_line; return true;
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
        keyboard = static_cast<retro_keyboard_callback*>(data)->callback;
        return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        static const char* const engines[] = {"auto", "static", "exec"};
        // Answers with the same value whichever variable is asked for. zy_load_game has checked
        // that engine_wanted is 0 to 2 before storing it.
        static_cast<retro_variable*>(data)->value = engines[engine_wanted];
        return true;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE: *static_cast<bool*>(data) = false; return true;
    case RETRO_ENVIRONMENT_SHUTDOWN: ended = true; return true;
    case RETRO_ENVIRONMENT_SET_VARIABLES:
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
    case RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS:
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME: return true;
    default: return false;
    }
}

// The core's XRGB8888 frame as the canvas takes it: the bytes R, G, B, 255,
// one little-endian word a pixel.
void RETRO_CALLCONV video(const void* data, unsigned w, unsigned h, size_t pitch) {
    // libretro passes null for a repeated frame; the previous picture then stays.
    if (!data || w != frame_w || h != frame_h) return;
    for (unsigned y = 0; y < h; y++) {
        // pitch counts bytes, not pixels, and may be larger than a row's 1280.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(data) + y * pitch);
        uint32_t* out = picture + y * frame_w;
        for (unsigned x = 0; x < w; x++) {
            uint32_t p = row[x];
            // Swaps red and blue: 0x00112233 becomes 0xFF332211, which lies in memory as 11 22 33
            // FF.
            out[x] = 0xFF000000u | (p & 0xFF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
        }
    }
}

size_t RETRO_CALLCONV audio_batch(const int16_t* data, size_t frames) {
    // Takes only what still fits: with 4000 frames held, 96 of the next 630 are copied. The rest
    // is dropped, yet the core is told that all were consumed, so it has no reason to send them
    // again.
    size_t n = frames < size_t(audio_max - audio_frames) ? frames : size_t(audio_max - audio_frames);
    std::memcpy(audio + 2 * audio_frames, data, n * 4);
    audio_frames += int(n);
    return frames;
}

void RETRO_CALLCONV input_poll() {}

int16_t RETRO_CALLCONV input_state(unsigned port, unsigned device, unsigned index, unsigned id) {
    if (port != 0) return 0;
    if (device == RETRO_DEVICE_JOYPAD) return id < 16 ? int16_t((pad_buttons >> id) & 1) : 0;
    if (device == RETRO_DEVICE_ANALOG && index == RETRO_DEVICE_INDEX_ANALOG_LEFT)
        return int16_t(id == RETRO_DEVICE_ID_ANALOG_X ? pad_x : pad_y);
    return 0;
}

void start() {
    // Several entry points call this, but the core is initialised once. The environment callback
    // must be set before retro_init, which may already use it.
    if (started) return;
    started = true;
    retro_set_environment(environment);
    retro_set_video_refresh(video);
    retro_set_audio_sample_batch(audio_batch);
    retro_set_input_poll(input_poll);
    retro_set_input_state(input_state);
    retro_init();
    // Opaque black until the first frame arrives.
    for (uint32_t& p : picture) p = 0xFF000000u;
}

int clamp_axis(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

}  // namespace

int web_refuse(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    return 0;
}

extern "C" {

EMSCRIPTEN_KEEPALIVE int zy_load_game(const char* path, int engine) {
    start();
    if (loaded) retro_unload_game();
    loaded = ended = false;
    message[0] = 0;
    audio_frames = 0;
    // Drops the previous game's callback before the load, in which the core may register a new
    // one.
    keyboard = nullptr;
    // By now the old game is unloaded, so a refused number leaves no game loaded.
    if (engine < 0 || engine > 2) return web_refuse("zyntar94: no back end %d (0 auto, 1 static, 2 exec)", engine);
    engine_wanted = engine;
    // Only the path is passed, with no data, so the core has to read the file itself.
    retro_game_info game{path, nullptr, 0, nullptr};
    loaded = retro_load_game(&game);
    return loaded;
}

EMSCRIPTEN_KEEPALIVE void zy_unload_game() {
    if (loaded) retro_unload_game();
    loaded = false;
}

EMSCRIPTEN_KEEPALIVE void zy_reset() {
    if (!loaded) return;
    ended = false;
    retro_reset();
}

EMSCRIPTEN_KEEPALIVE int zy_has_translation() { return static_translation_linked != nullptr; }

EMSCRIPTEN_KEEPALIVE const char* zy_message() { return message; }
EMSCRIPTEN_KEEPALIVE int zy_ended() { return ended; }

EMSCRIPTEN_KEEPALIVE int zy_run_frame() {
    // Cleared before the check, so that a call that runs no frame leaves no old sound to be played
    // again.
    audio_frames = 0;
    if (!loaded || ended) return 0;
    retro_run();
    // Also 0 for the very frame in which the core asked to shut down.
    return !ended;
}

EMSCRIPTEN_KEEPALIVE uint8_t* zy_picture() { return reinterpret_cast<uint8_t*>(picture); }
EMSCRIPTEN_KEEPALIVE int16_t* zy_audio() { return audio; }
EMSCRIPTEN_KEEPALIVE int zy_audio_frames() { return audio_frames; }
EMSCRIPTEN_KEEPALIVE int zy_sample_rate() {
    start();
    retro_system_av_info av;
    retro_get_system_av_info(&av);
    return int(av.timing.sample_rate);
}
EMSCRIPTEN_KEEPALIVE int zy_frame_rate_millis() {
    start();
    retro_system_av_info av;
    retro_get_system_av_info(&av);
    // Adding 0.5 rounds to the nearest thousandth: 70.086 frames a second gives 70086.
    return int(av.timing.fps * 1000 + 0.5);
}

EMSCRIPTEN_KEEPALIVE void zy_key(int code, int down) {
    // Ignored until the core has registered a callback. Code 0 is libretro's unknown key;
    // character and modifiers are passed as 0.
    if (keyboard && code > 0) keyboard(down != 0, unsigned(code), 0, 0);
}

EMSCRIPTEN_KEEPALIVE void zy_pad(int buttons, int x, int y) {
    pad_buttons = unsigned(buttons);
    // Clamped because input_state narrows to 16 bits: 40000 becomes 32767 instead of wrapping to a
    // negative position.
    pad_x = clamp_axis(x);
    pad_y = clamp_axis(y);
}

EMSCRIPTEN_KEEPALIVE int zy_state_save() {
    // Emptied first, so that a failed save does not leave an older state to be taken for the new
    // one.
    state.clear();
    size_t n = loaded ? retro_serialize_size() : 0;
    if (n == 0) return web_refuse("zyntar94: state not saved: no game is running");
    state.resize(n);
    if (!retro_serialize(state.data(), n)) {
        state.clear();
        return 0;
    }
    return int(n);
}

EMSCRIPTEN_KEEPALIVE uint8_t* zy_state_data() { return state.data(); }

// The leading part of the last state taken that is a state file of the
// zyntar94 program (the core's own part follows it).
EMSCRIPTEN_KEEPALIVE int zy_state_program_size() { return int(state_image_size(state.data(), state.size())); }

EMSCRIPTEN_KEEPALIVE uint8_t* zy_buffer(int size) {
    if (size < 0) return nullptr;
    // Grows but does not shrink, so a pointer stays good until a larger size is requested.
    if (buffer.size() < size_t(size)) buffer.resize(size_t(size));
    return buffer.data();
}

EMSCRIPTEN_KEEPALIVE int zy_state_load(const uint8_t* data, int size) {
    if (!loaded) return web_refuse("zyntar94: state not loaded: no game is loaded");
    if (size <= 0) return web_refuse("zyntar94: state not loaded: the data is no state of this core");
    // Declared outside the if because data may point into it until retro_unserialize has read it.
    std::vector<uint8_t> whole;
    if (core_state_of_program_state(data, size_t(size), whole)) {
        data = whole.data();
        size = int(whole.size());
    }
    if (!retro_unserialize(data, size_t(size))) return 0;
    // Only a state that was accepted lets an ended game run on.
    ended = false;
    return 1;
}

}  // extern "C"
