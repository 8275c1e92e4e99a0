// Machine layer of the Windows console build (setup.exe): keys come from the
// console's own input records, and there is no joystick (all buttons read
// released). The 80 x 25 text page is drawn with VT sequences, as the
// terminal build draws it, on a console that takes them (Windows 10 and
// later); on one that would print them as text (older Windows, Wine) the
// page goes into a screen buffer of its own, cell by cell. The console's
// modes and screen are put back on every way out: normal end, run-time error,
// Ctrl+C, Ctrl+Break and the console window being closed. With standard input
// or output not a console (redirected), keys are read as terminal bytes from
// standard input and nothing is drawn, as the terminal build does off a
// terminal.
#include "../host/term_screen.h"
#include "../rt.h"
#include "../setup.h"
#include "../sys.h"

#include <windows.h>

#include <stdlib.h>

namespace {

HANDLE con_in, con_out;
bool con_keys; // key input from the console's records (not bytes)
bool con_vt;   // the console draws VT sequences
DWORD con_in_mode, con_out_mode;
HANDLE con_cells; // without VT: the program's screen buffer, shown while it runs

// Whether the console acts on VT sequences: a sequence that moves nothing
// leaves the cursor where it was; printed as text it moves it, and the text
// is wiped again.
bool con_takes_vt()
{
    CONSOLE_SCREEN_BUFFER_INFO before, after;
    if (!GetConsoleScreenBufferInfo(con_out, &before))
        return false;
    DWORD n = 0;
    WriteConsoleW(con_out, L"\x1b[0m", 4, &n, nullptr);
    if (!GetConsoleScreenBufferInfo(con_out, &after))
        return false;
    if (after.dwCursorPosition.X == before.dwCursorPosition.X &&
        after.dwCursorPosition.Y == before.dwCursorPosition.Y)
        return true;
    FillConsoleOutputCharacterW(con_out, L' ', 4, before.dwCursorPosition, &n);
    SetConsoleCursorPosition(con_out, before.dwCursorPosition);
    return false;
}

// Without VT: the page into the program's screen buffer, each cell's
// attribute byte as it is (the console's colour bits are those of the text
// mode), the blink bit left out as the terminal build leaves it out.
void con_draw_cells()
{
    if (!term_dirty || !term_raw)
        return;
    term_dirty = false;
    static CHAR_INFO cells[80 * 25];
    for (int i = 0; i < 80 * 25; i++) {
        cells[i].Char.UnicodeChar = (WCHAR)term_charset[term_page[2 * i]];
        cells[i].Attributes = (WORD)(term_page[2 * i + 1] & 0x7F);
    }
    SMALL_RECT area = {0, 0, 79, 24};
    WriteConsoleOutputW(con_cells, cells, COORD{80, 25}, COORD{0, 0}, &area);
    CONSOLE_CURSOR_INFO cursor = {25, term_cursor_visible ? TRUE : FALSE};
    SetConsoleCursorInfo(con_cells, &cursor);
    SetConsoleCursorPosition(con_cells, COORD{79, 24});
}

void con_render()
{
    if (con_vt)
        term_render();
    else
        con_draw_cells();
}

// Leaves the program's screen (the normal screen comes back, cleared when
// asked) and puts the console's modes back.
void con_leave(bool clear)
{
    if (!term_raw)
        return;
    term_raw = false;
    if (con_vt) {
        term_puts(clear ? "\x1b[0m\x1b[?25h\x1b[?1049l\x1b[2J\x1b[1;1H"
                        : "\x1b[0m\x1b[?25h\x1b[?1049l");
    } else {
        SetConsoleActiveScreenBuffer(con_out);
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (clear && GetConsoleScreenBufferInfo(con_out, &info)) {
            DWORD cells = (DWORD)info.dwSize.X * (DWORD)info.dwSize.Y, n = 0;
            FillConsoleOutputCharacterW(con_out, L' ', cells, COORD{0, 0}, &n);
            FillConsoleOutputAttribute(con_out, 0x07, cells, COORD{0, 0}, &n);
            SetConsoleCursorPosition(con_out, COORD{0, 0});
        }
    }
    SetConsoleMode(con_out, con_out_mode);
    SetConsoleMode(con_in, con_in_mode);
}

// Ctrl+Break, the console window closed, the user logging off: the console
// is handed back before the process ends.
BOOL WINAPI con_on_event(DWORD)
{
    con_leave(false);
    ExitProcess(rt_break_code);
}

// The key word of a key press, as the terminal build gives it for the same
// key: extended keys by scan code, the rest by character; 0 for Ctrl+C
// (standing for Ctrl+Break), 0xFFFF for keys that make none.
uint16_t con_key_word(const KEY_EVENT_RECORD &k)
{
    switch (k.wVirtualKeyCode) {
    case VK_UP: return 0x4800;
    case VK_DOWN: return 0x5000;
    case VK_LEFT: return 0x4B00;
    case VK_RIGHT: return 0x4D00;
    case VK_HOME: return 0x4700;
    case VK_END: return 0x4F00;
    case VK_PRIOR: return 0x4900;
    case VK_NEXT: return 0x5100;
    case VK_INSERT: return 0x5200;
    case VK_DELETE: return 0x5300;
    case VK_RETURN: return 0x1C0D;
    case VK_ESCAPE: return 0x011B;
    case VK_TAB: return 0x0F09;
    case VK_BACK: return 0x0E08;
    case VK_SPACE: return 0x3920;
    }
    WCHAR c = k.uChar.UnicodeChar;
    if (c == 3 || (k.wVirtualKeyCode == 'C' &&
                   (k.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED))))
        return 0;
    return c > 0 && c < 0x7F ? (uint16_t)c : (uint16_t)0xFFFF;
}

