/* Takes the picture of a window on the X server and checks how zyntar94 has
 * scaled the test pattern of scale_pattern.asm into it (red: odd columns,
 * green: odd rows, blue: the picture).
 *
 *   x_scale_check WINDOW nearest|sharp|integer
 *
 * Along the middle column it measures how tall every source row shows, and
 * how many pixels blend two rows; likewise for columns along the middle row.
 * Prints the figures; exit status 0 when the mode's rules hold, 1 otherwise. */
#define _GNU_SOURCE /* open_memstream, usleep */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define EPS (1.5 / 255)

typedef struct {
    int n;         /* source lines found */
    double lo, hi; /* the smallest and largest size of one, in window pixels */
    int blended;   /* pixels that show two lines in part */
} profile;

static XImage* img;
static int shift[3];

static int channel(int x, int y, int c) {
    unsigned long p = XGetPixel(img, x, y);
    unsigned long m = c == 0 ? img->red_mask : c == 1 ? img->green_mask : img->blue_mask;
    return (int)((p & m) >> shift[c]) & 0xFF;
}

/* Walks len pixels from (x, y) by (dx, dy) through the picture; channel c is
 * full on odd lines. The edge between two lines is where c crosses half,
 * placed between pixel centres in proportion, so an edge smoothed over a
 * pixel lands where the two lines meet. */
static void walk(int x, int y, int dx, int dy, int len, int c, profile* out) {
    double edge[402] = {0}, prev = 0;
    int n = 0, last = -1;
    out->blended = 0;
    for (int i = 0; i < len && n < 401; i++, x += dx, y += dy) {
        if (channel(x, y, 2) < 128) continue;
        double v = channel(x, y, c) / 255.0;
        if (last < 0) edge[n++] = i;
        else if ((prev < 0.5) != (v < 0.5)) edge[n++] = i - 0.5 + (0.5 - prev) / (v - prev);
        out->blended += v > EPS && v < 1 - EPS;
        prev = v;
        last = i;
    }
    edge[n] = last + 1;
    out->n = n;
    out->lo = out->hi = edge[1] - edge[0];
    for (int i = 1; i < n; i++) {
        double size = edge[i + 1] - edge[i];
        if (size < out->lo) out->lo = size;
        if (size > out->hi) out->hi = size;
    }
}

static int failures;
static FILE* report; /* what one reading gives: figures and failures */
static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(report, "FAIL: %s\n", what);
        failures++;
    }
}

/* Reads the window until two readings 100 ms apart agree and show something
 * (the program draws its picture after the window appears). */
static XImage* read_window(Display* d, Window w, int width, int height) {
    XImage* last = NULL;
    for (int i = 0; i < 100; i++) {
        XImage* now = XGetImage(d, w, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
        XSync(d, False);
        if (!now) break;
        size_t bytes = (size_t)now->bytes_per_line * (size_t)now->height;
        int same = last && !memcmp(last->data, now->data, bytes), shown = 0;
        for (size_t b = 0; b < bytes && !shown; b++) shown = now->data[b] != 0;
        if (last) XDestroyImage(last);
        last = now;
        if (same && shown) break;
        usleep(100000);
    }
    return last;
}

/* X_SCALE_SAVE=FILE keeps the picture read (binary PPM) for a look. */
static void save_picture(int W, int H) {
    const char* save = getenv("X_SCALE_SAVE");
    FILE* f = save && *save ? fopen(save, "wb") : NULL;
    if (!f) return;
    fprintf(f, "P6\n%d %d\n255\n", W, H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            for (int c = 0; c < 3; c++) fputc(channel(x, y, c), f);
    fclose(f);
}

static void analyse(const char* mode, int W, int H);

/* X errors (a read refused while the window changes) are not fatal here. */
static int ignore_error(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: x_scale_check WINDOW nearest|sharp|integer\n");
        return 2;
    }
    const char* mode = argv[2];
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "x_scale_check: no X display\n");
        return 2;
    }
    Window w = (Window)strtoul(argv[1], NULL, 0);
    XSetErrorHandler(ignore_error);
    XWindowAttributes a;
    /* A window just resized shows the old picture until the program has
     * presented at the new size, and a busy host may take its time: readings
     * are taken again, for up to 2 minutes, until one passes; the last one is told. */
    char* text = NULL;
    for (int attempt = 0; attempt < 240; attempt++) {
        if (!XGetWindowAttributes(d, w, &a)) return 2;
        /* A window being resized can refuse the read (BadMatch, ignored):
         * it is read again. */
        img = a.map_state == IsViewable ? read_window(d, w, a.width, a.height) : NULL;
        if (!img) {
            usleep(500000);
            continue;
        }
        unsigned long masks[3] = {img->red_mask, img->green_mask, img->blue_mask};
        for (int c = 0; c < 3; c++)
            for (shift[c] = 0; masks[c] && !(masks[c] >> shift[c] & 1);) shift[c]++;
        size_t size = 0;
        free(text);
        report = open_memstream(&text, &size);
        failures = 0;
        analyse(mode, a.width, a.height);
        fclose(report);
        save_picture(a.width, a.height);
        XDestroyImage(img);
        if (!failures) break;
        usleep(500000);
    }
    if (!text) {
        printf("FAIL: the window could not be read in 2 minutes\n");
        return 1;
    }
    fputs(text, stdout);
    free(text);
    return failures ? 1 : 0;
}

