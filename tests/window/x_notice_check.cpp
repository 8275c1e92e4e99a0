// Reads a zyntar94 window back from the X server and the notice in it: the
// box of the notice's backdrop colour, its font pixel size (the narrowest run
// of ink), and each character cell matched against the notices' own font.
//
//   x_notice_check WINDOW TEXT    waits (up to 120 s) until the notice reads TEXT
//   x_notice_check WINDOW --none  waits (up to 120 s) until no notice shows
//
// A notice's lines are read joined by one space. Prints what it read last;
// exit status 0 when it was as asked, 1 otherwise, 2 on a usage or X error.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/notice.h"
#include "platform/notice_font.h"

namespace {

XImage* img;
int shift[3];
int box_x0, box_y0;  // the top left corner of the notice read last

uint32_t rgb(int x, int y) {
    unsigned long p = XGetPixel(img, x, y);
    const unsigned long masks[3] = {img->red_mask, img->green_mask, img->blue_mask};
    uint32_t v = 0;
    for (int c = 0; c < 3; c++) v = v << 8 | uint32_t((p & masks[c]) >> shift[c] & 0xFF);
    return v;
}

bool is_backdrop(int x, int y) { return rgb(x, y) == (notice_backdrop & 0xFFFFFF); }
bool is_ink(int x, int y) { return rgb(x, y) == (notice_ink & 0xFFFFFF); }

// The notice in the image: its text, or "" when there is none; where the box
// lies, for the report.
std::string read_notice(int W, int H, std::string& where) {
    int x0 = W, y0 = H, x1 = -1, y1 = -1;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (is_backdrop(x, y)) {
                if (x < x0) x0 = x;
                if (x > x1) x1 = x;
                if (y < y0) y0 = y;
                if (y > y1) y1 = y;
            }
    where = "no notice";
    if (x1 < 0) return "";
    box_x0 = x0;
    box_y0 = y0;
    // A font pixel is k x k: the narrowest run of ink across a row.
    int k = W;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1;) {
            if (!is_ink(x, y)) {
                x++;
                continue;
            }
            int run = 0;
            while (x <= x1 && is_ink(x, y)) run++, x++;
            if (run < k) k = run;
        }
    if (k == W) return "(a box without text)";
    int units_w = (x1 - x0 + 1) / k, units_h = (y1 - y0 + 1) / k;
    int cols = (units_w - 2 * notice_pad + 1) / notice_cell_w;
    int lines = (units_h - 2 * notice_pad + 1) / notice_cell_h;
    char buf[160];
    std::snprintf(buf, sizeof buf, "box %d x %d at %d, %d in a %d x %d window, font pixel %d, %d lines of %d cells",
                  x1 - x0 + 1, y1 - y0 + 1, x0, y0, W, H, k, lines, cols);
    where = buf;
    std::string text;
    for (int line = 0; line < lines; line++) {
        std::string row;
        for (int col = 0; col < cols; col++) {
            uint8_t glyph[notice_glyph_h];
            for (int gy = 0; gy < notice_glyph_h; gy++) {
                glyph[gy] = 0;
                for (int gx = 0; gx < notice_glyph_w; gx++) {
                    int px = x0 + (notice_pad + col * notice_cell_w + gx) * k + k / 2;
                    int py = y0 + (notice_pad + line * notice_cell_h + gy) * k + k / 2;
                    glyph[gy] = uint8_t(glyph[gy] << 1 | (is_ink(px, py) ? 1 : 0));
                }
            }
            char c = '\x7f';  // no glyph of the font
            for (int g = 0; g < notice_font_count; g++)
                if (std::memcmp(glyph, notice_font[g], notice_glyph_h) == 0) c = char(notice_font_first + g);
            row += c;
        }
        while (!row.empty() && row.back() == ' ') row.pop_back();
        text += (line ? " " : "") + row;
    }
    return text;
}

}  // namespace

// The window can be unmapped between the look at its state and the read
// (BadMatch): that read is tried again, not the end of the program.
int ignore_error(Display*, XErrorEvent*) { return 0; }

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: x_notice_check WINDOW TEXT|--none\n");
        return 2;
    }
    bool none = std::strcmp(argv[2], "--none") == 0;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "x_notice_check: no X display\n");
        return 2;
    }
    Window w = Window(std::strtoul(argv[1], nullptr, 0));
    std::string text, where;
    for (int attempt = 0; attempt < 1200; attempt++) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, w, &a)) return 2;
        // A window not shown yet (or being shown again, after a change of
        // size) has no picture to read: wait for it.
        if (a.map_state != IsViewable) {
            usleep(100000);
            continue;
        }
        XErrorHandler before = XSetErrorHandler(ignore_error);
        img = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        XSync(d, False);
        XSetErrorHandler(before);
        if (!img) {
            text = "(the window could not be read)";
            usleep(100000);
            continue;
        }
        const unsigned long masks[3] = {img->red_mask, img->green_mask, img->blue_mask};
        for (int c = 0; c < 3; c++)
            for (shift[c] = 0; masks[c] && !(masks[c] >> shift[c] & 1);) shift[c]++;
        text = read_notice(a.width, a.height, where);
        XDestroyImage(img);
        if (none ? text.empty() : text == argv[2]) {
            std::printf("%s: \"%s\"\n", where.c_str(), text.c_str());
            // Over the picture's bottom left corner.
            bool placed = none || (box_x0 < a.width / 4 && box_y0 > a.height / 2);
            if (!placed) std::printf("FAIL: the notice is not at the bottom left\n");
            return placed ? 0 : 1;
        }
        usleep(100000);
    }
    std::printf("%s: \"%s\"\n", where.c_str(), text.c_str());
    return 1;
}
