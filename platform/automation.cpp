// Unattended runs and player conveniences served by the event pump: the key
// script (ZYNTAR_INPUT), a scripted virtual game controller (ZYNTAR_PAD),
// timed screenshots (ZYNTAR_SHOT), the timed quit (ZYNTAR_QUIT_MS), recordings
// of every key event (ZYNTAR_RECORD) and the Print Screen picture.
#include <SDL.h>
#include <SDL_image.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/machine.h"
#include "vga/vga.h"
#include "pc/state_file.h"
#include "dos/host_files.h"
#include "dos/timing.h"
#include "platform/notice.h"
#include "platform/platform.h"

static int automation_lists_read;
static script_event automation_keys_room[script_capacity];
static script_event* automation_keys = automation_keys_room;  // a script read from a file may need more room
static int32_t automation_key_count, automation_key_next;
static shot_request automation_shots[shot_capacity];
static int32_t automation_shot_count, automation_shot_next;
static pad_event automation_pads[pad_capacity];
static int32_t automation_pad_count, automation_pad_next;
static SDL_Joystick* automation_pad_device;         // the virtual controller of ZYNTAR_PAD, when it is set
static uint32_t automation_shot_pixels[320 * 200];  // screenshots are rendered here, never into vga_frame
static FILE* automation_record_file;

int automation_parse_script(const char* s, script_event* out, int32_t capacity) {
    int32_t n = 0;
    const char* p = s;
    auto add = [&](uint32_t t, long code, int down) {
        // A code beyond 32 bits saturates, as a 32-bit strtol has it; a
        // negative one is never sent.
        int32_t c = code < 0 ? -1 : code > INT32_MAX ? INT32_MAX : int32_t(code);
        out[n++] = {t, c, down};
    };
    while (p && *p && n <= capacity - 3) {
        char* end;
        uint32_t t = uint32_t(std::strtoul(p, &end, 10));
        if (*end != ':') break;
        long code = std::strtol(end + 1, &end, 16);
        p = end;
        if (*p == '+' || *p == '-') {
            add(t, code, *p == '+');
            if (*++p == ',') p++;
        } else {
            add(t, code, 1);
            add(t + 100, code, 0);
            if (*p != ',') break;
            p++;
        }
    }
    return n;
}

int automation_parse_shots(const char* s, shot_request* out, int32_t capacity) {
    int32_t n = 0;
    const char* p = s;
    while (p && *p && n < capacity) {
        char* end;
        uint32_t t = uint32_t(std::strtoul(p, &end, 10));
        if (*end != ':') break;
        p = end + 1;
        shot_request& r = out[n++];
        r.time = t;
        size_t len = 0;
        while (*p && *p != ',' && len < sizeof r.name - 1) r.name[len++] = *p++;
        r.name[len] = 0;
        if (*p == ',') p++;  // a name cut at its limit goes on as the next entry
    }
    return n;
}

static bool pad_separator(char c) { return c == ',' || std::isspace(static_cast<unsigned char>(c)); }

static bool pad_trigger(int32_t axis) {
    return axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
}

// One entry at p into out[*n] on; returns where it ends, or nullptr (and
// adds nothing) when it cannot be read or does not fit.
static const char* pad_entry(const char* p, pad_event* out, int32_t* n, int32_t capacity) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return nullptr;
    char* end;
    unsigned long long t = std::strtoull(p, &end, 10);
    if (*end != ':' || t > UINT32_MAX - 100) return nullptr;
    p = end + 1;
    char name[32];
    size_t len = 0;
    while (*p && !pad_separator(*p) && *p != '+' && *p != '-' && *p != '=') {
        if (len == sizeof name - 1) return nullptr;
        name[len++] = *p++;
    }
    name[len] = 0;
    int32_t input = SDL_GameControllerGetButtonFromString(name), axis = 0;
    if (input == SDL_CONTROLLER_BUTTON_INVALID) {
        input = SDL_GameControllerGetAxisFromString(name);
        axis = 1;
        if (input == SDL_CONTROLLER_AXIS_INVALID) return nullptr;
    }
    pad_event ev[2];
    int32_t k = 0;
    if (*p == '=') {
        long v = std::strtol(p + 1, &end, 10);
        long low = axis ? (pad_trigger(input) ? 0 : -32768) : 0, high = axis ? 32767 : 1;
        if (end == p + 1 || v < low || v > high) return nullptr;
        ev[k++] = {uint32_t(t), axis, input, int32_t(v)};
        p = end;
    } else if (axis) {
        return nullptr;  // an axis takes a value
    } else if (*p == '+' || *p == '-') {
        ev[k++] = {uint32_t(t), 0, input, *p == '+'};
        p++;
    } else {
        ev[k++] = {uint32_t(t), 0, input, 1};
        ev[k++] = {uint32_t(t + 100), 0, input, 0};
    }
    if ((*p && !pad_separator(*p)) || *n + k > capacity) return nullptr;
    for (int32_t i = 0; i < k; i++) out[(*n)++] = ev[i];
    return p;
}