static void analyse(const char* mode, int W, int H) {
    /* The picture: every pixel with blue; everything else must be black. */
    int x0 = W, y0 = H, x1 = -1, y1 = -1, holes = 0, grey_bars = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (channel(x, y, 2)) {
                if (x < x0) x0 = x;
                if (x > x1) x1 = x;
                if (y < y0) y0 = y;
                if (y > y1) y1 = y;
            }
    if (x1 < 0) {
        check(0, "no picture in the window");
        return;
    }
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            int inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            if (inside && channel(x, y, 2) != 255) holes++;
            if (!inside && (channel(x, y, 0) || channel(x, y, 1))) grey_bars++;
        }
    int pw = x1 - x0 + 1, ph = y1 - y0 + 1;
    profile rows, cols;
    walk(x0 + pw / 2, 0, 0, 1, H, 1, &rows);
    walk(0, y0 + ph / 2, 1, 0, W, 0, &cols);
    fprintf(report,
            "%s %d x %d: picture %d x %d at %d, %d; rows %.2f to %.2f px, %d blended; "
            "columns %.2f to %.2f px, %d blended\n",
            mode, W, H, pw, ph, x0, y0, rows.lo, rows.hi, rows.blended, cols.lo, cols.hi, cols.blended);

    check(rows.n == 200 && cols.n == 320, "not 320 x 200 source pixels");
    check(!holes, "black inside the picture");
    check(!grey_bars, "the bars are not black");
    check(abs(x0 - (W - 1 - x1)) <= 1 && abs(y0 - (H - 1 - y1)) <= 1, "the picture is not centred");
    int four_by_three = abs(3 * pw - 4 * ph) <= 4 && (pw >= W - 1 || ph >= H - 1);
    if (!strcmp(mode, "nearest")) {
        check(four_by_three, "not the largest 4:3 area");
        check(!rows.blended && !cols.blended, "blended pixels");
        check(rows.hi - rows.lo <= 1 && cols.hi - cols.lo <= 1, "rows or columns differ by more than a pixel");
    } else if (!strcmp(mode, "sharp")) {
        check(four_by_three, "not the largest 4:3 area");
        /* Smooth only on the edge between two source pixels: one blended
         * pixel at most per edge, and source pixels of one size but for the
         * share of that pixel (never a whole pixel more, as nearest has it). */
        check(rows.blended < rows.n && cols.blended < cols.n, "more than one blended pixel per edge");
        check(rows.hi - rows.lo <= 0.75 && cols.hi - cols.lo <= 0.75, "rows or columns of unequal size");
    } else if (!strcmp(mode, "integer")) {
        int m = W / 320 < H / 240 ? W / 320 : H / 240;
        if (m < 1) m = 1;
        check(!rows.blended && !cols.blended, "blended pixels");
        check(rows.lo == rows.hi && cols.lo == cols.hi, "rows or columns of unequal size");
        check(cols.lo == m && rows.lo == 6 * m / 5, "not the largest whole multiple within 4:3");
    } else {
        check(0, "unknown mode");
    }
}
