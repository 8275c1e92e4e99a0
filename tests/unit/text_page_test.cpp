// The text a program leaves on the colour text page, as it goes to standard
// output at the orderly end: only what was written since the last mode set,
// trailing blanks and empty lines at the end dropped, nothing outside the
// text modes, the PC's characters in UTF-8.
#include <functional>

#include "tests/unit/services_fixture.h"

namespace {

using namespace services_test;

void set_mode(uint8_t mode) {
    R.ax = mode;
    bios_int(0x10);
}

// Characters (and attribute 1Eh) at row, column of an 80-column page.
void put(int row, int col, const std::string& text, int width = 80) {
    for (size_t i = 0; i < text.size(); i++) {
        uint16_t off = uint16_t(2 * (row * width + col + int(i)));
        wb(0xB800, off, uint8_t(text[i]));
        wb(0xB800, uint16_t(off + 1), 0x1E);
    }
}

std::string printed() {
    FILE* f = std::tmpfile();
    platform_print_text_page(f);
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(char(c));
    std::fclose(f);
    return s;
}

TEST(text_page, what_is_printed_at_the_end) {
    struct row {
        const char* name;
        std::function<void()> run;
        std::string out;
    };
    const row rows[] = {
        {"nothing written", [] {}, ""},
        {"a line in the start mode", [] { put(0, 0, "Hello"); }, "Hello\n"},
        {"rows kept up to the last one written, blanks at the ends of rows dropped",
         [] {
             put(1, 2, "two  ");
             put(3, 0, "four");
             put(5, 0, "     ");
         },
         "\n  two\n\nfour\n"},
        {"a full row", [] { put(24, 0, std::string(80, 'x')); }, std::string(24, '\n') + std::string(80, 'x') + "\n"},
        {"written before a mode set: gone",
         [] {
             put(0, 0, "before");
             set_mode(3);
             put(2, 0, "after");
         },
         "\n\nafter\n"},
        {"the same text written again after the mode set is shown",
         [] {
             put(0, 0, "same");
             set_mode(0x83);
             put(0, 0, "same");
         },
         "same\n"},
        {"attributes alone show nothing",
         [] {
             put(0, 0, "old");
             set_mode(3);
             for (uint16_t o = 1; o < 4000; o += 2) wb(0xB800, o, 0x70);
         },
         ""},
        {"NUL and FFh are blanks", [] { put(0, 0, std::string("a\0b\xFF", 4) + '\xFF'); }, "a b\n"},
        {"the PC's characters in UTF-8", [] { put(0, 0, "\x01\x82\xC9\xCD\xBB\xB0"); }, "☺é╔═╗░\n"},
        {"ending in graphics mode prints nothing",
         [] {
             put(0, 0, "text");
             set_mode(0x13);
             put(0, 0, "more");
         },
         ""},
        {"another mode number that is no text mode",
         [] {
             set_mode(0x12);
             put(0, 0, "text");
         },
         ""},
        {"a 40-column mode",
         [] {
             set_mode(1);
             put(0, 0, "forty", 40);
             put(1, 0, "next", 40);
         },
         "forty\nnext\n"},
        {"text written past the page is not on it",
         [] {
             set_mode(3);
             wb(0xB800, 4000, 'X');
             wb(0xB000, 0, 'Y');
         },
         ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        reset_machine();
        r.run();
        EXPECT_EQ(printed(), r.out);
    }
}

// What the page holds in rows and lengths: cells not written since the mode
// set read as blanks.
TEST(text_page, rows_and_lengths) {
    reset_machine();
    for (uint16_t o = 0; o < 4000; o += 2) M[0xB8000 + o] = 'z';  // there before, not written by the program
    put(0, 3, "ab");
    uint8_t rows[25][80];
    int lengths[25];
    EXPECT_EQ(bios_text_page(rows, lengths), 1);
    EXPECT_EQ(lengths[0], 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rows[0]), 6), "   ab ");
    EXPECT_EQ(lengths[1], 0);
}

}  // namespace
