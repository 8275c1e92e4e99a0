// The setup program: main screen and menu, text viewer, sound and joystick
// dialogs and the configuration file zyntar.cfg.
#pragma once
#include <stdint.h>

// The whole content of zyntar.cfg, little-endian.
struct setup_config {
    uint8_t sound_device; // 0 none, 1 PC speaker, 2 digital sound card
    uint8_t joystick_on;  // 0 keys, 1 joystick
    uint16_t sound_irq;
    uint16_t sound_port;
    uint16_t sound_dma;
    uint16_t joy_left;  // X reading dividing left from centre
    uint16_t joy_right; // X reading dividing centre from right
} __attribute__((packed));
static_assert(sizeof(setup_config) == 12, "zyntar.cfg holds one 12-byte record");

extern setup_config config_record;

// Screen primitives; columns and rows count from 1.
void put_text(int x, int y, int background, int foreground, const char *text);
void put_text_n(int x, int y, int background, int foreground, const char *text, unsigned length);
void draw_box(int x1, int y1, int x2, int y2, int background, int foreground);
void set_cursor(int kind);

void show_text_file(const char *name);
void main_menu();

void load_config();
void choose_sound();
void read_joystick(uint8_t *buttons, uint16_t *x);
void setup_joystick();
void save_config();

// The whole program run; ends through sys_exit.
[[noreturn]] void setup_main();
