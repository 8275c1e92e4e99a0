// A libretro front end of our own for the tests: it loads a core with dlopen,
// hands it the callbacks and runs it frame by frame, as RetroArch would.
//
//   libretro_frontend play CORE EXE ENGINE KEYS SHOTS OUT
//       plays EXE (a copy in a fresh folder OUT/game with the files beside
//       it) on the back end ENGINE (auto, static or exec: the core option),
//       typing the key script KEYS (as ZYNTAR_INPUT, times in ms) on the
//       keyboard callback at the first frame whose keys reach the machine at
//       or after each time, until the program ends (at most 60 s). Writes, for
//       each entry TIME:NAME of SHOTS, the picture of the first frame that
//       ends at or after TIME as OUT/NAME; the sound (left channel; the right
//       must equal it) as OUT/sound.wav; and what a zyntar94 run must be given
//       to see the same: OUT/keys.txt (its ZYNTAR_INPUT) and OUT/shots.txt
//       (its ZYNTAR_SHOT). Checks that every frame hands over its share of
//       the 44100 samples a second.
//   libretro_frontend states CORE EXE ENGINE [once]
//       plays a game, takes a state, plays 150 frames with keys, loads the
//       state and plays them again: pictures and sound must be the same to
//       the bit, and the state taken again the same bytes (a damaged one is
//       refused, on screen too); then loads the game anew and the state
//       before its first frame: the same pictures.
//       The front end acknowledges variable state sizes, and the size must
//       follow the voices, and a buffer a byte short of it be refused with a
//       message and left as it was; with "once" it does not, and takes a
//       state into one buffer after every frame, as run-ahead does: the size
//       asked for right after the load must hold every state.
//   libretro_frontend refuse CORE FOREIGN.EXE MISSING.EXE EXE OUT
//       a foreign executable and a missing one are refused (retro_load_game
//       returns false, the log says why: OUT/foreign.txt, OUT/missing.txt,
//       and so does a message on screen, through SET_MESSAGE_EXT or, with
//       no newer message interface, SET_MESSAGE), and the process goes on
//       to play EXE.
//   libretro_frontend hidden CORE EXE
//       a state in play, then 60 frames shown; the state again (in the game
//       loaded anew), 30 frames with video and sound off, which must hand over
//       no new picture (the last one again, or duplicates where the front end
//       takes them) and no sound, then 30 shown: the same as before.
//   libretro_frontend memory CORE EXE
//       walks the memory map as rcheevos does for MS-DOS: the game's part of
//       conventional memory at $000000 (the system RAM too), the system's at
//       $100000 (the interrupt table: the game's keyboard vector), nothing in
//       the padding, the VGA planes beyond the layout; from a state in play,
//       the stand-in's 3 lives are found at their address there, and its
//       lives and then its score written there change the line at the top
//       of the screen that shows them, and nothing else.
//   libretro_frontend where EXE
//       prints where the stand-in keeps its score and its lives in that
//       layout (hexadecimal), for the RetroArch tests.
//   libretro_frontend options CORE EXE 0|1
//       the back end option offers static (1) or not (0), through version 2
//       options and the old variables; each value saved or chosen during
//       play leaves the game playing, one the core cannot honour said on
//       screen.
//   libretro_frontend info CORE EXE INFO
//       every claim of the info file INFO holds for the core.
//   libretro_frontend pad CORE EXE
//       the core declares a RetroPad and a keyboard and says how the keyboard
//       reaches the game; Select asks before it sends Esc.
//   libretro_frontend joystick CORE EXE
//       with a zyntar.cfg that asks for the joystick, the RetroPad's fire
//       starts a game and its left stick moves the ship, read through the
//       BIOS joystick: held left, the ship ends elsewhere than with the stick
//       at rest, where it stays.
// Exit status 0 when every check holds, 1 otherwise (with a line saying why).
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "libretro/core_api.h"
#include "tests/libretro/frontend_util.h"

namespace fs = std::filesystem;

