// The terminal side of setup shared by the terminal build (POSIX) and the
// Windows console build: the text page drawn as a frame of ANSI (VT)
// sequences with the text character set in UTF-8 (sys_page_poke and
// sys_set_cursor of sys.h are served here), and keys decoded from the bytes
// a terminal sends. Each build supplies term_out and term_read_byte.
#pragma once
#include <stddef.h>
#include <stdint.h>

extern uint8_t term_page[0x10000]; // the colour text page as the program wrote it
extern bool term_dirty;            // changed since it was last drawn
extern bool term_cursor_visible;
extern bool term_raw; // the screen and keyboard are the program's (cleared on the way out)
extern const char16_t term_charset[256]; // the text character set in Unicode

// Supplied by each build: writes bytes to the terminal; waits up to
// timeout_ms (-1: for ever) for a byte of input and returns it, -1 if none
// came, -2 at the end of input; hands the terminal back as it was (once the
// screen is the program's; nothing otherwise).
void term_out(const char *text, size_t length);
int term_read_byte(int timeout_ms);
void term_restore();

void term_puts(const char *text);
// Draws the whole page when it changed and the screen is the program's;
// every frame starts at the top left corner.
void term_render();
// The next input byte (one read past a lone Esc first), as term_read_byte.
int term_byte(int timeout_ms);
// The key word (scan code, character) of what starts with byte c, reading
// the rest of an escape sequence; 0xFFFF for bytes that make no key.
uint16_t term_key(int c);
// sys_read_key and sys_poll_key on terminal bytes: the page is drawn first;
// the end of input reads as Ctrl+Break, and Ctrl+C (or the end of input)
// while polling ends the program at once.
uint16_t term_read_key();
uint16_t term_poll_key();
