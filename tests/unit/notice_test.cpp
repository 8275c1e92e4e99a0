// Notices over the picture: how their text is shortened, wrapped into the
// box and how long it lasts (what the window shows is read back from a real
// window in tests/window/notices.sh).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/notice.h"
#include "platform/notice_font.h"

namespace {

std::vector<std::string> wrap(const char* text, int cols) {
    char lines[notice_max_lines][notice_max_cols + 1];
    int n = notice_wrap(text, cols, lines);
    return std::vector<std::string>(lines, lines + n);
}

using lines = std::vector<std::string>;

TEST(notice, text_wraps_at_spaces_into_at_most_three_lines) {
    struct {
        const char* text;
        int cols;
        lines want;
    } cases[] = {
        {"state saved to states/slot0.state", 80, {"state saved to states/slot0.state"}},
        {"state saved to states/slot0.state", 20, {"state saved to", "states/slot0.state"}},
        {"state saved to states/slot0.state", 14, {"state saved to", "states/slot0.s", "tate"}},  // a long word is cut
        {"  two   spaces ", 40, {"two spaces"}},
        {"one two three four five six", 9, {"one two", "three", "four f..."}},  // what does not fit ends in ...
        {"", 40, {}},
        {"abc", 3, {"abc"}},
    };
    for (const auto& c : cases) EXPECT_EQ(wrap(c.text, c.cols), c.want) << c.text << " in " << c.cols;
}

TEST(notice, per_user_folder_is_left_out_of_paths) {
    char out[200];
    notice_shorten("state saved to /home/u/.local/share/VEXA/Zyntar94/states/slot0.state",
                   "/home/u/.local/share/VEXA/Zyntar94/", out, sizeof out);
    EXPECT_STREQ(out, "state saved to states/slot0.state");
    notice_shorten("cannot read /x/a: /x/b gone", "/x/", out, sizeof out);
    EXPECT_STREQ(out, "cannot read a: b gone");
    notice_shorten("no folder", "", out, sizeof out);
    EXPECT_STREQ(out, "no folder");
    notice_shorten("cut short", "", out, 4);
    EXPECT_STREQ(out, "cut");
}

TEST(notice, font_pixels_grow_with_the_picture) {
    EXPECT_EQ(notice_scale(240), 1);
    EXPECT_EQ(notice_scale(719), 1);
    EXPECT_EQ(notice_scale(720), 2);
    EXPECT_EQ(notice_scale(960), 2);
    EXPECT_EQ(notice_scale(1200), 3);
}

TEST(notice, lasts_its_time_from_the_first_frame_that_shows_it) {
    EXPECT_TRUE(notice_lasts(1000, 1000, 2000));
    EXPECT_TRUE(notice_lasts(1000, 2999, 2000));
    EXPECT_FALSE(notice_lasts(1000, 3000, 2000));
    EXPECT_FALSE(notice_lasts(1000, 100000, 2000));
}

// Every printable character has a glyph of its own, so text read back from
// the window names the characters drawn.
TEST(notice, glyphs_are_distinct) {
    for (int a = 0; a < notice_font_count; a++)
        for (int b = a + 1; b < notice_font_count; b++)
            EXPECT_NE(std::string(notice_font[a], notice_font[a] + notice_glyph_h),
                      std::string(notice_font[b], notice_font[b] + notice_glyph_h))
                << char(a + notice_font_first) << " and " << char(b + notice_font_first);
}

}  // namespace
