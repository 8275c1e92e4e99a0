// The window's size for the display's usable bounds: the largest whole
// multiple of 320 x 240 within nine tenths of them.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

TEST(window, size_follows_the_usable_bounds) {
    struct {
        int have, uw, uh, w, h;
    } cases[] = {
        {1, 1920, 1040, 960, 720},   {1, 2560, 1400, 1600, 1200}, {1, 800, 560, 640, 480},
        {1, 640, 480, 320, 240},     {1, 100, 100, 320, 240},     {1, 3840, 2100, 2240, 1680},
        {1, 1066, 800, 640, 480},    {1, 1067, 800, 960, 720},    {1, 4000, 533, 320, 240},
        {1, 4000, 800, 960, 720},    {0, 1920, 1080, 960, 720},   {0, 0, 0, 960, 720},
    };
    for (auto& c : cases) {
        int w = 0, h = 0;
        platform_window_size(c.have, c.uw, c.uh, &w, &h);
        EXPECT_EQ(w, c.w) << c.uw << " x " << c.uh << (c.have ? "" : " (unknown)");
        EXPECT_EQ(h, c.h) << c.uw << " x " << c.uh << (c.have ? "" : " (unknown)");
    }
}

}  // namespace