namespace {

// ---- the core ------------------------------------------------------------------

libretro_core core;

// ---- what the core hands the front end ----------------------------------------

std::string engine = "auto";
std::string save_dir;
std::string log_text;
retro_keyboard_event_t keyboard;
bool shutdown_asked;
bool xrgb;
unsigned descriptors;
uint64_t quirks;
bool variable_size = true;  // the front end acknowledges variable state sizes
// Messages on screen: the newest interface the front end answers for (0: only
// RETRO_ENVIRONMENT_SET_MESSAGE), and what came through each.
unsigned message_version = 1;
// RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE's answer (bit 0 video, bit 1
// sound), whether the front end takes duplicate frames, and how many came.
int av_enable = 3;
// The core's memory map.
std::vector<retro_memory_descriptor> memory_map;
bool dupes_taken;
int dupes;
// What the core declares: its options (the values offered for the back end,
// through whichever interface the front end's options_version allows), its
// controllers, whether it supports achievements and whether it set a
// keyboard callback; and an option change the front end reports once.
unsigned options_version = 2;
std::vector<std::string> backend_values;
bool options_v2, options_v0;
std::vector<std::pair<std::string, unsigned>> controllers;
bool achievements, no_game_declared, no_game_support = true, hw_render_asked, subsystems_declared,
                                     disk_control_declared;
bool option_updated;
std::string shown, shown_plain;
// With a buffer: a state taken into it after every frame, its size asked for
// each time (which must not change).
std::vector<uint8_t>* state_each_frame;
size_t longest_state_each_frame;  // the most bytes of it a state used

// The bytes a state in a fixed-size buffer uses: its image (header and the
// payload the header gives), then the core's trailer (magic, frame count,
// RetroPad bits, Select's question for Esc, key bits, sample count) with its
// samples.
size_t state_used(const std::vector<uint8_t>& b) {
    constexpr size_t count_at = 8 + 8 + 2 + 9 + (RETROK_LAST + 7) / 8;
    uint64_t payload;
    uint32_t samples;
    std::memcpy(&payload, b.data() + 24, 8);
    std::memcpy(&samples, b.data() + 40 + payload + count_at, 4);
    return size_t(40 + payload + count_at + 4 + 2 * uint64_t(samples));
}
std::vector<size_t> sizes_seen;
std::vector<uint32_t> picture(320 * 200);
std::vector<int16_t> frame_sound;
bool stereo_differs;
int16_t pad_buttons[16];
int16_t left_stick_x;

void RETRO_CALLCONV log_line(retro_log_level, const char* fmt, ...) {
    char msg[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    log_text += msg;
    std::fputs(msg, stderr);
}

bool RETRO_CALLCONV environment(unsigned cmd, void* data) {
    switch (cmd) {
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE: static_cast<retro_log_callback*>(data)->log = log_line; return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        xrgb = *static_cast<retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_XRGB8888;
        return xrgb;
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY: *static_cast<const char**>(data) = save_dir.c_str(); return true;
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
        keyboard = static_cast<retro_keyboard_callback*>(data)->callback;
        return true;
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS: {
        descriptors = 0;
        for (auto* d = static_cast<retro_input_descriptor*>(data); d->description; d++) descriptors++;
        return true;
    }
    case RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS:
        quirks = *static_cast<uint64_t*>(data);
        if (variable_size) *static_cast<uint64_t*>(data) |= RETRO_SERIALIZATION_QUIRK_FRONT_VARIABLE_SIZE;
        return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* v = static_cast<retro_variable*>(data);
        if (std::strcmp(v->key, "zyntar94_backend") != 0) return false;
        v->value = engine.c_str();
        return true;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool*>(data) = option_updated;
        option_updated = false;
        return true;
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION: *static_cast<unsigned*>(data) = options_version; return true;
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2: {
        if (options_version < 2) fail("options of version 2 given to a front end of version %u", options_version);
        options_v2 = true;
        backend_values.clear();
        for (auto* d = static_cast<const retro_core_options_v2*>(data)->definitions; d->key; d++)
            if (std::strcmp(d->key, "zyntar94_backend") == 0)
                for (auto* v = d->values; v->value; v++) backend_values.push_back(v->value);
        return true;
    }
    case RETRO_ENVIRONMENT_SET_VARIABLES: {
        options_v0 = true;
        backend_values.clear();
        for (auto* v = static_cast<const retro_variable*>(data); v->key; v++) {
            if (std::strcmp(v->key, "zyntar94_backend") != 0) continue;
            std::string list = std::strchr(v->value, ';') + 2;
            for (size_t at = 0, bar; at <= list.size(); at = bar + 1) {
                bar = list.find('|', at);
                if (bar == std::string::npos) bar = list.size();
                backend_values.push_back(list.substr(at, bar - at));
            }
        }
        return true;
    }
    case RETRO_ENVIRONMENT_SET_CONTROLLER_INFO:
        controllers.clear();
        for (auto* port = static_cast<const retro_controller_info*>(data); port->types; port++)
            for (unsigned i = 0; i < port->num_types; i++)
                controllers.push_back({port->types[i].desc, port->types[i].id});
        return true;
    case RETRO_ENVIRONMENT_SET_SUPPORT_ACHIEVEMENTS: achievements = *static_cast<const bool*>(data); return true;
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
        no_game_declared = true;
        no_game_support = *static_cast<const bool*>(data);
        return true;
    case RETRO_ENVIRONMENT_SET_HW_RENDER: hw_render_asked = true; return false;
    case RETRO_ENVIRONMENT_SET_SUBSYSTEM_INFO: subsystems_declared = true; return true;
    case RETRO_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE:
    case RETRO_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE: disk_control_declared = true; return true;
    case RETRO_ENVIRONMENT_SHUTDOWN: shutdown_asked = true; return true;
    case RETRO_ENVIRONMENT_SET_MEMORY_MAPS: {
        auto* m = static_cast<const retro_memory_map*>(data);
        memory_map.assign(m->descriptors, m->descriptors + m->num_descriptors);
        return true;
    }
    case RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE: *static_cast<int*>(data) = av_enable; return true;
    case RETRO_ENVIRONMENT_GET_CAN_DUPE: *static_cast<bool*>(data) = dupes_taken; return true;
    case RETRO_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION: *static_cast<unsigned*>(data) = message_version; return true;
    case RETRO_ENVIRONMENT_SET_MESSAGE_EXT: {
        auto* m = static_cast<const retro_message_ext*>(data);
        if (message_version < 1) fail("a message through an interface the front end does not have");
        if (m->target == RETRO_MESSAGE_TARGET_LOG || m->duration == 0) fail("a message not shown: %s", m->msg);
        shown += std::string(m->msg) + "\n";
        return true;
    }
    case RETRO_ENVIRONMENT_SET_MESSAGE: {
        auto* m = static_cast<const retro_message*>(data);
        if (m->frames == 0) fail("a message shown for no frame: %s", m->msg);
        shown_plain += std::string(m->msg) + "\n";
        return true;
    }
    default: return false;
    }
}

void RETRO_CALLCONV video(const void* data, unsigned w, unsigned h, size_t pitch) {
    if (!data && dupes_taken && !(av_enable & 1)) {
        dupes++;
        return;
    }
    if (!data || w != 320 || h != 200) {
        std::fprintf(stderr, "frontend: a frame of %ux%u\n", w, h);
        std::exit(1);
    }
    for (unsigned y = 0; y < h; y++)
        std::memcpy(&picture[y * 320], static_cast<const uint8_t*>(data) + y * pitch, 320 * 4);
}

size_t RETRO_CALLCONV audio_batch(const int16_t* data, size_t frames) {
    for (size_t i = 0; i < frames; i++) {
        stereo_differs |= data[2 * i] != data[2 * i + 1];
        frame_sound.push_back(data[2 * i]);
    }
    return frames;
}

void RETRO_CALLCONV audio_sample(int16_t, int16_t) {}
void RETRO_CALLCONV input_poll() {}
int16_t RETRO_CALLCONV input_state(unsigned port, unsigned device, unsigned index, unsigned id) {
    if (port != 0) return 0;
    if (device == RETRO_DEVICE_ANALOG)
        return index == RETRO_DEVICE_INDEX_ANALOG_LEFT && id == RETRO_DEVICE_ID_ANALOG_X ? left_stick_x : 0;
    return device == RETRO_DEVICE_JOYPAD && id < 16 ? pad_buttons[id] : 0;
}

void start_core() {
    core.set_environment(environment);
    core.set_video_refresh(video);
    core.set_audio_sample(audio_sample);
    core.set_audio_sample_batch(audio_batch);
    core.set_input_poll(input_poll);
    core.set_input_state(input_state);
    core.init();
    if (core.api_version() != RETRO_API_VERSION) fail("the core speaks API version %u", core.api_version());
}

// A folder of its own holding a copy of EXE and the files beside it, and a
// save folder; returns the path of the copy.
std::string game_folder(const std::string& exe, const std::string& out) {
    fs::path game = fs::path(out) / "game", saves = fs::path(out) / "saves";
    fs::remove_all(game);
    fs::remove_all(saves);
    fs::create_directories(game);
    fs::create_directories(saves);
    for (const auto& e : fs::directory_iterator(fs::path(exe).parent_path()))
        if (e.is_regular_file()) fs::copy_file(e.path(), game / e.path().filename());
    save_dir = saves.string();
    return (game / fs::path(exe).filename()).string();
}

bool load(const std::string& path) {
    retro_game_info info{path.c_str(), nullptr, 0, nullptr};
    log_text.clear();
    return core.load_game(&info);
}

// ---- frames and their timing ---------------------------------------------------

// Frame f ends at the first poll of the millisecond ceil((f + 1) * 1000 / 70.086);
// what is typed before it reaches the machine 1 ms after the previous end.
uint32_t frame_end_ms(uint64_t f) { return uint32_t(((f + 1) * 1000000 + 70085) / 70086); }
uint32_t keys_ms(uint64_t f) { return (f ? frame_end_ms(f - 1) : 0) + 1; }
uint64_t samples_by_end_of(uint64_t f) { return (f + 1) * 44100000ull / 70086; }

struct script_entry {
    uint32_t time;
    unsigned code;  // PC key code as in ZYNTAR_INPUT
    bool down;
};

// ZYNTAR_INPUT's syntax: TIME:CODE taps (released 100 ms later), TIME:CODE+ and TIME:CODE- press and release.
std::vector<script_entry> parse_keys(const char* s) {
    std::vector<script_entry> out;
    while (*s) {
        char* end;
        uint32_t t = uint32_t(std::strtoul(s, &end, 10));
        if (*end != ':') break;
        unsigned code = unsigned(std::strtoul(end + 1, &end, 16));
        if (*end == '+' || *end == '-') {
            out.push_back({t, code, *end == '+'});
            end++;
        } else {
            out.push_back({t, code, true});
            out.push_back({t + 100, code, false});
        }
        s = *end == ',' ? end + 1 : end;
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const script_entry& a, const script_entry& b) { return a.time < b.time; });
    return out;
}

// The keys the scripts here type, as the front end's key codes.
unsigned retro_key_of(unsigned code) {
    switch (code) {
    case 0x01: return RETROK_ESCAPE;
    case 0x12: return RETROK_e;
    case 0x1C: return RETROK_RETURN;
    case 0x1E: return RETROK_a;
    case 0x2E: return RETROK_c;
    case 0x39: return RETROK_SPACE;
    case 0x14B: return RETROK_LEFT;
    case 0x14D: return RETROK_RIGHT;
    default: fail("the script types %X, which this front end has no key for", code);
    }
}

// Runs frame f; the sound it hands over must be its share.
void run_frame(uint64_t f) {
    frame_sound.clear();
    core.run();
    uint64_t due = av_enable & 2 ? samples_by_end_of(f) - (f ? samples_by_end_of(f - 1) : 0) : 0;
    if (!shutdown_asked && frame_sound.size() != due)
        fail("frame %llu handed over %zu samples, not %llu", (unsigned long long)f, frame_sound.size(),
             (unsigned long long)due);
    if (stereo_differs) fail("frame %llu: the channels differ", (unsigned long long)f);
    size_t size = core.serialize_size();
    if (sizes_seen.empty() || sizes_seen.back() != size) sizes_seen.push_back(size);
    if (state_each_frame) {
        if (size != state_each_frame->size())
            fail("frame %llu: the state size went from %zu to %zu", (unsigned long long)f, state_each_frame->size(),
                 size);
        if (!core.serialize(state_each_frame->data(), size))
            fail("frame %llu: no state in the buffer allocated once: %s", (unsigned long long)f, log_text.c_str());
        longest_state_each_frame = std::max(longest_state_each_frame, state_used(*state_each_frame));
    }
}

bool write_bmp(const std::string& path) {
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(picture.data(), 320, 200, 32, 320 * 4, SDL_PIXELFORMAT_ARGB8888);
    bool ok = s && SDL_SaveBMP(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

void put_le(FILE* f, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) std::fputc(int((v >> (8 * i)) & 0xFF), f);
}

bool write_wav(const std::string& path, const std::vector<int16_t>& s) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    uint32_t bytes = uint32_t(s.size() * 2);
    std::fputs("RIFF", f);
    put_le(f, 36 + bytes, 4);
    std::fputs("WAVEfmt ", f);
    put_le(f, 16, 4);
    put_le(f, 1, 2);
    put_le(f, 1, 2);
    put_le(f, 44100, 4);
    put_le(f, 88200, 4);
    put_le(f, 2, 2);
    put_le(f, 16, 2);
    std::fputs("data", f);
    put_le(f, bytes, 4);
    for (int16_t v : s) put_le(f, uint16_t(v), 2);
    return std::fclose(f) == 0;
}

// ---- the modes -----------------------------------------------------------------

int play(const char* exe, const char* keys, const char* shots, const std::string& out) {
    fs::create_directories(out);
    if (!load(game_folder(exe, out))) fail("the core refused %s: %s", exe, log_text.c_str());
    if (!xrgb) fail("the core did not ask for XRGB8888");
    retro_system_av_info av;
    core.get_system_av_info(&av);
    if (av.geometry.base_width != 320 || av.geometry.base_height != 200 ||
        std::fabs(av.geometry.aspect_ratio - 4.0f / 3.0f) > 1e-6 || av.timing.fps != 70.086 ||
        av.timing.sample_rate != 44100.0)
        fail("the core reports %ux%u, aspect %f, %f Hz, %f samples a second", av.geometry.base_width,
             av.geometry.base_height, double(av.geometry.aspect_ratio), av.timing.fps, av.timing.sample_rate);
    if (!keyboard) fail("the core set no keyboard callback");

    std::vector<script_entry> script = parse_keys(keys);
    struct shot {
        uint32_t time;
        std::string name;
    };
    std::vector<shot> wanted;
    for (const char* s = shots; *s;) {
        char* end;
        uint32_t t = uint32_t(std::strtoul(s, &end, 10));
        if (*end != ':') break;
        const char* name = end + 1;
        const char* stop = std::strchr(name, ',');
        wanted.push_back({t, std::string(name, stop ? size_t(stop - name) : std::strlen(name))});
        s = stop ? stop + 1 : name + std::strlen(name);
    }
    FILE* aligned = std::fopen((out + "/keys.txt").c_str(), "w");
    std::string shot_list;
    std::vector<int16_t> sound;
    size_t next_key = 0, next_shot = 0;
    const uint64_t max_frames = 60 * 70;
    uint64_t f = 0;
    for (; f < max_frames && !shutdown_asked; f++) {
        uint32_t at = keys_ms(f);
        for (; next_key < script.size() && script[next_key].time <= at; next_key++) {
            const script_entry& e = script[next_key];
            unsigned key = retro_key_of(e.code);
            keyboard(e.down, key, 0, 0);
            // Space also holds Right Shift (the game's fire key).
            if (key == RETROK_SPACE) std::fprintf(aligned, "%u:36%c\n", at, e.down ? '+' : '-');
            std::fprintf(aligned, "%u:%x%c\n", at, e.code, e.down ? '+' : '-');
        }
        run_frame(f);
        sound.insert(sound.end(), frame_sound.begin(), frame_sound.end());
        for (; next_shot < wanted.size() && wanted[next_shot].time <= frame_end_ms(f); next_shot++) {
            if (!write_bmp(out + "/" + wanted[next_shot].name)) fail("cannot write %s", wanted[next_shot].name.c_str());
            shot_list +=
                (shot_list.empty() ? "" : ",") + std::to_string(frame_end_ms(f)) + ":" + wanted[next_shot].name;
        }
    }
    std::fclose(aligned);
    if (!shutdown_asked) fail("the program did not end within %llu frames", (unsigned long long)max_frames);
    if (next_shot != wanted.size()) fail("the program ended before every picture was taken");
    FILE* sl = std::fopen((out + "/shots.txt").c_str(), "w");
    std::fputs(shot_list.c_str(), sl);
    std::fclose(sl);
    if (!write_wav(out + "/sound.wav", sound)) fail("cannot write the sound");
    std::printf("ok: %llu frames, %zu samples, %zu pictures on the %s back end\n", (unsigned long long)f, sound.size(),
                wanted.size(), engine.c_str());
    core.unload_game();
    return 0;
}

struct recording {
    std::vector<uint32_t> pictures;
    std::vector<int16_t> sound;
};

// Frames from..from+count with Right and Space held and let go now and then.
recording play_frames(uint64_t from, uint64_t count) {
    recording r;
    for (uint64_t f = from; f < from + count; f++) {
        if (f % 40 == 0) keyboard(true, RETROK_RIGHT, 0, 0);
        if (f % 40 == 25) keyboard(false, RETROK_RIGHT, 0, 0);
        if (f % 9 == 0) keyboard(true, RETROK_SPACE, 0, 0);
        if (f % 9 == 4) keyboard(false, RETROK_SPACE, 0, 0);
        run_frame(f);
        r.pictures.insert(r.pictures.end(), picture.begin(), picture.end());
        r.sound.insert(r.sound.end(), frame_sound.begin(), frame_sound.end());
    }
    return r;
}

int states(const char* exe, bool once) {
    std::string out = (fs::temp_directory_path() / ("zyntar94_states_" + std::to_string(getpid()))).string();
    variable_size = !once;
    if (!load(game_folder(exe, out))) fail("the core refused %s: %s", exe, log_text.c_str());
    if (descriptors < 9) fail("the core describes %u inputs", descriptors);
    if (!(quirks & RETRO_SERIALIZATION_QUIRK_CORE_VARIABLE_SIZE)) fail("the core declares no variable state size");
    std::vector<uint8_t> once_buffer(core.serialize_size());
    if (once) state_each_frame = &once_buffer;
    uint64_t f = 0;
    std::vector<uint32_t> title;
    for (; f < 140; f++) {
        pad_buttons[RETRO_DEVICE_ID_JOYPAD_B] = f >= 120 && f < 125;  // the RetroPad's fire starts a game
        run_frame(f);
        if (f == 119) title = picture;
    }
    size_t changed = 0;
    for (size_t i = 0; i < picture.size(); i++) changed += picture[i] != title[i];
    if (changed < 3000) fail("the RetroPad's fire did not start a game (%zu pixels changed)", changed);
    size_t size = core.serialize_size();
    if (size < 1000000) fail("a state of %zu bytes", size);
    std::vector<uint8_t> state(size), again(size);
    if (!core.serialize(state.data(), state.size())) fail("retro_serialize failed");
    recording first = play_frames(f, 150);
    bool moved = false;
    for (size_t i = 0; i + 320 * 200 < first.pictures.size() && !moved; i += 320 * 200)
        moved = std::memcmp(&first.pictures[i], &first.pictures[i + 320 * 200], 320 * 200 * 4) != 0;
    if (!moved) fail("the game stood still");
    for (int round = 0; round < 2; round++) {
        keyboard(false, RETROK_RIGHT, 0, 0);
        keyboard(false, RETROK_SPACE, 0, 0);
        if (!core.unserialize(state.data(), state.size())) fail("retro_unserialize failed: %s", log_text.c_str());
        if (core.serialize_size() != size || !core.serialize(again.data(), again.size()) || again != state)
            fail("the state taken right after loading differs from the one loaded");
        recording second = play_frames(f, 150);
        if (second.pictures != first.pictures) fail("round %d: the pictures differ after the load", round);
        if (second.sound != first.sound) fail("round %d: the sound differs after the load", round);
    }
    if (once) {
        // The buffer that took a state every frame, longer ones among them,
        // holds what a new buffer does: zeros past the state.
        std::vector<uint8_t> fresh(once_buffer.size());
        if (!core.serialize(once_buffer.data(), once_buffer.size()) || !core.serialize(fresh.data(), fresh.size()))
            fail("retro_serialize failed");
        if (longest_state_each_frame <= state_used(fresh))
            fail("no state taken every frame was longer than the last (%zu bytes): the test shows nothing",
                 state_used(fresh));
        if (fresh != once_buffer) fail("the buffer used every frame differs from a new one past the state");
    }
    // The game loaded anew and the state loaded before its first frame, as a
    // front end that resumes does: the same frames follow.
    core.unload_game();
    if (!load(game_folder(exe, out))) fail("the core refused %s the second time: %s", exe, log_text.c_str());
    keyboard(false, RETROK_RIGHT, 0, 0);
    keyboard(false, RETROK_SPACE, 0, 0);
    if (!core.unserialize(state.data(), state.size()))
        fail("a state was refused before the first frame: %s", log_text.c_str());
    if (play_frames(f, 150).pictures != first.pictures) fail("the pictures differ after a load before the first frame");
    if (once && sizes_seen.size() != 1) fail("the state size changed %zu times", sizes_seen.size() - 1);
    if (!once && sizes_seen.size() < 3) fail("the exact state size did not follow the voices");
    if (!once) {
        // A buffer a byte smaller than the exact size: refused, with a message, and not written.
        std::vector<uint8_t> small(core.serialize_size(), 0xA5);
        log_text.clear();
        if (core.serialize(small.data(), small.size() - 1)) fail("a state was written into a buffer too small for it");
        if (log_text.find("state not saved") == std::string::npos)
            fail("a buffer too small was refused with: %s", log_text.c_str());
        if (std::count(small.begin(), small.end(), 0xA5) != std::ptrdiff_t(small.size()))
            fail("a buffer too small was written");
    }
    state_each_frame = nullptr;
    std::vector<uint8_t> broken = state;
    broken[broken.size() / 2] ^= 0x40;
    log_text.clear();
    if (core.unserialize(broken.data(), broken.size())) fail("a damaged state was loaded");
    if (log_text.find("checksum") == std::string::npos) fail("a damaged state was refused with: %s", log_text.c_str());
    if (shown.find("state not loaded: the state is damaged (checksum)") == std::string::npos)
        fail("a damaged state's refusal was shown as: %s", shown.c_str());
    std::printf(
        "ok: 150 frames after a load equal those after the save, twice, and after a load before the first frame; "
        "a damaged state is refused (%s, %s: %zu size%s)\n",
        engine.c_str(), once ? "one buffer" : "variable size", sizes_seen.size(), sizes_seen.size() == 1 ? "" : "s");
    core.unload_game();
    fs::remove_all(out);
    return 0;
}

// Frames the front end does not show (run-ahead's hidden ones): with video
// and sound off the core converts no picture (it hands over the last one
// again, or a duplicate where the front end takes those) and no sound, and
// the frames shown after them are those of a run that showed every frame.
int hidden(const char* exe) {
    std::string out = (fs::temp_directory_path() / ("zyntar94_hidden_" + std::to_string(getpid()))).string();
    std::string game = game_folder(exe, out);
    if (!load(game)) fail("the core refused %s: %s", exe, log_text.c_str());
    uint64_t f = 0;
    for (; f < 140; f++) {
        pad_buttons[RETRO_DEVICE_ID_JOYPAD_B] = f >= 120 && f < 125;  // a game under way
        run_frame(f);
    }
    std::vector<uint8_t> state(core.serialize_size());
    if (!core.serialize(state.data(), state.size())) fail("retro_serialize failed");
    std::vector<uint32_t> before = picture;
    recording shown = play_frames(f, 60);
    for (bool dupe : {false, true}) {
        dupes_taken = dupe;
        core.unload_game();
        if (!load(game) || !core.unserialize(state.data(), state.size()))
            fail("the game and its state did not load: %s", log_text.c_str());
        std::vector<uint32_t> last = picture;  // the core's last picture
        dupes = 0;
        av_enable = 0;
        recording dark = play_frames(f, 30);
        av_enable = 3;
        if (!dark.sound.empty()) fail("frames not heard handed over %zu samples", dark.sound.size());
        if (dupe && dupes != 30) fail("%d of 30 frames not shown came as duplicates", dupes);
        for (size_t i = 0; i < 30; i++)
            if (!std::equal(last.begin(), last.end(), dark.pictures.begin() + std::ptrdiff_t(i * last.size())))
                fail("frame %zu not shown was converted (duplicates %s)", i, dupe ? "taken" : "not taken");
        recording after = play_frames(f + 30, 30);
        if (!std::equal(after.pictures.begin(), after.pictures.end(), shown.pictures.begin() + 30 * before.size()))
            fail("the frames shown after 30 hidden ones differ (duplicates %s)", dupe ? "taken" : "not taken");
        size_t skip = shown.sound.size() - after.sound.size();
        if (!std::equal(after.sound.begin(), after.sound.end(), shown.sound.begin() + std::ptrdiff_t(skip)))
            fail("the sound after 30 hidden frames differs (duplicates %s)", dupe ? "taken" : "not taken");
    }
    if (std::equal(shown.pictures.begin(), shown.pictures.begin() + std::ptrdiff_t(before.size()),
                   shown.pictures.end() - std::ptrdiff_t(before.size())))
        fail("the game stood still");
    std::printf(
        "ok: 30 frames not shown converted no picture and no sound, and the 30 after are those of a run "
        "that showed every frame, with and without duplicates\n");
    core.unload_game();
    fs::remove_all(out);
    return 0;
}

// The stand-in's score and lives as its code names them: "mov word [score], 0"
// right before "mov word [lives], 3" at the start of a game (C7 06 offset
// value), in its data segment (image paragraph 0846h). Linear addresses.
std::pair<uint32_t, uint32_t> score_and_lives(const std::string& exe) {
    FILE* f = std::fopen(exe.c_str(), "rb");
    std::vector<uint8_t> b;
    for (int c; f && (c = std::fgetc(f)) != EOF;) b.push_back(uint8_t(c));
    if (f) std::fclose(f);
    const uint32_t data = (0x1000 + 0x0846) * 16;
    for (size_t i = 0; i + 12 <= b.size(); i++)
        if (b[i] == 0xC7 && b[i + 1] == 0x06 && b[i + 4] == 0 && b[i + 5] == 0 && b[i + 6] == 0xC7 &&
            b[i + 7] == 0x06 && b[i + 10] == 3 && b[i + 11] == 0)
            return {data + uint32_t(b[i + 2] | b[i + 3] << 8), data + uint32_t(b[i + 8] | b[i + 9] << 8)};
    fail("no score and lives found in %s", exe.c_str());
}

// Where the program's own memory starts: its first memory block, the
// environment at 0FE0:0000, below the PSP at 0FF0:0000 and the image at
// 1000:0000. The achievement layout for DOS puts it at $000000.
constexpr uint32_t program_memory_at = 0x0FE0 * 16;

// The achievement tools' view of the core's memory, as rcheevos builds it for
// MS-DOS from a libretro memory map: its regions (start, end, the address
// looked up in the map, padding or not) and its walk of the descriptors, each
// region cut into the parts the descriptors give and the rest left empty.
struct achievement_memory {
    std::vector<std::pair<uint8_t*, size_t>> blocks;  // data (null: nothing there) and size, from $000000 on

