// The window's size for the display's usable bounds: the largest whole
// multiple of 320 x 240 within nine tenths of them; the scale modes and where
// each puts the picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cmdline.h"
#include "platform/platform.h"

namespace {

TEST(window, size_follows_the_usable_bounds) {
    struct {
        int have, uw, uh, w, h;
    } cases[] = {
        {1, 1920, 1040, 960, 720}, {1, 2560, 1400, 1600, 1200}, {1, 800, 560, 640, 480},   {1, 640, 480, 320, 240},
        {1, 100, 100, 320, 240},   {1, 3840, 2100, 2240, 1680}, {1, 1066, 800, 640, 480},  {1, 1067, 800, 960, 720},
        {1, 4000, 533, 320, 240},  {1, 4000, 800, 960, 720},    {0, 1920, 1080, 960, 720}, {0, 0, 0, 960, 720},
    };
    for (auto& c : cases) {
        int w = 0, h = 0;
        platform_window_size(c.have, c.uw, c.uh, &w, &h);
        EXPECT_EQ(w, c.w) << c.uw << " x " << c.uh << (c.have ? "" : " (unknown)");
        EXPECT_EQ(h, c.h) << c.uw << " x " << c.uh << (c.have ? "" : " (unknown)");
    }
}

TEST(window, scale_modes_from_the_command_line) {
    struct {
        std::vector<const char*> args;
        int mode;
        const char* refused;  // the line that refuses the command line, or nullptr
    } cases[] = {
        {{}, scale_nearest, nullptr},
        {{"-f"}, scale_nearest, nullptr},
        {{"--scale=sharp"}, scale_sharp, nullptr},
        {{"--scale=integer", "-f"}, scale_integer, nullptr},
        {{"--scale=sharp", "--scale=nearest"}, scale_nearest, nullptr},  // the last counts
        // not the switch, and no longer ignored: an unknown option
        {{"--scale", "sharp"}, scale_nearest, "unknown option \"--scale\" (zyntar94 --help lists the options)"},
        {{"-scale=sharp"}, scale_nearest, "unknown option \"-scale=sharp\" (zyntar94 --help lists the options)"},
        {{"--Scale=sharp"}, scale_nearest, "unknown option \"--Scale=sharp\" (zyntar94 --help lists the options)"},
        {{"--scale=Sharp"}, scale_nearest, "unknown scale mode \"Sharp\" (nearest, sharp or integer)"},
        {{"--scale="}, scale_nearest, "unknown scale mode \"\" (nearest, sharp or integer)"},
        {{"--scale=sharp", "--scale=smooth"}, scale_sharp, "unknown scale mode \"smooth\" (nearest, sharp or integer)"},
    };
    for (auto& c : cases) {
        std::vector<char*> argv{const_cast<char*>("zyntar94")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        cmdline_options o;
        cmdline_parse(int(argv.size()), argv.data(), &o);
        std::string what = argv.size() > 1 ? argv[1] : "(none)";
        EXPECT_EQ(o.action == cmdline_refuse ? std::string(o.message) : "-", c.refused ? c.refused : "-") << what;
        if (!c.refused) EXPECT_EQ(o.scale, c.mode) << what;
    }
}

TEST(window, an_unknown_scale_mode_ends_the_program_with_status_2) {
    char name[] = "zyntar94", arg[] = "--scale=blurry";
    char* argv[] = {name, arg};
    EXPECT_EXIT(platform_init(2, argv), ::testing::ExitedWithCode(2),
                "^zyntar94: unknown scale mode \"blurry\" \\(nearest, sharp or integer\\)\n$");
}

TEST(window, where_the_picture_goes_in_each_scale_mode) {
    struct {
        int mode, out_w, out_h;
        scale_layout want;
    } cases[] = {
        // sharp: the 4:3 area, the smallest whole multiples per axis that cover it
        {scale_sharp, 960, 720, {0, 0, 960, 720, 3, 4}},
        {scale_sharp, 1600, 1200, {0, 0, 1600, 1200, 5, 6}},  // no smoothing left to do
        {scale_sharp, 1100, 600, {150, 0, 800, 600, 3, 3}},
        {scale_sharp, 700, 900, {0, 187, 700, 525, 3, 3}},
        {scale_sharp, 641, 481, {0, 0, 641, 480, 3, 3}},
        {scale_sharp, 640, 480, {0, 0, 640, 480, 2, 3}},
        {scale_sharp, 200, 100, {33, 0, 133, 100, 1, 1}},
        // integer: the largest multiple m of 320 x 240, columns m wide, rows 6m/5 tall
        {scale_integer, 960, 720, {0, 60, 960, 600, 3, 3}},
        {scale_integer, 1100, 600, {230, 100, 640, 400, 2, 2}},
        {scale_integer, 1600, 1200, {0, 0, 1600, 1200, 5, 6}},
        {scale_integer, 1920, 1440, {0, 20, 1920, 1400, 6, 7}},
        {scale_integer, 1280, 1023, {0, 111, 1280, 800, 4, 4}},
        {scale_integer, 319, 500, {0, 150, 320, 200, 1, 1}},  // too small: 1, cut by the window
    };
    for (auto& c : cases) {
        scale_layout l{};
        platform_scale_layout(c.mode, c.out_w, c.out_h, &l);
        const scale_layout& w = c.want;
        EXPECT_TRUE(l.x == w.x && l.y == w.y && l.w == w.w && l.h == w.h && l.kx == w.kx && l.ky == w.ky)
            << (c.mode == scale_sharp ? "sharp " : "integer ") << c.out_w << " x " << c.out_h << ": " << l.x << ", "
            << l.y << ", " << l.w << " x " << l.h << ", " << l.kx << " x " << l.ky;
    }
}

}  // namespace
