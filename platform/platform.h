// The host side of zyntar94: SDL start-up and shutdown, presentation, events
// and the automation hooks (the host files are in dos/host_files.h).
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>

#include "core/host_only.h"
#include "dos/keyboard.h"

void platform_init(int argc, char** argv);
// SDL's video drivers that show nothing: "offscreen" and "dummy" (nullptr: no driver).
bool platform_headless_driver(const char* driver);
// The orderly end: sound and SDL shut down, then the process.
[[noreturn]] void platform_quit(int status);
// The end of the process after a run: with a fatal request pending, its
// message box and status 1 (nothing shut down first); otherwise platform_quit.
[[noreturn]] void platform_end_run(int status);
// A failure of the host's own start-up: fatal's message, its box, status 1.
[[noreturn]] void platform_fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// At the orderly end: the text the program left on the text page, if it ends
// in a text mode (see bios_text_page), to out.
void platform_print_text_page(FILE* out);
// The host's end of a fatal run: the error message box (not with the dummy
// video drivers), then the process ends with status 1.
[[noreturn]] void fatal_end_process();
// The process ends with status after the run-time's own clean-up (atexit
// handlers, destructors, buffered streams).
[[noreturn]] void platform_end_process(int status);

// Presentation: renders the VGA picture into frame and shows it in the window.
void platform_present();
extern uint64_t platform_frames;  // frames handed to the renderer so far

// The host's writable objects that are not machine state (core/host_only.h).
extern const host_only_object platform_host_only[];
extern const int platform_host_only_count;

// The window and its picture (the output of vga_render), and the one game
// controller (none when no controller is plugged in).
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct _SDL_GameController;
extern SDL_Window* win;
extern SDL_Renderer* ren;
extern SDL_Texture* tex;
extern _SDL_GameController* pad;
// The window size for usable display bounds W x H (have_bounds 0: unknown):
// the largest multiple of 320 x 240 within nine tenths of them, at least 1x.
void platform_window_size(int have_bounds, int w_usable, int h_usable, int* w, int* h);

// How the 320 x 200 picture fills the window (--scale=MODE): nearest pixel
// over the 4:3 area (the default), sharp (the smallest whole multiples that
// cover the 4:3 area by nearest pixel, then a smooth step down to it) or
// integer (whole multiples only).
enum { scale_nearest, scale_sharp, scale_integer };
extern int platform_scale;  // from --scale=MODE (platform/cmdline.h)
struct scale_layout {
    int x, y, w, h;  // where the picture goes in the output, in pixels
    int kx, ky;      // whole multiple of each source column and row (sharp: before the smooth step)
};
void platform_scale_layout(int mode, int out_w, int out_h, scale_layout* l);

// Host events into the key queue (dos/keyboard.h: kb, send_key,
// the controller's kb_pad_state).
void platform_pump();        // one pass at most per millisecond of the clock
void platform_pump_reset();  // kb_input_reset, and no keys.ini
// After a saved state was loaded: the next pass sets the keys the program holds
// against what the player holds (unless a script drives the input).
void input_state_loaded();
// keys.ini: "key NAME = CODE" and "button NAME = CODE" lines that change what a
// host key or controller button sends; a line that cannot be used is reported
// on standard error with its number and skipped. No file: nothing changes.
void input_load_keys(const char* path);
// Alt+F5 saves, Alt+F9 loads (pc/state_file.h): 1 when the key event was one
// of these and must not reach the game (the function key's release included).
struct SDL_KeyboardEvent;
int state_hot_key(const SDL_KeyboardEvent& k);

// Host keys to PC codes (0x100 and up: extended, sent after 0xE0).
struct key_map_entry {
    int32_t scancode;  // SDL scancode
    int32_t code;
};
extern const std::array<key_map_entry, key_map_size> key_map;  // the host key of each of key_pc_codes
int32_t key_map_code(int32_t scancode);                        // 0 for a key that is not mapped

// The open controller as the BIOS joystick (platform/joystick.h): the hook
// bios_joystick_read, set at start-up.
int platform_joystick_read(uint8_t* buttons, uint16_t* x, uint16_t* y);

// Automation: the key script, timed screenshots, the timed quit and recordings,
// served once per pump pass; Print Screen saves a PNG.
struct script_event {
    uint32_t time;  // ms since start
    int32_t code;   // PC code; -1 once sent (or never to be sent)
    int32_t down;   // 1 press, 0 release
};
struct shot_request {
    uint32_t time;
    char name[200];
};
// ZYNTAR_PAD: a virtual game controller driven by a script of timed inputs.
struct pad_event {
    uint32_t time;  // ms since start
    int32_t axis;   // 1: an axis (SDL_GameControllerAxis), 0: a button (SDL_GameControllerButton)
    int32_t input;
    int32_t value;  // button 0 or 1; axis as SDL's controller reads it (-32768 ... 32767, triggers 0 ... 32767)
};
constexpr int32_t script_capacity = 8192;
constexpr int32_t shot_capacity = 64;
constexpr int32_t pad_capacity = 1024;
int automation_parse_script(const char* s, script_event* out, int32_t capacity);  // entries read
int automation_parse_shots(const char* s, shot_request* out, int32_t capacity);
// Entries TIME:NAME (a button tapped for 100 ms), TIME:NAME+ and TIME:NAME-
// (pressed, released) and TIME:NAME=VALUE (an axis, or a button 0 or 1), NAME
// as SDL names controller buttons and axes, separated by commas or blanks;
// the events come out in time order (the same times in script order). Returns
// the events read; *stop is where it stopped at an entry it cannot read (or
// for lack of room), nullptr when it read everything.
int automation_parse_pad(const char* s, pad_event* out, int32_t capacity, const char** stop);
void automation_pass();                              // step 2 of every pump pass
void automation_record_key(int32_t code, int down);  // ZYNTAR_RECORD: one line per key event
void automation_open_recording();
void automation_save_bmp(const char* name);  // the current VGA picture, 320 x 200
void automation_save_png();                  // Print Screen: screenshots/ in the save directory
void automation_reset();                     // forget lists, indices and the recording
// After a saved state was loaded: the key script entries due by the state's
// last pump pass are done, the later ones wait again; screenshots stay taken.
void automation_resume();
// Whether a key script or a controller script drives the run's input.
bool automation_drives_input();
