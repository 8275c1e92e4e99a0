// BIOS services behind the vector stubs F000:00nn: timer tick, video, keyboard,
// clock, equipment, memory, joystick, program exit and the hand-over to DOS.
#include "core/machine.h"
#include "dos/bios.h"
#include "dos/dos.h"
#include "dos/interrupts.h"
#include "vga/vga.h"

// BIOS data area fields read and written here.
constexpr uint32_t bda_equipment = 0x410;
constexpr uint32_t bda_video_mode = 0x449;
constexpr uint32_t bda_ticks = 0x46C;
constexpr uint32_t bda_midnight = 0x470;
constexpr uint32_t ticks_per_day = 0x1800B0;  // the count runs 0 .. 0x1800AF

static uint32_t bda_ticks_get() {
    return uint32_t(M[bda_ticks]) | uint32_t(M[bda_ticks + 1]) << 8 | uint32_t(M[bda_ticks + 2]) << 16 |
           uint32_t(M[bda_ticks + 3]) << 24;
}

static void bda_ticks_set(uint32_t t) {
    for (int i = 0; i < 4; i++) M[bda_ticks + i] = uint8_t(t >> (8 * i));
}

static void timer_tick() {
    uint32_t t = bda_ticks_get() + 1;
    if (t >= ticks_per_day) {
        M[bda_midnight] = 1;
        t = 0;
    }
    bda_ticks_set(t);
    call_vector(0x1C);
}

static void video_palette() {
    switch (R.al) {
    case 0x10: vga_set_dac(R.bl, R.dh, R.ch, R.cl); break;
    case 0x12:
        for (uint32_t i = 0; i < R.cx; i++) {
            uint16_t o = uint16_t(R.dx + 3 * i);
            uint8_t rgb[3];  // read red, green, blue in that order: a table in the VGA window loads the latches
            for (int k = 0; k < 3; k++) rgb[k] = rb(R.es, uint16_t(o + k));
            vga_set_dac((R.bl + i) & 0xFF, rgb[0], rgb[1], rgb[2]);
        }
        break;
    case 0x17:
        for (uint32_t i = 0; i < R.cx; i++) {
            uint8_t rgb[3];
            vga_get_dac((R.bl + i) & 0xFF, rgb);
            uint16_t o = uint16_t(R.dx + 3 * i);
            for (int k = 0; k < 3; k++) wb(R.es, uint16_t(o + k), rgb[k]);
        }
        break;
    default: break;
    }
}

static void video() {
    switch (R.ah) {
    case 0x00:
        vga_set_mode(R.al & 0x7F);
        M[bda_video_mode] = R.al & 0x7F;
        break;
    case 0x03:
        R.cx = 0x0607;
        R.dx = 0;
        break;
    case 0x08: R.ax = 0x0720; break;
    case 0x0F:
        R.al = M[bda_video_mode];
        R.ah = 0x50;
        R.bh = 0;
        break;
    case 0x10: video_palette(); break;
    case 0x11:
        if (R.al == 0x30) {
            R.dl = 0x18;
            R.cx = 0x10;
        }
        break;
    case 0x12:
        if (R.bl == 0x10) {
            R.bx = 0x0003;
            R.cx = 0;
        }
        break;
    case 0x1A:
        R.al = 0x1A;
        R.bx = 0x0008;
        break;
    default: break;
    }
}

// The keyboard reaches the program through port 0x60 and its own handler
// (dos/ports.h): the BIOS keyboard never holds a key, no shift key is down.
static void bios_keyboard() {
    if (R.ah == 0x00 || R.ah == 0x10) R.ax = 0;
    else if (R.ah == 0x01 || R.ah == 0x11) R.zf = 1;
    else if (R.ah == 0x02) R.al = 0;
}

static bool text_blank(uint8_t c) { return c == 0 || c == ' ' || c == 0xFF; }

int bios_text_page(uint8_t rows[25][80], int lengths[25]) {
    uint8_t mode = M[bda_video_mode];
    if (mode > 3) return 0;
    int w = mode < 2 ? 40 : 80, used = 0;
    for (int r = 0; r < 25; r++) {
        lengths[r] = 0;
        for (int c = 0; c < w; c++) {
            uint32_t cell = uint32_t(r * w + c);
            rows[r][c] = vga.text_written[cell] ? M[text_page + 2 * cell] : ' ';
            if (!text_blank(rows[r][c])) lengths[r] = c + 1;
        }
        if (lengths[r]) used = r + 1;
    }
    return used;
}

int (*bios_joystick_read)(uint8_t* buttons, uint16_t* x, uint16_t* y);

// AH=84h: DX = 0 reads the buttons into AL, DX = 1 the positions of joystick
// A (AX, BX) and B (CX, DX; none here). Without a controller: every button
// released, positions 0, cf = 1.
static void bios_joystick() {
    uint8_t buttons = 0xF0;
    uint16_t x = 0, y = 0;
    if (!bios_joystick_read || !bios_joystick_read(&buttons, &x, &y)) {
        R.ax = R.dx == 0 ? 0x00F0 : 0;
        R.bx = R.cx = R.dx = 0;
        R.cf = 1;
        return;
    }
    R.cf = 0;
    if (R.dx == 0) {
        R.ax = buttons;
    } else if (R.dx == 1) {
        R.ax = x;
        R.bx = y;
        R.cx = R.dx = 0;
    } else {
        R.cf = 1;  // no such subfunction: nothing read
    }
}

void bios_int(uint8_t n) {
    switch (n) {
    case 0x08: timer_tick(); break;
    case 0x10: video(); break;
    case 0x11: R.ax = uint16_t(M[bda_equipment] | M[bda_equipment + 1] << 8); break;
    case 0x12: R.ax = 0x0280; break;
    case 0x15:
        if (R.ah == 0x84) {
            bios_joystick();
        } else {
            R.ah = 0x86;  // not supported
            R.cf = 1;
        }
        break;
    case 0x16: bios_keyboard(); break;
    case 0x1A: {
        uint32_t t = bda_ticks_get();
        R.al = M[bda_midnight];
        M[bda_midnight] = 0;
        R.cx = uint16_t(t >> 16);
        R.dx = uint16_t(t);
        break;
    }
    case 0x20: machine_exit(0); break;
    case 0x21: dos_int21(); break;
    default: break;  // 09h, 1Ch, 23h, 2Fh, 33h, 67h, ...: no effect
    }
}