int automation_parse_pad(const char* s, pad_event* out, int32_t capacity, const char** stop) {
    int32_t n = 0;
    *stop = nullptr;
    for (const char* p = s; p && *p;) {
        while (pad_separator(*p)) p++;
        if (!*p) break;
        const char* next = pad_entry(p, out, &n, capacity);
        if (!next) {
            *stop = p;
            break;
        }
        p = next;
    }
    // Time order, stable: the events are applied as the clock reaches them.
    for (int32_t i = 1; i < n; i++)
        for (int32_t j = i; j > 0 && out[j - 1].time > out[j].time; j--) std::swap(out[j - 1], out[j]);
    return n;
}

// The virtual controller takes the place of any other, so that nothing but
// the script moves it, and its inputs count while the window has no focus.
static void pad_attach() {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    SDL_GameController* c = index >= 0 ? SDL_GameControllerOpen(index) : nullptr;
    if (!c) {
        fatal("ZYNTAR_PAD: cannot attach a virtual game controller: %s", SDL_GetError());
        return;
    }
    if (pad) SDL_GameControllerClose(pad);
    pad = c;
    automation_pad_device = SDL_GameControllerGetJoystick(c);
}

// A trigger's 0 ... 32767 is the lowest raw value SDL reads as it (its raw
// range -32768 ... 32767 is mapped onto 0 ... 32767).
static void pad_set(int32_t axis, int32_t input, int32_t value) {
    if (!axis) {
        SDL_JoystickSetVirtualButton(automation_pad_device, input, Uint8(value));
        return;
    }
    if (pad_trigger(input)) value = (value * 65535 + 32766) / 32767 - 32768;
    SDL_JoystickSetVirtualAxis(automation_pad_device, input, Sint16(value));
}

static void pad_detach() {
    SDL_JoystickID id = SDL_JoystickInstanceID(automation_pad_device);
    if (pad && SDL_GameControllerGetJoystick(pad) == automation_pad_device) {
        SDL_GameControllerClose(pad);
        pad = nullptr;
    }
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    automation_pad_device = nullptr;
}

static void pad_at_rest() {
    for (int32_t b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++) pad_set(0, b, 0);
    for (int32_t a = 0; a < SDL_CONTROLLER_AXIS_MAX; a++) pad_set(1, a, 0);
}

static void read_pad_script() {
    const char* value = std::getenv("ZYNTAR_PAD");
    if (!value || !*value) return;
    const char* stop;
    automation_pad_count = automation_parse_pad(value, automation_pads, pad_capacity, &stop);
    if (stop)
        std::fprintf(stderr, "zyntar94: ZYNTAR_PAD: cannot use the entry at \"%.40s\"; the rest is ignored\n", stop);
    pad_attach();  // SDL starts it at rest: buttons up, sticks centred, triggers released
}

// The controller's inputs as the script has them at now.
static void pad_pass(uint32_t now) {
    for (; automation_pad_next < automation_pad_count && automation_pads[automation_pad_next].time <= now;
         automation_pad_next++)
        pad_set(automation_pads[automation_pad_next].axis, automation_pads[automation_pad_next].input,
                automation_pads[automation_pad_next].value);
}

// Reads a whole text file; the caller frees it.
static char* read_text_file(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    char* text = size >= 0 ? static_cast<char*>(std::malloc(size_t(size) + 1)) : nullptr;
    if (text) text[std::fread(text, 1, size_t(size), f)] = 0;
    std::fclose(f);
    return text;
}

// ZYNTAR_INPUT=@FILE reads the script from FILE (a recording, say), with room
// for every entry it holds: at most two per ':'.
static void read_script(const char* value) {
    if (!value || value[0] != '@') {
        automation_key_count = automation_parse_script(value, automation_keys, script_capacity);
        return;
    }
    char* text = read_text_file(value + 1);
    if (!text) {
        fatal("cannot read the key script %s: %s", value + 1, std::strerror(errno));
        return;
    }
    int32_t capacity = 3;
    for (const char* c = text; *c; c++) capacity += 2 * (*c == ':');
    if (capacity > script_capacity) {
        automation_keys = static_cast<script_event*>(std::malloc(sizeof(script_event) * size_t(capacity)));
        if (!automation_keys) {
            automation_keys = automation_keys_room;
            std::free(text);
            fatal("the key script %s is too large", value + 1);
            return;
        }
    } else {
        capacity = script_capacity;
    }
    automation_key_count = automation_parse_script(text, automation_keys, capacity);
    std::free(text);
}