// The next key press from the console within timeout_ms (-1: for ever), or
// 0xFFFF when none came in time.
uint16_t con_next_key(int timeout_ms)
{
    DWORD start = GetTickCount();
    for (;;) {
        DWORD wait = INFINITE;
        if (timeout_ms >= 0) {
            DWORD spent = GetTickCount() - start;
            if (spent >= (DWORD)timeout_ms)
                return 0xFFFF;
            wait = (DWORD)timeout_ms - spent;
        }
        if (WaitForSingleObject(con_in, wait) != WAIT_OBJECT_0)
            continue; // timed out: the test above ends it
        INPUT_RECORD r;
        DWORD n = 0;
        if (!ReadConsoleInputW(con_in, &r, 1, &n))
            return 0; // the console is gone: end as on Ctrl+Break
        if (n != 1 || r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown)
            continue;
        uint16_t key = con_key_word(r.Event.KeyEvent);
        if (key != 0xFFFF)
            return key;
    }
}

} // namespace

// The console takes the page as UTF-16 (WriteConsoleW: no code page between
// it and the characters); redirected output gets the UTF-8 bytes.
void term_out(const char *text, size_t length)
{
    if (con_keys) {
        static WCHAR wide[80 * 25 * 24 + 256];
        int n = MultiByteToWideChar(CP_UTF8, 0, text, (int)length, wide,
                                    (int)(sizeof wide / sizeof wide[0]));
        DWORD done = 0;
        for (int at = 0; at < n; at += (int)done)
            if (!WriteConsoleW(con_out, wide + at, (DWORD)(n - at), &done, nullptr) || done == 0)
                return;
        return;
    }
    while (length > 0) {
        DWORD n = 0;
        if (!WriteFile(con_out, text, (DWORD)length, &n, nullptr) || n == 0)
            return;
        text += n;
        length -= n;
    }
}

// Standard input as bytes (a pipe or a file): a pipe is watched for the
// timeout; a file never keeps a reader waiting.
int term_read_byte(int timeout_ms)
{
    DWORD start = GetTickCount(), avail = 0;
    while (timeout_ms >= 0 && PeekNamedPipe(con_in, nullptr, 0, nullptr, &avail, nullptr) &&
           avail == 0) {
        if (GetTickCount() - start >= (DWORD)timeout_ms)
            return -1;
        Sleep(1);
    }
    unsigned char c;
    DWORD n = 0;
    if (!ReadFile(con_in, &c, 1, &n, nullptr) || n == 0)
        return -2;
    return c;
}

void term_restore()
{
    con_leave(false);
}

void sys_start()
{
    con_in = GetStdHandle(STD_INPUT_HANDLE);
    con_out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!GetConsoleMode(con_in, &con_in_mode) || !GetConsoleMode(con_out, &con_out_mode))
        return; // not a console: keys still come from standard input
    con_keys = true;
    // Keys one by one as records, Ctrl+C among them.
    SetConsoleMode(con_in, ENABLE_EXTENDED_FLAGS);
    con_vt =
        SetConsoleMode(con_out, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
        con_takes_vt();
    if (!con_vt) {
        SetConsoleMode(con_out, con_out_mode);
        con_cells = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (con_cells == INVALID_HANDLE_VALUE)
            return; // no screen to draw on: the keys still work
        SetConsoleScreenBufferSize(con_cells, COORD{80, 25});
        SetConsoleActiveScreenBuffer(con_cells);
    }
    term_raw = true;
    atexit(term_restore);
    SetConsoleCtrlHandler(con_on_event, TRUE);
    if (con_vt)
        term_puts("\x1b[?1049h\x1b[2J");
}

uint16_t sys_read_key()
{
    if (!con_keys)
        return term_read_key();
    con_render();
    uint16_t key;
    do
        key = con_next_key(-1);
    while (key == 0xFFFF);
    return key;
}

// Waits a little for a key (the calibration loops poll it with the joystick).
// Ctrl+C ends the program at once.
uint16_t sys_poll_key()
{
    if (!con_keys)
        return term_poll_key();
    con_render();
    uint16_t key = con_next_key(10);
    if (key == 0) {
        con_leave(false);
        term_puts("^C\r\n");
        exit(rt_break_code);
    }
    return key == 0xFFFF ? (uint16_t)sys_no_key : key;
}

uint16_t sys_joystick(uint16_t dx)
{
    // No joystick: buttons read released. A calibration that waits for a
    // button that never comes is left by Esc or ended by Ctrl+C (sys_poll_key).
    return dx == 0 ? 0xF0 : 0;
}

void sys_clear_screen()
{
    // The program's page is done with: back to the normal screen, cleared.
    if (term_raw)
        con_leave(true);
    else if (!con_keys || con_vt)
        term_puts("\x1b[2J\x1b[1;1H");
}

void sys_write_out(const char *text, uint16_t length)
{
    // Standard output is only written at the end of a run (farewell, error
    // report, Ctrl+C), so the console is handed back first.
    con_leave(false);
    term_out(text, length);
}

void sys_exit(int code)
{
    con_leave(false);
    exit(code);
}

int main()
{
    setup_main();
}
