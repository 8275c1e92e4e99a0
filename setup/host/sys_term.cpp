// Machine layer of the terminal build: the 80 x 25 text page is drawn on the
// host terminal with ANSI colours and keys come from the terminal (the
// joystick is the host's game controller, sys_joystick.cpp). The terminal is
// put back as it was on every way out: normal end, run-time error, Ctrl+C and
// signals.
#include "../setup.h"
#include "../rt.h"
#include "../sys.h"
#include "../../platform/cp437.h"

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace {

uint8_t term_page[0x10000];
bool term_dirty = true;
bool term_cursor_visible = true;
bool term_raw;
struct termios term_saved;

// ANSI colour number of each of the eight text colours.
const uint8_t term_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void term_out(const char *text, size_t length)
{
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= (size_t)n;
    }
}

void term_puts(const char *text)
{
    term_out(text, strlen(text));
}

void term_restore()
{
    if (!term_raw)
        return;
    term_raw = false;
    term_puts("\x1b[0m\x1b[?25h\x1b[?1049l");
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &term_saved);
}

void term_on_signal(int sig)
{
    term_restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Draws the whole page; every frame starts at the top left corner.
void term_render()
{
    if (!term_dirty || !term_raw)
        return;
    term_dirty = false;
    static char frame[80 * 25 * 24 + 256];
    size_t n = 0;
    n += (size_t)snprintf(frame + n, sizeof frame - n, "\x1b[?25l\x1b[1;1H");
    int attribute = -1;
    for (int row = 0; row < 25; row++) {
        if (row > 0)
            n += (size_t)snprintf(frame + n, sizeof frame - n, "\x1b[%d;1H", row + 1);
        for (int col = 0; col < 80; col++) {
            uint8_t c = term_page[row * 160 + col * 2];
            uint8_t a = term_page[row * 160 + col * 2 + 1];
            if (a != attribute) {
                attribute = a;
                int fg = a & 15;
                int bg = (a >> 4) & 7;
                n += (size_t)snprintf(frame + n, sizeof frame - n, "\x1b[0;%d;%dm",
                                      fg < 8 ? 30 + term_ansi[fg] : 90 + term_ansi[fg - 8],
                                      40 + term_ansi[bg]);
            }
            n += cp437_utf8(c, frame + n);
        }
    }
    n += (size_t)snprintf(frame + n, sizeof frame - n, "\x1b[0m%s",
                          term_cursor_visible ? "\x1b[?25h" : "");
    term_out(frame, n);
}

// A byte read past a lone ESC, handed out before anything new is read.
int term_pushed_back = -1;

// Waits up to timeout_ms for a byte from the terminal; -1 if none came,
// -2 at end of input.
int term_byte(int timeout_ms)
{
    if (term_pushed_back >= 0) {
        int c = term_pushed_back;
        term_pushed_back = -1;
        return c;
    }
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r == 0)
        return -1;
    unsigned char c;
    ssize_t n = r > 0 ? read(STDIN_FILENO, &c, 1) : -1;
    if (n == 1)
        return c;
    return n < 0 && r < 0 ? -1 : -2;
}

// Key word (scan code, character) of an escape sequence after ESC [ or ESC O.
uint16_t term_sequence()
{
    int number = 0;
    for (;;) {
        int c = term_byte(50);
        if (c < 0)
            return 0xFFFF;
        if (c >= '0' && c <= '9') {
            number = number * 10 + (c - '0');
            continue;
        }
        if (c == ';')
            continue;
        switch (c) {
        case 'A': return 0x4800;
        case 'B': return 0x5000;
        case 'C': return 0x4D00;
        case 'D': return 0x4B00;
        case 'H': return 0x4700;
        case 'F': return 0x4F00;
        case '~':
            switch (number) {
            case 1: return 0x4700;
            case 2: return 0x5200;
            case 3: return 0x5300;
            case 4: return 0x4F00;
            case 5: return 0x4900;
            case 6: return 0x5100;
            }
            return 0xFFFF;
        }
        return 0xFFFF;
    }
}

} // namespace

void sys_start()
{
    if (tcgetattr(STDIN_FILENO, &term_saved) != 0) {
        // Not a terminal: keys still come from standard input.
        return;
    }
    struct termios raw = term_saved;
    raw.c_iflag &= ~(tcflag_t)(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    term_raw = true;
    atexit(term_restore);
    static const int signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGABRT, SIGSEGV};
    for (int sig : signals)
        signal(sig, term_on_signal);
    term_puts("\x1b[?1049h\x1b[2J");
}

void sys_page_poke(uint16_t offset, uint8_t value)
{
    if (term_page[offset] != value) {
        term_page[offset] = value;
        term_dirty = true;
    }
}

// The key word of what starts with byte c (reading the rest of an escape
// sequence), or 0xFFFF for bytes that make no key.
static uint16_t term_key(int c)
{
    switch (c) {
    case 0x1b: {
        int next = term_byte(50);
        if (next == -1 || next == -2)
            return 0x011B;
        if (next == '[' || next == 'O')
            return term_sequence();
        // Esc pressed and then another key before the wait ran out (Esc
        // twice in a row, or Alt+key): the Esc stands, the byte is kept.
        term_pushed_back = next;
        return 0x011B;
    }
    case 0x03: return 0; // Ctrl+C stands for Ctrl+Break
    case '\r':
    case '\n': return 0x1C0D;
    case '\t': return 0x0F09;
    case 0x7F:
    case 0x08: return 0x0E08;
    case ' ': return 0x3920;
    case 0: return 0xFFFF;
    default: return (uint16_t)c;
    }
}

uint16_t sys_read_key()
{
    term_render();
    for (;;) {
        int c = term_byte(-1);
        if (c == -2)
            return 0; // the terminal is gone: end as on Ctrl+Break
        if (c < 0)
            continue;
        uint16_t key = term_key(c);
        if (key != 0xFFFF)
            return key;
    }
}

// Waits a little for a key (the calibration loops poll it with the joystick).
// Ctrl+C, or the terminal gone, ends the program at once.
uint16_t sys_poll_key()
{
    term_render();
    int c = term_byte(10);
    if (c == 0x03 || c == -2) {
        term_restore();
        term_puts("^C\r\n");
        exit(rt_break_code);
    }
    if (c < 0)
        return sys_no_key;
    uint16_t key = term_key(c);
    return key == 0xFFFF ? (uint16_t)sys_no_key : key;
}

void sys_set_cursor(uint16_t cx)
{
    uint8_t start = (uint8_t)(cx >> 8), end = (uint8_t)cx;
    bool visible = !(start & 0x20) && (start & 0x1F) <= (end & 0x1F);
    if (visible != term_cursor_visible) {
        term_cursor_visible = visible;
        term_dirty = true;
    }
    if (!term_raw)
        term_puts(visible ? "\x1b[?25h" : "\x1b[?25l");
}

void sys_clear_screen()
{
    // The program's page is done with: back to the normal screen, cleared.
    term_restore();
    term_puts("\x1b[2J\x1b[1;1H");
}

void sys_write_out(const char *text, uint16_t length)
{
    // Standard output is only written at the end of a run (farewell, error
    // report, Ctrl+C), so the terminal is handed back first.
    term_restore();
    term_out(text, length);
}

void sys_exit(int code)
{
    term_restore();
    exit(code);
}

int main()
{
    setup_main();
}