    void add(uint8_t* data, size_t size) {
        if (!blocks.empty()) {
            auto& [last, n] = blocks.back();
            if ((!data && !last) || (data && last && last + n == data)) {
                n += size;
                return;
            }
        }
        blocks.push_back({data, size});
    }
    // A descriptor with select 0 holds the addresses start to start + len - 1.
    static const retro_memory_descriptor* descriptor(uint32_t real, size_t& offset) {
        for (const retro_memory_descriptor& d : memory_map)
            if (d.select == 0 && real >= d.start && real < d.start + d.len) {
                offset = real - d.start;
                return &d;
            }
        return nullptr;
    }
    achievement_memory() {
        struct region {
            uint32_t start, end, real;
        } regions[] = {
            {0x000000, 0x09FFFF, 0x000000},   // the game's conventional memory
            {0x0A0000, 0x0FFFFF, 0x0A0000},   // padding
            {0x100000, 0x19FFFF, 0x100000},   // the system's conventional memory
            {0x1A0000, 0x1FFFFF, 0x1A0000},   // padding
            {0x200000, 0x41FFFFF, 0x200000},  // expanded memory
        };
        for (const region& r : regions) {
            size_t size = r.end - r.start + 1;
            uint32_t real = r.real;
            while (size) {
                size_t offset;
                const retro_memory_descriptor* d = descriptor(real, offset);
                if (!d) {
                    add(nullptr, size);
                    break;
                }
                uint8_t* data = d->ptr ? static_cast<uint8_t*>(d->ptr) + d->offset + offset : nullptr;
                size_t here = std::min(size, d->len - offset);
                add(data, here);
                size -= here;
                real += uint32_t(here);
            }
        }
    }
    uint8_t* at(uint32_t address) const {
        for (const auto& [data, size] : blocks) {
            if (address < size) return data ? data + address : nullptr;
            address -= uint32_t(size);
        }
        return nullptr;
    }
};

// The memory a cheat or an achievement sees: the game's part of conventional
// memory at $000000 (the system RAM too), the part below it at $100000, the
// VGA planes beyond every region of the layout; a value written there is what
// the game reads next (here its score and lives on screen). No save RAM.
int memory(const char* exe) {
    std::string out = (fs::temp_directory_path() / ("zyntar94_memory_" + std::to_string(getpid()))).string();
    if (!load(game_folder(exe, out))) fail("the core refused %s: %s", exe, log_text.c_str());
    if (!achievements) fail("the core does not declare achievement support");
    for (const retro_memory_descriptor& d : memory_map)
        if (d.select || d.disconnect) fail("a descriptor with select or disconnect bits: the walk here has none");
    achievement_memory cheevos;
    auto* ram = static_cast<uint8_t*>(core.get_memory_data(RETRO_MEMORY_SYSTEM_RAM));
    if (!ram || core.get_memory_size(RETRO_MEMORY_SYSTEM_RAM) != 0xA0000 - program_memory_at || cheevos.at(0) != ram)
        fail("system RAM of %zu bytes is not what the achievement layout has at $000000",
             core.get_memory_size(RETRO_MEMORY_SYSTEM_RAM));
    if (core.get_memory_data(RETRO_MEMORY_SAVE_RAM) || core.get_memory_size(RETRO_MEMORY_SAVE_RAM))
        fail("the core has save RAM");
    // The game's part runs to 640 KiB, the system's follows its padding and
    // runs up to the game's; the padding and the rest hold nothing.
    const uint32_t game_end = 0xA0000 - program_memory_at;
    if (!cheevos.at(game_end - 1) || cheevos.at(game_end) || !cheevos.at(0x100000) ||
        cheevos.at(0x100000 + program_memory_at - 1) + 1 != ram || cheevos.at(0x100000 + program_memory_at))
        fail("the game's part of conventional memory is not at $000000 and the system's at $100000");
    for (uint32_t a : {0xA0000u, 0xFFFFFu, 0x1A0000u, 0x200000u, 0x41FFFFFu})
        if (cheevos.at(a)) fail("the achievement layout finds memory at $%06X", a);
    int planes = 0;
    for (const retro_memory_descriptor& d : memory_map)
        if (d.flags & RETRO_MEMDESC_VIDEO_RAM) {
            planes++;
            if (d.start < 0x4200000 || d.len != 0x10000 || !d.addrspace) fail("a VGA plane at $%zX", d.start);
        }
    if (planes != 4) fail("%d VGA planes in the memory map", planes);
    auto [score, lives] = score_and_lives(exe);
    score -= program_memory_at;
    lives -= program_memory_at;
    uint64_t f = 0;
    for (; f < 140; f++) {
        pad_buttons[RETRO_DEVICE_ID_JOYPAD_B] = f >= 120 && f < 125;  // a game under way
        run_frame(f);
    }
    uint8_t* l = cheevos.at(lives);
    if (!l || l[0] != 3 || l[1] != 0)
        fail("the achievement layout reads %d lives at $%06X", l ? l[0] | l[1] << 8 : -1, lives);
    // The interrupt table at $100000: the keyboard's vector (9) is the game's
    // own handler, in its code above the PSP.
    uint8_t* ivt = cheevos.at(0x100000);
    uint16_t kbd_seg = uint16_t(ivt[9 * 4 + 2] | ivt[9 * 4 + 3] << 8);
    if (kbd_seg < 0x1000 || kbd_seg >= 0xA000) fail("the interrupt table at $100000 holds %04X for vector 9", kbd_seg);
    std::vector<uint8_t> state(core.serialize_size());
    if (!core.serialize(state.data(), state.size())) fail("retro_serialize failed");
    recording plain = play_frames(f, 20);
    struct row {
        const char* what;
        uint32_t at;
        uint16_t value;
    } rows[] = {{"lives", lives, 7}, {"score", score, 4321}};
    for (const row& r : rows) {
        if (!core.unserialize(state.data(), state.size())) fail("retro_unserialize failed: %s", log_text.c_str());
        uint8_t* p = cheevos.at(r.at);
        p[0] = uint8_t(r.value);
        p[1] = uint8_t(r.value >> 8);
        recording written = play_frames(f, 20);
        // The top rows (the score and lives line) show it.
        size_t last = written.pictures.size() - 320 * 200, hud = 0, rest = 0;
        for (size_t i = 0; i < 320 * 200; i++) {
            bool differs = written.pictures[last + i] != plain.pictures[last + i];
            (i / 320 < 20 ? hud : rest) += differs;
        }
        if (hud == 0 || rest != 0)
            fail("the %s written at $%06X changed %zu pixels of the top rows, %zu elsewhere", r.what, r.at, hud, rest);
        std::printf("%s = %u at $%06X: %zu pixels of the top rows changed, %zu elsewhere\n", r.what, r.value, r.at, hud,
                    rest);
    }
    std::printf(
        "ok: the achievement layout for DOS finds 3 lives at $%06X and the interrupt table at $100000 "
        "(vector 9 at %04X:xxxx)\n",
        lives, kbd_seg);
    core.unload_game();
    fs::remove_all(out);
    return 0;
}

int refuse(const char* foreign, const char* missing, const char* exe, const std::string& out) {
    std::string game = game_folder(exe, out);
    struct row {
        const char* path;
        const char* says;
        const char* log;
    } rows[] = {
        {foreign, "is not the version of the game this program runs", "foreign.txt"},
        {missing, "ZYNTAR.EXE not found at ", "missing.txt"},
    };
    for (const row& r : rows) {
        // Shown on screen too: through SET_MESSAGE_EXT, or SET_MESSAGE where
        // the front end has no newer interface.
        for (unsigned version : {0u, 1u}) {
            message_version = version;
            shown.clear();
            shown_plain.clear();
            if (load(r.path)) fail("%s was loaded", r.path);
            const std::string& on_screen = version ? shown : shown_plain;
            if (on_screen.find(r.says) == std::string::npos || !(version ? shown_plain : shown).empty())
                fail("%s was shown (message interface %u) as: \"%s\", and \"%s\" the other way", r.path, version,
                     on_screen.c_str(), (version ? shown_plain : shown).c_str());
        }
        if (log_text.find("zyntar94: ") != 0 || log_text.find(r.says) == std::string::npos)
            fail("%s was refused with: %s", r.path, log_text.c_str());
        FILE* f = std::fopen((out + "/" + r.log).c_str(), "w");
        if (!f || std::fputs(log_text.c_str(), f) < 0 || std::fclose(f) != 0) fail("cannot write %s", r.log);
    }
    if (!load(game)) fail("after the refusals the core refused %s: %s", exe, log_text.c_str());
    for (uint64_t f = 0; f < 100; f++) run_frame(f);
    uint32_t lit = 0;
    for (uint32_t p : picture) lit += (p & 0xFFFFFF) != 0;
    if (lit < 100) fail("the game's title did not show after the refusals");
    std::printf("ok: a foreign and a missing executable refused, then the game played in the same process\n");
    core.unload_game();
    return 0;
}

// The ship's left edge: the first column of its rows (184-190) in the colour
// at its middle when a game starts.
int ship_x(uint32_t colour) {
    for (int x = 0; x < 320; x++)
        for (int y = 184; y <= 190; y++)
            if (picture[size_t(y) * 320 + size_t(x)] == colour) return x;
    return -1;
}

// A game started with the RetroPad's fire, then 30 frames with the left stick
// at x: where the ship starts and ends.
std::pair<int, int> joystick_game(const std::string& game, int16_t x) {
    if (!load(game)) fail("the core refused %s: %s", game.c_str(), log_text.c_str());
    uint64_t f = 0;
    for (; f < 100; f++) run_frame(f);
    std::vector<uint32_t> title = picture;
    pad_buttons[RETRO_DEVICE_ID_JOYPAD_B] = 1;
    for (; f < 106; f++) run_frame(f);
    pad_buttons[RETRO_DEVICE_ID_JOYPAD_B] = 0;
    for (; f < 140; f++) run_frame(f);
    if (picture == title) fail("the RetroPad's fire did not start a game in joystick mode");
    uint32_t colour = picture[187 * 320 + 160];
    int start = ship_x(colour);
    left_stick_x = x;
    for (; f < 170; f++) run_frame(f);
    left_stick_x = 0;
    int end = ship_x(colour);
    core.unload_game();
    if (start < 100 || start > 200) fail("no ship in the middle of the bottom rows (%d)", start);
    return {start, end};
}

int joystick(const char* exe) {
    std::string out = (fs::temp_directory_path() / ("zyntar94_joystick_" + std::to_string(getpid()))).string();
    std::string game = game_folder(exe, out);
    // zyntar.cfg: digital sound, the joystick on, calibrated at 40h (left) and C0h (right).
    const uint8_t cfg[12] = {2, 1, 5, 0, 0x20, 2, 1, 0, 0x40, 0, 0xC0, 0};
    FILE* f = std::fopen((fs::path(game).parent_path() / "zyntar.cfg").string().c_str(), "wb");
    if (!f || std::fwrite(cfg, 1, sizeof cfg, f) != sizeof cfg || std::fclose(f) != 0) fail("cannot write zyntar.cfg");
    auto rest = joystick_game(game, 0), left = joystick_game(game, -32768);
    if (rest.second != rest.first) fail("with the stick at rest the ship moved from %d to %d", rest.first, rest.second);
    if (left.second >= left.first - 40)
        fail("with the stick held left the ship moved from %d to %d only", left.first, left.second);
    std::printf("ok: in joystick mode the RetroPad's fire starts a game and its left stick moves the ship\n");
    fs::remove_all(out);
    return 0;
}

// The back end option: the values offered (version 2 options with
// categories where the front end has them, the old variables otherwise),
// "static" only in a core that holds a translation; a value the core cannot
// honour, saved or chosen during play, is refused on screen and the game
// plays on "auto".
int options(const char* exe, bool offers_static) {
    std::string out = (fs::temp_directory_path() / ("zyntar94_options_" + std::to_string(getpid()))).string();
    auto offered = [offers_static](const char* how) {
        bool has_static = std::find(backend_values.begin(), backend_values.end(), "static") != backend_values.end();
        bool has_auto = !backend_values.empty() && backend_values.front() == "auto";
        if (has_static != offers_static || !has_auto || backend_values.size() != (offers_static ? 3u : 2u))
            fail("%s, the core offers %zu back ends%s", how, backend_values.size(),
                 has_static ? " with static" : " without static");
    };
    if (!options_v2) fail("the core declared no options of version 2");
    offered("through version 2 options");
    options_version = 0;
    core.set_environment(environment);
    if (!options_v0) fail("without version 2 options the core declared no variables");
    offered("through the old variables");
    std::string game = game_folder(exe, out);
    auto title_shows = [] {
        uint32_t lit = 0;
        for (uint32_t p : picture) lit += (p & 0xFFFFFF) != 0;
        return lit >= 100;
    };
    const char* no_static = "back end \"static\" refused: this build holds no static translation";
    struct row {
        const char* value;
        const char* says;    // on screen when saved; null: nothing
        const char* during;  // on screen when chosen during play
    } rows[] = {
        {"static", offers_static ? nullptr : no_static,
         offers_static ? "back end \"static\" applies from the next start of the game" : no_static},
        {"exec", nullptr, nullptr},
        {"auto", nullptr, nullptr},
        {"bogus", "back end \"bogus\" is not known; running on auto", "back end \"bogus\" is not known"},
    };
    for (const row& r : rows) {
        engine = r.value;
        shown.clear();
        if (!load(game)) fail("with the back end %s saved the core refused the game: %s", r.value, log_text.c_str());
        for (uint64_t f = 0; f < 100; f++) run_frame(f);
        if (shutdown_asked || !title_shows()) fail("with the back end %s saved the title did not show", r.value);
        bool said = r.says && shown.find(r.says) != std::string::npos;
        if (r.says ? !said : shown.find("back end") != std::string::npos)
            fail("with the back end %s saved the core showed: %s", r.value, shown.c_str());
        // Chosen during play: refused the same way, and the game goes on.
        engine = "exec";
        option_updated = true;
        for (uint64_t f = 100; f < 110; f++) run_frame(f);
        engine = r.value;
        option_updated = true;
        shown.clear();
        for (uint64_t f = 110; f < 200; f++) run_frame(f);
        if (shutdown_asked || !title_shows()) fail("%s chosen during play stopped the game", r.value);
        said = r.during && shown.find(r.during) != std::string::npos;
        if (r.during ? !said : shown.find("back end") != std::string::npos)
            fail("%s chosen during play showed: %s", r.value, shown.c_str());
        std::printf("back end %s: saved, the game plays%s%s; chosen during play, it goes on%s%s\n", r.value,
                    r.says ? ", shown: " : "", r.says ? r.says : "", r.during ? ", shown: " : "",
                    r.during ? r.during : "");
        core.unload_game();
    }
    std::printf("ok: the core offers auto|%sexec and no value stops it\n", offers_static ? "static|" : "");
    fs::remove_all(out);
    return 0;
}

// Every claim of the info file (RetroArch's list of the core's features)
// against what the core does; a key this test does not know fails, so that
// a new claim comes with its check.
int info_claims(const char* exe, const char* info_path) {
    std::map<std::string, std::string> info;
    FILE* f = std::fopen(info_path, "r");
    if (!f) fail("cannot read %s", info_path);
    char line[2048];
    while (std::fgets(line, sizeof line, f)) {
        std::string l = line;
        if (l.empty() || l[0] == '#' || l.find('=') == std::string::npos) continue;
        std::string key = l.substr(0, l.find('='));
        std::string value = l.substr(l.find('=') + 1);
        auto trim = [](std::string& t) {
            while (!t.empty() && std::isspace(uint8_t(t.back()))) t.pop_back();
            while (!t.empty() && std::isspace(uint8_t(t.front()))) t.erase(0, 1);
            if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
        };
        trim(key);
        trim(value);
        info[key] = value;
    }
    std::fclose(f);
    retro_system_info sys;
    core.get_system_info(&sys);
    std::string out = (fs::temp_directory_path() / ("zyntar94_info_" + std::to_string(getpid()))).string();
    if (!load(game_folder(exe, out))) fail("the core refused %s: %s", exe, log_text.c_str());
    uint64_t frame = 0;
    for (; frame < 140; frame++) {
        pad_buttons[RETRO_DEVICE_ID_JOYPAD_B] = frame >= 120 && frame < 125;
        run_frame(frame);
    }
    std::vector<uint8_t> state(core.serialize_size());
    bool states =
        !state.empty() && core.serialize(state.data(), state.size()) && core.unserialize(state.data(), state.size());
    bool writable_ram = false;
    for (const retro_memory_descriptor& d : memory_map)
        writable_ram |= (d.flags & RETRO_MEMDESC_SYSTEM_RAM) && !(d.flags & RETRO_MEMDESC_CONST) && d.ptr;
    auto yes = [](bool b) { return std::string(b ? "true" : "false"); };
    // What the core does, for each key the file may hold: the value the file
    // must give (null: any value that is not empty; "" for permissions: none needed).
    std::map<std::string, std::string> does = {
        {"corename", sys.library_name},
        {"display_version", sys.library_version},
        {"supported_extensions", sys.valid_extensions},
        {"needs_fullpath", yes(sys.need_fullpath)},
        {"savestate", yes(states)},
        // run-ahead, rewind and netplay: the states test shows a load replays the same frames
        {"savestate_features", states ? "deterministic" : "basic"},
        {"input_descriptors", yes(descriptors > 0)},
        {"memory_descriptors", yes(!memory_map.empty())},
        // RetroArch's cheats write through the memory map
        {"cheats", yes(writable_ram)},
        {"libretro_saves", yes(core.get_memory_size(RETRO_MEMORY_SAVE_RAM) > 0)},
        {"core_options", yes(!backend_values.empty())},
        {"core_options_version", options_v2 ? "2.0" : "1.0"},
        {"load_subsystem", yes(subsystems_declared)},
        {"supports_no_game", yes(no_game_declared && no_game_support)},
        {"hw_render", yes(hw_render_asked)},
        {"disk_control", yes(disk_control_declared)},
        {"firmware_count", "0"},
        {"permissions", ""},
    };
    const char* described[] = {"display_name",
                               "authors",
                               "categories",
                               "manufacturer",
                               "systemname",
                               "systemid",
                               "license",
                               "description",
                               "notes",
                               "is_experimental",
                               "database_match_archive_member"};
    for (const auto& [key, value] : does) {
        auto it = info.find(key);
        if (it == info.end()) fail("the info file says nothing of %s", key.c_str());
        if (it->second != value)
            fail("the info file claims %s = \"%s\", the core does \"%s\"", key.c_str(), it->second.c_str(),
                 value.c_str());
    }
    for (const char* key : described)
        if (info.count(key) == 0 || info[key].empty()) fail("the info file has no %s", key);
    for (const auto& [key, value] : info)
        if (!does.count(key) && std::find_if(std::begin(described), std::end(described),
                                             [&](const char* d) { return key == d; }) == std::end(described))
            fail("the info file claims %s, which this test does not check", key.c_str());
    std::printf("ok: %zu claims of the info file hold, %zu descriptions are there\n", does.size(),
                std::size(described));
    core.unload_game();
    fs::remove_all(out);
    return 0;
}

// The RetroPad's Select is Esc, asked first: one press on the title only
// asks (the game goes on), a second press more than three seconds later
// asks again, and one right after it sends Esc, which ends the program on
// the title. The core declares a RetroPad and a keyboard for the first port.
int pad(const char* exe) {
    std::string out = (fs::temp_directory_path() / ("zyntar94_pad_" + std::to_string(getpid()))).string();
    bool retropad = false, keyboard_device = false;
    for (const auto& [name, id] : controllers) {
        retropad |= id == RETRO_DEVICE_JOYPAD;
        keyboard_device |= id == RETRO_DEVICE_KEYBOARD;
    }
    if (!retropad || !keyboard_device)
        fail("the core declares %zu controllers, not a RetroPad and a keyboard", controllers.size());
    if (!load(game_folder(exe, out))) fail("the core refused %s: %s", exe, log_text.c_str());
    if (shown.find("Scroll Lock gives the keyboard to the game") == std::string::npos)
        fail("the core did not say how the keyboard reaches the game: %s", shown.c_str());
    const uint64_t presses[] = {100, 400, 420};
    uint64_t f = 0, ended_at = 0;
    for (; f < 600 && !shutdown_asked; f++) {
        bool held = false;
        for (uint64_t p : presses) held |= f >= p && f < p + 4;
        pad_buttons[RETRO_DEVICE_ID_JOYPAD_SELECT] = held;
        run_frame(f);
        if (shutdown_asked) ended_at = f;
        if (f == 399 && shown.find("press Select again for Esc") == std::string::npos)
            fail("the first press of Select did not ask: %s", shown.c_str());
    }
    pad_buttons[RETRO_DEVICE_ID_JOYPAD_SELECT] = 0;
    if (!shutdown_asked) fail("two presses of Select did not end the program on the title");
    if (ended_at < 420) fail("the program ended at frame %llu, before the second press", (unsigned long long)ended_at);
    std::printf("ok: Select asks first; pressed again at once it sends Esc (the program ended at frame %llu)\n",
                (unsigned long long)ended_at);
    fs::remove_all(out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "where" && argc == 3) {
        auto [score, lives] = score_and_lives(argv[2]);
        std::printf("%x %x\n", score - program_memory_at, lives - program_memory_at);
        return 0;
    }
    bool once = mode == "states" && argc == 6 && std::strcmp(argv[5], "once") == 0;
    bool known = (mode == "play" && argc == 8) || (mode == "states" && (argc == 5 || once)) ||
                 (mode == "refuse" && argc == 7) || (mode == "hidden" && argc == 4) ||
                 (mode == "memory" && argc == 4) || (mode == "joystick" && argc == 4) ||
                 (mode == "options" && argc == 5) || (mode == "info" && argc == 5) || (mode == "pad" && argc == 4);
    if (!known) {
        std::fprintf(stderr,
                     "usage: libretro_frontend play CORE EXE ENGINE KEYS SHOTS OUT | states CORE EXE ENGINE [once] | "
                     "refuse CORE FOREIGN.EXE MISSING.EXE EXE OUT | hidden CORE EXE | joystick CORE EXE | "
                     "options CORE EXE 0|1 | info CORE EXE INFO | pad CORE EXE\n");
        return 2;
    }
    if (!libretro_core_open(core, argv[2])) return 1;
    if (mode == "play" || mode == "states") engine = argv[4];
    start_core();
    retro_system_info info;
    core.get_system_info(&info);
    if (std::strcmp(info.valid_extensions, "exe") != 0 || !info.need_fullpath)
        fail("the core takes \"%s\" files, need_fullpath %d", info.valid_extensions, int(info.need_fullpath));
    int status = mode == "play"      ? play(argv[3], argv[5], argv[6], argv[7])
                 : mode == "states"  ? states(argv[3], once)
                 : mode == "refuse"  ? refuse(argv[3], argv[4], argv[5], argv[6])
                 : mode == "hidden"  ? hidden(argv[3])
                 : mode == "memory"  ? memory(argv[3])
                 : mode == "options" ? options(argv[3], std::strcmp(argv[4], "1") == 0)
                 : mode == "info"    ? info_claims(argv[3], argv[4])
                 : mode == "pad"     ? pad(argv[3])
                                     : joystick(argv[3]);
    core.deinit();
    dlclose(core.lib);
    return status;
}
