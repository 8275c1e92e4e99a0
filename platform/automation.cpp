// Unattended runs and player conveniences served by the event pump: the key
// script (ZYNTAR_INPUT), timed screenshots (ZYNTAR_SHOT), the timed quit
// (ZYNTAR_QUIT_MS), recordings of every key event (ZYNTAR_RECORD) and the
// Print Screen picture.
#include <SDL.h>
#include <SDL_image.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/machine.h"
#include "core/state_file.h"
#include "dos/host_files.h"
#include "dos/timing.h"
#include "platform/platform.h"

static int init;
static script_event ev_fixed[script_capacity];
static script_event* ev = ev_fixed;  // a script read from a file may need more room
static int32_t nev, iev;
static shot_request sh[shot_capacity];
static int32_t nsh, ish;
static uint32_t px[320 * 200];  // screenshots are rendered here, never into frame
uint32_t pass_now;              // the clock of the pass in progress: recordings, and what a state resumes
static FILE* record_file;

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
        nev = automation_parse_script(value, ev, script_capacity);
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
        ev = static_cast<script_event*>(std::malloc(sizeof(script_event) * size_t(capacity)));
        if (!ev) {
            ev = ev_fixed;
            std::free(text);
            fatal("the key script %s is too large", value + 1);
            return;
        }
    } else {
        capacity = script_capacity;
    }
    nev = automation_parse_script(text, ev, capacity);
    std::free(text);
}

void automation_open_recording() {
    const char* path = std::getenv("ZYNTAR_RECORD");
    if (!path || !*path || record_file) return;
    record_file = std::fopen(path, "wb");  // the same bytes on every system
    if (!record_file) fatal("cannot write the recording %s: %s", path, std::strerror(errno));
}

void automation_record_key(int32_t code, int down) {
    if (!record_file) return;
    std::fprintf(record_file, "%u:%x%c\n", pass_now, unsigned(code), down ? '+' : '-');
    std::fflush(record_file);
}

static SDL_Surface* render_shot() {
    vga_render(px);
    return SDL_CreateRGBSurfaceWithFormatFrom(px, 320, 200, 32, 320 * 4, SDL_PIXELFORMAT_ARGB8888);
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
    fs::path dir = fs::path(save_dir) / "screenshots";
    std::error_code ec;
    fs::create_directories(dir, ec);
    char name[64];
    std::snprintf(name, sizeof name, "zyntar94-%s-%03d.png", stamp, ms);
    std::string path = (dir / name).string();
    SDL_Surface* s = render_shot();
    int rc = s ? IMG_SavePNG(s, path.c_str()) : -1;
    SDL_FreeSurface(s);
    if (rc == 0) {
        std::printf("zyntar94: screenshot saved to %s\n", path.c_str());
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "zyntar94: cannot save the screenshot %s: %s\n", path.c_str(), SDL_GetError());
    }
}

static void read_lists() {
    init = 1;
    read_script(std::getenv("ZYNTAR_INPUT"));
    nsh = automation_parse_shots(std::getenv("ZYNTAR_SHOT"), sh, shot_capacity);
    automation_open_recording();
}

void automation_pass() {
    if (!init) read_lists();
    uint32_t now = uint32_t(uint64_t(int64_t(now_ms())));
    pass_now = now;
    for (int32_t i = iev; i < nev; i++) {
        script_event& e = ev[i];
        if (e.code == -1 || e.time > now) continue;
        if (e.code != 0) send_key(e.code, e.down);
        e.code = -1;
    }
    while (iev < nev && ev[iev].code == -1) iev++;
    while (ish < nsh && sh[ish].time <= now) automation_save_bmp(sh[ish++].name);
    state_automation_pass(now);
    const char* quit = std::getenv("ZYNTAR_QUIT_MS");
    if (quit && uint32_t(std::atoi(quit)) < now) machine_exit(0);
}

// The script is read afresh (entries already sent hold -1) and marked by the
// time of the state's last pass: passes run in clock order, so exactly the
// entries due by then had been sent.
void automation_resume() {
    if (!init) {
        read_lists();
    } else {
        if (ev != ev_fixed) std::free(ev);
        ev = ev_fixed;
        read_script(std::getenv("ZYNTAR_INPUT"));
    }
    bool passed = last_pump != 0xFFFFFFFF;
    for (int32_t i = 0; i < nev; i++)
        if (passed && ev[i].time <= pass_now) ev[i].code = -1;
    iev = 0;
    while (iev < nev && ev[iev].code == -1) iev++;
}

void automation_reset() {
    init = 0;
    if (ev != ev_fixed) std::free(ev);
    ev = ev_fixed;
    nev = iev = nsh = ish = 0;
    pass_now = 0;
    if (record_file) std::fclose(record_file);
    record_file = nullptr;
}
