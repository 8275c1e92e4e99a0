/* A Windows console program that runs another in its own console, reads the
 * console's screen back once it shows a text, and types keys into the console
 * as key records (as a keyboard does), for the tests of setup.exe under Wine.
 *
 *   con_screen.exe DUMP TEXT KEYS PROGRAM [ARGS...]
 *
 * Waits up to 2 minutes for TEXT on the active screen (TEXT "-": no wait and no
 * DUMP), writes the top 80 x 25 cells to DUMP as the setup tests' golden files
 * show a screen (a row's characters between bars, then its attributes as
 * runs, "71x2 47x76"), then types KEYS, each character one key: D Down, U Up,
 * E Enter, X Esc, C Ctrl+C, anything else that character. The exit status is
 * the program's once it ends (within 5 minutes); 126 when TEXT never showed, 125
 * when the program could not be started or did not end. */
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

static void type_key(HANDLE in, WORD vk, WCHAR ch, DWORD state) {
    INPUT_RECORD r[2];
    memset(r, 0, sizeof r);
    for (int i = 0; i < 2; i++) {
        r[i].EventType = KEY_EVENT;
        r[i].Event.KeyEvent.bKeyDown = i == 0;
        r[i].Event.KeyEvent.wRepeatCount = 1;
        r[i].Event.KeyEvent.wVirtualKeyCode = vk;
        r[i].Event.KeyEvent.uChar.UnicodeChar = ch;
        r[i].Event.KeyEvent.dwControlKeyState = state;
    }
    DWORD n;
    WriteConsoleInputW(in, r, 2, &n);
}

static WCHAR text[80 * 25 + 1];
static WORD attr[80 * 25];

/* The top 80 x 25 cells of the screen the console shows now. */
static void read_screen(void) {
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                             OPEN_EXISTING, 0, NULL);
    COORD at = {0, 0};
    DWORD n = 0;
    memset(text, 0, sizeof text);
    memset(attr, 0, sizeof attr);
    ReadConsoleOutputCharacterW(out, text, 80 * 25, at, &n);
    ReadConsoleOutputAttribute(out, attr, 80 * 25, at, &n);
    CloseHandle(out);
}

static void dump(const char* path) {
    FILE* f = fopen(path, "wb");
    if (!f) return;
    for (int row = 0; row < 25; row++) {
        const WCHAR* t = text + row * 80;
        const WORD* a = attr + row * 80;
        char line[80 * 4 + 1];
        int len = WideCharToMultiByte(CP_UTF8, 0, t, 80, line, sizeof line - 1, NULL, NULL);
        line[len] = 0;
        fprintf(f, "|%s|", line);
        for (int col = 0; col < 80;) {
            int run = 1;
            while (col + run < 80 && a[col + run] == a[col]) run++;
            fprintf(f, " %02xx%d", a[col] & 0xFF, run);
            col += run;
        }
        fputc('\n', f);
    }
    fclose(f);
}

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: con_screen DUMP TEXT KEYS PROGRAM [ARGS...]\n");
        return 125;
    }
    char command[2048] = "";
    for (int i = 4; i < argc; i++) {
        if (strlen(command) + strlen(argv[i]) + 4 >= sizeof command) return 125;
        strcat(command, "\"");
        strcat(command, argv[i]);
        strcat(command, "\" ");
    }
    STARTUPINFOA si;
    PROCESS_INFORMATION pi;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    if (!CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi)) {
        fprintf(stderr, "con_screen: cannot start %s\n", command);
        return 125;
    }
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_EXISTING, 0, NULL);
    int shown = strcmp(argv[2], "-") == 0;
    if (!shown) {
        WCHAR want[256];
        MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, want, 256);
        for (int i = 0; i < 1200 && !shown; i++) {
            read_screen();
            shown = wcsstr(text, want) != NULL;
            if (!shown) Sleep(100);
        }
        dump(argv[1]);
    }
    if (shown)
        for (const char* k = argv[3]; *k; k++) switch (*k) {
            case 'D': type_key(in, VK_DOWN, 0, ENHANCED_KEY); break;
            case 'U': type_key(in, VK_UP, 0, ENHANCED_KEY); break;
            case 'E': type_key(in, VK_RETURN, L'\r', 0); break;
            case 'X': type_key(in, VK_ESCAPE, 27, 0); break;
            case 'C': type_key(in, 'C', 3, LEFT_CTRL_PRESSED); break;
            default: type_key(in, (WORD)(VkKeyScanA(*k) & 0xFF), (WCHAR)*k, 0); break;
            }
    else TerminateProcess(pi.hProcess, 126);
    if (WaitForSingleObject(pi.hProcess, 300000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 125);
        return 125;
    }
    DWORD code = 125;
    GetExitCodeProcess(pi.hProcess, &code);
    return shown ? (int)code : 126;
}
