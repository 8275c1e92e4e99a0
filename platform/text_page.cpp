// The text a DOS program leaves on the text page when it ends in a text mode,
// written to standard output as a DOS player would have read it on leaving
// the program (characters of the PC's set in UTF-8).
#include "dos/bios.h"
#include "platform/cp437.h"
#include "platform/platform.h"

void platform_print_text_page(FILE* out) {
    uint8_t rows[25][80];
    int lengths[25];
    int used = bios_text_page(rows, lengths);
    for (int r = 0; r < used; r++) {
        char line[80 * 3 + 1];
        size_t n = 0;
        for (int c = 0; c < lengths[r]; c++) n += cp437_utf8(rows[r][c], line + n);
        line[n++] = '\n';
        std::fwrite(line, 1, n, out);
    }
    std::fflush(out);
}
