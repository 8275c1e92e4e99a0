// The terminal side of setup shared by the terminal build (POSIX) and the
// Windows console build: the 80 x 25 text page drawn with ANSI colours and the
// text character set in UTF-8, and keys decoded from the bytes a terminal
// sends.
#include "term_screen.h"

#include "../rt.h"
#include "../sys.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

uint8_t term_page[0x10000];
bool term_dirty = true;
bool term_cursor_visible = true;
bool term_raw;

// The text character set in Unicode.
const char16_t term_charset[256] = {
    u' ', u'☺', u'☻',  u'♥', u'♦', u'♣', u'♠', u'•', u'◘', u'○',  u'◙', u'♂', u'♀', u'♪', u'♫',
    u'☼', u'►', u'◄',  u'↕', u'‼', u'¶', u'§', u'▬', u'↨', u'↑',  u'↓', u'→', u'←', u'∟', u'↔',
    u'▲', u'▼', u' ',  u'!', u'"', u'#', u'$', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',',
    u'-', u'.', u'/',  u'0', u'1', u'2', u'3', u'4', u'5', u'6',  u'7', u'8', u'9', u':', u';',
    u'<', u'=', u'>',  u'?', u'@', u'A', u'B', u'C', u'D', u'E',  u'F', u'G', u'H', u'I', u'J',
    u'K', u'L', u'M',  u'N', u'O', u'P', u'Q', u'R', u'S', u'T',  u'U', u'V', u'W', u'X', u'Y',
    u'Z', u'[', u'\\', u']', u'^', u'_', u'`', u'a', u'b', u'c',  u'd', u'e', u'f', u'g', u'h',
    u'i', u'j', u'k',  u'l', u'm', u'n', u'o', u'p', u'q', u'r',  u's', u't', u'u', u'v', u'w',
    u'x', u'y', u'z',  u'{', u'|', u'}', u'~', u'⌂', u'Ç', u'ü',  u'é', u'â', u'ä', u'à', u'å',
    u'ç', u'ê', u'ë',  u'è', u'ï', u'î', u'ì', u'Ä', u'Å', u'É',  u'æ', u'Æ', u'ô', u'ö', u'ò',
    u'û', u'ù', u'ÿ',  u'Ö', u'Ü', u'¢', u'£', u'¥', u'₧', u'ƒ',  u'á', u'í', u'ó', u'ú', u'ñ',
    u'Ñ', u'ª', u'º',  u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«',  u'»', u'░', u'▒', u'▓', u'│',
    u'┤', u'╡', u'╢',  u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜',  u'╛', u'┐', u'└', u'┴', u'┬',
    u'├', u'─', u'┼',  u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠',  u'═', u'╬', u'╧', u'╨', u'╤',
    u'╥', u'╙', u'╘',  u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█',  u'▄', u'▌', u'▐', u'▀', u'α',
    u'ß', u'Γ', u'π',  u'Σ', u'σ', u'µ', u'τ', u'Φ', u'Θ', u'Ω',  u'δ', u'∞', u'φ', u'ε', u'∩',
    u'≡', u'±', u'≥',  u'≤', u'⌠', u'⌡', u'÷', u'≈', u'°', u'∙',  u'·', u'√', u'ⁿ', u'²', u'■',
    u' ',
};

namespace {

// ANSI colour number of each of the eight text colours.
const uint8_t term_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

size_t term_utf8(char16_t c, char *out)
{
    if (c < 0x80) {
        out[0] = (char)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (char)(0xC0 | (c >> 6));
        out[1] = (char)(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = (char)(0xE0 | (c >> 12));
    out[1] = (char)(0x80 | ((c >> 6) & 0x3F));
    out[2] = (char)(0x80 | (c & 0x3F));
    return 3;
}

// A byte read past a lone ESC, handed out before anything new is read.
int term_pushed_back = -1;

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

void term_puts(const char *text)
{
    term_out(text, strlen(text));
}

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
            n += term_utf8(term_charset[c], frame + n);
        }
    }
    n += (size_t)snprintf(frame + n, sizeof frame - n, "\x1b[0m%s",
                          term_cursor_visible ? "\x1b[?25h" : "");
    term_out(frame, n);
}

int term_byte(int timeout_ms)
{
    if (term_pushed_back >= 0) {
        int c = term_pushed_back;
        term_pushed_back = -1;
        return c;
    }
    return term_read_byte(timeout_ms);
}

// The key word of what starts with byte c (reading the rest of an escape
// sequence), or 0xFFFF for bytes that make no key.
uint16_t term_key(int c)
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

void sys_page_poke(uint16_t offset, uint8_t value)
{
    if (term_page[offset] != value) {
        term_page[offset] = value;
        term_dirty = true;
    }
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

uint16_t term_read_key()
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
uint16_t term_poll_key()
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
