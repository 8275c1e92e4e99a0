// Machine layer of the terminal build: the 80 x 25 text page is drawn on the
// host terminal with ANSI colours, keys come from the terminal, and the
// joystick is the host's game controller (sys_joystick.cpp). The terminal is
// put back as it was on every way out: normal end, run-time error, Ctrl+C and
// signals.
#include "../setup.h"
#include "../sys.h"
#include "term_screen.h"

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct termios term_saved;

} // namespace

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

int term_read_byte(int timeout_ms)
{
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

void term_restore()
{
    if (!term_raw)
        return;
    term_raw = false;
    term_puts("\x1b[0m\x1b[?25h\x1b[?1049l");
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &term_saved);
}

namespace {

void term_on_signal(int sig)
{
    term_restore();
    signal(sig, SIG_DFL);
    raise(sig);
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

uint16_t sys_read_key()
{
    return term_read_key();
}

uint16_t sys_poll_key()
{
    return term_poll_key();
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
