// zyntar.cfg written by setup's own code: its sound and joystick dialogs and
// its save, run on a machine layer (setup/sys.h) that answers them with the
// page's choices, so that the page's settings give the very record setup
// writes. The screen goes nowhere; the files are those of /save (the record
// read first from /save, else /game, any letter case).
#include <dirent.h>
#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <setjmp.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "dos/bios.h"
#include "rt.h"
#include "setup.h"
#include "sys.h"
#include "frontend.h"

namespace {

// The answers: the keys setup reads, in order, and the joystick's X at the
// three calibration points.
char keys[16];
int key_count, key_next;
int calibration[3];
int joystick_reads;  // button reads so far: pressed on even ones, released on odd ones
int calibration_point;

jmp_buf leave;
int exit_code;

const char* const record_name = "zyntar.cfg";

// The file of that name (any letter case) in folder, into out; false when none.
bool find_record(const char* folder, char out[300]) {
    DIR* d = opendir(folder);
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d))
        if (strcasecmp(e->d_name, record_name) == 0) {
            std::snprintf(out, 300, "%s/%s", folder, e->d_name);
            found = true;
            break;
        }
    closedir(d);
    return found;
}

int dos_result(int fd) { return fd >= 0 ? fd : -5; }

}  // namespace

// ---- setup's machine layer ----------------------------------------------------

void sys_start() {}
void sys_page_poke(uint16_t, uint8_t) {}
void sys_set_cursor(uint16_t) {}
void sys_clear_screen() {}
void sys_write_out(const char*, uint16_t) {}

uint16_t sys_read_key() {
    if (key_next == key_count) sys_exit(1);  // setup asked for more than the answers hold
    return uint16_t(uint8_t(keys[key_next++]));
}

uint16_t sys_poll_key() { return sys_no_key; }

uint16_t sys_joystick(uint16_t dx) {
    if (dx == 0) {
        bool pressed = joystick_reads % 2 == 0;
        if (pressed) calibration_point = joystick_reads / 2;
        joystick_reads++;
        return pressed ? 0xE0 : 0xF0;  // button 1 held, then let go
    }
    return joystick_position(calibration[calibration_point < 3 ? calibration_point : 2]);
}

int sys_open(const char* name, int mode) {
    char path[300];
    if (strcasecmp(name, record_name) != 0 || !(find_record("/save", path) || find_record("/game", path))) return -2;
    return dos_result(open(path, mode == sys_open_read ? O_RDONLY : O_RDWR));
}

int sys_create(const char* name) {
    char path[300];
    if (strcasecmp(name, record_name) != 0) return -5;
    if (!find_record("/save", path)) std::snprintf(path, sizeof path, "/save/%s", record_name);
    return dos_result(open(path, O_RDWR | O_CREAT | O_TRUNC, 0666));
}

int sys_read(int handle, void* buffer, uint16_t count) {
    ssize_t n = read(handle, buffer, count);
    return n < 0 ? -5 : int(n);
}

int sys_write(int handle, const void* buffer, uint16_t count) {
    ssize_t n = write(handle, buffer, count);
    return n < 0 ? -5 : int(n);
}

int sys_close(int handle) { return close(handle) == 0 ? 0 : -6; }

void sys_exit(int code) {
    exit_code = code;
    longjmp(leave, 1);
}

// ---- the page's call ----------------------------------------------------------

extern "C" EMSCRIPTEN_KEEPALIVE int zy_config_write(int sound, int irq, int port, int dma, int joystick, int left,
                                                    int right, int centre) {
    static const int irqs[] = {3, 5, 7, 10}, ports[] = {0x220, 0x240, 0x330};
    auto index_of = [](const int* values, int n, int v) {
        for (int i = 0; i < n; i++)
            if (values[i] == v) return i;
        return -1;
    };
    auto axis_ok = [](int v) { return v >= -32768 && v <= 32767; };
    key_count = key_next = joystick_reads = calibration_point = 0;
    if (sound < 0 || sound > 2) return web_refuse("zyntar94: no sound output %d (0 none, 1 speaker, 2 digital)", sound);
    keys[key_count++] = char('1' + sound);
    if (sound == 2) {
        int i = index_of(irqs, 4, irq), p = index_of(ports, 3, port);
        if (i < 0) return web_refuse("zyntar94: no interrupt %d for the sound card (3, 5, 7 or 10)", irq);
        if (p < 0) return web_refuse("zyntar94: no port 0x%X for the sound card (0x220, 0x240 or 0x330)", port);
        if (dma != 0 && dma != 1) return web_refuse("zyntar94: no DMA choice %d (1: DMA 1, 0: keep)", dma);
        keys[key_count++] = char('1' + i);
        keys[key_count++] = char('1' + p);
        keys[key_count++] = dma == 1 ? '1' : '2';
    }
    if (joystick != 0 && joystick != 1)
        return web_refuse("zyntar94: no joystick choice %d (0 keys, 1 joystick)", joystick);
    if (joystick && !(axis_ok(left) && axis_ok(right) && axis_ok(centre)))
        return web_refuse("zyntar94: a joystick position beyond -32768 .. 32767");
    keys[key_count++] = joystick ? 'y' : 'n';
    calibration[0] = left;
    calibration[1] = right;
    calibration[2] = centre;
    keys[key_count++] = 'y';  // save the configuration

    char found[300];
    bool have_record = find_record("/save", found) || find_record("/game", found);
    if (setjmp(leave)) return web_refuse("zyntar94: zyntar.cfg not written: setup ended with code %d", exit_code);
    rt_init();
    if (have_record) load_config();
    else std::memset(&config_record, 0, sizeof config_record);
    choose_sound();
    setup_joystick();
    save_config();
    return 1;
}