void automation_open_recording() {
    const char* path = std::getenv("ZYNTAR_RECORD");
    if (!path || !*path || automation_record_file) return;
    automation_record_file = std::fopen(path, "wb");  // the same bytes on every system
    if (!automation_record_file) fatal("cannot write the recording %s: %s", path, std::strerror(errno));
}

void automation_record_key(int32_t code, int down) {
    if (!automation_record_file) return;
    std::fprintf(automation_record_file, "%u:%x%c\n", kb.pass_now, unsigned(code), down ? '+' : '-');
    std::fflush(automation_record_file);
}

static SDL_Surface* render_shot() {
    vga_render(automation_shot_pixels);
    return SDL_CreateRGBSurfaceWithFormatFrom(automation_shot_pixels, 320, 200, 32, 320 * 4, SDL_PIXELFORMAT_ARGB8888);
}

void automation_save_bmp(const char* name) {
    SDL_Surface* s = render_shot();
    SDL_SaveBMP_RW(s, SDL_RWFromFile(name, "wb"), 1);  // no stream: nothing written
    SDL_FreeSurface(s);
}

void automation_save_png() {
    namespace fs = std::filesystem;
    auto wall = std::chrono::system_clock::now();
    std::time_t secs = std::chrono::system_clock::to_time_t(wall);
    int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() % 1000);
    char stamp[32] = "0";
    if (const std::tm* tm = std::localtime(&secs)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", tm);
    fs::path dir = fs::path(host_save_dir) / "screenshots";
    std::error_code ec;
    fs::create_directories(dir, ec);
    char name[64];
    std::snprintf(name, sizeof name, "zyntar94-%s-%03d.png", stamp, ms);
    std::string path = (dir / name).string();
    SDL_Surface* s = render_shot();
    int rc = s ? IMG_SavePNG(s, path.c_str()) : -1;
    SDL_FreeSurface(s);
    if (rc == 0) notice_print(stdout, "screenshot saved to %s", path.c_str());
    else notice_print(stderr, "cannot save the screenshot %s: %s", path.c_str(), SDL_GetError());
}

static void read_lists() {
    automation_lists_read = 1;
    read_script(std::getenv("ZYNTAR_INPUT"));
    automation_shot_count = automation_parse_shots(std::getenv("ZYNTAR_SHOT"), automation_shots, shot_capacity);
    read_pad_script();
    automation_open_recording();
}

void automation_pass() {
    if (!automation_lists_read) read_lists();
    uint32_t now = uint32_t(uint64_t(int64_t(now_ms())));
    kb.pass_now = now;
    for (int32_t i = automation_key_next; i < automation_key_count; i++) {
        script_event& e = automation_keys[i];
        if (e.code == -1 || e.time > now) continue;
        if (e.code != 0) send_key(e.code, e.down);
        e.code = -1;
    }
    while (automation_key_next < automation_key_count && automation_keys[automation_key_next].code == -1)
        automation_key_next++;
    if (automation_pad_device) pad_pass(now);
    while (automation_shot_next < automation_shot_count && automation_shots[automation_shot_next].time <= now)
        automation_save_bmp(automation_shots[automation_shot_next++].name);
    state_automation_pass(now);
    const char* quit = std::getenv("ZYNTAR_QUIT_MS");
    if (quit && uint32_t(std::atoi(quit)) < now) machine_exit(0);
}

// The script is read afresh (entries already sent hold -1) and marked by the
// time of the state's last pass: passes run in clock order, so exactly the
// entries due by then had been sent.
void automation_resume() {
    if (!automation_lists_read) {
        read_lists();
    } else {
        if (automation_keys != automation_keys_room) std::free(automation_keys);
        automation_keys = automation_keys_room;
        read_script(std::getenv("ZYNTAR_INPUT"));
    }
    bool passed = kb.last_pump != 0xFFFFFFFF;
    for (int32_t i = 0; i < automation_key_count; i++)
        if (passed && automation_keys[i].time <= kb.pass_now) automation_keys[i].code = -1;
    automation_key_next = 0;
    while (automation_key_next < automation_key_count && automation_keys[automation_key_next].code == -1)
        automation_key_next++;
    automation_pad_next = 0;
    if (automation_pad_device) {
        pad_at_rest();
        if (passed) pad_pass(kb.pass_now);
    }
}

bool automation_drives_input() { return automation_key_count > 0 || automation_pad_device; }

void automation_reset() {
    automation_lists_read = 0;
    if (automation_keys != automation_keys_room) std::free(automation_keys);
    automation_keys = automation_keys_room;
    automation_key_count = automation_key_next = automation_shot_count = automation_shot_next = automation_pad_count =
        automation_pad_next = 0;
    kb.pass_now = 0;
    if (automation_pad_device) pad_detach();
    if (automation_record_file) std::fclose(automation_record_file);
    automation_record_file = nullptr;
}
